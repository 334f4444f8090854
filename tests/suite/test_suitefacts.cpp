/*
 * Checks suitefacts, free functions that answer questions about the installed suite from the
 * registry stores, the user's data folder and running suite processes. Some answers are cached for
 * the whole process after their first call, so cases that need a fresh cache run this same program
 * again with --fact NAME and read the answer from its output; main takes that path before QtTest
 * starts. The other tests call the functions in this process and show which answers are read anew
 * each time and which stay as first seen.
 */
#include <cstdio>
#include <functional>
#include <map>
#include <memory>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTest>

#include "platform/registrystore.h"
#include "runtime/kdirs.h"
#include "suite/ksuitefacts.h"
#include "tests/common/pebuilder.h"
#include "tests/common/suitesim.h"
#include "tests/common/temporarystores.h"

namespace registry = platform::registry;
using registry::Root;

namespace {

// Holds isLoadSdk_Enable, the account library switch; a missing value reads as enabled.
const char kAccountLibraryKey[] = "Software\\Quenlow\\Office\\6.0\\plugins\\zorizavuvuz";
// Holds forceLoginState, which isForcedLogin and loginType read and removeForceLoginState deletes,
// next to other values such as userid.
const char kUserInfoKey[] = "Software\\Quenlow\\orvocloud\\userinfo";
const char kCommonKey[] = "Software\\Quenlow\\Office\\6.0\\Common";

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// The facts a fresh process answers, by name: the cached ones can only be seen once per process.
const std::map<QString, std::function<QString()>> &facts()
{
    // Built once on first use; each entry wraps a suitefacts function so its answer prints as
    // text, with the two boolean ones turned into true or false.
    static const std::map<QString, std::function<QString()>> table = {
        {QStringLiteral("isAccountLibraryEnabled"),
         [] {
             return boolText(suitefacts::isAccountLibraryEnabled());
         }},
        {QStringLiteral("isForcedLogin"),
         [] {
             return boolText(suitefacts::isForcedLogin());
         }},
        {QStringLiteral("loginType"), suitefacts::loginType},
        {QStringLiteral("productName"), suitefacts::productName},
        {QStringLiteral("addonPoolFolder"), suitefacts::addonPoolFolder},
    };
    return table;
}

int printFact(const QString &name)
{
    const auto fact = facts().find(name);
    // Exit code 2 marks an unknown fact name; factInNewProcess turns any nonzero code into failed.
    if (fact == facts().end())
        return 2;
    // Written without a newline, so the parent compares the exact text.
    std::fputs(fact->second().toUtf8().constData(), stdout);
    return 0;
}

// The fact as a new process of this program answers it, with this process's stores.
QString factInNewProcess(const QString &name)
{
    QProcess process;
    // Runs this same executable; main sees --fact and prints one fact instead of running the
    // tests.
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--fact"), name});
    // Waits up to 60 seconds; a timeout, crash or nonzero exit returns failed, which matches no
    // expected answer.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return QStringLiteral("failed");
    return QString::fromUtf8(process.readAllStandardOutput());
}

bool writeSwitch(const char *key, const char *name, const QString &stored)
{
    if (stored.isEmpty())
        return true;
    bool isNumber = false;
    // toUInt fails on texts such as true or false, which are then stored as text, while 0 and 1
    // become DWORDs.
    const uint number = stored.toUInt(&isNumber);
    return isNumber ? registry::writeValue(Root::HKCU, key, name, std::uint32_t(number))
                    : registry::writeValue(Root::HKCU, key, name, stored.toStdString());
}

} // namespace

class TestSuiteFacts final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void switches_data();
    void switches();
    void productFolders_data();
    void productFolders();
    void switchesAreReadOnce();
    void commonValues();
    void appDataFolders();
    void removesForceLoginStateOnce();
    void accountLibraryOfSuiteProcesses_data();
    void accountLibraryOfSuiteProcesses();

private:
    std::unique_ptr<TemporaryStores> m_stores;
};

void TestSuiteFacts::init()
{
    m_stores = std::make_unique<TemporaryStores>();
    QVERIFY(m_stores->isValid());
}

void TestSuiteFacts::switches_data()
{
    // A stored value that is a number is written as a DWORD, other texts as texts; empty is
    // no value.
    QTest::addColumn<QString>("accountLibrary");
    QTest::addColumn<QString>("forceLogin");
    QTest::addColumn<QString>("fact");
    QTest::addColumn<QString>("answer");

    const QString enabled = QStringLiteral("isAccountLibraryEnabled");
    const QString forced = QStringLiteral("isForcedLogin");
    const QString loginType = QStringLiteral("loginType");
    const QString none;
    // A missing library switch reads as enabled and a missing force switch as not forced; text and
    // DWORD forms give the same answers.
    QTest::newRow("library missing") << none << none << enabled << QStringLiteral("true");
    QTest::newRow("library text false")
        << QStringLiteral("false") << none << enabled << QStringLiteral("false");
    QTest::newRow("library text true")
        << QStringLiteral("true") << none << enabled << QStringLiteral("true");
    QTest::newRow("library DWORD 0")
        << QStringLiteral("0") << none << enabled << QStringLiteral("false");
    QTest::newRow("forced missing") << none << none << forced << QStringLiteral("false");
    QTest::newRow("forced text true")
        << none << QStringLiteral("true") << forced << QStringLiteral("true");
    QTest::newRow("forced DWORD 1")
        << none << QStringLiteral("1") << forced << QStringLiteral("true");
    QTest::newRow("forced text false")
        << none << QStringLiteral("false") << forced << QStringLiteral("false");
    // loginType follows the force switch: forcedlogin or unforcedlogin.
    QTest::newRow("login forced") << none << QStringLiteral("1") << loginType
                                  << QStringLiteral("forcedlogin");
    QTest::newRow("login not forced")
        << none << QStringLiteral("0") << loginType << QStringLiteral("unforcedlogin");
}

void TestSuiteFacts::switches()
{
    QFETCH(QString, accountLibrary);
    QFETCH(QString, forceLogin);
    QFETCH(QString, fact);
    QFETCH(QString, answer);
    // The switches are written before the child starts, so its first, cached lookup sees them.
    QVERIFY(writeSwitch(kAccountLibraryKey, "isLoadSdk_Enable", accountLibrary));
    QVERIFY(writeSwitch(kUserInfoKey, "forceLoginState", forceLogin));
    QCOMPARE(factInNewProcess(fact), answer);
}

void TestSuiteFacts::productFolders_data()
{
    QTest::addColumn<QString>("product");
    QTest::addColumn<QString>("name");

    QTest::newRow("product text") << QStringLiteral("writer") << QStringLiteral("writer");
    // An empty product name falls back to orvo.
    QTest::newRow("empty product text") << QString() << QStringLiteral("orvo");
}

void TestSuiteFacts::productFolders()
{
    QFETCH(QString, product);
    QFETCH(QString, name);
    // Writes the name even when it is empty, so the empty row tests an empty text value, not a
    // missing one.
    QVERIFY(registry::writeValue(Root::HKCU, std::string(kCommonKey) + "\\product",
                                 "PluginPlatformProductName", product.toStdString()));
    QCOMPARE(factInNewProcess(QStringLiteral("productName")), name);
    // The pool path is the data folder's subfolder, then the product name, then
    // addons/pool/win-i386; writer gives .../writer/addons/pool/win-i386.
    const QString pool = m_stores->path(QStringLiteral("data/Quenlow")) + QLatin1Char('/') + name +
                         QStringLiteral("/addons/pool/win-i386");
    QCOMPARE(factInNewProcess(QStringLiteral("addonPoolFolder")), pool);
    // Asking for the path must not create the folder.
    QVERIFY(!QFileInfo::exists(pool));
}

void TestSuiteFacts::switchesAreReadOnce()
{
    // The earlier tests ask only in child processes, so these calls are this process's first and
    // fill its cache.
    QVERIFY(writeSwitch(kAccountLibraryKey, "isLoadSdk_Enable", QStringLiteral("false")));
    QVERIFY(writeSwitch(kUserInfoKey, "forceLoginState", QStringLiteral("1")));
    QCOMPARE(suitefacts::isAccountLibraryEnabled(), false);
    QCOMPARE(suitefacts::isForcedLogin(), true);
    // New stored values are ignored from here on: both answers, and the loginType derived from
    // them, stay as first read.
    QVERIFY(writeSwitch(kAccountLibraryKey, "isLoadSdk_Enable", QStringLiteral("true")));
    QVERIFY(writeSwitch(kUserInfoKey, "forceLoginState", QStringLiteral("0")));
    QCOMPARE(suitefacts::isAccountLibraryEnabled(), false);
    QCOMPARE(suitefacts::isForcedLogin(), true);
    QCOMPARE(suitefacts::loginType(), QStringLiteral("forcedlogin"));
}

void TestSuiteFacts::commonValues()
{
    // installRoot and suiteVersion are read anew on each call: empty before the write, the written
    // text after it.
    QCOMPARE(suitefacts::installRoot(), QString());
    QVERIFY(registry::writeValue(Root::HKCU, kCommonKey, "InstallRoot", std::string("/opt/suite")));
    // suiteVersion comes from the Common key's version value.
    QVERIFY(registry::writeValue(Root::HKCU, kCommonKey, "version", std::string("12.1.0.17153")));
    QCOMPARE(suitefacts::installRoot(), QStringLiteral("/opt/suite"));
    QCOMPARE(suitefacts::suiteVersion(), QStringLiteral("12.1.0.17153"));
}

void TestSuiteFacts::appDataFolders()
{
    // Both come from the user's data folder on this system; they are not created.
    const QString data = QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"));
    // Both paths are built from XDG_DATA_HOME with a lowercase quenlow folder.
    QCOMPARE(suitefacts::accountLibraryDataFolder(), data + QStringLiteral("/quenlow/zorizavuvuz"));
    QCOMPARE(suitefacts::cloudFilesFolder(), data + QStringLiteral("/quenlow/ORVO Cloud Files"));
    // Neither call creates that folder.
    QVERIFY(!QFileInfo::exists(data + QStringLiteral("/quenlow")));
}

void TestSuiteFacts::removesForceLoginStateOnce()
{
    QVERIFY(writeSwitch(kUserInfoKey, "forceLoginState", QStringLiteral("1")));
    QVERIFY(writeSwitch(kUserInfoKey, "userid", QStringLiteral("42")));
    // The first call in a process deletes only forceLoginState; other userinfo values such as
    // userid stay.
    suitefacts::removeForceLoginState();
    QVERIFY(!registry::readValue(Root::HKCU, kUserInfoKey, "forceLoginState"));
    QVERIFY(registry::readValue(Root::HKCU, kUserInfoKey, "userid"));

    QVERIFY(writeSwitch(kUserInfoKey, "forceLoginState", QStringLiteral("1")));
    // A second call in the same process does nothing, so the value written again survives.
    suitefacts::removeForceLoginState();
    QVERIFY(registry::readValue(Root::HKCU, kUserInfoKey, "forceLoginState"));
}

void TestSuiteFacts::accountLibraryOfSuiteProcesses_data()
{
    // Each process is "executable" or "executable:module"; the modules are files in the
    // simulator's folder: version resources, or "elf/zorizavuvuz.dll", a shared library
    // without one. `found` is the index of the process expected for "zorizavuvuz.dll".
    QTest::addColumn<QStringList>("processes");
    QTest::addColumn<int>("found");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("version");

    const QString unknown = QStringLiteral("unKnown");
    // With no suite process the library is not found: type other and version unKnown.
    QTest::newRow("no suite process") << QStringList() << -1 << QStringLiteral("other") << unknown;
    QTest::newRow("account library")
        << QStringList{QStringLiteral("orvo.exe"),
                       QStringLiteral("orvocloudsvr.exe:zorizavuvuz.dll")}
        << 1 << QStringLiteral("newsdk") << QStringLiteral("3.1.4.1592");
    QTest::newRow("old account library only")
        << QStringList{QStringLiteral("orvooffice.exe:klumoaccountsdk.dll")} << -1
        << QStringLiteral("other") << QStringLiteral("2.7.1.8");
    // zorizavuvuz.dll is preferred over the old library even when the old one was started first.
    QTest::newRow("new library before old")
        << QStringList{QStringLiteral("orvo.exe:klumoaccountsdk.dll"),
                       QStringLiteral("orvooffice.exe:zorizavuvuz.dll")}
        << 1 << QStringLiteral("newsdk") << QStringLiteral("3.1.4.1592");
    // Processes are searched in ascending name order, so orvocloudsvr.exe, started second, is
    // found before orvooffice.exe, and its library gives 3.1.4.1592.
    QTest::newRow("names in ascending order")
        << QStringList{QStringLiteral("orvooffice.exe:elf/zorizavuvuz.dll"),
                       QStringLiteral("orvocloudsvr.exe:zorizavuvuz.dll")}
        << 1 << QStringLiteral("newsdk") << QStringLiteral("3.1.4.1592");
    // A library without a version resource is still found and gives newsdk, but its version reads
    // unKnown.
    QTest::newRow("library without version")
        << QStringList{QStringLiteral("orvocloudsvr.exe:elf/zorizavuvuz.dll")} << 0
        << QStringLiteral("newsdk") << unknown;
    // orvohelper.exe and ORVO.exe are not taken as suite processes even though both load the
    // library; names match case by case.
    QTest::newRow("not a suite process")
        << QStringList{QStringLiteral("orvo.exe"), QStringLiteral("orvohelper.exe:zorizavuvuz.dll"),
                       QStringLiteral("ORVO.exe:zorizavuvuz.dll")}
        << -1 << QStringLiteral("other") << unknown;
}

void TestSuiteFacts::accountLibraryOfSuiteProcesses()
{
    QFETCH(QStringList, processes);
    QFETCH(int, found);
    QFETCH(QString, type);
    QFETCH(QString, version);
    // The modules are made in the simulator's folder before any process loads them.
    SuiteSim sim;
    QVERIFY(PeBuilder()
                .setFileVersion(3, 1, 4, 1592)
                .save(sim.dir() + QStringLiteral("/zorizavuvuz.dll")));
    QVERIFY(PeBuilder()
                .setFileVersion(2, 7, 1, 8)
                .save(sim.dir() + QStringLiteral("/klumoaccountsdk.dll")));
    QVERIFY(QDir(sim.dir()).mkpath(QStringLiteral("elf")));
    sim.module(QStringLiteral("elf/zorizavuvuz.dll"));

    QVector<quint32> pids;
    for (const QString &process : processes) {
        // Splits executable:module; with a module, the process starts with --load and the module's
        // full path.
        const QStringList parts = process.split(QLatin1Char(':'));
        QStringList arguments;
        if (parts.size() > 1)
            arguments << QStringLiteral("--load") << sim.dir() + QLatin1Char('/') + parts[1];
        pids << sim.start(parts[0], arguments);
        // A pid of 0 means the start failed; the message names the process entry.
        QVERIFY2(pids.last() != 0, qPrintable(process));
    }

    // 0 stands for no suite process with the module; otherwise the answer is the pid started for
    // the found index.
    QCOMPARE(suitefacts::suiteProcessWithModule(QStringLiteral("zorizavuvuz.dll")),
             found < 0 ? 0u : pids[found]);
    // The detect functions look at the processes as they are now, so each row sees its own
    // simulated suite.
    QCOMPARE(suitefacts::detectLoginSdkType(), type);
    QCOMPARE(suitefacts::detectLoginSdkVersion(), version);
}

// Like QTEST_GUILESS_MAIN, except that "--fact NAME" makes this program print one fact as a
// new process sees it.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // Checked before the test runner sees the arguments, so --fact never reaches QTest.
    if (args.value(0) == QLatin1String("--fact"))
        return printFact(args.value(1));
    TestSuiteFacts test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_suitefacts.moc"
