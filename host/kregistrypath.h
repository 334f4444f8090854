#pragma once

#include "platform/registrystore.h"

#include <QString>

#include <optional>

// Registry values addressed by one full path: root, sub key and value name separated by
// backslashes, such as "HKEY_CURRENT_USER\Software\Quenlow\orvocloud\proxy\type". Root names
// ("HKCU" or "HKEY_CURRENT_USER", "HKLM", "HKU", "HKCR", "HKCC" and their long forms) match
// without regard to case.

// Cuts the text before the first backslash off `path` and returns its root; `path` keeps the
// rest. A path without a backslash becomes empty and has no root; an unknown root text has none.
std::optional<platform::registry::Root> splitRegistryRoot(QString &path);

// Returns the text after the last backslash (the value name); `path` keeps the text before it
// (the sub key). Without a backslash `path` becomes empty and the value name is empty.
QString splitRegistryValueName(QString &path);

// Reads a DWORD value into `out`. A missing key or value, or a value of another type, leaves
// `out` unchanged, so callers start from 0. True when a value was read.
bool readRegistryDword(const QString &path, quint32 &out);

// HRESULT-style results of readRegistryString.
constexpr qint32 kRegistryOk = 0;
constexpr qint32 kRegistryFailed = -2147467259; // E_FAIL, 0x80004005

// Reads a text value that fits, with its terminating zero, in `capacity` characters into
// `out`. kRegistryOk on success; kRegistryFailed, with `out` unchanged, when the key or value
// is missing, is not a text, or is too long.
qint32 readRegistryString(const QString &path, QString &out, int capacity);

// Writes a DWORD value, creating the sub key. True when it was written.
bool writeRegistryDword(const QString &path, quint32 value);
