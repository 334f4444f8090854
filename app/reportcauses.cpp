#include "app/reportcauses.h"

#include <initializer_list>

namespace reportcauses {
namespace {

struct Rule
{
    KDiagnosisType cause;
    std::initializer_list<KProblemType> problems; // empty: every problem of the cause
    std::initializer_list<KDiagnosisType> effects;
};

// The most fundamental causes first: a finding is blamed on the first rule that explains it.
const Rule kRules[] = {
    {LocalNetworkDiagnosis,
     {LocalNetworkProblem_Disabled},
     {OrvoNetworkDiagnosis, DnsDiagnosis, SslDiagnosis, ProtocolPolicyDiagnosis,
      SecuritySoftwareDiagnosis, SystemTimeDiagnosis, ProxyDiagnosis}},
    {OrvoEnvironmentDiagnosis,
     {OrvoEnvironmentProblem_RegeditAbnormal, OrvoEnvironmentProblem_InstallAbnormal},
     {CloudServiceDiagnosis, CertificateDiagnosis, PluginDiagnosis}},
    {OrvoNetworkDiagnosis, {}, {SslDiagnosis, SecuritySoftwareDiagnosis, ProtocolPolicyDiagnosis}},
    {SystemTimeDiagnosis, {SystemTimeProblem_TimeError}, {SslDiagnosis}},
};

template <typename T>
bool contains(std::initializer_list<T> list, T value)
{
    for (const T &item : list) {
        if (item == value)
            return true;
    }
    return false;
}

bool failed(const Finding &finding)
{
    return finding.problem != NoProblem || !finding.measured;
}

bool follows(const Rule &rule, const Finding &cause, const Finding &effect)
{
    return cause.type == rule.cause && cause.problem != NoProblem &&
           (rule.problems.size() == 0 || contains(rule.problems, cause.problem)) &&
           contains(rule.effects, effect.type) && failed(effect);
}

// The position of the finding that explains the one at `position` (its problem or its failure
// to measure); -1 when none does.
int directCause(const QVector<Finding> &findings, int position)
{
    for (const Rule &rule : kRules) {
        for (int candidate = 0; candidate < findings.size(); ++candidate) {
            if (candidate != position && follows(rule, findings[candidate], findings[position]))
                return candidate;
        }
    }
    return -1;
}

} // namespace

QVector<int> rootCauses(const QVector<Finding> &findings)
{
    QVector<int> direct(findings.size(), -1);
    for (int position = 0; position < findings.size(); ++position)
        direct[position] = failed(findings[position]) ? directCause(findings, position) : -1;
    QVector<int> roots(findings.size(), -1);
    for (int position = 0; position < findings.size(); ++position) {
        int root = direct[position];
        // The chain ends at a finding nothing explains; the bound guards against a cycle.
        for (int step = 0; root >= 0 && direct[root] >= 0 && step < findings.size(); ++step)
            root = direct[root];
        roots[position] = root;
    }
    return roots;
}

} // namespace reportcauses
