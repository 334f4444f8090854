/*
 * Checks calendar times before the clock backends hand them to the system.
 */
#include "platform/systemclock.h"

namespace platform::clock {
namespace {

bool isLeapYear(int year)
{
    // Gregorian rule: 2000 is a leap year, 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month)
{
    static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && isLeapYear(year) ? 29 : kDays[month - 1];
}

} // namespace

// The month is checked before daysInMonth indexes its table, and && stops at the first false, so
// month 0 or 13 never reaches it; 2023-02-29 fails, 2024-02-29 passes.
bool isValidTime(const UtcTime &time)
{
    // The upper year bound keeps the year inside SYSTEMTIME's 16-bit field.
    return time.year >= 1970 && time.year <= 30827 && time.month >= 1 && time.month <= 12 &&
           time.day >= 1 && time.day <= daysInMonth(time.year, time.month) && time.hour >= 0 &&
           time.hour <= 23 && time.minute >= 0 && time.minute <= 59 && time.second >= 0 &&
           time.second <= 59 && time.milliseconds >= 0 && time.milliseconds <= 999;
}

} // namespace platform::clock
