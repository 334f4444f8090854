/*
 * Queues or sends telemetry events through the process-wide KTelemetrySdk. An event needing the
 * login trio while the worker still finds it is parked in waitingEvents, and all later events
 * queue behind it to keep order. A 5 ms timer polls loginFactsPending and drains the queue once it
 * is false, and a post routine drains it when the application object ends. sendNow copies the
 * fields, adds the trio when asked, sorts the fields by key and passes them to the SDK.
 */
#include "telemetry/ktelemetryevent.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMap>
#include <QTimer>

#include "config/klaunchparameters.h"
#include "platform/systeminfo.h"
#include "suite/ksuitefacts.h"
#include "telemetry/ktelemetrycatalogue.h"
#include "telemetry/ktelemetrysdk.h"

namespace {

// How often waiting events look whether the login facts are known.
const int kFactsLookMs = 5;

struct OutgoingEvent
{
    QString name;
    QHash<QString, QString> fields;
    bool withLoginTrio;
    // Passed through unchanged as the library call's four integer arguments.
    int ints[4];
};

// Events that wait for the login facts, oldest first.
QList<OutgoingEvent> &waitingEvents()
{
    static QList<OutgoingEvent> events;
    return events;
}

void sendNow(const OutgoingEvent &event)
{
    const KTelemetrySdk &sdk = telemetrySdk();
    if (!sdk.isLoaded())
        return;
    // Works on a copy, so the trio is read at send time rather than when the event was queued.
    QHash<QString, QString> fields = event.fields;
    if (event.withLoginTrio)
        telemetry::addLoginTrio(fields);
    // Putting the fields into a QMap gives key order, unlike QHash iteration.
    QMap<QString, QString> ordered;
    for (auto it = fields.cbegin(); it != fields.cend(); ++it)
        ordered.insert(it.key(), it.value());
    sdk.send(event.name, ordered, event.ints[0], event.ints[1], event.ints[2], event.ints[3]);
}

// Also when the application object ends: the facts are then waited for.
void sendWaitingEvents()
{
    // Takes the oldest event first; the loop rereads the list each time, so the list can be filled
    // again while it drains.
    while (!waitingEvents().isEmpty())
        sendNow(waitingEvents().takeFirst());
}

void sendWaitingEventsOnceFactsKnown()
{
    // Reschedules itself until the flag clears; it never gives up, so a worker that never finishes
    // keeps events waiting until shutdown.
    if (suitefacts::loginFactsPending())
        QTimer::singleShot(kFactsLookMs, &sendWaitingEventsOnceFactsKnown);
    else
        sendWaitingEvents();
}

void send(OutgoingEvent event)
{
    // A non-empty queue forces waiting even for events without the trio, so nothing overtakes an
    // older event.
    const bool mustWait =
        !waitingEvents().isEmpty() || (event.withLoginTrio && suitefacts::loginFactsPending());
    // Without an application object no timer can run, so the queue is drained at once and sendNow
    // may then block on the login facts.
    if (!mustWait || !QCoreApplication::instance()) {
        sendWaitingEvents();
        sendNow(event);
        return;
    }
    waitingEvents().append(std::move(event));
    // Only the event that starts an empty queue registers the post routine and starts the timer;
    // later ones just append.
    if (waitingEvents().size() > 1)
        return;
    qAddPostRoutine(&sendWaitingEvents);
    QTimer::singleShot(kFactsLookMs, &sendWaitingEventsOnceFactsKnown);
}

} // namespace

QString telemetryLibraryPath()
{
    // An empty path makes the KTelemetrySdk constructor use the suite's own copy of the library.
    if (KLaunchParameters::instance().isPlugin())
        return QString();
    const QString program =
        QFile::decodeName(QByteArray::fromStdString(platform::system::executablePath()));
    return QDir::toNativeSeparators(QFileInfo(program).absolutePath() + QLatin1Char('/') +
                                    KTelemetrySdk::libraryFileName());
}

KTelemetrySdk &telemetrySdk()
{
    // Built on first use and destroyed at process exit, which is when the library is uninitialised
    // and unloaded.
    static KTelemetrySdk sdk(QStringLiteral("nimbrel-detect"), telemetryLibraryPath(), QString());
    return sdk;
}

void sendTelemetryEvent(const QString &name, const QHash<QString, QString> &fields, int i1, int i2,
                        int i3, int i4)
{
    send({name, fields, false, {i1, i2, i3, i4}});
}

void sendTelemetryEventWithLoginTrio(const QString &name, const QHash<QString, QString> &fields,
                                     int i1, int i2, int i3, int i4)
{
    send({name, fields, true, {i1, i2, i3, i4}});
}
