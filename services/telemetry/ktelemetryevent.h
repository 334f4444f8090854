#pragma once

#include <QHash>
#include <QString>

// The one entry point for telemetry. Synchronous on the caller's thread; nothing is queued or
// retried, and a missing or disabled telemetry library makes it return at once.
void sendTelemetryEvent(const QString &name, const QHash<QString, QString> &fields, int i1 = 0,
                        int i2 = 0, int i3 = 0, int i4 = 0);
