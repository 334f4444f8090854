#pragma once

#include <QString>

namespace tessrt {
namespace product {

// The installation's product text for `key` (e.g. "PluginPlatformProductName"): the value
// "product/<key>" of the common settings (KCommonSettings). All product texts of an
// installation sit in that one group, so `category` (the suite's callers pass 37) does not
// take part in the lookup. Empty when the key has no text.
QString getString(const QString &key, int category);

} // namespace product
} // namespace tessrt
