#pragma once

#include <QtGlobal>

// What the account component's embedded browser last recorded about a failed network request.

// The code read when no recent error is recorded.
constexpr int kNoRecentCefNetworkError = -999;

// The browser's network error code recorded in the plug-in settings as "code|seconds since
// 1970", when it is not 0 and at most a day old at `nowSecsSinceEpoch`; otherwise
// kNoRecentCefNetworkError. A malformed record reads as none.
int readRecentCefNetworkError(qint64 nowSecsSinceEpoch);
// The same, at the current time.
int readRecentCefNetworkError();
