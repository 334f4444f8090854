/*
 * Watches for outgoing TCP data from a process by capturing the IPv4 datagrams that reach one
 * local address. runTrafficProbe repeats probeStep until finish sets an outcome. Each turn checks
 * the time limit, picks an adapter address the process has a TCP socket on, binds the capture
 * socket there once, rereads the process's local ports about once a second and reads one datagram.
 * A datagram with payload from a watched port ends the probe with ProbeDataSeen. Without an
 * address or ports, the turn sleeps a second and the next turn tries again.
 */
#include "host/ktrafficprobe.h"

#include "host/kipv4datagram.h"
#include "host/knetworkutils.h"

#include <QElapsedTimer>
#include <QThread>

namespace {

QVector<processutils::TcpEndpoint> endpointsOf(quint32 pid)
{
    QVector<processutils::TcpEndpoint> endpoints;
    processutils::processTcpEndpoints(pid, endpoints);
    return endpoints;
}

// The first adapter address that the process uses as a local TCP address; empty when none.
QString chooseBindAddress(quint32 pid)
{
    // A socket's local address counts only when an adapter has it, and the adapters are tried in
    // the system's order.
    QSet<QString> localAddresses;
    for (const auto &endpoint : endpointsOf(pid))
        localAddresses.insert(endpoint.address);
    QStringList adapters;
    processutils::adapterIpv4Addresses(adapters);
    for (const QString &address : qAsConst(adapters)) {
        if (localAddresses.contains(address))
            return address;
    }
    return QString();
}

QSet<quint16> localPortsOf(quint32 pid)
{
    QSet<quint16> ports;
    for (const auto &endpoint : endpointsOf(pid))
        ports.insert(endpoint.port);
    return ports;
}

bool bindProbe(TrafficProbe &probe)
{
    if (!probe.socket->bindToAddress(probe.bindAddress.toStdString()) ||
        !probe.socket->enableReceiveAll())
        return false;
    probe.bound = true;
    return true;
}

void receiveDatagram(TrafficProbe &probe)
{
    probe.buffer.fill('\0');
    auto *data = reinterpret_cast<uchar *>(probe.buffer.data());
    const long received = probe.socket->receive(data, TrafficProbe::kReceiveLimit);
    if (received <= 0)
        return;
    const auto segment = parseTcpSegment(data, static_cast<int>(received));
    // Segments without payload, such as bare acknowledgements, do not end the probe.
    if (segment && segment->payloadLength > 0 && probe.watchedPorts.contains(segment->sourcePort))
        probe.finish(ProbeDataSeen);
}

// One turn of the probe's loop; sets the outcome when the probe is over.
void probeStep(TrafficProbe &probe, const QElapsedTimer &total, QElapsedTimer &refresh)
{
    if (total.elapsed() > probe.timeLimitMs) {
        probe.finish(ProbeTimedOut);
        return;
    }
    if (probe.bindAddress.isEmpty())
        probe.bindAddress = chooseBindAddress(probe.processId);
    // A refused bind ends the probe at once instead of being retried on the next turn.
    if (!probe.bound && !probe.bindAddress.isEmpty() && !bindProbe(probe)) {
        probe.finish(ProbeFailed);
        return;
    }
    // Ports are reread whenever the set is empty, so a process with no sockets yet is asked again
    // on every idle turn.
    if (probe.watchedPorts.isEmpty() || refresh.elapsed() > TrafficProbe::kPortRefreshMs) {
        refresh.restart();
        probe.watchedPorts = localPortsOf(probe.processId);
    }
    if (probe.bindAddress.isEmpty() || probe.watchedPorts.isEmpty()) {
        QThread::msleep(TrafficProbe::kIdleSleepMs);
        return;
    }
    receiveDatagram(probe);
}

} // namespace

void TrafficProbe::finish(TrafficOutcome result)
{
    if (done)
        return;
    outcome = result;
    done = true;
}

void runTrafficProbe(TrafficProbe &probe)
{
    // Without a time-out a receive waits for the next datagram however long that takes, and the
    // time limit is only looked at between datagrams.
    if (!probe.socket || !probe.socket->valid() ||
        !probe.socket->setReceiveTimeout(TrafficProbe::kReceiveTimeoutMs)) {
        probe.finish(ProbeFailed);
        return;
    }
    QElapsedTimer total;
    QElapsedTimer refresh;
    total.start();
    refresh.start();
    while (!probe.done)
        probeStep(probe, total, refresh);
}

TrafficOutcome watchProcessTraffic(quint32 pid, qint32 timeLimitMs)
{
    TrafficProbe probe;
    probe.processId = pid;
    probe.timeLimitMs = timeLimitMs;
    probe.socket = std::make_unique<platform::capture::CaptureSocket>();
    runTrafficProbe(probe);
    return probe.outcome;
}
