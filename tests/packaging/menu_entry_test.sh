#!/usr/bin/env bash
# The Linux archive's install.sh and uninstall.sh, run as a player would, from copies of the
# archive's folder laid out as scripts/linux-bundle lays it out, with a stand-in program that
# records how it was started. Each is run by dash and by bash in its POSIX mode (the /bin/sh of
# Debian and of Fedora, Arch and SteamOS), in a temporary home.
# - Folders whose names hold a space, " $ ` \ ', Greek letters, = [ ; #, Unicode's line
#   separators, an emoji, or begin with - or a space: the entry validates (hints aside), GLib
#   starts it (gio launch), and the program it starts is this copy's; the scripts also run by
#   their own #! line from a path that begins with -; uninstall.sh takes the entry and the icons
#   away.
# - Folders whose paths hold %, a line break or another control character, or bytes that are
#   not UTF-8: refused with a message and a non-zero status, nothing written.
# - An entry of the user's own is kept; upgrading, then uninstalling the older copy, keeps the
#   newer copy's entry; a copy whose name ends in a line break leaves its sibling's entry.
#   menu_entry_test.sh SOURCE_DIR
# Needs gio (libglib2.0-bin), desktop-file-validate (desktop-file-utils) and dash; exits 77
# (skipped) with a message where one is missing.
set -euo pipefail

source_dir=$(cd "$1" && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }
skip() { echo "SKIP: $*" >&2; exit 77; }

for tool in gio desktop-file-validate dash; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
done
shells=(dash "bash --posix")

work=$(mktemp -d "${TMPDIR:-/tmp}/vireska-menu.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
# Nothing of the real home or session: the entry, the icons and GLib's caches land in the
# temporary home, and GLib finds no session bus to announce the start on.
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
export XDG_CACHE_HOME="$work/home/cache" XDG_RUNTIME_DIR="$work/runtime"
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/runtime/no-bus" LC_ALL=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
entry="$XDG_DATA_HOME/applications/invalid.vireska.Vireska.desktop"
icons=("$XDG_DATA_HOME/icons/hicolor/256x256/apps/vireska.png"
       "$XDG_DATA_HOME/icons/hicolor/scalable/apps/vireska.svg")
export VIRESKA_STARTED="$work/started"

# make_copy FOLDER: the archive's folder as scripts/linux-bundle makes it, its program a
# stand-in that writes how many arguments it had and the path it was started as.
make_copy() {
    mkdir -p -- "$1/share"
    cp -- "$source_dir/linux/install.sh" "$source_dir/linux/uninstall.sh" "$1/"
    cp -- "$source_dir/data/invalid.vireska.Vireska.desktop" "$source_dir/data/vireska.png" \
        "$source_dir/data/vireska.svg" "$1/share/"
    cat >"$1/vireska" <<'EOF'
#!/bin/sh
printf '%s\n%s' "$#" "$0" >"$VIRESKA_STARTED.new"
mv -f "$VIRESKA_STARTED.new" "$VIRESKA_STARTED"
EOF
    chmod +x -- "$1/install.sh" "$1/uninstall.sh" "$1/vireska"
}

# run SHELL SCRIPT: runs it, its output in $work/out and $work/err, its status in $status.
run() {
    status=0
    $1 -- "$2" >"$work/out" 2>"$work/err" || status=$?
}
# said: what the last script run said, for a failure's message.
said() { cat -v "$work/out" "$work/err" | paste -sd ' '; }

fresh_home() { rm -rf -- "$XDG_DATA_HOME"; }

# launches_copy FOLDER: GLib accepts the entry and starts FOLDER's program, with no arguments.
launches_copy() {
    rm -f -- "$VIRESKA_STARTED"
    gio launch "$entry" 2>"$work/gio.err" || fail "gio launch $1's entry: $(cat "$work/gio.err")"
    for _ in $(seq 1 100); do [ -f "$VIRESKA_STARTED" ] && break; sleep 0.05; done
    [ -f "$VIRESKA_STARTED" ] || fail "gio launch started nothing for $1"
    printf '0\n%s/vireska' "$1" | cmp -s - "$VIRESKA_STARTED" ||
        fail "the entry of $1 started $(cat -v "$VIRESKA_STARTED")"
}

# no_files_written WHAT: nothing at all landed in the temporary home's data folder.
no_files_written() {
    local left
    left=$(find "$XDG_DATA_HOME" -type f 2>/dev/null || true)
    [ -z "$left" ] || fail "$1: files were written: $left"
}

# The folders a player may unpack into; each holds the archive's vireska-0.1.0.
accepted=("with space" 'quote"d' 'dollar$HOME' 'back`tick`' 'back\slash' "it's"
          "Παιχνίδια και εργαλεία" 'all of \" \\ ` $( ) '"'"' \n \s' "-lead" ' leading space'
          'eq=[x];#y' $'separators \xc2\x85 \xe2\x80\xa8' $'non-character \xef\xbf\xbe' 'emoji ✈️')
for shell in "${shells[@]}"; do
    for name in "${accepted[@]}"; do
        copy="$work/games/$name/vireska-0.1.0"
        make_copy "$copy"
        fresh_home
        run "$shell" "$copy/install.sh"
        [ "$status" -eq 0 ] && grep -qF "Vireska is in your applications menu" "$work/out" &&
            ! grep -q "It replaces" "$work/out" ||
            fail "$shell: install.sh in '$name' ended with $status: $(said)"
        desktop-file-validate "$entry" >"$work/validate" 2>&1 &&
            ! grep -qE ' (error|warning): ' "$work/validate" ||
            fail "the entry for '$name' does not validate: $(cat "$work/validate")"
        launches_copy "$copy"
        for icon in "${icons[@]}"; do [ -f "$icon" ] || fail "install.sh put no $icon"; done
        run "$shell" "$copy/uninstall.sh"
        [ "$status" -eq 0 ] || fail "$shell: uninstall.sh in '$name' ended with $status: $(said)"
        for file in "$entry" "${icons[@]}"; do
            [ ! -e "$file" ] || fail "$shell: uninstall.sh in '$name' left $file"
        done
    done
    echo "PASS: $shell: entries for ${#accepted[@]} folder names validate, start their copy, and go"
done

# A path that begins with -, run by the scripts' own #! line: sh must not read it as options.
fresh_home
(cd "$work/games" && "-lead/vireska-0.1.0/install.sh" >/dev/null) ||
    fail "install.sh run as -lead/..."
launches_copy "$work/games/-lead/vireska-0.1.0"
(cd "$work/games" && "-lead/vireska-0.1.0/uninstall.sh" >/dev/null) ||
    fail "uninstall.sh run as -lead/..."
[ ! -e "$entry" ] || fail "uninstall.sh run as -lead/... left the entry"
echo "PASS: the scripts run from a path that begins with -"

# Paths no menu can start, and the message each gets.
refused_names=('100%' 'a%%b' $'line\nbreak' $'tab\there' $'ends in a carriage return\r' $'\x01'
               $'\x7f' $'caf\xe9' $'\xc0\xaf overlong' $'\xed\xa0\x80 surrogate'
               $'\xf4\x90\x80\x80 past U+10FFFF' $'\xce cut short')
refused_messages=('holds a %' 'holds a %' 'holds a line break' 'holds a control character'
                  'holds a control character' 'holds a control character'
                  'holds a control character' 'is not UTF-8' 'is not UTF-8' 'is not UTF-8'
                  'is not UTF-8' 'is not UTF-8')
for shell in "${shells[@]}"; do
    for i in "${!refused_names[@]}"; do
        name=${refused_names[$i]}
        shown=$(printf '%q' "$name")
        copy="$work/games/$name/vireska-0.1.0"
        make_copy "$copy"
        fresh_home
        run "$shell" "$copy/install.sh"
        [ "$status" -ne 0 ] && grep -qF -- "${refused_messages[$i]}" "$work/err" ||
            fail "$shell: install.sh in $shown ended with $status: $(said)"
        ! grep -qF "is in your applications menu" "$work/out" ||
            fail "$shell: install.sh in $shown claims an entry"
        no_files_written "$shell: install.sh in $shown"
    done
done
echo "PASS: folders with %, control characters or bytes that are not UTF-8 are refused"

# The user's own entry at the same place: neither script touches it, and install.sh says so.
fresh_home
mine="$work/games/beside the user's entry/vireska-0.1.0"
make_copy "$mine"
mkdir -p "$(dirname "$entry")"
printf '[Desktop Entry]\nType=Application\nName=My Vireska\nExec=/opt/vireska/bin/vireska\n' \
    >"$entry"
cp "$entry" "$work/users-entry"
for shell in "${shells[@]}"; do
    run "$shell" "$mine/install.sh"
    [ "$status" -ne 0 ] && grep -qF "install.sh did not write" "$work/err" ||
        fail "$shell: install.sh over the user's own entry ended with $status: $(said)"
    cmp -s "$entry" "$work/users-entry" || fail "$shell: install.sh changed the user's own entry"
    for icon in "${icons[@]}"; do [ ! -e "$icon" ] || fail "install.sh refused, yet put $icon"; done
    run "$shell" "$mine/uninstall.sh"
    [ "$status" -eq 0 ] && grep -qF "install.sh did not write it" "$work/out" ||
        fail "$shell: uninstall.sh beside the user's entry ended with $status: $(said)"
    cmp -s "$entry" "$work/users-entry" || fail "$shell: uninstall.sh changed the user's own entry"
done
echo "PASS: an entry of the user's own is kept by both scripts"

# Upgrading: the newer copy's install.sh takes the entry over (also from the marker of earlier
# versions, which named no folder); the older copy's uninstall.sh then leaves it and the icons.
older="$work/games/vireska-0.1.0"
newer="$work/games/vireska-0.2.0"
make_copy "$older"
make_copy "$newer"
for shell in "${shells[@]}"; do
    for start in folder-marker earlier-marker; do
        fresh_home
        if [ "$start" = folder-marker ]; then
            run "$shell" "$older/install.sh"
            [ "$status" -eq 0 ] || fail "$shell: the older copy's install.sh: $(said)"
        else
            mkdir -p "$(dirname "$entry")"
            sed 's/^Icon=.*/&\nX-Vireska-Archive=true/' \
                "$source_dir/data/invalid.vireska.Vireska.desktop" >"$entry"
        fi
        run "$shell" "$newer/install.sh"
        [ "$status" -eq 0 ] && grep -qF "It replaces the entry that" "$work/out" ||
            fail "$shell: the newer copy's install.sh over the $start ended with $status: $(said)"
        [ "$start" = earlier-marker ] || grep -qF "the copy in $older wrote" "$work/out" ||
            fail "install.sh did not name the copy whose entry it replaced: $(said)"
        launches_copy "$newer"
        cp "$entry" "$work/newer-entry"
        run "$shell" "$older/uninstall.sh"
        [ "$status" -eq 0 ] && grep -qF "the copy in $newer wrote it" "$work/out" ||
            fail "$shell: the older copy's uninstall.sh ended with $status: $(said)"
        cmp -s "$entry" "$work/newer-entry" ||
            fail "$shell: the older copy's uninstall.sh changed the newer copy's entry"
        for icon in "${icons[@]}"; do
            [ -f "$icon" ] || fail "$shell: the older copy's uninstall.sh took $icon"
        done
        launches_copy "$newer"
        run "$shell" "$newer/uninstall.sh"
        [ ! -e "$entry" ] || fail "$shell: the newer copy's uninstall.sh left its entry"
    done
    # install.sh run again in the same folder replaces its own entry without a word about it.
    fresh_home
    run "$shell" "$newer/install.sh"
    run "$shell" "$newer/install.sh"
    [ "$status" -eq 0 ] && ! grep -q "It replaces" "$work/out" ||
        fail "$shell: install.sh run a second time: $(said)"
done
echo "PASS: upgrading, then uninstalling the older copy, keeps the newer copy's entry"

# A folder moved after its install.sh: its uninstall.sh leaves the entry, which names the old
# place, and says how to remove it; doing so then works.
for shell in "${shells[@]}"; do
    fresh_home
    rm -rf -- "$work/moved"
    make_copy "$work/moved/before"
    run "$shell" "$work/moved/before/install.sh"
    mv -- "$work/moved/before" "$work/moved/after"
    run "$shell" "$work/moved/after/uninstall.sh"
    [ "$status" -eq 0 ] && [ -f "$entry" ] && grep -qF "whose folder is gone" "$work/out" ||
        fail "$shell: uninstall.sh after a move ended with $status: $(said)"
    run "$shell" "$work/moved/after/install.sh"
    launches_copy "$work/moved/after"
    run "$shell" "$work/moved/after/uninstall.sh"
    [ ! -e "$entry" ] || fail "$shell: install.sh, then uninstall.sh, after a move left the entry"
done
echo "PASS: after a move, install.sh then uninstall.sh removes the entry"

# A copy whose name ends in a line break, beside one of the same name without it: its
# install.sh refuses, and its uninstall.sh leaves the sibling's entry.
plain_copy="$work/siblings/vireska"
broken_copy="$work/siblings/vireska"$'\n'
make_copy "$plain_copy"
make_copy "$broken_copy"
for shell in "${shells[@]}"; do
    fresh_home
    run "$shell" "$plain_copy/install.sh"
    cp "$entry" "$work/sibling-entry"
    run "$shell" "$broken_copy/install.sh"
    [ "$status" -ne 0 ] && grep -qF "holds a line break" "$work/err" ||
        fail "$shell: install.sh in a name ending in a line break ended with $status: $(said)"
    cmp -s "$entry" "$work/sibling-entry" || fail "$shell: it changed the sibling's entry"
    run "$shell" "$broken_copy/uninstall.sh"
    cmp -s "$entry" "$work/sibling-entry" ||
        fail "$shell: its uninstall.sh removed the sibling's entry"
    launches_copy "$plain_copy"
done
echo "PASS: a copy whose name ends in a line break leaves its sibling's entry alone"

if command -v shellcheck >/dev/null 2>&1; then
    shellcheck -s sh "$source_dir/linux/install.sh" "$source_dir/linux/uninstall.sh" ||
        fail "shellcheck finds faults in the scripts"
    echo "PASS: shellcheck"
else
    echo "SKIP: shellcheck is not installed, so the scripts are not linted" >&2
fi
