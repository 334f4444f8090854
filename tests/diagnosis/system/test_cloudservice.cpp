/*
 * Tests the cloud service diagnosis against fake suite processes started by CloudServiceLab. Each
 * process comes from a description: an executable name followed by words the lab turns into
 * process state, such as "healthy" or "delay=3200". A KCloudSvrProcess controller with short waits
 * finds the service and judges its health. KCloudServiceDiagnosis uses that controller to detect,
 * end the service, restart it through a planned launcher and clean the add-on pool. Only
 * close_cloudsvr_allow=true in a per-test Config.ini permits ending the service, and spies on the
 * controller's signals show whether anything was ended or started. cleanup kills every lab process
 * after each row.
 */
#include <csignal>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "config/krunpolicy.h"
#include "diagnosis/system/kcloudservicediagnosis.h"
#include "diagnosis/system/kcloudsvrprocess.h"
#include "engine/kdiagnosismanager.h"
#include "host/kprocessutils.h"
#include "tests/common/cloudservicelab.h"
#include "tests/common/temporarystores.h"

namespace {

// The only Config.ini content here that grants ending the service. The neverStops rows show that
// other content, and detect-only, does not.
const QByteArray kCloseAllowed = QByteArrayLiteral("[diagnosis]\nclose_cloudsvr_allow=true\n");
// What every restart is expected to pass to the launcher. restartsThroughTheLauncher compares each
// recorded launch with this list.
const QStringList kLauncherArguments{
    QStringLiteral("/lumodesk"), QStringLiteral("/triggerdot"),
    QStringLiteral("vexlumo://type=openWebsite&jsStr=logintype:select|loginSrc:nimbrel")};

// Waits of 300 ms keep rows with missing or unkillable processes quick.
KCloudSvrProcess::Options shortWaits()
{
    KCloudSvrProcess::Options options;
    options.lookIntervalMs = 300;
    options.terminateTimeoutMs = 300;
    return options;
}

// Alive and not a zombie: a zombie's command line cannot be read.
bool isRunning(quint32 pid)
{
    QString line;
    // A pid of 0 stands for "not started" and counts as not running. readCommandLine fails for a
    // gone process as well as a zombie.
    return pid != 0 && processutils::readCommandLine(pid, line);
}

// One signal spy per controller signal.
struct ControllerSpies
{
    // The spies connect here, so only signals emitted after construction are counted; tests build
    // them just before the diagnosis runs.
    explicit ControllerSpies(KCloudSvrProcess *process)
        : prepareStart(process, &KCloudSvrProcess::prepareStart)
        , started(process, &KCloudSvrProcess::started)
        , finished(process, &KCloudSvrProcess::finished)
    {}
    QSignalSpy prepareStart;
    QSignalSpy started;
    QSignalSpy finished;
};

} // namespace

class TestCloudService final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { m_lab.killAll(); }

    void judgesTheService_data();
    void judgesTheService();
    void neverStopsTheServiceWithoutAnExplicitChoice_data();
    void neverStopsTheServiceWithoutAnExplicitChoice();
    void restartsThroughTheLauncher_data();
    void restartsThroughTheLauncher();
    void keepsAServiceThatCannotBeEnded_data();
    void keepsAServiceThatCannotBeEnded();

private:
    // Config.ini with `content` (none when null) and an add-on pool, in a fresh folder.
    KCloudServiceDiagnosis::Options toolOptions(const QByteArray &configIni);
    QVector<quint32> startAll(const QStringList &descriptions);

    // Members are destroyed in reverse order, so the lab goes before the stores it relies on.
    TemporaryStores m_stores; // before the lab, which writes the install root
    CloudServiceLab m_lab;
    // Shared by every test and handed to each diagnosis through toolOptions, so the spies on it
    // see the diagnosis's calls.
    KCloudSvrProcess m_process{shortWaits()};
    // Each toolOptions call replaces it, which removes the previous folder together with its
    // Config.ini and pool.
    std::unique_ptr<QTemporaryDir> m_files;
};

KCloudServiceDiagnosis::Options TestCloudService::toolOptions(const QByteArray &configIni)
{
    m_files = std::make_unique<QTemporaryDir>();
    KCloudServiceDiagnosis::Options options;
    options.cloudService = &m_process;
    options.configIniPath = m_files->filePath(QStringLiteral("Config.ini"));
    options.pluginPool = m_files->filePath(QStringLiteral("pool"));
    // The rows size their delays against these values. A launcher delayed 2000 ms exceeds the 1500
    // ms restart limit, while ten 500 ms health rounds (5000 ms) outlast a service that becomes
    // healthy after 3200 ms.
    options.restartLimitMs = 1500;
    options.healthRounds = 10;
    options.healthRoundMs = 500;
    // A null array writes no file, so the diagnosis sees no Config.ini. An empty but non-null
    // array would write an empty file.
    if (!configIni.isNull()) {
        QFile file(options.configIniPath);
        if (file.open(QIODevice::WriteOnly))
            file.write(configIni);
    }
    return options;
}

QVector<quint32> TestCloudService::startAll(const QStringList &descriptions)
{
    // A failed start appends 0, which callers check for.
    QVector<quint32> pids;
    for (const QString &description : descriptions)
        pids.append(m_lab.start(description));
    return pids;
}

void TestCloudService::judgesTheService_data()
{
    QTest::addColumn<QStringList>("processes");
    QTest::addColumn<int>("found"); // position in `processes`, -1: none
    QTest::addColumn<int>("health");
    QTest::addColumn<int>("problem");

    // The first three rows are all not found: no process, another program name, and the suite name
    // in different letter case, even when that process is fully healthy.
    QTest::newRow("no suite process")
        << QStringList() << -1 << int(NotFound) << int(CloudServiceProblem_NotLoadOrvocloudsvrimp);
    QTest::newRow("another program with everything")
        << QStringList{QStringLiteral("orvoupdate.exe healthy")} << -1 << int(NotFound)
        << int(CloudServiceProblem_NotLoadOrvocloudsvrimp);
    QTest::newRow("suite name in other letter case")
        << QStringList{QStringLiteral("OrvoCloudSvr.exe healthy")} << -1 << int(NotFound)
        << int(CloudServiceProblem_NotLoadOrvocloudsvrimp);
    // From here each row adds one more part to the process, and each health state maps to its own
    // problem code.
    QTest::newRow("service switch without the implementation")
        << QStringList{QStringLiteral("orvo.exe switch")} << 0 << int(ImplementationMissing)
        << int(CloudServiceProblem_NotLoadOrvocloudsvrimp2);
    QTest::newRow("implementation only")
        << QStringList{QStringLiteral("orvocloudsvr.exe imp")} << 0 << int(PluginRunnerMissing)
        << int(CloudServiceProblem_NotLoadPluginrunner);
    QTest::newRow("no lumodesk") << QStringList{QStringLiteral("orvocloudsvr.exe imp runner")} << 0
                                 << int(LumodeskMissing)
                                 << int(CloudServiceProblem_NotLoadLumodesk);
    QTest::newRow("modules but no service mutex")
        << QStringList{QStringLiteral("orvocloudsvr.exe imp runner lumodesk")} << 0
        << int(ServiceMutexMissing) << int(CloudServiceProblem_NotRunning);
    QTest::newRow("healthy") << QStringList{QStringLiteral("orvocloudsvr.exe healthy")} << 0
                             << int(Healthy) << int(NoProblem);
    // With several suite names running, the later process is the one reported.
    QTest::newRow("a later name replaces an earlier one")
        << QStringList{QStringLiteral("orvo.exe imp"), QStringLiteral("orvooffice.exe healthy")}
        << 1 << int(Healthy) << int(NoProblem);
    // Of two processes with the same name, the one with the implementation is picked even though
    // it comes second.
    QTest::newRow("implementation in the second process of a name")
        << QStringList{QStringLiteral("orvocloudsvr.exe"),
                       QStringLiteral("orvocloudsvr.exe healthy")}
        << 1 << int(Healthy) << int(NoProblem);
    // A switch seen in the first process decides the verdict, although the second process has
    // every part.
    QTest::newRow("first process's switch before the second's implementation")
        << QStringList{QStringLiteral("orvocloudsvr.exe switch"),
                       QStringLiteral("orvocloudsvr.exe imp runner lumodesk mutex")}
        << 0 << int(ImplementationMissing) << int(CloudServiceProblem_NotLoadOrvocloudsvrimp2);
}

// Without Config.ini nothing is ended and nothing repaired, whatever was found.
void TestCloudService::judgesTheService()
{
    QFETCH(QStringList, processes);
    QFETCH(int, found);
    QFETCH(int, health);
    QFETCH(int, problem);

    // Every description must start, since 0 marks a failed start.
    const QVector<quint32> pids = startAll(processes);
    QVERIFY(!pids.contains(0));
    QCOMPARE(m_process.findCloudServiceProcess(), found < 0 ? 0u : pids.at(found));
    QCOMPARE(int(m_process.checkHealth()), health);

    ControllerSpies spies(&m_process);
    // No Config.ini is written, so closing is not permitted whatever the verdict.
    KCloudServiceDiagnosis tool(toolOptions(QByteArray()));
    QVERIFY(!tool.closePermission());
    tool.runDetect();
    tool.runRepair();
    QCOMPARE(int(tool.lastProblem()), problem);
    QCOMPARE(tool.lastRepair(), NoMethod);
    // Every lab process is still alive, and the controller neither prepared a start nor reported
    // an end.
    for (const quint32 pid : pids)
        QVERIFY(isRunning(pid));
    QCOMPARE(spies.prepareStart.count() + spies.finished.count(), 0);
}

void TestCloudService::neverStopsTheServiceWithoutAnExplicitChoice_data()
{
    QTest::addColumn<QByteArray>("configIni"); // null: none
    QTest::addColumn<bool>("silentPass");

    QTest::newRow("no Config.ini") << QByteArray() << false;
    QTest::newRow("Config.ini without the key")
        << QByteArrayLiteral("[diagnosis]\nspeed_value=0\n") << false;
    QTest::newRow("explicitly not allowed")
        << QByteArrayLiteral("[diagnosis]\nclose_cloudsvr_allow=false\n") << false;
    // The file allows closing, but the test then overrides the manager's policy with closing off
    // and detect-only.
    QTest::newRow("allowed, silent pass") << kCloseAllowed << true;
    // Even with closing allowed in the file, only_detect keeps the service running.
    QTest::newRow("allowed, detect only")
        << QByteArrayLiteral("[diagnosis]\nclose_cloudsvr_allow=true\nonly_detect=true\n") << false;
}

// A whole pass of the engine with a running service, as the program runs it.
void TestCloudService::neverStopsTheServiceWithoutAnExplicitChoice()
{
    QFETCH(QByteArray, configIni);
    QFETCH(bool, silentPass);

    const quint32 service = m_lab.start(QStringLiteral("orvocloudsvr.exe healthy"));
    QVERIFY(service);
    const KCloudServiceDiagnosis::Options options = toolOptions(configIni);
    KDiagnosisManager manager([](int) {});
    // The policy comes from the same Config.ini the tool is given.
    manager.setRunPolicy(runpolicy::loadRunPolicy(options.configIniPath));
    QVERIFY(manager.addTool(std::make_shared<KCloudServiceDiagnosis>(options)));
    // In this row the expectation is that the policy set on the manager, not the file, decides.
    if (silentPass) {
        KRunPolicy silent = runpolicy::loadRunPolicy(options.configIniPath);
        runpolicy::setRunPolicyValue(silent, runpolicy::kCloseCloudSvrAllow, false);
        runpolicy::setRunPolicyValue(silent, runpolicy::kOnlyDetect, true);
        manager.setRunPolicy(silent);
    }
    ControllerSpies spies(&m_process);

    // Detection and repair run asynchronously, and each must finish (up to 30 s) before the next
    // starts.
    QVERIFY(manager.startDetect());
    QTRY_VERIFY_WITH_TIMEOUT(!manager.isRunning(), 30000);
    QVERIFY(manager.startRepair());
    QTRY_VERIFY_WITH_TIMEOUT(!manager.isRunning(), 30000);

    // In every row the pass holds a single record with no problem and no method.
    QCOMPARE(manager.pass(-1),
             DiagnosisPass({ProblemRecord{CloudServiceDiagnosis, NoProblem, NoMethod}}));
    QVERIFY(isRunning(service));
    QCOMPARE(m_process.findCloudServiceProcess(), service);
    QCOMPARE(m_process.checkHealth(), Healthy);
    QCOMPARE(spies.prepareStart.count() + spies.finished.count(), 0);
}

void TestCloudService::restartsThroughTheLauncher_data()
{
    QTest::addColumn<QString>("running");  // the service before the pass; empty: none
    QTest::addColumn<QString>("launched"); // what the launcher starts; empty: no launcher
    QTest::addColumn<int>("launcherDelayMs");
    QTest::addColumn<bool>("pluginFolders");
    QTest::addColumn<int>("problem");
    QTest::addColumn<int>("repair");

    const QString healthy = QStringLiteral("orvocloudsvr.exe healthy");
    // With permission even a healthy service is ended during detection and restarted, and the pass
    // reports no problem with the restart method.
    QTest::newRow("healthy service restarted") << healthy << healthy << 0 << true << int(NoProblem)
                                               << int(CloudServiceMethod_RestartCloudService);
    // A missing module, with a plug-in folder present, selects the restart that also cleans the
    // plug-in folders.
    QTest::newRow("no lumodesk: plug-in folders cleaned")
        << QStringLiteral("orvocloudsvr.exe imp runner switch") << healthy << 0 << true
        << int(CloudServiceProblem_NotLoadLumodesk)
        << int(CloudServiceMethod_RestartCloudServiceWithCleanPlugin);
    QTest::newRow("not running: plug-in folders cleaned")
        << QString() << healthy << 0 << true << int(CloudServiceProblem_NotLoadOrvocloudsvrimp)
        << int(CloudServiceMethod_RestartCloudServiceWithCleanPlugin);
    // Without a plug-in folder the plain restart method is reported.
    QTest::newRow("not running: no add-on pool to clean")
        << QString() << healthy << 0 << false << int(CloudServiceProblem_NotLoadOrvocloudsvrimp)
        << int(CloudServiceMethod_RestartCloudService);
    // A missing service mutex restarts without cleaning, so an existing plug-in folder stays.
    QTest::newRow("no service mutex: plug-in folders kept")
        << QStringLiteral("orvocloudsvr.exe imp runner lumodesk switch") << healthy << 0 << true
        << int(CloudServiceProblem_NotRunning) << int(CloudServiceMethod_RestartCloudService);
    QTest::newRow("healthy only after the third second")
        << QString() << QStringLiteral("orvocloudsvr.exe delay=3200 healthy") << 0 << false
        << int(CloudServiceProblem_NotLoadOrvocloudsvrimp)
        << int(CloudServiceMethod_RestartCloudService);
    // The launcher starts the service 2000 ms late, so the restart is not seen in time and the
    // repair falls back to ViewSolution.
    QTest::newRow("launcher starts the service after the last look")
        << QStringLiteral("orvocloudsvr.exe imp runner lumodesk switch") << healthy << 2000 << false
        << int(CloudServiceProblem_NotRunning) << int(CloudServiceMethod_ViewSolution);
    // The relaunched process lacks the same parts, so the verdict ends in reinstalling.
    QTest::newRow("restarted service never healthy")
        << QStringLiteral("orvocloudsvr.exe imp switch")
        << QStringLiteral("orvocloudsvr.exe imp switch") << 0 << false
        << int(CloudServiceProblem_NotLoadPluginrunner)
        << int(NotLoadPluginrunnerMethod_ReinstallOrvo);
    // Without a launcher no restart can happen: the plug-in cleaning alone, or a manual computer
    // restart when nothing ran.
    QTest::newRow("no launcher, lumodesk missing")
        << QStringLiteral("orvocloudsvr.exe imp runner switch") << QString() << 0 << true
        << int(CloudServiceProblem_NotLoadLumodesk) << int(CloudServiceMethod_CleanUpThePlugin);
    QTest::newRow("no launcher, not running")
        << QString() << QString() << 0 << false << int(CloudServiceProblem_NotLoadOrvocloudsvrimp)
        << int(CloudServiceMethod_Manaul_RestartComputer);
}

void TestCloudService::restartsThroughTheLauncher()
{
    QFETCH(QString, running);
    QFETCH(QString, launched);
    QFETCH(int, launcherDelayMs);
    QFETCH(bool, pluginFolders);
    QFETCH(int, problem);
    QFETCH(int, repair);

    // before stays 0 when no service runs before the pass.
    const quint32 before = running.isEmpty() ? 0 : m_lab.start(running);
    QVERIFY(running.isEmpty() || before);
    if (!launched.isEmpty())
        m_lab.planLauncher(launched, launcherDelayMs);
    const KCloudServiceDiagnosis::Options options = toolOptions(kCloseAllowed);
    const QString pluginFolder = options.pluginPool + QStringLiteral("/lumo_1.0");
    // The plug-in folder is created only for rows that ask for it.
    QVERIFY(!pluginFolders || QDir().mkpath(pluginFolder));
    KCloudServiceDiagnosis tool(options);
    QVERIFY(tool.closePermission());
    ControllerSpies spies(&m_process);

    tool.runDetect();
    QCOMPARE(int(tool.lastProblem()), problem);
    // Detection itself ends a running service: one finished signal, and the old process is gone.
    // isRunning(0) is false, so rows without a service pass too.
    QCOMPARE(spies.finished.count(), before ? 1 : 0);
    QVERIFY(!isRunning(before));
    tool.runRepair();
    QCOMPARE(int(tool.lastRepair()), repair);

    // Repair always prepares exactly one start, even with no launcher planned. The launcher ran
    // once with kLauncherArguments only when planned.
    QCOMPARE(spies.prepareStart.count(), 1);
    QCOMPARE(m_lab.launcherStarts(),
             launched.isEmpty() ? QList<QStringList>() : QList<QStringList>{kLauncherArguments});
    const bool restarted = repair == CloudServiceMethod_RestartCloudService ||
                           repair == CloudServiceMethod_RestartCloudServiceWithCleanPlugin;
    if (restarted) {
        // The started signal carries the new pid first, and that pid must match startedProcessId,
        // the service found now, and a healthy state.
        QCOMPARE(spies.started.count(), 1);
        const quint32 after = spies.started.at(0).at(0).toUInt();
        QCOMPARE(m_process.startedProcessId(), after);
        QCOMPARE(m_process.findCloudServiceProcess(), after);
        QCOMPARE(m_process.checkHealth(), Healthy);
    }
    // The folder survives only if it was created and the chosen method does not clean.
    const bool cleaned = repair == CloudServiceMethod_RestartCloudServiceWithCleanPlugin ||
                         repair == CloudServiceMethod_CleanUpThePlugin;
    QCOMPARE(QFileInfo::exists(pluginFolder), pluginFolders && !cleaned);
}

void TestCloudService::keepsAServiceThatCannotBeEnded_data()
{
    QTest::addColumn<QString>("service");
    QTest::addColumn<int>("health");
    QTest::addColumn<int>("problem");

    // A healthy service that cannot be ended gives TerminateFailed. The mutex row keeps its
    // detected problem, NotRunning.
    QTest::newRow("healthy") << QStringLiteral("orvocloudsvr.exe healthy") << int(Healthy)
                             << int(CloudServiceProblem_TerminateFailed);
    QTest::newRow("no service mutex")
        << QStringLiteral("orvocloudsvr.exe imp runner lumodesk switch") << int(ServiceMutexMissing)
        << int(CloudServiceProblem_NotRunning);
}

// A killed service stays in the process list while its parent, stopped, cannot reap it: the
// wait for its end runs out.
void TestCloudService::keepsAServiceThatCannotBeEnded()
{
    QFETCH(QString, service);
    QFETCH(int, health);
    QFETCH(int, problem);

    quint32 launcher = 0;
    // On failure, the lab's simulator lines joined by '|' explain what happened.
    const quint32 pid = m_lab.startUnderLauncher(service, &launcher);
    QVERIFY2(pid && launcher, m_lab.sim().lines().join('|').constData());
    // The service must reach the row's health before its parent is stopped.
    QTRY_COMPARE_WITH_TIMEOUT(int(m_process.checkHealth()), health, 10000);
    // A stopped launcher cannot reap the killed service. processState 'T' confirms the stop before
    // the diagnosis runs.
    QCOMPARE(::kill(static_cast<pid_t>(launcher), SIGSTOP), 0);
    QTRY_COMPARE_WITH_TIMEOUT(SuiteSim::processState(launcher), 'T', 10000);
    KCloudServiceDiagnosis tool(toolOptions(kCloseAllowed));
    ControllerSpies spies(&m_process);

    tool.runDetect();
    tool.runRepair();
    // Checked before SIGCONT, because the resumed launcher reaps the service and its /proc entry
    // goes away.
    const bool lingered = QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
    ::kill(static_cast<pid_t>(launcher), SIGCONT);

    QCOMPARE(int(tool.lastProblem()), problem);
    // Whatever was detected, a service that outlives the terminate wait leaves only a manual
    // computer restart.
    QCOMPARE(tool.lastRepair(), CloudServiceMethod_Manaul_RestartComputer);
    QVERIFY(lingered);
    // Not restarted: the launcher is never asked.
    QCOMPARE(spies.prepareStart.count() + spies.finished.count(), 0);
}

QTEST_GUILESS_MAIN(TestCloudService)

#include "test_cloudservice.moc"
