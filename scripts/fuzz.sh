#!/usr/bin/env bash
# Builds the libFuzzer harnesses of tests/fuzz with clang (address and undefined-behaviour
# sanitizers) and runs each for SECONDS (default 60), one after the other, from its seed corpus
# in tests/fuzz/corpus/<name>/. Fails when any harness has a finding; the input that caused it
# is kept in <build>/fuzz-findings/<name>/. Not part of the test command.
# Usage: bash scripts/fuzz.sh [SECONDS]   (NIMBREL_FUZZ_BUILD_DIR: the build folder)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
seconds=${1:-60}
case "$seconds" in
    '' | *[!0-9]*) echo "usage: $0 [SECONDS]" >&2; exit 2 ;;
esac
# shellcheck source=deps.sh
source "$root/scripts/deps.sh"
nimbrel_ensure_packages "${nimbrel_build_packages[@]}" "${nimbrel_fuzz_packages[@]}"

build="${NIMBREL_FUZZ_BUILD_DIR:-$root/build-fuzz}"
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# Optimised a little for speed, with assertions and debug information kept. Warnings are not
# the point here (clang's differ from the test command's compiler), so they do not stop it.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS=-O1 \
    -DCMAKE_CXX_FLAGS=-O1 -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
    -DNIMBREL_FUZZ=ON -DNIMBREL_SANITIZE=address,undefined -DNIMBREL_WARNINGS_AS_ERRORS=OFF \
    "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)" --target nimbrel_fuzzers

failed=()
printf '%-22s %12s %8s %s\n' harness executions corpus result
for harness in "$build"/tests/fuzz/fuzz_*; do
    [ -x "$harness" ] && [ -f "$harness" ] || continue
    name=${harness##*/fuzz_}
    seeds="$root/tests/fuzz/corpus/$name"
    corpus="$build/fuzz-corpus/$name"   # what the runs found worth keeping, carried over
    findings="$build/fuzz-findings/$name"
    log="$build/fuzz-logs/$name.log"
    mkdir -p "$corpus" "$findings" "${log%/*}"
    status=0
    "$harness" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
        -artifact_prefix="$findings/" "$corpus" "$seeds" >"$log" 2>&1 || status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    units=$(find "$corpus" -type f | wc -l)
    if [ "$status" -eq 0 ]; then
        printf '%-22s %12s %8s %s\n' "$name" "${runs:-?}" "$units" "no finding"
    else
        printf '%-22s %12s %8s %s\n' "$name" "${runs:-?}" "$units" "FINDING (exit $status)"
        grep -E '^(==[0-9]+==ERROR|SUMMARY|fuzz check failed|.*runtime error)' "$log" | head -n 5 >&2 || true
        echo "    log: $log; input: $(ls -t "$findings" | head -n 1)" >&2
        failed+=("$name")
    fi
done

if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz.sh: findings in: ${failed[*]}" >&2
    exit 1
fi
echo "fuzz.sh: no finding in ${seconds} s per harness."
