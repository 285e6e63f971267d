#!/usr/bin/env bash
# Proves the Linux archive on a system without Qt: a Debian minbase root holding only the
# libraries every desktop has (made once with debootstrap, then cached beside the Windows Qt).
# There the archive (at most 40 MB, every file stripped) is unpacked into a folder whose name has
# spaces and Greek letters; every ELF file in it must resolve; Qt must find the folder's plugins;
# the window must show on a headless Weston; the program, started inside the root on this
# machine's Xvfb, empties a game folder inside a Proton prefix as a player would; install.sh and
# uninstall.sh add and remove the menu entry, whose marker names the folder.
#   linux_bundle_test.sh ARCHIVE
# Needs root (chroot, mounts in a namespace of its own) and debootstrap; exits 77 (skipped) with
# a message where it cannot have them or the Debian mirror.
set -euo pipefail

archive=$(readlink -f "$1")
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*" >&2; exit 77; }

[ "$(id -u)" -eq 0 ] || skip "the root without Qt needs root (chroot and mounts)"
for tool in debootstrap unshare chroot; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
done
# The root's mounts live in a mount namespace of their own; where none can be made private (inside
# a chroot, whose "/" is no mount point), mounting there would show on the whole machine.
unshare --mount --propagation private true 2>/dev/null ||
    skip "no private mount namespace can be made here (is this a chroot?)"

# What every desktop has, and nothing of Qt: glibc and the C++ runtime (in minbase), X11 and
# xcb with the extensions Qt asks for, xkbcommon, fontconfig and FreeType with a font,
# OpenGL/EGL, GLib, D-Bus and Wayland's client libraries.
desktop_packages=(libx11-6 libx11-xcb1 libxcb1 libxcb-randr0 libxcb-render0 libxcb-shape0
                  libxcb-shm0 libxcb-sync1 libxcb-xfixes0 libxcb-xkb1 libxkbcommon0
                  libfontconfig1 libfreetype6 fonts-dejavu-core libegl1 libgl1 libopengl0
                  libglib2.0-0 libdbus-1-3 zlib1g libwayland-client0 libwayland-cursor0)
key=$(printf '%s\n' bookworm "${desktop_packages[@]}" | sha256sum | cut -c1-12)
cache_root="${XDG_CACHE_HOME:-$HOME/.cache}/vireska"
root="$cache_root/debian-12-desktop-$key"
mkdir -p "$cache_root"
exec 9>"$root.lock"
flock 9
if [ ! -f "$root/.complete" ]; then
    echo "making a Debian 12 root with only the desktop libraries (once, about a minute)" >&2
    rm -rf -- "$root.new"
    packages=$(IFS=,; echo "${desktop_packages[*]}")
    if ! debootstrap --variant=minbase --include="$packages" bookworm "$root.new" \
            http://deb.debian.org/debian >"$cache_root/debootstrap.log" 2>&1; then
        tail -n 5 "$cache_root/debootstrap.log" >&2
        rm -rf -- "$root.new"
        skip "debootstrap could not make the root (no network or mirror?)"
    fi
    rm -rf -- "$root"
    mv "$root.new" "$root"
    touch "$root/.complete"
fi
if compgen -G "$root/usr/lib/x86_64-linux-gnu/libQt6*" >/dev/null; then
    fail "the root has Qt installed, so it proves nothing"
fi

in_root() { "$here/in_root.sh" "$root" "$@"; }

weston_pid="" runtime="" launcher=""
finish() {
    if [ -n "$weston_pid" ]; then kill "$weston_pid" 2>/dev/null || true; fi
    rm -rf -- ${runtime:+"$runtime"} ${launcher:+"$launcher"}
}
trap finish EXIT

folder_in_root='/opt/Παιχνίδια και εργαλεία'
rm -rf -- "$root$folder_in_root"
mkdir -p "$root$folder_in_root"
tar -xzf "$archive" -C "$root$folder_in_root"
bundle_in_root=$(cd "$root$folder_in_root" && echo vireska-*)
bundle_in_root="$folder_in_root/$bundle_in_root"
[ -x "$root$bundle_in_root/vireska" ] || fail "the archive has no vireska at the top of its folder"

size=$(stat -c %s "$archive")
[ "$size" -le 40000000 ] || fail "the archive is $size bytes, more than 40 MB"

# Every ELF file resolves inside the root, from the archive or the root's own libraries, and
# carries no symbols or debug sections.
checked=0
while IFS= read -r -d '' file; do
    head -c 4 "$file" | grep -q 'ELF' || continue
    ! readelf -S "$file" | grep -qE '\.symtab|\.debug_' || fail "${file#"$root"} is not stripped"
    resolved=$(in_root ldd "${file#"$root"}" 2>&1) || fail "ldd ${file#"$root"}: $resolved"
    if grep -q 'not found' <<<"$resolved"; then
        fail "${file#"$root"} does not resolve without Qt: $(grep 'not found' <<<"$resolved" | paste -sd ' ')"
    fi
    checked=$((checked + 1))
done < <(find "$root$bundle_in_root" -type f -print0)
[ "$checked" -ge 10 ] || fail "only $checked ELF files in the archive"
echo "PASS: all $checked ELF files resolve in a root without Qt"

# Qt finds its plugins in the folder through qt.conf, both of them, and Wayland's loads: with no
# compositor to talk to, it says so, rather than that the plugin is missing.
plugin_answer=$(in_root HOME=/tmp XDG_RUNTIME_DIR=/tmp QT_QPA_PLATFORM=wayland \
    timeout 20 "$bundle_in_root/vireska" 2>&1 || true)
grep -q 'Available platform plugins are: xcb, wayland\.$' <<<"$plugin_answer" ||
    fail "Qt did not list the folder's plugins: $plugin_answer"
grep -q 'Failed to create wl_display' <<<"$plugin_answer" ||
    fail "the Wayland plugin did not load: $plugin_answer"

# On Wayland: a headless Weston on this machine, its socket in the root's /tmp, so the program
# inside reaches it at the same path. Wayland has no xdotool; the client's protocol log shows
# the plugins at work: the window gets its desktop-shell role and title, and draws.
if command -v weston >/dev/null 2>&1; then
    runtime=$(mktemp -d "$root/tmp/vireska-wayland.XXXXXX")
    mkdir -p "$runtime/home/Saved Games/DCS/Logs"
    XDG_RUNTIME_DIR="$runtime" weston --backend=headless-backend.so --socket=wayland-vireska \
        --idle-time=0 >"$runtime/weston.log" 2>&1 &
    weston_pid=$!
    for _ in $(seq 1 100); do [ -S "$runtime/wayland-vireska" ] && break; sleep 0.1; done
    [ -S "$runtime/wayland-vireska" ] || fail "Weston did not start: $(cat "$runtime/weston.log")"
    protocol=$(in_root HOME="${runtime#"$root"}/home" XDG_RUNTIME_DIR="${runtime#"$root"}" \
        WAYLAND_DISPLAY=wayland-vireska WAYLAND_DEBUG=client QT_QPA_PLATFORM=wayland \
        timeout 10 "$bundle_in_root/vireska" 2>&1 || true)
    kill "$weston_pid" 2>/dev/null || true
    wait "$weston_pid" 2>/dev/null || true
    weston_pid=""
    grep -q 'xdg_toplevel@[0-9]*\.set_title("Vireska ✈️")' <<<"$protocol" ||
        fail "no Wayland window titled Vireska: $(grep -v '^\[' <<<"$protocol" | head -n 20)"
    grep -q 'wl_surface@[0-9]*\.attach(wl_buffer@' <<<"$protocol" ||
        fail "the Wayland window never drew: $(grep -v '^\[' <<<"$protocol" | head -n 20)"
    rm -rf -- "$runtime"
    echo "PASS: the window on Wayland"
else
    echo "SKIP: weston is not installed, so the window is not shown on Wayland" >&2
fi

# The window: the same drive as the native build's Proton case, with the program inside the
# root. The test's home and its runtime folder lie in the root's /tmp, which the program sees
# under the same path (in_root.sh), and it reaches the test's accessibility bus.
launcher=$(mktemp "$root/tmp/vireska-launcher.XXXXXX")
cat >"$launcher" <<EOF
#!/bin/sh
exec "$here/in_root.sh" "$root" HOME="\$HOME" DISPLAY="\$DISPLAY" QT_QPA_PLATFORM=xcb \\
    XDG_RUNTIME_DIR="\$XDG_RUNTIME_DIR" DBUS_SESSION_BUS_ADDRESS="\$DBUS_SESSION_BUS_ADDRESS" \\
    QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 "$bundle_in_root/vireska"
EOF
chmod +x "$launcher"
TMPDIR="$root/tmp" VIRESKA_E2E_SHOTS="$(dirname "$archive")/e2e-screens" \
    "$here/../e2e/real_window_test.sh" "$launcher" proton

# The menu entry, for a user of the root, the scripts run by their own #! line with the root's
# sh: install.sh writes it pointing at the folder, with the icons and the marker naming the
# folder; uninstall.sh takes all of it away again. (tests/packaging/menu_entry_test.sh runs
# them under many more names, and starts the entries through GLib.)
installer_home="$root/tmp/installer-home"
rm -rf -- "$installer_home"
mkdir -p "$installer_home"
in_root HOME=/tmp/installer-home "$bundle_in_root/install.sh" >/dev/null
entry="$installer_home/.local/share/applications/invalid.vireska.Vireska.desktop"
[ -f "$entry" ] || fail "install.sh wrote no menu entry"
grep -qxF "Exec=\"$bundle_in_root/vireska\"" "$entry" || fail "the menu entry starts $(grep '^Exec=' "$entry")"
grep -qxF "X-Vireska-Archive=$bundle_in_root" "$entry" ||
    fail "the menu entry's marker is $(grep '^X-Vireska-Archive=' "$entry")"
for icon in 256x256/apps/vireska.png scalable/apps/vireska.svg; do
    [ -f "$installer_home/.local/share/icons/hicolor/$icon" ] || fail "install.sh put no icon $icon"
done
if command -v desktop-file-validate >/dev/null 2>&1; then
    desktop-file-validate "$entry" || fail "the menu entry does not validate"
fi
in_root HOME=/tmp/installer-home "$bundle_in_root/uninstall.sh" >/dev/null
left=$(find "$installer_home" -type f)
[ -z "$left" ] || fail "uninstall.sh left: $left"
rm -rf -- "$installer_home" "$root$folder_in_root"
echo "PASS: the Linux archive in a root without Qt"
