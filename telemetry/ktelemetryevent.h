#pragma once

#include <QHash>
#include <QString>

class KTelemetrySdk;

// The one entry point for telemetry. Synchronous on the caller's thread; nothing is queued or
// retried, and a missing or disabled telemetry library makes it return at once. Fields go to
// the library ordered by key, UTF-16 code unit by code unit.
void sendTelemetryEvent(const QString &name, const QHash<QString, QString> &fields, int i1 = 0,
                        int i2 = 0, int i3 = 0, int i4 = 0);

// The process-wide binding, built on first use: the library beside this program, or the
// suite's own copy when the plug-in started it.
KTelemetrySdk &telemetrySdk();
// The library path handed to the binding by the entry point above; empty means the suite's.
QString telemetryLibraryPath();
