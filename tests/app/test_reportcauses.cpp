/*
 * Table-driven checks of reportcauses::rootCauses. For each list of findings, the expected vector
 * gives each finding the index of the root finding it follows from, or -1 when it stands on its
 * own or found nothing. The rows cover a dead network explaining several findings, a chain that
 * must resolve to its far end, a clock that does and does not explain TLS, a suite problem that
 * does and does not explain the service, and unrelated faults. The third Finding member is false
 * only in the findings named unmeasured or unread.
 */
#include <QtTest>

#include "app/reportcauses.h"

using reportcauses::Finding;

// Registers the vector type so QTest can hold it in a data column.
Q_DECLARE_METATYPE(QVector<Finding>)

// Which findings of a pass are consequences of another, and of which root.
class TestReportCauses final : public QObject
{
    Q_OBJECT

private slots:
    void rootCauses_data();
    void rootCauses();
};

void TestReportCauses::rootCauses_data()
{
    QTest::addColumn<QVector<Finding>>("findings");
    QTest::addColumn<QVector<int>>("roots");

    const Finding networkDown{LocalNetworkDiagnosis, LocalNetworkProblem_Disabled, true};
    const Finding hostsDown{OrvoNetworkDiagnosis, OrvoNetworkProblem_CdnUnconnectable, true};
    const Finding tlsFails{SslDiagnosis, SslProblem_ConnectError, true};
    const Finding clockUnmeasured{SystemTimeDiagnosis, NoProblem, false};
    const Finding clockWrong{SystemTimeDiagnosis, SystemTimeProblem_TimeError, true};
    const Finding firewall{FireWallDiagnosis, FireWallProblem_PublicIsEnabled, true};
    const Finding firewallUnread{FireWallDiagnosis, NoProblem, false};
    const Finding noSuite{OrvoEnvironmentDiagnosis, OrvoEnvironmentProblem_RegeditAbnormal, true};
    const Finding oldSuite{OrvoEnvironmentDiagnosis, OrvoEnvironmentProblem_VersionTooOld, true};
    const Finding noService{CloudServiceDiagnosis, CloudServiceProblem_NotLoadOrvocloudsvrimp,
                            true};
    const Finding fine{DnsDiagnosis, NoProblem, true};

    QTest::newRow("dead network: everything that needs it follows")
        << QVector<Finding>{networkDown, hostsDown, fine, tlsFails, clockUnmeasured, firewall}
        << QVector<int>{-1, 0, -1, 0, 0, -1};
    // TLS maps to index 2, not to hostsDown at 0: a consequence names the chain's root, not its
    // direct cause.
    QTest::newRow("a chain ends at its root")
        << QVector<Finding>{hostsDown, tlsFails, networkDown} << QVector<int>{2, 2, -1};
    QTest::newRow("unreachable service hosts explain TLS")
        << QVector<Finding>{hostsDown, tlsFails} << QVector<int>{-1, 0};
    QTest::newRow("a wrong clock explains TLS")
        << QVector<Finding>{tlsFails, clockWrong} << QVector<int>{1, -1};
    // The clock here has no problem and was not measured, so it is no cause and TLS keeps -1.
    QTest::newRow("a clock not measured explains nothing")
        << QVector<Finding>{tlsFails, clockUnmeasured} << QVector<int>{-1, -1};
    QTest::newRow("no suite: no cloud service")
        << QVector<Finding>{noSuite, noService} << QVector<int>{-1, 0};
    // Only the missing-suite problem explains a missing service; a version problem does not.
    QTest::newRow("an old suite is no reason for a missing service")
        << QVector<Finding>{oldSuite, noService} << QVector<int>{-1, -1};
    QTest::newRow("independent faults stay peers")
        << QVector<Finding>{networkDown, firewall, noSuite, firewallUnread}
        << QVector<int>{-1, -1, -1, -1};
    // Findings with NoProblem are never consequences, so both stay -1.
    QTest::newRow("nothing found") << QVector<Finding>{fine, fine} << QVector<int>{-1, -1};
}

void TestReportCauses::rootCauses()
{
    QFETCH(QVector<Finding>, findings);
    QFETCH(QVector<int>, roots);
    QCOMPARE(reportcauses::rootCauses(findings), roots);
}

QTEST_GUILESS_MAIN(TestReportCauses)
#include "test_reportcauses.moc"
