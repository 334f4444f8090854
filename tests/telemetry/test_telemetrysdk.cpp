#include <QCoreApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

#include "platform/registrystore.h"
#include "telemetry/ktelemetryidentity.h"
#include "telemetry/ktelemetrysdk.h"
#include "tests/common/standinlog.h"
#include "tests/common/temporarystores.h"

using platform::registry::Root;
namespace registry = platform::registry;

namespace {

// The suite's Common key, used by the initArguments rows; the switchedOff rows and cleanup() spell
// the same path with a lower-case vendor segment.
const char kCommonKey[] = "SOFTWARE\\Quenlow\\Office\\6.0\\Common";

QString dataDirectory(const TemporaryStores &stores)
{
    return stores.path(QStringLiteral("data/Quenlow/orvo/dcsdk"));
}

// In this process the suite facts behind the data directory are read once, under the stores
// that main() set up; the in-process cases therefore share those stores and clean up after
// themselves.
QString processDataDirectory()
{
    // Taken from XDG_DATA_HOME as this process sees it, so it follows whatever stores are active
    // when the call runs.
    return QFile::decodeName(qgetenv("XDG_DATA_HOME")) + QStringLiteral("/Quenlow/orvo/dcsdk");
}

// Taken before an action, so callsSince can isolate what that action logged.
int logSize()
{
    return readStandInLog(processDataDirectory()).size();
}

// What the stand-in wrote since the log had `before` entries.
QList<QJsonObject> callsSince(int before)
{
    return readStandInLog(processDataDirectory()).mid(before);
}

// One registry value for a test row: "HKCU|key|name|text" (a text "#N" is the DWORD N).
void writeSetting(const QString &row)
{
    // The row must have four '|'-separated parts, so no part may itself contain '|'.
    const QStringList parts = row.split(QLatin1Char('|'));
    // Any root text other than "HKLM" falls back to HKCU.
    const Root root = parts.at(0) == QLatin1String("HKLM") ? Root::HKLM : Root::HKCU;
    const QString text = parts.at(3);
    const std::string key = parts.at(1).toStdString();
    const std::string name = parts.at(2).toStdString();
    // "#1" is written as the DWORD 1; a non-numeric text after '#' becomes 0 through toUInt. Other
    // text, including an empty one, is stored as a string value.
    if (text.startsWith(QLatin1Char('#')))
        QVERIFY(registry::writeValue(root, key, name, std::uint32_t(text.mid(1).toUInt())));
    else
        QVERIFY(registry::writeValue(root, key, name, text.toStdString()));
}

// A fresh process builds the binding, so what it reads once per process is read anew.
int runInitChild(const QString &libraryPath)
{
    KTelemetrySdk sdk(QStringLiteral("nimbrel-detect"), libraryPath, QString());
    return sdk.isLoaded() ? 0 : 1;
}

// Builds the row that writeSetting splits again, for example "HKCU|<key>|debugmode|2".
QString setting(const char *root, const QString &key, const char *name, const char *value)
{
    return QLatin1String(root) + QLatin1Char('|') + key + QLatin1Char('|') + QLatin1String(name) +
           QLatin1Char('|') + QLatin1String(value);
}

// A single non-empty field, for cases whose event must be one that needs a data handle.
QMap<QString, QString> contentFields()
{
    return {{QStringLiteral("content"), QStringLiteral("begindiagnosis")}};
}

} // namespace

class TestTelemetrySdk final : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void initArguments_data();
    void initArguments();
    void eventWithoutFieldsHasNoHandle();
    void fieldsInCodeUnitOrder();
    void switchedOff_data();
    void switchedOff();
    void missingExports();
    void missingLibrary();
    void machineUuidText();
};

// Runs after every test function and row. Only the Common key is removed, so in-process rows do
// not see the disableGlobalInfoCollect values of earlier rows.
void TestTelemetrySdk::cleanup()
{
    for (const Root root : {Root::HKCU, Root::HKLM})
        registry::deleteKey(root, "Software\\quenlow\\Office\\6.0\\Common");
}

// Each row lists settings to write, the dc_Init field to inspect and its expected text.
void TestTelemetrySdk::initArguments_data()
{
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");

    const QString common = QLatin1String(kCommonKey);
    const QString plugin = QStringLiteral("Software\\Quenlow\\Office\\6.0\\plugins\\vedide");
    QTest::newRow("application key default") << QStringList() << "appKey"
                                             << "9d41b07e3ac25f68";
    QTest::newRow("debug off by default") << QStringList() << "debug"
                                          << "false";
    // A text value other than zero counts as debug on, "abc" counts as off, and the DWORD 1 also
    // counts as on.
    QTest::newRow("debug 2") << QStringList{setting("HKCU", plugin, "debugmode", "2")} << "debug"
                             << "true";
    QTest::newRow("debug abc") << QStringList{setting("HKCU", plugin, "debugmode", "abc")}
                               << "debug"
                               << "false";
    QTest::newRow("debug as a number")
        << QStringList{setting("HKCU", plugin, "debugmode", "#1")} << "debug"
        << "true";
    QTest::newRow("version unknown") << QStringList() << "productVersion"
                                     << "0.0.0.X";
    // When both roots hold a value, the user's wins; an empty user value falls through to the
    // machine's, as the channel row shows.
    QTest::newRow("version of the user")
        << QStringList{setting("HKCU", common, "Version", "12.1.0.17"),
                       setting("HKLM", common, "Version", "11.0.0.1")}
        << "productVersion"
        << "12.1.0.17";
    QTest::newRow("version of the machine")
        << QStringList{setting("HKLM", common, "Version", "11.0.0.1")} << "productVersion"
        << "11.0.0.1";
    QTest::newRow("channel of the machine when the user's is empty")
        << QStringList{setting("HKCU", common, "DistSrc", ""),
                       setting("HKLM", common, "DistSrc", "ch-web")}
        << "channel"
        << "ch-web";
    QTest::newRow("stored installation GUID")
        << QStringList{setting("HKCU", common, "infoGUID",
                               "{0A1B2C3D-0000-4000-8000-00000000CAFE}")}
        << "installGuid"
        << "{0A1B2C3D-0000-4000-8000-00000000CAFE}";
    QTest::newRow("account user id")
        << QStringList{setting("HKCU", QStringLiteral("Software\\quenlow\\orvocloud\\userinfo"),
                               "userid", "u-4711")}
        << "accountUserId"
        << "u-4711";
}

void TestTelemetrySdk::initArguments()
{
    QFETCH(QStringList, settings);
    QFETCH(QString, field);
    QFETCH(QString, expected);
    // These stores are fresh for this row and are not the ones main() created. The child, started
    // without an explicit environment, inherits this process's environment, and its log is read
    // from this row's data directory.
    TemporaryStores stores;
    for (const QString &setting : settings)
        writeSetting(setting);

    QProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--init-child"), QStringLiteral(NIMBREL_VEDIDE_PATH)});
    // The wait is 30 seconds; a child that does not finish in time fails the row instead of
    // blocking.
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 0);

    const QList<QJsonObject> calls = readStandInLog(dataDirectory(stores));
    const QList<QJsonObject> inits = callsNamed(calls, QStringLiteral("dc_Init"));
    // A single child run must produce exactly one initialisation and, further down, exactly one
    // dc_Uninit, so the SDK shuts the library down when it is destroyed.
    QCOMPARE(inits.size(), 1);
    const QJsonObject init = inits.first();
    QCOMPARE(init.value(field).toVariant().toString(), expected);

    // What every initialisation carries, whatever the row.
    QCOMPARE(init.value(QStringLiteral("dataDirectory")).toString(), dataDirectory(stores));
    const QString guid = init.value(QStringLiteral("installGuid")).toString();
    // The GUID must be braced upper-case hex in 8-4-4-4-12 groups, whether it was stored or
    // generated.
    QVERIFY2(QRegularExpression(QStringLiteral("^\\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\\}$"))
                 .match(guid)
                 .hasMatch(),
             qPrintable(guid));
    const QString uuid = init.value(QStringLiteral("machineUuid")).toString();
    QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(uuid).hasMatch());
    const QStringList common = pairTexts(init.value(QStringLiteral("common")));
    // Common pairs are compared by key order as well as by content.
    QCOMPARE(pairKeys(init.value(QStringLiteral("common"))),
             QString(QStringLiteral("_module _hdid _guid _uuid _hdid3")).split(QLatin1Char(' ')));
    QCOMPARE(common.at(0), QStringLiteral("_module=nimbrel-detect"));
    QVERIFY(
        QRegularExpression(QStringLiteral("^_hdid=[0-9a-f]{32}$")).match(common.at(1)).hasMatch());
    QCOMPARE(common.at(2), QStringLiteral("_guid=") + guid);
    QCOMPARE(common.at(3), QStringLiteral("_uuid=") + uuid);
    // sizeof counts the terminating NUL, so the bound is 8 while "_hdid3=" has 7 characters: the
    // entry needs at least two value characters.
    QVERIFY(common.at(4).size() > int(sizeof("_hdid3=")));
    QVERIFY(common.at(4) != common.at(1));
    QCOMPARE(callsNamed(calls, QStringLiteral("dc_Uninit")).size(), 1);
}

void TestTelemetrySdk::eventWithoutFieldsHasNoHandle()
{
    KTelemetrySdk sdk(QStringLiteral("nimbrel-detect"), QStringLiteral(NIMBREL_VEDIDE_PATH),
                      QString());
    QVERIFY(sdk.isLoaded());
    // Counted after construction, so the dc_Init entry the constructor logs is not included.
    const int before = logSize();

    // The four trailing integers show up in the log's "ints" array in the same order: 0, 0, 1000,
    // 0.
    sdk.send(QStringLiteral("login_diagnosistool_run"), {}, 0, 0, 1000, 0);

    const QList<QJsonObject> calls = callsSince(before);
    QCOMPARE(calls.size(), 1); // no data handle was created
    const QJsonObject event = calls.last();
    QCOMPARE(event.value(QStringLiteral("name")).toString(),
             QStringLiteral("login_diagnosistool_run"));
    QCOMPARE(event.value(QStringLiteral("handle")).toInt(), 0);
    QCOMPARE(event.value(QStringLiteral("ints")).toArray(), QJsonArray({0, 0, 1000, 0}));
}

void TestTelemetrySdk::fieldsInCodeUnitOrder()
{
    KTelemetrySdk sdk(QStringLiteral("nimbrel-detect"), QStringLiteral(NIMBREL_VEDIDE_PATH),
                      QString());
    QMap<QString, QString> fields;
    fields.insert(QStringLiteral("b"), QStringLiteral("2"));
    // The field value is non-ASCII text and must reach the library unchanged.
    fields.insert(QStringLiteral("aa"), QString::fromUtf8("\xe8\xaf\x8a\xe6\x96\xad")); // 诊断
    fields.insert(QStringLiteral("a"), QString());
    fields.insert(QStringLiteral("B"), QStringLiteral("quote \" and \\"));

    sdk.send(QStringLiteral("login_diagnosistool_show"), fields, 0, 0, 0, 0);

    // Uses the last entry instead of a count, since the event is the final call logged.
    const QJsonObject event = readStandInLog(processDataDirectory()).last();
    QVERIFY(event.value(QStringLiteral("handle")).toInt() != 0);
    // QMap orders keys by UTF-16 code units, so "B" (0x42) sorts before "a", and "a" before "aa"
    // and "b". An empty value gives "a=", and the quote and backslash pass through without
    // escaping.
    QCOMPARE(pairTexts(event.value(QStringLiteral("fields"))),
             QStringList({QStringLiteral("B=quote \" and \\"), QStringLiteral("a="),
                          QStringLiteral("aa=") + QString::fromUtf8("\xe8\xaf\x8a\xe6\x96\xad"),
                          QStringLiteral("b=2")}));
}

void TestTelemetrySdk::switchedOff_data()
{
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<bool>("sent");

    const QString key = QStringLiteral("Software\\quenlow\\Office\\6.0\\Common");
    QTest::newRow("nothing set") << QStringList() << true;
    // The switch counts only as the text "1". An empty user value is treated like a missing one, a
    // user "0" overrides the machine, and a DWORD 1 leaves sending on.
    QTest::newRow("machine 1, user empty")
        << QStringList{setting("HKLM", key, "disableGlobalInfoCollect", "1"),
                       setting("HKCU", key, "disableGlobalInfoCollect", "")}
        << false;
    QTest::newRow("machine 1, user missing")
        << QStringList{setting("HKLM", key, "disableGlobalInfoCollect", "1")} << false;
    QTest::newRow("user 0 outweighs machine 1")
        << QStringList{setting("HKLM", key, "disableGlobalInfoCollect", "1"),
                       setting("HKCU", key, "disableGlobalInfoCollect", "0")}
        << true;
    QTest::newRow("user 1") << QStringList{setting("HKCU", key, "disableGlobalInfoCollect", "1")}
                            << false;
    QTest::newRow("a number is not the text")
        << QStringList{setting("HKCU", key, "disableGlobalInfoCollect", "#1")} << true;
}

void TestTelemetrySdk::switchedOff()
{
    QFETCH(QStringList, settings);
    QFETCH(bool, sent);
    // Written into the stores main() created, before the SDK is built; cleanup() deletes them
    // after the row.
    for (const QString &setting : settings)
        writeSetting(setting);
    KTelemetrySdk sdk(QStringLiteral("nimbrel-detect"), QStringLiteral(NIMBREL_VEDIDE_PATH),
                      QString());
    const int before = logSize();

    sdk.send(QStringLiteral("login_diagnosistool_show"), contentFields(), 0, 0, 0, 0);

    const QList<QJsonObject> calls = callsSince(before);
    QCOMPARE(callsNamed(calls, QStringLiteral("dc_SendCommonEventInfoc")).size(), sent ? 1 : 0);
}

void TestTelemetrySdk::missingExports()
{
    // Counted before construction, so both the initialisation and the surviving event fall within
    // the two entries checked.
    const int before = logSize();
    KTelemetrySdk sdk(QStringLiteral("nimbrel-detect"), QStringLiteral(NIMBREL_VEDIDE_PARTIAL_PATH),
                      QString());
    QVERIFY(sdk.isLoaded());

    sdk.send(QStringLiteral("login_diagnosistool_show"), contentFields(), 0, 0, 0, 0);
    sdk.send(QStringLiteral("login_diagnosistool_run"), {}, 0, 0, 0, 0);

    const QList<QJsonObject> calls = callsSince(before);
    // No dc_Uninit is counted, because the SDK is still alive here.
    QCOMPARE(calls.size(), 2);
    // Without data handles the library is still initialised, with no common data.
    QCOMPARE(calls.at(0).value(QStringLiteral("call")).toString(), QStringLiteral("dc_Init"));
    QCOMPARE(calls.at(0).value(QStringLiteral("commonHandle")).toInt(), 0);
    QVERIFY(calls.at(0).value(QStringLiteral("common")).toArray().isEmpty());
    // An event with fields cannot be built and is dropped; one without fields goes out.
    QCOMPARE(calls.at(1).value(QStringLiteral("name")).toString(),
             QStringLiteral("login_diagnosistool_run"));
}

void TestTelemetrySdk::missingLibrary()
{
    const int before = logSize();
    // The directory is empty, so the library path names a file that does not exist.
    QTemporaryDir empty;
    KTelemetrySdk sdk(QStringLiteral("nimbrel-detect"),
                      empty.filePath(QStringLiteral("libvedide.so")), QString());
    QVERIFY(!sdk.isLoaded());
    sdk.send(QStringLiteral("login_diagnosistool_run"), contentFields(), 0, 0, 0, 0);
    // An unloaded SDK drops the event without logging anything.
    QCOMPARE(logSize(), before);

    // Without an installed suite, the suite's own copy cannot be found either.
    KTelemetrySdk suiteCopy(QStringLiteral("nimbrel-detect"), QString(), QString());
    QVERIFY(suiteCopy.libraryPath().isEmpty());
    QVERIFY(!suiteCopy.isLoaded());
}

void TestTelemetrySdk::machineUuidText()
{
    // printf '0A1B2C3D00004000800000000000CAFE0123456789ABCDEF0123456789ABCDEF' | md5sum
    QCOMPARE(
        telemetryidentity::machineUuidOf(QStringLiteral("{0a1b2c3d-0000-4000-8000-00000000cafe}"),
                                         QStringLiteral("0123456789abcdef0123456789abcdef")),
        QStringLiteral("df1eaf17a53cda5396acd064a68a8a48"));
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    // The child branch returns before any TemporaryStores is made, so the child works only in the
    // stores named by the environment it inherited.
    if (args.value(0) == QLatin1String("--init-child"))
        return runInitChild(args.value(1));
    // These stores last for the whole qExec run and are shared by every in-process case.
    TemporaryStores stores;
    TestTelemetrySdk test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_telemetrysdk.moc"
