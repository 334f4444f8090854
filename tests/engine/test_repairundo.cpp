/*
 * Checks that a repair committed through repairundo can be undone back to the exact bytes of the
 * user's store file. Each test writes a fixture through the settings classes and applies one
 * repair shape through repair(), which commits both scopes with commitRepair. It then calls
 * undoLastRepair and compares the reported name lists and the raw hive bytes that userHive reads.
 * init must run before every test so that settings and registry calls land in a fresh
 * TemporaryStores. Further tests cover values changed after a repair, the newest-first record
 * stack and its limit, and commits that must fail without writing.
 */
#include <QFile>
#include <QtTest>

#include <memory>

#include "engine/krepairundo.h"
#include "platform/registrystore.h"
#include "runtime/kcommonsettings.h"
#include "runtime/korvocloudsettings.h"
#include "runtime/kpluginssettings.h"
#include "runtime/kregistrysettings.h"
#include "tests/common/temporarystores.h"

namespace registry = platform::registry;

namespace {

// Key paths below the user's root, used where the test calls the registry layer directly instead
// of going through the settings classes.
const char kCloudKey[] = "Software\\Quenlow\\orvocloud";
const char kCommonKey[] = "Software\\Quenlow\\Office\\6.0\\Common";

// Takes the list by value and sorts the copy, so comparisons ignore the order in which undo
// reports names.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Returns the raw bytes of the file behind HKCU, or an empty array if it cannot be opened; tests
// compare these bytes to show that undo restores the store exactly.
QByteArray userHive()
{
    QFile file(QString::fromStdString(registry::storeLocation(registry::Root::HKCU)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What the user's store holds before a repair: a login proxy, its copy for the suite, pinned
// addresses with an empty host group, and this program's own earlier summary.
void writeFixture()
{
    tessrt::KOrvoCloudSettings cloud;
    // The fixture uses proxy type 2 with a port stored as an integer; the "overwrite" shape
    // changes both the value and the port's type.
    cloud.setValue(QStringLiteral("proxy/type"), 2);
    cloud.setValue(QStringLiteral("proxy/2/hostname"), QStringLiteral("old.proxy"));
    cloud.setValue(QStringLiteral("proxy/2/port"), 3128);
    tessrt::KCommonSettings common;
    common.setValue(QStringLiteral("proxyinfo/proxyaddr"), QStringLiteral("old.proxy:3128"));
    common.setValue(QStringLiteral("hookdnsnew/account.quenlow.cn/bestIp"),
                    QStringLiteral("192.0.2.99"));
    common.setValue(QStringLiteral("hookdnsnew/lumo.quenlow.cn/bestIp"), QStringLiteral("::1"));
    tessrt::KPluginsSettings plugins;
    plugins.setValue(QStringLiteral("knimbrel/status"), QStringLiteral("done"));
}

// The repair shapes: "overwrite" (new values over existing ones, of another type too), "add"
// (values in keys that do not exist yet), "clear" (a whole group removed).
bool repair(const QString &shape)
{
    // Both scopes go to commitRepair together, which returns false when the commit fails (see
    // failedCommitWritesNothing).
    tessrt::KOrvoCloudSettings cloud;
    tessrt::KCommonSettings common;
    if (shape == QLatin1String("overwrite")) {
        cloud.setValue(QStringLiteral("proxy/type"), 1);
        // Writes "8080" as a string over the integer 3128, so undo must bring back the old type as
        // well as the old value.
        cloud.setValue(QStringLiteral("proxy/2/port"), QStringLiteral("8080"));
        common.setValue(QStringLiteral("proxyinfo/proxyaddr"), QStringLiteral("new.proxy:8080"));
    } else if (shape == QLatin1String("add")) {
        // The proxy/0 group does not exist in the fixture, so undo must delete these values rather
        // than restore them.
        cloud.setValue(QStringLiteral("proxy/0/hostname"), QString());
        cloud.setValue(QStringLiteral("proxy/0/port"), 0);
        common.setValue(QStringLiteral("proxyinfo/proxytype"), 0);
    } else {
        // Any shape other than "overwrite" or "add" removes the whole hookdnsnew group, including
        // both bestIp values.
        common.remove(QStringLiteral("hookdnsnew"));
    }
    return repairundo::commitRepair(ProxyMethod_SetIEProxy, {&cloud, &common});
}

} // namespace

class TestRepairUndo final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void undoRestoresTheStoreByteForByte_data();
    void undoRestoresTheStoreByteForByte();
    void valuesChangedSinceTheRepairAreLeft();
    void recordsStackNewestFirstAndAreBounded();
    void failedCommitWritesNothing();

private:
    // Owns the temporary stores for one test; cleanup releases them before the next init builds
    // new ones.
    std::unique_ptr<TemporaryStores> m_stores;
};

void TestRepairUndo::init()
{
    m_stores = std::make_unique<TemporaryStores>();
    QVERIFY(m_stores->isValid());
}

void TestRepairUndo::cleanup()
{
    m_stores.reset();
}

void TestRepairUndo::undoRestoresTheStoreByteForByte_data()
{
    // "restored" holds the full names of values that undo writes back; "removed" holds the names
    // of values it deletes because the repair created them.
    QTest::addColumn<bool>("withFixture");
    QTest::addColumn<QString>("shape");
    QTest::addColumn<QStringList>("restored");
    QTest::addColumn<QStringList>("removed");

    // Undo reports names with the full root name and backslashes, not the slash-separated keys
    // given to the settings classes.
    const QString cloud = QStringLiteral("HKEY_CURRENT_USER\\Software\\Quenlow\\orvocloud\\");
    const QString common =
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Quenlow\\Office\\6.0\\Common\\");
    QTest::newRow("overwrite existing values")
        << true << QStringLiteral("overwrite")
        << QStringList{cloud + QStringLiteral("proxy\\2\\port"),
                       cloud + QStringLiteral("proxy\\type"),
                       common + QStringLiteral("proxyinfo\\proxyaddr")}
        << QStringList();
    QTest::newRow("add values in new keys")
        << true << QStringLiteral("add") << QStringList()
        << QStringList{cloud + QStringLiteral("proxy\\0\\hostname"),
                       cloud + QStringLiteral("proxy\\0\\port"),
                       common + QStringLiteral("proxyinfo\\proxytype")};
    // Same repair as the previous row but on an emptied hive; undo must still return the file to
    // its prior bytes.
    QTest::newRow("add values to an empty store")
        << false << QStringLiteral("add") << QStringList()
        << QStringList{cloud + QStringLiteral("proxy\\0\\hostname"),
                       cloud + QStringLiteral("proxy\\0\\port"),
                       common + QStringLiteral("proxyinfo\\proxytype")};
    // Only the two bestIp values count as restored; the empty subkey made in the test function is
    // caught only by the byte comparison.
    QTest::newRow("remove a whole group")
        << true << QStringLiteral("clear")
        << QStringList{common + QStringLiteral("hookdnsnew\\account.quenlow.cn\\bestIp"),
                       common + QStringLiteral("hookdnsnew\\lumo.quenlow.cn\\bestIp")}
        << QStringList();
}

void TestRepairUndo::undoRestoresTheStoreByteForByte()
{
    QFETCH(bool, withFixture);
    QFETCH(QString, shape);
    QFETCH(QStringList, restored);
    QFETCH(QStringList, removed);
    if (withFixture)
        writeFixture();
    else
        QVERIFY(registry::deleteKey(registry::Root::HKCU, std::string())); // an empty hive
    if (shape == QLatin1String("clear")) {
        // An empty group that the removal takes along must come back too.
        QVERIFY(registry::createKey(registry::Root::HKCU,
                                    std::string(kCommonKey) + "\\hookdnsnew\\empty"));
    }
    const QByteArray before = userHive();

    QVERIFY(repair(shape));
    // Proves the repair changed the file; without this, equal bytes after undo would prove
    // nothing.
    QVERIFY(userHive() != before);
    if (shape == QLatin1String("overwrite")) {
        // The integer 1 written through the settings class reads back from the registry layer as
        // the unsigned value 1u.
        QVERIFY(registry::readValue(registry::Root::HKCU, std::string(kCloudKey) + "\\proxy",
                                    "type") == registry::Value(1u));
    }

    const repairundo::UndoResult result = repairundo::undoLastRepair();
    QCOMPARE(result.status, repairundo::UndoResult::Undone);
    QCOMPARE(result.repair, QStringLiteral("ProxyMethod_SetIEProxy"));
    // The record's time must lie within 600 seconds of now in UTC.
    QVERIFY(qAbs(result.time.secsTo(QDateTime::currentDateTimeUtc())) < 600);
    QCOMPARE(sorted(result.restored), sorted(restored));
    QCOMPARE(sorted(result.removed), sorted(removed));
    QVERIFY(result.left.isEmpty());
    QCOMPARE(result.remaining, 0);
    QCOMPARE(userHive(), before);

    // With its only record used, a second undo reports NothingToUndo and leaves the bytes as they
    // are.
    QCOMPARE(repairundo::undoLastRepair().status, repairundo::UndoResult::NothingToUndo);
    QCOMPARE(userHive(), before);
}

void TestRepairUndo::valuesChangedSinceTheRepairAreLeft()
{
    writeFixture();
    QVERIFY(repair(QStringLiteral("overwrite")));
    {
        // The user (or the suite) sets the proxy again after the repair.
        tessrt::KOrvoCloudSettings cloud;
        // Both values now differ from what the repair wrote, so undo must leave them alone.
        cloud.setValue(QStringLiteral("proxy/type"), 2);
        cloud.remove(QStringLiteral("proxy/2/port"));
    }

    const repairundo::UndoResult result = repairundo::undoLastRepair();
    QCOMPARE(result.status, repairundo::UndoResult::Undone);
    QCOMPARE(
        result.restored,
        QStringList{QStringLiteral(
            "HKEY_CURRENT_USER\\Software\\Quenlow\\Office\\6.0\\Common\\proxyinfo\\proxyaddr")});
    // Two entries are left: proxy\type, which was changed, and proxy\2\port, which was removed;
    // only proxyaddr is restored.
    QCOMPARE(result.left.size(), 2);
    QVERIFY(repairundo::describe(result).contains(
        QStringLiteral("Left as it is (changed since the repair): "
                       "HKEY_CURRENT_USER\\Software\\Quenlow\\orvocloud\\proxy\\type")));

    tessrt::KOrvoCloudSettings cloud;
    QCOMPARE(cloud.value(QStringLiteral("proxy/type")).toInt(), 2);
    QVERIFY(!cloud.contains(QStringLiteral("proxy/2/port")));
    tessrt::KCommonSettings common;
    QCOMPARE(common.value(QStringLiteral("proxyinfo/proxyaddr")).toString(),
             QStringLiteral("old.proxy:3128"));
    // The record is gone even so.
    QCOMPARE(repairundo::undoLastRepair().status, repairundo::UndoResult::NothingToUndo);
}

void TestRepairUndo::recordsStackNewestFirstAndAreBounded()
{
    writeFixture();
    const QByteArray before = userHive();
    QVERIFY(repair(QStringLiteral("overwrite")));
    const QByteArray afterFirst = userHive();
    // Second record on top of the first; undo takes the "clear" record first.
    QVERIFY(repair(QStringLiteral("clear")));

    repairundo::UndoResult result = repairundo::undoLastRepair();
    QCOMPARE(result.remaining, 1);
    QCOMPARE(result.restored.size(), 2); // the pinned addresses
    QVERIFY(repairundo::describe(result).contains(QStringLiteral("running /undo again")));
    // After one undo the store matches its state after the first repair, which shows that records
    // are undone newest first.
    QCOMPARE(userHive(), afterFirst);
    QCOMPARE(repairundo::undoLastRepair().remaining, 0);
    QCOMPARE(userHive(), before);

    // A repair that changes nothing keeps no record; beyond the limit the oldest records go.
    QVERIFY(repair(QStringLiteral("overwrite")));
    // This overwrite writes values that are already present, so it keeps no record and one undo
    // empties the stack.
    QVERIFY(repair(QStringLiteral("overwrite")));
    QCOMPARE(repairundo::undoLastRepair().remaining, 0);
    // Each pass writes a new number, so each commit keeps a record; kMaxRecords + 2 commits leave
    // kMaxRecords records, and one undo leaves kMaxRecords - 1.
    for (int i = 0; i < repairundo::kMaxRecords + 2; ++i) {
        tessrt::KCommonSettings common;
        common.setValue(QStringLiteral("proxyinfo/proxyusr"), QString::number(i));
        QVERIFY(repairundo::commitRepair(ProxyMethod_ClearLoginProxy, {&common}));
    }
    QCOMPARE(repairundo::undoLastRepair().remaining, repairundo::kMaxRecords - 1);
}

void TestRepairUndo::failedCommitWritesNothing()
{
    writeFixture();
    const QByteArray before = userHive();
    {
        // A scope outside the user's store cannot share its transaction.
        tessrt::KCommonSettings common;
        tessrt::KRegistrySettings machine(
            QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Quenlow\\Office"));
        common.setValue(QStringLiteral("proxyinfo/proxyaddr"), QStringLiteral("x:1"));
        machine.setValue(QStringLiteral("x"), 1);
        // The commit must fail and, as the next check shows, leave the user's file unchanged.
        QVERIFY(!repairundo::commitRepair(ProxyMethod_SetIEProxy, {&common, &machine}));
    }
    QCOMPARE(userHive(), before);

    // In a store that cannot be written, the repair and its record fail as one.
    QVERIFY(blockHiveWrites(QString::fromStdString(registry::storeLocation(registry::Root::HKCU))));
    // The snapshot is taken after writes are blocked and is the reference for the failed repair.
    const QByteArray broken = userHive();
    QVERIFY(!repair(QStringLiteral("overwrite")));
    QCOMPARE(userHive(), broken);
    // With the store unwritable, undo reports Failed, not NothingToUndo.
    QCOMPARE(repairundo::undoLastRepair().status, repairundo::UndoResult::Failed);
}

QTEST_GUILESS_MAIN(TestRepairUndo)
#include "test_repairundo.moc"
