/*
 * Tests the local-network diagnosis, which reads the interface octet counters twice, a sampling
 * pause apart, and probes its sites over TCP when nothing moved in between. The pure cases check
 * the counter comparison and a single host probe against lab hosts on loopback addresses. The
 * other cases run the whole detect and repair cycle, either with loopback traffic kept flowing or,
 * when initTestCase found a private quiet network, with the counters still. options() points the
 * diagnosis at a TcpHostSet whose hosts share one port, allowing three attempts of 300 ms each.
 */
#include <chrono>
#include <future>
#include <vector>

#include <QFile>
#include <QHostAddress>
#include <QTest>
#include <QThread>
#include <QUdpSocket>

#include "diagnosis/network/klocalnetworknetworkdiagnosis.h"
#include "platform/interfacecounters.h"
#include "tests/lab/lab_tcphost.h"

using Rows = KLocalNetworkNetworkDiagnosis::InterfaceRows;
using lab::TcpHostSetup;

Q_DECLARE_METATYPE(Rows)
Q_DECLARE_METATYPE(TcpHostSetup)
Q_DECLARE_METATYPE(std::vector<int>)

namespace {

// Serves as the diagnosis's sampling pause and as the window in which waitForQuietNetwork expects
// no movement.
constexpr int kSamplePauseMs = 200;
constexpr int kAttemptTimeoutMs = 300;
// Two loopback addresses stand for the bare domain and the www host; both listen on the set's
// shared port.
const QString kBareSite = QStringLiteral("127.0.0.2");
const QString kWwwSite = QStringLiteral("127.0.0.3");

// The test wrapper sets the adapter variable only inside the private namespace it made.
bool inPrivateNamespace()
{
    return qEnvironmentVariableIsSet("NIMBREL_TEST_ADAPTER");
}

// The adapter of the private namespace would otherwise keep sending IPv6 neighbour discovery and
// multicast reports for a while after it comes up. The setting belongs to the namespace only.
bool silenceIpv6()
{
    for (const char *path : {"/proc/sys/net/ipv6/conf/all/disable_ipv6",
                             "/proc/sys/net/ipv6/conf/default/disable_ipv6"}) {
        QFile file(QString::fromLatin1(path));
        // The write must put out exactly its two bytes. A failed open or a short write abandons
        // the silencing, and initTestCase then leaves the quiet cases skipped.
        if (!file.open(QIODevice::WriteOnly) || file.write("1\n") != 2)
            return false;
    }
    return true;
}

std::pair<quint32, quint32> totals()
{
    quint32 in = 0;
    quint32 out = 0;
    // A missing counter reading sums to zero in both directions. The 32-bit sums may wrap, which
    // does no harm because they are only compared for equality.
    for (const auto &row : platform::net::interfaceOctets().value_or(Rows())) {
        in += row.inOctets;
        out += row.outOctets;
    }
    return {in, out};
}

// True once no counter moved for a whole sampling window, the window the diagnosis watches:
// what the previous case left in flight (closing handshakes) has then settled.
bool waitForQuietNetwork()
{
    // At most 25 windows of 200 ms, about five seconds, before giving up.
    for (int reading = 0; reading < 25; ++reading) {
        const auto before = totals();
        QThread::msleep(kSamplePauseMs);
        if (totals() == before)
            return true;
    }
    return false;
}

KLocalNetworkNetworkDiagnosis::Options options(const lab::TcpHostSet &sites)
{
    KLocalNetworkNetworkDiagnosis::Options result;
    result.sites = sites.urls();
    // Port, attempt limit and per-attempt timeout in ms. probesHost shows the limit at work: a
    // host that would answer only on a fourth attempt counts as unreachable after three.
    result.probe = {sites.port(), 3, kAttemptTimeoutMs};
    result.samplePauseMs = kSamplePauseMs;
    return result;
}

} // namespace

class TestLocalNetwork final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void comparesCounterTotals_data();
    void comparesCounterTotals();
    void probesHost_data();
    void probesHost();
    void trafficAnswersWithoutProbing();
    void quietNetworkProbesSites_data();
    void quietNetworkProbesSites();

private:
    bool m_quiet = false;
};

void TestLocalNetwork::initTestCase()
{
    // Short-circuiting keeps the /proc writes from running outside the private namespace, and the
    // wait starts only after IPv6 is silenced.
    m_quiet = inPrivateNamespace() && silenceIpv6() && waitForQuietNetwork();
    if (!m_quiet)
        qInfo("no private quiet network: the cases that need one are skipped");
}

void TestLocalNetwork::comparesCounterTotals_data()
{
    QTest::addColumn<Rows>("first");
    QTest::addColumn<Rows>("second");
    QTest::addColumn<bool>("moved");

    // Each row holds received octets, then sent octets, for one interface.
    const Rows two = {{10, 20}, {30, 40}};
    QTest::newRow("nothing moved") << two << two << false;
    QTest::newRow("no interfaces") << Rows() << Rows() << false;
    QTest::newRow("received moved") << two << Rows{{10, 20}, {31, 40}} << true;
    QTest::newRow("sent moved") << two << Rows{{10, 21}, {30, 40}} << true;
    // A counter that wrapped, from 0xFFFFFFF0 to 0x10, still differs from its earlier value, so it
    // counts as moved.
    QTest::newRow("received counter wrapped") << Rows{{0xFFFFFFF0u, 7}} << Rows{{0x10, 7}} << true;
    QTest::newRow("sent counter wrapped") << Rows{{7, 0xFFFFFFFFu}} << Rows{{7, 0}} << true;
    // Received sums to 0xFFFFFFFF plus 2, which wraps to 1 in both readings; equal readings mean
    // no movement even after overflow.
    QTest::newRow("sum wrapped in both readings")
        << Rows{{0xFFFFFFFFu, 1}, {2, 1}} << Rows{{0xFFFFFFFFu, 1}, {2, 1}} << false;
    // The new interface adds 1 received octet to the total, so the change shows.
    QTest::newRow("interface appeared") << two << Rows{{10, 20}, {30, 40}, {1, 0}} << true;
}

void TestLocalNetwork::comparesCounterTotals()
{
    QFETCH(Rows, first);
    QFETCH(Rows, second);
    QFETCH(bool, moved);

    QCOMPARE(KLocalNetworkNetworkDiagnosis::countersMoved(first, second), moved);
}

void TestLocalNetwork::probesHost_data()
{
    QTest::addColumn<TcpHostSetup>("setup");
    QTest::addColumn<bool>("withScheme");
    QTest::addColumn<bool>("reachable");
    // A refusing host reports -1 attempts instead of a count.
    QTest::addColumn<int>("attempts"); // -1: a closed port cannot count

    const QString host = QStringLiteral("127.0.0.4");
    QTest::newRow("accepting") << TcpHostSetup::accepting(host) << true << true << 1;
    QTest::newRow("host without scheme") << TcpHostSetup::accepting(host) << false << true << 1;
    QTest::newRow("answers on the second attempt")
        << TcpHostSetup::accepting(host, 2) << true << true << 2;
    QTest::newRow("answers on the third attempt")
        << TcpHostSetup::accepting(host, 3) << true << true << 3;
    // The host would accept only on a fourth attempt, but the limit of three stops first, leaving
    // three attempts and an unreachable result.
    QTest::newRow("would answer on the fourth attempt")
        << TcpHostSetup::accepting(host, 4) << true << false << 3;
    QTest::newRow("silent") << TcpHostSetup::silent(host) << true << false << 3;
    QTest::newRow("refusing") << TcpHostSetup::refusing(host) << true << false << -1;
}

void TestLocalNetwork::probesHost()
{
    QFETCH(TcpHostSetup, setup);
    QFETCH(bool, withScheme);
    QFETCH(bool, reachable);
    QFETCH(int, attempts);

    lab::TcpHostSet hosts;
    QVERIFY(hosts.start({setup}));
    // The bare address, without a scheme, must be probed the same way as the full url.
    const QString url = withScheme ? hosts.host(0).url() : hosts.host(0).address();
    const KTcpProbeSettings probe{hosts.port(), 3, kAttemptTimeoutMs};
    QCOMPARE(KLocalNetworkNetworkDiagnosis::isHostConnectable(url, probe), reachable);
    QCOMPARE(hosts.host(0).attempts(), attempts);
}

void TestLocalNetwork::trafficAnswersWithoutProbing()
{
    lab::TcpHostSet sites;
    QVERIFY(sites.start({TcpHostSetup::accepting(kBareSite), TcpHostSetup::accepting(kWwwSite)}));
    KLocalNetworkNetworkDiagnosis tool(options(sites));

    // Datagrams cross loopback for as long as the diagnosis runs, so some fall between its two
    // readings of the counters.
    QUdpSocket sink;
    QVERIFY(sink.bind(QHostAddress::LocalHost));
    QUdpSocket source;
    // Detect runs on its own thread so this one can keep sending. The tool is captured by
    // reference and stays alive until get returns.
    auto detect = std::async(std::launch::async, [&tool] { tool.runDetect(); });
    // Polling every 5 ms also sets the send rate: about one 64-byte datagram per poll until detect
    // finishes.
    while (detect.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        source.writeDatagram(QByteArray(64, 'x'), QHostAddress::LocalHost, sink.localPort());
    // get also rethrows anything runDetect threw.
    detect.get();

    QCOMPARE(tool.lastProblem(), NoProblem);
    // Because the counters moved, detect answers without contacting either site.
    QCOMPARE(sites.attempts(), (std::vector<int>{0, 0}));
    tool.runRepair();
    QCOMPARE(tool.lastRepair(), NoMethod);
}

void TestLocalNetwork::quietNetworkProbesSites_data()
{
    QTest::addColumn<TcpHostSetup>("bare");
    QTest::addColumn<TcpHostSetup>("www");
    QTest::addColumn<int>("problem");
    QTest::addColumn<int>("repair");
    QTest::addColumn<std::vector<int>>("attempts"); // bare domain, www host

    // The www host is tried first, and the bare domain is contacted only when it fails, as {0, 1}
    // and {1, 3} show.
    QTest::newRow("www host reachable")
        << TcpHostSetup::accepting(kBareSite) << TcpHostSetup::accepting(kWwwSite) << int(NoProblem)
        << int(NoMethod) << std::vector<int>{0, 1};
    QTest::newRow("only the bare domain reachable")
        << TcpHostSetup::accepting(kBareSite) << TcpHostSetup::silent(kWwwSite) << int(NoProblem)
        << int(NoMethod) << std::vector<int>{1, 3};
    // Each site times out three times; only then is the problem reported, with checking the
    // network settings as the repair.
    QTest::newRow("neither reachable")
        << TcpHostSetup::silent(kBareSite) << TcpHostSetup::silent(kWwwSite)
        << int(LocalNetworkProblem_Disabled) << int(LocalNetworMethodk_CheckNetworkSettings)
        << std::vector<int>{3, 3};
}

void TestLocalNetwork::quietNetworkProbesSites()
{
    QFETCH(TcpHostSetup, bare);
    QFETCH(TcpHostSetup, www);
    QFETCH(int, problem);
    QFETCH(int, repair);
    QFETCH(std::vector<int>, attempts);
    if (!m_quiet)
        QSKIP("needs a private network that only this test uses");

    lab::TcpHostSet sites;
    QVERIFY(sites.start({bare, www}));
    KLocalNetworkNetworkDiagnosis tool(options(sites));
    // Starting the hosts makes traffic of its own. Waiting lets it settle, so detect sees still
    // counters and goes on to probe.
    QVERIFY(waitForQuietNetwork());
    tool.runDetect();
    tool.runRepair();

    QCOMPARE(int(tool.lastProblem()), problem);
    QCOMPARE(int(tool.lastRepair()), repair);
    QCOMPARE(sites.attempts(), attempts);
}

QTEST_GUILESS_MAIN(TestLocalNetwork)
#include "test_localnetwork.moc"
