#pragma once

#include <QString>

// Top-level windows by the executable name of their process.
namespace windowutils {

// A top-level window; 0 is none.
using WindowHandle = quint64;

// The first top-level window, in Z order from the top, that has a known owning process, is
// visible, has no parent or owner, and whose process's executable name equals `exeName`
// (case-sensitive). 0 when none; always 0 where no window system can be reached.
WindowHandle findTopWindowByProcessName(const QString &exeName);

// Brings the window to the front and gives it the focus; false when that cannot be asked.
bool setForegroundWindow(WindowHandle window);

} // namespace windowutils
