#include <csignal>
#include <future>
#include <thread>

#include <sys/syscall.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTest>

#include "host/kprocessutils.h"
#include "tests/common/suitesim.h"

using processutils::ProcessMap;

namespace {

// Far above any pid the kernel hands out (pid_max is at most 2^22).
const quint32 kUnusedPid = 0x7ffffff0u;

// Looks for /proc/<pid>. On Linux this is also true for a thread id and for a zombie that has not
// been reaped.
bool procEntryExists(quint32 pid)
{
    return QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

// Returns the number after the first "child " line; mid(6) skips exactly those six characters. It
// returns 0 when no such line exists, which the callers' QVERIFY turns into a failure.
quint32 childPidFrom(const QList<QByteArray> &lines)
{
    for (const QByteArray &line : lines) {
        if (line.startsWith("child "))
            return line.mid(6).toUInt();
    }
    return 0;
}

} // namespace

class TestProcessUtils final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void groupsIdsByExecutableName();
    void namesAProcessById();
    void readsCommandLinesQuotedForWindows_data();
    void readsCommandLinesQuotedForWindows();
    void commandLineContainsIsCaseSensitive();
    void matchesModulesOnTheirFullPath_data();
    void matchesModulesOnTheirFullPath();
    void processIdZeroIsNeverAsked();
    void terminatesAndWaitsUntilGone();
    void terminateWaitRunsOutWhileTheProcessLingers();

private:
    // Simulator that owns the shared process and its module files for the whole test case; its
    // processes belong to it.
    SuiteSim m_modules;
    // Id of the shared process that has the two modules loaded, or 0 until initTestCase has
    // started it.
    quint32 m_modulePid = 0;
    QString m_pluginRunnerPath;
};

void TestProcessUtils::initTestCase()
{
    QVERIFY(QDir(m_modules.dir()).mkpath(QStringLiteral("sub")));
    // The module sits in a sub folder so that the "folder and file" row can match across a
    // separator.
    m_pluginRunnerPath = m_modules.module(QStringLiteral("sub/kpluginrunner.dll"));
    // Not an ELF file: mapped whole, as the Windows loader maps an image.
    const QString imagePath = QDir(m_modules.dir()).filePath(QStringLiteral("orvocloudsvrimp.dll"));
    QFile image(imagePath);
    QVERIFY(image.open(QIODevice::WriteOnly));
    // 2 + 4094 = 4096 bytes, one whole page, for a file that is not an ELF image.
    image.write(QByteArray("MZ") + QByteArray(4094, '\x90'));
    image.close();

    // The shared process loads both files, so its module list holds the plugin, the mapped image
    // and its own executable.
    m_modulePid = m_modules.start(
        QStringLiteral("orvocloudsvr.exe"),
        {QStringLiteral("--load"), m_pluginRunnerPath, QStringLiteral("--load"), imagePath});
    QVERIFY(m_modulePid != 0);
}

void TestProcessUtils::groupsIdsByExecutableName()
{
    SuiteSim sim;
    const quint32 first = sim.start(QStringLiteral("orvo.exe"));
    const quint32 second = sim.start(QStringLiteral("orvo.exe"));
    const quint32 office = sim.start(QStringLiteral("orvooffice.exe"));
    QVERIFY(first && second && office);

    ProcessMap map;
    // A pre-filled entry checks that processIdsByName adds to the map without clearing it.
    map.insert(QStringLiteral("kept.exe"), {7});
    QVERIFY(processutils::processIdsByName(map));

    QCOMPARE(map.value(QStringLiteral("kept.exe")), QVector<quint32>{7});
    const QVector<quint32> orvo = map.value(QStringLiteral("orvo.exe"));
    // Each id must appear exactly once under its name, so duplicates in the snapshot would fail.
    QCOMPARE(orvo.count(first), 1);
    QCOMPARE(orvo.count(second), 1);
    // Snapshot order is ascending pid here.
    QCOMPARE(orvo.indexOf(first) < orvo.indexOf(second), first < second);
    QVERIFY(map.value(QStringLiteral("orvooffice.exe")).contains(office));
    QVERIFY(map.value(QStringLiteral("orvocloudsvr.exe")).contains(m_modulePid));

    // The keys are expected in ascending name order: "." sorts before "c", so "orvo.exe" comes
    // first.
    const QStringList keys = map.keys();
    QVERIFY(keys.indexOf(QStringLiteral("orvo.exe")) <
            keys.indexOf(QStringLiteral("orvocloudsvr.exe")));
    QVERIFY(keys.indexOf(QStringLiteral("orvocloudsvr.exe")) <
            keys.indexOf(QStringLiteral("orvooffice.exe")));
}

void TestProcessUtils::namesAProcessById()
{
    SuiteSim sim;
    const quint32 pid = sim.start(QStringLiteral("orvo.exe"));
    const quint32 removed = sim.start(QStringLiteral("orvoupdate.exe"));
    QVERIFY(pid && removed);
    // The kernel then shows the executable as "... (deleted)"; the name must not change.
    QVERIFY(QFile::remove(sim.executable(QStringLiteral("orvoupdate.exe"))));

    // The name is the executable's file name, extension included.
    QCOMPARE(processutils::processNameById(pid), QStringLiteral("orvo.exe"));
    QCOMPARE(processutils::processNameById(removed), QStringLiteral("orvoupdate.exe"));
    QVERIFY(processutils::processNameById(kUnusedPid).isEmpty());

    // A second thread's id opens a /proc entry of its own, but no snapshot lists it.
    std::promise<quint32> threadId;
    std::promise<void> done;
    // The thread publishes its kernel id and then blocks on the future, so it is still alive while
    // its id is looked up.
    std::thread thread([&threadId, finished = done.get_future()]() mutable {
        threadId.set_value(static_cast<quint32>(::syscall(SYS_gettid)));
        finished.wait();
    });
    const quint32 tid = threadId.get_future().get();
    QVERIFY(procEntryExists(tid));
    const QString threadName = processutils::processNameById(tid);
    // Releases the thread before joining; joining first would wait forever.
    done.set_value();
    thread.join();
    // Checked only after the join, because a failing QVERIFY returns at once and would leave the
    // thread unjoined.
    QVERIFY2(threadName.isEmpty(), qPrintable(threadName));
}

void TestProcessUtils::readsCommandLinesQuotedForWindows_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("expected");

    // Arguments without a space, tab or quote are passed through unquoted.
    QTest::newRow("plain") << QStringList{QStringLiteral("/lumodesk"), QStringLiteral("-x")}
                           << QStringLiteral("/lumodesk -x");
    QTest::newRow("blank") << QStringList{QStringLiteral("a b")} << QStringLiteral("\"a b\"");
    QTest::newRow("tab") << QStringList{QStringLiteral("a\tb")} << QStringLiteral("\"a\tb\"");
    // An empty argument becomes "" so that its position is kept.
    QTest::newRow("empty in the middle")
        << QStringList{QStringLiteral("x"), QString(), QStringLiteral("y")}
        << QStringLiteral("x \"\" y");
    QTest::newRow("empty at the end")
        << QStringList{QStringLiteral("x"), QString()} << QStringLiteral("x \"\"");
    // Quotes are escaped with a backslash, and the argument is then quoted because it holds a
    // blank.
    QTest::newRow("quotes") << QStringList{QStringLiteral("say \"hi\"")}
                            << QStringLiteral("\"say \\\"hi\\\"\"");
    QTest::newRow("backslashes left alone")
        << QStringList{QStringLiteral("C:\\dir\\file")} << QStringLiteral("C:\\dir\\file");
    // The argument ends in two backslashes. They are doubled to four before the closing quote, so
    // the quote is not read as escaped.
    QTest::newRow("backslashes before the closing quote")
        << QStringList{QStringLiteral("C:\\my dir\\\\")}
        << QStringLiteral("\"C:\\my dir\\\\\\\\\"");
    // The backslash before the quote is doubled to two, then \" follows: a\"b becomes "a\\\"b".
    QTest::newRow("backslashes before a quote")
        << QStringList{QStringLiteral("a\\\"b")} << QStringLiteral("\"a\\\\\\\"b\"");
    // Backslashes not followed by a quote stay single, even inside quotes.
    QTest::newRow("backslashes inside a quoted argument")
        << QStringList{QStringLiteral("C:\\a b\\c")} << QStringLiteral("\"C:\\a b\\c\"");
    QTest::newRow("utf-8") << QStringList{QStringLiteral("Grüße 日本")}
                           << QStringLiteral("\"Grüße 日本\"");
}

void TestProcessUtils::readsCommandLinesQuotedForWindows()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, expected);
    SuiteSim sim;
    const QString program = sim.executable(QStringLiteral("orvo.exe"));
    // The program path must have no blank, so it appears unquoted at the front of the expected
    // line.
    QVERIFY2(!program.contains(QLatin1Char(' ')), qPrintable(program));
    const quint32 pid = sim.start(QStringLiteral("orvo.exe"), arguments);
    QVERIFY(pid);

    QString line;
    QVERIFY(processutils::readCommandLine(pid, line));
    QCOMPARE(line, program + QLatin1Char(' ') + expected);
}

void TestProcessUtils::commandLineContainsIsCaseSensitive()
{
    SuiteSim sim;
    const quint32 launcher = sim.start(QStringLiteral("orvo.exe"), {QStringLiteral("/lumodesk")});
    const quint32 plain = sim.start(QStringLiteral("orvo.exe"), {QStringLiteral("/other")});
    QVERIFY(launcher && plain);

    QVERIFY(processutils::commandLineContains(launcher, QStringLiteral("/lumodesk")));
    QVERIFY(!processutils::commandLineContains(launcher, QStringLiteral("/LumoDesk")));
    QVERIFY(!processutils::commandLineContains(plain, QStringLiteral("/lumodesk")));

    // A failed read clears the output rather than leaving the old text.
    QString line = QStringLiteral("stale");
    QVERIFY(!processutils::readCommandLine(kUnusedPid, line));
    QVERIFY(line.isEmpty());
    // Even an empty needle does not match when the command line cannot be read.
    QVERIFY(!processutils::commandLineContains(kUnusedPid, QString()));
}

void TestProcessUtils::matchesModulesOnTheirFullPath_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expectedPath");

    const QString pluginRunner = m_pluginRunnerPath;
    QTest::newRow("file name") << QStringLiteral("kpluginrunner.dll") << pluginRunner;
    // A fragment spanning the folder separator, with no extension, still matches, and the full
    // path is returned.
    QTest::newRow("folder and file") << QStringLiteral("sub/kpluginrunner") << pluginRunner;
    // Matching is case-sensitive, so a differently cased name finds nothing.
    QTest::newRow("differently cased") << QStringLiteral("KPluginRunner.dll") << QString();
    // A plain file mapped whole counts as a module, just as a loaded library does.
    QTest::newRow("mapped image")
        << QStringLiteral("orvocloudsvrimp.dll")
        << QDir(m_modules.dir()).filePath(QStringLiteral("orvocloudsvrimp.dll"));
    // The process's own executable is listed among its modules.
    QTest::newRow("own executable") << QStringLiteral("orvocloudsvr.exe")
                                    << m_modules.executable(QStringLiteral("orvocloudsvr.exe"));
    QTest::newRow("not loaded") << QStringLiteral("lumodesk.dll") << QString();
}

void TestProcessUtils::matchesModulesOnTheirFullPath()
{
    QFETCH(QString, text);
    QFETCH(QString, expectedPath);

    // hasModule and findModulePath must agree: true exactly when a path is found.
    QCOMPARE(processutils::hasModule(m_modulePid, text), !expectedPath.isEmpty());
    const QString path = processutils::findModulePath(m_modulePid, text);
    QCOMPARE(path, expectedPath);
    // Only pid 0 gives a null text.
    QVERIFY(!path.isNull());
}

void TestProcessUtils::processIdZeroIsNeverAsked()
{
    // Pid 0 is rejected before any lookup, with or without a wait.
    QVERIFY(!processutils::hasModule(0, QString()));
    // Pid 0 yields a null string, which tells it apart from the empty result of an unused pid.
    QVERIFY(processutils::findModulePath(0, QString()).isNull());
    QVERIFY(!processutils::terminateProcessById(0, false, 0));
    QVERIFY(!processutils::terminateProcessById(0, true, 100));

    QVERIFY(!processutils::hasModule(kUnusedPid, QString()));
    QVERIFY(processutils::findModulePath(kUnusedPid, QString()).isEmpty());
    QVERIFY(!processutils::terminateProcessById(kUnusedPid, true, 100));
    // As a signed pid this would be -1: every process the caller may signal.
    QVERIFY(!processutils::terminateProcessById(0xffffffffu, false, 0));
}

void TestProcessUtils::terminatesAndWaitsUntilGone()
{
    SuiteSim sim;
    const quint32 parent = sim.start(QStringLiteral("orvo.exe"), {QStringLiteral("--spawn-child")});
    const quint32 unwaited = sim.start(QStringLiteral("orvo.exe"));
    QVERIFY(parent && unwaited);
    const quint32 child = childPidFrom(sim.lines());
    QVERIFY(child);

    // The simulator reaps its child, so "gone" here means gone from /proc.
    QVERIFY(processutils::terminateProcessById(child, true, 10000));
    QVERIFY(!procEntryExists(child));
    // Once the entry has gone, the name lookup finds nothing.
    QVERIFY(processutils::processNameById(child).isEmpty());

    // Our own child can only be reaped by us once the wait is over.
    QVERIFY(processutils::terminateProcessById(parent, true, 10000));
    QVERIFY(sim.process(parent)->waitForFinished(10000));

    // Without a wait the call returns after signalling; waitForFinished then checks that the
    // signal ended the process.
    QVERIFY(processutils::terminateProcessById(unwaited, false, 0));
    QVERIFY(sim.process(unwaited)->waitForFinished(10000));
}

void TestProcessUtils::terminateWaitRunsOutWhileTheProcessLingers()
{
    SuiteSim sim;
    const quint32 parent = sim.start(QStringLiteral("orvo.exe"), {QStringLiteral("--spawn-child")});
    QVERIFY(parent);
    const quint32 child = childPidFrom(sim.lines());
    QVERIFY(child);

    // A stopped parent cannot reap: the killed child stays in /proc as a zombie.
    QCOMPARE(::kill(static_cast<pid_t>(parent), SIGSTOP), 0);
    // The stop takes effect once the parent runs; until then it could still reap.
    QTRY_COMPARE_WITH_TIMEOUT(SuiteSim::processState(parent), 'T', 10000);
    // A 200 ms wait runs out while the killed grandchild lingers as a zombie, so false is
    // expected.
    const bool ended = processutils::terminateProcessById(child, true, 200);
    const bool lingered = procEntryExists(child);
    QString line;
    // A zombie has no command line to read, so this read is expected to fail.
    const bool zombieLineRead = processutils::readCommandLine(child, line);
    ::kill(static_cast<pid_t>(parent), SIGCONT);

    QVERIFY(!ended);
    QVERIFY(lingered);
    QVERIFY(!zombieLineRead);
    // Once resumed, the parent reaps the grandchild and its entry goes.
    QTRY_VERIFY_WITH_TIMEOUT(!procEntryExists(child), 10000);
}

QTEST_GUILESS_MAIN(TestProcessUtils)

#include "test_processutils.moc"
