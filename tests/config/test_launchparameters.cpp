/*
 * Tests KLaunchParameters, which turns a command line into a map of lower-cased switch keys to
 * values and answers launch questions from those switches and a Config.ini. parsesSwitches passes
 * argument lists directly, and answersLaunchQuestions adds an optional Config.ini in a temporary
 * folder. readsOwnCommandLine restarts this executable with kPrintMode set. main then prints the
 * process-wide instance's switches as JSON and exits before any test runs, and the parent compares
 * that JSON with the arguments it passed.
 */
#include <cstdio>

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "config/klaunchparameters.h"

namespace {

// In this mode the executable prints the switches of its own command line and exits, before
// any application object exists.
const char *const kPrintMode = "NIMBREL_PRINT_LAUNCH_PARAMETERS";

// Writes the switch map as compact JSON to stdout; the returned 0 becomes the child's exit code,
// which readsOwnCommandLine checks.
int printOwnLaunchParameters()
{
    QJsonObject switches;
    const auto &map = KLaunchParameters::instance().switches();
    for (auto it = map.constBegin(); it != map.constEnd(); ++it)
        switches.insert(it.key(), it.value());
    const QByteArray json = QJsonDocument(switches).toJson(QJsonDocument::Compact);
    std::fwrite(json.constData(), 1, size_t(json.size()), stdout);
    return 0;
}

// Flattens the map to "key=value" strings in QMap's ascending key order, so one comparison checks
// keys, values and order; a switch without a value gives "key=".
QStringList pairsOf(const QMap<QString, QString> &switches)
{
    QStringList pairs;
    for (auto it = switches.constBegin(); it != switches.constEnd(); ++it)
        pairs.append(it.key() + QLatin1Char('=') + it.value());
    return pairs;
}

} // namespace

class TestLaunchParameters final : public QObject
{
    Q_OBJECT

private slots:
    void parsesSwitches_data();
    void parsesSwitches();
    void answersLaunchQuestions_data();
    void answersLaunchQuestions();
    void readsOwnCommandLine();
};

void TestLaunchParameters::parsesSwitches_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("expected"); // "key=value", keys in order

    const QString program = QStringLiteral("nimbrel-detect.exe");
    QTest::newRow("nothing") << QStringList() << QStringList();
    // The first argument is parsed like any other: the slash is the switch mark, and the
    // lower-cased rest becomes a key with an empty value.
    QTest::newRow("program path is a switch too")
        << QStringList{QStringLiteral("/opt/Suite/nimbrel-detect")}
        << QStringList{QStringLiteral("opt/suite/nimbrel-detect=")};
    QTest::newRow("key lower-cased, value keeps case")
        << QStringList{program, QStringLiteral("/Start_From=MenuBar")}
        << QStringList{QStringLiteral("start_from=MenuBar")};
    QTest::newRow("dash and slash alike") << QStringList{program, QStringLiteral("-plugin")}
                                          << QStringList{QStringLiteral("plugin=")};
    // With both separators present, the split is at =, so the colon stays in the value.
    QTest::newRow("= searched before :") << QStringList{program, QStringLiteral("/start_from=a:b")}
                                         << QStringList{QStringLiteral("start_from=a:b")};
    QTest::newRow(": first, = later") << QStringList{program, QStringLiteral("/start_from:a=b")}
                                      << QStringList{QStringLiteral("start_from:a=b")};
    QTest::newRow(": alone") << QStringList{program, QStringLiteral("/title:SGVsbG8")}
                             << QStringList{QStringLiteral("title=SGVsbG8")};
    QTest::newRow("= with nothing after")
        << QStringList{program, QStringLiteral("/ab=")} << QStringList{QStringLiteral("ab=")};
    // Arguments of two or three characters are never split: /a gives key a, -b= gives key "b=",
    // and /c: gives key "c:", all with empty values, hence the pairs b== and c:=.
    QTest::newRow("2 and 3 characters never split")
        << QStringList{program, QStringLiteral("/a"), QStringLiteral("-b="), QStringLiteral("/c:")}
        << QStringList{QStringLiteral("a="), QStringLiteral("b=="), QStringLiteral("c:=")};
    QTest::newRow("4 characters split")
        << QStringList{program, QStringLiteral("/a=b")} << QStringList{QStringLiteral("a=b")};
    // A separator right after the mark gives an empty key with abc as its value.
    QTest::newRow("separator right after the mark")
        << QStringList{program, QStringLiteral("/=abc")} << QStringList{QStringLiteral("=abc")};
    // A lone mark, an empty argument, an unmarked word, and a word whose mark is not first are all
    // ignored.
    QTest::newRow("not switches")
        << QStringList{program,   QStringLiteral("/"),     QStringLiteral("-"),
                       QString(), QStringLiteral("plain"), QStringLiteral("x=/y")}
        << QStringList();
    // Keys are compared after lower-casing, so -K=2 replaces /k=1.
    QTest::newRow("later switch wins")
        << QStringList{program, QStringLiteral("/k=1"), QStringLiteral("-K=2")}
        << QStringList{QStringLiteral("k=2")};
    // Blanks inside one argument do not split it, so the -plugin inside the value is not a switch.
    QTest::newRow("one argument with blanks is one switch")
        << QStringList{program, QStringLiteral("/title=a b -plugin")}
        << QStringList{QStringLiteral("title=a b -plugin")};
}

void TestLaunchParameters::parsesSwitches()
{
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, expected);
    const KLaunchParameters parameters(arguments, QStringLiteral("/nonexistent/Config.ini"));
    QCOMPARE(pairsOf(parameters.switches()), expected);
}

void TestLaunchParameters::answersLaunchQuestions_data()
{
    QTest::addColumn<QStringList>("switches");
    QTest::addColumn<QByteArray>("configIni"); // null: no file
    QTest::addColumn<QString>("launchKind");
    QTest::addColumn<bool>("autoStart");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("feedbackParam");

    const QString unknown = QStringLiteral("Unknown");
    const QString plugin = QStringLiteral("Plugin");
    const QString service = QStringLiteral("CustomerService");
    const QByteArray config = QByteArrayLiteral("[client]\nstart_from=ribbon\n");

    // Without switches, launchKind is CustomerService, while source and feedbackParam answer the
    // text Unknown.
    QTest::newRow("no switches, no file")
        << QStringList() << QByteArray() << service << false << unknown << unknown;
    QTest::newRow("plugin starts by itself")
        << QStringList{QStringLiteral("/plugin")} << QByteArray() << plugin << true << unknown
        << unknown;
    // The plugin switch counts whatever its value, and manualstart turns off the automatic start
    // that plugin alone brings.
    QTest::newRow("plugin in capitals with a value, manual start")
        << QStringList{QStringLiteral("-PLUGIN=no"), QStringLiteral("/MANUALSTART")} << QByteArray()
        << plugin << false << unknown << unknown;
    QTest::newRow("manual start alone") << QStringList{QStringLiteral("/manualStart")}
                                        << QByteArray() << service << false << unknown << unknown;
    QTest::newRow("source from the file")
        << QStringList() << config << service << false << QStringLiteral("ribbon") << unknown;
    QTest::newRow("file without the key")
        << QStringList() << QByteArrayLiteral("[client]\nother=1\n") << service << false << unknown
        << unknown;
    QTest::newRow("switch beats the file")
        << QStringList{QStringLiteral("/start_from=menu:help")} << config << service << false
        << QStringLiteral("menu:help") << unknown;
    // An empty start_from still counts as given, so source is empty rather than the file's ribbon.
    QTest::newRow("empty switch value beats the file")
        << QStringList{QStringLiteral("/start_from=")} << config << service << false << QString()
        << unknown;
    // Since = is searched first, the key here is "start_from:x", so no start_from switch exists
    // and the file answers.
    QTest::newRow(": then = is another key, so the file answers")
        << QStringList{QStringLiteral("/start_from:x=y")} << config << service << false
        << QStringLiteral("ribbon") << unknown;
    // Only the first = separates, so the value a=b stays whole.
    QTest::newRow("feedback param")
        << QStringList{QStringLiteral("/Feedback_Param=a=b")} << QByteArray() << service << false
        << unknown << QStringLiteral("a=b");
    // Unlike an empty start_from, an empty feedback_param answers Unknown.
    QTest::newRow("empty feedback param") << QStringList{QStringLiteral("/feedback_param=")}
                                          << QByteArray() << service << false << unknown << unknown;
}

void TestLaunchParameters::answersLaunchQuestions()
{
    QFETCH(QStringList, switches);
    QFETCH(QByteArray, configIni);
    QFETCH(QString, launchKind);
    QFETCH(bool, autoStart);
    QFETCH(QString, source);
    QFETCH(QString, feedbackParam);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString configPath = dir.filePath(QStringLiteral("Config.ini"));
    if (!configIni.isNull()) {
        QFile file(configPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(configIni);
    }
    // The leading "prog" has no switch mark, so it adds no key.
    const KLaunchParameters parameters(QStringList{QStringLiteral("prog")} + switches, configPath);
    QCOMPARE(parameters.launchKind(), launchKind);
    QCOMPARE(parameters.isPlugin(), launchKind == QLatin1String("Plugin"));
    QCOMPARE(parameters.isAutoStart(), autoStart);
    QCOMPARE(parameters.source(), source);
    QCOMPARE(parameters.feedbackParam(), feedbackParam);
}

// The process-wide object reads the arguments the system handed to the process, in a child
// started with known ones; a blank inside an argument must not split it.
void TestLaunchParameters::readsOwnCommandLine()
{
    const QString program = QCoreApplication::applicationFilePath();
    // The executable's path itself becomes a key (see the program-path row), so an = or : in it
    // would split that key and the expected JSON would not match.
    if (program.contains(QLatin1Char('=')) || program.contains(QLatin1Char(':')))
        QSKIP("the executable path itself contains a separator");

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kPrintMode), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    // A capitalised dash switch, a value with blanks, an empty argument, a plain word, and two
    // keys differing only in case with a non-Latin value must reach the child's parser as
    // separate, unchanged arguments.
    child.start(program, {QStringLiteral("-Plugin"), QStringLiteral("/title=Sign in failed"),
                          QString(), QStringLiteral("plain"), QStringLiteral("/k=1"),
                          QStringLiteral("/K=\u4e2d\u6587")});
    QVERIFY(child.waitForFinished(30000));
    QCOMPARE(child.exitCode(), 0);

    // The path without its leading slash, lower-cased, is a key with an empty value; plain and the
    // empty argument add nothing, and /K replaces /k.
    const QJsonObject expected{{program.mid(1).toLower(), QString()},
                               {QStringLiteral("plugin"), QString()},
                               {QStringLiteral("title"), QStringLiteral("Sign in failed")},
                               {QStringLiteral("k"), QStringLiteral("\u4e2d\u6587")}};
    QCOMPARE(QJsonDocument::fromJson(child.readAllStandardOutput()).object(), expected);
}

int main(int argc, char *argv[])
{
    // This check comes before QCoreApplication is built, so the child answers without an
    // application object and runs no tests.
    if (qEnvironmentVariableIsSet(kPrintMode))
        return printOwnLaunchParameters();
    QCoreApplication app(argc, argv);
    TestLaunchParameters test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "test_launchparameters.moc"
