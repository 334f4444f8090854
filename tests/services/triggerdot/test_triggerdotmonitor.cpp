#include <memory>

#include <QMap>
#include <QtTest>

#include "runtime/kcommonsettings.h"
#include "runtime/korvocloudsettings.h"
#include "services/triggerdot/ktriggerdotmonitor.h"
#include "tests/common/standinlog.h"
#include "tests/common/temporarystores.h"

namespace {

const qint64 kStart = 1700000000000; // the watch start, milliseconds since 1970
const QString kEvent = QStringLiteral("login_lumo_triggerdotinfo");

using Fields = QMap<QString, QString>;

// Reads every logged call, in order, from a fixed directory under `XDG_DATA_HOME`.
QList<QJsonObject> standInCalls()
{
    return readStandInLog(QFile::decodeName(qgetenv("XDG_DATA_HOME")) +
                          QStringLiteral("/Quenlow/orvo/dcsdk"));
}

// The fields of the trigger-dot reports among the stand-in's calls after the first `skip`.
QList<Fields> reportsAfter(int skip)
{
    QList<Fields> reports;
    for (const QJsonObject &call : standInCalls().mid(skip)) {
        if (call.value(QStringLiteral("name")).toString() != kEvent)
            continue;
        Fields fields;
        // Each field is logged as a two-element array holding the key and then the value.
        for (const QJsonValue &pair : call.value(QStringLiteral("fields")).toArray())
            fields.insert(pair.toArray().at(0).toString(), pair.toArray().at(1).toString());
        reports.append(fields);
    }
    return reports;
}

// Returns one entry per report, in report order, with an empty string where a report lacks the
// key, so the lists line up with the expected rows.
QStringList valuesOf(const QList<Fields> &reports, const QString &key)
{
    QStringList values;
    for (const Fields &fields : reports)
        values.append(fields.value(key));
    return values;
}

// The 5000 ms supply time is the grace time the restart rows rely on: restarts closer together
// than it fold into one watch.
void writeSettings(bool enabled, int timeoutMs)
{
    tessrt::KCommonSettings settings;
    settings.setValue(QStringLiteral("EnableReportTriggerDot"), enabled);
    settings.setValue(QStringLiteral("ReportTriggerDotTimeout"), timeoutMs);
    settings.setValue(QStringLiteral("ReportTriggerDotSupplyTime"), 5000);
}

// Replaces the stamped stages: name -> stored text.
void stamp(const QMap<QString, QString> &stages)
{
    tessrt::KOrvoCloudSettings settings;
    // Removes the whole group first, so stages stamped by an earlier test are not carried into the
    // next.
    settings.remove(QStringLiteral("perfinfoc"));
    for (auto it = stages.cbegin(); it != stages.cend(); ++it)
        settings.setValue(QStringLiteral("perfinfoc/") + it.key(), it.value());
}

// Gives a stamp as decimal milliseconds relative to the watch start; `at(-3000)` is 3 s before it.
QString at(qint64 offsetMs)
{
    return QString::number(kStart + offsetMs);
}

} // namespace

class TestTriggerDotMonitor final : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void reportsTheStagesOfTheWatch();
    void foldsRestartsWithinTheGraceTime_data();
    void foldsRestartsWithinTheGraceTime();
    void reportsAtTheEndOnlyWhileWatching_data();
    void reportsAtTheEndOnlyWhileWatching();

private:
    std::unique_ptr<KTriggerDotMonitor> newMonitor();

    TemporaryStores m_stores;
    // Read by the monitor through the clock `newMonitor` injects, so reported times depend only on
    // this value and not on wall time.
    qint64 m_now = kStart;
    // Number of logged calls when the test started, so reports from earlier tests are skipped.
    int m_callsBefore = 0;
};

void TestTriggerDotMonitor::init()
{
    m_now = kStart;
    stamp({});
    m_callsBefore = standInCalls().size();
}

std::unique_ptr<KTriggerDotMonitor> TestTriggerDotMonitor::newMonitor()
{
    KTriggerDotMonitor::Options options;
    // The clock captures `this`, so each monitor must be destroyed before the test object, as
    // every test here does with `reset`.
    options.now = [this] {
        return m_now;
    };
    return std::make_unique<KTriggerDotMonitor>(options);
}

void TestTriggerDotMonitor::reportsTheStagesOfTheWatch()
{
    writeSettings(true, 300000);
    // Seven stamps but only five lines are expected: the unparsable text and the stamp 6000 ms
    // before the start are left out.
    stamp({
        {QStringLiteral("TD_ORVO_EXEC_HOST"), at(-3000)},
        {QStringLiteral("TD_ORVO_PROCESS_ENTRY_VERIFY"), at(-6000)},
        {QStringLiteral("TD_ORVOCLOUDSVRIMP_ENTRY_POINT_CALLED"), at(1500)},
        {QStringLiteral("TD_ORVO_ENTRY_POINT_CALL"), at(1500)},
        {QStringLiteral("TD_FROM_A_NEWER_SUITE"), at(1500)},
        // 2^32 ms later: its low 32 bits alone would read as 100 ms after the start.
        {QStringLiteral("TD_LUMODESK_LOGIN_CMD_NOTIFY"), at((qint64(1) << 32) + 100)},
        {QStringLiteral("TD_KLUMOACCOUNTSDK_CEF_LOAD_FINISHED"), QStringLiteral("not a time")},
    });
    auto monitor = newMonitor();
    monitor->startWatch();
    QVERIFY(monitor->isWatching());
    // Ending the watch by destroying the monitor while it still watches gives status "quit" and
    // monitortime 7000, the clock's distance from the start.
    m_now = kStart + 7000;
    monitor.reset();

    // Fields after the name, traced for the second line: 1500 from the watch start, 4500 from the
    // exec-host stamp at -3000, 4500 from the previous line, position 1. The 2^32 ms stamp is
    // capped at 2147483647 rather than wrapped to 100.
    const QStringList lines{
        QStringLiteral("TD_ORVO_EXEC_HOST|0|0|0|0"),
        QStringLiteral("TD_FROM_A_NEWER_SUITE|1500|4500|4500|1"),
        QStringLiteral("TD_ORVO_ENTRY_POINT_CALL|1500|4500|0|2"),
        QStringLiteral("TD_ORVOCLOUDSVRIMP_ENTRY_POINT_CALLED|1500|4500|0|3"),
        QStringLiteral("TD_LUMODESK_LOGIN_CMD_NOTIFY|2147483647|2147483647|2147483647|4"),
    };
    const QList<Fields> reports = reportsAfter(m_callsBefore);
    QCOMPARE(reports.size(), 1);
    Fields report = reports.first();
    // The id is random, so it is checked only as a brace-wrapped UUID and removed before the exact
    // comparison.
    const QString uid = report.take(QStringLiteral("td_uid"));
    QVERIFY2(!QUuid::fromString(uid).isNull() && uid.startsWith(QLatin1Char('{')), qPrintable(uid));
    QCOMPARE(report, (Fields{
                         {QStringLiteral("source"), QStringLiteral("knimbrel")},
                         {QStringLiteral("status"), QStringLiteral("quit")},
                         {QStringLiteral("retrycount"), QStringLiteral("0")},
                         {QStringLiteral("monitortime"), QStringLiteral("7000")},
                         {QStringLiteral("td_version"), QStringLiteral("1")},
                         {QStringLiteral("td_firstkey"), lines.first()},
                         {QStringLiteral("td_lastkey"), lines.last()},
                         {QStringLiteral("td_detail"), lines.join(QLatin1Char(','))},
                         {QStringLiteral("td_count"), QStringLiteral("5")},
                     }));
}

void TestTriggerDotMonitor::foldsRestartsWithinTheGraceTime_data()
{
    QTest::addColumn<int>("gapMs"); // between two restarts; the grace time is 5000 ms
    QTest::addColumn<QStringList>("statuses");
    QTest::addColumn<QStringList>("retryCounts");
    QTest::addColumn<QStringList>("monitorTimes");

    // At 2000 ms apart the restart falls within the grace time, so one report counts it as retry
    // 1. Its monitortime of 250 is measured from the latest start, not 2250.
    QTest::newRow("2 s apart: one watch")
        << 2000 << QStringList{QStringLiteral("timeout")} << QStringList{QStringLiteral("1")}
        << QStringList{QStringLiteral("250")};
    QTest::newRow("10 s apart: two watches")
        << 10000 << QStringList{QStringLiteral("retry"), QStringLiteral("timeout")}
        << QStringList{QStringLiteral("0"), QStringLiteral("0")}
        << QStringList{QStringLiteral("10000"), QStringLiteral("250")};
    // A gap equal to the grace time is not within it, so the first watch is reported as "retry"
    // after 5000 ms.
    QTest::newRow("just the grace time apart")
        << 5000 << QStringList{QStringLiteral("retry"), QStringLiteral("timeout")}
        << QStringList{QStringLiteral("0"), QStringLiteral("0")}
        << QStringList{QStringLiteral("5000"), QStringLiteral("250")};
}

// Nothing stamped: each report has no lines.
void TestTriggerDotMonitor::foldsRestartsWithinTheGraceTime()
{
    QFETCH(int, gapMs);
    QFETCH(QStringList, statuses);
    QFETCH(QStringList, retryCounts);
    QFETCH(QStringList, monitorTimes);

    writeSettings(true, 200);
    auto monitor = newMonitor();
    monitor->startWatch();
    m_now += gapMs;
    monitor->startWatch();
    // Moving the fake clock past the 200 ms timeout makes the reported time 250.
    // `QTRY_VERIFY_WITH_TIMEOUT` spins the event loop for up to 10 s until the watch ends on its
    // own.
    m_now += 250;
    QTRY_VERIFY_WITH_TIMEOUT(!monitor->isWatching(), 10000);
    monitor.reset();

    const QList<Fields> reports = reportsAfter(m_callsBefore);
    QCOMPARE(valuesOf(reports, QStringLiteral("status")), statuses);
    QCOMPARE(valuesOf(reports, QStringLiteral("retrycount")), retryCounts);
    QCOMPARE(valuesOf(reports, QStringLiteral("monitortime")), monitorTimes);
    for (const Fields &report : reports) {
        // Even with no stamps, the key fields are present and empty rather than missing.
        QCOMPARE(report.value(QStringLiteral("td_count")), QStringLiteral("0"));
        for (const char *key : {"td_firstkey", "td_lastkey", "td_detail"})
            QVERIFY(report.contains(QLatin1String(key)) &&
                    report.value(QLatin1String(key)).isEmpty());
    }
}

void TestTriggerDotMonitor::reportsAtTheEndOnlyWhileWatching_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("restarted");
    QTest::addColumn<QStringList>("statuses");

    // A report is written at destruction only when reporting is enabled and a watch was started.
    // Either one alone leaves the log untouched.
    QTest::newRow("watching") << true << true << QStringList{QStringLiteral("quit")};
    QTest::newRow("idle") << true << false << QStringList();
    QTest::newRow("switched off") << false << true << QStringList();
}

void TestTriggerDotMonitor::reportsAtTheEndOnlyWhileWatching()
{
    QFETCH(bool, enabled);
    QFETCH(bool, restarted);
    QFETCH(QStringList, statuses);

    writeSettings(enabled, 300000);
    auto monitor = newMonitor();
    if (restarted)
        monitor->startWatch();
    QCOMPARE(monitor->isWatching(), enabled && restarted);
    monitor.reset();
    QCOMPARE(valuesOf(reportsAfter(m_callsBefore), QStringLiteral("status")), statuses);
}

QTEST_GUILESS_MAIN(TestTriggerDotMonitor)

#include "test_triggerdotmonitor.moc"
