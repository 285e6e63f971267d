#!/usr/bin/env bash
# Start-up time of two builds of the program side by side: from spawn until its window shows on
# an Xvfb display of its own, on a small sample home, alternating, after one unmeasured start of
# each to warm the disk cache. Prints every run, the medians and, last, their ratio.
#   startup_bench.sh PROGRAM REFERENCE [RUNS]     (RUNS: 11 unless given)
# For the Linux archive: PROGRAM is its vireska, REFERENCE the one built against the system's Qt.
set -euo pipefail

program=$(readlink -f "$1")
reference=$(readlink -f "$2")
runs=${3:-11}
for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null 2>&1 || { echo "startup_bench: $tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/vireska-startup.XXXXXX")
# Qt's runtime files, which it would otherwise leave in /tmp/runtime-<user>.
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
xvfb_pid=""
app_pid=""
finish() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf -- "$work"
}
trap finish EXIT

fail() { echo "startup_bench: $*" >&2; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/x_driving.sh"
source "$(dirname "${BASH_SOURCE[0]}")/start_comparison.sh"
start_display

base="$work/home/Saved Games/DCS"
for folder in Tracks Logs temp metashaders2 fxo; do
    mkdir -p "$base/$folder"
    head -c 100000 /dev/zero >"$base/$folder/data.bin"
done

# start_ms PROGRAM: milliseconds from spawning PROGRAM until its main window is visible.
start_ms() {
    local started
    started=$(date +%s%N)
    HOME="$work/home" QT_QPA_PLATFORM=xcb "$1" >"$work/program.log" 2>&1 &
    app_pid=$!
    window_shown_ms "$app_pid" "$started"
    app_pid=""
}

compare_starts "$program" "$reference" "$runs" ""
