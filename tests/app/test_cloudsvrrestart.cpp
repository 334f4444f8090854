/*
 * Runs one detect-and-repair pass of the cloud-service diagnosis against a healthy service the lab
 * has already started. It then checks four things: the repair ended that process, the service was
 * started again through the planned launcher exactly once, the new process is the one the service
 * object finds and reports healthy, and exactly one trigger-dot event reached the telemetry log.
 * The order matters: the stores exist before the lab, the trigger-dot timeout is written before
 * the application starts, and the stages are stamped from the started signal. The application is
 * uninitialised only after the report has been read.
 */
#include <QDateTime>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "app/kmainwindowappimpl.h"
#include "config/krunpolicy.h"
#include "diagnosis/system/kcloudservicediagnosis.h"
#include "diagnosis/system/kcloudsvrprocess.h"
#include "engine/kdiagnosismanager.h"
#include "runtime/kcommonsettings.h"
#include "runtime/korvocloudsettings.h"
#include "tests/common/cloudservicelab.h"
#include "tests/common/standinlog.h"
#include "tests/common/temporarystores.h"

namespace {

// Only logged calls whose name equals this event count as trigger-dot reports.
const QString kTriggerDotEvent = QStringLiteral("login_lumo_triggerdotinfo");

// Reads the whole log afresh on each call, so the QTRY polls below see the report as soon as it is
// written. The folder is XDG_DATA_HOME plus the same suffix that IsolatedProgram::events uses
// under its own data folder.
QList<QJsonObject> triggerDotReports()
{
    QList<QJsonObject> reports;
    const QString dataDirectory =
        QFile::decodeName(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/Quenlow/orvo/dcsdk");
    for (const QJsonObject &call : readStandInLog(dataDirectory)) {
        if (call.value(QStringLiteral("name")).toString() == kTriggerDotEvent)
            reports.append(call);
    }
    return reports;
}

// The fields are an array of [key, value] pairs, and the first pair whose key matches wins. A
// missing key gives an empty string, which the QCOMPAREs below then report as a mismatch.
QString field(const QJsonObject &report, const QString &key)
{
    for (const QJsonValue &pair : report.value(QStringLiteral("fields")).toArray()) {
        if (pair.toArray().at(0).toString() == key)
            return pair.toArray().at(1).toString();
    }
    return QString();
}

// What the suite's components do once the service runs: stamp the login stages they reach.
void stampStages(const QStringList &stages, qint64 first)
{
    tessrt::KOrvoCloudSettings settings;
    // Stage i is stamped first + 10 * i. For three stages stamped at time t this gives t, t + 10
    // and t + 20, which the td_detail check expects as offsets 0, 10, 20 and steps of 0, 10, 10.
    for (int i = 0; i < stages.size(); ++i)
        settings.setValue(QStringLiteral("perfinfoc/") + stages.at(i),
                          QString::number(first + 10 * i));
}

} // namespace

// The application with a repair that restarts the simulated cloud service through the launcher
// stand-in, as the program runs it: the engine's worker thread, the application's monitor.
class TestCloudSvrRestart final : public QObject
{
    Q_OBJECT

private slots:
    void restartIsWatchedAndReported();

private:
    TemporaryStores m_stores; // before the lab, which writes the install root
    CloudServiceLab m_lab;
};

void TestCloudSvrRestart::restartIsWatchedAndReported()
{
    {
        // The block ends the settings object before anything else runs. A 1500 ms timeout lets the
        // watch give up well inside the 10 s poll for the report.
        tessrt::KCommonSettings settings;
        settings.setValue(QStringLiteral("ReportTriggerDotTimeout"), 1500);
    }
    const QStringList stages{QStringLiteral("TD_ORVO_EXEC_HOST"),
                             QStringLiteral("TD_ORVOCLOUDSVRIMP_ENTRY_POINT_CALLED"),
                             QStringLiteral("TD_KLUMOACCOUNTSDK_CEF_LOAD_FINISHED")};
    // Left from an earlier start, long before this one: not part of the report.
    stampStages({QStringLiteral("TD_ORVO_PROCESS_ENTRY_VERIFY")},
                QDateTime::currentMSecsSinceEpoch() - 60000);
    // The pid of the healthy service running before the repair, kept so the test can later prove
    // the restart ended it.
    const quint32 before = m_lab.start(QStringLiteral("orvocloudsvr.exe healthy"));
    QVERIFY(before);
    // The launcher is planned to start a healthy service, so the restarted process passes the
    // health check.
    m_lab.planLauncher(QStringLiteral("orvocloudsvr.exe healthy"));

    KMainWindowAppImpl application;
    KCloudSvrProcess &cloudService = KCloudSvrProcess::instance();
    quint32 started = 0;
    // Stamping from the started signal puts the stages inside this start's watch. The stage
    // stamped 60 s earlier falls outside it, which is why td_count is 3, not 4.
    connect(&cloudService, &KCloudSvrProcess::started, this, [&](int pid) {
        started = static_cast<quint32>(pid);
        stampStages(stages, QDateTime::currentMSecsSinceEpoch());
    });

    QTemporaryDir files;
    KCloudServiceDiagnosis::Options options;
    options.configIniPath = files.filePath(QStringLiteral("Config.ini"));
    options.pluginPool = files.filePath(QStringLiteral("pool"));
    // Short limits keep the restart wait and the health rounds well inside the 60 s allowed for
    // the repair.
    options.restartLimitMs = 1500;
    options.healthRoundMs = 400;
    QFile config(options.configIniPath);
    QVERIFY(config.open(QIODevice::WriteOnly));
    // The policy loaded from this file must allow closing the service, or the repair could not
    // restart it.
    config.write("[diagnosis]\nclose_cloudsvr_allow=true\n");
    config.close();

    KDiagnosisManager manager;
    manager.setRunPolicy(runpolicy::loadRunPolicy(options.configIniPath));
    QVERIFY(manager.addTool(std::make_shared<KCloudServiceDiagnosis>(options)));
    QVERIFY(manager.startDetect());
    // Detect must have finished before repair can start. Each QTRY spins the event loop until the
    // manager stops running.
    QTRY_VERIFY_WITH_TIMEOUT(!manager.isRunning(), 30000);
    QVERIFY(manager.startRepair());
    QTRY_VERIFY_WITH_TIMEOUT(!manager.isRunning(), 60000);

    // The pass holds a single record: the service diagnosis ends with no problem, reached by the
    // restart method.
    QCOMPARE(manager.pass(-1),
             DiagnosisPass({ProblemRecord{CloudServiceDiagnosis, NoProblem,
                                          CloudServiceMethod_RestartCloudService}}));
    QString gone;
    // readCommandLine failing for the old pid shows the first service process is gone.
    QVERIFY(!processutils::readCommandLine(before, gone));
    QCOMPARE(m_lab.launcherStarts().size(), 1);
    // QTRY, because the started signal may be handled only after the manager has stopped.
    QTRY_VERIFY(started != 0);
    QCOMPARE(cloudService.findCloudServiceProcess(), started);
    QCOMPARE(cloudService.checkHealth(), Healthy);

    // The report goes out only after the 1500 ms stage timeout, hence status "timeout". The retry
    // count is 0 and the three stages stamped for this start are counted.
    QTRY_COMPARE_WITH_TIMEOUT(triggerDotReports().size(), 1, 10000);
    const QJsonObject report = triggerDotReports().first();
    QCOMPARE(field(report, QStringLiteral("status")), QStringLiteral("timeout"));
    QCOMPARE(field(report, QStringLiteral("retrycount")), QStringLiteral("0"));
    QCOMPARE(field(report, QStringLiteral("td_count")), QStringLiteral("3"));
    const QStringList lines = field(report, QStringLiteral("td_detail")).split(QLatin1Char(','));
    QCOMPARE(lines.size(), 3);
    for (int i = 0; i < lines.size(); ++i) {
        // The fields are stage, any number, 10 * i, the step from the previous stage, and i. For i
        // = 2 the line must look like TD_KLUMOACCOUNTSDK_CEF_LOAD_FINISHED|<digits>|20|10|2.
        const QRegularExpression line(QStringLiteral("^%1\\|\\d+\\|%2\\|%3\\|%4$")
                                          .arg(stages.at(i))
                                          .arg(10 * i)
                                          .arg(i == 0 ? 0 : 10)
                                          .arg(i));
        QVERIFY2(line.match(lines.at(i)).hasMatch(), qPrintable(lines.at(i)));
    }

    // The watch is over: the end of the program reports nothing more.
    application.uninit();
    // Still one: ending the application after the watch must not send a second report.
    QCOMPARE(triggerDotReports().size(), 1);
}

QTEST_GUILESS_MAIN(TestCloudSvrRestart)

#include "test_cloudsvrrestart.moc"
