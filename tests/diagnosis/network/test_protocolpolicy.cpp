/*
 * Tests the diagnosis that checks an IPv6 path to a host by pinging a service over HTTP and then
 * opening a TCP connection to a port. When the host is not an IPv6 address, nothing is sent.
 * Otherwise the ping path is requested once, and only a successful ping leads to a single
 * connection attempt; each failing step is reported through debug messages that the tests require.
 * Lab servers on the IPv6 loopback answer as each case needs, an nginx instance stands in for a
 * real server, and the repair cases check the elevated netsh launch the diagnosis prepares.
 */
#include <QDir>
#include <QLoggingCategory>
#include <QtTest>

#include "diagnosis/network/kprotocolpolicydiagnosis.h"
#include "tests/lab/lab_httpnginx.h"
#include "tests/lab/lab_httpserver.h"
#include "tests/lab/lab_tcphost.h"
#include "tests/lab/labports.h"

namespace {

const QHostAddress kIpv6Loopback(QHostAddress::LocalHostIPv6);
const QString kIpv6Host = QStringLiteral("::1");
// The request target detect sends is the ping path plus the tag query, as pingTagIsOptional shows
// for the tag "u".
const QString kPingTarget = QStringLiteral("/api/ping?t=u");

// How the lab's ping server answers.
enum class Ping
{
    Body,
    Status500,
    Status404,
    // The server gives no answer at all, so the client runs into its ping timeout.
    Nothing,
};

void configure(lab::HttpServer &server, Ping ping)
{
    switch (ping) {
    case Ping::Body:
        server.answerBody("pong");
        break;
    case Ping::Status500:
        server.answerStatus(500);
        break;
    case Ping::Status404:
        server.answerStatus(404);
        break;
    case Ping::Nothing:
        server.answerNothing();
        break;
    }
}

// The ping timeout defaults to 5000 ms and the connect timeout is fixed at 5000 ms; cases that
// need a quick failure lower one of them.
KProtocolPolicyDiagnosis::Options options(const QString &host, const QString &pingBase,
                                          quint16 port, int pingTimeoutMs = 5000)
{
    KProtocolPolicyDiagnosis::Options options;
    options.host = host;
    options.pingBase = pingBase;
    options.port = port;
    options.pingTimeoutMs = pingTimeoutMs;
    options.connectTimeoutMs = 5000;
    return options;
}

} // namespace

// Lets Ping serve as a QTest data column and a QFETCH type.
Q_DECLARE_METATYPE(Ping)

class TestProtocolPolicy final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void withoutIpv6AddressNothingIsSent_data();
    void withoutIpv6AddressNothingIsSent();
    void ipv6PathIsProven_data();
    void ipv6PathIsProven();
    void silentPortIsTriedOnce();
    void pingTagIsOptional_data();
    void pingTagIsOptional();
    void nginxAnswersPingAndPort_data();
    void nginxAnswersPingAndPort();

    void repairNeedsElevatedLaunch_data();
    void repairNeedsElevatedLaunch();
    void repairLaunchesNetshFromSystemFolder();
};

void TestProtocolPolicy::initTestCase()
{
    // The diagnosis's debug messages are part of what it reports.
    QLoggingCategory::setFilterRules(QStringLiteral("nimbrel.network.protocolpolicy.debug=true"));
}

void TestProtocolPolicy::withoutIpv6AddressNothingIsSent_data()
{
    QTest::addColumn<QString>("host");

    QTest::newRow("IPv4 address only") << QStringLiteral("127.0.0.1");
    // An empty host stands for a name that did not resolve; like an IPv4 address, it must give
    // NoProblem with neither server contacted.
    QTest::newRow("name not resolved") << QString();
}

void TestProtocolPolicy::withoutIpv6AddressNothingIsSent()
{
    QFETCH(QString, host);
    lab::HttpServer pingServer;
    lab::HttpServer portServer;
    QVERIFY(pingServer.start());
    QVERIFY(portServer.start());

    KProtocolPolicyDiagnosis diagnosis(options(host, pingServer.url(), portServer.port()));
    QCOMPARE(diagnosis.detect(), NoProblem);

    QCOMPARE(pingServer.settledConnectionCount(), 0);
    QCOMPARE(portServer.settledConnectionCount(), 0);
}

void TestProtocolPolicy::ipv6PathIsProven_data()
{
    QTest::addColumn<Ping>("ping");
    QTest::addColumn<int>("pingTimeoutMs");
    QTest::addColumn<bool>("portOpen");
    QTest::addColumn<KProblemType>("problem");
    QTest::addColumn<int>("portConnections");
    QTest::addColumn<QString>("message");

    const QString pingTimeout = QStringLiteral("IPV6 Access upload ping timeout.");
    const QString connectTimeout = QStringLiteral("IPV6 Connect ::1 timeout");
    // Only this row shortens the ping timeout, to 300 ms, so the server that never answers fails
    // fast.
    QTest::newRow("ping times out")
        << Ping::Nothing << 300 << true << ProtocolIPv6Detected << 0 << pingTimeout;
    // A 500 or 404 answer fails the ping just as a timeout does, but without a debug message of
    // its own.
    QTest::newRow("ping answered 500")
        << Ping::Status500 << 5000 << true << ProtocolIPv6Detected << 0 << QString();
    QTest::newRow("ping answered 404")
        << Ping::Status404 << 5000 << true << ProtocolIPv6Detected << 0 << QString();
    // The ping succeeds, but the port is a free one with nothing listening; the expected message
    // is the connect timeout one.
    QTest::newRow("port unreachable")
        << Ping::Body << 5000 << false << ProtocolIPv6Detected << 0 << connectTimeout;
    // A successful ping followed by a connection is the only way to NoProblem, and this is the
    // only row where the port server sees a connection; a failed ping never reaches the port.
    QTest::newRow("ping and port answer")
        << Ping::Body << 5000 << true << NoProblem << 1 << QString();
}

void TestProtocolPolicy::ipv6PathIsProven()
{
    QFETCH(Ping, ping);
    QFETCH(int, pingTimeoutMs);
    QFETCH(bool, portOpen);
    QFETCH(KProblemType, problem);
    QFETCH(int, portConnections);
    QFETCH(QString, message);

    lab::HttpServer pingServer;
    configure(pingServer, ping);
    QVERIFY(pingServer.start(kIpv6Loopback));
    lab::HttpServer portServer;
    QVERIFY(portServer.start(kIpv6Loopback));
    const quint16 port =
        portOpen ? portServer.port() : lab::freePort(QAbstractSocket::TcpSocket, kIpv6Loopback);
    QVERIFY(port != 0);

    // ignoreMessage hides these debug lines and also fails the test if they are not emitted, so
    // the messages are part of the expectation.
    QTest::ignoreMessage(QtDebugMsg, "IPV6 Detected.");
    if (!message.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, qPrintable(message));
    KProtocolPolicyDiagnosis diagnosis(options(kIpv6Host, pingServer.url(), port, pingTimeoutMs));
    QCOMPARE(diagnosis.detect(), problem);

    // Whatever the outcome, exactly one ping request is made, and it carries the tag.
    QCOMPARE(pingServer.requestTargets(), QStringList{kPingTarget});
    QCOMPARE(portServer.settledConnectionCount(), portConnections);
}

void TestProtocolPolicy::silentPortIsTriedOnce()
{
    lab::HttpServer pingServer;
    configure(pingServer, Ping::Body);
    QVERIFY(pingServer.start(kIpv6Loopback));
    lab::TcpHostSet hosts;
    // A silent host never completes the connection, so the connect can only time out; 300 ms keeps
    // that wait short.
    QVERIFY(hosts.start({lab::TcpHostSetup::silent(kIpv6Host)}));
    KProtocolPolicyDiagnosis::Options silent = options(kIpv6Host, pingServer.url(), hosts.port());
    silent.connectTimeoutMs = 300;

    QTest::ignoreMessage(QtDebugMsg, "IPV6 Detected.");
    QTest::ignoreMessage(QtDebugMsg, "IPV6 Connect ::1 timeout");
    KProtocolPolicyDiagnosis diagnosis(silent);
    QCOMPARE(diagnosis.detect(), ProtocolIPv6Detected);
    // A wait that ran out must not knock a second time.
    QCOMPARE(hosts.host(0).attempts(), 1);
}

void TestProtocolPolicy::pingTagIsOptional_data()
{
    QTest::addColumn<QString>("tag");
    QTest::addColumn<QString>("target");

    QTest::newRow("tag") << QStringLiteral("u") << kPingTarget;
    QTest::newRow("no tag") << QString() << QStringLiteral("/api/ping");
}

void TestProtocolPolicy::pingTagIsOptional()
{
    QFETCH(QString, tag);
    QFETCH(QString, target);
    lab::HttpServer server;
    QVERIFY(server.start());

    KProtocolPolicyDiagnosis diagnosis(options(kIpv6Host, server.url(), server.port()));
    // pingService must succeed against the server's default answer and send the path with or
    // without the tag query.
    QVERIFY(diagnosis.pingService(server.url(), tag));
    QCOMPARE(server.requestTargets(), QStringList{target});
}

void TestProtocolPolicy::nginxAnswersPingAndPort_data()
{
    QTest::addColumn<int>("pingStatus");
    QTest::addColumn<KProblemType>("problem");

    QTest::newRow("ping answered") << 200 << NoProblem;
    QTest::newRow("ping unavailable") << 503 << ProtocolIPv6Detected;
}

void TestProtocolPolicy::nginxAnswersPingAndPort()
{
    QFETCH(int, pingStatus);
    QFETCH(KProblemType, problem);
    lab::NginxServer nginx;
    // The route answers with the row's status and the body "pong"; a 503 fails the ping as the
    // other error statuses do.
    nginx.addRoute(QStringLiteral("/api/ping"), pingStatus, "pong");
    // QVERIFY2 shows nginx's own error text when nginx cannot start.
    QVERIFY2(nginx.start(kIpv6Loopback), qPrintable(nginx.errorText()));

    QTest::ignoreMessage(QtDebugMsg, "IPV6 Detected.");
    // nginx's port serves both the ping and the connection check.
    KProtocolPolicyDiagnosis diagnosis(options(kIpv6Host, nginx.url(), nginx.port()));
    QCOMPARE(diagnosis.detect(), problem);
}

void TestProtocolPolicy::repairNeedsElevatedLaunch_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<KProblemType>("problem");

    QTest::newRow("IPv6 path broken") << kIpv6Host << ProtocolIPv6Detected;
    QTest::newRow("nothing found") << QStringLiteral("127.0.0.1") << NoProblem;
}

void TestProtocolPolicy::repairNeedsElevatedLaunch()
{
    QFETCH(QString, host);
    QFETCH(KProblemType, problem);
    lab::HttpServer pingServer;
    // The ping server never answers and the ping timeout is 200 ms, so the IPv6 row finds its
    // problem quickly; the same server's port also serves as the connection port.
    pingServer.answerNothing();
    QVERIFY(pingServer.start(kIpv6Loopback));

    KProtocolPolicyDiagnosis diagnosis(options(host, pingServer.url(), pingServer.port(), 200));
    diagnosis.runDetect();
    QCOMPARE(diagnosis.lastProblem(), problem);
    // Repair runs after detect in both rows; when nothing was found there is nothing to launch, so
    // NoMethod is expected there too.
    diagnosis.runRepair();
    // This system has no elevation prompt: the launch fails as a declined prompt does.
    QCOMPARE(diagnosis.lastRepair(), NoMethod);
}

void TestProtocolPolicy::repairLaunchesNetshFromSystemFolder()
{
    // The launch description is only read, not run, so each field can be compared.
    const tessrt::kunsafe::KShellExecuteInfo launch =
        KProtocolPolicyDiagnosis::prefixPolicyLaunch();

    const QString directory = KProtocolPolicyDiagnosis::systemToolDirectory();
    QVERIFY(!directory.isEmpty());
    // netsh.exe is named by its full path in the system tool directory, written with native
    // separators.
    QCOMPARE(launch.file, QDir::toNativeSeparators(directory + QStringLiteral("/netsh.exe")));
    // runas is the verb that asks Windows for an elevated launch, the step
    // repairNeedsElevatedLaunch sees fail on this system.
    QCOMPARE(launch.verb, QStringLiteral("runas"));
    QCOMPARE(launch.parameters,
             QStringLiteral("interface ipv6 set prefixpolicy ::ffff:0:0/96 60 4"));
    QCOMPARE(launch.mask, 0x500u);
    QCOMPARE(launch.show, 1);
    // size must equal the struct's own size in bytes.
    QCOMPARE(launch.size, quint32(sizeof(launch)));
}

QTEST_GUILESS_MAIN(TestProtocolPolicy)
#include "test_protocolpolicy.moc"
