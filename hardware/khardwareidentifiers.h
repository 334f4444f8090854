#pragma once

#include <QString>

// The machine's two hardware identifiers, as the process-wide managers answer them: the stored
// value at once, or, when none is stored yet, what is computed within `timeoutMs` (empty when
// nothing). Each is the same text for one machine in every process and run: the first one is 32
// lower-case hexadecimal digits, the second one at most 39 characters.
namespace hardware {

QString firstIdentifier(int timeoutMs);
QString secondIdentifier(int timeoutMs);

} // namespace hardware
