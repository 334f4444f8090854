/*
 * Runs the built program in report mode inside a network namespace with no usable network, with
 * either switch spelling and under a Chinese locale. It checks the JSON printed on standard
 * output: the header fields, one entry per production diagnosis in factory order, English texts
 * beside local ones, the dead network as root cause, the probe evidence, and telemetry detail
 * events in reverse order carrying the report's diagnosis id. A second test sends standard output
 * to /dev/full and expects exit code 3 with the write error on standard error. Every test is
 * skipped where no namespace can be made.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>

#include "diagnosis/kdiagnosistoolfactory.h"
#include "engine/kdiagnosistoolbase.h"
#include "engine/kdiagnosistranslate.h"
#include "tests/app/isolatedprogram.h"
#include "tests/common/temporarystores.h"

namespace {

// The program under test, fixed at build time by NIMBREL_DETECT_PATH.
const QString kProgram = QStringLiteral(NIMBREL_DETECT_PATH);

// The production diagnoses in factory order, named the way the report's type field names them. The
// type list and the telemetry order are both compared against this.
QStringList productionTypeNames()
{
    QStringList names;
    for (const auto &tool : diagnosistools::createProductionTools())
        names.append(KDiagnosisTranslate::instance().diagnosisName(tool->type()));
    return names;
}

// Takes the list by value, so the caller's list keeps its order.
QStringList reversed(QStringList list)
{
    std::reverse(list.begin(), list.end());
    return list;
}

} // namespace

// The real program in its report mode, in a network namespace without any network.
class TestReportMode final : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void reportsEveryProductionDiagnosis_data();
    void reportsEveryProductionDiagnosis();
    void failedWriteHasItsOwnExitCode();

private:
    static void checkDeadNetworkAccount(const QJsonObject &report);
    static void checkEvidence(const QJsonObject &report, const QByteArray &errors);

    TemporaryStores m_stores;
};

void TestReportMode::initTestCase()
{
    // Outside a namespace the diagnoses would probe the real network.
    if (!IsolatedProgram::isAvailable())
        QSKIP("no private network namespace can be made here");
}

void TestReportMode::reportsEveryProductionDiagnosis_data()
{
    QTest::addColumn<QString>("reportSwitch");
    QTest::addColumn<QString>("locale");
    // The first two rows show the switch is accepted with a slash or a dash and in any letter
    // case.
    QTest::newRow("slash") << QStringLiteral("/report") << QString();
    QTest::newRow("dash in capitals") << QStringLiteral("-REPORT") << QString();
    QTest::newRow("Chinese locale") << QStringLiteral("/report") << QStringLiteral("zh_CN.UTF-8");
}

void TestReportMode::reportsEveryProductionDiagnosis()
{
    QFETCH(QString, reportSwitch);
    QFETCH(QString, locale);

    // Each run has its own data folder, so the events read below are this run's alone.
    IsolatedProgram run;
    // No display: the report mode must not need one.
    run.start(kProgram, {reportSwitch}, QString(), locale);
    QProcess &program = run.process();
    // 120 s allows the whole production pass, probes included, to run before the program exits.
    QVERIFY(program.waitForFinished(120000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    const QByteArray errors = program.readAllStandardError();
    // Without any network the local network diagnosis finds its problem.
    QVERIFY2(program.exitCode() == 1, errors.constData());

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(program.readAllStandardOutput(), &error);
    QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
    const QJsonObject report = document.object();
    QCOMPARE(report.value(QStringLiteral("format")).toInt(), 1);
    QCOMPARE(report.value(QStringLiteral("diagnosis_version")).toString(),
             QStringLiteral("1.0.0.12"));
    QCOMPARE(report.value(QStringLiteral("exit_code")).toInt(), 1);
    QCOMPARE(report.value(QStringLiteral("only_detect")).toBool(), true);
    // These header fields only need to be present with some text.
    for (const char *key : {"launch_id", "diagnosis_id", "start_time", "end_time", "uac_status",
                            "loginsdktype", "loginsdk_version", "logintype"})
        QVERIFY2(!report.value(QLatin1String(key)).toString().isEmpty(), key);

    const QJsonArray entries = report.value(QStringLiteral("diagnoses")).toArray();
    QStringList types;
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        types.append(entry.value(QStringLiteral("type")).toString());
        for (const char *key :
             {"panel", "panel_name", "panel_name_local", "problem", "problem_text",
              "problem_text_local", "measured", "evidence", "repair", "repair_text",
              "repair_text_local", "method_text", "method_text_local", "link_text",
              "link_text_local", "link", "detect_ms", "repair_ms"})
            QVERIFY2(entry.contains(QLatin1String(key)), key);
        // Detect only: nothing was repaired.
        QCOMPARE(entry.value(QStringLiteral("repair")).toString(), QStringLiteral("NoMethod"));
    }
    // Every production diagnosis is reported, no other, and in the factory's order.
    const QStringList production = productionTypeNames();
    QCOMPARE(types, production);
    // Entry 0 is taken as the local network diagnosis, which holds as long as the factory lists it
    // first.
    const QJsonObject local = entries.at(0).toObject();
    QCOMPARE(local.value(QStringLiteral("problem")).toString(),
             QStringLiteral("LocalNetworkProblem_Disabled"));
    QCOMPARE(local.value(QStringLiteral("panel")).toInt(), 1);
    // The help desk reads English whatever the user's locale; the user's text sits beside it.
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        for (const char *key : {"problem_text", "panel_name", "repair_text"}) {
            const QString text = entry.value(QLatin1String(key)).toString();
            // A round trip through Latin-1 leaves only Latin-1 text unchanged, so any text with
            // other characters, such as Chinese, fails here.
            QVERIFY2(!text.isEmpty() && text == QString::fromLatin1(text.toLatin1()),
                     qPrintable(text));
        }
    }
    // Only under the Chinese locale do the local texts differ from the English ones.
    if (locale.startsWith(QLatin1String("zh_CN"))) {
        QCOMPARE(local.value(QStringLiteral("panel_name_local")).toString(),
                 QStringLiteral("本地网络连接"));
        QVERIFY(local.value(QStringLiteral("problem_text_local")).toString() !=
                local.value(QStringLiteral("problem_text")).toString());
    }
    checkDeadNetworkAccount(report);
    checkEvidence(report, errors);

    // The engine reported each step of the pass; the window's start-up event was not sent.
    const QList<QJsonObject> events = run.events();
    QStringList detailTypes;
    for (const QJsonObject &event : events) {
        const QString name = event.value(QStringLiteral("name")).toString();
        QVERIFY2(name == QStringLiteral("login_diagnosistool_diagnosisdetail"), qPrintable(name));
        QCOMPARE(IsolatedProgram::field(event, QStringLiteral("diagnosis_id")),
                 report.value(QStringLiteral("diagnosis_id")).toString());
        detailTypes.append(IsolatedProgram::field(event, QStringLiteral("type")));
    }
    // Detail events come in reverse detect order: for production types A, B, C the log holds C, B,
    // A.
    QCOMPARE(detailTypes, reversed(production));
}

void TestReportMode::failedWriteHasItsOwnExitCode()
{
    IsolatedProgram run;
    // Every write to this device fails as on a full disk.
    run.process().setStandardOutputFile(QStringLiteral("/dev/full"));
    run.start(kProgram, {QStringLiteral("/report")}, QString());
    QProcess &program = run.process();
    QVERIFY(program.waitForFinished(120000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    const QByteArray errors = program.readAllStandardError();
    // Exit code 3 is kept apart from 1, problem found, and 2, nothing run.
    QVERIFY2(program.exitCode() == 3, errors.constData());
    QVERIFY2(errors.contains("nimbrel-detect: the report could not be written: No space left on "
                             "device"),
             errors.constData());
}

// The local network is the root cause; the service hosts, TLS and the clock fail because of
// it and are listed under it, the clock as a check that could not be made.
void TestReportMode::checkDeadNetworkAccount(const QJsonObject &report)
{
    const QJsonObject root = report.value(QStringLiteral("root_cause")).toObject();
    QCOMPARE(root.value(QStringLiteral("type")).toString(),
             QStringLiteral("LocalNetworkDiagnosis"));
    QCOMPARE(root.value(QStringLiteral("problem")).toString(),
             QStringLiteral("LocalNetworkProblem_Disabled"));
    const QStringList consequences =
        root.value(QStringLiteral("consequences")).toVariant().toStringList();
    const QStringList expected = {QStringLiteral("OrvoNetworkDiagnosis"),
                                  QStringLiteral("SslDiagnosis"),
                                  QStringLiteral("SystemTimeDiagnosis")};
    // contains, not equality: other diagnoses may also be listed as consequences.
    for (const QString &type : expected)
        QVERIFY2(consequences.contains(type), qPrintable(consequences.join(QLatin1Char(' '))));
    // Consequences are not causes of their own.
    for (const QJsonValue &cause : report.value(QStringLiteral("causes")).toArray())
        QVERIFY(!expected.contains(cause.toObject().value(QStringLiteral("type")).toString()));

    for (const QJsonValue &value : report.value(QStringLiteral("diagnoses")).toArray()) {
        const QJsonObject entry = value.toObject();
        const QString type = entry.value(QStringLiteral("type")).toString();
        // An entry names the local network as its cause exactly when the root lists the entry's
        // type.
        QCOMPARE(entry.value(QStringLiteral("consequence_of")).toString() ==
                     QStringLiteral("LocalNetworkDiagnosis"),
                 consequences.contains(type));
        if (type == QStringLiteral("SystemTimeDiagnosis")) {
            // The window's verdict stays; the report adds that nothing was measured.
            QCOMPARE(entry.value(QStringLiteral("problem")).toString(),
                     QStringLiteral("NoProblem"));
            QCOMPARE(entry.value(QStringLiteral("measured")).toBool(), false);
            QVERIFY2(entry.value(QStringLiteral("reason"))
                         .toString()
                         .startsWith(QLatin1String("no time server answered")),
                     qPrintable(entry.value(QStringLiteral("reason")).toString()));
        }
    }
}

// Every host tried is in the report with its port, outcome, error and time; what went to
// standard error is in the report and in the log file as well.
void TestReportMode::checkEvidence(const QJsonObject &report, const QByteArray &errors)
{
    const QJsonArray entries = report.value(QStringLiteral("diagnoses")).toArray();
    // The default of true makes a missing traffic_seen fail the check instead of passing.
    const QJsonObject local = entries.at(0).toObject().value(QStringLiteral("evidence")).toObject();
    QCOMPARE(local.value(QStringLiteral("traffic_seen")).toBool(true), false);
    const QJsonArray probes = local.value(QStringLiteral("probes")).toArray();
    QVERIFY(!probes.isEmpty());
    for (const QJsonValue &value : probes) {
        const QJsonObject probe = value.toObject();
        QVERIFY(!probe.value(QStringLiteral("host")).toString().isEmpty());
        // Every probe of the local network diagnosis uses port 80 and failed, since the namespace
        // has no network.
        QCOMPARE(probe.value(QStringLiteral("port")).toInt(), 80);
        QCOMPARE(probe.value(QStringLiteral("outcome")).toString(), QStringLiteral("failed"));
        QVERIFY(!probe.value(QStringLiteral("error")).toString().isEmpty());
        // The default of -1 makes a missing ms fail.
        QVERIFY(probe.value(QStringLiteral("ms")).toInt(-1) >= 0);
    }

    // Messages can sit at the top level or in any entry's evidence, so all of them are gathered
    // before the standard error lines are looked up.
    QStringList reported = report.value(QStringLiteral("messages")).toVariant().toStringList();
    for (const QJsonValue &entry : entries) {
        reported += entry.toObject()
                        .value(QStringLiteral("evidence"))
                        .toObject()
                        .value(QStringLiteral("messages"))
                        .toVariant()
                        .toStringList();
    }
    QFile log(report.value(QStringLiteral("log_file")).toString());
    QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(log.fileName()));
    const QString logged = QString::fromUtf8(log.readAll());
    int lines = 0;
    // Only standard error lines starting with "nimbrel." are checked. At least one must appear, so
    // an empty standard error cannot pass.
    for (const QByteArray &line : errors.split('\n')) {
        if (!line.startsWith("nimbrel."))
            continue;
        ++lines;
        QVERIFY2(reported.contains(QString::fromUtf8(line)), line.constData());
        QVERIFY2(logged.contains(QString::fromUtf8(line)), line.constData());
    }
    QVERIFY(lines > 0);
}

QTEST_GUILESS_MAIN(TestReportMode)
#include "test_reportmode.moc"
