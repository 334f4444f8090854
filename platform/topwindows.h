#pragma once

#include <cstdint>
#include <vector>

// The desktop's top-level windows. Nothing throws; failures give empty lists or false.
//
// POSIX: X11 through xcb, on the display named by $DISPLAY. With a window manager the stacking
// list _NET_CLIENT_LIST_STACKING of the root window is used, else the root's children
// (XQueryTree order, bottom to top, reversed). Without a reachable X11 display (offscreen,
// Wayland, no DISPLAY) there are no windows.
namespace platform::window {

// A window handle; 0 is none. POSIX: the X11 window id.
using Handle = std::uint64_t;

struct TopLevelWindow
{
    Handle handle = 0;
    // The owning process; 0 when unknown (POSIX: _NET_WM_PID, which Qt and most toolkits set).
    std::uint32_t pid = 0;
    // Shown on screen (Windows: IsWindowVisible; POSIX: map state IsViewable).
    bool visible = false;
    // The window's parent or owner, 0 when none (Windows: GetParent; POSIX: WM_TRANSIENT_FOR).
    Handle owner = 0;
};

// Every top-level window, topmost first (Windows: GetTopWindow / GetWindow GW_HWNDNEXT).
std::vector<TopLevelWindow> topLevelWindows();

// Whether a window could be shown at all: Windows always has its desktop; POSIX: the X11
// display named by $DISPLAY accepts a connection.
bool isDisplayReachable();

// Raises the window and gives it the input focus (Windows: SetForegroundWindow; POSIX: a
// _NET_ACTIVE_WINDOW request when a window manager runs, else raise and focus). True when the
// request was made.
bool bringToFront(Handle window);

} // namespace platform::window
