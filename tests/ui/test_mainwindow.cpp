/*
 * Checks the main diagnosis window end to end: each test builds a MainWindow2 over scripted
 * diagnosis tools, drives it through button clicks, keys or direct slot calls, and compares widget
 * geometry, texts, icons, accessible names, sent telemetry events and stored settings with fixed
 * expectations. Events are read back from a log under the XDG data directory and counted from an
 * index taken just before the action, so earlier tests' events never count. init writes a fresh
 * feedback configuration before each test, and cleanup removes the "knimbrel" settings group after
 * it, so summaries and debug switches never carry over from one test to the next.
 */
#include <algorithm>
#include <memory>
#include <vector>

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QTranslator>
#include <QUrlQuery>
#include <QtTest>

#include "engine/kdiagnosistoolbase.h"
#include "engine/kdiagnosistranslate.h"
#include "platform/namedmutex.h"
#include "runtime/kpluginssettings.h"
#include "services/feedback/knimbrelkitfeedbackcfgsettings.h"
#include "suite/ksuitefacts.h"
#include "telemetry/ktelemetrycatalogue.h"
#include "tests/common/standinlog.h"
#include "tests/common/temporarystores.h"
#include "ui/contactdialog.h"
#include "ui/kunfixedissuewidget.h"
#include "ui/mainwindow2.h"

namespace {

// One scripted diagnosis: the kind it reports, the problem its detect returns and the repair its
// repair returns. Rows written as {Type} keep NoProblem and NoMethod, so that diagnosis finds
// nothing.
struct ToolRow
{
    KDiagnosisType type = NoDiagnosis;
    KProblemType problem = NoProblem;
    KRepairType repair = NoMethod;
};

using ToolRows = QVector<ToolRow>;
using Geometries = QMap<QString, QRect>;
using Texts = QMap<QString, QString>;

// A diagnosis that finds and repairs exactly what it is told to.
class ChosenTool final : public KDiagnosisToolBase
{
public:
    explicit ChosenTool(const ToolRow &row)
        : m_row(row)
    {}
    KDiagnosisType type() const override { return m_row.type; }
    KProblemType detect() override { return m_row.problem; }
    KRepairType repair() override { return m_row.repair; }

private:
    // Held by value, so the tool keeps answering the same way however often it is called.
    ToolRow m_row;
};

// Captures the rows by value, and each call of the returned factory builds a new set of tools, so
// a window that runs more than once gets fresh tools for every run.
KDiagnosisServer::ToolFactory factoryOf(const ToolRows &rows)
{
    return [rows] {
        std::vector<std::shared_ptr<KDiagnosisToolBase>> tools;
        for (const ToolRow &row : rows)
            tools.push_back(std::make_shared<ChosenTool>(row));
        return tools;
    };
}

// A minute-long limit checked every 10 ms whose login check always answers false, so the login
// outcome never arrives during an ordinary test.
MainWindow2::LoginWatch quickWatch()
{
    MainWindow2::LoginWatch watch;
    watch.limitMs = 60000;
    watch.intervalMs = 10;
    watch.isLoginDone = [] {
        return false;
    };
    return watch;
}

// The program name is prepended because the launch parameters take a full command line; extra
// arguments such as "/plugin" follow it.
std::unique_ptr<MainWindow2> makeWindow(const ToolRows &rows,
                                        MainWindow2::LoginWatch watch = quickWatch(),
                                        const QStringList &arguments = {})
{
    const QStringList commandLine = QStringList{QStringLiteral("nimbrel-detect")} + arguments;
    return std::make_unique<MainWindow2>(factoryOf(rows), std::move(watch),
                                         KLaunchParameters(commandLine, QString()));
}

// Finds a descendant by object name. It yields nullptr for an unknown name, and most callers
// dereference the result at once, so a renamed widget fails the test with a crash rather than a
// message.
template <class T = QWidget>
T *child(const QObject &parent, const char *name)
{
    return parent.findChild<T *>(QLatin1String(name));
}

// Starts a visible run with the start button and waits for its summary.
bool runToSummary(MainWindow2 &window)
{
    // The footer only appears once a run has reached its summary, so its visibility is the signal
    // that the run is over.
    QWidget *foot = child(window, "footWidget");
    child<QPushButton>(window, "startButton")->click();
    // Returns false after 30 seconds without a summary; callers wrap it in QVERIFY.
    return QTest::qWaitFor([foot] { return foot->isVisible(); }, 30000);
}

QImage comparable(const QImage &image)
{
    // Both sides are brought to one pixel format, so a pixmap and a resource image with equal
    // pixels compare equal even when stored differently.
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

bool showsImage(const QLabel *label, const char *resource)
{
    // A label with no pixmap never matches, so a missing icon fails the check instead of matching
    // an empty image.
    const QPixmap pixmap = label->pixmap();
    return !pixmap.isNull() &&
           comparable(pixmap.toImage()) == comparable(QImage(QLatin1String(resource)));
}

QString mainWindowText(const char *source)
{
    // Translated in the MainWindow2 context through the translator installed in initTestCase, so
    // expectations follow the same catalogue as the window.
    return QCoreApplication::translate("MainWindow2", source);
}

QString accessibleName(QWidget *widget)
{
    // Reads the Name text that assistive tools would announce for the widget.
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Name);
}

QString bullet(KProblemType problem)
{
    // Builds the same bullet prefix and problem text that the window writes into a panel's detail
    // labels.
    return QString(QChar(0x2022)) + QLatin1Char(' ') +
           KDiagnosisTranslate::instance().problemText(problem);
}

// Telemetry as the stand-in library recorded it.
QString standInDataDirectory()
{
    // The events are read from this path below XDG_DATA_HOME, so tests must read it within the
    // same environment the window wrote to.
    return QFile::decodeName(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/Quenlow/orvo/dcsdk");
}

QList<QJsonObject> sentEvents()
{
    // Returns every recorded send call in order, from the first test onward; callers slice it by a
    // count taken earlier.
    return callsNamed(readStandInLog(standInDataDirectory()),
                      QStringLiteral("dc_SendCommonEventInfoc"));
}

// "name key=value,..." with the per-machine login facts masked; the detail events of the
// engine are left out.
QStringList eventTextsSince(int first)
{
    // These three login fields differ from machine to machine, so their values are replaced by "*"
    // to keep the expected strings fixed.
    static const QStringList trio = {QStringLiteral("loginsdktype"),
                                     QStringLiteral("loginsdk_version"),
                                     QStringLiteral("logintype")};
    QStringList texts;
    const QList<QJsonObject> events = sentEvents();
    // Starting at `first` skips everything sent before the action under test.
    for (int i = first; i < events.size(); ++i) {
        const QString name = events.at(i).value(QStringLiteral("name")).toString();
        // Detail events come in numbers that depend on the engine, so they are dropped to keep the
        // comparisons exact.
        if (name == QLatin1String("login_diagnosistool_diagnosisdetail"))
            continue;
        QStringList pairs;
        // Each field is a two-element array, key then value; the fields stay in the order the
        // event carries them.
        for (const QJsonValue &pair : events.at(i).value(QStringLiteral("fields")).toArray()) {
            const QString key = pair.toArray().at(0).toString();
            pairs.append(
                key + QLatin1Char('=') +
                (trio.contains(key) ? QStringLiteral("*") : pair.toArray().at(1).toString()));
        }
        texts.append(name + QLatin1Char(' ') + pairs.join(QLatin1Char(',')));
    }
    return texts;
}

ContactDialog *contactDialog()
{
    // The contact dialog is a top-level widget, so it is found by scanning top-level widgets;
    // nullptr means it has not been built yet.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *dialog = qobject_cast<ContactDialog *>(widget))
            return dialog;
    }
    return nullptr;
}

// The masked login trio, in the order the events carry these keys (alphabetical, as
// closingRunsTheSilentPassAndStoresItsSummary confirms).
const char kTrioFields[] = "loginsdk_version=*,loginsdktype=*,logintype=*";

// Puts the masked trio between the fields that sort before it and those after it, e.g.
// "content=donewithissues," goes before the trio and nothing after.
QString trioEvent(const char *name, const QString &before, const QString &after = QString())
{
    return QLatin1String(name) + QLatin1Char(' ') + before + QLatin1String(kTrioFields) + after;
}

// Proxy repaired by itself, firewall left to the user.
const ToolRows kOneFixedOneLeft = {
    {ProxyDiagnosis, ProxyProblem_IEProxyOnly, ProxyMethod_SetIEProxy},
    {FireWallDiagnosis, FireWallProblem_DomainIsEnabled, FireWallMethod_Manual_Close},
};

// Holds its detect until the test lets it go, so that a run is still under way.
class GatedTool final : public KDiagnosisToolBase
{
public:
    // The semaphore belongs to the test; the tool only borrows it.
    explicit GatedTool(QSemaphore *gate)
        : m_gate(gate)
    {}
    KDiagnosisType type() const override { return ProxyDiagnosis; }
    KProblemType detect() override
    {
        // Blocks the detection worker until the test releases a permit, which keeps the run in
        // progress for as long as the test needs.
        m_gate->acquire();
        return ProxyProblem_IEProxyOnly;
    }
    KRepairType repair() override { return ProxyMethod_SetIEProxy; }

private:
    // Not owned: the test's semaphore must outlive every tool the factory builds.
    QSemaphore *m_gate;
};

// Receives what the window hands to the desktop's browser.
class BrowserStandIn : public QObject
{
    Q_OBJECT
public:
    // Every URL handed over, in order; tests check the count and the exact addresses.
    QList<QUrl> opened;
public slots:
    // Registered as a QDesktopServices URL handler, so openUrl calls for its schemes land here
    // instead of in a real browser.
    void open(const QUrl &url) { opened.append(url); }
};

} // namespace

// QTest::addColumn needs these types registered with the meta-type system to carry them in data
// rows.
Q_DECLARE_METATYPE(ToolRows)
Q_DECLARE_METATYPE(Geometries)
Q_DECLARE_METATYPE(Texts)

class TestMainWindow final : public QObject
{
    Q_OBJECT

private slots:
    // Run once before every test: loads the catalogue and sets the font.
    void initTestCase();
    // Run before each test function and each of its data rows.
    void init();
    // Run after each test function and each of its data rows.
    void cleanup();
    void formHasEveryWidget();
    void titleAndAutostart_data();
    void titleAndAutostart();
    void panelsGrowWithTheirProblems_data();
    void panelsGrowWithTheirProblems();
    void unfixedRowsGrowTheSectionDownToTheFooter();
    void repairedRowsGrowTheSectionForThreeOnly();
    void rediagnoseResetsEveryWidget();
    void actionsSendTheirEvents_data();
    void actionsSendTheirEvents();
    void contactDialogIsBuiltWhenFirstAskedFor();
    void solutionLinkOpensOnlyCheckedAddresses_data();
    void solutionLinkOpensOnlyCheckedAddresses();
    void feedbackButtonOpensTheFeedbackLink();
    void closingRunsTheSilentPassAndStoresItsSummary_data();
    void closingRunsTheSilentPassAndStoresItsSummary();
    void closingDuringARunWaitsForIt();
    void debugRepetition_data();
    void debugRepetition();
    void draggingMovesTheWindow();
    void spinnersEndWithTheirPhase();
    void keyboard();
    void tabReachesTheSolutionLink();
    void accessibleNames();

private:
    // Kept as a member so the installed translator lives as long as the tests.
    QTranslator m_translator;
};

// As the suite's home market sees the window: its catalogue, and the 9-point default font of
// its desktops, with which every text keeps the designed geometry (test_textfit measures larger
// fonts). The texts are translated once, when first used, so the catalogue goes in first.
void TestMainWindow::initTestCase()
{
    // Fails the whole test case at once if the catalogue is missing, because every text comparison
    // depends on it.
    QVERIFY(m_translator.load(QStringLiteral(":/translations/knimbrel_zh_CN")));
    QVERIFY(QCoreApplication::installTranslator(&m_translator));
    // Font metrics drive label sizes, so the designed geometry in the tests only holds at this
    // size.
    QFont font = QApplication::font();
    font.setPointSize(9);
    QApplication::setFont(font);
}

// A feedback configuration fetched a minute ago: the window has nothing to download.
void TestMainWindow::init()
{
    // A last update a minute old counts as recent, so the window skips fetching its feedback
    // configuration and uses these values.
    KNimbrelKitFeedBackCfgSettings feedback;
    feedback.setValue(QStringLiteral("lastupdate"),
                      QDateTime::currentDateTime().addSecs(-60).toString(Qt::TextDate));
    // The feedback button opens this address; feedbackButtonOpensTheFeedbackLink checks it with
    // the query stripped.
    feedback.setValue(QStringLiteral("defaulturl"),
                      QStringLiteral("https://feedback.example.com/pc"));
}

void TestMainWindow::cleanup()
{
    // Removing the whole group clears stored summaries and the debug switches set by
    // debugRepetition.
    tessrt::KPluginsSettings settings;
    settings.remove(QStringLiteral("knimbrel"));
}

void TestMainWindow::formHasEveryWidget()
{
    // No tools are needed: only the form as built is checked, before any run.
    const auto window = makeWindow({});
    const char *const names[] = {"centralwidget",
                                 "headerWidget",
                                 "closeButton",
                                 "label",
                                 "locaNetworkWidget",
                                 "localNeworkLabel",
                                 "localNetworkIcon",
                                 "localNetworkStatus",
                                 "localNetworkDetail",
                                 "systemEnvironmentWidget",
                                 "systemEnvironmentLabel",
                                 "systemEnvironmentIcon",
                                 "systemEnvironmentStatus",
                                 "systemEnvironmentDetail1",
                                 "systemEnvironmentDetail2",
                                 "systemEnvironmentDetail3",
                                 "orvoNetworkWidget",
                                 "orvoNetworkLabel",
                                 "orvoNetworkIcon",
                                 "orvoNetworkStatus",
                                 "orvoNetworkDetail1",
                                 "orvoNetworkDetail2",
                                 "orvoEnvironmentWidget",
                                 "orvoEnvironmentLabel",
                                 "orvoEnvironmentIcon",
                                 "orvoEnvironmentStatus",
                                 "orvoEnvironmentDetail1",
                                 "orvoEnvironmentDetail5",
                                 "startButton",
                                 "diagnosisStatusWidget",
                                 "diagnosisStatusLabel",
                                 "diagnosisStatusIcon",
                                 "noProblemWidget",
                                 "noProblemTitleLabel",
                                 "noProblemChildWidget",
                                 "noProblemChildIcon",
                                 "noProblemChildDetail",
                                 "successRepairWidget",
                                 "successRepairTitleLabel",
                                 "successRepairChildWidget",
                                 "noRepairWidget",
                                 "noRepairTitleLabel",
                                 "noRepairChildWidget",
                                 "noRepairChildIcon",
                                 "footWidget",
                                 "feedbackButton",
                                 "restartButton",
                                 "contactButton",
                                 "label_2"};
    // The name is the failure message, so a missing widget is reported by name.
    for (const char *name : names)
        QVERIFY2(child(*window, name), name);

    // The size and flags are fixed by the form: a frameless 260 x 590 window.
    QCOMPARE(window->size(), QSize(260, 590));
    QCOMPARE(window->windowFlags() & Qt::FramelessWindowHint, Qt::FramelessWindowHint);
    auto *start = child<QPushButton>(*window, "startButton");
    QCOMPARE(start->geometry(), QRect(80, 70, 100, 100));
    QCOMPARE(start->minimumSize(), QSize(100, 100));
    QCOMPARE(start->maximumSize(), QSize(100, 100));
    QCOMPARE(start->text(), QStringLiteral("开始\n检测"));
    QCOMPARE(child<QLabel>(*window, "localNetworkStatus")->maximumSize(), QSize(16, 16));
    QVERIFY(showsImage(child<QLabel>(*window, "orvoNetworkIcon"), ":/image/orvoNetworkIcon.png"));

    // The last raised section lies above all others.
    const QObjectList &layers = child(*window, "centralwidget")->children();
    // Children keep their stacking order, so the last child is drawn on top; a raise() left out
    // would put another section above the unfixed list.
    QCOMPARE(layers.last()->objectName(), QStringLiteral("noRepairWidget"));
    QCOMPARE(layers.at(layers.size() - 2)->objectName(), QStringLiteral("footWidget"));

    // The summary sections wait hidden until a run ends.
    window->showMainWindow();
    for (const char *name : {"localNetworkDetail", "noProblemWidget", "successRepairWidget",
                             "footWidget", "noRepairWidget"})
        QVERIFY2(!child(*window, name)->isVisible(), name);
    // Empty unfixed section: a 30-pixel title and a 20-pixel scroll area, 50 in all, at y 115.
    QCOMPARE(child(*window, "noRepairWidget")->geometry(), QRect(20, 115, 220, 50));
    QCOMPARE(child(*window, "noRepairWidget")->findChild<QScrollArea *>()->geometry(),
             QRect(0, 30, 220, 20));
}

void TestMainWindow::titleAndAutostart_data()
{
    // Window title used when no usable title is passed on the command line.
    const QString fallback = QString::fromUtf8("ORVO登录诊断工具1.0.0.12");
    const QString custom = QStringLiteral("诊断 Tool");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("autostart");
    QTest::newRow("defaults") << QStringList() << fallback << false;
    // Titles arrive Base64 encoded from UTF-8, so a title that mixes scripts survives the command
    // line.
    QTest::newRow("base64 title") << QStringList{QStringLiteral("/title=") +
                                                 QString::fromLatin1(custom.toUtf8().toBase64())}
                                  << custom << false;
    // A title that decodes to nothing falls back to the default title.
    QTest::newRow("title decoding to nothing")
        << QStringList{QStringLiteral("/title=!!!!")} << fallback << false;
    // Only "/plugin" without "/manualStart" starts a run by itself.
    QTest::newRow("plugin") << QStringList{QStringLiteral("/plugin")} << fallback << true;
    QTest::newRow("plugin started by hand")
        << QStringList{QStringLiteral("/plugin"), QStringLiteral("/manualStart")} << fallback
        << false;
}

void TestMainWindow::titleAndAutostart()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, title);
    QFETCH(bool, autostart);
    // Counted before the window exists, so an event sent during construction is caught.
    const int before = sentEvents().size();
    // One tool is enough; the autostart run must have something to diagnose.
    const auto window = makeWindow({{LocalNetworkDiagnosis}}, quickWatch(), arguments);
    QCOMPARE(window->windowTitle(), title);
    QCOMPARE(child<QLabel>(*window, "label")->text(), title);
    const QStringList autostartEvent = {
        QStringLiteral("login_diagnosistool_diagnose clickon=autostart,status=begindiagnosis")};
    // The autostart event carries no login trio, so it is compared as a plain string; without
    // autostart no event may be sent at all.
    QCOMPARE(eventTextsSince(before), autostart ? autostartEvent : QStringList());
}

void TestMainWindow::panelsGrowWithTheirProblems_data()
{
    QTest::addColumn<ToolRows>("tools");
    QTest::addColumn<Geometries>("geometries");
    QTest::addColumn<Texts>("texts");
    QTest::addColumn<QStringList>("warnings");

    // Every panel is 220 wide at x 20; only its top and height change.
    const auto rect = [](int y, int height) {
        return QRect(20, y, 220, height);
    };
    // Status icons are 16 x 16 at x 192 inside their panel; only the y changes.
    const auto status = [](int y) {
        return QRect(192, y, 16, 16);
    };

    // Panels stack with a 5-pixel gap: local network at 220 and 60 tall, so the next at 220 + 60 +
    // 5 = 285, then 285 + 80 + 5 = 370, then 370 + 80 + 5 = 455.
    QTest::newRow("problems in every panel")
        << ToolRows{{LocalNetworkDiagnosis, LocalNetworkProblem_Disabled},
                    {OrvoNetworkDiagnosis, OrvoNetworkProblem_OrvoUnconnectable},
                    {DnsDiagnosis, DnsProblem_DnsAbnormal},
                    {SslDiagnosis, SslProblem_ConnectError},
                    {ProtocolPolicyDiagnosis, ProtocolIPv6Detected},
                    {SecuritySoftwareDiagnosis, SecuritySoftwareProblem_Avp},
                    {SystemTimeDiagnosis, SystemTimeProblem_TimeError},
                    {FireWallDiagnosis},
                    {ProxyDiagnosis, ProxyProblem_AutoConfigURL},
                    {CloudServiceDiagnosis, CloudServiceProblem_NotRunning},
                    {CertificateDiagnosis, CertificateProblem_VerifyFailed},
                    {OrvoEnvironmentDiagnosis, OrvoEnvironmentProblem_VersionTooOld},
                    {PluginDiagnosis, PluginProblem_LumoRunIniEncrypted}}
        << Geometries{{QStringLiteral("locaNetworkWidget"), rect(220, 60)},
                      {QStringLiteral("localNetworkStatus"), status(33)},
                      // Four problems, two lines.
                      {QStringLiteral("orvoNetworkWidget"), rect(285, 80)},
                      {QStringLiteral("orvoNetworkStatus"), status(52)},
                      {QStringLiteral("systemEnvironmentWidget"), rect(370, 80)},
                      {QStringLiteral("systemEnvironmentStatus"), status(33)},
                      {QStringLiteral("orvoEnvironmentWidget"), rect(455, 140)},
                      {QStringLiteral("orvoEnvironmentStatus"), status(33)}}
        << Texts{{QStringLiteral("orvoNetworkDetail1"),
                  bullet(OrvoNetworkProblem_OrvoUnconnectable)},
                 {QStringLiteral("orvoNetworkDetail2"), QString::fromUtf8("• DNS异常")},
                 {QStringLiteral("systemEnvironmentDetail1"), bullet(SecuritySoftwareProblem_Avp)},
                 {QStringLiteral("systemEnvironmentDetail2"), bullet(SystemTimeProblem_TimeError)},
                 {QStringLiteral("systemEnvironmentDetail3"), QString()},
                 {QStringLiteral("orvoEnvironmentDetail1"), bullet(ProxyProblem_AutoConfigURL)},
                 {QStringLiteral("orvoEnvironmentDetail3"),
                  bullet(CertificateProblem_VerifyFailed)},
                 {QStringLiteral("orvoEnvironmentDetail5"),
                  bullet(PluginProblem_LumoRunIniEncrypted)}}
        << QStringList{QStringLiteral("localNetworkStatus"), QStringLiteral("orvoNetworkStatus"),
                       QStringLiteral("systemEnvironmentStatus"),
                       QStringLiteral("orvoEnvironmentStatus")};

    // A repaired DNS problem still counts as a problem in its panel: orvo network is 80 tall with
    // two lines, so the next panel starts at 265 + 80 + 5 = 350.
    QTest::newRow("two problems in one panel")
        << ToolRows{{LocalNetworkDiagnosis},
                    {OrvoNetworkDiagnosis, OrvoNetworkProblem_CdnUnconnectable},
                    {DnsDiagnosis, DnsProblem_DnsRegeditAbnormal, DnsMethod_ResetDnsRegedit},
                    {SystemTimeDiagnosis},
                    {ProxyDiagnosis}}
        << Geometries{{QStringLiteral("locaNetworkWidget"), rect(220, 40)},
                      {QStringLiteral("localNetworkStatus"), status(13)},
                      {QStringLiteral("orvoNetworkWidget"), rect(265, 80)},
                      {QStringLiteral("orvoNetworkStatus"), status(52)},
                      {QStringLiteral("systemEnvironmentWidget"), rect(350, 40)},
                      {QStringLiteral("systemEnvironmentStatus"), status(13)},
                      {QStringLiteral("orvoEnvironmentWidget"), rect(395, 40)},
                      {QStringLiteral("orvoEnvironmentStatus"), status(13)}}
        << Texts{{QStringLiteral("orvoNetworkDetail1"),
                  bullet(OrvoNetworkProblem_CdnUnconnectable)},
                 {QStringLiteral("orvoNetworkDetail2"), bullet(DnsProblem_DnsRegeditAbnormal)},
                 {QStringLiteral("systemEnvironmentDetail1"), QString()}}
        << QStringList{QStringLiteral("orvoNetworkStatus")};

    // With no problem each panel stays 40 tall, 45 apart from 220, and the no-problem summary is
    // placed at y 100.
    QTest::newRow("no problem")
        << ToolRows{{LocalNetworkDiagnosis}, {DnsDiagnosis}, {FireWallDiagnosis}, {PluginDiagnosis}}
        << Geometries{{QStringLiteral("locaNetworkWidget"), rect(220, 40)},
                      {QStringLiteral("orvoNetworkWidget"), rect(265, 40)},
                      {QStringLiteral("systemEnvironmentWidget"), rect(310, 40)},
                      {QStringLiteral("orvoEnvironmentWidget"), rect(355, 40)},
                      {QStringLiteral("noProblemWidget"), QRect(0, 100, 261, 191)},
                      {QStringLiteral("diagnosisStatusWidget"), QRect(20, 50, 250, 40)}}
        << Texts{{QStringLiteral("orvoNetworkDetail1"), QString()}} << QStringList();
}

void TestMainWindow::panelsGrowWithTheirProblems()
{
    QFETCH(ToolRows, tools);
    QFETCH(Geometries, geometries);
    QFETCH(Texts, texts);
    QFETCH(QStringList, warnings);
    // Each data row builds its own window, so no state carries over between rows.
    const auto window = makeWindow(tools);
    window->showMainWindow();
    QVERIFY(runToSummary(*window));

    // Names come from the data, so findChild is called directly with a QString key.
    for (auto it = geometries.cbegin(); it != geometries.cend(); ++it)
        QCOMPARE(window->findChild<QWidget *>(it.key())->geometry(), it.value());
    for (auto it = texts.cbegin(); it != texts.cend(); ++it)
        QCOMPARE(window->findChild<QLabel *>(it.key())->text(), it.value());
    // Each panel must show the warning icon when named in `warnings` and the success icon
    // otherwise.
    for (const char *name : {"localNetworkStatus", "orvoNetworkStatus", "systemEnvironmentStatus",
                             "orvoEnvironmentStatus"}) {
        const bool warned = warnings.contains(QLatin1String(name));
        QVERIFY2(showsImage(child<QLabel>(*window, name),
                            warned ? ":/image/warning16px.png" : ":/image/success16px.png"),
                 name);
    }
    // isVisibleTo the panel, because the panel itself is hidden once the summary replaces it.
    QCOMPARE(child(*window, "localNetworkDetail")->isVisibleTo(child(*window, "locaNetworkWidget")),
             warnings.contains(QStringLiteral("localNetworkStatus")));
    // The summary replaces the panels and the start button.
    QVERIFY(!child(*window, "startButton")->isVisible());
    QVERIFY(!child(*window, "orvoNetworkWidget")->isVisible());
    // The no-problem summary only shows when no panel warned.
    QCOMPARE(child(*window, "noProblemWidget")->isVisible(), warnings.isEmpty());
    QVERIFY(showsImage(child<QLabel>(*window, "diagnosisStatusIcon"),
                       warnings.isEmpty() ? ":/image/greenSuccess24px.png"
                                          : ":/image/whiteSuccess24px.png"));
}

void TestMainWindow::unfixedRowsGrowTheSectionDownToTheFooter()
{
    // Eight unfixed issues, one more than the section can show without scrolling.
    const ToolRows tools = {
        {LocalNetworkDiagnosis, LocalNetworkProblem_Disabled,
         LocalNetworMethodk_CheckNetworkSettings},
        {OrvoNetworkDiagnosis, OrvoNetworkProblem_OrvoUnconnectable,
         OrvoNetworkMethod_ViewSolution},
        {DnsDiagnosis, DnsProblem_DnsAbnormal, DnsMethod_Manual_Reset},
        {ProxyDiagnosis, ProxyProblem_UnknownProblem, ProxyMethod_Manual_CheckProxy},
        {SecuritySoftwareDiagnosis, SecuritySoftwareProblem_Avp,
         SecuritySoftwareMethod_LocalSolved},
        {SystemTimeDiagnosis, SystemTimeProblem_TimeError, NoMethod},
        {FireWallDiagnosis, FireWallProblem_PublicIsEnabled, FireWallMethod_Manual_Close},
        {CloudServiceDiagnosis, CloudServiceProblem_WndAbnormal,
         CloudServiceMethod_Manaul_RestartComputer}};
    const auto window = makeWindow(tools);
    window->showMainWindow();
    // Counted after show, so only events from the run and its summary are checked.
    const int before = sentEvents().size();
    QVERIFY(runToSummary(*window));

    // findChildren makes no promise about screen order, so the rows are sorted by y before
    // positions are checked.
    QList<KUnfixedIssueWidget *> rows = window->findChildren<KUnfixedIssueWidget *>();
    QCOMPARE(rows.size(), 8);
    std::sort(rows.begin(), rows.end(),
              [](const QWidget *a, const QWidget *b) { return a->y() < b->y(); });
    for (int i = 0; i < rows.size(); ++i) {
        // Rows are 52 apart after a 6-pixel top margin: row 3 (i = 2) sits at y 6 + 104 = 110.
        QCOMPARE(rows.at(i)->pos(), QPoint(0, 6 + 52 * i));
        QVERIFY(rows.at(i)->isVisible());
    }
    // Records come in repair order, so the last diagnosis is the first row.
    QCOMPARE(rows.first()->findChildren<QLabel *>().first()->text(),
             QStringLiteral("1. ") +
                 KDiagnosisTranslate::instance().problemText(CloudServiceProblem_WndAbnormal));

    // Rows 1-6 grow the section by 52 each (bottom 165 -> 477); the seventh would cross 490,
    // so the bottom stays at 490, and the final trim takes 18.
    QWidget *section = child(*window, "noRepairWidget");
    QVERIFY(section->isVisible());
    // 490 - 115 - 18 = 357 tall; the scroll area below is 30 less, 327.
    QCOMPARE(section->geometry(), QRect(20, 115, 220, 490 - 115 - 18));
    QCOMPARE(section->findChild<QScrollArea *>()->geometry(), QRect(0, 30, 220, 490 - 115 - 48));
    // The content keeps its full height of 8 x 52 = 416, taller than the area, so the last rows
    // scroll.
    QCOMPARE(rows.first()->parentWidget()->height(), 8 * 52);
    // The count is inserted between two translated pieces, so the expected text is built from the
    // same pieces.
    QCOMPARE(child<QLabel>(*window, "noRepairTitleLabel")->text(),
             mainWindowText("there are still") + QLatin1Char('8') +
                 mainWindowText("issues that need to be fixed manually"));
    QVERIFY(!child(*window, "successRepairWidget")->isVisible());
    // contains rather than an exact list, because the run also sends its start event.
    QVERIFY(eventTextsSince(before).contains(
        trioEvent("login_diagnosistool_show", QStringLiteral("content=donewithissues,"))));
}

void TestMainWindow::repairedRowsGrowTheSectionForThreeOnly()
{
    // Five repairs succeed and the firewall problem is left to the user.
    const ToolRows tools = {
        {DnsDiagnosis, DnsProblem_DnsRegeditAbnormal, DnsMethod_ResetDnsRegedit},
        {ProxyDiagnosis, ProxyProblem_LoginProxyInvalid, ProxyMethod_ClearLoginProxy},
        {SystemTimeDiagnosis, SystemTimeProblem_TimeError, SystemTimeMethod_AdjustTime},
        {FireWallDiagnosis, FireWallProblem_DomainIsEnabled, FireWallMethod_Manual_Close},
        {CloudServiceDiagnosis, CloudServiceProblem_NotRunning,
         CloudServiceMethod_RestartCloudService},
        {PluginDiagnosis, PluginProblem_LumoRunIniEncrypted, PluginMethod_ResetPluginDir}};
    const auto window = makeWindow(tools);
    window->showMainWindow();
    QVERIFY(runToSummary(*window));

    // 50 + 3 x 26 - 12: the fourth and fifth rows scroll.
    QWidget *section = child(*window, "successRepairWidget");
    QVERIFY(section->isVisible());
    // 50 + 3 x 26 - 12 = 116 tall; the scroll area is 30 shorter, 86.
    QCOMPARE(section->geometry(), QRect(20, 115, 220, 116));
    QCOMPARE(section->findChild<QScrollArea *>()->geometry(), QRect(0, 30, 220, 86));
    QWidget *content = child(*window, "successRepairChildWidget");
    // The content keeps all five rows: 6 + 5 x 26 = 136.
    QCOMPARE(content->height(), 6 + 5 * 26);
    QCOMPARE(child<QLabel>(*window, "successRepairTitleLabel")->text(),
             QString::fromUtf8("成功修复了5个问题"));

    // Repair records come last diagnosis first, so the plugin repair is row 1 and DNS row 5.
    const KRepairType expected[] = {
        PluginMethod_ResetPluginDir, CloudServiceMethod_RestartCloudService,
        SystemTimeMethod_AdjustTime, ProxyMethod_ClearLoginProxy, DnsMethod_ResetDnsRegedit};
    // Only direct children, so labels nested deeper are not counted as rows.
    QList<QLabel *> labels = content->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    QCOMPARE(labels.size(), 5);
    std::sort(labels.begin(), labels.end(),
              [](const QWidget *a, const QWidget *b) { return a->y() < b->y(); });
    for (int k = 1; k <= 5; ++k) {
        // Rows start at y 10 and are 26 apart: row 3 sits at 12, 62.
        QCOMPARE(labels.at(k - 1)->pos(), QPoint(12, 10 + 26 * (k - 1)));
        QCOMPARE(labels.at(k - 1)->text(),
                 QString::number(k) + QStringLiteral(". ") +
                     KDiagnosisTranslate::instance().repairText(expected[k - 1]));
    }
    // The unfixed section moves below: 115 + 3 x 26 + 60, one row tall.
    QCOMPARE(child(*window, "noRepairWidget")->geometry(), QRect(20, 253, 220, 50 + 52 - 18));
    QCOMPARE(window->findChildren<KUnfixedIssueWidget *>().size(), 1);
}

void TestMainWindow::rediagnoseResetsEveryWidget()
{
    // Mixes a warning panel, a manual issue and two repairs, so every section has content to
    // reset.
    const ToolRows tools = {
        {LocalNetworkDiagnosis, LocalNetworkProblem_Disabled},
        {DnsDiagnosis, DnsProblem_DnsAbnormal, DnsMethod_Manual_Reset},
        {SystemTimeDiagnosis, SystemTimeProblem_TimeError, SystemTimeMethod_AdjustTime},
        {ProxyDiagnosis, ProxyProblem_IEProxyOnly, ProxyMethod_SetIEProxy}};
    const auto window = makeWindow(tools);
    window->showMainWindow();
    QVERIFY(runToSummary(*window));
    QVERIFY(!window->findChildren<KUnfixedIssueWidget *>().isEmpty());

    // Re-diagnose must put every widget back to its state before the first run.
    child<QPushButton>(*window, "restartButton")->click();

    auto *start = child<QPushButton>(*window, "startButton");
    QVERIFY(start->isVisible());
    QVERIFY(start->isEnabled());
    QCOMPARE(start->text(), mainWindowText("start"));
    QVERIFY(window->findChildren<KUnfixedIssueWidget *>().isEmpty());
    QVERIFY(child(*window, "successRepairChildWidget")->findChildren<QLabel *>().isEmpty());
    for (const char *name : {"noProblemWidget", "footWidget", "successRepairWidget",
                             "noRepairWidget", "localNetworkDetail"})
        QVERIFY2(!child(*window, name)->isVisible(), name);
    // Hidden summary sections go back to their form geometry.
    QCOMPARE(child(*window, "noProblemWidget")->geometry(), QRect(0, 400, 261, 191));
    QCOMPARE(child(*window, "successRepairWidget")->geometry(), QRect(20, 115, 220, 50));
    QCOMPARE(child(*window, "noRepairWidget")->geometry(), QRect(20, 115, 220, 50));
    QCOMPARE(child(*window, "diagnosisStatusWidget")->geometry(), QRect(20, 170, 250, 40));
    QCOMPARE(child(*window, "diagnosisStatusIcon")->geometry(), QRect(0, 10, 24, 24));
    QCOMPARE(child(*window, "diagnosisStatusLabel")->geometry(), QRect(30, 10, 211, 24));
    QVERIFY(child<QLabel>(*window, "diagnosisStatusLabel")->text().isEmpty());

    // The status icons go back to where the form puts them, level with the panels' icons.
    const struct
    {
        const char *panel;
        const char *status;
        int y;
        int statusY;
    } panels[] = {{"locaNetworkWidget", "localNetworkStatus", 220, 13},
                  {"orvoNetworkWidget", "orvoNetworkStatus", 265, 12},
                  {"systemEnvironmentWidget", "systemEnvironmentStatus", 310, 13},
                  {"orvoEnvironmentWidget", "orvoEnvironmentStatus", 355, 13}};
    for (const auto &panel : panels) {
        QVERIFY2(child(*window, panel.panel)->isVisible(), panel.panel);
        QCOMPARE(child(*window, panel.panel)->geometry(), QRect(20, panel.y, 220, 40));
        auto *status = child<QLabel>(*window, panel.status);
        QCOMPARE(status->geometry(), QRect(192, panel.statusY, 16, 16));
        // An empty pixmap means neither a spinner frame nor a result icon is left behind.
        QVERIFY(status->pixmap().isNull());
    }
    for (const char *name :
         {"orvoNetworkDetail1", "systemEnvironmentDetail1", "orvoEnvironmentDetail1"})
        QVERIFY2(child<QLabel>(*window, name)->text().isEmpty(), name);

    // The next run starts from the reset view and ends in a summary again.
    QVERIFY(runToSummary(*window));
    QCOMPARE(window->findChildren<KUnfixedIssueWidget *>().size(), 2);
    // The local network panel grows again to 60 for its warning line.
    QCOMPARE(child(*window, "locaNetworkWidget")->geometry(), QRect(20, 220, 220, 60));
}

void TestMainWindow::actionsSendTheirEvents_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("afterRun");
    QTest::addColumn<QStringList>("events");

    // Builds a diagnose event with the click source before the trio and the status after it.
    const auto diagnose = [](const char *clickOn, const char *status) {
        return trioEvent("login_diagnosistool_diagnose",
                         QStringLiteral("clickon=%1,").arg(QLatin1String(clickOn)),
                         QStringLiteral(",status=%1").arg(QLatin1String(status)));
    };
    const QString beginShow =
        trioEvent("login_diagnosistool_show", QStringLiteral("content=begindiagnosis,"));

    // A show event needs no button; showing the window again sends the begin-diagnosis show event.
    QTest::newRow("show") << "show" << false << QStringList{beginShow};
    QTest::newRow("start and summary")
        << "run" << false
        << QStringList{
               QStringLiteral("login_diagnosistool_diagnose clickon=start,status=begindiagnosis"),
               trioEvent("login_diagnosistool_show", QStringLiteral("content=donewithissues,"))};
    // Re-diagnose reports the click with the status of the run just ended, then the show event of
    // the fresh view.
    QTest::newRow("rediagnose") << "restartButton" << true
                                << QStringList{diagnose("rediagnose", "donewithissues"), beginShow};
    // The feedback event lists the unfixed firewall problem; the rest of its fields are compared
    // as fixed values.
    QTest::newRow("feedback")
        << "feedbackButton" << true
        << QStringList{diagnose("feedback", "donewithissues"),
                       trioEvent("login_diagnosistool_feedback", QStringLiteral("count=1,"),
                                 QStringLiteral(",result=-999,source=Unknown,"
                                                "unsolved=FireWallProblem_DomainIsEnabled,"
                                                "version=CustomerService"))};
    QTest::newRow("contact") << "contactButton" << true
                             << QStringList{diagnose("contact", "donewithissues")};
    // The copy actions live in the contact dialog, and their object names double as the data
    // values.
    QTest::newRow("copy e-mail") << "copyEmailButton" << true
                                 << QStringList{diagnose("copyemail", "donewithissues")};
    QTest::newRow("copy public account")
        << "copyWeChatButton" << true << QStringList{diagnose("copyqq", "donewithissues")};
    QTest::newRow("copy hot line")
        << "copyPhoneButton" << true << QStringList{diagnose("copyhotline", "donewithissues")};
}

void TestMainWindow::actionsSendTheirEvents()
{
    QFETCH(QString, action);
    QFETCH(bool, afterRun);
    QFETCH(QStringList, events);
    // kOneFixedOneLeft always leaves the firewall problem, so the status in every after-run event
    // is "donewithissues".
    const auto window = makeWindow(kOneFixedOneLeft);
    window->showMainWindow();
    if (afterRun)
        QVERIFY(runToSummary(*window));
    // Counted after any setup run, so only events from the action itself are checked.
    const int before = sentEvents().size();

    if (action == QLatin1String("show")) {
        window->showMainWindow();
    } else if (action == QLatin1String("run")) {
        QVERIFY(runToSummary(*window));
    } else if (action.startsWith(QLatin1String("copy"))) {
        // The dialog has to be opened first, which sends its own contact event; the count taken
        // afterwards leaves that event out.
        child<QPushButton>(*window, "contactButton")->click();
        QVERIFY(contactDialog()->isVisible());
        const int afterContact = sentEvents().size();
        // The dialog's buttons are looked up by the action name, e.g. "copyPhoneButton".
        contactDialog()->findChild<QPushButton *>(action)->click();
        QCOMPARE(eventTextsSince(afterContact), events);
        return;
    } else {
        window->findChild<QPushButton *>(action)->click();
    }
    QCOMPARE(eventTextsSince(before), events);
    // Besides its event, the contact button must show the dialog.
    if (action == QLatin1String("contactButton"))
        QVERIFY(contactDialog()->isVisible());
}

void TestMainWindow::contactDialogIsBuiltWhenFirstAskedFor()
{
    const auto window = makeWindow(kOneFixedOneLeft);
    window->showMainWindow();
    QVERIFY(runToSummary(*window));
    // The dialog is built on first use, not with the window.
    QVERIFY(!contactDialog());

    child<QPushButton>(*window, "contactButton")->click();
    ContactDialog *dialog = contactDialog();
    QVERIFY(dialog && dialog->isVisible());
    // Closing to the background hides the dialog with the window; asked again, it is the same.
    child<QPushButton>(*window, "closeButton")->click();
    QVERIFY(!dialog->isVisible());
    child<QPushButton>(*window, "contactButton")->click();
    // Asking again reuses the dialog rather than building a second one.
    QCOMPARE(contactDialog(), dialog);
    QVERIFY(dialog->isVisible());
}

void TestMainWindow::solutionLinkOpensOnlyCheckedAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("reported");
    QTest::addColumn<bool>("opened");
    // An empty address sends no event and opens nothing.
    QTest::newRow("empty address") << QString() << false << false;
    QTest::newRow("help-desk page") << "https://help.example.com/firewall" << true << true;
    // A script address is still reported as a click but never handed to the URL handler.
    QTest::newRow("script address") << "javascript:alert(1)" << true << false;
}

void TestMainWindow::solutionLinkOpensOnlyCheckedAddresses()
{
    QFETCH(QString, address);
    QFETCH(bool, reported);
    QFETCH(bool, opened);
    BrowserStandIn browser;
    // Handlers for both schemes, so a script address the window did hand on would be recorded and
    // fail the test.
    for (const char *scheme : {"https", "javascript"})
        QDesktopServices::setUrlHandler(QLatin1String(scheme), &browser, "open");
    const auto window = makeWindow(kOneFixedOneLeft);
    window->showMainWindow();
    QVERIFY(runToSummary(*window));
    const int before = sentEvents().size();

    // Called directly, as if the row's link were clicked with this address.
    window->findChild<KUnfixedIssueWidget *>()->onLinkActivated(address);

    // Unset before any comparison: a failing QCOMPARE returns at once, which would otherwise leave
    // the handler pointing at the destroyed local object.
    for (const char *scheme : {"https", "javascript"})
        QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    // Solution links carry neither the login facts nor anything else.
    const QStringList expected = {QStringLiteral(
        "login_diagnosistool_diagnose clickon=FireWallMethod_Manual_Close,status=donewithissues")};
    QCOMPARE(eventTextsSince(before), reported ? expected : QStringList());
    // The opened list must hold exactly the given address, or nothing.
    QCOMPARE(browser.opened, opened ? QList<QUrl>{QUrl(address)} : QList<QUrl>());
}

void TestMainWindow::feedbackButtonOpensTheFeedbackLink()
{
    BrowserStandIn browser;
    // Only https is needed: the feedback address uses it.
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    const auto window = makeWindow(kOneFixedOneLeft);
    window->showMainWindow();
    QVERIFY(runToSummary(*window));

    child<QPushButton>(*window, "feedbackButton")->click();

    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    // Exactly one URL is handed over per click.
    QCOMPARE(browser.opened.size(), 1);
    const QUrl link = browser.opened.first();
    // Without its query the link is the configured default address from init.
    QCOMPARE(link.toString(QUrl::RemoveQuery), QStringLiteral("https://feedback.example.com/pc"));
    const QUrlQuery query(link);
    QCOMPARE(query.queryItemValue(QStringLiteral("ext")),
             QStringLiteral("FireWallProblem_DomainIsEnabled"));
    // Five values joined with "|"; the last three are the login facts of this machine.
    const QStringList unitIds = {QStringLiteral("Unknown"), QStringLiteral("Unknown"),
                                 suitefacts::loginSdkType(), suitefacts::loginSdkVersion(),
                                 suitefacts::loginType()};
    // FullyDecoded so the "|" separators compare as characters, not percent escapes.
    QCOMPARE(query.queryItemValue(QStringLiteral("unit_id"), QUrl::FullyDecoded),
             unitIds.join(QLatin1Char('|')));
    // Only the shape is fixed, 32 lowercase hex digits; the value differs per machine.
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$"))
                .match(query.queryItemValue(QStringLiteral("app_hdid")))
                .hasMatch());
}

void TestMainWindow::closingRunsTheSilentPassAndStoresItsSummary_data()
{
    QTest::addColumn<bool>("visibleRunFirst");
    QTest::addColumn<bool>("loginMutexHeld");
    QTest::addColumn<int>("limitMs");
    QTest::addColumn<Texts>("stored");

    // Problem names joined by "|", sorted by name, so the firewall comes before the proxy.
    const QString both = QStringLiteral("FireWallProblem_DomainIsEnabled|ProxyProblem_IEProxyOnly");
    // The silent pass only detects, so both problems stay unsolved and nothing was repaired.
    const Texts common = {{QStringLiteral("source"), QStringLiteral("Unknown")},
                          {QStringLiteral("version"), QStringLiteral("CustomerService")},
                          {QStringLiteral("result"), QStringLiteral("donewithissues")},
                          {QStringLiteral("diagnosis_version"), QStringLiteral("1.0.0.12")},
                          {QStringLiteral("detail_first"), both},
                          {QStringLiteral("detail"), both},
                          {QStringLiteral("solved"), QString()},
                          {QStringLiteral("unsolved"), both},
                          {QStringLiteral("repair"), QString()}};
    // Each row differs only in login outcome and run count; every other field is shared.
    const auto with = [&common](const char *init, const char *status, const char *count) {
        Texts texts = common;
        texts.insert(QStringLiteral("init_status"), QLatin1String(init));
        texts.insert(QStringLiteral("status"), QLatin1String(status));
        texts.insert(QStringLiteral("count"), QLatin1String(count));
        return texts;
    };
    // Closing without a visible run: the silent pass is the first run, so count is 1 and the login
    // status is unknown.
    QTest::newRow("closed before any run") << false << false << 60000 << with("", "unknown", "1");
    // After a visible run the silent pass is run 2; the held named mutex goes with a completed
    // login.
    QTest::newRow("login completed") << true << true << 60000 << with("login", "loginsuccess", "2");
    // A limit of 0 ms ends the watch at once and records the login as failed.
    QTest::newRow("login watch ran out") << true << false << 0 << with("", "loginfailed", "2");
}

void TestMainWindow::closingRunsTheSilentPassAndStoresItsSummary()
{
    QFETCH(bool, visibleRunFirst);
    QFETCH(bool, loginMutexHeld);
    QFETCH(int, limitMs);
    QFETCH(Texts, stored);
    // Held only for this test's duration; it is released when the pointer goes out of scope.
    std::unique_ptr<platform::NamedMutex> loginMutex;
    if (loginMutexHeld) {
        loginMutex = platform::NamedMutex::create("__#_LUMO LOGIN STATUS KEY_#__", false);
        QVERIFY(loginMutex);
    }
    // isLoginDone is left at its default here, so the watch uses the window's own login check.
    MainWindow2::LoginWatch watch;
    watch.limitMs = limitMs;
    watch.intervalMs = 10;
    const auto window = makeWindow(kOneFixedOneLeft, watch);
    window->showMainWindow();
    if (visibleRunFirst)
        QVERIFY(runToSummary(*window));
    // Counted before close, so only the silent pass's summary is found.
    const int before = sentEvents().size();

    child<QPushButton>(*window, "closeButton")->click();
    // The close button hides the window to the background; the silent pass keeps running.
    QVERIFY(!window->isVisible());
    // Collects summary events sent since `before`, by name.
    const auto summaries = [before] {
        QList<QJsonObject> found;
        for (const QJsonObject &event : sentEvents().mid(before)) {
            if (event.value(QStringLiteral("name")) ==
                QLatin1String("login_diagnosistool_diagnosissummary"))
                found.append(event);
        }
        return found;
    };
    // Exactly one summary must arrive within 30 seconds.
    QTRY_COMPARE_WITH_TIMEOUT(summaries().size(), 1, 30000);
    const QJsonObject summary = summaries().first();
    // The numeric part of the summary is a fixed array.
    QCOMPARE(summary.value(QStringLiteral("ints")).toArray(), QJsonArray({0, 0, 1000, 0}));

    tessrt::KPluginsSettings settings;
    settings.beginGroup(QStringLiteral("knimbrel"));
    QStringList expectedEventFields;
    // Every expected key must be stored with its value; each pair also becomes an expected event
    // field.
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        QCOMPARE(settings.value(it.key()).toString(), it.value());
        expectedEventFields.append(it.key() + QLatin1Char('=') + it.value());
    }
    const QString launchId = settings.value(QStringLiteral("launch_id")).toString();
    QVERIFY(!launchId.isEmpty());
    QCOMPARE(settings.value(QStringLiteral("uac_status")).toString(), telemetry::uacStatus());
    QVERIFY(QDateTime::fromString(settings.value(QStringLiteral("update_time")).toString(),
                                  Qt::TextDate)
                .isValid());
    // Besides the expected keys only launch_id, uac_status and update_time may be stored, 3 more.
    QCOMPARE(settings.childKeys().size(), stored.size() + 3);

    // The event carries launch_id and uac_status but not update_time.
    expectedEventFields << QStringLiteral("launch_id=") + launchId
                        << QStringLiteral("uac_status=") + telemetry::uacStatus();
    // Every stored key but the time, plus the login facts.
    QStringList eventFields;
    QStringList trio;
    // The login fields are compared by key only, since their values differ per machine; all other
    // fields are compared as "key=value".
    for (const QJsonValue &pair : summary.value(QStringLiteral("fields")).toArray()) {
        const QString key = pair.toArray().at(0).toString();
        if (key.startsWith(QLatin1String("login")))
            trio.append(key);
        else
            eventFields.append(key + QLatin1Char('=') + pair.toArray().at(1).toString());
    }
    QCOMPARE(trio, QStringList({QStringLiteral("loginsdk_version"), QStringLiteral("loginsdktype"),
                                QStringLiteral("logintype")}));
    // eventFields is compared unsorted, so the event must already carry its fields in this sorted
    // order.
    std::sort(expectedEventFields.begin(), expectedEventFields.end());
    QCOMPARE(eventFields, expectedEventFields);
}

void TestMainWindow::closingDuringARunWaitsForIt()
{
    QSemaphore gate;
    // The login is done from the first tick, so only the running run can hold back the silent
    // pass.
    MainWindow2::LoginWatch watch = quickWatch();
    watch.isLoginDone = [] {
        return true;
    };
    // Built on the stack with its own factory, so every run gets a GatedTool sharing one
    // semaphore.
    MainWindow2 window(
        [&gate] {
            return std::vector<std::shared_ptr<KDiagnosisToolBase>>{
                std::make_shared<GatedTool>(&gate)};
        },
        watch, KLaunchParameters({QStringLiteral("nimbrel-detect")}, QString()));
    window.showMainWindow();
    const int before = sentEvents().size();
    // Start and close right away, while the visible run is still blocked in detect.
    child<QPushButton>(window, "startButton")->click();
    child<QPushButton>(window, "closeButton")->click();
    // The login outcome is known at the first tick; the silent pass must wait for the run.
    QTest::qWait(100);
    // Two permits: one for the visible run's detect and one for the silent pass's.
    gate.release(2);

    // Exactly one summary, sent only once both runs have finished.
    QTRY_VERIFY_WITH_TIMEOUT(
        eventTextsSince(before).filter(QStringLiteral("diagnosissummary")).size() == 1, 30000);
    tessrt::KPluginsSettings settings;
    QCOMPARE(settings.value(QStringLiteral("knimbrel/status")).toString(),
             QStringLiteral("loginsuccess"));
    // Count 2 shows the silent pass ran after the visible run instead of in its place.
    QCOMPARE(settings.value(QStringLiteral("knimbrel/count")).toString(), QStringLiteral("2"));
    QCOMPARE(settings.value(QStringLiteral("knimbrel/detail_first")).toString(),
             QStringLiteral("ProxyProblem_IEProxyOnly"));
}

void TestMainWindow::debugRepetition_data()
{
    QTest::addColumn<ToolRows>("tools");
    QTest::addColumn<int>("untilCount");
    QTest::addColumn<QString>("untilProblem");
    QTest::addColumn<int>("runs");
    const ToolRows problem = {
        {FireWallDiagnosis, FireWallProblem_DomainIsEnabled, FireWallMethod_Manual_Close}};
    // An until_count of 1 allows only the first run.
    QTest::newRow("count 1 never repeats") << problem << 1 << QString() << 1;
    QTest::newRow("count 3 runs three times") << problem << 3 << QString() << 3;
    // A run whose problems include any name in the "|" separated stop list ends the repetition
    // after run 1.
    QTest::newRow("stop problem found")
        << problem << 3 << QStringLiteral("DnsProblem_DnsAbnormal|FireWallProblem_DomainIsEnabled")
        << 1;
    // An empty stop list matches no problem, yet with no problem found the repetition still stops
    // after one run.
    QTest::newRow("no problem matches the empty stop list")
        << ToolRows{{FireWallDiagnosis}} << 3 << QString() << 1;
}

void TestMainWindow::debugRepetition()
{
    QFETCH(ToolRows, tools);
    QFETCH(int, untilCount);
    QFETCH(QString, untilProblem);
    QFETCH(int, runs);
    {
        // Scoped so the settings object writes its values before the window reads them.
        tessrt::KPluginsSettings settings;
        settings.setValue(QStringLiteral("knimbrel/debug/enable"), true);
        settings.setValue(QStringLiteral("knimbrel/debug/until_count"), untilCount);
        settings.setValue(QStringLiteral("knimbrel/debug/until_problem"), untilProblem);
    }
    const auto window = makeWindow(tools);
    window->showMainWindow();
    const int before = sentEvents().size();

    // A repeated run resets the view at once, so the footer shows only after the last run.
    QVERIFY(runToSummary(*window));
    const QStringList events = eventTextsSince(before);
    // Each run starts with a start event, and each repeat sends a rediagnose event first, so n
    // runs give n starts and n - 1 rediagnoses.
    QCOMPARE(events.filter(QStringLiteral("clickon=start,")).size(), runs);
    QCOMPARE(events.filter(QStringLiteral("clickon=rediagnose,")).size(), runs - 1);
}

void TestMainWindow::draggingMovesTheWindow()
{
    // No tools: dragging needs no run.
    const auto window = makeWindow({});
    window->showMainWindow();
    window->move(100, 100);
    // The frame's top-left, which the window moves by the mouse delta.
    const QPoint start = window->frameGeometry().topLeft();
    // Builds each event with both the local and the global position; the window moves by the
    // change in the global position.
    const auto send = [&window](QEvent::Type type, const QPoint &global) {
        QMouseEvent event(type, window->mapFromGlobal(global), global, Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
        QApplication::sendEvent(window.get(), &event);
    };
    // Press at (10, 10) and move to (40, 25) from the corner: the window moves by (30, 15).
    send(QEvent::MouseButtonPress, start + QPoint(10, 10));
    send(QEvent::MouseMove, start + QPoint(40, 25));
    QCOMPARE(window->frameGeometry().topLeft(), start + QPoint(30, 15));
    send(QEvent::MouseButtonRelease, start + QPoint(40, 25));
    // After release a move must not drag the window any further.
    send(QEvent::MouseMove, start + QPoint(90, 90));
    QCOMPARE(window->frameGeometry().topLeft(), start + QPoint(30, 15));
}

int main(int argc, char *argv[])
{
    // Created before the application so it outlives the application and every test.
    TemporaryStores stores;
    QApplication app(argc, argv);
    // Registered before any test runs, before any window is built.
    registerDiagnosisMetaTypes();
    TestMainWindow test;
    // Lets QTest resolve data files relative to this source file.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_mainwindow.moc"

// A panel whose diagnoses never report shows its final state when detection ends, and no
// spinner outlives its run: after re-diagnose the panels wait without icons until the next
// start.
void TestMainWindow::spinnersEndWithTheirPhase()
{
    // Slots are called directly, with no tools, so each phase begins exactly when the test says.
    const auto window = makeWindow({});
    window->showMainWindow();
    // Panels 1 to 3 report; panel 4 (orvo environment) never reports.
    window->onDiagnosisStart();
    window->onPanelFinished(1, {});
    window->onPanelFinished(2, {DnsProblem_DnsAbnormal});
    window->onPanelFinished(3, {});
    // The repair phase ends detection, so the silent panel must show its final state.
    window->onRepairPhaseStart();
    // Long enough for several turns of a spinner still running.
    QTest::qWait(400);
    auto *lastStatus = child<QLabel>(*window, "orvoEnvironmentStatus");
    // A panel that never reported ends with the success icon.
    QVERIFY(showsImage(lastStatus, ":/image/success16px.png"));
    QVERIFY(showsImage(child<QLabel>(*window, "orvoNetworkStatus"), ":/image/warning16px.png"));

    // A run that ends without a repair phase, then re-diagnose.
    window->rece_restart_button_clicked();
    window->onDiagnosisStart();
    window->onPanelFinished(1, {});
    // The run ends with no result, straight after one panel reported.
    window->onRunFinished({});
    window->rece_restart_button_clicked();
    QTest::qWait(400);
    // No spinner may still be turning, and no result icon may remain.
    for (const char *name : {"localNetworkStatus", "orvoNetworkStatus", "systemEnvironmentStatus",
                             "orvoEnvironmentStatus"})
        QVERIFY2(child<QLabel>(*window, name)->pixmap().isNull(), name);
}

// Enter starts a run, Esc closes the window to the background as the close button does.
void TestMainWindow::keyboard()
{
    const auto window = makeWindow(kOneFixedOneLeft);
    window->showMainWindow();
    const int before = sentEvents().size();
    // Return on the window acts as the start button.
    QTest::keyClick(window.get(), Qt::Key_Return);
    QVERIFY(
        QTest::qWaitFor([&window] { return child(*window, "footWidget")->isVisible(); }, 30000));
    // The first event after the key must be the start click, as if the button had been pressed.
    QCOMPARE(eventTextsSince(before).first(),
             QStringLiteral("login_diagnosistool_diagnose clickon=start,status=begindiagnosis"));

    child<QPushButton>(*window, "contactButton")->click();
    QVERIFY(contactDialog()->isVisible());
    // Escape hides the window, and the open contact dialog with it, as the close button does.
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QVERIFY(!window->isVisible());
    QVERIFY(!contactDialog()->isVisible());
}

// The solution links take part in the Tab order, and Enter on one opens it.
void TestMainWindow::tabReachesTheSolutionLink()
{
    BrowserStandIn browser;
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &browser, "open");
    const auto window = makeWindow(kOneFixedOneLeft);
    window->showMainWindow();
    QVERIFY(runToSummary(*window));
    // Key clicks only move focus in the active window, so activation is awaited first.
    QApplication::setActiveWindow(window.get());
    QVERIFY(QTest::qWaitForWindowActive(window.get()));

    // Tab goes to the row's sentence, then to the link in it.
    auto *row = window->findChild<KUnfixedIssueWidget *>();
    // A link in a QLabel has keyboard focus when the label inside the row has focus and shows
    // selected text.
    const auto onLink = [row] {
        auto *label = qobject_cast<QLabel *>(QApplication::focusWidget());
        return label && row->isAncestorOf(label) && label->hasSelectedText();
    };
    // At most 20 Tabs, so a link outside the Tab order ends the loop and fails the next check
    // instead of looping forever.
    for (int tab = 0; tab < 20 && !onLink(); ++tab) {
        // Tab goes to the focused widget, or to the window while nothing has focus yet.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(),
                        Qt::Key_Tab);
    }
    QVERIFY(onLink());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    // Unset before comparing, so a failing check does not leave the handler on the local object.
    QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    QCOMPARE(browser.opened.size(), 1);
    // Enter opened the row's link, recognized by the id it carries.
    QVERIFY(browser.opened.first().toString().contains(QStringLiteral("id=138")));
}

// Every button, icon and row says what it is; a panel's status icon says whether its check
// passed or found problems.
void TestMainWindow::accessibleNames()
{
    const auto window = makeWindow(kOneFixedOneLeft);
    window->showMainWindow();
    // Panels 2 and 3 report, panel 4 is left checking.
    window->onDiagnosisStart();
    window->onPanelFinished(2, {});
    window->onPanelFinished(3, {FireWallProblem_DomainIsEnabled});
    // Each status name is the panel's label text, then ": ", then the translated state.
    const QString network = child<QLabel>(*window, "orvoNetworkLabel")->text();
    const QString system = child<QLabel>(*window, "systemEnvironmentLabel")->text();
    QCOMPARE(accessibleName(child(*window, "orvoNetworkStatus")),
             network + QStringLiteral(": ") + mainWindowText("passed"));
    QCOMPARE(accessibleName(child(*window, "systemEnvironmentStatus")),
             system + QStringLiteral(": ") + mainWindowText("problems found"));
    QCOMPARE(accessibleName(child(*window, "orvoEnvironmentStatus")),
             child<QLabel>(*window, "orvoEnvironmentLabel")->text() + QStringLiteral(": ") +
                 mainWindowText("checking"));

    // Re-diagnose, then a full run, so every button, icon and unfixed row exists.
    window->rece_restart_button_clicked();
    QVERIFY(runToSummary(*window));
    QList<QWidget *> named;
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>())
        named.append(button);
    // Only labels that show a picture and are visible in the window count as icons.
    for (QLabel *label : window->findChildren<QLabel *>()) {
        if (!label->pixmap().isNull() && label->isVisibleTo(window.get()))
            named.append(label);
    }
    // Each unfixed row and all its labels must be named.
    for (KUnfixedIssueWidget *row : window->findChildren<KUnfixedIssueWidget *>()) {
        named.append(row);
        for (QLabel *label : row->findChildren<QLabel *>())
            named.append(label);
    }
    // The object name is the failure message, so the unnamed widget is reported.
    for (QWidget *widget : named)
        QVERIFY2(!accessibleName(widget).isEmpty(), qPrintable(widget->objectName()));
}
