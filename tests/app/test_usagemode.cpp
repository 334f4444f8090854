/*
 * Runs the built program as a child process with every display setting stripped from its
 * environment. It checks that the help switches and the version switch answer at once on standard
 * output with code 0. It also checks that starting with no switch, which asks for the window, ends
 * with code 4 and a message on standard error. The TemporaryStores member keeps the test's own
 * stores in place for every run.
 */
#include <QProcess>
#include <QProcessEnvironment>
#include <QtTest>

#include "tests/common/temporarystores.h"

namespace {

const QString kProgram = QStringLiteral(NIMBREL_DETECT_PATH);

struct Outcome
{
    int exitCode = -1;
    QProcess::ExitStatus status = QProcess::CrashExit;
    QString out;
    QString err;
};

// The real program without any display: no DISPLAY, no platform plug-in chosen, unless
// `display` names one.
Outcome runProgram(const QStringList &arguments, const QString &display = QString())
{
    // Removing the platform and Wayland settings leaves the program nothing but DISPLAY to find a
    // screen with.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (display.isEmpty())
        environment.remove(QStringLiteral("DISPLAY"));
    else
        environment.insert(QStringLiteral("DISPLAY"), display);
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(kProgram, arguments);
    Outcome outcome;
    // A run still going after 60 s is killed. It returns the default outcome, with code -1 and
    // CrashExit, so every status check fails.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        return outcome;
    }
    outcome.exitCode = process.exitCode();
    outcome.status = process.exitStatus();
    outcome.out = QString::fromUtf8(process.readAllStandardOutput());
    outcome.err = QString::fromUtf8(process.readAllStandardError());
    return outcome;
}

} // namespace

// The switches that answer at once, and the window asked for where nothing can show it.
class TestUsageMode final : public QObject
{
    Q_OBJECT

private slots:
    void helpListsTheSwitches_data();
    void helpListsTheSwitches();
    void versionIsPrinted();
    void windowWithoutDisplayEndsWithACode_data();
    void windowWithoutDisplayEndsWithACode();

private:
    TemporaryStores m_stores;
};

void TestUsageMode::helpListsTheSwitches_data()
{
    QTest::addColumn<QStringList>("arguments");
    // Long, short, slash and capital forms must all give the same listing.
    QTest::newRow("--help") << QStringList{QStringLiteral("--help")};
    QTest::newRow("-h") << QStringList{QStringLiteral("-h")};
    QTest::newRow("/?") << QStringList{QStringLiteral("/?")};
    QTest::newRow("-H in capitals") << QStringList{QStringLiteral("-H")};
    // Help is asked for before anything runs, even a pass.
    QTest::newRow("with /report") << QStringList{QStringLiteral("/report"), QStringLiteral("-h")};
}

void TestUsageMode::helpListsTheSwitches()
{
    QFETCH(QStringList, arguments);
    const Outcome outcome = runProgram(arguments);
    QCOMPARE(outcome.status, QProcess::NormalExit);
    QVERIFY2(outcome.exitCode == 0, qPrintable(outcome.err));
    // Each name must appear in the listing; the missing one is given as the failure message.
    for (const char *word : {"/report", "/repair", "/undo", "--help", "--version", "exit code"})
        QVERIFY2(outcome.out.contains(QLatin1String(word)), word);
    QVERIFY(outcome.err.isEmpty());
}

void TestUsageMode::versionIsPrinted()
{
    const Outcome outcome = runProgram({QStringLiteral("--version")});
    QCOMPARE(outcome.status, QProcess::NormalExit);
    QCOMPARE(outcome.exitCode, 0);
    QCOMPARE(outcome.out, QStringLiteral("nimbrel-detect 1.0.0.12\n"));
}

void TestUsageMode::windowWithoutDisplayEndsWithACode_data()
{
    QTest::addColumn<QString>("display");
    QTest::newRow("no DISPLAY") << QString();
    // A display number the row name says no server listens on, so connecting fails rather than
    // finding nothing to connect to.
    QTest::newRow("DISPLAY names no server") << QStringLiteral(":4093");
}

void TestUsageMode::windowWithoutDisplayEndsWithACode()
{
    QFETCH(QString, display);
    // No arguments, so the program goes on to open its window.
    const Outcome outcome = runProgram({}, display);
    QCOMPARE(outcome.status, QProcess::NormalExit);
    // Exit code 4, the reason on standard error pointing to /report, and nothing on standard
    // output.
    QCOMPARE(outcome.exitCode, 4);
    QVERIFY2(outcome.err.contains(QLatin1String("no display")), qPrintable(outcome.err));
    QVERIFY(outcome.err.contains(QLatin1String("/report")));
    QVERIFY(outcome.out.isEmpty());
}

QTEST_GUILESS_MAIN(TestUsageMode)
#include "test_usagemode.moc"
