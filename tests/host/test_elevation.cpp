/*
 * Tests the elevation helpers against a temporary registry store: the OS version comparison,
 * whether UAC follows the machine's EnableLUA value, and the status text a user is shown. init
 * gives each test fresh stores, and writeSwitch stores the case's EnableLUA under the policy key
 * before the helpers are asked. The standard-user test needs root. It copies this binary into a
 * folder every user may enter and runs the copy as the nobody account through setpriv. When main
 * sees the print flag, the copy prints its elevation and status text instead of running tests, and
 * the parent reads those two lines back.
 */
#include <cstdio>
#include <memory>

#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>

#include "host/kelevation.h"
#include "platform/registrystore.h"
#include "tests/common/temporarystores.h"

namespace {

// The machine policy key that writeSwitch fills and the elevation helpers are expected to read
// EnableLUA from.
const char kPolicyKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Policies\\System";
// The one argument that turns this binary into the child; main compares it against argv[1] before
// any Qt object exists.
const char kPrintElevation[] = "--print-elevation";
// The unprivileged "nobody" account.
const QString kNobody = QStringLiteral("65534");

// Owner gets read, write and execute; group and others get read and execute only, so the child
// user can enter folders and run the copy but cannot change them.
const QFile::Permissions kEveryoneMayEnter = QFile::ReadOwner | QFile::WriteOwner |
                                             QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup |
                                             QFile::ReadOther | QFile::ExeOther;

// The child mode: what a process started as another user sees.
int printElevation()
{
    // Prints exactly two lines, the elevation as 1 or 0 and then the status text, which
    // standardUserFollowsMachineSwitch splits and checks one by one.
    std::printf("%d\n%s\n", isElevated() ? 1 : 0, qPrintable(uacStatusText()));
    return 0;
}

// Writes the machine's "EnableLUA": a DWORD for a uint, a text for a string, nothing when
// invalid.
bool writeSwitch(const QVariant &value)
{
    using platform::registry::Root;
    // With no value, only the key is created, so the "no value" row finds the key present and
    // EnableLUA absent.
    if (!value.isValid())
        return platform::registry::createKey(Root::HKLM, kPolicyKey);
    // A string is written as text, not as a number, to check that a text EnableLUA is not taken as
    // the switch.
    if (value.type() == QVariant::String)
        return platform::registry::writeValue(Root::HKLM, kPolicyKey, "EnableLUA",
                                              value.toString().toStdString());
    // Every other variant is written as a 32-bit number; 0xFFFFFFFF keeps all its bits.
    return platform::registry::writeValue(Root::HKLM, kPolicyKey, "EnableLUA",
                                          std::uint32_t(value.toUInt()));
}

} // namespace

class TestElevation final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void comparesVersionsFieldByField_data();
    void comparesVersionsFieldByField();
    void uacFollowsMachineSwitch_data();
    void uacFollowsMachineSwitch();
    void standardUserFollowsMachineSwitch_data();
    void standardUserFollowsMachineSwitch();

private:
    static void addSwitchCases();

    // Replaced in init before each test runs, so a switch written by one case does not carry over
    // to the next.
    std::unique_ptr<TemporaryStores> m_stores;
    // Holds the copy of this test binary that the child runs; it lives for the whole test case.
    QTemporaryDir m_copyDir;
    QString m_copy;
};

void TestElevation::initTestCase()
{
    // The build folder may be closed to other users; a copy in an open folder is not.
    QVERIFY(m_copyDir.isValid());
    // QTemporaryDir creates its folder for the owner only, so without this the nobody account
    // could not reach the copy.
    QVERIFY(QFile::setPermissions(m_copyDir.path(), kEveryoneMayEnter));
    m_copy = m_copyDir.filePath(QStringLiteral("elevation-child"));
    // Copies the running executable, so the child is this same program and main routes it into
    // printElevation.
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), m_copy));
    QVERIFY(QFile::setPermissions(m_copy, kEveryoneMayEnter));
}

void TestElevation::init()
{
    m_stores = std::make_unique<TemporaryStores>();
    // The child reads the machine hive from this folder as another user, so the folder is opened
    // to every user.
    QVERIFY(m_stores->isValid());
    // The child reads the machine hive as another user.
    QVERIFY(QFile::setPermissions(m_stores->path(), kEveryoneMayEnter));
}

void TestElevation::comparesVersionsFieldByField_data()
{
    QTest::addColumn<unsigned>("major");
    QTest::addColumn<unsigned>("minor");
    QTest::addColumn<unsigned>("servicePack");
    QTest::addColumn<bool>("atLeast");

    // This system reports 10.0 with no service pack.
    QTest::newRow("6.0.0") << 6u << 0u << 0u << true;
    // With the system at 10.0.0, an equal version counts as "at least".
    QTest::newRow("same version") << 10u << 0u << 0u << true;
    // 9.9.9 is older because the major field decides before minor or service pack are looked at.
    QTest::newRow("older major, newer minor") << 9u << 9u << 9u << true;
    // A newer service pack alone is enough to make the answer false.
    QTest::newRow("newer service pack") << 10u << 0u << 1u << false;
    QTest::newRow("newer minor") << 10u << 1u << 0u << false;
    QTest::newRow("11.0.0") << 11u << 0u << 0u << false;
}

void TestElevation::comparesVersionsFieldByField()
{
    QFETCH(unsigned, major);
    QFETCH(unsigned, minor);
    QFETCH(unsigned, servicePack);
    QFETCH(bool, atLeast);

    QCOMPARE(isOsVersionAtLeast(major, minor, servicePack), atLeast);
}

// Shared by both data functions, so the in-process check and the child check run the same rows
// with the same expectations.
void TestElevation::addSwitchCases()
{
    QTest::addColumn<QVariant>("enableLua");
    QTest::addColumn<bool>("uacEnabled");
    QTest::addColumn<QString>("standardUserText");

    const QString close = QStringLiteral("close");
    const QString disabled = QStringLiteral("disabled");
    // "disabled" is expected wherever the switch is missing, zero or text; "close" is expected
    // only when the number is non-zero.
    QTest::newRow("no value") << QVariant() << false << disabled;
    QTest::newRow("switched on") << QVariant(1u) << true << close;
    // Shows that any non-zero number turns UAC on, not only 1.
    QTest::newRow("any non-zero value") << QVariant(0xFFFFFFFFu) << true << close;
    QTest::newRow("switched off") << QVariant(0u) << false << disabled;
    // The text "1" is stored as a string, and the expected false shows that only a number counts.
    QTest::newRow("text instead of a number") << QVariant(QStringLiteral("1")) << false << disabled;
}

void TestElevation::uacFollowsMachineSwitch_data()
{
    addSwitchCases();
}

void TestElevation::uacFollowsMachineSwitch()
{
    QFETCH(QVariant, enableLua);
    QFETCH(bool, uacEnabled);
    QFETCH(QString, standardUserText);

    QVERIFY(writeSwitch(enableLua));
    QCOMPARE(isUacEnabled(), uacEnabled);
    // Root counts as elevated, so the expected text depends on who runs the test, not on the row.
    if (::geteuid() == 0) {
        QVERIFY(isElevated());
        // Elevated, whatever the switch says.
        QCOMPARE(uacStatusText(), QStringLiteral("open"));
    } else {
        QVERIFY(!isElevated());
        QCOMPARE(uacStatusText(), standardUserText);
    }
}

void TestElevation::standardUserFollowsMachineSwitch_data()
{
    addSwitchCases();
}

void TestElevation::standardUserFollowsMachineSwitch()
{
    QFETCH(QVariant, enableLua);
    QFETCH(QString, standardUserText);

    // Changing the real and effective user id with setpriv needs root.
    if (::geteuid() != 0)
        QSKIP("starting a process as another user needs root");
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        QSKIP("setpriv is not installed");
    QVERIFY(writeSwitch(enableLua));

    QProcess child;
    child.setWorkingDirectory(m_copyDir.path());
    // setpriv sets the real and effective user and group to 65534 and drops supplementary groups,
    // so no root group is left over. It then runs the copy with only the print flag, which gives
    // main an argc of 2.
    child.start(setpriv,
                {QStringLiteral("--reuid=") + kNobody, QStringLiteral("--regid=") + kNobody,
                 QStringLiteral("--clear-groups"), m_copy, QString::fromLatin1(kPrintElevation)});
    QVERIFY(child.waitForFinished(30000));
    // On failure the message shows the child's standard error.
    QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
             child.readAllStandardError().constData());
    // trimmed drops the final newline, so a well-formed answer splits into exactly two lines.
    const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    // The nobody account must never report elevation, whatever the switch says.
    QCOMPARE(lines[0], QByteArray("0"));
    QCOMPARE(QString::fromUtf8(lines[1]), standardUserText);
}

// Like QTEST_GUILESS_MAIN, except that "--print-elevation" makes this program the child that
// reports what it sees.
int main(int argc, char *argv[])
{
    // Checked before QCoreApplication is built, so the child prints and returns without starting
    // the test runner.
    if (argc == 2 && qstrcmp(argv[1], kPrintElevation) == 0)
        return printElevation();
    QCoreApplication app(argc, argv);
    TestElevation test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_elevation.moc"
