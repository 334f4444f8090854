/*
 * Reads and sets the system clock in UTC through SYSTEMTIME. Setting is refused before any system
 * call when isValidTime rejects the fields.
 */
#include "platform/systemclock.h"

#include <windows.h>

namespace platform::clock {

std::optional<UtcTime> systemTime()
{
    SYSTEMTIME now = {};
    GetSystemTime(&now);
    // The day-of-week field is not carried over.
    return UtcTime{now.wYear,   now.wMonth,  now.wDay,         now.wHour,
                   now.wMinute, now.wSecond, now.wMilliseconds};
}

bool setSystemTime(const UtcTime &time)
{
    if (!isValidTime(time))
        return false;
    // wDayOfWeek stays zero, which SetSystemTime ignores.
    SYSTEMTIME wanted = {};
    wanted.wYear = static_cast<WORD>(time.year);
    wanted.wMonth = static_cast<WORD>(time.month);
    wanted.wDay = static_cast<WORD>(time.day);
    wanted.wHour = static_cast<WORD>(time.hour);
    wanted.wMinute = static_cast<WORD>(time.minute);
    wanted.wSecond = static_cast<WORD>(time.second);
    wanted.wMilliseconds = static_cast<WORD>(time.milliseconds);
    return SetSystemTime(&wanted) != FALSE;
}

} // namespace platform::clock
