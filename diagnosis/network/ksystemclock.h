#pragma once

#include <QDateTime>

#include <functional>

// The system clock as the time diagnosis sees it: a reading and a setter, both in UTC. Tests
// hand in their own so that no test ever steps the real clock.
struct KSystemClock
{
    // The current UTC time; an invalid value when the clock cannot be read.
    std::function<QDateTime()> read;
    // Steps the clock to a UTC time; false when refused.
    std::function<bool(const QDateTime &)> set;

    // The computer's real clock.
    static KSystemClock platformClock();
};
