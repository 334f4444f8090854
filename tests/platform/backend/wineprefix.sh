#!/bin/sh
# Makes the throw-away Wine prefix that the Windows backend tests run in ($WINEPREFIX), and
# leaves its server running until "wineserver -k".
#
# The server and the prefix's own services start here with their output closed: started by a
# test, they would hold that test's output open, and CTest would wait for them until the run
# ends. The virtual X server of the tests runs no window manager, so Wine places and stacks its
# windows itself, as Windows does (managed windows would wait for a manager that never answers).
set -eu
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
wineserver -p </dev/null >/dev/null 2>&1
wineboot -i </dev/null >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f </dev/null >/dev/null 2>&1
