#pragma once

#include <QString>

namespace config {

// Path of the program's read-only "Config.ini" beside the executable
// (QCoreApplication::applicationDirPath). The file name is matched without regard to case, as
// Windows does, so "config.ini" names the same file; when both spellings exist, "Config.ini"
// wins. When no such file exists the path of "Config.ini" is returned; reading it then yields
// every default. Without an application object the executable's folder is unknown and the
// answer is empty; QSettings on an empty path also yields every default.
QString configIniPath();
QString configIniPath(const QString &directory);

} // namespace config
