#pragma once

#include <QHash>
#include <QString>

class KTelemetrySdk;

// The one entry point for telemetry, on the application's thread. Synchronous, but for the
// account library facts of the login trio: while a thread of their own still finds them
// (suitefacts::loginFactsPending), an event that carries them waits, and every later event waits
// behind it, so that the window's thread never waits for them and the events keep their order.
// The waiting events go as soon as the facts are known, or when the application object ends.
// Nothing is retried, and a missing or disabled telemetry library drops the event. Fields go to
// the library ordered by key, UTF-16 code unit by code unit.
void sendTelemetryEvent(const QString &name, const QHash<QString, QString> &fields, int i1 = 0,
                        int i2 = 0, int i3 = 0, int i4 = 0);
// The same, with the login trio (telemetry::addLoginTrio) added to `fields` when it goes.
void sendTelemetryEventWithLoginTrio(const QString &name, const QHash<QString, QString> &fields,
                                     int i1 = 0, int i2 = 0, int i3 = 0, int i4 = 0);

// The process-wide binding, built on first use: the library beside this program, or the
// suite's own copy when the plug-in started it.
KTelemetrySdk &telemetrySdk();
// The library path handed to the binding by the entry point above; empty means the suite's.
QString telemetryLibraryPath();
