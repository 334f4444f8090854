/*
 * Tests tessrt::KRegistrySettings and its scope classes (KCommonSettings, KPluginsSettings,
 * KOrvoCloudSettings) against the registry store. Written values must reach the store in the forms
 * another process reads, and values stored by another process must read back with the right types.
 * Further tests cover case, paths, removal, syncing and damaged or unreadable stores. The other
 * process is this same binary run with "--read" or "--write", and its arguments are
 * percent-encoded so that backslashes, newlines and non-ASCII text pass through intact. init gives
 * each test fresh TemporaryStores.
 */
#include <cstdio>
#include <memory>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "platform/registrystore.h"
#include "runtime/kcommonsettings.h"
#include "runtime/korvocloudsettings.h"
#include "runtime/kpluginssettings.h"
#include "tests/common/temporarystores.h"

namespace registry = platform::registry;
using registry::Root;
using tessrt::KRegistrySettings;

namespace {

const char kCommonKey[] = "Software\\Quenlow\\Office\\6.0\\Common";
const char kPluginsKey[] = "Software\\Quenlow\\Office\\6.0\\plugins";
const char kOrvoCloudKey[] = "Software\\Quenlow\\orvocloud";

enum Scope
{
    Common,
    Plugins,
    OrvoCloud
};

// Any value other than Common or Plugins opens the OrvoCloud scope.
std::unique_ptr<KRegistrySettings> openScope(int scope)
{
    switch (scope) {
    case Common:
        return std::make_unique<tessrt::KCommonSettings>();
    case Plugins:
        return std::make_unique<tessrt::KPluginsSettings>();
    default:
        return std::make_unique<tessrt::KOrvoCloudSettings>();
    }
}

// Turns a settings group into a store key. For example, Plugins with "knimbrel/debug" gives
// kPluginsKey + "\knimbrel\debug"; an empty group gives the base key alone.
std::string scopeKey(int scope, const QString &group)
{
    const char *base = scope == Common    ? kCommonKey
                       : scope == Plugins ? kPluginsKey
                                          : kOrvoCloudKey;
    QString key = QString::fromLatin1(base);
    if (!group.isEmpty())
        key += QLatin1Char('\\') + QString(group).replace(QLatin1Char('/'), QLatin1Char('\\'));
    return key.toStdString();
}

// ---- the other process: reads or writes the store directly, texts percent-encoded in args

std::string argument(const QString &text)
{
    // Undoes encoded: the encoded text is pure ASCII, so toLatin1 loses nothing before the
    // decoding.
    return QByteArray::fromPercentEncoding(text.toLatin1()).toStdString();
}

// "--read <HKCU|HKLM> <key> <name>" prints "dword:<n>", "sz:<text>" or "missing".
// "--write <key> <name> <dword|sz> <value>" writes into HKCU.
int runOtherProcess(const QStringList &args)
{
    if (args.value(0) == QLatin1String("--read") && args.size() == 4) {
        const Root root = args[1] == QLatin1String("HKLM") ? Root::HKLM : Root::HKCU;
        const auto value = registry::readValue(root, argument(args[2]), argument(args[3]));
        std::string out = "missing";
        // The output names the type of the value, so a test can tell a dword from a string that
        // holds digits.
        if (value && std::holds_alternative<std::uint32_t>(*value))
            out = "dword:" + std::to_string(std::get<std::uint32_t>(*value));
        else if (value)
            out = "sz:" + std::get<std::string>(*value);
        std::fwrite(out.data(), 1, out.size(), stdout);
        return 0;
    }
    if (args.value(0) == QLatin1String("--write") && args.size() == 5) {
        const std::string data = argument(args[4]);
        const registry::Value value =
            args[3] == QLatin1String("dword")
                ? registry::Value(static_cast<std::uint32_t>(std::stoul(data)))
                : data;
        return registry::writeValue(Root::HKCU, argument(args[1]), argument(args[2]), value) ? 0
                                                                                             : 1;
    }
    // An unknown command exits with 2, which inOtherProcess reports as "failed".
    return 2;
}

QString encoded(const std::string &text)
{
    // Percent-encoding keeps backslashes, newlines and UTF-8 bytes intact through the command
    // line.
    return QString::fromLatin1(QByteArray::fromStdString(text).toPercentEncoding());
}

// Runs the other process; its output, or "failed".
QByteArray inOtherProcess(const QStringList &args)
{
    QProcess process;
    process.start(QCoreApplication::applicationFilePath(), args);
    // A timeout, a crash and a nonzero exit all give "failed", which no expected output equals. A
    // successful write prints nothing, so the tests compare against an empty array.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return QByteArray("failed");
    return process.readAllStandardOutput();
}

QByteArray readInOtherProcess(const char *root, const std::string &key, const std::string &name)
{
    return inOtherProcess(
        {QStringLiteral("--read"), QLatin1String(root), encoded(key), encoded(name)});
}

QByteArray writeInOtherProcess(const std::string &key, const std::string &name, const char *type,
                               const std::string &value)
{
    return inOtherProcess({QStringLiteral("--write"), encoded(key), encoded(name),
                           QLatin1String(type), encoded(value)});
}

} // namespace

class TestRegistrySettings final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void scopeWritesAreReadFromTheStoreByAnotherProcess_data();
    void scopeWritesAreReadFromTheStoreByAnotherProcess();
    void storeWritesOfAnotherProcessAreReadThroughTheScope_data();
    void storeWritesOfAnotherProcessAreReadThroughTheScope();
    void removalThroughTheScopeDeletesInTheStore();
    void accessIgnoresCase();
    void onlyChangedKeysAreWritten();
    void eventLoopWritesPendingChanges();
    void keyPathForms_data();
    void keyPathForms();
    void nativeFormScopesMapToSoftwareKeys();
    void normalUseWritesOnlyTheHive();
    void damagedHiveStartsEmpty();
    void unreadableStoreReportsError();

private:
    std::unique_ptr<TemporaryStores> m_stores;
};

void TestRegistrySettings::init()
{
    m_stores = std::make_unique<TemporaryStores>();
    QVERIFY(m_stores->isValid());
}

void TestRegistrySettings::scopeWritesAreReadFromTheStoreByAnotherProcess_data()
{
    QTest::addColumn<int>("scope");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("written");
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QVariant>("readBack");

    // Holds a backslash, a non-ASCII letter, a newline and '=', all of which the stored text must
    // carry without change.
    const QString root = QStringLiteral("C:\\Program Files\\Quenlow ü\n=x");
    QTest::newRow("common text") << int(Common) << QString() << QStringLiteral("InstallRoot")
                                 << QVariant(root) << QByteArray("sz:") + root.toUtf8()
                                 << QVariant(root);
    QTest::newRow("plugins sub-group int")
        << int(Plugins) << QStringLiteral("knimbrel") << QStringLiteral("debug/until_count")
        << QVariant(7) << QByteArray("dword:7") << QVariant(7);
    // -2 is stored as the unsigned dword 2^32 - 2 = 4294967294 and reads back as -2.
    QTest::newRow("negative int") << int(Common) << QStringLiteral("proxyinfo")
                                  << QStringLiteral("proxytype") << QVariant(-2)
                                  << QByteArray("dword:4294967294") << QVariant(-2);
    // A bool is stored as the text "true" and reads back as a QString, not as a bool.
    QTest::newRow("bool as text") << int(OrvoCloud) << QStringLiteral("usercenter/protocolpolicy")
                                  << QStringLiteral("enable") << QVariant(true)
                                  << QByteArray("sz:true") << QVariant(QStringLiteral("true"));
    // The number is too large for a dword, so it is stored as decimal text.
    QTest::newRow("64-bit number as text")
        << int(OrvoCloud) << QStringLiteral("perfinfoc") << QStringLiteral("login_start")
        << QVariant(qint64(1700000000123)) << QByteArray("sz:1700000000123")
        << QVariant(QStringLiteral("1700000000123"));
}

void TestRegistrySettings::scopeWritesAreReadFromTheStoreByAnotherProcess()
{
    QFETCH(int, scope);
    QFETCH(QString, group);
    QFETCH(QString, key);
    QFETCH(QVariant, written);
    QFETCH(QByteArray, stored);
    QFETCH(QVariant, readBack);

    {
        const auto settings = openScope(scope);
        settings->beginGroup(group);
        settings->setValue(key, written);
        QCOMPARE(settings->status(), QSettings::NoError);
    }

    // For example, "knimbrel/debug/until_count" splits at the last '/' into key "…\knimbrel\debug"
    // and name "until_count". With no '/', cut is -1: qMax makes the key part empty, and mid(0)
    // keeps the whole name.
    const QString path = group.isEmpty() ? key : group + QLatin1Char('/') + key;
    const int cut = path.lastIndexOf(QLatin1Char('/'));
    QCOMPARE(readInOtherProcess("HKCU", scopeKey(scope, path.left(qMax(cut, 0))),
                                path.mid(cut + 1).toStdString()),
             stored);

    const auto reopened = openScope(scope);
    const QVariant value = reopened->value(path);
    // Type and value are compared separately, so that "2" as text cannot pass for the number 2.
    QCOMPARE(value.userType(), readBack.userType());
    QCOMPARE(value, readBack);
    QCOMPARE(value.toBool(), written.toBool());
}

void TestRegistrySettings::storeWritesOfAnotherProcessAreReadThroughTheScope_data()
{
    QTest::addColumn<int>("scope");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QVariant>("expected");

    QTest::newRow("dword is int") << int(Plugins) << QStringLiteral("knimbrel/debug/until_count")
                                  << QByteArray("dword") << QByteArray("42") << QVariant(42);
    QTest::newRow("max dword is -1")
        << int(Common) << QStringLiteral("flags") << QByteArray("dword") << QByteArray("4294967295")
        << QVariant(-1);
    QTest::newRow("string is text")
        << int(OrvoCloud) << QStringLiteral("proxy/2/hostname") << QByteArray("sz")
        << QByteArray("proxy.example ü\\x") << QVariant(QStringLiteral("proxy.example ü\\x"));
    QTest::newRow("numeric string stays text")
        << int(Common) << QStringLiteral("proxyinfo/proxytype") << QByteArray("sz")
        << QByteArray("2") << QVariant(QStringLiteral("2"));
}

void TestRegistrySettings::storeWritesOfAnotherProcessAreReadThroughTheScope()
{
    QFETCH(int, scope);
    QFETCH(QString, path);
    QFETCH(QByteArray, type);
    QFETCH(QByteArray, data);
    QFETCH(QVariant, expected);

    const int cut = path.lastIndexOf(QLatin1Char('/'));
    // A successful write prints nothing.
    QCOMPARE(writeInOtherProcess(scopeKey(scope, path.left(qMax(cut, 0))),
                                 path.mid(cut + 1).toStdString(), type.constData(),
                                 data.toStdString()),
             QByteArray());

    const auto settings = openScope(scope);
    const QVariant value = settings->value(path);
    QCOMPARE(value.userType(), expected.userType());
    QCOMPARE(value, expected);
    QVERIFY(settings->contains(path));
}

void TestRegistrySettings::removalThroughTheScopeDeletesInTheStore()
{
    const std::string debugKey = std::string(kPluginsKey) + "\\knimbrel\\debug";
    QVERIFY(registry::writeValue(Root::HKCU, kCommonKey, "InstallRoot", std::string("C:\\x")));
    QVERIFY(registry::writeValue(Root::HKCU, kCommonKey, "Version", std::string("12.1")));
    QVERIFY(registry::writeValue(Root::HKCU, debugKey, "until_count", 3u));
    QVERIFY(registry::writeValue(Root::HKCU, debugKey + "\\deeper", "x", 1u));
    QVERIFY(registry::writeValue(Root::HKCU, std::string(kPluginsKey) + "\\knimbrel", "status",
                                 std::string("ok")));
    {
        tessrt::KCommonSettings common;
        common.remove(QStringLiteral("InstallRoot"));
        QVERIFY(!common.contains(QStringLiteral("InstallRoot")));
        tessrt::KPluginsSettings plugins;
        plugins.beginGroup(QStringLiteral("knimbrel"));
        // Removing a group deletes its whole subkey, including the deeper key below it.
        plugins.remove(QStringLiteral("debug"));
        QCOMPARE(plugins.allKeys(), QStringList{QStringLiteral("status")});
    }
    QVERIFY(!registry::readValue(Root::HKCU, kCommonKey, "InstallRoot"));
    QVERIFY(registry::readValue(Root::HKCU, kCommonKey, "Version"));
    QVERIFY(!registry::keyExists(Root::HKCU, debugKey));
    QVERIFY(registry::readValue(Root::HKCU, std::string(kPluginsKey) + "\\knimbrel", "status"));
}

void TestRegistrySettings::accessIgnoresCase()
{
    const std::string debugKey = std::string(kPluginsKey) + "\\knimbrel\\debug";
    QVERIFY(registry::writeValue(Root::HKCU, debugKey, "until_count", 7u));
    {
        tessrt::KPluginsSettings settings;
        settings.beginGroup(QStringLiteral("KNIMBREL"));
        QCOMPARE(settings.value(QStringLiteral("Debug/UNTIL_COUNT")), QVariant(7));
        QVERIFY(settings.contains(QStringLiteral("debug/Until_Count")));
        // Groups and keys are listed in their stored case, whatever case was used to look them up.
        QCOMPARE(settings.childGroups(), QStringList{QStringLiteral("debug")});
        settings.beginGroup(QStringLiteral("DEBUG"));
        QCOMPARE(settings.childKeys(), QStringList{QStringLiteral("until_count")});
        settings.setValue(QStringLiteral("Until_Count"), 9);
        settings.setValue(QStringLiteral("New_One"), 1);
        settings.endGroup();
        // Writing through an upper-case group must not create a second "debug" group.
        QCOMPARE(settings.childGroups(), QStringList{QStringLiteral("debug")});
    }
    // An existing value keeps its stored name "until_count" when overwritten as "Until_Count",
    // while a new value keeps the case it was given.
    QVERIFY(registry::valueNames(Root::HKCU, debugKey) ==
            (std::vector<std::string>{"New_One", "until_count"}));
    QVERIFY(registry::readValue(Root::HKCU, debugKey, "until_count") == registry::Value(9u));

    // The root and each key part match in any case.
    const KRegistrySettings byPath(QStringLiteral("hkcu\\SOFTWARE\\quenlow\\OFFICE\\6.0\\Plugins"));
    QCOMPARE(byPath.value(QStringLiteral("Knimbrel/Debug/until_COUNT")), QVariant(9));
}

void TestRegistrySettings::onlyChangedKeysAreWritten()
{
    tessrt::KCommonSettings first;
    tessrt::KCommonSettings second;
    // Both objects work on the same key, and each changes only its own name.
    first.setValue(QStringLiteral("a"), 1);
    second.setValue(QStringLiteral("b"), 2);
    QCOMPARE(writeInOtherProcess(kCommonKey, "c", "dword", "3"), QByteArray());

    first.sync();
    // sync also reloads the store, so the other process's "c" becomes visible.
    QCOMPARE(first.value(QStringLiteral("c")), QVariant(3)); // sync reloads others' writes
    second.sync();
    QCOMPARE(second.value(QStringLiteral("a")), QVariant(1));

    // All three values survive, so neither sync overwrote the names it had not changed.
    for (const char *name : {"a", "b", "c"})
        QVERIFY2(registry::readValue(Root::HKCU, kCommonKey, name), name);
    QCOMPARE(first.status(), QSettings::NoError);
    QCOMPARE(second.status(), QSettings::NoError);
}

void TestRegistrySettings::eventLoopWritesPendingChanges()
{
    tessrt::KOrvoCloudSettings settings;
    settings.beginGroup(QStringLiteral("proxy"));
    settings.setValue(QStringLiteral("type"), 2);
    // Right after setValue, nothing is in the store yet.
    QVERIFY(!registry::readValue(Root::HKCU, std::string(kOrvoCloudKey) + "\\proxy", "type"));
    // QTRY_VERIFY runs the event loop while it retries, so the pending change is written without
    // an explicit sync.
    QTRY_VERIFY(registry::readValue(Root::HKCU, std::string(kOrvoCloudKey) + "\\proxy", "type"));
}

void TestRegistrySettings::keyPathForms_data()
{
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("keyPath");
    QTest::addColumn<bool>("known");

    QTest::newRow("long root") << QStringLiteral("HKEY_CURRENT_USER\\Software\\X")
                               << QStringLiteral("HKEY_CURRENT_USER\\Software\\X") << true;
    // Short root names expand, slashes become backslashes, and doubled or trailing separators are
    // dropped.
    QTest::newRow("short root, odd case, slashes")
        << QStringLiteral("hklm/Software//X/") << QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\X")
        << true;
    QTest::newRow("users") << QStringLiteral("HKU\\S-1") << QStringLiteral("HKEY_USERS\\S-1")
                           << true;
    QTest::newRow("classes root") << QStringLiteral("hkey_classes_root\\.txt")
                                  << QStringLiteral("HKEY_CLASSES_ROOT\\.txt") << true;
    QTest::newRow("current config")
        << QStringLiteral("HKCC") << QStringLiteral("HKEY_CURRENT_CONFIG") << true;
    // An unknown root keeps its path as given, but the settings are not writable and report
    // AccessError.
    QTest::newRow("unknown root") << QStringLiteral("HKEY_NOWHERE\\Software")
                                  << QStringLiteral("HKEY_NOWHERE\\Software") << false;
}

void TestRegistrySettings::keyPathForms()
{
    QFETCH(QString, given);
    QFETCH(QString, keyPath);
    QFETCH(bool, known);

    KRegistrySettings settings(given);
    QCOMPARE(settings.registryKeyPath(), keyPath);
    QCOMPARE(settings.isWritable(), known);
    QCOMPARE(settings.status(), known ? QSettings::NoError : QSettings::AccessError);
}

void TestRegistrySettings::nativeFormScopesMapToSoftwareKeys()
{
    {
        KRegistrySettings user(QSettings::UserScope, QStringLiteral("Quenlow"),
                               QStringLiteral("Office"));
        QCOMPARE(user.registryKeyPath(),
                 QStringLiteral("HKEY_CURRENT_USER\\Software\\Quenlow\\Office"));
        // In native form, the organisation and application name a key under Software, and the
        // slashed key maps to subkeys below it.
        user.setValue(QStringLiteral("6.0/Common/hookdnsnew/host/bestIp"),
                      QStringLiteral("1.2.3.4"));
        KRegistrySettings machine(QSettings::SystemScope, QStringLiteral("Quenlow"),
                                  QStringLiteral("Office"));
        QCOMPARE(machine.registryKeyPath(),
                 QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Quenlow\\Office"));
        machine.setValue(QStringLiteral("6.0/Common/Version"), QStringLiteral("12.1"));
    }
    QCOMPARE(readInOtherProcess("HKCU", std::string(kCommonKey) + "\\hookdnsnew\\host", "bestIp"),
             QByteArray("sz:1.2.3.4"));
    QCOMPARE(readInOtherProcess("HKLM", kCommonKey, "Version"), QByteArray("sz:12.1"));
    // The machine value lands only in HKLM, not in the user hive as well.
    QVERIFY(!registry::readValue(Root::HKCU, kCommonKey, "Version"));
}

void TestRegistrySettings::normalUseWritesOnlyTheHive()
{
    const QString before = QDir::currentPath();
    const QStringList cwdEntries = QDir().entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    {
        tessrt::KCommonSettings settings;
        settings.setValue(QStringLiteral("InstallRoot"), QStringLiteral("C:\\x"));
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
        QCOMPARE(settings.value(QStringLiteral("InstallRoot")), QVariant(QStringLiteral("C:\\x")));
        // Opening a scope only to read must create no file.
        const tessrt::KPluginsSettings readOnly;
        QCOMPARE(readOnly.status(), QSettings::NoError);
    }
    QStringList files;
    QDirIterator it(m_stores->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(QDir(m_stores->path()).relativeFilePath(it.next()));
    files.sort();
    // Only the HKCU hive and its lock may appear anywhere in the stores, hidden files included.
    QCOMPARE(files, (QStringList{QStringLiteral("config/Quenlow/registry/HKCU.hive"),
                                 QStringLiteral("config/Quenlow/registry/HKCU.hive.lock")}));
    // The current working folder must have exactly the entries it had before.
    QCOMPARE(QDir(before).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), cwdEntries);
}

// A damaged hive is kept aside by the store; the settings start empty and write again.
void TestRegistrySettings::damagedHiveStartsEmpty()
{
    const QString path = QString::fromStdString(registry::storeLocation(Root::HKCU));
    const QByteArray garbage("not a hive\n[Software]\n");
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(garbage);
    file.close();
    {
        tessrt::KCommonSettings settings;
        QCOMPARE(settings.status(), QSettings::NoError);
        // The damaged hive does not surface as an error: status stays NoError and the lookup falls
        // back to the given default.
        QCOMPARE(settings.value(QStringLiteral("InstallRoot"), QStringLiteral("default")),
                 QVariant(QStringLiteral("default")));
        settings.setValue(QStringLiteral("InstallRoot"), QStringLiteral("C:\\x"));
        settings.sync();
        QCOMPARE(settings.status(), QSettings::NoError);
    }
    // A fresh object reads the value back, so the sync wrote a whole new hive.
    QCOMPARE(tessrt::KCommonSettings().value(QStringLiteral("InstallRoot")),
             QVariant(QStringLiteral("C:\\x")));
    const QStringList kept =
        QFileInfo(path).dir().entryList({QStringLiteral("HKCU.hive.damaged-*")});
    QCOMPARE(kept.size(), 1);
    QFile keptFile(QFileInfo(path).dir().filePath(kept.value(0)));
    QVERIFY(keptFile.open(QIODevice::ReadOnly));
    QCOMPARE(keptFile.readAll(), garbage);
}

// A store that cannot be read at all (here a folder where the hive belongs) is an error, and
// nothing is written to it.
void TestRegistrySettings::unreadableStoreReportsError()
{
    const QString path = QString::fromStdString(registry::storeLocation(Root::HKCU));
    QVERIFY(QDir().mkpath(path));
    {
        tessrt::KCommonSettings settings;
        // A folder where the hive belongs is reported as FormatError from the start.
        QCOMPARE(settings.status(), QSettings::FormatError);
        settings.setValue(QStringLiteral("InstallRoot"), QStringLiteral("C:\\x"));
        settings.sync();
        // The error remains after setValue and sync, and the folder stays empty, so the write put
        // nothing inside it.
        QCOMPARE(settings.status(), QSettings::FormatError);
    }
    QVERIFY(QFileInfo(path).isDir());
    QVERIFY(QDir(path).isEmpty());
}

// Like QTEST_GUILESS_MAIN, except that "--read"/"--write" make this program the other
// process of the cross-process tests.
int main(int argc, char *argv[])
{
    // Unlike the other test programs, the application object is built first here, because the
    // helper arguments are read through app.arguments().
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--read") || args.value(0) == QLatin1String("--write"))
        return runOtherProcess(args);
    TestRegistrySettings test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_registrysettings.moc"
