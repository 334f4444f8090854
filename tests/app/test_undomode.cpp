/*
 * Checks the built program's undo switch against repairs committed in-process into the test's
 * temporary stores. Two proxy repairs are committed, then one value is edited by hand, and the
 * program is run three times. The runs expect exit codes 1, 0 and 2, the matching lines of output,
 * and the user hive's bytes back at the snapshot taken before each repair.
 */
#include <QFile>
#include <QProcess>
#include <QtTest>

#include "engine/krepairundo.h"
#include "platform/registrystore.h"
#include "runtime/kcommonsettings.h"
#include "tests/common/temporarystores.h"

namespace {

const QString kProgram = QStringLiteral(NIMBREL_DETECT_PATH);

// Raw bytes of the file behind the HKCU store, or an empty array when it cannot be opened, so that
// two snapshots compare byte for byte.
QByteArray userHive()
{
    QFile file(
        QString::fromStdString(platform::registry::storeLocation(platform::registry::Root::HKCU)));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Writes both proxy values, then records them as one ProxyMethod_SetIEProxy repair over that
// settings object.
void repairProxyCopy(const QString &address, const QString &user)
{
    tessrt::KCommonSettings common;
    common.setValue(QStringLiteral("proxyinfo/proxyaddr"), address);
    common.setValue(QStringLiteral("proxyinfo/proxyusr"), user);
    QVERIFY(repairundo::commitRepair(ProxyMethod_SetIEProxy, {&common}));
}

} // namespace

// The real program's "/undo", with the stores of this test.
class TestUndoMode final : public QObject
{
    Q_OBJECT

private slots:
    void undoesTheNewestRepairAndSaysWhat();

private:
    // Runs the program with `argument`; its exit code, its output in `output`.
    int runUndo(const QString &argument, QByteArray *output);

    TemporaryStores m_stores;
};

int TestUndoMode::runUndo(const QString &argument, QByteArray *output)
{
    QProcess program;
    program.start(kProgram, {argument});
    // After 30 s, or on a crash, the result is -1, which matches none of the expected codes.
    if (!program.waitForFinished(30000))
        return -1;
    *output = program.readAllStandardOutput();
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
}

void TestUndoMode::undoesTheNewestRepairAndSaysWhat()
{
    {
        // The block ends the settings object before the first snapshot is taken.
        tessrt::KCommonSettings common;
        common.setValue(QStringLiteral("proxyinfo/proxyaddr"), QStringLiteral("old:1"));
    }
    const QByteArray original = userHive();
    repairProxyCopy(QStringLiteral("first:2"), QStringLiteral("one"));
    const QByteArray afterFirst = userHive();
    repairProxyCopy(QStringLiteral("second:3"), QStringLiteral("two"));
    {
        // The second repair wrote proxyusr; this edit makes it differ, so undo must leave it.
        tessrt::KCommonSettings common;
        common.setValue(QStringLiteral("proxyinfo/proxyusr"), QStringLiteral("typed by hand"));
    }

    const QString copy =
        QStringLiteral("HKEY_CURRENT_USER\\Software\\Quenlow\\Office\\6.0\\Common\\proxyinfo\\");
    QByteArray output;
    // The newest repair is undone and one earlier repair remains: exit code 1.
    QCOMPARE(runUndo(QStringLiteral("/undo"), &output), 1);
    QVERIFY(output.startsWith("Undid the repair \"ProxyMethod_SetIEProxy\" of "));
    QVERIFY(output.contains("Restored: " + copy.toUtf8() + "proxyaddr\n"));
    QVERIFY(output.contains("Left as it is (changed since the repair): " + copy.toUtf8() +
                            "proxyusr\n"));
    QVERIFY(output.contains("1 earlier repair(s) can be undone"));
    QVERIFY(!output.contains("typed by hand")); // values are never printed
    {
        tessrt::KCommonSettings common;
        QCOMPARE(common.value(QStringLiteral("proxyinfo/proxyaddr")).toString(),
                 QStringLiteral("first:2"));
        QCOMPARE(common.value(QStringLiteral("proxyinfo/proxyusr")).toString(),
                 QStringLiteral("typed by hand"));
        // Back to what the first repair left, to see the store restored byte for byte.
        common.setValue(QStringLiteral("proxyinfo/proxyusr"), QStringLiteral("one"));
    }
    // With proxyusr set back to "one", the store must match the bytes taken after the first
    // repair.
    QCOMPARE(userHive(), afterFirst);

    // The capital, dash form takes the same path. The first repair added proxyusr, so undo removes
    // it, and the store returns to its state before any repair: exit code 0.
    QCOMPARE(runUndo(QStringLiteral("-UNDO"), &output), 0);
    QVERIFY(output.contains("Removed (the repair had added it): " + copy.toUtf8() + "proxyusr\n"));
    QCOMPARE(userHive(), original);

    // With no repair left, the exit code is 2 and only one line is printed.
    QCOMPARE(runUndo(QStringLiteral("/undo"), &output), 2);
    QCOMPARE(output, QByteArray("There is no repair to undo.\n"));
}

QTEST_GUILESS_MAIN(TestUndoMode)
#include "test_undomode.moc"
