/*
 * Checks the platform clock and system-information calls against the C runtime and the file
 * system. Two local helpers turn a UtcTime into seconds since 1970, so the clock can be compared
 * with std::time. The remaining cases cover several things: range checks on times to set, Wine's
 * refusal to step the clock, the OS version, the executable's own path, the system tool folder and
 * the special folders.
 */
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <string>

#include "platform/systemclock.h"
#include "platform/systemdirectory.h"
#include "platform/systeminfo.h"
#include "tests/platform/backend/check.h"
#include "tests/platform/backend/testsupport.h"

namespace clk = platform::clock;
namespace sys = platform::system;

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day)
{
    // Counting years from March puts the leap day at the end of the year, so January and February
    // belong to the previous year. Trace for 1970-01-01: year becomes 1969, era 4, yearOfEra 369,
    // dayOfYear 306, dayOfEra 135080, and 4 * 146097 + 135080 - 719468 gives 0.
    year -= month <= 2;
    // Negative years are floored toward minus infinity, so each 400-year era of 146097 days is
    // numbered the same way on both sides of year 0.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
    // Maps March to 0 and February to 11, and (153 * m + 2) / 5 gives the day offset of each month
    // in the shifted year. For example, m = 10 (January) gives 1532 / 5 = 306.
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

// Ignores the millisecond field, so the result is whole seconds in UTC.
std::int64_t secondsSinceEpoch(const clk::UtcTime &time)
{
    return daysFromCivil(time.year, unsigned(time.month), unsigned(time.day)) * 86400 +
           time.hour * 3600 + time.minute * 60 + time.second;
}

} // namespace

TEST_CASE(systemTimeAgreesWithTheRuntimeClock)
{
    // Two std::time readings around the call bound the expected value. The one-second slack below
    // covers std::time truncating to whole seconds and the ticks that pass between calls.
    const std::int64_t before = std::time(nullptr);
    const auto now = clk::systemTime();
    const std::int64_t after = std::time(nullptr);
    REQUIRE(now);
    CHECK(clk::isValidTime(*now));
    CHECK(secondsSinceEpoch(*now) >= before - 1);
    CHECK(secondsSinceEpoch(*now) <= after + 1);
}

TEST_CASE(setSystemTimeRefusesFieldsOutOfRange)
{
    // 2024 is a leap year, so 29 February passes. The table below breaks one field at a time. 1900
    // fails because a century year is leap only when it divides by 400.
    const clk::UtcTime good{2024, 2, 29, 12, 30, 15, 500};
    CHECK(clk::isValidTime(good));
    struct Case
    {
        const char *row;
        clk::UtcTime time;
    };
    const Case cases[] = {
        {"month 0", {2024, 0, 1, 0, 0, 0, 0}},
        {"month 13", {2024, 13, 1, 0, 0, 0, 0}},
        {"day 0", {2024, 1, 0, 0, 0, 0, 0}},
        {"31 April", {2024, 4, 31, 0, 0, 0, 0}},
        {"29 February of a common year", {2023, 2, 29, 0, 0, 0, 0}},
        {"29 February 1900", {1900, 2, 29, 0, 0, 0, 0}},
        {"hour 24", {2024, 1, 1, 24, 0, 0, 0}},
        {"minute 60", {2024, 1, 1, 0, 60, 0, 0}},
        {"second 60", {2024, 1, 1, 0, 0, 60, 0}},
        {"millisecond 1000", {2024, 1, 1, 0, 0, 0, 1000}},
        {"negative field", {2024, 1, 1, -1, 0, 0, 0}},
        {"before 1970", {1969, 12, 31, 23, 59, 59, 999}},
        {"past the 16-bit year", {65536 + 2024, 1, 1, 0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        ROW(c.row);
        CHECK(!clk::isValidTime(c.time));
        CHECK(!clk::setSystemTime(c.time)); // refused before the system is asked
    }
}

TEST_CASE(wineRefusesToStepTheClock)
{
    // Stepping the clock for real is never done in a test; Wine refuses every step of more than
    // half a second, so there the refusal shows without touching any clock.
    if (!testsupport::runsUnderWine())
        SKIP("only Wine refuses without touching the clock");
    auto tomorrow = clk::systemTime();
    REQUIRE(tomorrow);
    // day % 28 + 1 keeps the day valid in every month, and month % 12 + 1 always changes the month
    // (12 wraps to 1). The requested time is therefore far more than half a second away from now.
    tomorrow->day = tomorrow->day % 28 + 1;
    tomorrow->month = tomorrow->month % 12 + 1;
    CHECK(!clk::setSystemTime(*tomorrow));
}

TEST_CASE(systemFactsOfAModernSystem)
{
    const sys::OsVersion version = sys::osVersion();
    CHECK(version.major >= 6);
    CHECK(version.major < 100);
    CHECK(!sys::isPackagedApplication());

    const std::filesystem::path self = sys::executablePath();
    CHECK(self.is_absolute());
    CHECK(std::filesystem::exists(self));
    // The test binary itself is named backend_systeminfo, with ".exe" added on Windows.
    CHECK(self.filename() == "backend_systeminfo" + testsupport::executableSuffix());

    const std::filesystem::path tools = sys::systemToolDirectory();
    CHECK(tools.is_absolute());
    CHECK(std::filesystem::is_directory(tools));

    // Only absoluteness is checked here; the two folders are asserted to differ on Windows alone.
    for (const auto folder :
         {sys::SpecialFolder::RoamingAppData, sys::SpecialFolder::LocalAppData}) {
        ROW(folder == sys::SpecialFolder::RoamingAppData ? "roaming" : "local");
        CHECK(std::filesystem::path(sys::specialFolder(folder)).is_absolute());
    }
#ifdef _WIN32
    CHECK(std::filesystem::exists(tools / "netsh.exe"));
    CHECK(sys::specialFolder(sys::SpecialFolder::RoamingAppData) !=
          sys::specialFolder(sys::SpecialFolder::LocalAppData));
#endif
}
