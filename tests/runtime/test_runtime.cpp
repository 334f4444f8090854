/*
 * Qt Test suite for the runtime layer. It covers URL filtering in KProcess::checkUrl, detached
 * process launching, the elevated shell-execute path, reading install facts through
 * KCommonSettings, and the per-application translation registry. Settings written here land in the
 * temporary stores held by m_stores, which initTestCase checks before anything else runs.
 * Translation tests set the default QLocale before installing a catalogue and put it back to C
 * afterwards, so every row and test starts from the same locale. Installs and uninstalls are keyed
 * by catalogue name plus a function address used as the owner token.
 */
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

#include "runtime/kapptranslators.h"
#include "runtime/kcommonsettings.h"
#include "runtime/kcoreapplication.h"
#include "runtime/kdirs.h"
#include "runtime/kinfo.h"
#include "runtime/kprocess.h"
#include "runtime/kproduct.h"
#include "runtime/kshellexecute.h"
#include "tests/common/temporarystores.h"

using tessrt::ksafe::KProcess;

namespace {

// Only the addresses of these two functions matter: they are distinct owner tokens for
// installPluginTranslation and uninstallPluginTranslation, and the bodies never run.
void translationToken() {}
void otherToken() {}

} // namespace

class TestRuntime final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void checkUrl_data();
    void checkUrl();
    void startDetachRunsProgramAndGivesItsPid();
    void startDetachReportsMissingProgram();
    void elevatedLaunchFails();

    void suiteFactsComeFromCommonSettings();
    void suiteFactsEmptyWhenUnknown();

    void translatorRegistryBelongsToApplication();
    void installsCatalogueForLocale_data();
    void installsCatalogueForLocale();
    void onlyInstallingTokenUninstalls();

private:
    // Temporary storage that backs settings during the run; suiteFactsComeFromCommonSettings
    // expects the home directory to sit under its "data/..." path.
    TemporaryStores m_stores;
};

void TestRuntime::initTestCase()
{
    // When initTestCase fails, QtTest skips every remaining test, so no test runs without valid
    // stores.
    QVERIFY(m_stores.isValid());
}

void TestRuntime::checkUrl_data()
{
    // Only http and https addresses with a host after two slashes pass. Any other scheme,
    // surrounding or inner whitespace, or a malformed percent escape such as %zz is rejected.
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("allowed");

    QTest::newRow("http") << QStringLiteral("http://example.com") << true;
    QTest::newRow("https with port, path, query, fragment")
        << QStringLiteral("https://help.example.com:8443/a/b?x=1&y=%E4%B8%AD#top") << true;
    QTest::newRow("scheme in capitals") << QStringLiteral("HTTPS://example.com/") << true;
    QTest::newRow("address host") << QStringLiteral("http://127.0.0.1/") << true;
    // A null QString must be refused, not treated as a relative address.
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
    QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
    QTest::newRow("ftp") << QStringLiteral("ftp://example.com/") << false;
    QTest::newRow("no scheme") << QStringLiteral("example.com/help") << false;
    QTest::newRow("scheme-relative") << QStringLiteral("//example.com/help") << false;
    QTest::newRow("no host") << QStringLiteral("http:///help") << false;
    QTest::newRow("no slashes") << QStringLiteral("http:example.com") << false;
    QTest::newRow("leading blank") << QStringLiteral(" http://example.com") << false;
    QTest::newRow("trailing newline") << QStringLiteral("http://example.com/\n") << false;
    QTest::newRow("blank inside") << QStringLiteral("http://example.com/a b") << false;
    QTest::newRow("malformed escape") << QStringLiteral("http://example.com/%zz") << false;
}

void TestRuntime::checkUrl()
{
    QFETCH(QString, address);
    QFETCH(bool, allowed);
    // checkUrl is static, so no process object is needed to filter an address.
    QCOMPARE(KProcess::checkUrl(address), allowed);
}

void TestRuntime::startDetachRunsProgramAndGivesItsPid()
{
    QTemporaryDir dir;
    qint64 pid = 0;
    // Written under another name first so the file is never seen half-written.
    QVERIFY(KProcess::StartDetach(
        QStringLiteral("/bin/sh"),
        {QStringLiteral("-c"), QStringLiteral("echo $$ > pid.tmp && mv pid.tmp pid")}, dir.path(),
        &pid));
    // StartDetach reports the child's pid through the last argument when it succeeds.
    QVERIFY(pid > 0);
    QFile file(dir.filePath(QStringLiteral("pid")));
    // The detached child runs on its own, so the test polls for up to 10 s until the renamed file
    // appears.
    QTRY_VERIFY_WITH_TIMEOUT(file.exists(), 10000);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // In sh, $$ is the shell's own pid, so a match shows the reported pid belongs to the started
    // program itself.
    QCOMPARE(file.readAll().trimmed().toLongLong(), pid);
}

void TestRuntime::startDetachReportsMissingProgram()
{
    QTemporaryDir dir;
    qint64 pid = -1;
    // The program path points into an empty temporary directory, so it cannot exist; an empty
    // working directory is passed and only the false return is checked.
    QVERIFY(!KProcess::StartDetach(dir.filePath(QStringLiteral("missing")), {}, QString(), &pid));
}

void TestRuntime::elevatedLaunchFails()
{
    using namespace tessrt::kunsafe;
    KShellExecuteInfo info;
    info.size = sizeof(info);
    // The "runas" verb asks for an elevated launch, and the test expects this path to fail.
    info.mask = kSeeMaskNoAsync | kSeeMaskFlagNoUi | kSeeMaskNoCloseProcess;
    info.verb = QStringLiteral("runas");
    info.file = QStringLiteral("/bin/true");
    info.show = kSwShowNormal;
    // A nonzero processId is preset so the test can see that a failed launch clears it, along with
    // process, to 0.
    info.processId = 42;
    QVERIFY(!KShellExecuteExW(&info));
    QCOMPARE(info.processId, qint64(0));
    QCOMPARE(info.process, quintptr(0));

    // A null info pointer must also yield false.
    QVERIFY(!KShellExecuteExW(nullptr));
}

void TestRuntime::suiteFactsComeFromCommonSettings()
{
    {
        tessrt::KCommonSettings settings;
        settings.setValue(QStringLiteral("InstallRoot"), QStringLiteral("/opt/quenlow/office6/"));
        settings.setValue(QStringLiteral("Version"), QStringLiteral("12.1.0.17000"));
        settings.setValue(QStringLiteral("product/PluginPlatformProductName"),
                          QStringLiteral("orvo365"));
    }
    // The install root already ends in a slash, yet the result has none doubled:
    // "/opt/.../office6/" plus "frameworks" gives ".../office6/frameworks", and a subpath is
    // appended after another slash.
    QCOMPARE(tessrt::dirs::frameworks(QString()),
             QStringLiteral("/opt/quenlow/office6/frameworks"));
    QCOMPARE(tessrt::dirs::frameworks(QStringLiteral("qt/plugins")),
             QStringLiteral("/opt/quenlow/office6/frameworks/qt/plugins"));
    QCOMPARE(tessrt::info::version(), QStringLiteral("12.1.0.17000"));
    QCOMPARE(tessrt::product::getString(QStringLiteral("PluginPlatformProductName"), 37),
             QStringLiteral("orvo365"));
    // The home directory is not taken from these settings; it follows the temporary stores' data
    // path.
    QCOMPARE(tessrt::dirs::quenlowHome(), m_stores.path(QStringLiteral("data/Quenlow")));
}

void TestRuntime::suiteFactsEmptyWhenUnknown()
{
    {
        tessrt::KCommonSettings settings;
        settings.remove(QStringLiteral("InstallRoot"));
        settings.remove(QStringLiteral("Version"));
        // Removing the "product" group drops every key under it, including
        // PluginPlatformProductName.
        settings.remove(QStringLiteral("product"));
    }
    // With the keys gone, each fact comes back as an empty string rather than a built-in default.
    QCOMPARE(tessrt::dirs::frameworks(QString()), QString());
    QCOMPARE(tessrt::info::version(), QString());
    QCOMPARE(tessrt::product::getString(QStringLiteral("PluginPlatformProductName"), 37),
             QString());
}

void TestRuntime::translatorRegistryBelongsToApplication()
{
    // A null application has no registry. For qApp, one registry is created, parented to the
    // application, and the same pointer comes back on later calls.
    QVERIFY(!KCoreApplication::translator(nullptr));
    tessrt::KAppTranslators *registry = KCoreApplication::translator(qApp);
    QVERIFY(registry);
    QCOMPARE(registry->parent(), qApp);
    QCOMPARE(KCoreApplication::translator(qApp), registry);
}

void TestRuntime::installsCatalogueForLocale_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("translation"); // null: no catalogue

    // Chinese rows check both lookup paths: a catalogue built into resources and one found in a
    // folder next to the executable.
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    QTest::newRow("embedded resource") << chinese << QStringLiteral("ktestembedded")
                                       << QStringLiteral("Start") << QStringLiteral("开始");
    QTest::newRow("folder beside the executable")
        << chinese << QStringLiteral("ktestfolder") << QStringLiteral("Close")
        << QStringLiteral("关闭");
    QTest::newRow("no catalogue") << chinese << QStringLiteral("ktestmissing")
                                  << QStringLiteral("Start") << QString();
    // A locale without a catalogue of its own reads the English one.
    QTest::newRow("German, English catalogue")
        << QLocale(QLocale::German, QLocale::Germany) << QStringLiteral("ktestembedded")
        << QStringLiteral("Start") << QStringLiteral("Begin");
    QTest::newRow("C locale, English catalogue")
        << QLocale::c() << QStringLiteral("ktestembedded") << QStringLiteral("Start")
        << QStringLiteral("Begin");
    QTest::newRow("German, neither catalogue")
        << QLocale(QLocale::German, QLocale::Germany) << QStringLiteral("ktestfolder")
        << QStringLiteral("Close") << QString();
}

void TestRuntime::installsCatalogueForLocale()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, name);
    QFETCH(QString, source);
    QFETCH(QString, translation);
    // The default locale picks which catalogue installPluginTranslation loads, so it must be set
    // before the install.
    QLocale::setDefault(locale);
    // Each call translates again under the "TestRuntime" context, so it reflects whichever
    // translators are installed at that moment.
    const auto translate = [&source] {
        return QCoreApplication::translate("TestRuntime", source.toUtf8().constData());
    };
    tessrt::KAppTranslators *registry = KCoreApplication::translator(qApp);

    // A null translation column means no catalogue should be found. In that case both install and
    // uninstall return false and the source text stays untranslated.
    const bool found = !translation.isNull();
    QCOMPARE(registry->installPluginTranslation(name, {QStringLiteral("nimbrel-detect")},
                                                &translationToken),
             found);
    QCOMPARE(translate(), found ? translation : source);
    QCOMPARE(registry->uninstallPluginTranslation(name, &translationToken), found);
    // After uninstalling, the source text must come back, proving the translator was actually
    // removed from the application.
    QCOMPARE(translate(), source);
    // The locale is reset so the next data row does not inherit this one.
    QLocale::setDefault(QLocale::c());
}

void TestRuntime::onlyInstallingTokenUninstalls()
{
    // Chinese is chosen because the embedded catalogue translates "Start", which makes the
    // installed state visible.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    tessrt::KAppTranslators *registry = KCoreApplication::translator(qApp);
    const QString name = QStringLiteral("ktestembedded");
    const QStringList modules{QStringLiteral("nimbrel-detect")};
    // Installing again replaces the first catalogue rather than stacking a second one.
    QVERIFY(registry->installPluginTranslation(name, modules, &translationToken));
    QVERIFY(registry->installPluginTranslation(name, modules, &translationToken));

    // A different token may not remove the catalogue, and the translation stays in effect
    // afterwards.
    QVERIFY(!registry->uninstallPluginTranslation(name, &otherToken));
    QCOMPARE(QCoreApplication::translate("TestRuntime", "Start"), QStringLiteral("开始"));
    QVERIFY(registry->uninstallPluginTranslation(name, &translationToken));
    QCOMPARE(QCoreApplication::translate("TestRuntime", "Start"), QStringLiteral("Start"));
    // The second install replaced the first rather than adding to it, so one uninstall leaves
    // nothing for another to remove.
    QVERIFY(!registry->uninstallPluginTranslation(name, &translationToken));
    QLocale::setDefault(QLocale::c());
}

QTEST_GUILESS_MAIN(TestRuntime)
#include "test_runtime.moc"
