#include "platform/systemdirectory.h"

#include <windows.h>

#include "platform/win32/widetext.h"

namespace platform::system {

std::string systemToolDirectory()
{
    wchar_t folder[MAX_PATH] = {};
    UINT length = GetSystemWow64DirectoryW(folder, MAX_PATH);
    if (length == 0) {
        // Only a system without a 32-bit subsystem falls back; any other failure is one.
        if (GetLastError() != ERROR_CALL_NOT_IMPLEMENTED)
            return std::string();
        length = GetSystemDirectoryW(folder, MAX_PATH);
    }
    if (length == 0 || length >= MAX_PATH)
        return std::string();
    return win32::toUtf8(folder, length);
}

} // namespace platform::system
