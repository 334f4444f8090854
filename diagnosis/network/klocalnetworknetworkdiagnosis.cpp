/*
 * Decides whether the machine moves any traffic at all. detect reads the interfaces' byte counters
 * twice, samplePauseMs apart, and records the interface count and whether the totals changed as
 * evidence. Only when nothing moved does it probe the public sites over TCP. If none of them
 * answers, it reports the local network as disabled, and repair then points the user to the
 * network settings. The pause and every probe block the calling thread.
 */
#include "diagnosis/network/klocalnetworknetworkdiagnosis.h"

#include <utility>

#include <QLoggingCategory>
#include <QThread>

#include "diagnosis/network/kendpointlist.h"
#include "engine/endpoints.h"
#include "engine/kdiagnosisevidence.h"
#include "engine/ktcpconnectwait.h"

namespace {

Q_LOGGING_CATEGORY(lcLocalNetwork, "nimbrel.network.localnetwork")

// Wrapping sums, so that they compare as the 32-bit totals the system would give.
std::pair<quint32, quint32> octetTotals(const KLocalNetworkNetworkDiagnosis::InterfaceRows &rows)
{
    // The sums wrap modulo 2^32: 0xFFFFFFF0 plus 0x20 gives 0x10. A row that appears or vanishes
    // between the readings also changes a total, unless its counters are zero.
    quint32 received = 0;
    quint32 sent = 0;
    for (const platform::net::InterfaceOctets &row : rows) {
        received += row.inOctets;
        sent += row.outOctets;
    }
    return {received, sent};
}

} // namespace

KLocalNetworkNetworkDiagnosis::Options::Options()
    : sites(publicSites())
{}

KLocalNetworkNetworkDiagnosis::KLocalNetworkNetworkDiagnosis(QObject *parent)
    : KLocalNetworkNetworkDiagnosis(Options(), parent)
{}

KLocalNetworkNetworkDiagnosis::KLocalNetworkNetworkDiagnosis(const Options &options,
                                                             QObject *parent)
    : KNetworkDiagnosis(parent)
    , m_options(options)
{}

KLocalNetworkNetworkDiagnosis::~KLocalNetworkNetworkDiagnosis() = default;

KDiagnosisType KLocalNetworkNetworkDiagnosis::type() const
{
    return LocalNetworkDiagnosis;
}

KProblemType KLocalNetworkNetworkDiagnosis::detect()
{
    // An unreadable table proves nothing about the network.
    const QString unreadable = QStringLiteral("the interfaces' byte counters could not be read");
    const auto first = platform::net::interfaceOctets();
    if (!first) {
        evidence::notMeasured(unreadable);
        return NoProblem;
    }
    // qMax keeps a negative option from being cast to a huge unsigned pause. The sleep blocks the
    // thread for the whole pause.
    QThread::msleep(static_cast<unsigned long>(qMax(0, m_options.samplePauseMs)));
    const auto second = platform::net::interfaceOctets();
    if (!second) {
        evidence::notMeasured(unreadable);
        return NoProblem;
    }
    const bool moved = countersMoved(*first, *second);
    // The count comes from the second reading, which can differ from the first.
    evidence::fact(QStringLiteral("interfaces"), static_cast<int>(second->size()));
    evidence::fact(QStringLiteral("traffic_seen"), moved);
    // A change in either total ends the check, so the site probe runs only on a machine that moved
    // no bytes.
    if (moved)
        return NoProblem;
    qCInfo(lcLocalNetwork) << "no traffic on any interface; trying the public sites";
    return isAnySiteConnectable() ? NoProblem : LocalNetworkProblem_Disabled;
}

KRepairType KLocalNetworkNetworkDiagnosis::repair()
{
    // Only the disabled verdict has a repair; any other last result, NoProblem included, gives
    // NoMethod.
    return isLastProblem(LocalNetworkProblem_Disabled) ? LocalNetworMethodk_CheckNetworkSettings
                                                       : NoMethod;
}

bool KLocalNetworkNetworkDiagnosis::isAnySiteConnectable() const
{
    // The reverse iterators walk the list from its end, so with the default sites the www form is
    // tried before the bare domain.
    for (auto site = m_options.sites.crbegin(); site != m_options.sites.crend(); ++site) {
        if (isHostConnectable(*site, m_options.probe))
            return true;
    }
    return false;
}

bool KLocalNetworkNetworkDiagnosis::isHostConnectable(const QString &url,
                                                      const KTcpProbeSettings &probe)
{
    const int separator = url.indexOf(QLatin1String("//"));
    const QString host = separator < 0 ? url : url.mid(separator + 2);
    // With zero or fewer attempts the loop never runs, and the host counts as unreachable.
    for (int attempt = 1; attempt <= probe.attempts; ++attempt) {
        QString error;
        if (connectsWithin(host, probe.port, probe.attemptTimeoutMs, error))
            return true;
        qCDebug(lcLocalNetwork) << "attempt" << attempt << "on" << host << "failed:" << error;
    }
    return false;
}

bool KLocalNetworkNetworkDiagnosis::countersMoved(const InterfaceRows &first,
                                                  const InterfaceRows &second)
{
    return octetTotals(first) != octetTotals(second);
}

const QStringList &KLocalNetworkNetworkDiagnosis::publicSites()
{
    // Built once on the first call. A function-local static is initialised only once, even when
    // several threads call at the same time.
    static const QStringList sites = endpointList(endpoints::kPublicSites);
    return sites;
}
