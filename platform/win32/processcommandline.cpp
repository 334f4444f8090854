/*
 * Returns this process's arguments as UTF-8, split by the system's own command-line rules, or an
 * empty vector when splitting fails; the system's array is freed after copying.
 */
#include "platform/processcommandline.h"

#include <windows.h>

#include <shellapi.h>

#include "platform/win32/widetext.h"

namespace platform {

std::vector<std::string> processCommandLine()
{
    int count = 0;
    LPWSTR *arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!arguments)
        return {};
    std::vector<std::string> result;
    result.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        result.push_back(win32::toUtf8(std::wstring(arguments[i])));
    LocalFree(arguments);
    return result;
}

} // namespace platform
