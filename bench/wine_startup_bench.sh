#!/usr/bin/env bash
# Start-up time of two Windows builds of the program side by side under Wine: from spawn until its
# window shows on an Xvfb display of its own, on a small sample Saved Games\DCS, alternating, in
# one Wine prefix whose server stays up between the runs (cmake/wine-run keeps it 30 s after the
# last program, so Wine's own start is not counted), after one unmeasured start of each. Prints
# every run, the medians and, last, their ratio.
#   wine_startup_bench.sh PROGRAM.exe REFERENCE.exe [RUNS] [light|dark]   (11 runs, light)
# dark starts both with Windows' apps in dark mode (AppsUseLightTheme 0). For the Qt upgrade:
# PROGRAM is vireska.exe from the zip on the new Qt, REFERENCE the one on the old.
set -euo pipefail

program=$(readlink -f "$1")
reference=$(readlink -f "$2")
runs=${3:-11}
mode=${4:-light}
wine_run="$(cd "$(dirname "${BASH_SOURCE[0]}")/../cmake" && pwd)/wine-run"
for tool in wine wineserver Xvfb xdotool; do
    command -v "$tool" >/dev/null 2>&1 ||
        { echo "wine_startup_bench: $tool is not installed" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/vireska-wine-startup.XXXXXX")
prefix="$work/prefix"
xvfb_pid=""
app_pid=""
finish() {
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
    rm -rf -- "$work"
}
trap finish EXIT

fail() { echo "wine_startup_bench: $*" >&2; exit 1; }
source "$(dirname "${BASH_SOURCE[0]}")/../tests/e2e/x_driving.sh"
source "$(dirname "${BASH_SOURCE[0]}")/start_comparison.sh"
start_display
wine() { "$wine_run" --display "$prefix" "$@"; }
unset QT_QPA_PLATFORM QT_PLUGIN_PATH QT_QPA_PLATFORM_PLUGIN_PATH

wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1 ||
    fail "Wine does not start"
light=1
[ "$mode" = dark ] && light=0
wine reg add 'HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize' \
    /v AppsUseLightTheme /t REG_DWORD /d "$light" /f >/dev/null 2>&1 || fail "could not set the mode"
profile=$(wine winepath -u "$(wine cmd /c echo %USERPROFILE% </dev/null | tr -d '\r')" </dev/null |
    tr -d '\r')
base="$profile/Saved Games/DCS"
for folder in Tracks Logs temp metashaders2 fxo; do
    mkdir -p "$base/$folder"
    head -c 100000 /dev/zero >"$base/$folder/data.bin"
done

# start_ms PROGRAM: milliseconds from spawning PROGRAM until its main window is visible.
start_ms() {
    local started
    started=$(date +%s%N)
    # Not through wine(): the pid must be the program's own, to end it.
    "$wine_run" --display "$prefix" "$1" >"$work/program.log" 2>&1 &
    app_pid=$!
    window_shown_ms "$app_pid" "$started"
    app_pid=""
    # Until its window is gone, the next start would find it.
    while xdotool search --onlyvisible --name '^Vireska' >/dev/null 2>&1; do sleep 0.05; done
}

compare_starts "$program" "$reference" "$runs" " ($mode)"
