/*
 * Checks how DiagnosisRunResult sums up a list of diagnosis passes, each a list of ProblemRecord
 * values holding a diagnosis, a problem and a repair method. The data rows feed zero, one or two
 * passes and state the expected detail_first, detail, solved and unsolved lists. analysesPasses
 * derives the expected repairs from the expected detail instead of listing them. nameLists checks
 * the helpers that join problem and repair names with '|'.
 */
#include <QtTest>

#include "engine/diagnosisrunresult.h"

namespace {

using Records = QVector<ProblemRecord>;

// Fields in order are diagnosis, problem and repair method; analysesPasses reads the last one as
// record.repair.
const ProblemRecord kProxyRepaired = {ProxyDiagnosis, ProxyProblem_IEProxyOnly,
                                      ProxyMethod_SetIEProxy};
const ProblemRecord kProxyClean = {ProxyDiagnosis, NoProblem, NoMethod};
const ProblemRecord kFirewallManual = {FireWallDiagnosis, FireWallProblem_DomainIsEnabled,
                                       FireWallMethod_Manual_Close};
// Same diagnosis as kFirewallManual with a different problem; the second pass uses it to show that
// the latest problem replaces the earlier one.
const ProblemRecord kFirewallOther = {FireWallDiagnosis, FireWallProblem_PublicIsEnabled,
                                      FireWallMethod_Manual_Close};
const ProblemRecord kTimeUntried = {SystemTimeDiagnosis, SystemTimeProblem_TimeError, NoMethod};
const ProblemRecord kDnsRepaired = {DnsDiagnosis, DnsProblem_DnsRegeditAbnormal,
                                    DnsMethod_ResetDnsRegedit};
const ProblemRecord kLocalClean = {LocalNetworkDiagnosis, NoProblem, NoMethod};

} // namespace

// Registers the vector types so QFETCH can carry them as test data.
Q_DECLARE_METATYPE(QVector<DiagnosisPass>)
Q_DECLARE_METATYPE(Records)

class TestDiagnosisRunResult final : public QObject
{
    Q_OBJECT

private slots:
    void analysesPasses_data();
    void analysesPasses();
    void nameLists();
};

void TestDiagnosisRunResult::analysesPasses_data()
{
    QTest::addColumn<QVector<DiagnosisPass>>("passes");
    QTest::addColumn<Records>("detailFirst");
    QTest::addColumn<Records>("detail");
    QTest::addColumn<Records>("solved");
    QTest::addColumn<Records>("unsolved");

    QTest::newRow("no pass") << QVector<DiagnosisPass>() << Records() << Records() << Records()
                             << Records();
    // Records with NoProblem appear in none of the lists, so a clean pass yields only empty ones.
    QTest::newRow("clean pass") << QVector<DiagnosisPass>{{kProxyClean, kLocalClean}} << Records()
                                << Records() << Records() << Records();
    // In the last pass only automatic methods count as solved; 0 and manual methods do not.
    QTest::newRow("one pass") << QVector<DiagnosisPass>{{kProxyRepaired, kFirewallManual,
                                                         kLocalClean, kTimeUntried}}
                              << Records{kProxyRepaired, kFirewallManual, kTimeUntried}
                              << Records{kProxyRepaired, kFirewallManual, kTimeUntried}
                              << Records{kProxyRepaired} << Records{kFirewallManual, kTimeUntried};
    // Each diagnosis counts once, with its latest problem; a problem that a later pass no longer
    // finds was solved, whatever its method.
    QTest::newRow("two passes")
        << QVector<DiagnosisPass>{{kProxyRepaired, kFirewallManual, kTimeUntried},
                                  {kProxyClean, kFirewallOther, kDnsRepaired}}
        << Records{kProxyRepaired, kFirewallManual, kTimeUntried}
        << Records{kFirewallOther, kDnsRepaired, kProxyRepaired, kTimeUntried}
        << Records{kDnsRepaired, kProxyRepaired, kTimeUntried} << Records{kFirewallOther};
}

void TestDiagnosisRunResult::analysesPasses()
{
    QFETCH(QVector<DiagnosisPass>, passes);
    QFETCH(Records, detailFirst);
    QFETCH(Records, detail);
    QFETCH(Records, solved);
    QFETCH(Records, unsolved);
    // Two-pass trace: proxy is clean in pass 2 and counts as solved; firewall now reports another
    // problem and stays unsolved; DNS is repaired automatically; the time problem is not seen
    // again, so it counts as solved despite NoMethod.
    const DiagnosisRunResult result(passes);
    QCOMPARE(result.passCount, passes.size());
    QCOMPARE(result.detail_first, detailFirst);
    QCOMPARE(result.detail, detail);
    QCOMPARE(result.solved, solved);
    QCOMPARE(result.unsolved, unsolved);
    // Expected repairs follow detail in order, skipping NoMethod; for two passes this gives
    // FireWallMethod_Manual_Close, DnsMethod_ResetDnsRegedit, ProxyMethod_SetIEProxy, with manual
    // methods included.
    QVector<KRepairType> repairs;
    for (const ProblemRecord &record : detail) {
        if (record.repair != NoMethod)
            repairs.append(record.repair);
    }
    QCOMPARE(result.repairs, repairs);
}

void TestDiagnosisRunResult::nameLists()
{
    // Empty lists give an empty string with no separator.
    QCOMPARE(problemNameList({}), QString());
    QCOMPARE(problemNameList({kFirewallManual, kTimeUntried}),
             QStringLiteral("FireWallProblem_DomainIsEnabled|SystemTimeProblem_TimeError"));
    QCOMPARE(repairNameList({}), QString());
    QCOMPARE(repairNameList({FireWallMethod_Manual_Close, DnsMethod_ResetDnsRegedit}),
             QStringLiteral("FireWallMethod_Manual_Close|DnsMethod_ResetDnsRegedit"));
}

// Runs the tests with no application object.
QTEST_APPLESS_MAIN(TestDiagnosisRunResult)

#include "test_runresult.moc"
