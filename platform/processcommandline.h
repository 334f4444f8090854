#pragma once

#include <string>
#include <vector>

namespace platform {

// The arguments of the current process exactly as it received them, the program path first,
// each as UTF-8. Empty arguments are kept. Works before any application object exists.
// POSIX: the NUL-separated entries of /proc/self/cmdline (bytes passed through, so a UTF-8
// locale is assumed). Windows: CommandLineToArgvW(GetCommandLineW()).
// An unreadable command line gives an empty list.
std::vector<std::string> processCommandLine();

} // namespace platform
