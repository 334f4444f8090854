#include <cstdint>
#include <cstdlib>
#include <memory>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <xcb/xcb.h>

#include "host/kwindowutils.h"
#include "platform/registrystore.h"
#include "tests/app/isolatedprogram.h"
#include "tests/common/temporarystores.h"
#include "tests/common/xvfbserver.h"

namespace {

namespace registry = platform::registry;

const QString kProgram = QStringLiteral(NIMBREL_DETECT_PATH);
const QString kProgramName = QStringLiteral("nimbrel-detect");
const QString kRunEvent = QStringLiteral("login_diagnosistool_run");
const QString kShowEvent = QStringLiteral("login_diagnosistool_show");
const char kAccountLibraryKey[] = "Software\\Quenlow\\Office\\6.0\\plugins\\zorizavuvuz";
const char kUserInfoKey[] = "Software\\Quenlow\\orvocloud\\userinfo";
const int kWindowWaitMs = 30000;

QStringList runResults(const IsolatedProgram &program)
{
    QStringList results;
    for (const QJsonObject &event : program.eventsNamed(kRunEvent))
        results.append(IsolatedProgram::field(event, QStringLiteral("result")) + QLatin1Char('/') +
                       IsolatedProgram::field(event, QStringLiteral("except")));
    return results;
}

QString lastShownStatus(const IsolatedProgram &program)
{
    const QList<QJsonObject> shows = program.eventsNamed(kShowEvent);
    return shows.isEmpty() ? QString()
                           : IsolatedProgram::field(shows.last(), QStringLiteral("content"));
}

// The window's pixels as the X server shows them; null when they cannot be read.
QImage grabWindow(windowutils::WindowHandle window)
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    QImage image;
    const auto id = static_cast<xcb_window_t>(window);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    std::unique_ptr<xcb_get_geometry_reply_t, decltype(&std::free)> geometry(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, id), nullptr), std::free);
    std::unique_ptr<xcb_translate_coordinates_reply_t, decltype(&std::free)> origin(
        xcb_translate_coordinates_reply(
            connection, xcb_translate_coordinates(connection, id, root, 0, 0), nullptr),
        std::free);
    if (geometry && origin) {
        std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> pixels(
            xcb_get_image_reply(connection,
                                xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, root,
                                              origin->dst_x, origin->dst_y, geometry->width,
                                              geometry->height, ~0u),
                                nullptr),
            std::free);
        // A 24-bit screen keeps each pixel in 32 bits, as QImage's RGB32 does.
        if (pixels && pixels->depth == 24) {
            image = QImage(xcb_get_image_data(pixels.get()), geometry->width, geometry->height,
                           QImage::Format_RGB32)
                        .copy();
        }
    }
    xcb_disconnect(connection);
    return image;
}

int colourCount(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4)
            colours.insert(image.pixel(x, y));
    }
    return colours.size();
}

} // namespace

// The real program with its window, on an X server of the test's own.
class TestWindowApp final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void secondStartOnlyRaisesTheFirstWindow();
    void windowLoadsNoGlDriver();
    void accountLibrarySwitch_data();
    void accountLibrarySwitch();
    void startClickShowsSummary_data();
    void startClickShowsSummary();

private:
    TemporaryStores m_stores;
    XvfbServer m_xvfb;
};

void TestWindowApp::initTestCase()
{
    if (!IsolatedProgram::isAvailable())
        QSKIP("no private network namespace can be made here");
    if (!XvfbServer::isInstalled())
        QSKIP("Xvfb is not installed");
    QVERIFY2(m_xvfb.start(QStringList{QStringLiteral("-screen"), QStringLiteral("0"),
                                      QStringLiteral("640x720x24")}),
             "Xvfb did not report its display");
}

void TestWindowApp::cleanupTestCase()
{
    m_xvfb.stop();
}

void TestWindowApp::secondStartOnlyRaisesTheFirstWindow()
{
    IsolatedProgram first;
    first.start(kProgram, {}, QStringLiteral("xcb"));
    QTRY_VERIFY_WITH_TIMEOUT(windowutils::findTopWindowByProcessName(kProgramName) != 0,
                             kWindowWaitMs);
    // The events that carry the login facts may follow the window by the time the facts take.
    QTRY_COMPARE_WITH_TIMEOUT(runResults(first), QStringList{QStringLiteral("success/none")},
                              kWindowWaitMs);

    IsolatedProgram second;
    second.start(kProgram, {}, QStringLiteral("xcb"));
    QVERIFY(second.process().waitForFinished(kWindowWaitMs));
    QCOMPARE(second.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.process().exitCode(), 0);
    QCOMPARE(runResults(second), QStringList{QStringLiteral("failed/duplication")});
    const QJsonObject duplicate = second.eventsNamed(kRunEvent).first();
    for (const char *key : {"source", "version", "loginsdktype", "loginsdk_version", "logintype"})
        QVERIFY2(!IsolatedProgram::field(duplicate, QLatin1String(key)).isEmpty(), key);
    QCOMPARE(first.process().state(), QProcess::Running);

    // Another file name is another program as far as the rule goes.
    QTemporaryDir folder;
    const QString renamed = folder.filePath(QStringLiteral("nimbrel-detect-copy"));
    QVERIFY(QFile::copy(kProgram, renamed));
    QVERIFY(QFile::copy(QFileInfo(kProgram).dir().filePath(QStringLiteral("libvedide.so")),
                        folder.filePath(QStringLiteral("libvedide.so"))));
    IsolatedProgram copy;
    copy.start(renamed, {}, QStringLiteral("xcb"));
    QTRY_VERIFY_WITH_TIMEOUT(
        windowutils::findTopWindowByProcessName(QStringLiteral("nimbrel-detect-copy")) != 0,
        kWindowWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(runResults(copy), QStringList{QStringLiteral("success/none")},
                              kWindowWaitMs);
    QCOMPARE(copy.process().state(), QProcess::Running);
}

void TestWindowApp::windowLoadsNoGlDriver()
{
    // A copy killed by the test before may leave its window for a moment.
    QTRY_VERIFY_WITH_TIMEOUT(windowutils::findTopWindowByProcessName(kProgramName) == 0,
                             kWindowWaitMs);
    IsolatedProgram program;
    program.start(kProgram, {}, QStringLiteral("xcb"));
    QTRY_VERIFY_WITH_TIMEOUT(windowutils::findTopWindowByProcessName(kProgramName) != 0,
                             kWindowWaitMs);
    QFile maps(QStringLiteral("/proc/%1/maps").arg(program.process().processId()));
    QVERIFY(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    QVERIFY(mapped.contains("libQt5XcbQpa"));
    // Each of Qt's X11 GL integrations, plug-ins of this folder, loads a GL driver.
    QVERIFY(!mapped.contains("/xcbglintegrations/"));
}

void TestWindowApp::accountLibrarySwitch_data()
{
    QTest::addColumn<int>("accountLibrary"); // -1: not set
    QTest::addColumn<bool>("kept");

    QTest::newRow("switched off") << 0 << false;
    QTest::newRow("switched on") << 1 << true;
    QTest::newRow("not set") << -1 << true;
}

void TestWindowApp::accountLibrarySwitch()
{
    QFETCH(int, accountLibrary);
    QFETCH(bool, kept);

    registry::deleteValue(registry::Root::HKCU, kAccountLibraryKey, "isLoadSdk_Enable");
    if (accountLibrary >= 0) {
        QVERIFY(registry::writeValue(registry::Root::HKCU, kAccountLibraryKey, "isLoadSdk_Enable",
                                     std::uint32_t(accountLibrary)));
    }
    QVERIFY(registry::writeValue(registry::Root::HKCU, kUserInfoKey, "forceLoginState",
                                 std::uint32_t(1)));

    // The window is not what is looked at here, so it needs no X server.
    IsolatedProgram program;
    program.start(kProgram, {}, QStringLiteral("offscreen"));
    // The run event follows the start-up work.
    QTRY_VERIFY_WITH_TIMEOUT(!program.eventsNamed(kRunEvent).isEmpty(), kWindowWaitMs);
    QCOMPARE(registry::readValue(registry::Root::HKCU, kUserInfoKey, "forceLoginState").has_value(),
             kept);
}

// The title the window manager sees (_NET_WM_NAME), as xprop prints it.
static QString windowTitle(windowutils::WindowHandle window)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(window), QStringLiteral("_NET_WM_NAME")});
    xprop.waitForFinished(10000);
    return QString::fromUtf8(xprop.readAllStandardOutput());
}

// The program's visible window on the test's X server, found by its title: in the healthy lab
// the program runs in a process namespace of its own, where its process ids are not the test's.
static windowutils::WindowHandle labWindow()
{
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                   QStringLiteral("--name"), QStringLiteral("ORVO")});
    xdotool.waitForFinished(10000);
    return QString::fromLatin1(xdotool.readAllStandardOutput())
        .section(QLatin1Char('\n'), 0, 0)
        .toULongLong();
}

// Whether this machine can make the healthy lab: root, for its mounts and addresses.
static bool healthyLabAvailable()
{
    return QProcess::execute(QStringLiteral("unshare"), {QStringLiteral("-n"), QStringLiteral("-m"),
                                                         QStringLiteral("true")}) == 0;
}

void TestWindowApp::startClickShowsSummary_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("healthy");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("screenshot");

    // As users of the suite's home market and English-speaking users see it: the catalogue
    // for the locale is embedded.
    const QString chinese = QString::fromUtf8("ORVO\xe7\x99\xbb\xe5\xbd\x95");
    const QString english = QStringLiteral("ORVO sign-in");
    // Without any network the local network is found disabled, which the user must fix.
    QTest::newRow("dead network, Chinese") << "zh_CN.UTF-8" << chinese << false << "donewithissues"
                                           << "dead-network-zh_CN";
    QTest::newRow("dead network, English") << "en_US.UTF-8" << english << false << "donewithissues"
                                           << "dead-network-en";
    QTest::newRow("healthy lab, Chinese") << "zh_CN.UTF-8" << chinese << true << "donewithnoissue"
                                          << "healthy-lab-zh_CN";
    QTest::newRow("healthy lab, English") << "en_US.UTF-8" << english << true << "donewithnoissue"
                                          << "healthy-lab-en";
}

void TestWindowApp::startClickShowsSummary()
{
    QFETCH(QString, locale);
    QFETCH(QString, title);
    QFETCH(bool, healthy);
    QFETCH(QString, summary);
    QFETCH(QString, screenshot);
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty())
        QSKIP("xdotool is not installed");
    if (healthy && !healthyLabAvailable())
        QSKIP("the healthy lab needs root");
    // A copy killed by the test before may leave its window for a moment; it would count as
    // another instance.
    QTRY_VERIFY_WITH_TIMEOUT(labWindow() == 0, kWindowWaitMs);
    QTemporaryDir lab;
    QStringList launcher = {QStringLiteral("unshare"), QStringLiteral("-n")};
    if (healthy) {
        launcher = QStringList{
            QStringLiteral(NIMBREL_HEALTHY_LAB), lab.path(), QStringLiteral(NIMBREL_SUITE_WRITER),
            QStringLiteral(NIMBREL_CHECKSUM_WRITER), QStringLiteral(NIMBREL_SUITESIM_PATH)};
    }
    IsolatedProgram program;
    program.start(kProgram, {}, QStringLiteral("xcb"), locale, launcher);
    windowutils::WindowHandle window = 0;
    QTRY_VERIFY_WITH_TIMEOUT((window = labWindow()) != 0, kWindowWaitMs);
    QTRY_COMPARE_WITH_TIMEOUT(lastShownStatus(program), QStringLiteral("begindiagnosis"),
                              kWindowWaitMs);
    QVERIFY(windowTitle(window).contains(title));
    QTest::qWait(500);
    const QString folder = QStringLiteral(NIMBREL_SCREENSHOT_DIR "/");
    QVERIFY(grabWindow(window).save(folder + screenshot + QStringLiteral("-start.png")));

    // The middle of the round start button.
    QTRY_VERIFY_WITH_TIMEOUT(
        QProcess::execute(QStringLiteral("xdotool"),
                          {QStringLiteral("mousemove"), QStringLiteral("--window"),
                           QString::number(window), QStringLiteral("130"), QStringLiteral("120"),
                           QStringLiteral("click"), QStringLiteral("1")}) == 0 &&
            !program.eventsNamed(QStringLiteral("login_diagnosistool_diagnose")).isEmpty(),
        kWindowWaitMs);
    QTRY_VERIFY_WITH_TIMEOUT(lastShownStatus(program).startsWith(QLatin1String("donewith")), 90000);

    // The summary is painted after its event is sent; nothing outside tells when.
    QTest::qWait(500);
    const QImage shot = grabWindow(window);
    QCOMPARE(shot.size(), QSize(260, 590));
    QVERIFY(colourCount(shot) > 2);
    QVERIFY(shot.save(folder + screenshot + QStringLiteral("-summary.png")));
    QCOMPARE(lastShownStatus(program), summary);
}

QTEST_GUILESS_MAIN(TestWindowApp)
#include "test_windowapp.moc"
