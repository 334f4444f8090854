#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include "app/krotatinglogfile.h"

// The log file stays within its bound however much is written, and keeps the newest lines.
class TestRotatingLogFile final : public QObject
{
    Q_OBJECT

private slots:
    void staysWithinItsBound();
    void unwritableFolderLosesLinesQuietly();
};

void TestRotatingLogFile::staysWithinItsBound()
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("logs/tool.log"));
    const qint64 bound = 1000;
    KRotatingLogFile log(path, bound);
    QCOMPARE(log.path(), path);
    for (int line = 0; line < 500; ++line)
        log.append(QStringLiteral("line %1 of the log").arg(line, 3, 10, QLatin1Char('0')));
    // A line longer than the bound keeps only its start.
    log.append(QString(3000, QLatin1Char('x')));
    log.append(QStringLiteral("the last line"));

    const QString previous = path + QStringLiteral(".1");
    QVERIFY(QFileInfo(path).size() <= bound);
    QVERIFY(QFileInfo(previous).size() <= bound);
    QVERIFY(QFileInfo(previous).size() > 0);
    QFile current(path);
    QVERIFY(current.open(QIODevice::ReadOnly));
    QVERIFY(current.readAll().endsWith("the last line\n"));
    QCOMPARE(QDir(folder.filePath(QStringLiteral("logs"))).entryList(QDir::Files).size(), 2);
}

void TestRotatingLogFile::unwritableFolderLosesLinesQuietly()
{
    QTemporaryDir folder;
    // A file where the log's folder should be: nothing can be created below it.
    QFile blocker(folder.filePath(QStringLiteral("blocked")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    KRotatingLogFile log(folder.filePath(QStringLiteral("blocked/tool.log")), 100);
    log.append(QStringLiteral("lost"));
    QVERIFY(!QFileInfo::exists(folder.filePath(QStringLiteral("blocked/tool.log"))));
}

QTEST_GUILESS_MAIN(TestRotatingLogFile)
#include "test_rotatinglogfile.moc"
