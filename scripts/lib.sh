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
# pyatspi read the window as a screen reader does.
TEST_PACKAGES=("${RUN_PACKAGES[@]}" dpkg-dev locales libgtest-dev libgmock-dev xvfb xauth xdotool
               x11-utils appstream libglib2.0-bin desktop-file-utils shellcheck imagemagick dbus
               at-spi2-core python3-pyatspi)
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
        say "skipping the Linux archive: it is built on Debian 12 alone."
        return 0
    fi
    [ "$status" -eq 0 ] || { say "FAIL: scripts/linux-bundle ended with $status"; return "$status"; }
    "$VIRESKA_ROOT/tests/packaging/linux_bundle_test.sh" "$archive" || status=$?
    if [ "$status" -eq 77 ]; then
        say "skipped the Linux archive's run without Qt (see its message above)."
    elif [ "$status" -ne 0 ]; then
        say "FAIL: the Linux archive's run without Qt ended with $status"
        return "$status"
    fi
    local stage
    stage=$(dirname "$archive")/stage
    "$VIRESKA_ROOT/bench/startup_bench.sh" "$(echo "$stage"/vireska-*/vireska)" \
        "$VIRESKA_ROOT/build/app/app/vireska" 5 | tail -n 2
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
# MinGW-w64 or Wine cannot be installed, or Wine cannot start, says that WHAT are skipped and
# fails, so the caller skips rather than fails.
wine_ready() {
    local what="$1" prefix="$2"
    shift 2
    if ! (ensure_packages "$@") ||
        ! command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 ||
        ! command -v wine >/dev/null 2>&1; then
        say "skipping $what: MinGW-w64 or Wine could not be installed here."
        return 1
    fi
    if ! "$VIRESKA_ROOT/cmake/wine-run" "$prefix" cmd /c exit 0 >/dev/null 2>&1; then
        say "skipping $what: Wine does not start on this machine."
        WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
        return 1
    fi
}

# test_windows_core: builds folders/, texts/, their tests and the Windows benchmarks with the
# mingw preset and runs the tests under Wine (the benchmarks run from the test zip, in
# test_windows_window). Where MinGW-w64 or Wine cannot be installed or Wine cannot start, says so
# and skips instead of failing.
test_windows_core() {
    local prefix="$VIRESKA_ROOT/build/mingw/wineprefix"
    wine_ready "the Windows core tests" "$prefix" "${WINDOWS_TEST_PACKAGES[@]}" || return 0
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
    wine_ready "the Windows window tests" "$prefix" "${WINDOWS_WINDOW_PACKAGES[@]}" || return 0
    WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true

    local zips status=0
    zips=$("$VIRESKA_ROOT/scripts/windows-zip" --tests | tail -n 2) || status=$?
    if [ "$status" -eq 75 ]; then
        say "skipping the Windows window tests: the Qt source could not be fetched to build Qt."
        return 0
    fi
    [ "$status" -eq 0 ] || { say "FAIL: scripts/windows-zip --tests ended with $status"; return "$status"; }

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
        if [ "$status" -eq 77 ]; then
            say "skipped the Windows window case $case_name (see its message above)."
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
