#include "diagnosis/network/kfirewalldiagnosis.h"

#include <array>

namespace {

using platform::firewall::Profile;
using platform::firewall::ProfilePolicy;

// The firewall rule that lets the suite's main program through is named after its file.
const char kRuleName[] = "orvo.exe";

struct ProfileProblem
{
    Profile profile;
    KProblemType problem;
};

// In checking order: the first blocking profile is the one reported.
const std::array<ProfileProblem, 3> kProfiles = {{
    {Profile::Domain, FireWallProblem_DomainIsEnabled},
    {Profile::Private, FireWallProblem_PrivateEnabled},
    {Profile::Public, FireWallProblem_PublicIsEnabled},
}};

// On, and without an enabled rule for the program; the rule is asked only when it is on.
bool isBlocking(const ProfilePolicy &policy)
{
    return policy.isFirewallEnabled() && !policy.isRuleEnabled(kRuleName);
}

} // namespace

KFirewallDiagnosis::Options::Options()
    : createPolicy(platform::firewall::createProfilePolicy)
{}

KFirewallDiagnosis::KFirewallDiagnosis(QObject *parent)
    : KFirewallDiagnosis(Options(), parent)
{}

KFirewallDiagnosis::KFirewallDiagnosis(const Options &options, QObject *parent)
    : KDiagnosisToolBase(parent)
    , m_options(options)
{}

KFirewallDiagnosis::~KFirewallDiagnosis() = default;

KDiagnosisType KFirewallDiagnosis::type() const
{
    return FireWallDiagnosis;
}

KProblemType KFirewallDiagnosis::detect()
{
    std::array<std::unique_ptr<ProfilePolicy>, kProfiles.size()> policies;
    bool created = true;
    for (std::size_t i = 0; i < kProfiles.size() && created; ++i) {
        policies[i] = m_options.createPolicy(kProfiles[i].profile);
        created = policies[i] != nullptr;
    }
    KProblemType problem = NoProblem;
    for (std::size_t i = 0; created && i < kProfiles.size() && problem == NoProblem; ++i) {
        if (isBlocking(*policies[i]))
            problem = kProfiles[i].problem;
    }
    // Released in the reverse order of their making.
    for (auto it = policies.rbegin(); it != policies.rend(); ++it)
        it->reset();
    return problem;
}

KRepairType KFirewallDiagnosis::repair()
{
    for (const ProfileProblem &entry : kProfiles) {
        if (isLastProblem(entry.problem))
            return FireWallMethod_Manual_Close;
    }
    return NoMethod;
}
