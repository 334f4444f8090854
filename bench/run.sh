#!/usr/bin/env bash
# Builds the benchmarks with optimisation in a build folder of their own and runs them; each
# prints its rows of one table. Usage: bash bench/run.sh [scratch folder]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${NIMBREL_BENCH_BUILD_DIR:-$root/build-bench}"
# GCC 12 at -O3 warns of uninitialised std::optional contents and of QStringBuilder writes
# where there are none; in the optimised build those two stay warnings.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    "-DCMAKE_CXX_FLAGS=-Wno-error=maybe-uninitialized -Wno-error=stringop-overflow" >/dev/null
cmake --build "$build" --target bench_integrity -j 2 >/dev/null
echo "| benchmark | time | throughput | against the read floor |"
echo "|---|---|---|---|"
"$build/bench/bench_integrity" "$@"
