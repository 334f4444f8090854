/*
 * Probes four groups of sign-in hosts in turn and maps the first group that has an unreachable
 * host to that group's own problem. repair offers the same view-solution method for each of the
 * four problems. Probing reuses the local-network TCP check, so each host gets the probe's
 * attempts and time-out, and every call blocks.
 */
#include "diagnosis/network/korvonetworknetworkdiagnosis.h"

#include <QLoggingCategory>

#include "diagnosis/network/kendpointlist.h"
#include "diagnosis/network/klocalnetworknetworkdiagnosis.h"
#include "engine/endpoints.h"

namespace {

Q_LOGGING_CATEGORY(lcOrvoNetwork, "nimbrel.network.orvonetwork")

// The problem of each group, in the order of KOrvoNetworkNetworkDiagnosis::HostGroups.
constexpr std::array<KProblemType, 4> kGroupProblems = {
    OrvoNetworkProblem_OrvoUnconnectable, OrvoNetworkProblem_CdnUnconnectable,
    OrvoNetworkProblem_PluginUnconnectable, OrvoNetworkProblem_AliyunUnconnectable};

} // namespace

KOrvoNetworkNetworkDiagnosis::Options::Options()
    : groups(defaultHostGroups())
{}

KOrvoNetworkNetworkDiagnosis::KOrvoNetworkNetworkDiagnosis(QObject *parent)
    : KOrvoNetworkNetworkDiagnosis(Options(), parent)
{}

KOrvoNetworkNetworkDiagnosis::KOrvoNetworkNetworkDiagnosis(const Options &options, QObject *parent)
    : KNetworkDiagnosis(parent)
    , m_options(options)
{}

KOrvoNetworkNetworkDiagnosis::~KOrvoNetworkNetworkDiagnosis() = default;

KDiagnosisType KOrvoNetworkNetworkDiagnosis::type() const
{
    return OrvoNetworkDiagnosis;
}

KProblemType KOrvoNetworkNetworkDiagnosis::detect()
{
    // kGroupProblems is indexed by group position, so it has to stay in step with the order of
    // defaultHostGroups. The first failing group wins: an unreachable CDN host is reported only
    // when every service host answered.
    for (std::size_t group = 0; group < m_options.groups.size(); ++group) {
        if (!areAllHostsConnectable(m_options.groups[group]))
            return kGroupProblems[group];
    }
    return NoProblem;
}

KRepairType KOrvoNetworkNetworkDiagnosis::repair()
{
    for (KProblemType problem : kGroupProblems) {
        if (isLastProblem(problem))
            return OrvoNetworkMethod_ViewSolution;
    }
    return NoMethod;
}

bool KOrvoNetworkNetworkDiagnosis::areAllHostsConnectable(const QStringList &hosts) const
{
    // takeLast needs a list it can change, hence the copy of the const argument.
    QStringList remaining = hosts;
    while (!remaining.isEmpty()) {
        const QString host = remaining.takeLast();
        if (!KLocalNetworkNetworkDiagnosis::isHostConnectable(host, m_options.probe)) {
            qCInfo(lcOrvoNetwork) << "unreachable:" << host;
            return false;
        }
    }
    return true;
}

const KOrvoNetworkNetworkDiagnosis::HostGroups &KOrvoNetworkNetworkDiagnosis::defaultHostGroups()
{
    // Built once on first use and shared by every instance that uses the default options.
    static const HostGroups groups = {
        endpointList(endpoints::kServiceHosts), endpointList(endpoints::kCdnStorageHosts),
        endpointList(endpoints::kPluginHosts), endpointList(endpoints::kAliyunHosts)};
    return groups;
}
