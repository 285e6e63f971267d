#!/usr/bin/env bash
# Runs a command inside a root made by debootstrap, with a bare environment (VAR=VALUE words
# before the command add to it), as root. /dev, /proc and the X server's socket are mounted in a
# mount namespace of its own, so they vanish with the command and never show outside it.
#   in_root.sh ROOT [VAR=VALUE...] COMMAND...
set -euo pipefail
root="$1"
shift
exec unshare --mount --propagation private sh -c '
    root=$1; shift
    mount --rbind /dev "$root/dev"
    mount -t proc proc "$root/proc"
    if [ -d /tmp/.X11-unix ]; then
        mkdir -p "$root/tmp/.X11-unix"
        mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
    fi
    # The root'"'"'s /tmp under its path outside too, so that a socket or folder made there from
    # outside (the accessibility bus, a test'"'"'s home) has one name inside and outside.
    mkdir -p "$root$root/tmp"
    mount --bind "$root/tmp" "$root$root/tmp"
    # And the session bus, whose socket D-Bus keeps in the /tmp outside.
    case "${DBUS_SESSION_BUS_ADDRESS:-}" in
    unix:path=*)
        socket=${DBUS_SESSION_BUS_ADDRESS#unix:path=}
        socket=${socket%%,*}
        if [ -S "$socket" ]; then
            mkdir -p "$root$(dirname "$socket")"
            touch "$root$socket"
            mount --bind "$socket" "$root$socket"
        fi
        ;;
    esac
    exec chroot "$root" "$@"' sh "$root" env -i PATH=/usr/bin:/bin LC_ALL=C.UTF-8 "$@"
