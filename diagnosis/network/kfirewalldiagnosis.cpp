#include "diagnosis/network/kfirewalldiagnosis.h"

#include <array>

#include <QJsonObject>

#include "engine/kdiagnosisevidence.h"

namespace {

using platform::firewall::Profile;
using platform::firewall::ProfilePolicy;

// The firewall rule that lets the suite's main program through is named after its file.
const char kRuleName[] = "orvo.exe";

struct ProfileProblem
{
    Profile profile;
    KProblemType problem;
    const char *name;
};

// In checking order: the first blocking profile is the one reported.
const std::array<ProfileProblem, 3> kProfiles = {{
    {Profile::Domain, FireWallProblem_DomainIsEnabled, "domain"},
    {Profile::Private, FireWallProblem_PrivateEnabled, "private"},
    {Profile::Public, FireWallProblem_PublicIsEnabled, "public"},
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
    if (!created)
        evidence::notMeasured(QStringLiteral("the firewall policy could not be read"));
    KProblemType problem = NoProblem;
    QJsonObject blocking;
    for (std::size_t i = 0; created && i < kProfiles.size() && problem == NoProblem; ++i) {
        const bool blocks = isBlocking(*policies[i]);
        blocking.insert(QLatin1String(kProfiles[i].name), blocks);
        if (blocks)
            problem = kProfiles[i].problem;
    }
    if (created)
        evidence::fact(QStringLiteral("profiles_blocking_orvo_exe"), blocking);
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
