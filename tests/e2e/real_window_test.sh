#!/usr/bin/env bash
# Drives the built program in a real X window, as a person would, and checks the disk after.
#   real_window_test.sh PROGRAM clean|temp-leads-to-base|proton|game-folders|dark-scheme|
#                               scheme-switch|no-base-folder|no-home
#   real_window_test.sh PROGRAM game-running|flatpak|check-keys|check-keys-bare-x HOLD_OPEN
#   real_window_test.sh PROGRAM fits-screen WIDTHxHEIGHT SCALE
#   real_window_test.sh PROGRAM stale-folder|dark-indicators|failure-details|one-game-folder|enter-keys
# proton: the game's folder only inside Steam's Proton prefix, as a Linux player has it.
# game-folders: an old DCS.openbeta beside the live DCS, whose log is newer: DCS is shown first,
# DCS.openbeta is chosen with the mouse, then again with the keyboard, and each Clean empties it
# alone.
# dark-scheme: on Plasma's Breeze Dark, the sizes and the total, as the screen shows them, stand
# out at least 4.5:1 from what they are drawn on.
# scheme-switch: on Breeze (light), the named colours exactly; the desktop then switches to Breeze
# Dark while the window is open, and the window follows as in dark-scheme.
# game-running: a stand-in for the game (HOLD_OPEN, copied as DCS.exe) holds Logs/dcs.log open:
# Clean gives the box that says so and empties nothing; once it has quit, Clean empties the five.
# flatpak: Flatpak Steam's game folder (~/.var/app/com.valvesoftware.Steam is the sandbox's home)
# beside a native Steam's folder at the very path the sandbox sees; a stand-in for the game, in a
# mount namespace of its own where the sandbox's home is mounted over the home, holds its log:
# Clean on the sandbox's folder gives the box and empties nothing, while the native folder,
# chosen next, is emptied. Needs root or user namespaces (skipped otherwise).
# stale-folder: the live DCS beside an old DCS.openbeta; the old one is chosen, Tracks unticked
# to keep its replays, and cleaned. At the next start the live DCS is still first, so a habitual
# Clean, every box ticked, empties it and leaves the old replays.
# fits-screen: on a screen of WIDTHxHEIGHT at QT_SCALE_FACTOR SCALE, the whole window lies on the
# screen, both buttons are wholly on it, a click on each opens its box, and the log box's frame is
# drawn along its bottom (at a fractional scale a style's line can fall under its text area).
# dark-indicators: on Breeze Dark, the check boxes' and radio buttons' boxes, ticked and
# unticked, stand out at least 3:1 from the window, as the screen shows them.
# failure-details: a cleanup where fxo holds a locked folder (run as nobody when run as root,
# whom permissions do not stop): the box's details, as a screen reader reads them once "Show
# Details…" is pressed, hold fxo's error line, in Greek, then after a switch in English.
# one-game-folder: a game folder in a Proton prefix, the only one: the line above the folders shows
# its path elided in the middle, Tab reaches it, and a screen reader reads the caption and the
# whole path through AT-SPI.
# enter-keys: Enter on the focused Close and Clean buttons opens their boxes, as Space does.
# check-keys: on a desktop whose many open files make the game check take a while, Space on
# Clean, then Space and Enter while the check runs: one confirmation comes, and nothing else
# happens. check-keys-bare-x: the same on X without a window manager, the window not active.
# Every case but check-keys-bare-x runs under a window manager (Openbox, with the suite's own
# settings), as on a desktop. The driver waits for states (a window shown or gone, the keyboard
# focus, what a screen reader reads through AT-SPI), never for a length of time.
# Needs Xvfb, xdotool, xwininfo, Openbox and xprop, a D-Bus daemon, AT-SPI and pyatspi, the
# scheme, screen and indicator cases ImageMagick too; exits 77 (skipped) where they are missing.
set -euo pipefail

program="$1"
case_name="$2"
hold_open="${3:-}"
screen_size=""
scale=1
if [ "$case_name" = fits-screen ]; then
    screen_size="$3"
    scale="$4"
fi

# Every case runs under a window manager, as on a desktop, but the one about bare X.
window_manager=yes
[ "$case_name" = check-keys-bare-x ] && window_manager=no
# The driver waits for what a screen reader reads of the window (AT-SPI) wherever it can.
tools=(Xvfb xdotool xwininfo dbus-daemon /usr/libexec/at-spi-bus-launcher)
[ "$window_manager" = yes ] && tools+=(openbox xprop)
case "$case_name" in
dark-scheme | fits-screen | dark-indicators) tools+=(import convert) ;;
scheme-switch) tools+=(import dbus-send) ;;
esac
if ! /usr/bin/python3 -c 'import pyatspi' 2>/dev/null; then
    echo "SKIP: python3-pyatspi is not installed" >&2
    exit 77
fi
for tool in "${tools[@]}"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is not installed" >&2
        exit 77
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/vireska-e2e.XXXXXX")
# What the cases show is kept for a look, in the folder the test runs in (the build tree under
# CTest), never in the temporary folder.
shots="${VIRESKA_E2E_SHOTS:-$PWD/e2e-screens}"
mkdir -p -- "$shots"
# Qt's runtime files, which it would otherwise put in /tmp/runtime-<user>.
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime"
xvfb_pid=""
wm_pid=""
app_pid=""
holder_pid=""
holder_pids=()
dbus_pid=""
a11y_pid=""
cleanup() {
    trap - ERR
    [ -n "$holder_pid" ] && kill "$holder_pid" 2>/dev/null || true
    [ "${#holder_pids[@]}" -gt 0 ] && kill "${holder_pids[@]}" 2>/dev/null || true
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$a11y_pid" ] && kill "$a11y_pid" 2>/dev/null || true
    [ -n "$dbus_pid" ] && kill "$dbus_pid" 2>/dev/null || true
    [ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null || true
    if declare -F stop_display >/dev/null; then stop_display; fi
    # A case may have taken rights away (failure-details locks a folder); without them an
    # ordinary user could not remove what it made.
    chmod -R u+rwX -- "$work" 2>/dev/null || true
    rm -rf -- "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    if [ -s "$work/program.log" ]; then
        echo "the program said:" >&2
        tail -n 20 "$work/program.log" >&2
    fi
    if [ -n "${DISPLAY:-}" ] && command -v import >/dev/null 2>&1; then
        import -window root "$work/failure.png" 2>/dev/null && cp "$work/failure.png" "$shots/failure.png" || true
        echo "screen at failure: $shots/failure.png" >&2
    fi
    exit 1
}

source "$(dirname "${BASH_SOURCE[0]}")/x_driving.sh"
e2e_dir=$(dirname "${BASH_SOURCE[0]}")
start_display "$screen_size"
[ "$window_manager" = yes ] && start_window_manager

home="$work/home"
if [ "$case_name" = failure-details ] && [ "$(id -u)" -eq 0 ]; then
    # Root passes every permission, so the locked folder would not stop it: another user runs
    # the program, from a folder of its own.
    if ! command -v setpriv >/dev/null 2>&1; then
        echo "SKIP: needs setpriv to run as another user" >&2
        exit 77
    fi
    # An account the system knows (the session bus asks for it), as the permission tests use.
    runner=$(id -u nobody 2>/dev/null) || { echo "SKIP: no user nobody" >&2; exit 77; }
    chmod 711 "$work"
    home="$work/runner/home"
fi
base="$home/Saved Games/DCS.openbeta"
if [ "$case_name" = proton ] || [ "$case_name" = one-game-folder ]; then
    base="$home/.local/share/Steam/steamapps/compatdata/223750/pfx/drive_c/users/steamuser/Saved Games/DCS"
fi
canary="$work/outside"
mkdir -p "$home" "$canary/inner"
printf 'keep me' > "$canary/keep.txt"
printf 'keep me too' > "$canary/inner/keep.txt"

if [ "$case_name" = clean ] || [ "$case_name" = temp-leads-to-base ] || [ "$case_name" = proton ] ||
    [ "$case_name" = game-running ]; then
    for folder in Tracks Logs temp metashaders2 fxo; do
        mkdir -p "$base/$folder/sub/deeper"
        truncate -s 3M "$base/$folder/data.bin"
        printf 'x' > "$base/$folder/.hidden"
        printf 'y' > "$base/$folder/sub/deeper/file"
    done
    ln -s "$canary" "$base/Tracks/link-to-outside"
    ln -s "$canary/keep.txt" "$base/Logs/file-link"
    mkdir -p "$base/Config" "$base/Missions"
    printf 'options = {}\n' > "$base/Config/options.lua"
    printf 'mission' > "$base/Missions/first.miz"
fi
# fill FOLDER: the five folders of a game folder, with a few files each.
fill() {
    for folder in Tracks temp metashaders2 fxo; do
        mkdir -p "$1/$folder/sub"
        truncate -s 2M "$1/$folder/data.bin"
        printf 'y' > "$1/$folder/sub/file"
    done
    mkdir -p "$1/Logs"
}
if [ "$case_name" = game-folders ]; then
    live="$home/Saved Games/DCS"
    old="$home/Saved Games/DCS.openbeta"
    fill "$live"
    fill "$old"
    printf 'started' > "$live/Logs/dcs.log"
    printf 'started long ago' > "$old/Logs/dcs.log"
    touch -d '90 days ago' "$old/Logs/dcs.log" "$old/Logs"
fi
if [ "$case_name" = stale-folder ]; then
    live="$home/Saved Games/DCS"
    old="$home/Saved Games/DCS.openbeta"
    fill "$live"
    fill "$old"
    printf 'started' > "$live/Logs/dcs.log"
    printf 'started long ago' > "$old/Logs/dcs.log"
    printf 'a replay to keep' > "$old/Tracks/kept.trk"
    touch -d '90 days ago' "$old/Logs/dcs.log" "$old/Logs"
fi
if [ "$case_name" = flatpak ]; then
    # The same user's own mount namespace where it may make one; as root, a plain one.
    in_namespace=""
    for way in "unshare -Urm" "unshare -m"; do
        if $way sh -c 'mount --bind "$1" "$1"' sh "$work" 2>/dev/null; then
            in_namespace=$way
            break
        fi
    done
    if [ -z "$in_namespace" ]; then
        echo "SKIP: no mount namespace can be made here (needs root or user namespaces)" >&2
        exit 77
    fi
    sandbox_home="$home/.var/app/com.valvesoftware.Steam"
    in_prefix=".local/share/Steam/steamapps/compatdata/223750/pfx/drive_c/users/steamuser/Saved Games/DCS"
    sandboxed="$sandbox_home/$in_prefix"
    native="$home/$in_prefix"
    fill "$sandboxed"
    fill "$native"
    printf 'the log of the game running' > "$sandboxed/Logs/dcs.log"
    printf 'an older session' > "$native/Logs/dcs.log"
    touch -d '2 days ago' "$native/Logs/dcs.log" "$native/Logs"
    mkdir -p "$work/programs"
    cp -- "$hold_open" "$work/programs/DCS.exe"
    mkfifo "$work/holder-in"
    # Inside, the home is the sandbox's: the native folder's path leads to the sandbox's folder.
    $in_namespace sh -c 'mount --bind "$1" "$2" && exec "$3" "$4"' sh "$sandbox_home" "$home" \
        "$work/programs/DCS.exe" "$native/Logs/dcs.log" <"$work/holder-in" >"$work/holder-out" &
    holder_pid=$!
    exec 8>"$work/holder-in"
    wait_until "the stand-in for the game to start" grep -q ready "$work/holder-out"
fi
if [ "$case_name" = dark-scheme ] || [ "$case_name" = scheme-switch ]; then
    fill "$base"  # Logs stays empty: "0 Bytes"
    mkdir -p "$home/.config"
    scheme=kdeglobals-breeze-dark
    [ "$case_name" = scheme-switch ] && scheme=kdeglobals-breeze
    cp -- "$(dirname "${BASH_SOURCE[0]}")/$scheme" "$home/.config/kdeglobals"
fi
case "$case_name" in
fits-screen | enter-keys | one-game-folder | failure-details) fill "$base" ;;
dark-indicators)
    fill "$base"
    mkdir -p "$home/.config"
    cp -- "$(dirname "${BASH_SOURCE[0]}")/kdeglobals-breeze-dark" "$home/.config/kdeglobals"
    ;;
esac
if [ "$case_name" = failure-details ]; then
    # A folder inside fxo that its owner may not change: its file stays, and fxo fails.
    mkdir -p "$base/fxo/locked"
    printf 'x' > "$base/fxo/locked/x.fxo"
    chmod 555 "$base/fxo/locked"
    if [ -n "${runner:-}" ]; then
        cp -- "$program" "$work/runner/"
        chown -R "$runner" "$work/runner"
        # Its runtime folder, which Qt takes only when its owner alone may enter it.
        chmod 700 "$work/runner"
        chmod 555 "$base/fxo/locked"
    fi
fi
# The session bus, on which the desktop also announces a new colour scheme (scheme-switch).
start_accessibility
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
if [ "$case_name" = temp-leads-to-base ]; then
    # One mistaken link: emptying "temp" would empty the whole game folder.
    rm -rf -- "$base/temp"
    ln -s . "$base/temp"
fi

if [ "$case_name" = game-running ]; then
    printf 'the log of the game running' > "$base/Logs/dcs.log"
    mkdir -p "$work/programs"
    cp -- "$hold_open" "$work/programs/DCS.exe"
    mkfifo "$work/holder-in"
    "$work/programs/DCS.exe" "$base/Logs/dcs.log" <"$work/holder-in" >"$work/holder-out" &
    holder_pid=$!
    exec 8>"$work/holder-in"   # its input stays open, so it holds on until it is ended
    wait_until "the stand-in for the game to start" grep -q ready "$work/holder-out"
fi

if [ "$case_name" = check-keys ] || [ "$case_name" = check-keys-bare-x ]; then
    # A desktop with a great many open files, some named like the game's log, so that the game
    # check takes a while to read them: keys pressed meanwhile meet the check running. They are
    # held by programs of other names, so the game is not running.
    fill "$base"
    mkdir -p "$work/elsewhere/Logs"
    printf 'another program' > "$work/elsewhere/Logs/dcs.log"
    mkfifo "$work/holders-in"
    for index in 1 2 3 4 5 6 7 8; do
        "$hold_open" "$work/elsewhere/Logs/dcs.log" 20000 <"$work/holders-in" \
            >"$work/holder-$index.out" &
        holder_pids+=($!)
    done
    exec 8>"$work/holders-in"
    for index in 1 2 3 4 5 6 7 8; do
        wait_until "the holder of many files $index to start" grep -q ready "$work/holder-$index.out"
    done
fi

if [ "$case_name" = no-home ]; then
    # A user the account database does not know, with no HOME: there is no home directory.
    if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null 2>&1; then
        echo "SKIP: needs root and setpriv to run as a user without an account entry" >&2
        exit 77
    fi
    stranger=54321
    while getent passwd "$stranger" >/dev/null; do stranger=$((stranger + 1)); done
    # The stranger may be unable to reach the build folder (a clone under /root, say): it runs
    # a copy from a folder of its own that it can reach.
    chmod 711 "$work"
    mkdir -m 700 "$work/stranger"
    cp -- "$program" "$work/stranger/"
    chown -R "$stranger:$stranger" "$work/stranger"
    (cd "$work/stranger" && exec setpriv --reuid="$stranger" --regid="$stranger" --clear-groups \
        env -u HOME QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/stranger" \
        "$work/stranger/$(basename -- "$program")") >"$work/program.log" 2>&1 &
elif [ -n "${runner:-}" ]; then
    (cd "$work/runner" && exec setpriv --reuid="$runner" --regid="$(id -g "$runner")" --clear-groups \
        env HOME="$home" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work/runner" \
        DBUS_SESSION_BUS_ADDRESS="$DBUS_SESSION_BUS_ADDRESS" QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
        "$work/runner/$(basename -- "$program")") >"$work/program.log" 2>&1 &
elif [ "$case_name" = fits-screen ]; then
    HOME="$home" QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR="$scale" "$program" >"$work/program.log" 2>&1 &
elif [ "$case_name" = dark-scheme ] || [ "$case_name" = scheme-switch ] ||
    [ "$case_name" = dark-indicators ]; then
    # As Plasma starts a program. Qt's own KDE theme reads kdeglobals only where it knows the
    # Plasma version: KDE_FULL_SESSION alone is not enough.
    env -u QT_QPA_PLATFORMTHEME -u QT_STYLE_OVERRIDE HOME="$home" XDG_CONFIG_HOME="$home/.config" \
        XDG_CURRENT_DESKTOP=KDE KDE_FULL_SESSION=true KDE_SESSION_VERSION=5 QT_QPA_PLATFORM=xcb \
        "$program" >"$work/program.log" 2>&1 &
else
    HOME="$home" QT_QPA_PLATFORM=xcb "$program" >"$work/program.log" 2>&1 &
fi
app_pid=$!

# The buttons' captions and the exit box's title, in the language chosen now.
clean_caption='Καθαρισμός 🚀'
close_caption='Κλείσιμο 🚪'
exit_title='Επιβεβαίωση Εξόδου'

# Answers the box titled $1 with the Enter key, and waits until it has gone.
press_enter_in() {
    local box
    box=$(wait_for_window "$1")
    focus_window "$box" "$1"
    xdotool key Return
    wait_for_no_window "$1"
}

# Clicks Clean once it is enabled, when measuring has found something, and waits for the box
# titled $1.
click_clean_for() {
    local x y
    main=$(wait_for_window 'Vireska ✈️')
    read -r x y <<<"$(centre_of_control "push button" "$clean_caption" enabled)"
    xdotool mousemove "$x" "$y" click 1
    wait_for_window "$1" >/dev/null
}

# Opens the confirmation with the Clean button and answers Yes.
clean_and_confirm() {
    click_clean_for 'Επιβεβαίωση Καθαρισμού'
    press_enter_in 'Επιβεβαίωση Καθαρισμού'  # Yes is the default button
}

close_and_confirm() {
    local x y
    read -r x y <<<"$(centre_of_control "push button" "$close_caption" enabled)"
    xdotool mousemove "$x" "$y" click 1
    press_enter_in "$exit_title"           # OK is the default button
    expect_exit 0
}

# centre_of_control ROLE NAME [CONDITION...]: "X Y" of the middle of that control on the screen.
centre_of_control() {
    local x y w h
    IFS=, read -r x y w h <<<"$(await_control "$@" | cut -f5)"
    echo "$((x + w / 2)) $((y + h / 2))"
}

# tooltip_width: hovers over the first check box until its tooltip, the folder's path, shows, and
# prints its width. Qt shows tooltips for the active window only.
tooltip_width() {
    local main x y
    main=$(wait_for_window 'Vireska ✈️')
    focus_window "$main" 'Vireska ✈️'
    read -r x y <<<"$(centre_of_control "check box" Tracks showing)"
    xdotool mousemove 0 0 mousemove "$x" "$y"
    await_control "tool tip" "$base/Tracks" showing | cut -f5 | cut -d, -f3
}

# choose_with_mouse N FOLDER: opens the game folder drop-down with a click, clicks its N-th
# entry, and waits until the drop-down shows FOLDER chosen. (The entries show paths elided.)
choose_with_mouse() {
    local x y w h
    read -r x y <<<"$(centre_of_control "combo box" "" showing)"
    xdotool mousemove "$x" "$y" click 1
    await_control list "" showing >/dev/null
    IFS=, read -r x y w h <<<"$(accessible_tree | awk -F '\t' -v n="$1" \
        '$1 == "list item" && ++seen == n { print $5 }')"
    xdotool mousemove "$((x + w / 2))" "$((y + h / 2))" click 1
    await_control "combo box" "" "description=$2" >/dev/null
}

# only_old_emptied: the old folder's four are empty, the live one's untouched.
only_old_emptied() {
    for folder in Tracks temp metashaders2 fxo; do
        [ -d "$old/$folder" ] || fail "DCS.openbeta/$folder itself was removed"
        [ -z "$(ls -A "$old/$folder")" ] || fail "DCS.openbeta/$folder is not empty ($1)"
        [ -f "$live/$folder/data.bin" ] || fail "DCS/$folder was emptied ($1)"
        [ -f "$live/$folder/sub/file" ] || fail "DCS/$folder/sub was emptied ($1)"
    done
    [ -z "$(ls -A "$old/Logs")" ] || fail "DCS.openbeta/Logs is not empty ($1)"
    [ -f "$live/Logs/dcs.log" ] || fail "DCS/Logs was emptied ($1)"
}

# wait_for_colours WINDOW: waits until the total is green (measuring has ended) on a window of
# colour WINDOW (#rrggbb), and sets sizes and total to the red and the green lines.
wait_for_colours() {
    local lines
    for _ in $(seq 1 120); do
        lines=$(text_contrasts 4.5)
        sizes=$(grep '^red ' <<<"$lines" || true)
        total=$(grep '^green ' <<<"$lines" || true)
        [ -n "$sizes" ] && [ "$(cut -d' ' -f2 <<<"$total")" = "$1" ] && return 0
        sleep 0.5
    done
    fail "no red sizes and green total on a window of $1; seen: $(paste -sd '|' <<<"$lines")"
}


declare -A centre_of standing_of  # per button and per indicator state, filled below

# colour_box COLOUR IMAGE: the box around the pixels of exactly COLOUR (#rrggbb) in IMAGE, as
# "WIDTH HEIGHT X Y", or nothing where there are none.
colour_box() {
    convert "$2" -alpha off -fill black +opaque "$1" -fill white -opaque "$1" -trim \
        -format '%w %h %X %Y' info: 2>/dev/null | tr -d '+' || true
}

# expect_log_bottom_edge SCREENSHOT X TOP BOTTOM: in the column X between the rows TOP and
# BOTTOM (the buttons' top), the row under the lowest white one, the log's text area, is the
# frame's: neither white nor the window's colour, which the buttons' row shows just above them.
expect_log_bottom_edge() {
    local edge
    edge=$(convert "$1" -crop "1x$(($4 - $3))+$2+$3" +repage -depth 8 txt:- | awk -F '[,:]' '
        NR > 1 { split($0, parts, "#"); colour[$2] = substr(parts[2], 1, 6); last = $2 }
        END {
            window = colour[last - 1]
            for (y = last - 1; y > 0 && colour[y] != "FFFFFF"; y--) {}
            if (y == 0) { print "none"; exit }
            print (colour[y + 1] != "FFFFFF" && colour[y + 1] != window ? "drawn" : "missing"), \
                y + 1, colour[y + 1], window
        }')
    echo "log's bottom edge: $edge"
    [ "${edge%% *}" = drawn ] || fail "the log box's frame is not drawn along its bottom: $edge"
}

# indicator_contrast X Y W H: how the indicator in that part of the screen stands out from
# Breeze Dark's window (see indicator_contrast.awk).
indicator_contrast() {
    import -window root -crop "${3}x${4}+${1}+${2}" +repage txt:- >"$work/indicator.txt"
    awk -v window=42,46,50 -v need=3 -f "$e2e_dir/pixel_listing.awk" -f "$e2e_dir/indicator_contrast.awk" \
        "$work/indicator.txt"
}

# indicator_of NAME: "X Y SIDE" of the square at the left of the check box or radio button NAME,
# where its indicator is drawn, from where a screen reader finds the control.
indicator_of() {
    local where
    where=$(accessible_tree | awk -F '\t' -v name="$1" \
        '($1 == "check box" || $1 == "radio button") && $2 == name { print $5; exit }')
    [ -n "$where" ] || fail "no control '$1' on the accessibility bus"
    IFS=, read -r ix iy _ ih <<<"$where"
    # The indicator is square, as high as the control at most, at its left.
    echo "$ix $iy $ih"
}

# expect_indicator NAME TICKED: the indicator of NAME stands out 3:1, its box's edge on all four
# sides where it is a check box; a ticked one has more such pixels (its mark).
expect_indicator() {
    local x y side best standing edges
    read -r x y side <<<"$(indicator_of "$1")"
    read -r best standing edges <<<"$(indicator_contrast "$x" "$y" "$side" "$side")"
    echo "$1 (ticked: $2): best $best:1, $standing pixels at 3:1 or more, edges found: $edges"
    awk -v r="$best" 'BEGIN { exit !(r >= 3) }' || fail "the indicator of $1 stands out only $best:1"
    [ "$standing" -ge "$side" ] || fail "only $standing pixels of $1's indicator stand out 3:1"
    case "$3" in
    check) [ "$edges" -eq 4 ] || fail "the box of $1 shows $edges edges at 3:1, not 4" ;;
    esac
    standing_of[$4]=$standing
}

# box_details TITLE: the details of the box titled TITLE, one line each, as a screen reader
# reads them once "Show Details…" is pressed.
box_details() {
    wait_for_window "$1" >/dev/null
    await_control "push button" "Show Details" showing >/dev/null
    accessible_tree press 'Show Details' >/dev/null
    await_control "push button" "Hide Details" showing >/dev/null
    accessible_tree >"$work/tree.txt"
    # The box comes after the main window, as a window of its own named by its title.
    awk -F '\t' -v title="$1" '$2 == title && $1 != "label" { box = 1 }
        box && $1 == "text" && $4 ~ /❌/ { print $4 }' "$work/tree.txt" | sed 's/ ❌/\n❌/g'
}

# fits_the_screen: the window, with its frame, lies wholly on the screen; sets X Y WIDTH HEIGHT.
fits_the_screen() {
    read -r X Y WIDTH HEIGHT <<<"$(window_frame "$main")"
    [ "$X" -ge 0 ] && [ "$Y" -ge 0 ] && [ $((X + WIDTH)) -le "${screen_size%x*}" ] &&
        [ $((Y + HEIGHT)) -le "${screen_size#*x}" ]
}

# log_edge_shows: on the screen now, the log box's frame is drawn along its bottom (see
# expect_log_bottom_edge).
log_edge_shows() {
    import -window root "$work/scrolled.png"
    read -r _ _ _ clean_top <<<"$(colour_box '#28a745' "$work/scrolled.png")"
    [ -n "${clean_top:-}" ] &&
        expect_log_bottom_edge "$work/scrolled.png" $((X + WIDTH / 2)) "$Y" "$clean_top" >/dev/null
}

case "$case_name" in
fits-screen)
    main=$(wait_for_window 'Vireska ✈️')
    # Measured, and fitted once the window manager has framed it.
    await_control "push button" "$clean_caption" enabled >/dev/null
    fits_the_screen || wait_until "the window to lie inside the screen $screen_size" fits_the_screen
    echo "window with its frame ${WIDTH}x${HEIGHT} at $X,$Y on ${screen_size} at scale $scale"
    import -window root "$work/screen.png"
    for button in '#28a745 Clean' '#dc3545 Close'; do
        read -r colour name <<<"$button"
        read -r bw bh bx by <<<"$(colour_box "$colour" "$work/screen.png")"
        [ -n "${bw:-}" ] || fail "no $name button on the screen"
        echo "$name: ${bw}x${bh} at $bx,$by"
        # Wholly inside the window, with the row's margin below it: not cut off at the bottom.
        [ $((by + bh + 5)) -le $((Y + HEIGHT)) ] && [ $((bx + bw)) -le $((X + WIDTH)) ] &&
            [ "$bh" -ge 20 ] || fail "the $name button (${bw}x${bh} at $bx,$by) is cut off"
        centre_of[$name]="$((bx + bw / 2)) $((by + bh / 2))"
    done
    cp "$work/screen.png" "$shots/fits-${screen_size}-${scale}.png" || true
    # The log box's frame is drawn along its bottom too. Where the contents scroll, they are
    # scrolled to their end first, with the wheel over the margin at the top of the window's
    # inside; the frame then shows once they have scrolled.
    read -r _ inside_top _ _ <<<"$(window_inside "$main")"
    xdotool mousemove $((X + WIDTH / 2)) $((inside_top + 2))
    for _ in 1 2 3 4 5 6 7 8 9 10; do xdotool click 5; done
    log_edge_shows || wait_until "the log box's frame to show along its bottom" log_edge_shows
    expect_log_bottom_edge "$work/scrolled.png" $((X + WIDTH / 2)) "$Y" "$clean_top"
    # Each can be clicked: its box opens, and Escape answers No and Cancel.
    for button in 'Clean Επιβεβαίωση Καθαρισμού' 'Close Επιβεβαίωση Εξόδου'; do
        read -r name title <<<"$button"
        read -r cx cy <<<"${centre_of[$name]}"
        xdotool mousemove "$cx" "$cy" click 1
        box=$(wait_for_window "$title")
        focus_window "$box" "$title"
        xdotool key Escape
        wait_for_no_window "$title"
    done
    read -r cx cy <<<"${centre_of[Close]}"
    xdotool mousemove "$cx" "$cy" click 1
    press_enter_in "$exit_title"
    expect_exit 0
    ;;
dark-indicators)
    main=$(wait_for_window 'Vireska ✈️')
    wait_for_colours '#2a2e32'  # Breeze Dark's window, once measuring has ended
    expect_indicator Tracks yes check ticked
    expect_indicator Ελληνικά yes radio radio_ticked
    expect_indicator English no radio radio_unticked
    read -r x y side <<<"$(indicator_of Tracks)"
    xdotool mousemove $((x + side / 2)) $((y + side / 2)) click 1  # unticks Tracks
    await_control "check box" Tracks '!checked' >/dev/null
    expect_indicator Tracks no check unticked
    [ "${standing_of[ticked]}" -gt "${standing_of[unticked]}" ] ||
        fail "the ticked box shows no mark: ${standing_of[ticked]} against ${standing_of[unticked]} pixels"
    [ "${standing_of[radio_ticked]}" -gt "${standing_of[radio_unticked]}" ] ||
        fail "the chosen language shows no mark"
    import -window "$main" "$shots/dark-indicators.png" 2>/dev/null || true
    close_and_confirm
    ;;
failure-details)
    clean_and_confirm
    text=$(box_details 'Ολοκλήρωση με σφάλματα')
    line=$(grep -F '❌ Σφάλμα κατά τη διαγραφή του περιεχομένου για τον φάκελο: '"$base/fxo: " <<<"$text" || true)
    [ -n "$line" ] || fail "the box's details hold no Greek error line for fxo; it copied: $text"
    grep -q 'locked' <<<"$line" || fail "the error line does not name the locked folder: $line"
    echo "Greek: $line"
    press_enter_in 'Ολοκλήρωση με σφάλματα'
    [ -f "$base/fxo/locked/x.fxo" ] || fail "the file in the locked folder went"
    # In English: a new run, the same failure.
    main=$(wait_for_window 'Vireska ✈️')
    focus_window "$main" 'Vireska ✈️'
    await_control "radio button" Ελληνικά focused >/dev/null
    xdotool key Right
    await_control "radio button" English checked >/dev/null
    clean_caption='Clean 🚀' close_caption='Close 🚪' exit_title='Confirm Exit'
    for folder in Tracks temp metashaders2; do truncate -s 1M "$base/$folder/data.bin"; done
    click_clean_for 'Confirm Cleanup'
    press_enter_in 'Confirm Cleanup'
    text=$(box_details 'Completed with errors')
    line=$(grep -F '❌ Error deleting content for folder: '"$base/fxo: " <<<"$text" || true)
    [ -n "$line" ] || fail "the box's details hold no English error line for fxo; it copied: $text"
    echo "English: $line"
    press_enter_in 'Completed with errors'
    close_and_confirm
    ;;
one-game-folder)
    main=$(wait_for_window 'Vireska ✈️')
    focus_window "$main" 'Vireska ✈️'
    await_control "radio button" Ελληνικά focused >/dev/null  # where the focus is at start
    xdotool key Tab
    line=$(accessible_tree wait text 'Φάκελος DCS:' focused) ||
        fail "Tab does not reach the game folder's line; the tree: $(accessible_tree)"
    IFS=$'\t' read -r role name description shown _ states <<<"$line"
    echo "a screen reader reads: $role '$name', '$description'; it shows '$shown' ($states)"
    [ "$description" = "$base" ] || fail "it reads '$description', not the game folder $base"
    case "$shown" in
    *…*DCS) ;;
    *) fail "the line shows '$shown', not the path elided in the middle" ;;
    esac
    case "$base" in "${shown%%…*}"*) ;; *) fail "'$shown' does not begin as $base" ;; esac
    import -window "$main" "$shots/one-game-folder.png" 2>/dev/null || true
    close_and_confirm
    ;;
enter-keys)
    main=$(wait_for_window 'Vireska ✈️')
    focus_window "$main" 'Vireska ✈️'
    await_control "push button" "$clean_caption" enabled >/dev/null  # measured
    await_control "radio button" Ελληνικά focused >/dev/null
    # Back from the Greek choice, which has the focus at start: Close, then Clean.
    xdotool key shift+Tab
    await_control "push button" "$close_caption" focused >/dev/null
    xdotool key Return
    box=$(wait_for_window "$exit_title")
    focus_window "$box" "$exit_title"
    xdotool key Escape  # Cancel
    wait_for_no_window "$exit_title"
    focus_window "$main" 'Vireska ✈️'
    await_control "push button" "$close_caption" focused >/dev/null
    xdotool key shift+Tab
    await_control "push button" "$clean_caption" focused >/dev/null
    xdotool key KP_Enter
    box=$(wait_for_window 'Επιβεβαίωση Καθαρισμού')
    focus_window "$box" 'Επιβεβαίωση Καθαρισμού'
    xdotool key Escape  # No: nothing is emptied
    wait_for_no_window 'Επιβεβαίωση Καθαρισμού'
    [ -f "$base/Tracks/data.bin" ] || fail "Tracks was emptied after No"
    focus_window "$main" 'Vireska ✈️'
    await_control "push button" "$clean_caption" focused >/dev/null
    xdotool key Tab
    await_control "push button" "$close_caption" focused >/dev/null
    xdotool key Return  # Close
    press_enter_in "$exit_title"
    expect_exit 0
    ;;
check-keys | check-keys-bare-x)
    # Clean starts the game check; a second Space and both Enters while it runs do nothing: the
    # confirmation comes once, and no other box. Under a window manager the window is the active
    # one, and Space presses Clean. On bare X nothing makes it active: Clean is clicked, and the
    # keys go to the window under the pointer all the same.
    main=$(wait_for_window 'Vireska ✈️')
    await_control "push button" "$clean_caption" enabled >/dev/null  # measured
    started=$(date +%s%N)
    if [ "$window_manager" = yes ]; then
        focus_window "$main" 'Vireska ✈️'
        await_control filler 'Vireska ✈️' active >/dev/null
        await_control "radio button" Ελληνικά focused >/dev/null
        xdotool key shift+Tab
        await_control "push button" "$close_caption" focused >/dev/null
        xdotool key shift+Tab
        await_control "push button" "$clean_caption" focused >/dev/null
        started=$(date +%s%N)
        xdotool key --delay 20 space space Return KP_Enter
    else
        read -r x y <<<"$(centre_of_control "push button" "$clean_caption" enabled)"
        xdotool mousemove "$x" "$y"
        await_control filler 'Vireska ✈️' '!active' >/dev/null
        started=$(date +%s%N)
        xdotool click 1 key --delay 20 space Return KP_Enter
    fi
    box=$(wait_for_window 'Επιβεβαίωση Καθαρισμού')
    echo "the check answered $(( ($(date +%s%N) - started) / 1000000 )) ms after Clean was pressed"
    no_window_titled "$exit_title" || fail "a key pressed during the check pressed Close"
    kill -0 "$app_pid" 2>/dev/null || fail "the program ended"
    focus_window "$box" 'Επιβεβαίωση Καθαρισμού'
    xdotool key Escape  # No
    wait_for_no_window 'Επιβεβαίωση Καθαρισμού'
    for folder in Tracks temp metashaders2 fxo; do
        [ -n "$(ls -A "$base/$folder")" ] || fail "$folder was emptied: a key pressed during the check said Yes"
    done
    no_window_titled "$exit_title" || fail "a key pressed during the check pressed Close"
    close_and_confirm
    ;;
dark-scheme)
    main=$(wait_for_window 'Vireska ✈️')
    wait_for_colours '#2a2e32'  # Breeze Dark's window
    expect_legible
    import -window "$main" "$shots/dark-scheme.png" 2>/dev/null || true
    close_and_confirm
    ;;
scheme-switch)
    main=$(wait_for_window 'Vireska ✈️')
    wait_for_colours '#eff0f1'  # Breeze's window
    [ "$(cut -d' ' -f3 <<<"$sizes")" = '#8b0000' ] || fail "on Breeze the sizes are not darkred: $sizes"
    [ "$(cut -d' ' -f3 <<<"$total")" = '#006400' ] || fail "on Breeze the total is not darkgreen: $total"
    echo "on Breeze: sizes #8b0000, total #006400"
    # The desktop switches to Breeze Dark: the new kdeglobals, then the announcement that
    # Plasma's settings portal makes.
    cp -- "$(dirname "${BASH_SOURCE[0]}")/kdeglobals-breeze-dark" "$home/.config/kdeglobals"
    dbus-send --session --type=signal /org/freedesktop/portal/desktop \
        org.freedesktop.portal.Settings.SettingChanged \
        string:org.kde.kdeglobals.General string:ColorScheme variant:string:BreezeDark
    wait_for_colours '#2a2e32'
    expect_legible
    close_and_confirm
    ;;
game-folders)
    main=$(wait_for_window 'Vireska ✈️')
    focus_window "$main" 'Vireska ✈️'
    # DCS comes first, so the second entry is DCS.openbeta (were DCS.openbeta first, this would
    # choose DCS, and the check would fail).
    await_control "combo box" "" "description=$live" >/dev/null
    choose_with_mouse 2 "$old"
    clean_and_confirm
    press_enter_in 'Ολοκλήρωση'
    only_old_emptied "chosen with the mouse"
    close_and_confirm

    # Again, from a fresh start, by the keyboard alone: the Greek choice has the focus at start,
    # and Tab reaches the drop-down.
    fill "$old"
    printf 'started long ago' > "$old/Logs/dcs.log"
    touch -d '90 days ago' "$old/Logs/dcs.log" "$old/Logs"
    HOME="$home" QT_QPA_PLATFORM=xcb "$program" >"$work/program.log" 2>&1 &
    app_pid=$!
    main=$(wait_for_window 'Vireska ✈️')
    focus_window "$main" 'Vireska ✈️'
    await_control "radio button" Ελληνικά focused >/dev/null
    xdotool key Tab
    await_control "combo box" "" focused "description=$live" >/dev/null
    xdotool key Down
    await_control "combo box" "" "description=$old" >/dev/null
    clean_and_confirm
    press_enter_in 'Ολοκλήρωση'
    only_old_emptied "chosen with the keyboard"
    close_and_confirm
    ;;
stale-folder)
    old_logs_time=$(stat -c %Y "$old/Logs")
    main=$(wait_for_window 'Vireska ✈️')
    focus_window "$main" 'Vireska ✈️'
    # From the Greek choice: Tab to the drop-down, Down to DCS.openbeta, Tab to Tracks, Space.
    await_control "radio button" Ελληνικά focused >/dev/null
    xdotool key Tab
    await_control "combo box" "" focused "description=$live" >/dev/null
    xdotool key Down
    await_control "combo box" "" "description=$old" >/dev/null
    # The new folder's sizes are measured; Tracks then takes the focus and its tick goes.
    await_control "push button" "$clean_caption" enabled >/dev/null
    xdotool key Tab
    await_control "check box" Tracks focused "description=$old/Tracks" >/dev/null
    xdotool key space
    await_control "check box" Tracks '!checked' >/dev/null
    import -window root "$shots/stale-folder.png" 2>/dev/null || true
    clean_and_confirm
    press_enter_in 'Ολοκλήρωση'
    close_and_confirm
    [ -z "$(ls -A "$old/Logs")" ] || fail "DCS.openbeta/Logs is not empty"
    [ -f "$old/Tracks/kept.trk" ] || fail "the replays of DCS.openbeta went, with Tracks unticked"
    [ -f "$live/Tracks/data.bin" ] || fail "DCS was emptied instead of DCS.openbeta"
    [ "$(stat -c %Y "$old/Logs")" = "$old_logs_time" ] || fail "emptying changed the date of DCS.openbeta/Logs"

    # The next start, and a Clean right away: DCS is first, so it is the one emptied.
    HOME="$home" QT_QPA_PLATFORM=xcb "$program" >"$work/program.log" 2>&1 &
    app_pid=$!
    clean_and_confirm
    press_enter_in 'Ολοκλήρωση'
    close_and_confirm
    [ -f "$old/Tracks/kept.trk" ] || fail "a habitual Clean at the next start emptied DCS.openbeta"
    for folder in Tracks temp metashaders2 fxo; do
        [ -z "$(ls -A "$live/$folder")" ] || fail "DCS/$folder is not empty after the habitual Clean"
    done
    [ -f "$old/Tracks/data.bin" ] || fail "DCS.openbeta/Tracks was emptied"
    ;;
flatpak)
    click_clean_for 'Το DCS εκτελείται'
    import -window root "$shots/flatpak.png" 2>/dev/null || true
    press_enter_in 'Το DCS εκτελείται'
    for folder in Tracks Logs temp metashaders2 fxo; do
        [ -n "$(ls -A "$sandboxed/$folder")" ] || fail "the sandbox's $folder was emptied while the game held it"
        [ -n "$(ls -A "$native/$folder")" ] || fail "the native $folder was emptied"
    done
    [ "$(cat "$sandboxed/Logs/dcs.log")" = 'the log of the game running' ] || fail "the game's log was touched"
    # The native folder, second in the drop-down, is not the game's: Clean empties it.
    choose_with_mouse 2 "$native"
    clean_and_confirm
    press_enter_in 'Ολοκλήρωση'
    close_and_confirm
    for folder in Tracks Logs temp metashaders2 fxo; do
        [ -z "$(ls -A "$native/$folder")" ] || fail "the native $folder is not empty: $(ls -A "$native/$folder")"
        [ -n "$(ls -A "$sandboxed/$folder")" ] || fail "the sandbox's $folder was emptied"
    done
    ;;
proton)
    # The tooltip names the folder in the prefix: a path far wider than the window itself.
    width=$(tooltip_width)
    read -r _ _ window_width _ <<<"$(window_frame "$(wait_for_window 'Vireska ✈️')")"
    [ "$width" -gt "$window_width" ] ||
        fail "the tooltip is $width px wide, the window $window_width px: not a full path"
    import -window root "$shots/proton-tooltip.png" 2>/dev/null || true
    clean_and_confirm
    press_enter_in 'Ολοκλήρωση'
    close_and_confirm
    for folder in Tracks Logs temp metashaders2 fxo; do
        [ -d "$base/$folder" ] || fail "$folder itself was removed"
        [ -z "$(ls -A "$base/$folder")" ] || fail "$folder is not empty: $(ls -A "$base/$folder")"
    done
    [ "$(cat "$base/Config/options.lua")" = 'options = {}' ] || fail "Config beside the five was touched"
    [ "$(cat "$canary/keep.txt")" = 'keep me' ] || fail "the file behind a link was touched"
    ;;
game-running)
    click_clean_for 'Το DCS εκτελείται'
    press_enter_in 'Το DCS εκτελείται'
    for folder in Tracks Logs temp metashaders2 fxo; do
        [ -f "$base/$folder/data.bin" ] || fail "$folder was emptied while the game held it"
    done
    [ "$(cat "$base/Logs/dcs.log")" = 'the log of the game running' ] || fail "the game's log was touched"
    kill "$holder_pid"
    wait "$holder_pid" 2>/dev/null || true
    holder_pid=""
    clean_and_confirm
    press_enter_in 'Ολοκλήρωση'
    close_and_confirm
    for folder in Tracks Logs temp metashaders2 fxo; do
        [ -z "$(ls -A "$base/$folder")" ] || fail "$folder is not empty once the game quit"
    done
    ;;
clean)
    clean_and_confirm
    press_enter_in 'Ολοκλήρωση'              # the completion box
    close_and_confirm
    for folder in Tracks Logs temp metashaders2 fxo; do
        [ -d "$base/$folder" ] || fail "$folder itself was removed"
        [ -z "$(ls -A "$base/$folder")" ] || fail "$folder is not empty: $(ls -A "$base/$folder")"
    done
    [ "$(cat "$canary/keep.txt")" = 'keep me' ] || fail "the file behind a link was touched"
    [ "$(cat "$canary/inner/keep.txt")" = 'keep me too' ] || fail "the folder behind a link was touched"
    [ -f "$base/Config/options.lua" ] || fail "a folder outside the five was touched"
    ;;
temp-leads-to-base)
    clean_and_confirm
    # The closing box for a run with failures (the widget tests check that it names them).
    press_enter_in 'Ολοκλήρωση με σφάλματα'
    close_and_confirm
    [ -L "$base/temp" ] || fail "the link temp itself was removed"
    for folder in Tracks Logs metashaders2 fxo; do
        [ -d "$base/$folder" ] || fail "$folder itself was removed"
        [ -z "$(ls -A "$base/$folder")" ] || fail "$folder is not empty: $(ls -A "$base/$folder")"
    done
    [ "$(cat "$base/Config/options.lua")" = 'options = {}' ] || fail "Config was touched"
    [ "$(cat "$base/Missions/first.miz")" = 'mission' ] || fail "Missions was touched"
    [ "$(cat "$canary/keep.txt")" = 'keep me' ] || fail "the file behind a link was touched"
    ;;
no-base-folder | no-home)
    press_enter_in 'Σφάλμα'
    expect_exit 1
    ;;
*)
    fail "unknown case $case_name"
    ;;
esac
echo "PASS: $case_name"
