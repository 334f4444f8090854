#!/usr/bin/env bash
# Builds the program and the benchmarks with optimisation in a build folder of their own, runs
# them and prints one table: each row measures the program against a peer or a floor measured
# in the same run, in paired runs whose order alternates, and gives the ratio of the medians.
#
#   bash bench/run.sh [--rounds N] [--only GROUP,...] [scratch folder]
#
# Groups: window (the window, its memory and its process scans), report (the report's start),
# machine (the window with many processes or modules about), lists (process and module lists
# by size), lab (the lab pass), integrity (the suite's integrity check). All by default.
#
# As root it runs in private process, network and mount namespaces: the thousands of processes
# it starts, the suite processes it simulates and the lab it serves stay invisible to the rest
# of the machine, and the machine's processes stay out of its lists. Without root the process
# rows also count the machine's own processes, and the lab pass is left out.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${NIMBREL_BENCH_BUILD_DIR:-$root/build-bench}"

rounds=7
only=window,report,machine,lists,lab,integrity
while [ $# -gt 0 ]; do
    case "$1" in
        --rounds) rounds=$2; shift 2 ;;
        --only) only=$2; shift 2 ;;
        *) break ;;
    esac
done
wanted() { [[ ",$only," == *",$1,"* ]]; }
scratch_base="${1:-${TMPDIR:-/tmp}}"

namespaced() { [ "$(id -u)" -eq 0 ] && unshare --pid --fork --mount-proc --net --mount true 2>/dev/null; }

if [ -z "${NIMBREL_BENCH_INSIDE:-}" ]; then
    # shellcheck source=../scripts/deps.sh
    source "$root/scripts/deps.sh"
    nimbrel_ensure_packages "${nimbrel_build_packages[@]}" xvfb fonts-wqy-zenhei strace \
        dnsmasq-base nginx chrony openssl osslsigncode iproute2 util-linux
    # Warnings are fatal here as in every build: compiler flags an older configuration of this
    # folder cached are dropped.
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -UCMAKE_CXX_FLAGS >/dev/null
    cmake --build "$build" -j 2 --target nimbrel-detect nimbrel-suitesim bench_integrity \
        nimbrel-bench-launch nimbrel-bench-crowd nimbrel-bench-minimalwidgets \
        nimbrel-bench-minimalcore nimbrel-bench-scaling nimbrel-bench-passfloor \
        nimbrel-bench-suite nimbrel-crcmap >/dev/null
    load=$(cut -d' ' -f1-3 /proc/loadavg)
    if namespaced; then
        exec unshare --pid --fork --mount-proc --net --mount --propagation private \
            env NIMBREL_BENCH_INSIDE=namespaces NIMBREL_BENCH_LOAD="$load" \
            bash "${BASH_SOURCE[0]}" --rounds "$rounds" --only "$only" "$scratch_base"
    fi
    export NIMBREL_BENCH_INSIDE=plain NIMBREL_BENCH_LOAD="$load"
fi

program="$build/app/nimbrel-detect"
tools="$build/bench"
scratch=$(mktemp -d "$scratch_base/nimbrel-bench-XXXXXX")
background=()
cleanup() {
    local pid
    for pid in "${background[@]}"; do kill "$pid" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

# Throw-away stores, so that nothing reads or writes the user's settings.
export XDG_CONFIG_HOME="$scratch/config" XDG_DATA_HOME="$scratch/data"
export NIMBREL_MACHINE_STORE="$scratch/machine" LC_ALL=C.UTF-8 LANG=C.UTF-8
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$NIMBREL_MACHINE_STORE"
# The peers start with Qt's defaults.
unset QT_XCB_GL_INTEGRATION QT_QPA_PLATFORM QT_LOGGING_RULES QT_MESSAGE_PATTERN
[ "$NIMBREL_BENCH_INSIDE" = namespaces ] && ip link set lo up

# ---------------------------------------------------------------------------------------------
# Figures

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR) print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2) }'; }
field() { sed -n "s/.*\\b$1=\\([0-9.]*\\).*/\\1/p"; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }
ms() { awk -v v="$1" 'BEGIN { printf "%.1f ms", v }'; }
mib() { awk -v v="$1" 'BEGIN { printf "%.1f MiB", v / 1024 }'; }
row() { printf '| %s | %s | %s | %s | %s |\n' "$@"; }

# Runs two launches `rounds` times in alternating order; leaves the launch timer's lines of
# each in $scratch/a and $scratch/b. A failed launch is retried once, then counts as lost.
paired() {
    local -n first=$1 second=$2
    : >"$scratch/a"
    : >"$scratch/b"
    local round
    for ((round = 0; round < rounds; ++round)); do
        if ((round % 2 == 0)); then
            launch "$scratch/a" "${first[@]}"
            launch "$scratch/b" "${second[@]}"
        else
            launch "$scratch/b" "${second[@]}"
            launch "$scratch/a" "${first[@]}"
        fi
    done
}
launch() {
    local out=$1
    shift
    "$tools/nimbrel-bench-launch" "$@" >>"$out" 2>>"$scratch/errors" ||
        "$tools/nimbrel-bench-launch" "$@" >>"$out" 2>>"$scratch/errors" || true
}
medians() { field "$1" <"$scratch/$2" | median; }

# ---------------------------------------------------------------------------------------------
# The window against a minimal widgets program, on an X server of the run's own (-br: black
# until a window paints)

start_display() {
    exec {display_fd}< <(Xvfb -displayfd 1 -br -nolisten tcp -noreset -screen 0 1024x768x24 2>/dev/null)
    background+=($!)
    local number
    read -r -t 20 number <&"$display_fd"
    export DISPLAY=":$number"
}

window_rows() {
    local what=$1 # empty, or what else runs on the machine
    local ours=(--window --settle 300 -- "$program")
    local peer=(--window --settle 300 -- "$tools/nimbrel-bench-minimalwidgets")
    paired ours peer
    local a b
    a=$(medians ms a)
    b=$(medians ms b)
    row "window shown$what" "$(ms "$a")" "minimal widgets program $(ms "$b")" "$(ratio "$a" "$b")" "≤ 0.80"
    if [ -z "$what" ]; then
        a=$(medians rss_kb a)
        b=$(medians rss_kb b)
        row "peak resident memory of the window" "$(mib "$a")" "minimal widgets program $(mib "$b")" "$(ratio "$a" "$b")" "≤ 0.60"
    fi
}

# Process scans (opening the /proc folder) before the window is shown, per thread.
scan_row() {
    local trace="$scratch/trace"
    "$tools/nimbrel-bench-launch" --window --settle 300 -- \
        strace -D -f -qq -e trace=openat -o "$trace" "$program" >/dev/null 2>>"$scratch/errors" || true
    local window_thread=0 others=0 pid
    if [ -s "$trace" ]; then
        pid=$(head -n1 "$trace" | cut -d' ' -f1)
        window_thread=$(grep -c "^$pid .*\"/proc\", .*O_DIRECTORY" "$trace" || true)
        others=$(grep "\"/proc\", .*O_DIRECTORY" "$trace" | grep -vc "^$pid " || true)
    fi
    row "process scans before the window is shown" "$window_thread on the window's thread, $others on others" "-" "-" "≤ 1 in all"
}

# ---------------------------------------------------------------------------------------------
# What the machine holds: idle processes, a suite process with many modules

start_crowd() {
    local count=$1
    exec {crowd_fd}< <("$tools/nimbrel-bench-crowd" "$count")
    background+=($!)
    local line
    read -r -t 120 line <&"$crowd_fd"
}
stop_background() {
    kill "${background[-1]}" 2>/dev/null || true
    wait "${background[-1]}" 2>/dev/null || true
    unset 'background[-1]'
}

# A suite process holding `count` distinct images: links of one small file.
start_suite_with_modules() {
    local count=$1 folder="$scratch/modules"
    mkdir -p "$folder"
    "$tools/nimbrel-bench-scaling" links "$count" "$folder"
    local arguments=() i
    for ((i = 0; i < count; ++i)); do arguments+=(--load "$folder/module$i.dll"); done
    cp "$build/tools/suitesim/nimbrel-suitesim" "$folder/orvo.exe"
    exec {suite_fd}< <("$folder/orvo.exe" "${arguments[@]}")
    background+=($!)
    local line
    read -r -t 120 line <&"$suite_fd"
}

# ---------------------------------------------------------------------------------------------
# The report: its start against a minimal Qt program, its whole pass against its designed waits

report_start_row() {
    local ours=(--line "nimbrel.engine.manager: pass" -- "$program" /report)
    local peer=(--line "nimbrel.bench.minimal: first step" -- "$tools/nimbrel-bench-minimalcore")
    paired ours peer
    local a b
    a=$(medians ms a)
    b=$(medians ms b)
    row "/report reaches its first diagnosis" "$(ms "$a")" "minimal QCoreApplication $(ms "$b")" "$(ratio "$a" "$b")" "≤ 1.20"
}

# Every name resolves to the lab, which answers HTTP and HTTPS (trusted through the system's
# certificate folder) on every port the table uses, and time over SNTP, with a sound suite
# installation in the run's stores.
# shellcheck source=../tests/common/healthy-lab.sh
source "$root/tests/common/healthy-lab.sh"
start_lab() {
    healthy_lab_start "$scratch/lab" "$tools/nimbrel-bench-suite" \
        "$build/tools/crcmap/nimbrel-crcmap" "$build/tools/suitesim/nimbrel-suitesim"
    background+=("${healthy_lab_pids[@]}")
}

# A pass takes seconds: half the rounds, each the report and its floor in turn.
lab_pass_row() {
    local what=$1 round out="$scratch/pass.json"
    : >"$scratch/a"
    : >"$scratch/b"
    for ((round = 0; round < (rounds + 1) / 2; ++round)); do
        if "$program" /report >"$out" 2>/dev/null || [ -s "$out" ]; then
            "$tools/nimbrel-bench-passfloor" --of "$out" >>"$scratch/a"
        fi
        "$tools/nimbrel-bench-passfloor" >>"$scratch/b" 2>/dev/null
    done
    local a b count problems
    a=$(medians ms a)
    b=$(medians ms b)
    count=$(field tools <"$scratch/b" | head -n1)
    problems=$(sed -n 's/.*problems=//p' "$scratch/a" | tr ',' '\n' | sed '/^$/d' | sort -u | paste -sd' ')
    row "healthy lab pass, $count diagnoses$what${problems:+ (not healthy: $problems)}" "$(ms "$a")" "designed waits $(ms "$b")" "$(ratio "$a" "$b")" "≤ 1.05"
}

# ---------------------------------------------------------------------------------------------
# The lists themselves: time per entry at the large size against the small size, where a list
# that grows linearly keeps the ratio near 1

scaling_row() {
    local what=$1 small=$2 large=$3 label=$4
    local a b
    a=$("$tools/nimbrel-bench-scaling" "$what" "$large" "$rounds" | field ms)
    b=$("$tools/nimbrel-bench-scaling" "$what" "$small" "$rounds" | field ms)
    local per_large per_small
    per_large=$(awk -v t="$a" -v n="$large" 'BEGIN { print t / n }')
    per_small=$(awk -v t="$b" -v n="$small" 'BEGIN { print t / n }')
    row "$label list of $(printf "%'d" "$large") $what, time per entry" "$(ms "$a")" "$(printf "%'d" "$small") $what: $(ms "$b")" "$(ratio "$per_large" "$per_small")" "≤ 1.50"
}

# ---------------------------------------------------------------------------------------------

echo "Load average at the start: ${NIMBREL_BENCH_LOAD:-?} ($(nproc) cores); $rounds paired rounds, medians; namespaces: $NIMBREL_BENCH_INSIDE"
echo
row benchmark measured "peer or floor, same run" ratio goal
row --- --- --- --- ---

if wanted window || wanted machine; then
    start_display
fi
if wanted window; then
    window_rows ""
    scan_row
fi
if wanted report; then
    report_start_row
fi
if wanted machine; then
    start_crowd 10000
    window_rows ", 10,000 processes running"
    stop_background
    start_suite_with_modules 20000
    window_rows ", a suite process with 20,000 modules"
    stop_background
fi
if wanted lists; then
    scaling_row processes 100 10000 process
    scaling_row modules 1000 20000 module
fi
if wanted lab && [ "$NIMBREL_BENCH_INSIDE" = namespaces ]; then
    start_lab
    lab_pass_row ""
    start_suite_with_modules 20000
    lab_pass_row ", a suite process with 20,000 modules"
    stop_background
fi
if wanted integrity; then
    "$build/bench/bench_integrity" "$scratch"
fi
if [ -s "$scratch/errors" ]; then
    echo
    echo "Launches that failed (retried once):"
    sort "$scratch/errors" | uniq -c | head -n 20
fi
