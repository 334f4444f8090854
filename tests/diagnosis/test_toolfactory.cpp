/*
 * Checks which diagnosis tools the production factory builds and in what order, both as root and
 * after dropping to an unprivileged user. The test binary is also the child process: main prints
 * the factory's type numbers when given --tool-types and runs the Qt test otherwise. Each row
 * writes the protocol-policy switch into temporary cloud settings and opens the stores for reading
 * by others. It then launches the binary directly or through setpriv, parses one integer per
 * output line and compares the result with the expected list. Only the elevated, switched-on row
 * expects ProtocolPolicyDiagnosis.
 */
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QtTest>

#include "diagnosis/kdiagnosistoolfactory.h"
#include "engine/kdiagnosistoolbase.h"
#include "host/kelevation.h"
#include "runtime/korvocloudsettings.h"
#include "tests/common/temporarystores.h"

namespace {

// The detect order a new process builds, one diagnosis type number a line.
int printToolTypes()
{
    for (const auto &tool : diagnosistools::createProductionTools())
        std::printf("%d\n", int(tool->type()));
    return 0;
}

// Lets an unprivileged child read the stores this test wrote.
void openStoresToEveryone(const QString &root)
{
    // Subdirectories makes every nested file and folder get the extra permissions, not only
    // top-level entries.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    // The iterator never returns the root itself, so it is opened here; ExeOther lets the child
    // enter directories, and ReadOther lets it read files.
    QFile(root).setPermissions(QFile(root).permissions() | QFile::ReadOther | QFile::ExeOther);
    while (it.hasNext()) {
        QFile entry(it.next());
        entry.setPermissions(entry.permissions() | QFile::ReadOther | QFile::ExeOther);
    }
}

} // namespace

class TestToolFactory final : public QObject
{
    Q_OBJECT

private slots:
    void detectOrder_data();
    void detectOrder();
};

void TestToolFactory::detectOrder_data()
{
    QTest::addColumn<bool>("switchedOn");
    QTest::addColumn<bool>("dropRights");
    QTest::addColumn<QList<int>>("types");

    // The full order built by an elevated process with the protocol-policy switch on; the other
    // rows drop only ProtocolPolicyDiagnosis and keep the rest in place.
    const QList<int> withPolicy{
        LocalNetworkDiagnosis, OrvoNetworkDiagnosis,    DnsDiagnosis,
        SslDiagnosis,          ProtocolPolicyDiagnosis, SecuritySoftwareDiagnosis,
        SystemTimeDiagnosis,   FireWallDiagnosis,       OrvoEnvironmentDiagnosis,
        CloudServiceDiagnosis, CertificateDiagnosis,    PluginDiagnosis,
        ProxyDiagnosis,
    };
    QList<int> withoutPolicy = withPolicy;
    withoutPolicy.removeOne(ProtocolPolicyDiagnosis);
    QTest::newRow("elevated, switched on") << true << false << withPolicy;
    QTest::newRow("elevated, switched off") << false << false << withoutPolicy;
    // Dropping rights removes the protocol-policy tool even with the switch on.
    QTest::newRow("not elevated, switched on") << true << true << withoutPolicy;
}

void TestToolFactory::detectOrder()
{
    QFETCH(bool, switchedOn);
    QFETCH(bool, dropRights);
    QFETCH(QList<int>, types);
    // Every row skips without root, since the expected lists compare elevated runs with runs under
    // a dropped user.
    if (!isElevated())
        QSKIP("needs root to compare elevated and unprivileged runs");
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (dropRights && setpriv.isEmpty())
        QSKIP("setpriv is not installed");

    TemporaryStores stores;
    {
        // The block scope ends the settings object before the child process is started.
        tessrt::KOrvoCloudSettings settings;
        settings.setValue(QStringLiteral("usercenter/protocolpolicy/enable"), switchedOn);
    }
    openStoresToEveryone(stores.path());

    QProcess child;
    QStringList command{QCoreApplication::applicationFilePath(), QStringLiteral("--tool-types")};
    // setpriv takes the user and group options first, then the test binary and its flag, e.g.
    // "--reuid=65534 --regid=65534 --clear-groups <binary> --tool-types".
    if (dropRights)
        command = QStringList{QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                              QStringLiteral("--clear-groups")} +
                  command;
    // Without setpriv, takeFirst removes the binary path from command, so the binary is started
    // with only "--tool-types" as its argument.
    child.start(dropRights ? setpriv : command.takeFirst(), command);
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 0);
    QList<int> built;
    // The trailing newline leaves an empty last piece after split, which the isEmpty check skips.
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        if (!line.isEmpty())
            built.append(line.toInt());
    }
    QCOMPARE(built, types);
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // value(1) yields an empty string when no argument is given, so a plain run falls through to
    // the test.
    if (app.arguments().value(1) == QLatin1String("--tool-types"))
        return printToolTypes();
    TestToolFactory test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_toolfactory.moc"
