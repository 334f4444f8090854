#pragma once

#include <QString>

namespace tessrt {
namespace info {

// The suite's version text, the name of the installation's version folder: the common
// settings' "Version" (KCommonSettings). Empty when unknown.
QString version();

} // namespace info
} // namespace tessrt
