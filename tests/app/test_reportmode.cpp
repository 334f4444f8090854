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

const QString kProgram = QStringLiteral(NIMBREL_DETECT_PATH);

QStringList productionTypeNames()
{
    QStringList names;
    for (const auto &tool : diagnosistools::createProductionTools())
        names.append(KDiagnosisTranslate::instance().diagnosisName(tool->type()));
    return names;
}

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
    QTest::newRow("slash") << QStringLiteral("/report");
    QTest::newRow("dash in capitals") << QStringLiteral("-REPORT");
}

void TestReportMode::reportsEveryProductionDiagnosis()
{
    QFETCH(QString, reportSwitch);

    IsolatedProgram run;
    // No display: the report mode must not need one.
    run.start(kProgram, {reportSwitch}, QString());
    QProcess &program = run.process();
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
    for (const char *key : {"launch_id", "diagnosis_id", "start_time", "end_time", "uac_status",
                            "loginsdktype", "loginsdk_version", "logintype"})
        QVERIFY2(!report.value(QLatin1String(key)).toString().isEmpty(), key);

    const QJsonArray entries = report.value(QStringLiteral("diagnoses")).toArray();
    QStringList types;
    for (const QJsonValue &value : entries) {
        const QJsonObject entry = value.toObject();
        types.append(entry.value(QStringLiteral("type")).toString());
        for (const char *key : {"panel", "problem", "problem_text", "repair", "repair_text",
                                "method_text", "link_text", "link", "detect_ms", "repair_ms"})
            QVERIFY2(entry.contains(QLatin1String(key)), key);
        // Detect only: nothing was repaired.
        QCOMPARE(entry.value(QStringLiteral("repair")).toString(), QStringLiteral("NoMethod"));
    }
    const QStringList production = productionTypeNames();
    QCOMPARE(types, production);
    const QJsonObject local = entries.at(0).toObject();
    QCOMPARE(local.value(QStringLiteral("problem")).toString(),
             QStringLiteral("LocalNetworkProblem_Disabled"));
    QCOMPARE(local.value(QStringLiteral("panel")).toInt(), 1);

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
    QVERIFY2(program.exitCode() == 3, errors.constData());
    QVERIFY2(errors.contains("nimbrel-detect: the report could not be written: No space left on "
                             "device"),
             errors.constData());
}

QTEST_GUILESS_MAIN(TestReportMode)
#include "test_reportmode.moc"
