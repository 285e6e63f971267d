# Shared by the run and test commands: install what is missing, then configure and build.
# Sourced, not run.

VIRESKA_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

# Debian/Ubuntu package names.
# libyaml reads Lutris's game files (the archive carries its library).
RUN_PACKAGES=(cmake ninja-build pkg-config g++ qt6-base-dev qt6-qpa-plugins libyaml-dev
              fonts-dejavu-core fonts-noto-color-emoji)
# gio and desktop-file-validate start and check the archive's menu entry; shellcheck lints its
# scripts. ImageMagick's import reads the real window's colours off the screen; dbus gives it a
# session bus on which a colour scheme switch is announced. dpkg-dev's dpkg-shlibdeps names the
# libraries the .deb depends on; locales lets the tests make a comma-decimal locale. AT-SPI and
# pyatspi read the window as a screen reader does. Openbox is the window manager the real windows
# run under, as on a desktop.
TEST_PACKAGES=("${RUN_PACKAGES[@]}" dpkg-dev locales libgtest-dev libgmock-dev xvfb xauth xdotool
               x11-utils appstream libglib2.0-bin desktop-file-utils shellcheck imagemagick dbus
               at-spi2-core python3-pyatspi openbox)
# The Linux archive: Wayland's plugin to carry, and patchelf to point the copies at each other.
LINUX_BUNDLE_PACKAGES=("${RUN_PACKAGES[@]}" qt6-wayland patchelf binutils)

say() { printf 'vireska: %s\n' "$*" >&2; }

# Every time stamp written into an artifact: the last commit's time, unless the caller set one
# (https://reproducible-builds.org/specs/source-date-epoch/).
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH=$(git -C "$VIRESKA_ROOT" log -1 --format=%ct 2>/dev/null || echo 315532800)
fi
export SOURCE_DATE_EPOCH

# write_sums FOLDER FILE...: writes FOLDER/SHA256SUMS for the named files in FOLDER, in the
# form `sha256sum -c` checks, and shows it.
write_sums() {
    local folder="$1"
    shift
    (cd "$folder" && sha256sum -- "$@" >SHA256SUMS.part && mv SHA256SUMS.part SHA256SUMS)
    say "SHA256SUMS in $folder:"
    sed 's/^/    /' "$folder/SHA256SUMS" >&2
}

# The stages of the test command, each timed and recorded for the table at its end. A stage
# returns 0 (passed), 77 (skipped) or anything else (failed); what it skipped, as a whole or in
# part, it writes with note_skip.
STAGE_LINES=()
STAGE_FAILED=0 STAGE_PASSED=0 STAGE_SKIPPED=0
VIRESKA_STAGE_NOTES=${VIRESKA_STAGE_NOTES:-/dev/null}

note_skip() {
    say "skipping $*"
    printf '%s\n' "$*" >>"$VIRESKA_STAGE_NOTES"
}

# cannot_run REASON: the stage cannot run here because something could not be installed, fetched
# or started. Under CI that fails it (1); elsewhere it skips (77).
cannot_run() {
    if [ -n "${CI:-}" ]; then
        say "FAIL: $* (under CI a stage that cannot run fails)"
        printf 'could not run: %s\n' "$*" >>"$VIRESKA_STAGE_NOTES"
        return 1
    fi
    note_skip "$*"
    return 77
}

# run_stage NAME COMMAND...: runs one stage with `set -e`, and records how it ended.
run_stage() {
    local name="$1" started status result seconds notes
    shift
    say "stage: $name"
    VIRESKA_STAGE_NOTES=$(mktemp "${TMPDIR:-/tmp}/vireska-stage.XXXXXX")
    started=$(date +%s)
    (set -e; "$@")
    status=$?
    seconds=$(($(date +%s) - started))
    notes=$(paste -sd ';' "$VIRESKA_STAGE_NOTES" | sed 's/;/; /g')
    rm -f -- "$VIRESKA_STAGE_NOTES"
    VIRESKA_STAGE_NOTES=/dev/null
    case $status in
        0) result=passed; STAGE_PASSED=$((STAGE_PASSED + 1)) ;;
        77) result=skipped; STAGE_SKIPPED=$((STAGE_SKIPPED + 1)) ;;
        *) result=FAILED; STAGE_FAILED=$((STAGE_FAILED + 1)) ;;
    esac
    [ "$result" = passed ] && [ -n "$notes" ] && notes="skipped in it: $notes"
    STAGE_LINES+=("$(printf '  %-8s %3dm %02ds  %s%s' "$result" $((seconds / 60)) \
        $((seconds % 60)) "$name" "${notes:+ ($notes)}")")
}

# stage_table: the table of every stage run, and the exit status of the whole run.
stage_table() {
    printf '\nvireska: the stages\n'
    printf '%s\n' "${STAGE_LINES[@]}"
    printf 'stages: %d passed, %d failed, %d skipped\n' "$STAGE_PASSED" "$STAGE_FAILED" \
        "$STAGE_SKIPPED"
    [ "$STAGE_FAILED" -eq 0 ]
}

missing_packages() {
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q 'install ok installed' \
            || printf '%s\n' "$package"
    done
}

# Installs the Debian/Ubuntu packages that are not there yet, through sudo when not root.
ensure_packages() {
    if ! command -v dpkg-query >/dev/null 2>&1 || ! command -v apt-get >/dev/null 2>&1; then
        say "this is not a Debian/Ubuntu system, so nothing is installed automatically."
        say "please install: CMake 3.25+, Ninja, a C++20 compiler, Qt 6 Widgets (6.2+), libyaml,"
        say "GoogleTest/GoogleMock, and fonts for Greek and colour emoji (on Debian: $*)."
        return 0
    fi
    local missing
    missing=$(missing_packages "$@")
    [ -z "$missing" ] && return 0
    local apt=(apt-get)
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null 2>&1; then
            say "missing packages and no sudo to install them; as root run:"
            say "  apt-get install -y" $missing
            exit 1
        fi
        apt=(sudo apt-get)
    fi
    say "installing:" $missing
    # A stale package index makes installs fail on a fresh machine, so refresh it first.
    apt_waiting_for_lock "${apt[@]}" update -qq
    # shellcheck disable=SC2086
    apt_waiting_for_lock "${apt[@]}" install -y -qq --no-install-recommends $missing
}

# apt_waiting_for_lock APT ARGS...: runs apt; while another program holds the package lock (as
# unattended upgrades do right after a machine boots), says so and waits for it, five minutes
# at most, rather than failing at once.
apt_waiting_for_lock() {
    local errors status waited=0
    while :; do
        status=0
        errors=$(DEBIAN_FRONTEND=noninteractive "$@" 2>&1 >/dev/null) || status=$?
        if [ "$status" -eq 0 ] || ! grep -q 'Could not get lock' <<<"$errors"; then
            [ -n "$errors" ] && printf '%s\n' "$errors" >&2
            return "$status"
        fi
        if [ "$waited" -ge 300 ]; then
            printf '%s\n' "$errors" >&2
            say "the package lock is still held after five minutes; try again once it is free."
            return "$status"
        fi
        [ "$waited" -eq 0 ] &&
            say "waiting for another program to release the package lock:" \
                "$(grep -o 'held by process.*' <<<"$errors" | head -n 1)"
        sleep 5
        waited=$((waited + 5))
    done
}

# build_preset PRESET: configures once with the CMake preset, then builds incrementally.
build_preset() {
    local preset="$1"
    if [ ! -f "$VIRESKA_ROOT/build/$preset/build.ninja" ]; then
        cmake -S "$VIRESKA_ROOT" --preset "$preset"
    fi
    cmake --build "$VIRESKA_ROOT/build/$preset" --parallel "$(nproc 2>/dev/null || echo 2)"
}

# test_linux_bundle: makes the Linux archive (scripts/linux-bundle), proves it in a Debian root
# without Qt (tests/packaging/linux_bundle_test.sh, which skips with a message where it cannot
# make one), and times its start-up against the program built on the system's Qt.
test_linux_bundle() {
    ensure_packages "${LINUX_BUNDLE_PACKAGES[@]}" debootstrap desktop-file-utils weston
    local archive status=0
    archive=$("$VIRESKA_ROOT/scripts/linux-bundle" | tail -n 1) || status=$?
    if [ "$status" -eq 75 ]; then
        note_skip "the Linux archive: it is built on Debian 12 alone"
        return 77
    fi
    [ "$status" -eq 0 ] || { say "FAIL: scripts/linux-bundle ended with $status"; return "$status"; }
    same_when_made_again "the Linux archive" "$archive" "$VIRESKA_ROOT/scripts/linux-bundle" ||
        return 1
    local skipped=0
    "$VIRESKA_ROOT/tests/packaging/linux_bundle_test.sh" "$archive" || status=$?
    if [ "$status" -eq 77 ] && [ "$(id -u)" -ne 0 ]; then
        note_skip "the archive's run in a Debian root without Qt: it needs root (chroot and mounts)"
        skipped=1
    elif [ "$status" -eq 77 ]; then
        cannot_run "the archive's run in a Debian root without Qt (see its message above)" ||
            return $?
    elif [ "$status" -ne 0 ]; then
        say "FAIL: the Linux archive's run without Qt ended with $status"
        return "$status"
    fi
    local stage
    stage=$(dirname "$archive")/stage
    "$VIRESKA_ROOT/bench/startup_bench.sh" "$(echo "$stage"/vireska-*/vireska)" \
        "$VIRESKA_ROOT/build/app/app/vireska" 5 | tail -n 2
    [ "$skipped" -eq 0 ] || return 77
}

# same_when_made_again WHAT ARTIFACT COMMAND...: makes ARTIFACT again with COMMAND, from the
# same build, and fails unless the bytes are the same (scripts/check-reproducible makes each
# artifact from two clones instead).
same_when_made_again() {
    local what="$1" artifact="$2" first
    shift 2
    first=$(mktemp "${TMPDIR:-/tmp}/vireska-first.XXXXXX")
    cp -- "$artifact" "$first"
    if ! "$@" >/dev/null || ! cmp -s -- "$first" "$artifact"; then
        rm -f -- "$first"
        say "FAIL: $what made again from the same build is not the same bytes"
        return 1
    fi
    rm -f -- "$first"
    say "$what made again from the same build: the same bytes ($(sha256sum <"$artifact" | cut -c1-16)...)"
}

# The Qt-free core as Windows executables: a MinGW-w64 cross build, its tests run under Wine
# (64-bit only, so no i386 architecture is needed).
WINDOWS_TEST_PACKAGES=(cmake ninja-build g++-mingw-w64-x86-64-posix googletest wine wine64)
# What scripts/build-windows-qt needs: a native compiler for Qt's host tools, dpkg-source to unpack
# the sources (bzip2 for mingw-w64's), and Debian's archive keys to check Debian 13's index (also
# on Ubuntu); and python3, whose zip writer scripts/zip-tree uses for the zips made from it.
WINDOWS_QT_PACKAGES=(cmake ninja-build g++ g++-mingw-w64-x86-64-posix dpkg-dev perl
                     xz-utils bzip2 debian-archive-keyring python3)

# wine_ready WHAT PREFIX PACKAGES...: installs the packages and starts Wine in PREFIX; where
# MinGW-w64 or Wine cannot be installed, or Wine cannot start, WHAT cannot run (cannot_run).
wine_ready() {
    local what="$1" prefix="$2"
    shift 2
    if ! (ensure_packages "$@") ||
        ! command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 ||
        ! command -v wine >/dev/null 2>&1; then
        cannot_run "$what: MinGW-w64 or Wine could not be installed here"
        return $?
    fi
    if ! "$VIRESKA_ROOT/cmake/wine-run" "$prefix" cmd /c exit 0 >/dev/null 2>&1; then
        WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
        cannot_run "$what: Wine does not start on this machine"
        return $?
    fi
}

# test_windows_core: builds folders/, texts/, their tests and the Windows benchmarks with the
# mingw preset and runs the tests under Wine (the benchmarks run from the test zip, in
# test_windows_window). Where MinGW-w64 or Wine cannot be installed or Wine cannot start, says so
# and skips instead of failing.
test_windows_core() {
    local prefix="$VIRESKA_ROOT/build/mingw/wineprefix"
    wine_ready "the Windows core tests" "$prefix" "${WINDOWS_TEST_PACKAGES[@]}" || return $?
    local status=0
    # Configured again every time, so a tree configured before the benchmark was added gets it.
    cmake -S "$VIRESKA_ROOT" --preset mingw >/dev/null &&
        build_preset mingw && ctest --preset mingw || status=$?
    # The Wine server and services stay up for a while after the last test; end them now.
    WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
    return "$status"
}

# The Windows program in a real window: the zip from scripts/windows-zip (which builds the
# Windows Qt once, about half an hour, then reuses it from the cache), unpacked in the build tree
# and driven under Wine on Xvfb; and the test zip's run-tests.cmd and run-benchmarks.cmd (on a
# hundredth of the reference tree), as a PC would run them. Skips with a message where Wine or the
# Qt source cannot be had.
WINDOWS_WINDOW_PACKAGES=("${WINDOWS_TEST_PACKAGES[@]}" "${WINDOWS_QT_PACKAGES[@]}"
                         xvfb xauth xdotool xclip imagemagick)

test_windows_window() {
    local build="$VIRESKA_ROOT/build/mingw-app"
    local prefix="$build/wineprefix"
    mkdir -p "$build"
    wine_ready "the Windows window tests" "$prefix" "${WINDOWS_WINDOW_PACKAGES[@]}" || return $?
    WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true

    local zips status=0
    zips=$("$VIRESKA_ROOT/scripts/windows-zip" --tests | tail -n 2) || status=$?
    if [ "$status" -eq 75 ]; then
        cannot_run "the Windows window tests: the Qt source could not be fetched to build Qt"
        return $?
    fi
    [ "$status" -eq 0 ] || { say "FAIL: scripts/windows-zip --tests ended with $status"; return "$status"; }

    same_when_made_again "the Windows zip" "$(head -n 1 <<<"$zips")" \
        "$VIRESKA_ROOT/scripts/windows-zip" --tests || return 1
    local program case_name
    program=$(unpack_windows_zip "$(head -n 1 <<<"$zips")")
    "$VIRESKA_ROOT/tests/packaging/windows_zip_test.sh" "$(dirname "$program")" ||
        { status=$?; say "FAIL: the Windows zip's check ended with $status"; return "$status"; }
    say "the Windows test zip: run-tests.cmd, then run-benchmarks.cmd, under Wine"
    "$VIRESKA_ROOT/tests/packaging/windows_test_zip_test.sh" "$prefix" "$(tail -n 1 <<<"$zips")" ||
        { status=$?; say "FAIL: the Windows test zip's run ended with $status"; return "$status"; }
    for case_name in clean moved-saved-games dcs-only game-folders no-base-folder game-running \
                     light dark windows11 scheme-switch hidpi; do
        status=0
        local extra=()
        # The program that holds the game's log, and the one that switches Windows between light
        # and dark, from the core build.
        [ "$case_name" = game-running ] && extra=("$VIRESKA_ROOT/build/mingw/tests/hold_open.exe")
        [ "$case_name" = scheme-switch ] && extra=("$VIRESKA_ROOT/build/mingw/tests/colour_mode.exe")
        "$VIRESKA_ROOT/tests/e2e/wine_window_test.sh" "$prefix" "$program" "$case_name" \
            "${extra[@]}" || status=$?
        if [ "$status" -eq 77 ] && [ "$case_name" = windows11 ]; then
            note_skip "the Windows window case windows11: Wine cannot pass for Windows 11"
        elif [ "$status" -eq 77 ]; then
            cannot_run "the Windows window case $case_name (see its message above)" || return $?
        elif [ "$status" -ne 0 ]; then
            say "FAIL: the Windows window case $case_name ended with $status"
            return "$status"
        fi
    done
}

# unpack_windows_zip ZIP: unpacks ZIP into build/mingw-app/unpacked, as a user would, and prints
# the path of vireska.exe there. What runs from there has nothing from the build tree beside it.
unpack_windows_zip() {
    local unpacked="$VIRESKA_ROOT/build/mingw-app/unpacked"
    rm -rf -- "$unpacked"
    mkdir -p "$unpacked"
    (cd "$unpacked" && cmake -E tar xf "$1")
    find "$unpacked" -name vireska.exe
}
