/*
 * Times sign-in attempts and reports, as one telemetry event per watch, the login stages the
 * suite's components stamped in the store. A watch is the timer being active. It ends with a
 * "timeout" report when the timer fires, a "retry" report when startWatch() restarts it after the
 * grace time, or a "quit" report on destruction. Each report reads the stamps fresh, keeps those
 * no earlier than the grace time before the watch began, and orders them by time and then by stage
 * position. The clock comes from Options so that it can be replaced, and the settings are read
 * once at construction.
 */
#include "services/triggerdot/ktriggerdotmonitor.h"

#include <algorithm>
#include <limits>
#include <vector>

#include <QDateTime>
#include <QHash>
#include <QUuid>

#include "runtime/ksuitesettings.h"
#include "telemetry/ktelemetrycatalogue.h"
#include "telemetry/ktelemetryevent.h"

namespace {

// One stamp read from the store; the stage position orders stamps that share a time.
struct StageRecord
{
    QString name;
    quint64 time = 0; // milliseconds since 1970
    int index = -1;   // position in the stage list; -1 for a stage it does not know
};

// `later` - `earlier` as a non-negative 32-bit number of milliseconds. Stamps are 64-bit, so
// a difference that does not fit is capped rather than cut to its low bits, which would make a
// stamp weeks away look like one a moment later.
quint32 millisecondsBetween(quint64 earlier, quint64 later)
{
    // With earlier 1000 and later 900 the result is 0. With earlier 0 and later 2^33 the result is
    // capped at 2147483647.
    if (later <= earlier)
        return 0;
    const quint64 limit = std::numeric_limits<qint32>::max();
    return static_cast<quint32>(std::min(later - earlier, limit));
}

// m_watchStart is 0 before any watch, and a negative clock also gives stamp 0.
quint64 asStamp(qint64 milliseconds)
{
    return milliseconds > 0 ? static_cast<quint64>(milliseconds) : 0;
}

std::vector<StageRecord> readStageRecords()
{
    std::vector<StageRecord> records;
    const QStringList &stages = KTriggerDotMonitor::stageNames();
    for (const auto &stamp : suitesettings::loginStageStamps())
        records.push_back({stamp.first, stamp.second, int(stages.indexOf(stamp.first))});
    // Stable, so that unknown stages stamped at one time keep the order the store gave.
    std::stable_sort(
        records.begin(), records.end(), [](const StageRecord &left, const StageRecord &right) {
            return left.time != right.time ? left.time < right.time : left.index < right.index;
        });
    return records;
}

// "name|since start|since first|since previous|position" for every stage reached no earlier
// than the grace time before the watch began.
QStringList stageLines(quint64 watchStart, quint32 graceTimeMs)
{
    // Clamps at 0: with watchStart 3000 and grace 5000, earliest is 0 instead of an unsigned value
    // that wraps around.
    const quint64 earliest = watchStart > graceTimeMs ? watchStart - graceTimeMs : 0;
    QStringList lines;
    quint64 first = 0;
    quint64 previous = 0;
    for (const StageRecord &record : readStageRecords()) {
        if (record.time < earliest)
            continue;
        // first and previous are set from the first kept record, so that record's own line reads 0
        // for both, and "since first" counts from the earliest kept stamp.
        if (lines.isEmpty())
            first = previous = record.time;
        // With watchStart 10000 and kept stamps at 9000 and 10500, the lines are "A|0|0|0|0" (a
        // stamp before the start gives 0) and "B|500|1500|1500|1".
        lines.append(QStringLiteral("%1|%2|%3|%4|%5")
                         .arg(record.name)
                         .arg(millisecondsBetween(watchStart, record.time))
                         .arg(millisecondsBetween(first, record.time))
                         .arg(millisecondsBetween(previous, record.time))
                         .arg(lines.size()));
        previous = record.time;
    }
    return lines;
}

} // namespace

KTriggerDotMonitor::Options::Options()
    : now([] { return QDateTime::currentMSecsSinceEpoch(); })
{}

KTriggerDotMonitor::KTriggerDotMonitor(QObject *parent)
    : KTriggerDotMonitor(Options(), parent)
{}

KTriggerDotMonitor::KTriggerDotMonitor(const Options &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
{
    // Read once here; later changes to these settings do not affect this object.
    m_enabled = suitesettings::reportTriggerDotEnabled();
    // Neither can be negative: a negative value counts as none.
    m_timer.setInterval(std::max(0, suitesettings::reportTriggerDotTimeoutMs()));
    m_graceTimeMs =
        static_cast<quint32>(std::max(0, suitesettings::reportTriggerDotSupplyTimeMs()));
    // The timer repeats, so onTimeout() stops it to make a watch report only once.
    connect(&m_timer, &QTimer::timeout, this, &KTriggerDotMonitor::onTimeout);
}

KTriggerDotMonitor::~KTriggerDotMonitor()
{
    // A watch still running at destruction is reported as "quit".
    if (isWatching())
        reportWatch(QStringLiteral("quit"));
}

const QStringList &KTriggerDotMonitor::stageNames()
{
    static const QStringList names{
        QStringLiteral("TD_ORVO_EXEC_HOST"),
        QStringLiteral("TD_ORVO_PROCESS_ENTRY_VERIFY"),
        QStringLiteral("TD_ORVO_PROCESS_ENTRY_VERIFIED"),
        QStringLiteral("TD_ORVO_PROCESS_ENTRY_DLL_LOAD"),
        QStringLiteral("TD_ORVO_PROCESS_ENTRY_DLL_LOADED"),
        QStringLiteral("TD_ORVO_PROCESS_ENTRY_DLL_FIND_ENTRY"),
        QStringLiteral("TD_ORVO_ENTRY_POINT_CALL"),
        QStringLiteral("TD_ORVOCLOUDSVRIMP_ENTRY_POINT_CALLED"),
        QStringLiteral("TD_ORVOCLOUDSVRIMP_RUN_INVOKE_TASK"),
        QStringLiteral("TD_KPLUGINRUNNER_APPEND_TO_RUN_PLUGIN"),
        QStringLiteral("TD_KPLUGINRUNNER_DLL_RUN"),
        QStringLiteral("TD_KPLUGINRUNNER_DLL_VERIFIED"),
        QStringLiteral("TD_KPLUGINRUNNER_DLL_VERIFIED_LOADED"),
        QStringLiteral("TD_KPLUGINRUNNER_DLL_DISPATCH_MESSAGE"),
        QStringLiteral("TD_LUMODESK_ACCEPT_HOST_MESSAGE"),
        QStringLiteral("TD_LUMODESK_LUMOMODULE_INIT"),
        QStringLiteral("TD_LUMODESK_LUMOMODULE_FINISHED"),
        QStringLiteral("TD_LUMODESK_LOGIN_CMD_NOTIFY"),
        QStringLiteral("TD_LUMODESK_NOTIFY_WEB2LOGIN"),
        QStringLiteral("TD_LUMODESK_LOGIN_MANAGER_LOGIN"),
        QStringLiteral("TD_LUMODESK_CONTROLLER_LOGIN"),
        QStringLiteral("TD_LUMODESK_CONTROLLER_LOGIN_NOT_SLIENT"),
        QStringLiteral("TD_KLUMOACCOUNTSDK_ACCOUNT_MANAGER_LOGIN"),
        QStringLiteral("TD_KLUMOACCOUNTSDK_GOTO_LOGIN"),
        QStringLiteral("TD_KLUMOACCOUNTSDK_GOTO_CREATE_WEBVIEW"),
        QStringLiteral("TD_KLUMOACCOUNTSDK_CEF_LOAD_START"),
        QStringLiteral("TD_KLUMOACCOUNTSDK_CEF_LOAD_FINISHED"),
    };
    return names;
}

void KTriggerDotMonitor::startWatch()
{
    if (!m_enabled)
        return;
    // When a running watch is restarted, one that has run at least the grace time is reported as
    // "retry". A shorter one is only counted and folded into the new watch. With grace 5000, a
    // restart 2000 ms in adds 1 to the count, while a restart 6000 ms in sends a report.
    if (isWatching()) {
        m_timer.stop();
        if (now() - m_watchStart >= qint64(m_graceTimeMs))
            reportWatch(QStringLiteral("retry"));
        else
            ++m_retryCount;
    }
    // The start is reset only after the report, because reportWatch() measures from the old
    // m_watchStart.
    m_watchStart = now();
    m_timer.start();
}

bool KTriggerDotMonitor::isWatching() const
{
    return m_timer.isActive();
}

void KTriggerDotMonitor::onTimeout()
{
    // Stopping first makes isWatching() false, so the destructor does not report this watch again.
    m_timer.stop();
    reportWatch(QStringLiteral("timeout"));
}

void KTriggerDotMonitor::reportWatch(const QString &status)
{
    // The stamps are read from the store at report time, not when the watch began.
    const QStringList lines = stageLines(asStamp(m_watchStart), m_graceTimeMs);
    QHash<QString, QString> fields;
    fields.insert(QStringLiteral("source"), QStringLiteral("knimbrel"));
    fields.insert(QStringLiteral("status"), status);
    fields.insert(QStringLiteral("retrycount"), QString::number(m_retryCount));
    fields.insert(QStringLiteral("monitortime"),
                  QString::number(millisecondsBetween(asStamp(m_watchStart), asStamp(now()))));
    // A fresh UUID is created for each report.
    fields.insert(QStringLiteral("td_uid"), QUuid::createUuid().toString());
    fields.insert(QStringLiteral("td_version"), QStringLiteral("1"));
    fields.insert(QStringLiteral("td_firstkey"), lines.isEmpty() ? QString() : lines.first());
    fields.insert(QStringLiteral("td_lastkey"), lines.isEmpty() ? QString() : lines.last());
    fields.insert(QStringLiteral("td_detail"), lines.join(QLatin1Char(',')));
    fields.insert(QStringLiteral("td_count"), QString::number(lines.size()));
    sendTelemetryEvent(telemetry::eventName(telemetry::Event::TriggerDotInfo), fields);
    // Reset after every report, so each count covers only the restarts folded into the watch just
    // reported.
    m_retryCount = 0;
}

qint64 KTriggerDotMonitor::now() const
{
    return m_options.now();
}
