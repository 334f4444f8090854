/*
 * Checks that config::configIniPath picks a folder's Config.ini whatever the case of its name,
 * prefers the exact spelling when several exist, and falls back to the exact spelling when none
 * matches. Called without a folder, it must answer the path beside the running executable. main
 * asks for that path once before the QCoreApplication exists, so the last test can compare answers
 * from before the application, from the test thread and from another thread.
 */
#include <future>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "config/kconfigini.h"

namespace {

// Creates an empty file and reports whether opening it for writing succeeded; the file closes when
// QFile leaves scope.
bool touch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

// The program's path as asked before the application object existed.
QString g_pathBeforeApplication;

} // namespace

class TestConfigIni final : public QObject
{
    Q_OBJECT

private slots:
    void findsConfigIniWhateverItsCase_data();
    void findsConfigIniWhateverItsCase();
    void programsFileIsBesideTheExecutable();
};

void TestConfigIni::findsConfigIniWhateverItsCase_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("expected");

    QTest::newRow("none") << QStringList() << QStringLiteral("Config.ini");
    QTest::newRow("exact") << QStringList{QStringLiteral("Config.ini")}
                           << QStringLiteral("Config.ini");
    QTest::newRow("lower case") << QStringList{QStringLiteral("config.ini")}
                                << QStringLiteral("config.ini");
    QTest::newRow("upper case") << QStringList{QStringLiteral("CONFIG.INI")}
                                << QStringLiteral("CONFIG.INI");
    // The exact spelling must win over a case-insensitive match when both files exist.
    QTest::newRow("both spellings")
        << QStringList{QStringLiteral("config.ini"), QStringLiteral("Config.ini")}
        << QStringLiteral("Config.ini");
    // Names that only contain the file name are not matches, so the expected answer is the default
    // spelling even though that file does not exist.
    QTest::newRow("similar names only")
        << QStringList{QStringLiteral("Config.ini.bak"), QStringLiteral("myconfig.ini")}
        << QStringLiteral("Config.ini");
}

void TestConfigIni::findsConfigIniWhateverItsCase()
{
    QFETCH(QStringList, files);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    for (const QString &name : files)
        QVERIFY(touch(dir.filePath(name)));
    QCOMPARE(config::configIniPath(dir.path()), dir.filePath(expected));
}

void TestConfigIni::programsFileIsBesideTheExecutable()
{
    const QString expected =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("Config.ini"));
    QCOMPARE(config::configIniPath(), expected);
    // The answer needs no application object and no particular thread.
    QCOMPARE(g_pathBeforeApplication, expected);
    QCOMPARE(std::async(std::launch::async, [] { return config::configIniPath(); }).get(),
             expected);
}

int main(int argc, char *argv[])
{
    g_pathBeforeApplication = config::configIniPath();
    QCoreApplication app(argc, argv);
    TestConfigIni test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "test_configini.moc"
