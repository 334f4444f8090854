#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it. Arguments go to the program
# ("/report" prints one diagnosis pass as JSON without a window). Without a display the window
# runs on a virtual X server (Xvfb), where nobody sees it.
set -euo pipefail
# Standard output belongs to the program alone (the report's JSON): whatever this script and
# the build print goes to standard error.
exec 3>&1 1>&2
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=deps.sh
source "$root/scripts/deps.sh"
# The window's texts are Chinese; xvfb serves machines without a display.
nimbrel_ensure_packages "${nimbrel_build_packages[@]}" xvfb fonts-wqy-zenhei

build="${NIMBREL_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build "$build" -j "$(nproc)" --target nimbrel-detect
program="$build/app/nimbrel-detect"

# The report, the help and the version need no display.
windowless=no
for argument in "$@"; do
    case "${argument,,}" in
        /report | -report | /report[=:]* | -report[=:]*) windowless=yes ;;
        -h | --help | '/?' | --version) windowless=yes ;;
    esac
done

if [ "$windowless" = yes ] || [ -n "${DISPLAY:-}" ]; then
    exec "$program" "$@" 1>&3 3>&-
fi
echo "No display: running the window on a virtual X server (xvfb-run); stop it with Ctrl+C." >&2
echo "To see the window, run this script from a desktop session or with DISPLAY set." >&2
exec xvfb-run -a -s "-screen 0 1024x768x24" "$program" "$@" 1>&3 3>&-
