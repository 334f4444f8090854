#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include "config/kconfigini.h"

namespace {

bool touch(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly);
}

} // namespace

class TestConfigIni final : public QObject
{
    Q_OBJECT

private slots:
    void findsConfigIniWhateverItsCase_data();
    void findsConfigIniWhateverItsCase();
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
    QTest::newRow("both spellings")
        << QStringList{QStringLiteral("config.ini"), QStringLiteral("Config.ini")}
        << QStringLiteral("Config.ini");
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

QTEST_GUILESS_MAIN(TestConfigIni)
#include "test_configini.moc"
