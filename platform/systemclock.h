#pragma once

#include <optional>

// The computer's wall clock in UTC. Nothing throws.
namespace platform::clock {

// A calendar time in UTC with Windows SYSTEMTIME's fields (day of week left out): month 1-12,
// day 1-31, hour 0-23, minute 0-59, second 0-59, milliseconds 0-999.
struct UtcTime
{
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int milliseconds = 0;
};

// True when every field is in range and the day exists in its month, from 1970 on: the times
// setSystemTime() hands to the system. Both backends check with it before any system call, as
// the system calls would carry an out-of-range field into the next one.
bool isValidTime(const UtcTime &time);

// The current system time. Windows: GetSystemTime. POSIX: clock_gettime(CLOCK_REALTIME) broken
// down with gmtime_r. Empty only when the system cannot tell the time.
std::optional<UtcTime> systemTime();

// Steps the system clock to `time`. Windows: SetSystemTime, which needs the SE_SYSTEMTIME_NAME
// privilege of an elevated process. POSIX: clock_settime(CLOCK_REALTIME), which the kernel
// refuses (EPERM) to a process without CAP_SYS_TIME. False when refused or when a field is out
// of range (nothing is changed then).
bool setSystemTime(const UtcTime &time);

} // namespace platform::clock
