/*
 * Tests the diagnosis engine through KDiagnosisServer and a bare KDiagnosisManager. TestTool fakes
 * return fixed problems and repairs and log every call into a mutex-guarded StepLog.
 * RecordingListener turns each listener callback into a line of text and counts finished runs.
 * Server tests build tools through factoryOf, set a zero-pause policy, start a run and wait on
 * finishedRuns. Manager tests drive startDetect and startRepair themselves through runPass.
 * holdingHook and a pair of semaphores stop the first detect on the worker, so tests can try calls
 * while a run is live or destroy the server mid-run.
 */
#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include <QCoreApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSet>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include "config/klaunchparameters.h"
#include "config/krunpolicy.h"
#include "engine/idiagnosislistener.h"
#include "engine/kdiagnosismanager.h"
#include "engine/kdiagnosisserver.h"
#include "engine/kdiagnosistoolbase.h"
#include "engine/kdiagnosistranslate.h"
#include "engine/problemrecord.h"
#include "suite/ksuitefacts.h"

// Lets QCOMPARE print a differing ProblemRecord as "{type, problem, repair}" in numbers instead of
// an opaque value.
char *toString(const ProblemRecord &record)
{
    return QTest::toString(QStringLiteral("{%1, %2, %3}")
                               .arg(static_cast<int>(record.type))
                               .arg(static_cast<int>(record.problem))
                               .arg(static_cast<int>(record.repair)));
}

namespace {

// What the worker thread did, in order, written from the worker and read on the GUI thread.
class StepLog
{
public:
    // The worker thread adds entries while the test thread reads them, so every access takes the
    // mutex.
    void add(const QString &entry)
    {
        QMutexLocker lock(&m_mutex);
        m_entries.append(entry);
        // Records the calling thread with each entry, so tests can check which threads the tools
        // ran on.
        m_threads.insert(QThread::currentThread());
    }
    QStringList entries() const
    {
        QMutexLocker lock(&m_mutex);
        return m_entries;
    }
    QSet<QThread *> threads() const
    {
        QMutexLocker lock(&m_mutex);
        return m_threads;
    }

private:
    // mutable so the const readers can lock it.
    mutable QMutex m_mutex;
    QStringList m_entries;
    QSet<QThread *> m_threads;
};

struct ToolSetup
{
    KDiagnosisType type;
    KProblemType problem;
    KRepairType repair;
};

// Answers the chosen problem and repair and logs each call as "detect <type>" / "repair <type>".
class TestTool final : public KDiagnosisToolBase
{
public:
    // The log is not owned and must outlive the tool, which the tool's owner may run on a worker
    // thread.
    TestTool(const ToolSetup &setup, StepLog *log)
        : m_setup(setup)
        , m_log(log)
    {}

    KDiagnosisType type() const override { return m_setup.type; }

    KProblemType detect() override
    {
        // Empty unless a test installs a hook; the hook runs before the log entry, so a held
        // detect has logged nothing yet.
        if (duringDetect)
            duringDetect();
        m_log->add(QStringLiteral("detect %1").arg(m_setup.type));
        return m_setup.problem;
    }

    KRepairType repair() override
    {
        // The repair must see the problem its own detect found.
        m_log->add(QStringLiteral("repair %1 after %2").arg(m_setup.type).arg(lastProblem()));
        return m_setup.repair;
    }

    // Runs on the worker thread at the start of detect; set before the run starts.
    std::function<void()> duringDetect;

private:
    ToolSetup m_setup;
    StepLog *m_log;
};

// Writes every listener call as one line of text.
class RecordingListener final : public IDiagnosisListener
{
public:
    void onDiagnosisStart() override { calls.append(QStringLiteral("start")); }
    void onDiagnosisProgress(int percent) override
    {
        calls.append(QStringLiteral("progress %1").arg(percent));
    }
    void onPanelFinished(int panel, const QVector<KProblemType> &problems) override
    {
        QStringList numbers;
        for (KProblemType problem : problems)
            numbers.append(QString::number(problem));
        calls.append(QStringLiteral("panel %1: %2").arg(panel).arg(numbers.join(QLatin1Char(','))));
    }
    void onRepairPhaseStart() override { calls.append(QStringLiteral("repair start")); }
    void onRepairProgress(int percent) override
    {
        calls.append(QStringLiteral("repair progress %1").arg(percent));
    }
    // The hook runs inside the callback, so it can start the next run before this callback
    // returns.
    void onRunFinished(const DiagnosisPass &pass) override
    {
        calls.append(QStringLiteral("finished"));
        lastPass = pass;
        ++finishedRuns;
        if (afterRunFinished)
            afterRunFinished();
    }
    void onSilentRunFinished(const QString &launchId, const QVector<DiagnosisPass> &passes) override
    {
        calls.append(QStringLiteral("silent finished"));
        silentLaunchId = launchId;
        silentPasses = passes;
        // Silent runs count here too, so a wait on finishedRuns covers both visible and silent
        // runs.
        ++finishedRuns;
    }

    QStringList callsStartingWith(const QString &prefix) const
    {
        QStringList found;
        for (const QString &call : calls) {
            if (call.startsWith(prefix))
                found.append(call);
        }
        return found;
    }

    QStringList calls;
    DiagnosisPass lastPass;
    QString silentLaunchId;
    QVector<DiagnosisPass> silentPasses;
    int finishedRuns = 0;
    std::function<void()> afterRunFinished;
};

using ToolList = std::vector<std::shared_ptr<KDiagnosisToolBase>>;

// Builds fresh tools on every call, as the production factory does. `prepare` sees each tool
// before the manager gets it, so hooks are in place before any worker reads them.
KDiagnosisServer::ToolFactory factoryOf(const QVector<ToolSetup> &setups, StepLog *log,
                                        std::function<void(int, TestTool *)> prepare = {})
{
    // The setups are captured by value, so the factory keeps working after the caller's vector is
    // gone; only log and prepare's captures must stay alive.
    return [setups, log, prepare] {
        ToolList tools;
        for (const ToolSetup &setup : setups) {
            auto tool = std::make_shared<TestTool>(setup, log);
            if (prepare)
                prepare(static_cast<int>(tools.size()), tool.get());
            tools.push_back(tool);
        }
        return tools;
    };
}

// A detect hook that says it has been entered and then holds the worker until released. The
// bound only keeps a failed test from hanging; the semaphores must outlive the worker's owner.
std::function<void()> holdingHook(QSemaphore *entered, QSemaphore *release)
{
    // entered tells the test the worker is inside detect; the worker then waits on release for up
    // to 30 seconds.
    return [entered, release] {
        entered->release();
        release->tryAcquire(1, 30000);
    };
}

// The production order of the diagnosis types; its panels are 1,2,2,2,2,3,3,3,4,4,4,4,4.
QVector<ToolSetup> productionOrder(bool withProtocolPolicy)
{
    QVector<ToolSetup> setups{
        {LocalNetworkDiagnosis, LocalNetworkProblem_Disabled,
         LocalNetworMethodk_CheckNetworkSettings},
        {OrvoNetworkDiagnosis, OrvoNetworkProblem_OrvoUnconnectable,
         OrvoNetworkMethod_ViewSolution},
        {DnsDiagnosis, NoProblem, NoMethod},
        {SslDiagnosis, SslProblem_ConnectError, SslConnectErrorMethod_ViewSolution},
        {ProtocolPolicyDiagnosis, NoProblem, NoMethod},
        {SecuritySoftwareDiagnosis, NoProblem, NoMethod},
        {SystemTimeDiagnosis, SystemTimeProblem_TimeError, SystemTimeMethod_AdjustTime},
        {FireWallDiagnosis, NoProblem, NoMethod},
        {OrvoEnvironmentDiagnosis, OrvoEnvironmentProblem_VersionTooOld,
         OrvoEnvironmentMethod_Manaul_ReinstallOrvo},
        {CloudServiceDiagnosis, NoProblem, NoMethod},
        {CertificateDiagnosis, CertificateProblem_VerifyFailed,
         CertificateProblem_ContactCustomerService},
        {PluginDiagnosis, NoProblem, NoMethod},
        {ProxyDiagnosis, ProxyProblem_LoginProxyInvalid, ProxyMethod_ClearLoginProxy},
    };
    // Index 4 is ProtocolPolicyDiagnosis, which leaves the 12-tool list used by most tests.
    if (!withProtocolPolicy)
        setups.remove(4);
    return setups;
}

KRunPolicy noPause()
{
    // A speed value of 0 means no pause between tasks, as the pause test's "configured" row shows
    // with 7 giving 7.
    return {{QString::fromLatin1(runpolicy::kSpeedValue), 0}};
}

KRunPolicy detectOnly()
{
    KRunPolicy policy = noPause();
    // Keeps the zero pause and adds only-detect, so runs with this policy skip the repair phase.
    runpolicy::setRunPolicyValue(policy, runpolicy::kOnlyDetect, true);
    return policy;
}

// Example: prefix "progress " and values {8, 16} give "progress 8" and "progress 16".
QStringList percents(const QString &prefix, const QVector<int> &values)
{
    QStringList calls;
    for (int value : values)
        calls.append(prefix + QString::number(value));
    return calls;
}

bool isUuidText(const QString &text)
{
    // Accepts only braced, lower-case, version-4 UUIDs whose variant digit is 8, 9, a or b.
    static const QRegularExpression uuid(QStringLiteral(
        "^\\{[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}\\}$"));
    return uuid.match(text).hasMatch();
}

} // namespace

class TestEngine final : public QObject
{
    Q_OBJECT

private:
    // Runs one detect and one repair phase on a bare manager, as the server would.
    static bool runPass(KDiagnosisManager &manager)
    {
        // Each phase must end before the next start, since the manager refuses to start while
        // running.
        if (!manager.startDetect())
            return false;
        if (!QTest::qWaitFor([&] { return !manager.isRunning(); }))
            return false;
        if (!manager.startRepair())
            return false;
        return QTest::qWaitFor([&] { return !manager.isRunning(); });
    }

    static std::shared_ptr<TestTool> addTestTool(KDiagnosisManager &manager, const ToolSetup &setup,
                                                 StepLog *log)
    {
        // The tool is returned so a test can install a hook after the manager already holds it.
        auto tool = std::make_shared<TestTool>(setup, log);
        manager.addTool(tool);
        return tool;
    }

private slots:
    void progressCountsEveryStep_data()
    {
        QTest::addColumn<bool>("withProtocolPolicy");
        QTest::addColumn<QVector<int>>("expected");
        // Each step reports step * 100 / count, rounded down: with 12 tools, 100/12 = 8, 200/12 =
        // 16, 300/12 = 25.
        QTest::newRow("12 tools") << false
                                  << QVector<int>{8, 16, 25, 33, 41, 50, 58, 66, 75, 83, 91, 100};
        // With 13 tools: 100/13 = 7, 200/13 = 15, 400/13 = 30, and the last step always gives 100.
        QTest::newRow("13 tools") << true << QVector<int>{7,  15, 23, 30, 38, 46, 53,
                                                          61, 69, 76, 84, 92, 100};
    }

    void progressCountsEveryStep()
    {
        QFETCH(bool, withProtocolPolicy);
        QFETCH(QVector<int>, expected);
        StepLog log;
        RecordingListener listener;
        KDiagnosisServer server(&listener, factoryOf(productionOrder(withProtocolPolicy), &log));
        server.setRunPolicy(noPause());

        QVERIFY(server.start(false));
        // The repair phase reports the same percentages as detect because it steps through the
        // same number of tools.
        QTRY_COMPARE(listener.finishedRuns, 1);

        QCOMPARE(listener.callsStartingWith(QStringLiteral("progress ")),
                 percents(QStringLiteral("progress "), expected));
        QCOMPARE(listener.callsStartingWith(QStringLiteral("repair progress ")),
                 percents(QStringLiteral("repair progress "), expected));
        QCOMPARE(listener.callsStartingWith(QStringLiteral("repair start")).size(), 1);
        QCOMPARE(listener.calls.last(), QStringLiteral("finished"));
    }

    void panelsCloseWhenTheNextPanelStarts()
    {
        StepLog log;
        RecordingListener listener;
        KDiagnosisServer server(&listener, factoryOf(productionOrder(true), &log));
        server.setRunPolicy(noPause());

        QVERIFY(server.start(false));
        QTRY_COMPARE(listener.finishedRuns, 1);

        // A panel closes only when the first tool of the next panel reports progress, or when the
        // detect phase ends for the last panel. Each panel lists only problems other than
        // NoProblem: panel 1 holds one tool, panel 2 four, panel 3 three and panel 4 five.
        const QStringList detectPhase{
            QStringLiteral("start"),        QStringLiteral("progress 7"),
            QStringLiteral("panel 1: 2"),   QStringLiteral("progress 15"),
            QStringLiteral("progress 23"),  QStringLiteral("progress 30"),
            QStringLiteral("progress 38"),  QStringLiteral("panel 2: 3,13"),
            QStringLiteral("progress 46"),  QStringLiteral("progress 53"),
            QStringLiteral("progress 61"),  QStringLiteral("panel 3: 40"),
            QStringLiteral("progress 69"),  QStringLiteral("progress 76"),
            QStringLiteral("progress 84"),  QStringLiteral("progress 92"),
            QStringLiteral("progress 100"), QStringLiteral("panel 4: 44,49,9"),
            QStringLiteral("repair start"),
        };
        QCOMPARE(listener.calls.mid(0, detectPhase.size()), detectPhase);
        // One line per panel, each only once, even though the repair phase follows.
        QCOMPARE(listener.callsStartingWith(QStringLiteral("panel ")).size(), 4);
    }

    void silentRunReportsOnlyStartsPanelsAndTheEnd()
    {
        StepLog log;
        RecordingListener listener;
        // Panel layout here: LocalNetwork in panel 1, OrvoNetwork in 2, FireWall in 3,
        // CloudService and Proxy in 4.
        const QVector<ToolSetup> setups{
            {LocalNetworkDiagnosis, NoProblem, NoMethod},
            {OrvoNetworkDiagnosis, OrvoNetworkProblem_CdnUnconnectable, NoMethod},
            {FireWallDiagnosis, FireWallProblem_PublicIsEnabled, FireWallMethod_Manual_Close},
            {CloudServiceDiagnosis, NoProblem, NoMethod},
            {ProxyDiagnosis, ProxyProblem_IEProxyOnly, ProxyMethod_SetIEProxy},
        };
        KDiagnosisServer server(&listener, factoryOf(setups, &log));
        server.setRunPolicy(noPause());
        QVERIFY(server.start(false));
        QTRY_COMPARE(listener.finishedRuns, 1);
        // Only the silent run's calls are compared below, while finishedRuns keeps counting from
        // 1.
        listener.calls.clear();

        // The main window makes every silent run detect-only.
        server.setRunPolicy(detectOnly());
        QVERIFY(server.start(true));
        QTRY_COMPARE(listener.finishedRuns, 2);

        // The silent run gives five "start" lines for the five tools and no progress or repair
        // lines. "panel 1: " is empty because its tool found nothing, and no panel 4 line appears
        // before "silent finished".
        const QStringList expected{
            QStringLiteral("start"),           QStringLiteral("start"),
            QStringLiteral("panel 1: "),       QStringLiteral("start"),
            QStringLiteral("panel 2: 4"),      QStringLiteral("start"),
            QStringLiteral("panel 3: 43"),     QStringLiteral("start"),
            QStringLiteral("silent finished"),
        };
        QCOMPARE(listener.calls, expected);
        QVERIFY(isUuidText(listener.silentLaunchId));
        // The silent report carries every pass the server holds, including the earlier visible
        // one.
        QCOMPARE(listener.silentPasses, server.passes());
        QCOMPARE(listener.silentPasses.size(), 2);
        // The last pass is the detect-only silent one, so none of its records has a repair.
        for (const ProblemRecord &record : listener.silentPasses.last())
            QCOMPARE(record.repair, NoMethod);
    }

    void repairRunsInReverseOnTheWorker()
    {
        StepLog log;
        RecordingListener listener;
        const QVector<ToolSetup> setups{
            {LocalNetworkDiagnosis, NoProblem, NoMethod},
            {DnsDiagnosis, DnsProblem_DnsAbnormal, DnsMethod_ResetDnsRegedit},
            {SystemTimeDiagnosis, NoProblem, SystemTimeMethod_AdjustTime},
        };
        KDiagnosisServer server(&listener, factoryOf(setups, &log));
        server.setRunPolicy(noPause());

        QVERIFY(server.start(false));
        QTRY_COMPARE(listener.finishedRuns, 1);

        // Detect follows tool order, and repair goes through the same tools backwards. Each repair
        // sees its own detect's problem, and a tool that found nothing is still repaired.
        const QStringList steps{
            QStringLiteral("detect 1"),         QStringLiteral("detect 3"),
            QStringLiteral("detect 6"),         QStringLiteral("repair 6 after 0"),
            QStringLiteral("repair 3 after 7"), QStringLiteral("repair 1 after 0"),
        };
        QCOMPARE(log.entries(), steps);
        // Every tool gets a record, also one that found nothing.
        const DiagnosisPass pass{
            {SystemTimeDiagnosis, NoProblem, SystemTimeMethod_AdjustTime},
            {DnsDiagnosis, DnsProblem_DnsAbnormal, DnsMethod_ResetDnsRegedit},
            {LocalNetworkDiagnosis, NoProblem, NoMethod},
        };
        // The pass lists records in repair order, last tool first.
        QCOMPARE(listener.lastPass, pass);
        QCOMPARE(server.passes(), QVector<DiagnosisPass>{pass});
        // Every detect and repair ran on one thread, and that thread is not the application's main
        // thread.
        QCOMPARE(log.threads().size(), 1);
        QVERIFY(!log.threads().contains(QCoreApplication::instance()->thread()));
    }

    void onlyDetectRecordsNoRepair()
    {
        StepLog log;
        RecordingListener listener;
        KDiagnosisServer server(&listener, factoryOf(productionOrder(false), &log));
        // Set before the first start, so the tools built by that start must inherit it.
        server.setRunPolicy(detectOnly());

        QVERIFY(server.start(false));
        QTRY_COMPARE(listener.finishedRuns, 1);

        // All 12 tools still get a record even though no repair ran.
        QCOMPARE(listener.lastPass.size(), 12);
        for (const ProblemRecord &record : listener.lastPass)
            QCOMPARE(record.repair, NoMethod);
        // The first record is the last tool's, so the pass keeps the reversed order without a
        // repair phase.
        QCOMPARE(listener.lastPass.first().problem, ProxyProblem_LoginProxyInvalid);
        for (const QString &step : log.entries())
            QVERIFY2(!step.startsWith(QStringLiteral("repair")), qPrintable(step));
    }

    // The main window's debug repetition starts the next run from inside onRunFinished.
    void runFinishedMayStartTheNextRun()
    {
        StepLog log;
        RecordingListener listener;
        KDiagnosisServer server(&listener, factoryOf(productionOrder(false), &log));
        server.setRunPolicy(noPause());
        bool restarted = false;
        listener.afterRunFinished = [&] {
            // Only the first finished run restarts; the second must not, or the wait for two runs
            // would see a third.
            if (listener.finishedRuns == 1)
                restarted = server.start(false);
        };

        QVERIFY(server.start(false));
        QTRY_COMPARE(listener.finishedRuns, 2);

        QVERIFY(restarted);
        QCOMPARE(server.passCount(), 2);
        QCOMPARE(server.passes().at(0), server.passes().at(1));
        // 12 progress lines per run for two runs, and one "start" per visible run.
        QCOMPARE(listener.callsStartingWith(QStringLiteral("progress ")).size(), 24);
        QCOMPARE(listener.callsStartingWith(QStringLiteral("start")).size(), 2);
    }

    void runsWithoutListener()
    {
        StepLog log;
        // A null listener is accepted; the run must finish and record its pass without any
        // callbacks.
        KDiagnosisServer server(nullptr, factoryOf(productionOrder(false), &log));
        server.setRunPolicy(noPause());

        QVERIFY(server.start(false));
        // value(0) gives an empty pass until the first pass exists, so the wait simply polls until
        // all 12 records are in.
        QTRY_COMPARE(server.passes().value(0).size(), 12);
        QCOMPARE(server.passCount(), 1);
    }

    void startIsRefusedWithoutToolsOrWhileRunning()
    {
        StepLog log;
        RecordingListener listener;
        // A factory that builds no tools makes start fail and open no pass.
        KDiagnosisServer empty(&listener, factoryOf({}, &log));
        QVERIFY(!empty.start(false));
        QCOMPARE(empty.passCount(), 0);

        QSemaphore entered;
        QSemaphore release;
        KDiagnosisServer server(
            &listener, factoryOf(productionOrder(false), &log, [&](int index, TestTool *tool) {
                if (index == 0)
                    tool->duringDetect = holdingHook(&entered, &release);
            }));
        server.setRunPolicy(noPause());
        QVERIFY(server.start(false));
        QVERIFY(entered.tryAcquire(1, 5000));

        // A refused silent start and run policy must leave the visible run as it was.
        QVERIFY(!server.start(true));
        // The rejected policy must not reach the running tools: the record checked below still
        // carries a repair method.
        QVERIFY(!server.setRunPolicy(detectOnly()));
        release.release();
        QTRY_COMPARE(listener.finishedRuns, 1);
        QCOMPARE(server.passes().value(0).first().repair, ProxyMethod_ClearLoginProxy);
        QCOMPARE(listener.calls.last(), QStringLiteral("finished"));
        // The held run still made all 12 progress steps and only one pass.
        QCOMPARE(listener.callsStartingWith(QStringLiteral("progress ")).size(), 12);
        QCOMPARE(server.passCount(), 1);
    }

    void managerRefusesToolsAndStartsWhileRunning()
    {
        StepLog log;
        QSemaphore entered;
        QSemaphore release;
        KDiagnosisManager manager;
        manager.setRunPolicy(noPause());
        // No tools yet, so detect is refused; a null tool is refused as well.
        QVERIFY(!manager.startDetect());
        QVERIFY(!manager.addTool(nullptr));

        auto blocked = addTestTool(manager, {DnsDiagnosis, NoProblem, NoMethod}, &log);
        QVERIFY(!manager.startRepair()); // no pass has been opened yet
        blocked->duringDetect = holdingHook(&entered, &release);
        // startDetect opens the first pass, which is why passCount is 1 below while the held
        // detect still runs.
        QVERIFY(manager.startDetect());
        QVERIFY(entered.tryAcquire(1, 5000));

        QVERIFY(manager.isRunning());
        // While running, adding a tool, either start and a policy change are all refused and
        // change nothing.
        QVERIFY(!manager.addTool(
            std::make_shared<TestTool>(ToolSetup{ProxyDiagnosis, NoProblem, NoMethod}, &log)));
        QVERIFY(!manager.startDetect());
        QVERIFY(!manager.startRepair());
        QVERIFY(!manager.setRunPolicy(detectOnly()));
        QCOMPARE(manager.toolCount(), 1);
        QCOMPARE(manager.passCount(), 1);
        QVERIFY(!runpolicy::onlyDetect(manager.runPolicy()));

        release.release();
        QTRY_VERIFY(!manager.isRunning());
        // The same policy change succeeds once the run has ended.
        QVERIFY(manager.setRunPolicy(detectOnly()));
        QVERIFY(runpolicy::onlyDetect(manager.runPolicy()));
    }

    void secondPassKeepsLaunchIdAndCounts()
    {
        StepLog log;
        KDiagnosisManager manager;
        manager.setRunPolicy(noPause());
        addTestTool(manager, {LocalNetworkDiagnosis, NoProblem, NoMethod}, &log);
        addTestTool(manager, {DnsDiagnosis, DnsProblem_DnsAbnormal, DnsMethod_Manual_Reset}, &log);
        // Before any pass, pass(-1) gives an empty pass.
        QCOMPARE(manager.pass(-1), DiagnosisPass());

        QVERIFY(runPass(manager));
        const QString launchId = manager.launchId();
        const QString firstId = manager.diagnosisId();
        QVERIFY(isUuidText(firstId));
        // The launch id is taken from the first pass's diagnosis id and kept for every later pass.
        QCOMPARE(launchId, firstId);

        QVERIFY(runPass(manager));
        QCOMPARE(manager.passCount(), 2);
        QCOMPARE(manager.launchId(), launchId);
        QVERIFY(isUuidText(manager.diagnosisId()));
        QVERIFY(manager.diagnosisId() != firstId);
        // pass(-1) is the latest pass, and its record reports count "2", the shared launch id and
        // the new diagnosis id.
        const QHash<QString, QString> fields = manager.detailEventFields(manager.pass(-1).first());
        QCOMPARE(fields.value(QStringLiteral("count")), QStringLiteral("2"));
        QCOMPARE(fields.value(QStringLiteral("launch_id")), launchId);
        QCOMPARE(fields.value(QStringLiteral("diagnosis_id")), manager.diagnosisId());

        const DiagnosisPass pass{{DnsDiagnosis, DnsProblem_DnsAbnormal, DnsMethod_Manual_Reset},
                                 {LocalNetworkDiagnosis, NoProblem, NoMethod}};
        QCOMPARE(manager.pass(0), pass);
        QCOMPARE(manager.pass(1), pass);
        QCOMPARE(manager.pass(-1), pass);
        // Indexes past either end give an empty pass: with two passes, 2 and -2 are both out of
        // range.
        QCOMPARE(manager.pass(2), DiagnosisPass());
        QCOMPARE(manager.pass(-2), DiagnosisPass());
    }

    void detailEventFieldsDescribeTheRecord()
    {
        StepLog log;
        KDiagnosisManager manager;
        manager.setRunPolicy(noPause());
        addTestTool(manager,
                    {ProxyDiagnosis, ProxyProblem_LoginProxyInvalid, ProxyMethod_ClearLoginProxy},
                    &log);
        QSignalSpy repaired(&manager, &KDiagnosisManager::sigRepairFinish);
        QVERIFY(runPass(manager));
        QCOMPARE(repaired.count(), 1);
        // The signal fires once per repaired tool, and its second argument is the problem detect
        // found.
        QCOMPARE(repaired.first().at(1).value<KProblemType>(), ProxyProblem_LoginProxyInvalid);

        const KLaunchParameters &launch = KLaunchParameters::instance();
        // The map must hold exactly these keys. Type, problem and repair appear as their names,
        // and launch facts and login facts are read from their singletons.
        QHash<QString, QString> expected{
            {QStringLiteral("launch_id"), manager.launchId()},
            {QStringLiteral("diagnosis_id"), manager.diagnosisId()},
            {QStringLiteral("diagnosis_version"), QStringLiteral("1.0.0.12")},
            {QStringLiteral("count"), QStringLiteral("1")},
            {QStringLiteral("source"), launch.source()},
            {QStringLiteral("version"), launch.launchKind()},
            {QStringLiteral("type"), QStringLiteral("ProxyDiagnosis")},
            {QStringLiteral("problem"), QStringLiteral("ProxyProblem_LoginProxyInvalid")},
            {QStringLiteral("repair"), QStringLiteral("ProxyMethod_ClearLoginProxy")},
            {QStringLiteral("loginsdktype"), suitefacts::loginSdkType()},
            {QStringLiteral("loginsdk_version"), suitefacts::loginSdkVersion()},
            {QStringLiteral("logintype"), suitefacts::loginType()},
        };
        QCOMPARE(manager.detailEventFields(manager.pass(-1).first()), expected);
        QVERIFY(!launch.source().isEmpty());
        QVERIFY(!launch.launchKind().isEmpty());

        const ProblemRecord none{LocalNetworkDiagnosis, NoProblem, NoMethod};
        const QHash<QString, QString> noneFields = manager.detailEventFields(none);
        // A record without a problem still gets translated names rather than an empty value.
        QCOMPARE(noneFields.value(QStringLiteral("problem")),
                 KDiagnosisTranslate::instance().problemName(NoProblem));
        QCOMPARE(noneFields.value(QStringLiteral("repair")),
                 KDiagnosisTranslate::instance().repairName(NoMethod));
    }

    void pauseFollowsAllButTheFirstTaskOfEachPhase_data()
    {
        QTest::addColumn<int>("speedValue");
        QTest::addColumn<int>("pause");
        QTest::newRow("configured") << 7 << 7;
        // A negative speed value turns into no pause, and a very large one is limited to 10000
        // milliseconds.
        QTest::newRow("negative means none") << -5 << 0;
        QTest::newRow("at most ten seconds") << 2147483647 << 10000;
    }

    void pauseFollowsAllButTheFirstTaskOfEachPhase()
    {
        QFETCH(int, speedValue);
        QFETCH(int, pause);
        StepLog log;
        // The manager calls this function for each pause, so the pause is logged in step order
        // instead of slowing the test.
        KDiagnosisManager manager(
            [&log](int milliseconds) { log.add(QStringLiteral("pause %1").arg(milliseconds)); });
        manager.setRunPolicy({{QString::fromLatin1(runpolicy::kSpeedValue), speedValue}});
        for (KDiagnosisType type : {LocalNetworkDiagnosis, DnsDiagnosis, ProxyDiagnosis})
            addTestTool(manager, {type, NoProblem, NoMethod}, &log);

        QVERIFY(runPass(manager));

        const QString paused = QStringLiteral("pause %1").arg(pause);
        // The pause comes after each task except the first of a phase. With three tools that is
        // two pauses in detect and two in repair.
        const QStringList steps{
            QStringLiteral("detect 1"),
            QStringLiteral("detect 3"),
            paused,
            QStringLiteral("detect 4"),
            paused,
            QStringLiteral("repair 4 after 0"),
            QStringLiteral("repair 3 after 0"),
            paused,
            QStringLiteral("repair 1 after 0"),
            paused,
        };
        QCOMPARE(log.entries(), steps);
    }

    void destroyingMidRunWaitsAndStartsNothingMore()
    {
        StepLog log;
        RecordingListener listener;
        QSemaphore entered;
        QSemaphore release;
        auto server = std::make_unique<KDiagnosisServer>(
            &listener, factoryOf(productionOrder(false), &log, [&](int index, TestTool *tool) {
                if (index == 0)
                    tool->duringDetect = holdingHook(&entered, &release);
            }));
        server->setRunPolicy(noPause());
        QVERIFY(server->start(false));
        QVERIFY(entered.tryAcquire(1, 5000));
        const QStringList before = log.entries();
        const QStringList callsBefore = listener.calls;

        // The main thread is blocked in reset, so the release must come from another thread. The
        // held detect then finishes while the server is being destroyed.
        std::thread releaser([&release] { release.release(); });
        // reset returns only after the worker is done, and no later tool is started.
        server.reset();
        releaser.join();

        // The held detect finished before the server was gone, and nothing followed it.
        QCOMPARE(before, QStringList());
        QCOMPARE(log.entries(), QStringList{QStringLiteral("detect 1")});
        // Even after pending events are processed, no listener call from the stopped run arrives.
        QCoreApplication::processEvents();
        QCOMPARE(listener.calls, callsBefore);
    }
};

QTEST_GUILESS_MAIN(TestEngine)
#include "test_engine.moc"
