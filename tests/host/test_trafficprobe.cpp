/*
 * Tests the host's traffic helpers: parseTcpSegment on hand-built IPv4 datagrams, the lists of
 * adapter IPv4 addresses and of a process's TCP endpoints, and watchProcessTraffic against a
 * simulator process. The simulator is started through SuiteSim with "--connect" aimed at a
 * QTcpServer owned by the test, and startConnectedSim waits for the accept, so the connection
 * exists before endpoints are listed or traffic is watched. Capture tests skip when no capture
 * socket can be opened or no adapter address is known. The executable also runs as a child: main
 * sends the "--probe-child" form to runProbeChild before any Qt object exists, so
 * probeFailsWithoutCaptureRights can rerun the probe under setpriv without the raw-network
 * capability and read its printed outcome.
 */
#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "host/kipv4datagram.h"
#include "host/knetworkutils.h"
#include "host/ktrafficprobe.h"
#include "tests/common/suitesim.h"

namespace {

constexpr quint16 kSourcePort = 40000; // 0x9C40: a byte-order mix-up reads 0x409C
const QString kSimName = QStringLiteral("orvocloudsvr.exe");
const char *const kProbeChild = "--probe-child";

// A sound IPv4 datagram carrying a TCP segment from kSourcePort; header lengths in 32-bit words.
QByteArray tcpDatagram(int ipWords, int tcpWords, int payload)
{
    // Header bytes plus payload, e.g. tcpDatagram(5, 5, 11) is 20 + 20 + 11 = 51 bytes.
    const int total = ipWords * 4 + tcpWords * 4 + payload;
    // Every byte not written below keeps the filler 0x5A.
    QByteArray bytes(total, '\x5A');
    // Version 4 goes in the high nibble and the IP header length in words in the low nibble, so 5
    // words gives 0x45.
    bytes[0] = static_cast<char>(0x40 | ipWords);
    // Total length goes in big-endian order, so 51 is written as 0x00, 0x33.
    bytes[2] = static_cast<char>(total >> 8);
    bytes[3] = static_cast<char>(total & 0xFF);
    // Flags and fragment offset are zero, so the datagram is not a fragment; the fragment rows
    // patch these two bytes.
    bytes[6] = bytes[7] = 0;
    // Protocol 6 is TCP; the UDP row changes it to 17.
    bytes[9] = 6;
    const int tcp = ipWords * 4;
    // The source port goes big-endian into the first two bytes of the TCP header.
    bytes[tcp] = static_cast<char>(kSourcePort >> 8);
    bytes[tcp + 1] = static_cast<char>(kSourcePort & 0xFF);
    // The TCP data offset goes in the high nibble of TCP byte 12, so 5 words gives 0x50. With a
    // 20-byte IP header this is datagram byte 32, which the data-offset rows overwrite.
    bytes[tcp + 12] = static_cast<char>(tcpWords << 4);
    return bytes;
}

// The bytes are taken by value, so each row gets its own altered copy and `plain` stays unchanged.
QByteArray patched(QByteArray bytes, int offset, int value)
{
    bytes[offset] = static_cast<char>(value);
    return bytes;
}

QByteArray withTotalLength(QByteArray bytes, int total)
{
    // Rewrites both bytes of the IP total-length field, for rows whose header disagrees with the
    // buffer.
    return patched(patched(bytes, 2, total >> 8), 3, total & 0xFF);
}

// The address the test's server listens on: the adapter the test wrapper made, else the first
// adapter of the machine; empty when there is none.
QString testAddress()
{
    // The adapter named by the wrapper wins over the machine's own list.
    const QString configured = qEnvironmentVariable("NIMBREL_TEST_ADAPTER");
    if (!configured.isEmpty())
        return configured;
    QStringList adapters;
    processutils::adapterIpv4Addresses(adapters);
    // value(0) is an empty string when no adapter is listed, and callers skip on that.
    return adapters.value(0);
}

bool canCapture()
{
    // The capture socket is a temporary, made only to see whether this process may open one.
    return platform::capture::CaptureSocket().valid();
}

bool hasEndpoint(const QVector<processutils::TcpEndpoint> &list, quint16 port,
                 const QString &address)
{
    // Both port and address text must match, so the address must be written the way the endpoint
    // list writes it.
    return std::any_of(list.begin(), list.end(), [&](const processutils::TcpEndpoint &e) {
        return e.port == port && e.address == address;
    });
}

int runProbeChild(char **argv)
{
    // The pid and the limit in milliseconds arrive as text; unparsable text turns into 0.
    const quint32 pid = QByteArray(argv[2]).toUInt();
    const qint32 limit = QByteArray(argv[3]).toInt();
    std::printf("outcome %d\n", static_cast<int>(watchProcessTraffic(pid, limit)));
    // The exit code is 0 whatever the outcome, so the parent judges only the printed line.
    return 0;
}

} // namespace

class TestTrafficProbe final : public QObject
{
    Q_OBJECT

private slots:
    void parsesDatagrams_data();
    void parsesDatagrams();
    void listsAdapterAddresses();
    void listsEndpointsOfConnectedProcess_data();
    void listsEndpointsOfConnectedProcess();
    void listsNoEndpointsWithoutConnections();
    void probesTraffic_data();
    void probesTraffic();
    void probeFailsWithoutCaptureRights();

private:
    // Listens on `address`, starts a simulator connected to it with `extra` arguments, and
    // accepts the connection. Returns the simulator's pid, 0 on failure.
    quint32 startConnectedSim(SuiteSim &sim, QTcpServer &server, const QHostAddress &address,
                              const QStringList &extra = QStringList());
};

quint32 TestTrafficProbe::startConnectedSim(SuiteSim &sim, QTcpServer &server,
                                            const QHostAddress &address, const QStringList &extra)
{
    // With no port given, listen picks a free one, which serverPort() reports afterwards.
    if (!server.listen(address))
        return 0;
    // The simulator dials the adapter address even when the server listens on Any, so the
    // connection's addresses are the ones the endpoint checks look for.
    const QString target = QStringLiteral("%1:%2").arg(testAddress()).arg(server.serverPort());
    const quint32 pid =
        sim.start(kSimName, QStringList{QStringLiteral("--connect"), target} + extra);
    // Waits up to 10 s for the simulator's connection. The accepted socket is left pending for the
    // caller to take.
    if (pid == 0 || !server.waitForNewConnection(10000))
        return 0;
    return pid;
}

void TestTrafficProbe::parsesDatagrams_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<bool>("sound");
    QTest::addColumn<int>("payload");

    // 20-byte IP header, 20-byte TCP header and 11 payload bytes.
    const QByteArray plain = tcpDatagram(5, 5, 11);
    QTest::newRow("payload") << plain << true << 11;
    // 24 + 32 header bytes before 3 payload bytes, so the payload must be found through both
    // header lengths.
    QTest::newRow("options in both headers") << tcpDatagram(6, 8, 3) << true << 3;
    QTest::newRow("no payload") << tcpDatagram(5, 5, 0) << true << 0;
    // 0x20 sets more-fragments with offset 0; the first fragment still holds the TCP header, so it
    // parses.
    QTest::newRow("more-fragments flag") << patched(plain, 6, 0x20) << true << 11;
    // Six bytes after the 51 the total length names must not count as payload.
    QTest::newRow("padding after the datagram") << plain + QByteArray(6, '\0') << true << 11;

    QTest::newRow("empty") << QByteArray() << false << 0;
    // 19 bytes, one short of the smallest IP header.
    QTest::newRow("shorter than a header") << tcpDatagram(5, 5, 0).left(19) << false << 0;
    // 0x44 gives a 4-word, 16-byte IP header.
    QTest::newRow("header length below 20") << patched(plain, 0, 0x44) << false << 0;
    // 0x4F gives a 60-byte IP header, longer than the 51-byte datagram.
    QTest::newRow("header beyond total length") << patched(plain, 0, 0x4F) << false << 0;
    // The total length still says 51, but the buffer holds only 50 bytes.
    QTest::newRow("total length beyond buffer") << plain.chopped(1) << false << 0;
    QTest::newRow("total length below header") << withTotalLength(plain, 19) << false << 0;
    // 39 bytes with a matching total length leave 19 of the 20 TCP header bytes.
    QTest::newRow("TCP header cut off")
        << withTotalLength(tcpDatagram(5, 5, 0).left(39), 39) << false << 0;
    // Byte 32 is TCP byte 12; 0x40 gives a 16-byte TCP header.
    QTest::newRow("data offset below 20") << patched(plain, 32, 0x40) << false << 0;
    // 0xF0 gives 60 bytes, more than the 31 bytes after the IP header.
    QTest::newRow("data offset beyond datagram") << patched(plain, 32, 0xF0) << false << 0;
    // 0x65 sets version 6 and keeps the header length at 5.
    QTest::newRow("IPv6") << patched(plain, 0, 0x65) << false << 0;
    // Fragment offset 1 means 8 bytes in, a fragment that carries no TCP header.
    QTest::newRow("later fragment") << patched(plain, 7, 0x01) << false << 0;
    QTest::newRow("UDP") << patched(plain, 9, 17) << false << 0;
}

void TestTrafficProbe::parsesDatagrams()
{
    QFETCH(QByteArray, datagram);
    QFETCH(bool, sound);
    QFETCH(int, payload);

    // An exactly sized copy, so that any read past the bytes received leaves the allocation.
    const std::vector<uchar> bytes(datagram.begin(), datagram.end());
    // The result is an optional, empty for any datagram the parser rejects.
    const auto facts = parseTcpSegment(bytes.data(), static_cast<int>(bytes.size()));
    QCOMPARE(facts.has_value(), sound);
    if (sound) {
        QCOMPARE(facts->sourcePort, kSourcePort);
        QCOMPARE(facts->payloadLength, payload);
    }
}

void TestTrafficProbe::listsAdapterAddresses()
{
    QStringList addresses;
    // The listing must succeed, and no loopback (127.x) address may appear in it.
    QVERIFY(processutils::adapterIpv4Addresses(addresses));
    for (const QString &address : qAsConst(addresses))
        QVERIFY2(!address.startsWith(QLatin1String("127.")), qPrintable(address));
    const QString configured = qEnvironmentVariable("NIMBREL_TEST_ADAPTER");
    if (!configured.isEmpty())
        QVERIFY(addresses.contains(configured));
}

void TestTrafficProbe::listsEndpointsOfConnectedProcess_data()
{
    QTest::addColumn<bool>("dualStack");
    QTest::newRow("IPv4 server") << false;
    // The accepted socket is an IPv6 one with IPv4-mapped addresses.
    QTest::newRow("dual-stack server") << true;
}

void TestTrafficProbe::listsEndpointsOfConnectedProcess()
{
    QFETCH(bool, dualStack);
    const QString address = testAddress();
    if (address.isEmpty())
        QSKIP("no network adapter with an IPv4 address");
    SuiteSim sim;
    QTcpServer server;
    // The IPv4 row binds to the adapter address. The dual-stack row binds to Any, and the lists
    // must still show plain IPv4 text.
    const QHostAddress listenAddress = dualStack ? QHostAddress::Any : QHostAddress(address);
    const quint32 pid = startConnectedSim(sim, server, listenAddress);
    QVERIFY(pid != 0);
    // This is the connection startConnectedSim waited for; its peer port is the simulator's local
    // port.
    QTcpSocket *accepted = server.nextPendingConnection();
    QVERIFY(accepted);

    QVector<processutils::TcpEndpoint> simEndpoints;
    QVERIFY(processutils::processTcpEndpoints(pid, simEndpoints));
    QVERIFY(hasEndpoint(simEndpoints, accepted->peerPort(), address));

    QVector<processutils::TcpEndpoint> own;
    QVERIFY(processutils::processTcpEndpoints(
        static_cast<quint32>(QCoreApplication::applicationPid()), own));
    // This process's own list must also hold its side of the connection, at the server port.
    QVERIFY(hasEndpoint(own, server.serverPort(), address));
    // Each entry except the last is checked to be IPv4. Neighbours must ascend by numeric address,
    // or by port when the addresses are equal; equal ports are allowed.
    for (int i = 1; i < own.size(); ++i) {
        const QHostAddress before(own[i - 1].address);
        const QHostAddress after(own[i].address);
        QCOMPARE(before.protocol(), QAbstractSocket::IPv4Protocol);
        QVERIFY(before.toIPv4Address() < after.toIPv4Address() ||
                (before == after && own[i - 1].port <= own[i].port));
    }
}

void TestTrafficProbe::listsNoEndpointsWithoutConnections()
{
    SuiteSim sim;
    // Without "--connect" the simulator opens no connection; the listing must still succeed, only
    // empty.
    const quint32 pid = sim.start(kSimName);
    QVERIFY(pid != 0);
    QVector<processutils::TcpEndpoint> endpoints;
    QVERIFY(processutils::processTcpEndpoints(pid, endpoints));
    QVERIFY(endpoints.isEmpty());
}

void TestTrafficProbe::probesTraffic_data()
{
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<int>("limitMs");
    QTest::addColumn<int>("outcome");

    const QStringList sending{QStringLiteral("--send"), QStringLiteral("hello"),
                              QStringLiteral("--send-every"), QStringLiteral("200")};
    // The simulator sends "hello" every 200 ms, well inside the 10 s limit.
    QTest::newRow("sending") << true << sending << 10000 << int(ProbeDataSeen);
    // The connection exists but carries no payload, so the probe must run out its 2 s rather than
    // report data.
    QTest::newRow("connected but silent") << true << QStringList() << 2000 << int(ProbeTimedOut);
    QTest::newRow("no connection") << false << QStringList() << 2000 << int(ProbeTimedOut);
}

void TestTrafficProbe::probesTraffic()
{
    QFETCH(bool, connected);
    QFETCH(QStringList, extra);
    QFETCH(int, limitMs);
    QFETCH(int, outcome);
    if (!canCapture())
        QSKIP("capturing traffic needs CAP_NET_RAW (run as root)");
    const QString address = testAddress();
    if (address.isEmpty())
        QSKIP("no network adapter with an IPv4 address");
    SuiteSim sim;
    QTcpServer server;
    // The no-connection row starts the simulator without "--connect", and the server is never
    // used.
    const quint32 pid = connected ? startConnectedSim(sim, server, QHostAddress(address), extra)
                                  : sim.start(kSimName);
    QVERIFY(pid != 0);

    QElapsedTimer timer;
    timer.start();
    QCOMPARE(int(watchProcessTraffic(pid, limitMs)), outcome);
    // The watch must end within 5 s of its limit, e.g. under 7000 ms for the 2000 ms rows. The
    // failure message is the elapsed time.
    QVERIFY2(timer.elapsed() < limitMs + 5000, qPrintable(QString::number(timer.elapsed())));
}

void TestTrafficProbe::probeFailsWithoutCaptureRights()
{
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    // When this process itself cannot capture, the probe is run directly on its own pid and must
    // fail.
    if (!canCapture()) {
        QCOMPARE(
            watchProcessTraffic(static_cast<quint32>(QCoreApplication::applicationPid()), 5000),
            ProbeFailed);
        return;
    }
    if (setpriv.isEmpty()) {
        TrafficProbe probe; // as when the socket could not be opened
        // Running it must end in ProbeFailed.
        runTrafficProbe(probe);
        QCOMPARE(probe.outcome, ProbeFailed);
        return;
    }
    const QString address = testAddress();
    if (address.isEmpty())
        QSKIP("no network adapter with an IPv4 address");
    // A sending simulator: with the capability the child would see its data.
    SuiteSim sim;
    QTcpServer server;
    const quint32 pid = startConnectedSim(sim, server, QHostAddress(address),
                                          {QStringLiteral("--send"), QStringLiteral("hello"),
                                           QStringLiteral("--send-every"), QStringLiteral("200")});
    QVERIFY(pid != 0);
    QProcess child;
    // setpriv removes net_raw from the inheritable, ambient and bounding sets, then runs this
    // executable in child mode with the simulator's pid and a 5000 ms limit.
    child.start(setpriv,
                {QStringLiteral("--inh-caps=-net_raw"), QStringLiteral("--ambient-caps=-net_raw"),
                 QStringLiteral("--bounding-set=-net_raw"), QCoreApplication::applicationFilePath(),
                 QLatin1String(kProbeChild), QString::number(pid), QStringLiteral("5000")});
    // 20 s leaves room for the 5 s limit plus the child's start-up.
    QVERIFY(child.waitForFinished(20000));
    // trimmed() drops the newline the child prints.
    QCOMPARE(child.readAllStandardOutput().trimmed(), QByteArray("outcome 0"));
}

int main(int argc, char **argv)
{
    // This is checked before QCoreApplication is built, so child mode never enters QTest. It takes
    // exactly four arguments: the program, the flag, the pid and the limit.
    if (argc == 4 && qstrcmp(argv[1], kProbeChild) == 0)
        return runProbeChild(argv);
    QCoreApplication app(argc, argv);
    TestTrafficProbe test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_trafficprobe.moc"
