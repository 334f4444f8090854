/*
 * Lists the desktop's top-level windows in z-order and brings one to the foreground, through the
 * Win32 window API. Window handles cross the interface as integers; toHwnd and toHandle convert
 * through uintptr_t so the pointer value comes back unchanged.
 */
#include "platform/topwindows.h"

#include <windows.h>

namespace platform::window {
namespace {

// A walk that meets windows being destroyed and re-created may cycle; no desktop holds more.
constexpr int kMaxWindows = 65536;

HWND toHwnd(Handle handle)
{
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle));
}

Handle toHandle(HWND window)
{
    return static_cast<Handle>(reinterpret_cast<std::uintptr_t>(window));
}

} // namespace

bool isDisplayReachable()
{
    return GetDesktopWindow() != nullptr;
}

std::vector<TopLevelWindow> topLevelWindows()
{
    std::vector<TopLevelWindow> windows;
    HWND window = GetTopWindow(nullptr);
    // The walk starts at the topmost window and follows GW_HWNDNEXT. kMaxWindows caps the count so
    // that a chain which keeps changing underneath still ends.
    for (int count = 0; window && count < kMaxWindows; ++count) {
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        windows.push_back(TopLevelWindow{toHandle(window), static_cast<std::uint32_t>(pid),
                                         IsWindowVisible(window) != FALSE,
                                         toHandle(GetParent(window))});
        window = GetWindow(window, GW_HWNDNEXT);
    }
    return windows;
}

bool bringToFront(Handle window)
{
    // A zero handle is refused without calling the system.
    return window != 0 && SetForegroundWindow(toHwnd(window)) != FALSE;
}

} // namespace platform::window
