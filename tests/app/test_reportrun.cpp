/*
 * Runs KReportRun in process with scripted tools instead of the production ones and checks the
 * JSON report it builds. The report is checked for its header fields, its per-entry columns in
 * detect order, texts and links, probe evidence with the measured state and causes, the
 * detect-only policy, exit codes for empty and null tool lists, and how launch switches combine
 * with Config.ini. Each run gets a lambda that makes its tools and a run policy. run() returns the
 * exit code and report() then gives the document. Columns are compared as text through column(),
 * so numbers and booleans appear as strings.
 */
#include <atomic>
#include <memory>
#include <vector>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QUuid>
#include <QtTest>

#include "app/kreportrun.h"
#include "app/reportmode.h"
#include "config/klaunchparameters.h"
#include "engine/kdiagnosisevidence.h"
#include "engine/kdiagnosistoolbase.h"
#include "engine/kdiagnosistranslate.h"
#include "engine/ktcpconnectwait.h"
#include "tests/common/temporarystores.h"

namespace {

// A diagnosis with a fixed outcome that notes whether its repair ran.
class ScriptedTool final : public KDiagnosisToolBase
{
public:
    ScriptedTool(KDiagnosisType type, KProblemType problem, KRepairType repair,
                 int detectSleepMs = 0)
        : m_type(type)
        , m_problem(problem)
        , m_repair(repair)
        , m_detectSleepMs(detectSleepMs)
    {}

    KDiagnosisType type() const override { return m_type; }
    // Sleeps before answering, so detect_ms can be checked to measure at least this long.
    KProblemType detect() override
    {
        QThread::msleep(static_cast<unsigned long>(m_detectSleepMs));
        return m_problem;
    }
    // Records that repair was called. It answers NoMethod when isLastProblem(NoProblem) holds, and
    // the scripted method otherwise.
    KRepairType repair() override
    {
        repaired = true;
        return isLastProblem(NoProblem) ? NoMethod : m_repair;
    }

    // Read by the test after run(); atomic, so the read is well defined whichever thread ran the
    // repair.
    std::atomic<bool> repaired{false};

private:
    KDiagnosisType m_type;
    KProblemType m_problem;
    KRepairType m_repair;
    int m_detectSleepMs;
};

// A diagnosis that tries two loopback ports, one listening and one closed, and, when told,
// cannot measure.
class ProbingTool final : public KDiagnosisToolBase
{
public:
    ProbingTool(KDiagnosisType type, KProblemType problem, quint16 open, quint16 closed,
                const QString &notMeasured = QString())
        : m_type(type)
        , m_problem(problem)
        , m_ports{open, closed}
        , m_notMeasured(notMeasured)
    {}

    KDiagnosisType type() const override { return m_type; }
    KProblemType detect() override
    {
        // Tries the open port, then the closed one, each with a 2 s limit. The result is not used
        // here; the test reads the probes from the report's evidence instead.
        for (const quint16 port : m_ports) {
            QString error;
            connectsWithin(QStringLiteral("127.0.0.1"), port, 2000, error);
        }
        evidence::fact(QStringLiteral("decided_by"), QStringLiteral("the ports"));
        // An empty reason leaves the diagnosis counted as measured.
        if (!m_notMeasured.isEmpty())
            evidence::notMeasured(m_notMeasured);
        return m_problem;
    }
    KRepairType repair() override { return NoMethod; }

private:
    KDiagnosisType m_type;
    KProblemType m_problem;
    quint16 m_ports[2];
    QString m_notMeasured;
};

using Tools = std::vector<std::shared_ptr<KDiagnosisToolBase>>;

// Every policy here sets the detect-only switch as given and a speed value of 0.
KRunPolicy policy(bool onlyDetect)
{
    KRunPolicy policy;
    runpolicy::setRunPolicyValue(policy, runpolicy::kOnlyDetect, onlyDetect);
    policy.insert(QLatin1String(runpolicy::kSpeedValue), 0);
    return policy;
}

// Each value is turned into text through QVariant, so panel 1 becomes "1", true becomes "true",
// and a missing key becomes an empty string.
QStringList column(const QJsonArray &entries, const QString &key)
{
    QStringList values;
    for (const QJsonValue &entry : entries)
        values.append(entry.toObject().value(key).toVariant().toString());
    return values;
}

} // namespace

class TestReportRun final : public QObject
{
    Q_OBJECT

private slots:
    void reportsEveryDiagnosisInDetectOrder();
    void reportsEvidenceStatesAndCauses();
    void onlyDetectLeavesRepairsOut();
    void exitCode_data();
    void exitCode();
    void launchSwitches_data();
    void launchSwitches();

private:
    TemporaryStores m_stores;
};

void TestReportRun::reportsEveryDiagnosisInDetectOrder()
{
    // The 50 ms sleep is what the detect_ms check further down relies on.
    auto local = std::make_shared<ScriptedTool>(LocalNetworkDiagnosis, NoProblem, NoMethod, 50);
    auto ssl = std::make_shared<ScriptedTool>(SslDiagnosis, SslProblem_ConnectError,
                                              SslConnectErrorMethod_ViewSolution);
    auto time = std::make_shared<ScriptedTool>(SystemTimeDiagnosis, SystemTimeProblem_TimeError,
                                               SystemTimeMethod_AdjustTime);
    // policy(false) lets the repairs run, so the repair columns carry the scripted methods.
    KReportRun run([&] { return Tools{local, ssl, time}; }, policy(false));
    const QDateTime before = QDateTime::currentDateTimeUtc();
    // One problem or more gives ProblemFound, 1.
    QCOMPARE(run.run(), int(KReportRun::ProblemFound));
    const QJsonObject report = run.report();

    QCOMPARE(report.value(QStringLiteral("format")).toInt(), 1);
    QCOMPARE(report.value(QStringLiteral("diagnosis_version")).toString(),
             QStringLiteral("1.0.0.12"));
    QCOMPARE(report.value(QStringLiteral("exit_code")).toInt(), 1);
    QCOMPARE(report.value(QStringLiteral("only_detect")).toBool(), false);
    // The first pass of a process names the launch as well.
    const QString diagnosisId = report.value(QStringLiteral("diagnosis_id")).toString();
    QVERIFY(!QUuid::fromString(diagnosisId).isNull());
    // The first pass of this process uses its diagnosis id as the launch id too.
    QCOMPARE(report.value(QStringLiteral("launch_id")).toString(), diagnosisId);
    const QString start = report.value(QStringLiteral("start_time")).toString();
    const QString end = report.value(QStringLiteral("end_time")).toString();
    QVERIFY2(start.endsWith(QLatin1Char('Z')) && end.endsWith(QLatin1Char('Z')), qPrintable(start));
    const QDateTime startTime = QDateTime::fromString(start, Qt::ISODateWithMs);
    // The start time must lie within a second of the moment taken just before run().
    QVERIFY(startTime.secsTo(before) <= 1 && before.secsTo(startTime) <= 1);
    QVERIFY(startTime <= QDateTime::fromString(end, Qt::ISODateWithMs));
    QVERIFY(
        QStringList({QStringLiteral("open"), QStringLiteral("close"), QStringLiteral("disabled")})
            .contains(report.value(QStringLiteral("uac_status")).toString()));
    for (const char *key : {"loginsdktype", "loginsdk_version", "logintype"})
        QVERIFY2(!report.value(QLatin1String(key)).toString().isEmpty(), key);

    const QJsonArray entries = report.value(QStringLiteral("diagnoses")).toArray();
    QCOMPARE(column(entries, QStringLiteral("type")),
             QStringList({QStringLiteral("LocalNetworkDiagnosis"), QStringLiteral("SslDiagnosis"),
                          QStringLiteral("SystemTimeDiagnosis")}));
    // Panels count from 1 in detect order.
    QCOMPARE(column(entries, QStringLiteral("panel")),
             QStringList({QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    QCOMPARE(column(entries, QStringLiteral("problem")),
             QStringList({QStringLiteral("NoProblem"), QStringLiteral("SslProblem_ConnectError"),
                          QStringLiteral("SystemTimeProblem_TimeError")}));
    // No catalogue is installed here, so the user's texts are the sources.
    QCOMPARE(column(entries, QStringLiteral("problem_text_local")),
             QStringList({QStringLiteral("no problem"), QStringLiteral("SSL error"),
                          QStringLiteral("system time error")}));
    QCOMPARE(column(entries, QStringLiteral("repair")),
             QStringList({QStringLiteral("NoMethod"),
                          QStringLiteral("SslConnectErrorMethod_ViewSolution"),
                          QStringLiteral("SystemTimeMethod_AdjustTime")}));
    QCOMPARE(column(entries, QStringLiteral("repair_text_local")),
             QStringList({QStringLiteral("no method"), QString(), QStringLiteral("adjust time")}));
    // Only the manual method has an instruction and an address.
    QCOMPARE(column(entries, QStringLiteral("method_text_local")),
             QStringList({QString(), QStringLiteral("view"), QString()}));
    QCOMPARE(column(entries, QStringLiteral("link_text_local")),
             QStringList({QString(), QStringLiteral("solution"), QString()}));
    QCOMPARE(
        column(entries, QStringLiteral("link")),
        QStringList({QString(),
                     KDiagnosisTranslate::instance().methodUrl(SslConnectErrorMethod_ViewSolution),
                     QString()}));
    // The link must be the one the translator gives the method, and an https address.
    QVERIFY(entries.at(1)
                .toObject()
                .value(QStringLiteral("link"))
                .toString()
                .startsWith(QStringLiteral("https://")));
    // Only the local tool slept, so only its detect time has a lower bound above 0.
    QVERIFY(entries.at(0).toObject().value(QStringLiteral("detect_ms")).toInt() >= 50);
    for (const QJsonValue &entry : entries) {
        QVERIFY(entry.toObject().value(QStringLiteral("detect_ms")).toInt() >= 0);
        QVERIFY(entry.toObject().value(QStringLiteral("repair_ms")).toInt() >= 0);
    }
    // Both tools that found a problem had repair called; the local tool is not checked.
    QVERIFY(ssl->repaired && time->repaired);
}

void TestReportRun::reportsEvidenceStatesAndCauses()
{
    QTcpServer listening;
    QVERIFY(listening.listen(QHostAddress::LocalHost));
    // Listens only to obtain a free port, then closes, so connecting to that port fails.
    QTcpServer closing;
    QVERIFY(closing.listen(QHostAddress::LocalHost));
    const quint16 open = listening.serverPort();
    const quint16 closed = closing.serverPort();
    closing.close();
    KReportRun run(
        [&] {
            return Tools{std::make_shared<ProbingTool>(LocalNetworkDiagnosis,
                                                       LocalNetworkProblem_Disabled, open, closed),
                         std::make_shared<ProbingTool>(SystemTimeDiagnosis, NoProblem, open, closed,
                                                       QStringLiteral("no answer")),
                         std::make_shared<ProbingTool>(
                             FireWallDiagnosis, FireWallProblem_PublicIsEnabled, open, closed)};
        },
        policy(true));
    QCOMPARE(run.run(), int(KReportRun::ProblemFound));
    const QJsonObject report = run.report();
    const QJsonArray entries = report.value(QStringLiteral("diagnoses")).toArray();

    const QJsonObject evidence =
        entries.at(0).toObject().value(QStringLiteral("evidence")).toObject();
    QCOMPARE(evidence.value(QStringLiteral("decided_by")).toString(), QStringLiteral("the ports"));
    const QJsonArray probes = evidence.value(QStringLiteral("probes")).toArray();
    // One probe per port, in the order the tool tried them.
    QCOMPARE(probes.size(), 2);
    QCOMPARE(column(probes, QStringLiteral("port")),
             QStringList({QString::number(open), QString::number(closed)}));
    QCOMPARE(column(probes, QStringLiteral("outcome")),
             QStringList({QStringLiteral("reached"), QStringLiteral("failed")}));
    QCOMPARE(column(probes, QStringLiteral("host")),
             QStringList({QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1")}));
    // A reached probe carries no error key at all, while a failed one carries a text.
    QVERIFY(!probes.at(0).toObject().contains(QStringLiteral("error")));
    QVERIFY(!probes.at(1).toObject().value(QStringLiteral("error")).toString().isEmpty());

    QCOMPARE(
        column(entries, QStringLiteral("measured")),
        QStringList({QStringLiteral("true"), QStringLiteral("false"), QStringLiteral("true")}));
    // Only the unmeasured clock carries a reason, the text it was given.
    QCOMPARE(column(entries, QStringLiteral("reason")),
             QStringList({QString(), QStringLiteral("no answer"), QString()}));
    // The clock that could not be measured follows from the dead network; the firewall does not.
    QCOMPARE(column(entries, QStringLiteral("consequence_of")),
             QStringList({QString(), QStringLiteral("LocalNetworkDiagnosis"), QString()}));
    QCOMPARE(entries.at(0).toObject().value(QStringLiteral("consequences")).toArray(),
             QJsonArray{QStringLiteral("SystemTimeDiagnosis")});
    QCOMPARE(report.value(QStringLiteral("root_cause"))
                 .toObject()
                 .value(QStringLiteral("type"))
                 .toString(),
             QStringLiteral("LocalNetworkDiagnosis"));
    // Causes list the roots in detect order; the clock is left out as a consequence.
    QCOMPARE(column(report.value(QStringLiteral("causes")).toArray(), QStringLiteral("type")),
             QStringList(
                 {QStringLiteral("LocalNetworkDiagnosis"), QStringLiteral("FireWallDiagnosis")}));
}

void TestReportRun::onlyDetectLeavesRepairsOut()
{
    auto time = std::make_shared<ScriptedTool>(SystemTimeDiagnosis, SystemTimeProblem_TimeError,
                                               SystemTimeMethod_AdjustTime);
    // A detect-only policy: the problem is reported but repair is never called.
    KReportRun run([&] { return Tools{time}; }, policy(true));
    QCOMPARE(run.run(), int(KReportRun::ProblemFound));
    const QJsonObject report = run.report();
    QCOMPARE(report.value(QStringLiteral("only_detect")).toBool(), true);
    const QJsonArray entries = report.value(QStringLiteral("diagnoses")).toArray();
    QCOMPARE(column(entries, QStringLiteral("problem")),
             QStringList{QStringLiteral("SystemTimeProblem_TimeError")});
    QCOMPARE(column(entries, QStringLiteral("repair")), QStringList{QStringLiteral("NoMethod")});
    QVERIFY(!time->repaired);
}

void TestReportRun::exitCode_data()
{
    QTest::addColumn<QList<int>>("problems"); // one tool per entry; -1 is a null tool
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<int>("entries");

    // Exit codes: 0 when nothing is found, 1 when one tool finds a problem, and 2 when there are
    // no entries. The report leaves null tools out, so a list of only null tools ends like an
    // empty one.
    QTest::newRow("nothing found") << QList<int>{NoProblem, NoProblem} << 0 << 2;
    QTest::newRow("one found") << QList<int>{NoProblem, SystemTimeProblem_TimeError} << 1 << 2;
    QTest::newRow("no diagnosis") << QList<int>{} << 2 << 0;
    QTest::newRow("only null diagnoses") << QList<int>{-1, -1} << 2 << 0;
}

void TestReportRun::exitCode()
{
    QFETCH(QList<int>, problems);
    QFETCH(int, exitCode);
    QFETCH(int, entries);

    KReportRun run(
        [&] {
            Tools tools;
            for (int problem : problems) {
                // A negative entry adds a null tool.
                tools.push_back(problem < 0 ? nullptr
                                            : std::make_shared<ScriptedTool>(
                                                  SystemTimeDiagnosis, KProblemType(problem),
                                                  SystemTimeMethod_AdjustTime));
            }
            return tools;
        },
        policy(true));
    QCOMPARE(run.run(), exitCode);
    const QJsonObject report = run.report();
    QCOMPARE(report.value(QStringLiteral("exit_code")).toInt(), exitCode);
    QCOMPARE(report.value(QStringLiteral("diagnoses")).toArray().size(), entries);
    // Without a pass there is nothing to identify, but the times still say when it was tried.
    QCOMPARE(report.value(QStringLiteral("diagnosis_id")).toString().isEmpty(), entries == 0);
    QVERIFY(!report.value(QStringLiteral("end_time")).toString().isEmpty());
}

void TestReportRun::launchSwitches_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("fileOnlyDetect"); // empty: Config.ini does not say
    QTest::addColumn<bool>("requested");
    QTest::addColumn<bool>("onlyDetect");

    // The first argument is the program's own name and is not a switch.
    const QString program = QStringLiteral("nimbrel-detect");
    QTest::newRow("report") << QStringList{program, QStringLiteral("/report")} << QString() << true
                            << true;
    QTest::newRow("report in capitals with a dash")
        << QStringList{program, QStringLiteral("-REPORT")} << QStringLiteral("false") << true
        << true;
    // A repair switch beside report hands the choice to Config.ini: only_detect false there allows
    // repairs.
    QTest::newRow("repair lets Config.ini decide")
        << QStringList{program, QStringLiteral("/Report"), QStringLiteral("-repair")}
        << QStringLiteral("false") << true << false;
    QTest::newRow("repair with Config.ini detecting only")
        << QStringList{program, QStringLiteral("/report"), QStringLiteral("/repair")}
        << QStringLiteral("true") << true << true;
    // Without a prefix, "report" is an ordinary argument and does not turn report mode on. With
    // Config.ini silent, the policy still detects only.
    QTest::newRow("no report switch")
        << QStringList{program, QStringLiteral("/plugin"), QStringLiteral("report")} << QString()
        << false << true;
}

void TestReportRun::launchSwitches()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, fileOnlyDetect);
    QFETCH(bool, requested);
    QFETCH(bool, onlyDetect);

    QTemporaryDir folder;
    const QString configIni = folder.filePath(QStringLiteral("Config.ini"));
    {
        QSettings config(configIni, QSettings::IniFormat);
        if (!fileOnlyDetect.isEmpty())
            config.setValue(QStringLiteral("diagnosis/only_detect"), fileOnlyDetect);
        // Speed 7 is checked in every row, to show the file's other values reach the policy
        // whatever the switches say.
        config.setValue(QStringLiteral("diagnosis/speed_value"), 7);
    }
    const KLaunchParameters parameters(arguments, configIni);
    QCOMPARE(reportmode::isRequested(parameters), requested);
    const KRunPolicy policy = reportmode::runPolicy(parameters, configIni);
    QCOMPARE(runpolicy::onlyDetect(policy), onlyDetect);
    QCOMPARE(runpolicy::speedValue(policy), 7);
}

QTEST_GUILESS_MAIN(TestReportRun)
#include "test_reportrun.moc"
