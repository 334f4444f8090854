#pragma once

#include <QString>

// The machine's two hardware identifiers. Each is the same text for one machine in every
// process and run: at most 39 characters, the first one 32 lower-case hexadecimal digits.
// Empty when none could be found within `timeoutMs`.
namespace hardware {

QString firstIdentifier(int timeoutMs);
QString secondIdentifier(int timeoutMs);

} // namespace hardware
