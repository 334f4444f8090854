#include "platform/shellexecute.h"

#include <windows.h>

#include <shellapi.h>

#include "platform/win32/widetext.h"

namespace platform {
namespace {

// Null for an empty text, which ShellExecuteExW reads as "not given".
const wchar_t *optionalText(const std::wstring &text)
{
    return text.empty() ? nullptr : text.c_str();
}

} // namespace

bool shellExecute(const ShellExecuteRequest &request, ShellExecuteProcess *process)
{
    if (process)
        *process = ShellExecuteProcess{};
    const std::wstring verb = win32::toWide(request.verb);
    const std::wstring file = win32::toWide(request.file);
    const std::wstring parameters = win32::toWide(request.parameters);
    const std::wstring directory = win32::toWide(request.directory);

    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = request.mask;
    info.hwnd = reinterpret_cast<HWND>(request.window);
    info.lpVerb = optionalText(verb);
    info.lpFile = file.c_str();
    info.lpParameters = optionalText(parameters);
    info.lpDirectory = optionalText(directory);
    info.nShow = request.show;
    if (ShellExecuteExW(&info) != TRUE)
        return false;
    if (info.hProcess) {
        // A caller that asked for the process but cannot take it would leak the handle.
        if (process)
            *process = ShellExecuteProcess{reinterpret_cast<std::uintptr_t>(info.hProcess),
                                           static_cast<std::int64_t>(GetProcessId(info.hProcess))};
        else
            CloseHandle(info.hProcess);
    }
    return true;
}

} // namespace platform
