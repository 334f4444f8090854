/*
 * Tests the window helpers against an Xvfb X server started once for the whole test case.
 * Simulators started through SuiteSim open windows of the kinds named by "--window" arguments,
 * such as visible, hidden, owned or without a pid. The tests check what
 * platform::window::topLevelWindows lists, which window findTopWindowByProcessName and
 * findOtherInstanceWindow pick, and when setForegroundWindow succeeds.
 * followsWindowManagerStacking pretends to be a window manager by setting root properties with
 * xprop, and a scope guard removes them because later tests expect none. NoDisplay removes DISPLAY
 * for one scope to show that no display means no windows.
 */
#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTest>

#include "host/kelevation.h"
#include "host/kwindowutils.h"
#include "platform/topwindows.h"
#include "tests/common/suitesim.h"
#include "tests/common/xvfbserver.h"

namespace {

const QString kSuiteName = QStringLiteral("orvo.exe");

// The facts the window list gives for one window; a null handle when it is not listed.
platform::window::TopLevelWindow listed(windowutils::WindowHandle handle)
{
    // Scans the whole list and returns a default TopLevelWindow, whose handle and pid tests
    // compare with 0, when the handle is absent.
    for (const platform::window::TopLevelWindow &window : platform::window::topLevelWindows()) {
        if (window.handle == handle)
            return window;
    }
    return {};
}

// The topmost visible, unowned window of the process.
windowutils::WindowHandle mainWindowOf(quint32 pid)
{
    for (const platform::window::TopLevelWindow &window : platform::window::topLevelWindows()) {
        // A window qualifies only when it has the pid, is visible and has no owner, the same facts
        // findsFirstQualifyingWindow checks on what the finder returns.
        if (window.pid == pid && window.visible && window.owner == 0)
            return window.handle;
    }
    return 0;
}

QStringList windowArguments(const QStringList &kinds)
{
    // E.g. {"visible", "hidden"} becomes "--window visible --window hidden".
    QStringList arguments;
    for (const QString &kind : kinds)
        arguments << QStringLiteral("--window") << kind;
    return arguments;
}

// Runs xprop on the test's display; true when it succeeded.
bool xprop(const QStringList &arguments)
{
    // QProcess hands on this process's environment, DISPLAY included, so xprop reaches the test's
    // display.
    QProcess process;
    process.start(QStringLiteral("xprop"), arguments);
    // A 10 s time-out, a crash or a nonzero exit all count as failure.
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Removes DISPLAY for as long as it lives, as for an offscreen or Wayland session.
class NoDisplay
{
public:
    // The value is saved before it is removed, so the destructor can put it back.
    NoDisplay()
        : m_display(qgetenv("DISPLAY"))
    {
        qunsetenv("DISPLAY");
    }
    ~NoDisplay() { qputenv("DISPLAY", m_display); }
    // Copying is disabled, so exactly one destructor restores DISPLAY.
    NoDisplay(const NoDisplay &) = delete;
    NoDisplay &operator=(const NoDisplay &) = delete;

private:
    QByteArray m_display;
};

} // namespace

class TestWindows final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void findsFirstQualifyingWindow_data();
    void findsFirstQualifyingWindow();
    void takesTopmostCopyAndRaisesAnother();
    void vanishedWindowIsNotListedOrRaised();
    void followsWindowManagerStacking();
    void windowOfGoneProcessMatchesNoName();
    void findsOtherInstanceByOwnFileName_data();
    void findsOtherInstanceByOwnFileName();
    void withoutDisplayThereAreNoWindows();

private:
    // The environment is read at each call, so a DISPLAY set in this process is passed on to the
    // simulators.
    QProcessEnvironment simEnvironment() const { return QProcessEnvironment::systemEnvironment(); }

    // Started in initTestCase and stopped in cleanupTestCase, so every test shares this one
    // server.
    XvfbServer m_xvfb;
};

void TestWindows::initTestCase()
{
    // A skip in initTestCase skips every test of the case.
    if (!XvfbServer::isInstalled())
        QSKIP("Xvfb is not installed");
    QVERIFY2(m_xvfb.start(), "Xvfb did not report its display");
}

void TestWindows::cleanupTestCase()
{
    m_xvfb.stop();
}

void TestWindows::findsFirstQualifyingWindow_data()
{
    QTest::addColumn<QStringList>("kinds"); // bottom to top
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("found");

    const QString visible = QStringLiteral("visible");
    const QString hidden = QStringLiteral("hidden");
    const QString owned = QStringLiteral("owned");
    const QString nopid = QStringLiteral("nopid");
    QTest::newRow("visible") << QStringList{visible} << kSuiteName << true;
    QTest::newRow("only hidden") << QStringList{hidden} << kSuiteName << false;
    QTest::newRow("only owned") << QStringList{owned} << kSuiteName << false;
    QTest::newRow("only without pid") << QStringList{nopid} << kSuiteName << false;
    // The hidden window lies on top but is passed over for the visible one below it.
    QTest::newRow("hidden above visible") << QStringList{visible, hidden} << kSuiteName << true;
    QTest::newRow("owned and pid-less above visible")
        << QStringList{visible, owned, nopid} << kSuiteName << true;
    // Names match case-sensitively and only as a whole file name.
    QTest::newRow("name in other case")
        << QStringList{visible} << QStringLiteral("ORVO.exe") << false;
    QTest::newRow("name prefix") << QStringList{visible} << QStringLiteral("orvo") << false;
}

void TestWindows::findsFirstQualifyingWindow()
{
    QFETCH(QStringList, kinds);
    QFETCH(QString, name);
    QFETCH(bool, found);

    SuiteSim sim;
    const quint32 pid = sim.start(kSuiteName, windowArguments(kinds), simEnvironment());
    QVERIFY(pid != 0);
    const windowutils::WindowHandle handle = windowutils::findTopWindowByProcessName(name);
    if (!found) {
        QCOMPARE(handle, windowutils::WindowHandle(0));
        return;
    }
    // The window found must belong to the simulator, and be visible and unowned.
    const platform::window::TopLevelWindow window = listed(handle);
    QCOMPARE(window.pid, pid);
    QVERIFY(window.visible);
    QCOMPARE(window.owner, platform::window::Handle(0));
}

void TestWindows::takesTopmostCopyAndRaisesAnother()
{
    SuiteSim sim;
    const QStringList arguments = windowArguments({QStringLiteral("visible")});
    const quint32 lower = sim.start(kSuiteName, arguments, simEnvironment());
    const quint32 upper = sim.start(kSuiteName, arguments, simEnvironment());
    QVERIFY(lower != 0 && upper != 0);
    // Of two copies, the one started later lies on top and is found first.
    QCOMPARE(listed(windowutils::findTopWindowByProcessName(kSuiteName)).pid, upper);

    const windowutils::WindowHandle lowerWindow = mainWindowOf(lower);
    QVERIFY(lowerWindow != 0);
    // After the lower copy is raised it is the one found; raising handle 0 must fail.
    QVERIFY(windowutils::setForegroundWindow(lowerWindow));
    QCOMPARE(windowutils::findTopWindowByProcessName(kSuiteName), lowerWindow);
    QVERIFY(!windowutils::setForegroundWindow(0));
}

void TestWindows::vanishedWindowIsNotListedOrRaised()
{
    SuiteSim sim;
    const quint32 pid =
        sim.start(kSuiteName, windowArguments({QStringLiteral("visible")}), simEnvironment());
    QVERIFY(pid != 0);
    const windowutils::WindowHandle window = mainWindowOf(pid);
    QVERIFY(window != 0);
    sim.process(pid)->kill();
    QVERIFY(sim.process(pid)->waitForFinished(10000));
    // The server destroys the windows once it notices the closed connection.
    QTRY_COMPARE_WITH_TIMEOUT(listed(window).handle, platform::window::Handle(0), 10000);
    // Once the window is destroyed, raising it fails and no window matches the name.
    QVERIFY(!windowutils::setForegroundWindow(window));
    QCOMPARE(windowutils::findTopWindowByProcessName(kSuiteName), windowutils::WindowHandle(0));
}

// A window manager lists its clients on the root; a stand-in announces itself through the
// check window and orders the two copies against their real stacking.
void TestWindows::followsWindowManagerStacking()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
        QSKIP("xprop is not installed");
    SuiteSim sim;
    const QStringList arguments = windowArguments({QStringLiteral("visible")});
    const quint32 lower = sim.start(kSuiteName, arguments, simEnvironment());
    const quint32 upper = sim.start(kSuiteName, arguments, simEnvironment());
    QVERIFY(lower != 0 && upper != 0);
    // Handles are written as decimal text, the form xprop's "32c" values take.
    const QString lowerWindow = QString::number(mainWindowOf(lower));
    const QString upperWindow = QString::number(mainWindowOf(upper));

    const QString root = QStringLiteral("-root");
    const QString set = QStringLiteral("-set");
    const QString format = QStringLiteral("-f");
    const QString check = QStringLiteral("_NET_SUPPORTING_WM_CHECK");
    const QString stacking = QStringLiteral("_NET_CLIENT_LIST_STACKING");
    const QString cardinals = QStringLiteral("32c");
    const QString id = QStringLiteral("-id");
    const QString remove = QStringLiteral("-remove");
    // Later tests run without a window manager.
    const auto cleanup = qScopeGuard([&] {
        xprop({root, remove, check});
        xprop({root, remove, stacking});
    });
    // _NET_CLIENT_LIST_STACKING is ordered bottom to top under EWMH, so this claims the lower copy
    // lies on top, the reverse of the real stacking.
    QVERIFY(xprop({root, format, stacking, cardinals, set, stacking,
                   upperWindow + QLatin1Char(',') + lowerWindow}));
    // As EWMH asks, the check window names itself both on the root and on itself; the lower copy's
    // window serves as that window.
    QVERIFY(xprop({root, format, check, cardinals, set, check, lowerWindow}));
    QVERIFY(xprop({id, lowerWindow, format, check, cardinals, set, check, lowerWindow}));

    const std::vector<platform::window::TopLevelWindow> windows =
        platform::window::topLevelWindows();
    QCOMPARE(windows.size(), std::size_t(2));
    // The listing puts the topmost window first, so the manager's order comes back reversed, and
    // the lower copy is then found.
    QCOMPARE(QString::number(windows[0].handle), lowerWindow);
    QCOMPARE(QString::number(windows[1].handle), upperWindow);
    QCOMPARE(listed(windowutils::findTopWindowByProcessName(kSuiteName)).pid, lower);
    // The manager is asked to raise it; the window is not raised behind its back.
    QVERIFY(windowutils::setForegroundWindow(mainWindowOf(lower)));

    // A manager that quit leaves its list behind; the check window no longer answers, and the
    // real stacking shows again.
    QVERIFY(xprop({id, lowerWindow, remove, check}));
    QCOMPARE(listed(windowutils::findTopWindowByProcessName(kSuiteName)).pid, upper);
}

// A pid that names no running process (a remote client's, or a stale one) gives no name; the
// empty name must not match it.
void TestWindows::windowOfGoneProcessMatchesNoName()
{
    if (QStandardPaths::findExecutable(QStringLiteral("xprop")).isEmpty())
        QSKIP("xprop is not installed");
    SuiteSim sim;
    QVERIFY(sim.start(kSuiteName, windowArguments({QStringLiteral("nopid")}), simEnvironment()));
    windowutils::WindowHandle window = 0;
    for (const platform::window::TopLevelWindow &listedWindow :
         platform::window::topLevelWindows()) {
        // The last visible window without a pid in the list is taken.
        if (listedWindow.pid == 0 && listedWindow.visible)
            window = listedWindow.handle;
    }
    QVERIFY(window != 0);
    const QString pid = QStringLiteral("_NET_WM_PID");
    // 2147483647 is the largest signed 32-bit value.
    QVERIFY(
        xprop({QStringLiteral("-id"), QString::number(window), QStringLiteral("-f"), pid,
               QStringLiteral("32c"), QStringLiteral("-set"), pid, QStringLiteral("2147483647")}));
    QCOMPARE(listed(window).pid, 2147483647u);
    QCOMPARE(windowutils::findTopWindowByProcessName(QString()), windowutils::WindowHandle(0));
}

void TestWindows::findsOtherInstanceByOwnFileName_data()
{
    // findOtherInstanceWindow looks for another process run under this executable's file name, so
    // the simulator is started under the same name.
    const QString ownName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("found");

    QTest::newRow("visible copy") << ownName << QStringLiteral("visible") << true;
    // A first copy closed to the background lets a second window open.
    QTest::newRow("hidden copy") << ownName << QStringLiteral("hidden") << false;
    // A copy under a changed file name must not be matched.
    QTest::newRow("copy under another file name")
        << ownName + QStringLiteral("-renamed") << QStringLiteral("visible") << false;
}

void TestWindows::findsOtherInstanceByOwnFileName()
{
    QFETCH(QString, fileName);
    QFETCH(QString, kind);
    QFETCH(bool, found);

    SuiteSim sim;
    const quint32 pid = sim.start(fileName, windowArguments({kind}), simEnvironment());
    QVERIFY(pid != 0);
    const windowutils::WindowHandle window = findOtherInstanceWindow();
    if (found)
        QCOMPARE(listed(window).pid, pid);
    else
        QCOMPARE(window, windowutils::WindowHandle(0));
}

void TestWindows::withoutDisplayThereAreNoWindows()
{
    const QString ownName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    SuiteSim sim;
    const quint32 pid =
        sim.start(ownName, windowArguments({QStringLiteral("visible")}), simEnvironment());
    QVERIFY(pid != 0);
    // The window must be found while DISPLAY is still set, so the empty results below come only
    // from the missing display.
    const windowutils::WindowHandle window = findOtherInstanceWindow();
    QVERIFY(window != 0);

    // DISPLAY stays unset until the function returns, and it is restored even when a check below
    // fails and returns early.
    const NoDisplay noDisplay;
    QVERIFY(platform::window::topLevelWindows().empty());
    QCOMPARE(windowutils::findTopWindowByProcessName(ownName), windowutils::WindowHandle(0));
    QCOMPARE(findOtherInstanceWindow(), windowutils::WindowHandle(0));
    // Even a handle known to be valid cannot be raised without a display.
    QVERIFY(!windowutils::setForegroundWindow(window));
}

QTEST_GUILESS_MAIN(TestWindows)

#include "test_windows.moc"
