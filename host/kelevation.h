#pragma once

#include "host/kwindowutils.h"

#include <QString>

// The rights this process runs with, and the single-instance check.

// The process runs with administrator rights.
bool isElevated();

// The system's version is at least major.minor with service pack `servicePackMajor`, each
// compared in turn.
bool isOsVersionAtLeast(unsigned major, unsigned minor, unsigned servicePackMajor);

// User Account Control exists (the system is 6.0 or later) and is switched on: the machine's
// "HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Policies\System\EnableLUA" is
// non-zero. Unreadable counts as off.
bool isUacEnabled();

// "open" when elevated, else "close" when User Account Control is on, else "disabled".
QString uacStatusText();

// A visible top-level window of another running copy of this program (same executable name).
// The search does not leave out this process, so it finds another copy only before this one
// shows a window.
windowutils::WindowHandle findOtherInstanceWindow();
