/*
 * Tests the helpers that take a whole registry path as one string: splitting off the root and the
 * value name, and reading and writing numbers and text through it. Each test runs on fresh
 * temporary stores from init. The helpers' results are compared with values written by the
 * settings classes and by the lower registry layer, and the reverse, so all of them must agree on
 * where a path lands. Root names and key names are matched without regard to case. On failure the
 * helpers leave their output unchanged.
 */
#include <memory>

#include <QFile>
#include <QTest>

#include "host/kregistrypath.h"
#include "runtime/kcommonsettings.h"
#include "runtime/kregistrysettings.h"
#include "tests/common/temporarystores.h"

namespace registry = platform::registry;
using registry::Root;

// Needed so that std::optional<Root> can be a QTest data column.
Q_DECLARE_METATYPE(std::optional<Root>)

namespace {

// The proxy sub key that the tests write directly under a root and read back through full paths.
const char kProxyKey[] = "Software\\Quenlow\\orvocloud\\proxy";

} // namespace

class TestRegistryPath final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void splitsRoot_data();
    void splitsRoot();
    void splitsValueName_data();
    void splitsValueName();
    void settingsWritesAreReadByPath();
    void pathWritesAreReadBySettings();
    void unreadableDwordLeavesOutput_data();
    void unreadableDwordLeavesOutput();
    void readsStringWithinCapacity_data();
    void readsStringWithinCapacity();
    void failedWritesReportFailure();

private:
    // Created again in init before each test runs, so values never carry over between tests.
    std::unique_ptr<TemporaryStores> m_stores;
};

void TestRegistryPath::init()
{
    m_stores = std::make_unique<TemporaryStores>();
    QVERIFY(m_stores->isValid());
}

void TestRegistryPath::splitsRoot_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<std::optional<Root>>("root");
    QTest::addColumn<QString>("rest");

    // An empty optional stands for a path whose first part names no root.
    const std::optional<Root> none;
    // clang-format off
    const struct
    {
        const char *path;
        std::optional<Root> root;
        const char *rest;
    } rows[] = {
        {"HKEY_CURRENT_USER\\Software\\Quenlow\\type", Root::HKCU, "Software\\Quenlow\\type"},
        {"hkcu\\Software\\type", Root::HKCU, "Software\\type"},
        {"HKLM\\a\\b", Root::HKLM, "a\\b"},
        {"hkey_Local_Machine\\a\\b", Root::HKLM, "a\\b"},
        {"Hku\\a", Root::HKU, "a"},
        {"HKEY_USERS\\a", Root::HKU, "a"},
        {"hkcr\\a", Root::HKCR, "a"},
        {"HKEY_CLASSES_ROOT\\a", Root::HKCR, "a"},
        {"HKCC\\a", Root::HKCC, "a"},
        {"hkey_current_config\\a", Root::HKCC, "a"},
        {"HKEY_CURRENT\\a\\b", none, "a\\b"},
        {"HKCUX\\a", none, "a"},
        {"\\a\\b", none, "a\\b"},
        {"HKCU", none, ""},
        {"", none, ""},
    };
    // clang-format on
    for (const auto &row : rows) {
        // Each row is named after its path; the empty path gets a readable name instead.
        QTest::addRow("%s", *row.path ? row.path : "(empty)")
            << QString::fromLatin1(row.path) << row.root << QString::fromLatin1(row.rest);
    }
}

void TestRegistryPath::splitsRoot()
{
    QFETCH(QString, path);
    QFETCH(std::optional<Root>, root);
    QFETCH(QString, rest);
    // splitRegistryRoot returns the root and cuts the path down to what follows the first
    // backslash, in place, as the next check shows.
    QCOMPARE(splitRegistryRoot(path), root);
    // An unknown first part still loses its segment, for example "HKCUX\a" becomes "a". A lone
    // "HKCU" with no backslash leaves "".
    QCOMPARE(path, rest);
}

void TestRegistryPath::splitsValueName_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("subKey");
    QTest::addColumn<QString>("name");

    QTest::newRow("sub key and name")
        << QStringLiteral("Software\\Quenlow\\orvocloud\\proxy\\type")
        << QStringLiteral("Software\\Quenlow\\orvocloud\\proxy") << QStringLiteral("type");
    QTest::newRow("empty name") << QStringLiteral("Software\\") << QStringLiteral("Software")
                                << QString();
    QTest::newRow("name only") << QStringLiteral("type") << QString() << QString();
    QTest::newRow("empty") << QString() << QString() << QString();
}

void TestRegistryPath::splitsValueName()
{
    QFETCH(QString, path);
    QFETCH(QString, subKey);
    QFETCH(QString, name);
    // Returns the part after the last backslash and leaves the sub key in path; with no backslash,
    // both are empty.
    QCOMPARE(splitRegistryValueName(path), name);
    QCOMPARE(path, subKey);
}

void TestRegistryPath::settingsWritesAreReadByPath()
{
    {
        tessrt::KCommonSettings settings;
        settings.setValue(QStringLiteral("proxyinfo/proxytype"), 2);
        settings.setValue(QStringLiteral("proxyinfo/proxyaddr"), QStringLiteral("10.0.0.1:3128"));
    }
    quint32 type = 0;
    // Different casing in every segment must still find the value written by the settings object.
    QVERIFY(readRegistryDword(
        QStringLiteral("hkcu\\SOFTWARE\\quenlow\\Office\\6.0\\common\\ProxyInfo\\PROXYTYPE"),
        type));
    QCOMPARE(type, 2u);
    QString address;
    QCOMPARE(readRegistryString(
                 QStringLiteral("HKEY_CURRENT_USER\\Software\\Quenlow\\Office\\6.0\\Common\\"
                                "proxyinfo\\proxyaddr"),
                 address, 261),
             kRegistryOk);
    QCOMPARE(address, QStringLiteral("10.0.0.1:3128"));
}

void TestRegistryPath::pathWritesAreReadBySettings()
{
    QVERIFY(writeRegistryDword(QStringLiteral("HKCU\\Software\\Quenlow\\orvocloud\\proxy\\type"),
                               0xFFFFFFFFu));
    QVERIFY(writeRegistryDword(QStringLiteral("HKLM\\Software\\Quenlow\\Machine\\Flag"), 7));
    quint32 type = 0;
    QVERIFY(
        readRegistryDword(QStringLiteral("HKCU\\Software\\Quenlow\\orvocloud\\proxy\\type"), type));
    QCOMPARE(type, 0xFFFFFFFFu);

    const tessrt::KRegistrySettings cloud(
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Quenlow\\orvocloud"));
    // The settings value comes back as int, -1 here, and the cast restores 0xFFFFFFFF.
    QCOMPARE(static_cast<quint32>(cloud.value(QStringLiteral("proxy/type")).toInt()), 0xFFFFFFFFu);
    const tessrt::KRegistrySettings machine(
        QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Quenlow\\Machine"));
    QCOMPARE(machine.value(QStringLiteral("Flag")).toInt(), 7);
    // Only the user hive holds the user's value.
    QVERIFY(!registry::readValue(Root::HKLM, kProxyKey, "type"));
}

void TestRegistryPath::unreadableDwordLeavesOutput_data()
{
    QTest::addColumn<QString>("path");

    QTest::newRow("missing key") << QStringLiteral("HKCU\\Software\\Nowhere\\type");
    QTest::newRow("missing value")
        << QStringLiteral("HKCU\\Software\\Quenlow\\orvocloud\\proxy\\port");
    QTest::newRow("text value") << QStringLiteral(
        "HKCU\\Software\\Quenlow\\orvocloud\\proxy\\host");
    QTest::newRow("other root") << QStringLiteral(
        "HKLM\\Software\\Quenlow\\orvocloud\\proxy\\type");
    QTest::newRow("unknown root") << QStringLiteral(
        "HKXX\\Software\\Quenlow\\orvocloud\\proxy\\type");
    QTest::newRow("no backslash") << QStringLiteral("type");
}

void TestRegistryPath::unreadableDwordLeavesOutput()
{
    QFETCH(QString, path);
    // The key, a number and a text exist in HKCU, so each row fails for its own reason and not
    // because the store is empty.
    QVERIFY(registry::writeValue(Root::HKCU, kProxyKey, "type", std::uint32_t(1)));
    QVERIFY(registry::writeValue(Root::HKCU, kProxyKey, "host", std::string("proxy.lan")));
    // A value that no row can produce, showing that a failed read writes nothing.
    quint32 out = 12345;
    QVERIFY(!readRegistryDword(path, out));
    QCOMPARE(out, 12345u);
}

void TestRegistryPath::readsStringWithinCapacity_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("capacity");
    QTest::addColumn<qint32>("result");
    QTest::addColumn<QString>("out");

    const QString unchanged = QStringLiteral("unchanged");
    const QString ok = QStringLiteral("proxy.lan:8080");
    // 4 characters need a capacity of 5 with the zero, although the text is 8 bytes long.
    const QString wide = QStringLiteral("代理:1"); // 4 characters, 8 bytes of UTF-8
    // "proxy.lan:8080" is 14 characters, so 15 leaves room for the terminating zero and 14 does
    // not.
    QTest::newRow("fits") << QStringLiteral("server") << 15 << kRegistryOk << ok;
    QTest::newRow("no room for the zero")
        << QStringLiteral("server") << 14 << kRegistryFailed << unchanged;
    QTest::newRow("no room at all")
        << QStringLiteral("server") << 0 << kRegistryFailed << unchanged;
    QTest::newRow("characters, not bytes") << QStringLiteral("wide") << 5 << kRegistryOk << wide;
    // An empty text needs a capacity of 1, just for the zero.
    QTest::newRow("empty text") << QStringLiteral("empty") << 1 << kRegistryOk << QString();
    // A number is not read as text, whatever the capacity.
    QTest::newRow("dword value") << QStringLiteral("type") << 261 << kRegistryFailed << unchanged;
    QTest::newRow("missing value")
        << QStringLiteral("other") << 261 << kRegistryFailed << unchanged;
}

void TestRegistryPath::readsStringWithinCapacity()
{
    QFETCH(QString, name);
    QFETCH(int, capacity);
    QFETCH(qint32, result);
    QFETCH(QString, out);
    QVERIFY(registry::writeValue(Root::HKCU, kProxyKey, "server", std::string("proxy.lan:8080")));
    QVERIFY(registry::writeValue(Root::HKCU, kProxyKey, "wide", std::string("代理:1")));
    QVERIFY(registry::writeValue(Root::HKCU, kProxyKey, "empty", std::string()));
    QVERIFY(registry::writeValue(Root::HKCU, kProxyKey, "type", std::uint32_t(2)));

    // Starts as "unchanged", so every failing row also proves the output was left alone.
    QString text = QStringLiteral("unchanged");
    QCOMPARE(
        readRegistryString(QStringLiteral("HKCU\\Software\\Quenlow\\orvocloud\\proxy\\") + name,
                           text, capacity),
        result);
    QCOMPARE(text, out);
}

void TestRegistryPath::failedWritesReportFailure()
{
    // An unknown root and a path without a backslash fail before any store is touched.
    QVERIFY(!writeRegistryDword(QStringLiteral("HKXX\\Software\\Quenlow\\type"), 1));
    QVERIFY(!writeRegistryDword(QStringLiteral("type"), 1));

    // A store that cannot be written.
    QVERIFY(registry::writeValue(Root::HKCU, kProxyKey, "type", std::uint32_t(1)));
    // After this, no write reaches the HKCU store.
    QVERIFY(blockHiveWrites(QString::fromStdString(registry::storeLocation(Root::HKCU))));
    QVERIFY(
        !writeRegistryDword(QStringLiteral("HKCU\\Software\\Quenlow\\orvocloud\\proxy\\type"), 2));
    // The failed write must not have changed the value already stored.
    QVERIFY(registry::readValue(Root::HKCU, kProxyKey, "type") == registry::Value(1u));
}

QTEST_GUILESS_MAIN(TestRegistryPath)

#include "test_registrypath.moc"
