#pragma once

#include <QString>

namespace tessrt {
namespace dirs {

// The suite's frameworks folder: "<install root>/frameworks", the install root being the
// common settings' "InstallRoot" (KCommonSettings). A non-empty `subPath` is joined to it.
// Empty when the install root is unknown. Nothing is created.
QString frameworks(const QString &subPath = QString());

// The maker's per-user data folder: the generic data location (XDG_DATA_HOME, by default
// ~/.local/share) + "/Quenlow". Nothing is created.
QString quenlowHome();

} // namespace dirs
} // namespace tessrt
