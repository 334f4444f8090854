#pragma once

#include <string>
#include <vector>

// Top-level windows of the simulated suite process on the X11 display named by $DISPLAY.
namespace simwindows {

// Creates one window per kind, in order, each new one stacked above the previous:
//   "visible" - shown, carrying this process's id in _NET_WM_PID, as toolkits do;
//   "hidden"  - the same, never shown;
//   "owned"   - shown, but with WM_TRANSIENT_FOR naming a hidden window of its own;
//   "nopid"   - shown, without _NET_WM_PID (like a toolkit's helper windows).
// Returns once the X server has processed every request. The windows live as long as the
// process. False, with `error` set, when no display can be reached or a kind is unknown.
bool create(const std::vector<std::string> &kinds, std::string &error);

} // namespace simwindows
