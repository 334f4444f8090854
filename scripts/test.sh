#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: the Debug build's suite, the
# Release build (compiled only, warnings fatal as everywhere), the suite again with
# AddressSanitizer and UndefinedBehaviorSanitizer, and the Windows backend under Wine.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
# shellcheck source=deps.sh
source "$root/scripts/deps.sh"
nimbrel_ensure_architecture i386
nimbrel_ensure_packages "${nimbrel_build_packages[@]}" "${nimbrel_test_packages[@]}" \
    "${nimbrel_windows_packages[@]}"

started=$SECONDS
stage_done() {
    echo "test.sh: $1 done, $((SECONDS - started)) s in"
}

# No library may include a header of a library above it.
bash "$root/scripts/check-layers.sh"

jobs=$(nproc)
# Four builds of one tree: ccache, when installed, makes each one cheap the next time.
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

build="${NIMBREL_BUILD_DIR:-$root/build}"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug "${launcher[@]}"
cmake --build "$build" -j "$jobs"
(cd "$build" && ctest --output-on-failure -j "$jobs")
stage_done "Debug build and tests"

# An optimised build warns where a Debug build does not (flow analysis runs only there).
release_build="${NIMBREL_RELEASE_BUILD_DIR:-$build-release}"
cmake -S "$root" -B "$release_build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${launcher[@]}"
cmake --build "$release_build" -j "$jobs"
stage_done "Release build"

# A memory fault, a leak or undefined behaviour in a test, or in a program it starts, ends that
# program with an error, which fails the test. Line tables are enough for the reports, and
# build much faster than full debug information.
asan_build="${NIMBREL_ASAN_BUILD_DIR:-$build-asan}"
cmake -S "$root" -B "$asan_build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_FLAGS_DEBUG=-g1 -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DNIMBREL_SANITIZE=address,undefined \
    "${launcher[@]}"
cmake --build "$asan_build" -j "$jobs"
(cd "$asan_build" &&
    ASAN_OPTIONS=abort_on_error=1:detect_leaks=1 \
    LSAN_OPTIONS="suppressions=$root/tests/sanitizers/lsan.supp:print_suppressions=0" \
    UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure -j "$jobs")
stage_done "sanitized build and tests"

# The Windows backend, cross-built with mingw-w64, its tests run under Wine on a virtual X
# server (tests/platform/backend).
win32_build="${NIMBREL_WIN32_BUILD_DIR:-$build-win32}"
cmake -S "$root" -B "$win32_build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DNIMBREL_PLATFORM_ONLY=ON \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/i686-w64-mingw32.cmake" "${launcher[@]}"
cmake --build "$win32_build" -j "$jobs"
(cd "$win32_build" && xvfb-run -a -s "-nolisten tcp" ctest --output-on-failure -j "$jobs")
stage_done "Windows backend build and tests"
