#pragma once

#include <functional>
#include <memory>

#include <QElapsedTimer>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVector>

#include "config/krunpolicy.h"
#include "engine/diagnosisrunresult.h"
#include "engine/kdiagnosisserver.h"
#include "engine/kdiagnosistypes.h"
#include "engine/problemrecord.h"
#include "telemetry/ktelemetrycatalogue.h"

class IDiagnosisListener;

// What the main window decides and reports, kept apart from its widgets so that it can be
// driven without a display: the window's status and telemetry events, the runs it starts, the
// login outcome it waits for after being closed to the background, and the silent pass's
// summary. It owns the diagnosis server, which reports to the window. GUI thread only.
class KMainWindowController
{
public:
    // How the background watch after closing decides the login outcome.
    struct LoginWatch
    {
        // After this long without a completed login or a new window, the login failed.
        int limitMs = 300000;
        int intervalMs = 1000;
        // Empty: whether the account component recorded a completed login.
        std::function<bool()> isLoginDone;
    };

    // The user actions reported by a "diagnose" event, each with its fixed "clickon" text.
    enum class Action
    {
        Start,
        AutoStart,
        Rediagnose,
        Feedback,
        Contact,
        CopyEmail,
        CopyQq,
        CopyHotline,
    };

    // `listener` (the window) hears the server's progress and is not owned.
    KMainWindowController(IDiagnosisListener *listener, KDiagnosisServer::ToolFactory toolFactory,
                          LoginWatch loginWatch);
    // Waits for a diagnosis step still under way.
    ~KMainWindowController();

    KMainWindowController(const KMainWindowController &) = delete;
    KMainWindowController &operator=(const KMainWindowController &) = delete;

    const LoginWatch &loginWatch() const;
    int windowStatus() const;
    // "login" when a login had completed when the controller was built, else empty.
    QString initLoginStatus() const;
    // The outcome the login watch decided: "unknown", "loginsuccess", "newwindow",
    // "loginfailed"; empty until then.
    QString loginStatus() const;
    QVector<DiagnosisPass> passes() const;

    // The window is shown: status "begindiagnosis", reported by a "show" event.
    void showWindow();
    // Reports the start and starts a visible run; a run already under way goes on alone.
    void startDiagnosis(bool autostart);
    // A visible run ended: its status is reported by a "show" event.
    void finishVisibleRun(const DiagnosisRunResult &result);
    // Whether the debug repetition asks for another run after a visible run that found
    // `result`; counts the run.
    bool repeatForDebugging(const DiagnosisRunResult &result);
    // The re-diagnose button: reported, and the status starts over at "begindiagnosis".
    void rediagnose();
    // The window is built: the feedback configuration is brought up to date in the background.
    void refreshConfigurations();
    // The feedback button: reported, then the feedback event with the unsolved problems of all
    // passes. Returns the feedback page to open for those problems, with the launch facts as its
    // unit ids; empty when there is none or the address fails the runtime's URL check.
    QString feedback();
    // A "diagnose" event for `action` with the current status.
    void reportAction(Action action);
    // A solution link of a problem left to the user: reported by its repair method's name.
    void reportSolutionLink(KRepairType repair);

    // The window was closed to the background: the watch's clock starts now.
    void startLoginWatch();
    // One tick of the watch: decides the login outcome once it is known and then starts the
    // silent pass, unless a visible run is still under way. True when the pass started (or was
    // refused), so that the watch can stop.
    bool checkLogin();
    // The login outcome with `passCount` passes recorded, `hiddenMs` after closing; empty
    // while nothing is decided yet.
    QString decideLoginStatus(int passCount, qint64 hiddenMs) const;
    // The run policy of a silent pass: as loaded, but it only detects and never closes the
    // cloud service.
    static KRunPolicy silentRunPolicy();

    // The silent pass ended: its status, summary event and stored summary.
    void finishSilentRun(const QString &launchId, const QVector<DiagnosisPass> &passes);
    // The summary as it is stored in the plug-in settings (without its time stamp) and sent
    // (with the login facts added).
    QHash<QString, QString> silentSummary(const QString &launchId,
                                          const DiagnosisRunResult &result) const;

private:
    void sendDiagnose(const QString &clickOn, bool withLoginTrio);
    void sendShow();
    void startSilentRun();

    LoginWatch m_loginWatch;
    std::unique_ptr<KDiagnosisServer> m_server;
    int m_windowStatus = telemetry::BeginDiagnosis;
    QString m_initLoginStatus;
    QString m_loginStatus;
    QElapsedTimer m_hiddenSince;
    // A visible run started here and not yet summarised; the silent run waits for it, because
    // the run policy must not change under a running pass.
    bool m_visibleRunActive = false;
    bool m_debugSettingsRead = false;
    QStringList m_debugUntilProblems;
    int m_debugRemainingRuns = 0;
};

// The status a finished run ends in: no problem, all repaired, or some left to the user.
telemetry::WindowStatus outcomeOf(const DiagnosisRunResult &result);
