/*
 * Tests platform::system: which data folder specialFolder derives from XDG_DATA_HOME and HOME, and
 * whether executablePath returns a long path in full. ScopedVariable sets or unsets an environment
 * variable for one test row and puts the old state back when it is destroyed. main doubles as a
 * child that prints its own executable path, which the deep-folder test runs from a copy of this
 * binary.
 */
#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "platform/systeminfo.h"

namespace {

const char kPrintExecutablePath[] = "--print-executable-path";

// Sets or, for a null value, removes a variable for as long as it lives.
class ScopedVariable
{
public:
    // The old state is captured before the change so that the destructor can tell an unset
    // variable apart from one set to empty.
    ScopedVariable(const char *name, const QByteArray &value)
        : m_name(name)
        , m_wasSet(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        // Only a null array removes the variable; QByteArray("") is not null, so it sets the
        // variable to empty.
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedVariable()
    {
        // A variable that was unset before is removed again, not left empty.
        if (m_wasSet)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }
    // Copying would restore the same variable twice, so copies are forbidden.
    ScopedVariable(const ScopedVariable &) = delete;
    ScopedVariable &operator=(const ScopedVariable &) = delete;

private:
    const char *m_name;
    bool m_wasSet;
    QByteArray m_old;
};

} // namespace

class TestSystemInfo final : public QObject
{
    Q_OBJECT

private slots:
    void dataFolderFollowsEnvironment_data();
    void dataFolderFollowsEnvironment();
    void executablePathOfCopyInDeepFolder();
};

void TestSystemInfo::dataFolderFollowsEnvironment_data()
{
    QTest::addColumn<QByteArray>("dataHome");
    QTest::addColumn<QByteArray>("home");
    QTest::addColumn<QString>("folder");

    QTest::newRow("data home set")
        << QByteArray("/x/data") << QByteArray("/h") << QStringLiteral("/x/data");
    // An empty XDG_DATA_HOME is treated like an unset one, and the folder falls back to HOME plus
    // "/.local/share".
    QTest::newRow("data home empty")
        << QByteArray("") << QByteArray("/h") << QStringLiteral("/h/.local/share");
    QTest::newRow("data home unset")
        << QByteArray() << QByteArray("/h") << QStringLiteral("/h/.local/share");
    // With neither variable set, the expected folder is an empty string.
    QTest::newRow("neither set") << QByteArray() << QByteArray() << QString();
}

void TestSystemInfo::dataFolderFollowsEnvironment()
{
    QFETCH(QByteArray, dataHome);
    QFETCH(QByteArray, home);
    QFETCH(QString, folder);

    const ScopedVariable dataHomeVariable("XDG_DATA_HOME", dataHome);
    const ScopedVariable homeVariable("HOME", home);
    using platform::system::SpecialFolder;
    // Both folder kinds must resolve to the same place.
    for (const SpecialFolder kind : {SpecialFolder::RoamingAppData, SpecialFolder::LocalAppData})
        QCOMPARE(QString::fromStdString(platform::system::specialFolder(kind)), folder);
}

// A path longer than any first guess at its length comes back whole.
void TestSystemInfo::executablePathOfCopyInDeepFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QString deep = dir.path();
    // Eight levels of 40 characters plus slashes add 328 characters to the temporary folder's
    // path.
    for (int level = 0; level < 8; ++level)
        deep += QLatin1Char('/') + QString(40, QLatin1Char('d'));
    QVERIFY(QDir().mkpath(deep));
    const QString copy = deep + QStringLiteral("/system-info-child");
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), copy));

    QProcess child;
    child.start(copy, {QString::fromLatin1(kPrintExecutablePath)});
    QVERIFY(child.waitForFinished(30000));
    // Compares the whole output, so a path cut to a fixed buffer length would not match.
    QCOMPARE(QString::fromUtf8(child.readAllStandardOutput()), copy);
}

// Like QTEST_GUILESS_MAIN, except that "--print-executable-path" makes this program a child
// that reports where it runs from.
int main(int argc, char *argv[])
{
    if (argc == 2 && qstrcmp(argv[1], kPrintExecutablePath) == 0) {
        // fputs adds no newline, so the output is exactly the path.
        std::fputs(platform::system::executablePath().c_str(), stdout);
        return 0;
    }
    QCoreApplication app(argc, argv);
    TestSystemInfo test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_systeminfo.moc"
