#include "services/telemetry/ktelemetryevent.h"

void sendTelemetryEvent(const QString &, const QHash<QString, QString> &, int, int, int, int)
{
    // No telemetry library is bound yet: every event is dropped, as it is whenever the library
    // is missing.
}
