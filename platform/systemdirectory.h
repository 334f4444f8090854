#pragma once

#include <string>

namespace platform::system {

// The folder that holds the system's command-line tools (netsh.exe and its kind) for this
// process; empty when it cannot be found. Windows, for a 32-bit process:
// GetSystemWow64DirectoryW (the 32-bit system folder of a 64-bit system); when that fails with
// ERROR_CALL_NOT_IMPLEMENTED (a 32-bit system, which has no such folder) GetSystemDirectoryW;
// any other failure gives empty. POSIX: "/usr/sbin", where the system administration tools
// live; a Linux system keeps one set of commands whatever the word size of the caller, so
// there is no second folder to prefer.
std::string systemToolDirectory();

} // namespace platform::system
