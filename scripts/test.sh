#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=deps.sh
source "$root/scripts/deps.sh"
nimbrel_ensure_architecture i386
nimbrel_ensure_packages "${nimbrel_build_packages[@]}" "${nimbrel_test_packages[@]}" \
    "${nimbrel_windows_packages[@]}"

# No library may include a header of a library above it.
bash "$root/scripts/check-layers.sh"

build="${NIMBREL_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug
cmake --build "$build" -j "$(nproc)"
(cd "$build" && ctest --output-on-failure -j "$(nproc)")

# The Windows backend, cross-built with mingw-w64, its tests run under Wine on a virtual X
# server (tests/platform/backend).
win32_build="${NIMBREL_WIN32_BUILD_DIR:-$build-win32}"
cmake -S "$root" -B "$win32_build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNIMBREL_PLATFORM_ONLY=ON \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/i686-w64-mingw32.cmake"
cmake --build "$win32_build" -j "$(nproc)"
(cd "$win32_build" && xvfb-run -a -s "-nolisten tcp" ctest --output-on-failure -j "$(nproc)")
