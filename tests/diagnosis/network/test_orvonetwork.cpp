#include <vector>

#include <QTest>

#include "diagnosis/network/korvonetworknetworkdiagnosis.h"
#include "tests/lab/lab_tcphost.h"

using lab::TcpHostSetup;

Q_DECLARE_METATYPE(TcpHostSetup)
Q_DECLARE_METATYPE(std::vector<TcpHostSetup>)
Q_DECLARE_METATYPE(std::vector<int>)

namespace {

constexpr int kAttemptTimeoutMs = 300;
// Group sizes 4, 4, 1 and 2 make 11 hosts, on addresses .10 to .20.
constexpr int kGroupSizes[4] = {4, 4, 1, 2};

// Every host of the four groups on its own loopback address, all on one port.
std::vector<TcpHostSetup> groupHosts(int failingGroup, int failingHost)
{
    std::vector<TcpHostSetup> setups;
    int address = 10;
    for (int group = 0; group < 4; ++group) {
        for (int host = 0; host < kGroupSizes[group]; ++host) {
            const QString ip = QStringLiteral("127.0.0.%1").arg(address++);
            // A failingGroup of -1 matches no group, so every host accepts.
            const bool fails = group == failingGroup && host == failingHost;
            setups.push_back(fails ? TcpHostSetup::refusing(ip) : TcpHostSetup::accepting(ip));
        }
    }
    return setups;
}

// Hosts are probed last first and the probe stops at the first failure; later groups are never
// reached. So the hosts after the failing one were contacted once, the ones before it never.
std::vector<int> expectedAttempts(int failingGroup, int failingHost)
{
    std::vector<int> attempts;
    for (int group = 0; group < 4; ++group) {
        for (int host = 0; host < kGroupSizes[group]; ++host) {
            // Worked example: failingGroup 0 with failingHost 1 gives {0, -1, 1, 1} for group 0
            // and zeros for the seven hosts of groups 1 to 3.
            if (failingGroup < 0 || group < failingGroup)
                attempts.push_back(1);
            else if (group > failingGroup || host < failingHost)
                attempts.push_back(0);
            else
                attempts.push_back(host == failingHost ? -1 : 1);
        }
    }
    return attempts;
}

KOrvoNetworkNetworkDiagnosis::Options options(const lab::TcpHostSet &hosts)
{
    KOrvoNetworkNetworkDiagnosis::Options result;
    const QStringList urls = hosts.urls();
    int first = 0;
    for (int group = 0; group < 4; ++group) {
        // The slices line up with groupHosts only if urls() lists hosts in the order given to
        // start.
        result.groups[group] = urls.mid(first, kGroupSizes[group]);
        first += kGroupSizes[group];
    }
    // One port for every host, with three attempts per host of 300 ms each.
    result.probe = {hosts.port(), 3, kAttemptTimeoutMs};
    return result;
}

} // namespace

class TestOrvoNetwork final : public QObject
{
    Q_OBJECT

private slots:
    void reportsFirstFailingGroup_data();
    void reportsFirstFailingGroup();
    void probesWholeList_data();
    void probesWholeList();
};

void TestOrvoNetwork::reportsFirstFailingGroup_data()
{
    QTest::addColumn<int>("failingGroup");
    QTest::addColumn<int>("failingHost");
    QTest::addColumn<int>("problem");

    QTest::newRow("all reachable") << -1 << -1 << int(NoProblem);
    QTest::newRow("a service host") << 0 << 1 << int(OrvoNetworkProblem_OrvoUnconnectable);
    QTest::newRow("the first service host") << 0 << 0 << int(OrvoNetworkProblem_OrvoUnconnectable);
    QTest::newRow("a storage host") << 1 << 3 << int(OrvoNetworkProblem_CdnUnconnectable);
    QTest::newRow("the plug-in host") << 2 << 0 << int(OrvoNetworkProblem_PluginUnconnectable);
    QTest::newRow("an Aliyun host") << 3 << 0 << int(OrvoNetworkProblem_AliyunUnconnectable);
}

void TestOrvoNetwork::reportsFirstFailingGroup()
{
    QFETCH(int, failingGroup);
    QFETCH(int, failingHost);
    QFETCH(int, problem);

    lab::TcpHostSet hosts;
    QVERIFY(hosts.start(groupHosts(failingGroup, failingHost)));
    KOrvoNetworkNetworkDiagnosis tool(options(hosts));
    tool.runDetect();
    tool.runRepair();

    QCOMPARE(int(tool.lastProblem()), problem);
    // Every problem maps to the single view-solution repair, and no problem means no method.
    QCOMPARE(tool.lastRepair(), problem == NoProblem ? NoMethod : OrvoNetworkMethod_ViewSolution);
    QCOMPARE(hosts.attempts(), expectedAttempts(failingGroup, failingHost));
}

void TestOrvoNetwork::probesWholeList_data()
{
    QTest::addColumn<std::vector<TcpHostSetup>>("setups");
    QTest::addColumn<bool>("reachable");
    QTest::addColumn<std::vector<int>>("attempts");

    const QString a = QStringLiteral("127.0.0.30");
    const QString b = QStringLiteral("127.0.0.31");
    // An empty list counts as reachable and contacts nobody.
    QTest::newRow("empty list") << std::vector<TcpHostSetup>() << true << std::vector<int>();
    QTest::newRow("a host answers on the third attempt")
        << std::vector<TcpHostSetup>{TcpHostSetup::accepting(a), TcpHostSetup::accepting(b, 3)}
        << true << std::vector<int>{1, 3};
    // Although the first entry fails, the second is contacted once: the list is probed from its
    // end, so b answers before a times out three times.
    QTest::newRow("first entry silent")
        << std::vector<TcpHostSetup>{TcpHostSetup::silent(a), TcpHostSetup::accepting(b)} << false
        << std::vector<int>{3, 1};
}

void TestOrvoNetwork::probesWholeList()
{
    QFETCH(std::vector<TcpHostSetup>, setups);
    QFETCH(bool, reachable);
    QFETCH(std::vector<int>, attempts);

    lab::TcpHostSet hosts;
    QVERIFY(hosts.start(setups));
    // Only the probe settings are filled; the groups stay empty because areAllHostsConnectable
    // takes its list directly, even on a const tool.
    KOrvoNetworkNetworkDiagnosis::Options settings;
    settings.probe = {hosts.port(), 3, kAttemptTimeoutMs};
    const KOrvoNetworkNetworkDiagnosis tool(settings);
    QCOMPARE(tool.areAllHostsConnectable(hosts.urls()), reachable);
    QCOMPARE(hosts.attempts(), attempts);
}

QTEST_GUILESS_MAIN(TestOrvoNetwork)
#include "test_orvonetwork.moc"
