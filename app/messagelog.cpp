/*
 * Installs a Qt message handler that writes each message, with its time, into a rotating log file.
 * The handler sends the message to the current diagnosis step's evidence or to a bounded general
 * list, then passes it to the previous handler. The shared state is one function-local static
 * created on first use; its mutex guards the file pointer and the general list.
 */
#include "app/messagelog.h"

#include <memory>

#include <QDateTime>
#include <QMutex>
#include <QMutexLocker>
#include <QtGlobal>

#include "app/krotatinglogfile.h"
#include "engine/kdiagnosisevidence.h"
#include "runtime/kdirs.h"

namespace messagelog {
namespace {

// Bounds what a long run can pile up in memory for the report.
constexpr int kMaxGeneralMessages = 1000;

struct State
{
    QMutex mutex;
    std::unique_ptr<KRotatingLogFile> file;
    QStringList general;
    QtMessageHandler previous = nullptr;
};

State &state()
{
    static State instance;
    return instance;
}

const char *levelName(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "debug";
    case QtInfoMsg:
        return "info";
    case QtWarningMsg:
        return "warning";
    case QtCriticalMsg:
        return "critical";
    case QtFatalMsg:
        return "fatal";
    }
    // Reached only for a value outside the listed enum cases.
    return "debug";
}

void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    State &log = state();
    // The same formatted text goes to the file and to the report, so the two read alike.
    const QString reported = formatForReport(context.category, text);
    log.file->append(QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) +
                     QLatin1Char(' ') + QLatin1String(levelName(type)) + QLatin1Char(' ') +
                     reported);
    // A message logged during a step goes to that step's evidence. After 1000 general messages,
    // later ones stay in the file only.
    if (KDiagnosisEvidence *evidence = KDiagnosisEvidence::current()) {
        evidence->addMessage(reported);
    } else {
        QMutexLocker lock(&log.mutex);
        if (log.general.size() < kMaxGeneralMessages)
            log.general.append(reported);
    }
    if (log.previous)
        log.previous(type, context, text);
}

} // namespace

QString defaultLogFilePath()
{
    return tessrt::dirs::quenlowHome() + QStringLiteral("/orvo/nimbrel-detect/nimbrel-detect.log");
}

void install(const QString &logFilePath)
{
    State &log = state();
    {
        QMutexLocker lock(&log.mutex);
        if (log.file)
            return;
        // The file is created under the lock, so a second call returns early and only the first
        // call swaps the handler.
        log.file = std::make_unique<KRotatingLogFile>(logFilePath);
    }
    log.previous = qInstallMessageHandler(handle);
}

QString logFilePath()
{
    State &log = state();
    QMutexLocker lock(&log.mutex);
    return log.file ? log.file->path() : QString();
}

QStringList generalMessages()
{
    State &log = state();
    QMutexLocker lock(&log.mutex);
    return log.general;
}

QString formatForReport(const char *category, const QString &text)
{
    const QLatin1String name(category ? category : "default");
    return name + QStringLiteral(": ") + text;
}

} // namespace messagelog
