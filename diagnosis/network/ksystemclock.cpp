/*
 * Adapts the platform clock to KSystemClock's reader and setter, converting between the platform's
 * UTC field structure and QDateTime in both directions.
 */
#include "diagnosis/network/ksystemclock.h"

#include "platform/systemclock.h"

namespace {

QDateTime readPlatformClock()
{
    const auto now = platform::clock::systemTime();
    // When the platform gives no reading, the result is invalid, which the diagnosis treats as an
    // unreadable clock.
    if (!now)
        return QDateTime();
    return QDateTime(QDate(now->year, now->month, now->day),
                     QTime(now->hour, now->minute, now->second, now->milliseconds), Qt::UTC);
}

bool setPlatformClock(const QDateTime &time)
{
    if (!time.isValid())
        return false;
    // Any time zone is converted to UTC before being split into fields. An invalid time is refused
    // before it reaches the platform.
    const QDateTime utc = time.toUTC();
    platform::clock::UtcTime fields;
    fields.year = utc.date().year();
    fields.month = utc.date().month();
    fields.day = utc.date().day();
    fields.hour = utc.time().hour();
    fields.minute = utc.time().minute();
    fields.second = utc.time().second();
    fields.milliseconds = utc.time().msec();
    return platform::clock::setSystemTime(fields);
}

} // namespace

KSystemClock KSystemClock::platformClock()
{
    return KSystemClock{readPlatformClock, setPlatformClock};
}
