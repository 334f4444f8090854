#pragma once

// Qt 5.15's JSON parser (QJsonDocument::fromJson) loses the first value of a key that an object
// repeats when that value is an array or an object: a leak inside Qt, found by the harnesses of
// JSON answers, which no caller can prevent. The leak checker passes over allocations made
// within that call; telling them apart needs the whole stack of every allocation, which Qt's
// code (built without frame pointers) gives only to the slow unwinder.

extern "C" const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

extern "C" const char *__lsan_default_suppressions()
{
    return "leak:QJsonDocument::fromJson\n";
}
