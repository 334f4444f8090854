/*
 * Tests the security-software diagnosis with one data row per case. Each row writes a Config.ini
 * [diagnosis] section with the chosen switches and may write an account network-error record. It
 * sets how the local HTTP server answers, starts the listed processes through SuiteSim, then runs
 * detect followed by repair and compares lastProblem and lastRepair with the row. init gives every
 * row fresh temporary stores and a started server, and cleanup drops both, so no row inherits
 * another's settings, record or server answer.
 */
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "diagnosis/system/ksecuritysoftwarediagnosis.h"
#include "runtime/kpluginssettings.h"
#include "tests/common/suitesim.h"
#include "tests/common/temporarystores.h"
#include "tests/lab/lab_httpserver.h"

namespace {

// The tests' "now", in seconds since 1970.
constexpr qint64 kNow = 1750000000;
// One day in seconds; the "error older than a day" row uses kDay + 1 so its record lies one second
// past this bound.
constexpr qint64 kDay = 86400;
// The account service on loopback answers far sooner.
constexpr int kProbeTimeoutMs = 10000;

// The account library's error record: a connection refused, `age` seconds before kNow; a
// negative age writes none.
void writeErrorRecord(qint64 age)
{
    // The "no error recorded" row passes -1 here, so the diagnosis finds no record at all.
    if (age < 0)
        return;
    tessrt::KPluginsSettings settings;
    // The timestamp is counted from kNow, not the real clock, to match the fixed clock in
    // options(); for age 3600 the value is "-102|1749996400".
    settings.setValue(QStringLiteral("klumoaccountsdk/networkerror/cef/common"),
                      QStringLiteral("-102|%1").arg(kNow - age));
}

} // namespace

class TestSecuritySoftware final : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void detectAndRepair_data();
    void detectAndRepair();

private:
    // Builds options that point the diagnosis at this test's server root, at the Config.ini inside
    // the temporary stores, and at a clock fixed to kNow.
    KSecuritySoftwareDiagnosis::Options options() const;

    std::unique_ptr<TemporaryStores> m_stores;
    std::unique_ptr<lab::HttpServer> m_service;
};

void TestSecuritySoftware::init()
{
    // The stores come first so that settings written during the row land in the temporary
    // location.
    m_stores = std::make_unique<TemporaryStores>();
    QVERIFY(m_stores->isValid());
    m_service = std::make_unique<lab::HttpServer>();
    QVERIFY(m_service->start());
}

void TestSecuritySoftware::cleanup()
{
    // Teardown runs in reverse order of init: the server goes before the stores it was set up
    // beside.
    m_service.reset();
    m_stores.reset();
}

KSecuritySoftwareDiagnosis::Options TestSecuritySoftware::options() const
{
    KSecuritySoftwareDiagnosis::Options options;
    options.accountService = m_service->url(QStringLiteral("/"));
    options.probeTimeoutMs = kProbeTimeoutMs;
    options.configIniPath = m_stores->path(QStringLiteral("Config.ini"));
    // A fixed "now" makes the error age exact: a record written with age kDay + 1 is always
    // exactly one second too old, whatever the test machine's time.
    options.now = [] {
        return kNow;
    };
    return options;
}

void TestSecuritySoftware::detectAndRepair_data()
{
    QTest::addColumn<QStringList>("processes");
    // Config.ini switches set to true; "off" sets the plug-in's whole-diagnosis switch false.
    QTest::addColumn<QStringList>("switches");
    QTest::addColumn<qint64>("errorAge"); // -1: no record
    QTest::addColumn<QString>("service"); // "ok", "empty" or "error"
    QTest::addColumn<KProblemType>("problem");
    QTest::addColumn<KRepairType>("repair");

    // Config.ini keys a row can switch on; any key not listed in a row's switches is never
    // written, so it keeps the diagnosis's default.
    const QString security = QStringLiteral("enable_find_security_software");
    const QString lowPriority = QStringLiteral("enable_low_priority_security_process");
    const QString ok = QStringLiteral("ok");
    const qint64 hour = 3600;

    // The process is named in mixed case and still yields the LdTerm problem, so the name match
    // ignores case.
    QTest::newRow("encryption agent in mixed case")
        << QStringList{QStringLiteral("LdTerm.exe")} << QStringList() << hour << ok
        << SecuritySoftwareProblem_LdTerm << SecuritySoftwareMethod_ContactAdminSolved;
    QTest::newRow("data-loss agent")
        << QStringList{QStringLiteral("cdgregedit32.exe")} << QStringList() << hour << ok
        << SecuritySoftwareProblem_DLP << SecuritySoftwareMethod_ContactAdminSolved;
    // With no switches written, a low-priority product such as 360tray.exe is not reported.
    QTest::newRow("low priority alone with default switches")
        << QStringList{QStringLiteral("360tray.exe")} << QStringList() << hour << ok << NoProblem
        << NoMethod;
    QTest::newRow("security product without its switch")
        << QStringList{QStringLiteral("mcafee.exe")} << QStringList() << hour << ok << NoProblem
        << NoMethod;
    // The encryption agent is started last but still wins over the two security products, so the
    // result does not follow start order here.
    QTest::newRow("encryption wins whatever the name order")
        << QStringList{QStringLiteral("avp.exe"), QStringLiteral("mcafee.exe"),
                       QStringLiteral("ldterm.exe")}
        << QStringList{security, lowPriority} << hour << ok << SecuritySoftwareProblem_LdTerm
        << SecuritySoftwareMethod_ContactAdminSolved;
    QTest::newRow("first security name wins")
        << QStringList{QStringLiteral("mcafee.exe"), QStringLiteral("killercontrolcenter.exe")}
        << QStringList{security} << hour << ok << SecuritySoftwareProblem_Killer
        << SecuritySoftwareMethod_LocalSolved;
    // The low-priority switch alone is not enough; the next row adds the security switch and gets
    // the Avp problem.
    QTest::newRow("low priority needs the security switch too")
        << QStringList{QStringLiteral("avp.exe")} << QStringList{lowPriority} << hour << ok
        << NoProblem << NoMethod;
    QTest::newRow("low priority in upper case with both switches")
        << QStringList{QStringLiteral("AVP.EXE")} << QStringList{security, lowPriority} << hour
        << ok << SecuritySoftwareProblem_Avp << SecuritySoftwareMethod_LocalSolved;
    // Same agent as the first row, but the record is one second older than a day, so nothing is
    // reported.
    QTest::newRow("error older than a day")
        << QStringList{QStringLiteral("ldterm.exe")} << QStringList() << kDay + 1 << ok << NoProblem
        << NoMethod;
    QTest::newRow("no error recorded") << QStringList{QStringLiteral("ldterm.exe")} << QStringList()
                                       << qint64(-1) << ok << NoProblem << NoMethod;
    // These two rows keep a fresh error record and the agent, and vary only the service's answer;
    // an empty body or a status 500 both give no problem.
    QTest::newRow("service answers an empty page")
        << QStringList{QStringLiteral("ldterm.exe")} << QStringList() << hour
        << QStringLiteral("empty") << NoProblem << NoMethod;
    QTest::newRow("service answers an error")
        << QStringList{QStringLiteral("ldterm.exe")} << QStringList() << hour
        << QStringLiteral("error") << NoProblem << NoMethod;
    // The "off" switch is not a Config.ini key; detectAndRepair turns it into a false plug-in
    // setting instead.
    QTest::newRow("diagnosis switched off")
        << QStringList{QStringLiteral("ldterm.exe")} << QStringList{QStringLiteral("off")} << hour
        << ok << NoProblem << NoMethod;
}

void TestSecuritySoftware::detectAndRepair()
{
    QFETCH(QStringList, processes);
    QFETCH(QStringList, switches);
    QFETCH(qint64, errorAge);
    QFETCH(QString, service);
    QFETCH(KProblemType, problem);
    QFETCH(KRepairType, repair);

    // Opening WriteOnly creates or truncates the file, so each row starts with only the
    // [diagnosis] header and its own switches.
    QFile config(m_stores->path(QStringLiteral("Config.ini")));
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write("[diagnosis]\n");
    for (const QString &key : switches) {
        // "off" goes to the plug-in settings store, not to Config.ini, and disables the whole
        // diagnosis.
        if (key == QLatin1String("off")) {
            tessrt::KPluginsSettings settings;
            settings.setValue(QStringLiteral("knimbrel/debug/enable_software_diagnosis"), false);
        } else {
            config.write(key.toUtf8() + "=true\n");
        }
    }
    config.close();
    // Written after Config.ini is closed; with a negative age no record is written.
    writeErrorRecord(errorAge);
    // For "ok" the server keeps its default answer; only "empty" and "error" change it.
    if (service == QLatin1String("empty"))
        m_service->answerEmptyBody();
    else if (service == QLatin1String("error"))
        m_service->answerStatus(500);

    SuiteSim sim;
    // The process name is the failure message, so a process that fails to start is named in the
    // test output.
    for (const QString &name : processes)
        QVERIFY2(sim.start(name) != 0, qPrintable(name));

    // Repair follows detect so lastRepair reflects the problem that detect found; rows expecting
    // NoProblem expect NoMethod as well.
    KSecuritySoftwareDiagnosis diagnosis(options());
    diagnosis.runDetect();
    diagnosis.runRepair();
    QCOMPARE(diagnosis.lastProblem(), problem);
    QCOMPARE(diagnosis.lastRepair(), repair);
}

QTEST_GUILESS_MAIN(TestSecuritySoftware)
#include "test_securitysoftware.moc"
