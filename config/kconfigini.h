#pragma once

#include <QString>

namespace config {

// Path of the program's read-only "Config.ini" beside the executable. The file name is matched
// without regard to case, as Windows does, so "config.ini" names the same file; when both
// spellings exist, "Config.ini" wins. When no such file exists the path of "Config.ini" is
// returned; reading it then yields every default. Safe on any thread and before the
// application object exists: the executable's folder comes from the platform, not from
// QCoreApplication. Empty when the executable's path is unknown; QSettings on an empty path
// also yields every default.
QString configIniPath();
QString configIniPath(const QString &directory);

} // namespace config
