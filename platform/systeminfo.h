#pragma once

#include <string>

// Facts about the running system and this process. Nothing throws.
namespace platform::system {

// The process runs with administrator rights (Windows: its token is a member of the built-in
// Administrators group, CheckTokenMembership; POSIX: effective uid 0).
bool isAdministrator();

// The operating system's version as Windows numbers it.
struct OsVersion
{
    unsigned major = 0;
    unsigned minor = 0;
    unsigned servicePackMajor = 0;
};

// Windows: RtlGetVersion. POSIX: 10.0 with no service pack, since a current Linux counts as a
// modern system.
OsVersion osVersion();

enum class SpecialFolder
{
    RoamingAppData, // Windows: CSIDL_APPDATA
    LocalAppData,   // Windows: CSIDL_LOCAL_APPDATA
};

// The folder's path, not created; empty when it cannot be found. POSIX: both are the user's
// data folder, $XDG_DATA_HOME, else $HOME/.local/share (Linux does not roam profiles).
std::string specialFolder(SpecialFolder folder);

// Full path of the running executable; empty when unknown (POSIX: /proc/self/exe).
std::string executablePath();

// True when the process runs as a packaged (store) application (Windows:
// GetCurrentPackageFamilyName answers ERROR_INSUFFICIENT_BUFFER); never on POSIX.
bool isPackagedApplication();

} // namespace platform::system
