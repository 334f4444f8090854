/*
 * Tests a main-window controller through its public methods: how it decides the login outcome, how
 * a silent run's summary is stored in settings and sent as an event, how a visible run and the
 * silent pass that follows it are sequenced, how the feedback configuration is downloaded once,
 * and when a feedback link is handed out. CountingTool gives the controller a tool whose detect
 * and repair answers are fixed and counts the repairs. RunEnds is the listener that hands each
 * finished run back to the controller. The settings group written by the summaries is removed
 * after every test function, and main builds the temporary stores before the application exists.
 */
#include <memory>
#include <vector>

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QtTest>

#include "controller/kmainwindowcontroller.h"
#include "engine/idiagnosislistener.h"
#include "engine/kdiagnosistoolbase.h"
#include "runtime/kpluginssettings.h"
#include "services/feedback/knimbrelkitfeedbackcfgsettings.h"
#include "tests/common/standinlog.h"
#include "tests/common/suitesim.h"
#include "tests/common/temporarystores.h"
#include "tests/common/xvfbserver.h"
#include "tests/lab/lab_httpserver.h"

namespace {

using Texts = QMap<QString, QString>;

// Finds what it is told to and counts the repairs it is asked for.
class CountingTool final : public KDiagnosisToolBase
{
public:
    // Keeps the three fixed answers, so every detect finds the same problem again, even right
    // after a repair.
    CountingTool(KDiagnosisType type, KProblemType problem, KRepairType repair)
        : m_type(type)
        , m_problem(problem)
        , m_repair(repair)
    {}
    KDiagnosisType type() const override { return m_type; }
    KProblemType detect() override { return m_problem; }
    // Counts the call before answering, so a finished run has already been counted when the test
    // reads the count.
    KRepairType repair() override
    {
        ++repairs;
        return m_repair;
    }

    // Starts at zero; it is atomic so the test thread can read it with loadRelaxed while a run may
    // call repair elsewhere.
    QAtomicInt repairs;

private:
    KDiagnosisType m_type;
    KProblemType m_problem;
    KRepairType m_repair;
};

// Stands where the window stands: hears how runs end and hands the silent one back.
class RunEnds final : public IDiagnosisListener
{
public:
    void onDiagnosisStart() override {}
    void onDiagnosisProgress(int) override {}
    void onPanelFinished(int, const QVector<KProblemType> &) override {}
    void onRepairPhaseStart() override {}
    void onRepairProgress(int) override {}
    // Hands the single pass back to the controller before counting, so once visibleRuns reaches 1
    // the controller already holds the result that the next check reads.
    void onRunFinished(const DiagnosisPass &pass) override
    {
        controller->finishVisibleRun(DiagnosisRunResult({pass}));
        ++visibleRuns;
    }
    // Passes the launch id and every pass back unchanged, then counts, in the same order as the
    // visible case.
    void onSilentRunFinished(const QString &launchId, const QVector<DiagnosisPass> &passes) override
    {
        controller->finishSilentRun(launchId, passes);
        ++silentRuns;
    }

    // Dereferenced without a check, so it must be set before any run can end.
    KMainWindowController *controller = nullptr;
    int visibleRuns = 0;
    int silentRuns = 0;
};

// The watch's isLoginDone always gives the captured answer; the default limit of 300000 ms is five
// minutes.
KMainWindowController::LoginWatch watchWith(bool loginDone, int limitMs = 300000)
{
    KMainWindowController::LoginWatch watch;
    watch.limitMs = limitMs;
    watch.isLoginDone = [loginDone] {
        return loginDone;
    };
    return watch;
}

// Reads the logged calls from the data directory under XDG_DATA_HOME and keeps only common-event
// calls named as the diagnosis summary, in log order; callers take the part after an earlier count
// so events from other rows do not count.
QList<QJsonObject> sentSummaries()
{
    const QString directory =
        QFile::decodeName(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/Quenlow/orvo/dcsdk");
    QList<QJsonObject> summaries;
    for (const QJsonObject &event :
         callsNamed(readStandInLog(directory), QStringLiteral("dc_SendCommonEventInfoc"))) {
        if (event.value(QStringLiteral("name")) ==
            QLatin1String("login_diagnosistool_diagnosissummary"))
            summaries.append(event);
    }
    return summaries;
}

} // namespace

// Lets Texts serve as a QTest data column.
Q_DECLARE_METATYPE(Texts)

class TestMainWindowController final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void loginOutcome_data();
    void loginOutcome();
    void silentSummaryIsStoredAndSent_data();
    void silentSummaryIsStoredAndSent();
    void closingRunsOneDetectOnlyPass();
    void feedbackConfigurationRefreshedOnce();
    void feedbackLinkOnlyWhenItMayBeOpened_data();
    void feedbackLinkOnlyWhenItMayBeOpened();
};

// Runs after every test function, so a summary stored by one row cannot show up among the child
// keys read by the next.
void TestMainWindowController::cleanup()
{
    tessrt::KPluginsSettings settings;
    settings.remove(QStringLiteral("knimbrel"));
}

// Worked rows: zero passes gives "unknown"; login done gives "loginsuccess"; login not done at
// exactly the limit gives "loginfailed"; one millisecond before the limit gives "newwindow" with
// another window of this program running and an empty string without one.
void TestMainWindowController::loginOutcome_data()
{
    QTest::addColumn<int>("passCount");
    QTest::addColumn<bool>("loginDone");
    QTest::addColumn<int>("hiddenMs");
    QTest::addColumn<bool>("ownWindow");
    QTest::addColumn<QString>("outcome");
    const int limit = 300000;
    QTest::newRow("no pass yet") << 0 << true << limit << true << "unknown";
    QTest::newRow("login completed") << 1 << true << limit << true << "loginsuccess";
    QTest::newRow("limit reached") << 2 << false << limit << true << "loginfailed";
    QTest::newRow("before the limit, another window of this program")
        << 1 << false << limit - 1 << true << "newwindow";
    QTest::newRow("before the limit, nothing yet") << 1 << false << limit - 1 << false << "";
}

// A null listener and an empty tool factory are enough, because only the decision is called.
void TestMainWindowController::loginOutcome()
{
    QFETCH(int, passCount);
    QFETCH(bool, loginDone);
    QFETCH(int, hiddenMs);
    QFETCH(bool, ownWindow);
    QFETCH(QString, outcome);
    const int limit = 300000;

    // The program's other window: a copy of the simulator under this program's own name,
    // showing a window on a display of the test's own.
    XvfbServer xvfb;
    // Both helpers are declared outside the branch so the display and the window stay up until the
    // comparison is done.
    SuiteSim sim;
    if (ownWindow) {
        // Every row that needs the other window skips when Xvfb is missing, including the "limit
        // reached" row.
        if (!XvfbServer::isInstalled())
            QSKIP("Xvfb is not installed");
        QVERIFY2(xvfb.start(), "Xvfb did not report its display");
        // Starting the simulator under the test executable's own file name makes a process with
        // this program's name show a visible window.
        const QString ownName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        QVERIFY(sim.start(ownName, {QStringLiteral("--window"), QStringLiteral("visible")}) != 0);
    }
    const KMainWindowController controller(nullptr, {}, watchWith(loginDone, limit));
    QCOMPARE(controller.decideLoginStatus(passCount, hiddenMs), outcome);
}

// stored holds the seven summary fields expected for the passes. Worked third row: two passes give
// count "2"; the proxy problem was repaired and not found again, so it is solved; the firewall
// problem is found again, so it is unsolved; only the proxy method appears under repair.
void TestMainWindowController::silentSummaryIsStoredAndSent_data()
{
    QTest::addColumn<QVector<DiagnosisPass>>("passes");
    QTest::addColumn<int>("status");
    QTest::addColumn<Texts>("stored");

    // Each record is diagnosis, problem and repair method; firewallFound carries NoMethod, as a
    // pass that only detected would.
    const ProblemRecord proxyRepaired = {ProxyDiagnosis, ProxyProblem_IEProxyOnly,
                                         ProxyMethod_SetIEProxy};
    const ProblemRecord firewallLeft = {FireWallDiagnosis, FireWallProblem_DomainIsEnabled,
                                        FireWallMethod_Manual_Close};
    const ProblemRecord firewallFound = {FireWallDiagnosis, FireWallProblem_DomainIsEnabled,
                                         NoMethod};
    // Builds the seven fields, with empty strings where nothing applies, as in the "no problem"
    // row.
    const auto texts = [](const char *result, const char *count, const char *first,
                          const char *detail, const char *solved, const char *unsolved,
                          const char *repair) {
        return Texts{{QStringLiteral("result"), QLatin1String(result)},
                     {QStringLiteral("count"), QLatin1String(count)},
                     {QStringLiteral("detail_first"), QLatin1String(first)},
                     {QStringLiteral("detail"), QLatin1String(detail)},
                     {QStringLiteral("solved"), QLatin1String(solved)},
                     {QStringLiteral("unsolved"), QLatin1String(unsolved)},
                     {QStringLiteral("repair"), QLatin1String(repair)}};
    };
    // A record naming only the diagnosis stands for a diagnosis that found nothing.
    QTest::newRow("no problem") << QVector<DiagnosisPass>{DiagnosisPass({{ProxyDiagnosis}})}
                                << int(telemetry::DoneWithNoIssue)
                                << texts("donewithnoissue", "1", "", "", "", "", "");
    QTest::newRow("repaired, then gone")
        << QVector<DiagnosisPass>{DiagnosisPass({proxyRepaired}), DiagnosisPass({{ProxyDiagnosis}})}
        << int(telemetry::DoneWithRepaired)
        << texts("donewithrepaired", "2", "ProxyProblem_IEProxyOnly", "ProxyProblem_IEProxyOnly",
                 "ProxyProblem_IEProxyOnly", "", "ProxyMethod_SetIEProxy");
    QTest::newRow("left to the user")
        << QVector<DiagnosisPass>{DiagnosisPass({proxyRepaired, firewallLeft}),
                                  DiagnosisPass({firewallFound})}
        << int(telemetry::DoneWithIssues)
        << texts("donewithissues", "2", "ProxyProblem_IEProxyOnly|FireWallProblem_DomainIsEnabled",
                 "FireWallProblem_DomainIsEnabled|ProxyProblem_IEProxyOnly",
                 "ProxyProblem_IEProxyOnly", "FireWallProblem_DomainIsEnabled",
                 "ProxyMethod_SetIEProxy");
}

void TestMainWindowController::silentSummaryIsStoredAndSent()
{
    QFETCH(QVector<DiagnosisPass>, passes);
    QFETCH(int, status);
    QFETCH(Texts, stored);
    KMainWindowController controller(nullptr, {}, watchWith(true));
    // Counts the events already logged, so only the one sent by this call is compared.
    const int before = sentSummaries().size();

    controller.finishSilentRun(QStringLiteral("launch-1"), passes);

    // Fields every stored summary carries besides the row's own; uac_status comes from
    // telemetry::uacStatus() at test time rather than from a constant.
    Texts expected = stored;
    expected.insert(QStringLiteral("init_status"), QStringLiteral("login"));
    expected.insert(QStringLiteral("status"), QString());
    expected.insert(QStringLiteral("source"), QStringLiteral("Unknown"));
    expected.insert(QStringLiteral("version"), QStringLiteral("CustomerService"));
    expected.insert(QStringLiteral("diagnosis_version"), QStringLiteral("1.0.0.12"));
    expected.insert(QStringLiteral("launch_id"), QStringLiteral("launch-1"));
    expected.insert(QStringLiteral("uac_status"), telemetry::uacStatus());
    QCOMPARE(controller.windowStatus(), status);

    tessrt::KPluginsSettings settings;
    settings.beginGroup(QStringLiteral("knimbrel"));
    Texts read;
    for (const QString &key : settings.childKeys())
        read.insert(key, settings.value(key).toString());
    // update_time is taken out before the comparison because it holds the moment of storing; only
    // that it parses is checked.
    const QDateTime updated =
        QDateTime::fromString(read.take(QStringLiteral("update_time")), Qt::TextDate);
    QVERIFY(updated.isValid());
    QCOMPARE(read, expected);

    // The event carries the same, without the time and with the login facts.
    const QList<QJsonObject> sent = sentSummaries().mid(before);
    QCOMPARE(sent.size(), 1);
    // The integer array is compared as a whole.
    QCOMPARE(sent.first().value(QStringLiteral("ints")).toArray(), QJsonArray({0, 0, 1000, 0}));
    Texts fields;
    // Each field arrives as a [key, value] array and is turned into a map entry.
    for (const QJsonValue &pair : sent.first().value(QStringLiteral("fields")).toArray())
        fields.insert(pair.toArray().at(0).toString(), pair.toArray().at(1).toString());
    // The three login fields must be present and non-empty; take removes them so that what remains
    // must equal the stored summary exactly.
    for (const char *key : {"loginsdktype", "loginsdk_version", "logintype"})
        QVERIFY2(!fields.take(QLatin1String(key)).isEmpty(), key);
    QCOMPARE(fields, expected);
}

// A limit of 0 with login never done lets checkLogin reach "loginfailed" at once.
void TestMainWindowController::closingRunsOneDetectOnlyPass()
{
    const auto tool = std::make_shared<CountingTool>(ProxyDiagnosis, ProxyProblem_IEProxyOnly,
                                                     ProxyMethod_SetIEProxy);
    RunEnds ends;
    KMainWindowController controller(
        &ends, [tool] { return std::vector<std::shared_ptr<KDiagnosisToolBase>>{tool}; },
        watchWith(false, 0));
    // Set after construction, because the controller and the listener each need a pointer to the
    // other.
    ends.controller = &controller;

    controller.startDiagnosis(false);
    QCOMPARE(controller.windowStatus(), int(telemetry::Diagnosing));
    // A visible run under way holds the silent pass back, not the decision.
    controller.startLoginWatch();
    // The decision is already made while the visible run is still going, yet checkLogin returns
    // false until that run ends.
    QVERIFY(!controller.checkLogin());
    QCOMPARE(controller.loginStatus(), QStringLiteral("loginfailed"));
    // Waits up to 30 s for the visible run; its one repair leaves the controller's status at
    // repaired.
    QTRY_COMPARE_WITH_TIMEOUT(ends.visibleRuns, 1, 30000);
    QCOMPARE(controller.windowStatus(), int(telemetry::DoneWithRepaired));
    QCOMPARE(tool->repairs.loadRelaxed(), 1);

    // With the visible run finished, the same check now succeeds and starts the silent pass.
    QVERIFY(controller.checkLogin());
    QTRY_COMPARE_WITH_TIMEOUT(ends.silentRuns, 1, 30000);
    // The silent pass only detected, so the problem it found again stays unsolved.
    QCOMPARE(tool->repairs.loadRelaxed(), 1);
    // Two passes, visible first; the silent pass's record has NoMethod because it only detected.
    const QVector<DiagnosisPass> passes = controller.passes();
    QCOMPARE(passes.size(), 2);
    QCOMPARE(passes.last().first().repair, NoMethod);
    // The stored status holds the login decision, and the result is "donewithissues" because the
    // problem was found again.
    tessrt::KPluginsSettings settings;
    QCOMPARE(settings.value(QStringLiteral("knimbrel/status")).toString(),
             QStringLiteral("loginfailed"));
    QCOMPARE(settings.value(QStringLiteral("knimbrel/result")).toString(),
             QStringLiteral("donewithissues"));
}

// The lab server answers every request with a body whose version is 1.
void TestMainWindowController::feedbackConfigurationRefreshedOnce()
{
    lab::HttpServer server;
    QVERIFY(server.start());
    server.answerBody(R"({"version": 1})");
    // No time of a last download: stale, and fetched from where the cache says.
    KNimbrelKitFeedBackCfgSettings().setValue(QStringLiteral("host"),
                                              server.url(QStringLiteral("/cfg/")));
    KNimbrelKitFeedBackCfgSettings().setValue(QStringLiteral("filename"),
                                              QStringLiteral("feedback.json"));
    RunEnds ends;
    KMainWindowController controller(
        &ends, [] { return std::vector<std::shared_ptr<KDiagnosisToolBase>>(); }, watchWith(false));

    // The download is asynchronous, so the stored version is polled until it appears.
    controller.refreshConfigurations();
    QTRY_COMPARE(KNimbrelKitFeedBackCfgSettings().value(QStringLiteral("version")).toInt(), 1);
    // The second call sends nothing: one settled connection in all, to the host joined with the
    // file name.
    controller.refreshConfigurations();
    QCOMPARE(server.settledConnectionCount(), 1);
    QCOMPARE(server.requestTargets(), QStringList{QStringLiteral("/cfg/feedback.json")});
}

// A web page gives a link, while a javascript: address gives an empty string.
void TestMainWindowController::feedbackLinkOnlyWhenItMayBeOpened_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("opened");
    QTest::newRow("feedback page") << QStringLiteral("https://feedback.example.com/pc") << true;
    QTest::newRow("script address") << QStringLiteral("javascript:alert(1)") << false;
}

void TestMainWindowController::feedbackLinkOnlyWhenItMayBeOpened()
{
    QFETCH(QString, page);
    QFETCH(bool, opened);
    KNimbrelKitFeedBackCfgSettings().setValue(QStringLiteral("defaulturl"), page);
    RunEnds ends;
    KMainWindowController controller(
        &ends, [] { return std::vector<std::shared_ptr<KDiagnosisToolBase>>(); }, watchWith(false));

    // The link is the configured page followed by a query that starts with app_type=client, or
    // empty when the page is not allowed.
    const QString link = controller.feedback();
    QCOMPARE(link.startsWith(page + QStringLiteral("?app_type=client&")), opened);
    QCOMPARE(link.isEmpty(), !opened);
}

// The stores are built before the application and outlive qExec; the diagnosis meta types are
// registered before any data function adds a QVector<DiagnosisPass> column.
int main(int argc, char *argv[])
{
    TemporaryStores stores;
    QCoreApplication app(argc, argv);
    registerDiagnosisMetaTypes();
    TestMainWindowController test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_mainwindowcontroller.moc"
