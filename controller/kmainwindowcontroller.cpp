/*
 * Drives the main window's status and telemetry around a KDiagnosisServer. User actions set a
 * window status and send events, and the caller starts and finishes a visible run. A login watch
 * later decides a login outcome and starts one silent, detect-only run. The visible-run flag ties
 * the two together: checkLogin holds back the silent run while a visible one is active.
 * finishSilentRun turns the passes into a summary that is both sent and written to the plug-in
 * settings group "knimbrel".
 */
#include "controller/kmainwindowcontroller.h"

#include <iterator>
#include <utility>

#include <QCoreApplication>
#include <QDateTime>
#include <QSettings>

#include "config/klaunchparameters.h"
#include "engine/kdiagnosistranslate.h"
#include "host/kloginstatus.h"
#include "host/kprocessutils.h"
#include "host/kwindowutils.h"
#include "runtime/kpluginssettings.h"
#include "runtime/kprocess.h"
#include "services/feedback/kfeedbackconfigmgr.h"
#include "suite/cefnetworkerror.h"
#include "suite/ksuitefacts.h"
#include "telemetry/ktelemetryevent.h"

namespace {

// Maps each Action to its click_on text and to whether the login trio is added. The table is
// indexed by the enum's value, so its order must follow Action.
struct ActionEvent
{
    KMainWindowController::Action action;
    const char *clickOn;
    // The start buttons report only the action and the status.
    bool withLoginTrio;
};

const ActionEvent kActionEvents[] = {
    {KMainWindowController::Action::Start, "start", false},
    {KMainWindowController::Action::AutoStart, "autostart", false},
    {KMainWindowController::Action::Rediagnose, "rediagnose", true},
    {KMainWindowController::Action::Feedback, "feedback", true},
    {KMainWindowController::Action::Contact, "contact", true},
    {KMainWindowController::Action::CopyEmail, "copyemail", true},
    {KMainWindowController::Action::CopyQq, "copyqq", true},
    {KMainWindowController::Action::CopyHotline, "copyhotline", true},
};
// Catches a table that is shorter or longer than the enum, but not entries in the wrong order.
static_assert(std::size(kActionEvents) ==
              static_cast<int>(KMainWindowController::Action::CopyHotline) + 1);

// Another window of this program means the user started the tool again.
bool ownProgramHasWindow()
{
    const QString ownName =
        processutils::processNameById(static_cast<quint32>(QCoreApplication::applicationPid()));
    // The match is by process name, not by id, so the window found may belong to any process with
    // this program's name.
    return windowutils::findTopWindowByProcessName(ownName) != 0;
}

} // namespace

telemetry::WindowStatus outcomeOf(const DiagnosisRunResult &result)
{
    // No detected problem gives DoneWithNoIssue; otherwise the outcome depends on whether any
    // problem stays unsolved.
    if (result.detail.isEmpty())
        return telemetry::DoneWithNoIssue;
    return result.unsolved.isEmpty() ? telemetry::DoneWithRepaired : telemetry::DoneWithIssues;
}

KMainWindowController::KMainWindowController(IDiagnosisListener *listener,
                                             KDiagnosisServer::ToolFactory toolFactory,
                                             LoginWatch loginWatch)
    : m_loginWatch(std::move(loginWatch))
    , m_server(std::make_unique<KDiagnosisServer>(listener, std::move(toolFactory)))
{
    // A watch without a login check falls back to loginstatus::isLoginDone, so later calls can
    // invoke it without testing. The first check runs here to record the status at construction.
    if (!m_loginWatch.isLoginDone)
        m_loginWatch.isLoginDone = &loginstatus::isLoginDone;
    m_initLoginStatus = m_loginWatch.isLoginDone() ? QStringLiteral("login") : QString();
}

KMainWindowController::~KMainWindowController() = default;

const KMainWindowController::LoginWatch &KMainWindowController::loginWatch() const
{
    return m_loginWatch;
}

int KMainWindowController::windowStatus() const
{
    return m_windowStatus;
}

QString KMainWindowController::initLoginStatus() const
{
    return m_initLoginStatus;
}

QString KMainWindowController::loginStatus() const
{
    return m_loginStatus;
}

QVector<DiagnosisPass> KMainWindowController::passes() const
{
    return m_server->passes();
}

void KMainWindowController::showWindow()
{
    m_windowStatus = telemetry::BeginDiagnosis;
    sendShow();
}

void KMainWindowController::startDiagnosis(bool autostart)
{
    reportAction(autostart ? Action::AutoStart : Action::Start);
    m_windowStatus = telemetry::Diagnosing;
    // The flag is set only when the server accepts the start; the argument false marks the visible
    // run, as opposed to the silent run's true.
    if (m_server->start(false))
        m_visibleRunActive = true;
}

void KMainWindowController::finishVisibleRun(const DiagnosisRunResult &result)
{
    m_visibleRunActive = false;
    m_windowStatus = outcomeOf(result);
    sendShow();
}

bool KMainWindowController::repeatForDebugging(const DiagnosisRunResult &result)
{
    if (!runpolicy::debugEnabled())
        return false;
    // The stop list and the count are read once, on the first finished run with debugging on, and
    // are only counted down after that.
    if (!m_debugSettingsRead) {
        m_debugSettingsRead = true;
        m_debugUntilProblems = runpolicy::debugUntilProblems();
        m_debugRemainingRuns = runpolicy::debugUntilCount();
    }
    // A run without problems gives one empty name, which an empty stop list matches.
    const QStringList names = problemNameList(result.detail).split(QLatin1Char('|'));
    // The decrement happens after the read. With until_count 3, the first two runs see 3 and 2 and
    // may repeat, and the third sees 1 and stops. A count of 0 or 1 never repeats.
    const int remaining = m_debugRemainingRuns--;
    if (remaining < 2)
        return false;
    // Any problem of this run that is named in the stop list ends the repetition.
    for (const QString &name : names) {
        if (m_debugUntilProblems.contains(name))
            return false;
    }
    return true;
}

void KMainWindowController::rediagnose()
{
    reportAction(Action::Rediagnose);
    m_windowStatus = telemetry::BeginDiagnosis;
    sendShow();
}

void KMainWindowController::refreshConfigurations()
{
    KFeedbackConfigMgr::instance().refreshFeedbackConfig();
}

QString KMainWindowController::feedback()
{
    reportAction(Action::Feedback);
    // The result is rebuilt from the passes the server holds at the moment of the click.
    const DiagnosisRunResult result(m_server->passes());
    using telemetry::Field;
    using telemetry::fieldKey;
    QHash<QString, QString> fields;
    telemetry::addLaunchFields(fields);
    fields.insert(fieldKey(Field::Unsolved), problemNameList(result.unsolved));
    fields.insert(fieldKey(Field::Count), QString::number(result.unsolved.size()));
    fields.insert(fieldKey(Field::Result), QString::number(readRecentCefNetworkError()));
    sendTelemetryEventWithLoginTrio(telemetry::eventName(telemetry::Event::Feedback), fields);

    QVector<KProblemType> problems;
    for (const ProblemRecord &record : result.unsolved)
        problems.append(record.problem);
    KFeedbackConfigMgr &feedback = KFeedbackConfigMgr::instance();
    feedback.setUnitIds({telemetry::source(), KLaunchParameters::instance().feedbackParam(),
                         suitefacts::loginSdkType(), suitefacts::loginSdkVersion(),
                         suitefacts::loginType()});
    const QString link = feedback.buildFeedbackLink(problems, {problemNameList(result.unsolved)});
    // A link that checkUrl rejects reaches the caller as an empty string.
    return tessrt::ksafe::KProcess::checkUrl(link) ? link : QString();
}

void KMainWindowController::reportAction(Action action)
{
    // Indexed by the enum's value, which the table's order and its static_assert rely on.
    const ActionEvent &event = kActionEvents[static_cast<int>(action)];
    sendDiagnose(QLatin1String(event.clickOn), event.withLoginTrio);
}

void KMainWindowController::reportSolutionLink(KRepairType repair)
{
    sendDiagnose(KDiagnosisTranslate::instance().repairName(repair), false);
}

void KMainWindowController::startLoginWatch()
{
    // Starts the clock that decideLoginStatus compares with limitMs.
    m_hiddenSince.restart();
}

bool KMainWindowController::checkLogin()
{
    // The status is decided only once; after that, each call only tries again to start the silent
    // run.
    if (m_loginStatus.isEmpty())
        m_loginStatus = decideLoginStatus(m_server->passCount(), m_hiddenSince.elapsed());
    // The outcome stays as decided; a visible run still under way delays only the silent one.
    if (m_loginStatus.isEmpty() || m_visibleRunActive)
        return false;
    startSilentRun();
    return true;
}

QString KMainWindowController::decideLoginStatus(int passCount, qint64 hiddenMs) const
{
    // The checks run in order: no pass yet gives "unknown" at once, then a completed login, then
    // the time limit, then another window of this program. When none applies, the empty string
    // keeps the watch waiting.
    if (passCount == 0)
        return QStringLiteral("unknown");
    if (m_loginWatch.isLoginDone())
        return QStringLiteral("loginsuccess");
    if (hiddenMs >= m_loginWatch.limitMs)
        return QStringLiteral("loginfailed");
    if (ownProgramHasWindow())
        return QStringLiteral("newwindow");
    return QString();
}

KRunPolicy KMainWindowController::silentRunPolicy()
{
    // Starts from Config.ini and overrides two keys, so the silent run only detects and may not
    // close the cloud service, whatever the file says.
    KRunPolicy policy = runpolicy::loadRunPolicy();
    runpolicy::setRunPolicyValue(policy, runpolicy::kCloseCloudSvrAllow, false);
    runpolicy::setRunPolicyValue(policy, runpolicy::kOnlyDetect, true);
    return policy;
}

void KMainWindowController::startSilentRun()
{
    // The watch waits for a visible run, so neither step meets one under way.
    if (m_server->setRunPolicy(silentRunPolicy()))
        m_server->start(true);
}

void KMainWindowController::finishSilentRun(const QString &launchId,
                                            const QVector<DiagnosisPass> &passes)
{
    const DiagnosisRunResult result(passes);
    // The silent run's outcome replaces the window status, so later show and diagnose events
    // report it.
    m_windowStatus = outcomeOf(result);
    const QHash<QString, QString> summary = silentSummary(launchId, result);

    sendTelemetryEventWithLoginTrio(telemetry::eventName(telemetry::Event::DiagnosisSummary),
                                    summary, 0, 0, 1000, 0);

    tessrt::KPluginsSettings settings;
    // The telemetry event has already gone out; only the local copy is skipped when the plug-in
    // settings report an error.
    if (settings.status() != QSettings::NoError)
        return;
    settings.beginGroup(QStringLiteral("knimbrel"));
    // Each summary field becomes a key under "knimbrel", next to update_time written as a text
    // date.
    for (auto it = summary.cbegin(); it != summary.cend(); ++it)
        settings.setValue(it.key(), it.value());
    settings.setValue(QStringLiteral("update_time"),
                      QDateTime::currentDateTime().toString(Qt::TextDate));
    settings.endGroup();
}

QHash<QString, QString> KMainWindowController::silentSummary(const QString &launchId,
                                                             const DiagnosisRunResult &result) const
{
    using telemetry::Field;
    using telemetry::fieldKey;
    QHash<QString, QString> summary;
    // Both the login status at construction and the one the watch decided are kept, so the two can
    // be compared.
    summary.insert(fieldKey(Field::InitStatus), m_initLoginStatus);
    summary.insert(fieldKey(Field::Status), m_loginStatus);
    telemetry::addLaunchFields(summary);
    summary.insert(fieldKey(Field::Result), telemetry::statusName(outcomeOf(result)));
    summary.insert(fieldKey(Field::Count), QString::number(result.passCount));
    summary.insert(fieldKey(Field::DiagnosisVersion), telemetry::diagnosisVersion());
    summary.insert(fieldKey(Field::DetailFirst), problemNameList(result.detail_first));
    summary.insert(fieldKey(Field::Detail), problemNameList(result.detail));
    summary.insert(fieldKey(Field::Solved), problemNameList(result.solved));
    summary.insert(fieldKey(Field::Unsolved), problemNameList(result.unsolved));
    summary.insert(fieldKey(Field::Repair), repairNameList(result.repairs));
    summary.insert(fieldKey(Field::UacStatus), telemetry::uacStatus());
    summary.insert(fieldKey(Field::LaunchId), launchId);
    return summary;
}

void KMainWindowController::sendDiagnose(const QString &clickOn, bool withLoginTrio)
{
    using telemetry::Field;
    using telemetry::fieldKey;
    QHash<QString, QString> fields;
    fields.insert(fieldKey(Field::ClickOn), clickOn);
    fields.insert(fieldKey(Field::Status), telemetry::statusName(m_windowStatus));
    const QString name = telemetry::eventName(telemetry::Event::Diagnose);
    // The start actions, marked false in the table, send a plain event; every other action adds
    // the login trio.
    if (withLoginTrio)
        sendTelemetryEventWithLoginTrio(name, fields);
    else
        sendTelemetryEvent(name, fields);
}

void KMainWindowController::sendShow()
{
    QHash<QString, QString> fields;
    // The window status goes out under the content field here, not under status.
    fields.insert(telemetry::fieldKey(telemetry::Field::Content),
                  telemetry::statusName(m_windowStatus));
    sendTelemetryEventWithLoginTrio(telemetry::eventName(telemetry::Event::Show), fields);
}
