/*
 * Reads and sets the real-time clock as calendar fields in UTC, converting between fields and
 * seconds with gmtime_r and timegm.
 */
#include "platform/systemclock.h"

#include <ctime>

namespace platform::clock {

std::optional<UtcTime> systemTime()
{
    timespec now{};
    std::tm fields{};
    // Either the clock read or the split into UTC fields can fail, and both leave no time.
    if (::clock_gettime(CLOCK_REALTIME, &now) != 0 || ::gmtime_r(&now.tv_sec, &fields) == nullptr)
        return std::nullopt;
    UtcTime time;
    time.year = fields.tm_year + 1900;
    time.month = fields.tm_mon + 1;
    time.day = fields.tm_mday;
    time.hour = fields.tm_hour;
    time.minute = fields.tm_min;
    // A leap second shows as 60; SYSTEMTIME has no room for it.
    time.second = fields.tm_sec > 59 ? 59 : fields.tm_sec;
    // Nanoseconds truncate to whole milliseconds: 999999999 ns gives 999.
    time.milliseconds = static_cast<int>(now.tv_nsec / 1000000);
    return time;
}

bool setSystemTime(const UtcTime &time)
{
    if (!isValidTime(time))
        return false;
    std::tm fields{};
    fields.tm_year = time.year - 1900;
    fields.tm_mon = time.month - 1;
    fields.tm_mday = time.day;
    fields.tm_hour = time.hour;
    fields.tm_min = time.minute;
    fields.tm_sec = time.second;
    timespec target{};
    target.tv_sec = ::timegm(&fields);
    target.tv_nsec = static_cast<long>(time.milliseconds) * 1000000;
    // timegm returns -1 when it cannot convert, so the clock is set only for a time it could
    // convert.
    return target.tv_sec != static_cast<time_t>(-1) &&
           ::clock_settime(CLOCK_REALTIME, &target) == 0;
}

} // namespace platform::clock
