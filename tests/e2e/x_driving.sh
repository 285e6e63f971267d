# Shared by the real-window tests: a display of their own and the few moves they make on it.
# Sourced, not run. The sourcing script defines fail() and sets app_pid to the program's pid.

# Window titles and box texts are Greek and emoji: xdotool matches titles through the locale's
# character set, so in a bare C locale (a fresh Debian root has no other) "Vireska ✈️" matches
# nothing. C.UTF-8 is part of every Debian and Ubuntu libc.
export LC_ALL=C.UTF-8

# A step that fails outside a check of its own still says what failed and where, also inside a
# function or a command substitution, where `set -e` alone would end the script without a word.
set -o errtrace
trap 'failed_step "$?" "$LINENO" "$BASH_COMMAND"' ERR
failed_step() {
    trap - ERR
    fail "line $2: '$3' ended with status $1"
}

# wait_until WHAT COMMAND...: runs COMMAND until it succeeds, and fails, naming WHAT, after a
# minute, which only a fault takes: a state is awaited, never a guess at how long it takes.
wait_until() {
    local what=$1
    shift
    for _ in $(seq 1 600); do
        "$@" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    fail "waited a minute for $what"
}

# The titles of the windows showing now, one per line.
visible_windows() {
    xdotool search --onlyvisible --name '.' getwindowname %@ 2>/dev/null || true
}

# Starts Xvfb on a free display number (-displayfd picks it) and exports DISPLAY; the server's
# pid goes into xvfb_pid for the caller's clean-up. The screen is WIDTHxHEIGHT $1, else 1280x1024.
# -noreset: an X server resets when its last client leaves (a tool that asked it something, the
# accessibility bus starting), and refuses new clients meanwhile; on a busy machine the program
# then met that moment and could not start.
start_display() {
    exec 3< <(Xvfb -displayfd 1 -noreset -screen 0 "${1:-1280x1024}x24" -nolisten tcp 2>/dev/null &
              echo "pid $!")
    read -r _ xvfb_pid <&3
    read -r -t 20 display_number <&3 || fail "Xvfb did not start"
    export DISPLAY=":$display_number"
}

# Starts Openbox on the display, as a desktop has a window manager, and waits until it manages
# the screen: it then names itself on the root window (_NET_SUPPORTING_WM_CHECK). Its pid goes into
# wm_pid for the caller's clean-up. Its settings are the suite's own, never the user's.
start_window_manager() {
    HOME="$work/wm-home" XDG_CONFIG_HOME="$work/wm-home/.config" \
        openbox --sm-disable --config-file "$(dirname "${BASH_SOURCE[0]}")/openbox-rc.xml" \
        >"$work/wm.log" 2>&1 &
    wm_pid=$!
    for _ in $(seq 1 200); do
        xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && return 0
        kill -0 "$wm_pid" 2>/dev/null || fail "Openbox ended at start: $(tail -n 3 "$work/wm.log")"
        sleep 0.1
    done
    fail "Openbox did not take the screen within 20 s"
}

# Ends the display and waits until the server is gone, a few seconds at most: the next case's
# server may take the same display number, and one still shutting down refuses its clients.
stop_display() {
    [ -n "${xvfb_pid:-}" ] || return 0
    kill "$xvfb_pid" 2>/dev/null || true
    for _ in $(seq 1 100); do
        kill -0 "$xvfb_pid" 2>/dev/null || break
        sleep 0.05
    done
    xvfb_pid=""
}

# Waits for a window whose title is exactly $1 and prints its id.
wait_for_window() {
    local id
    for _ in $(seq 1 300); do
        id=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1 || true)
        if [ -n "$id" ]; then
            printf '%s\n' "$id"
            return 0
        fi
        kill -0 "$app_pid" 2>/dev/null || fail "the program ended while waiting for '$1'"
        sleep 0.1
    done
    fail "no window titled '$1' within 30 s; showing: $(visible_windows | paste -sd '|')"
}

# wait_for_no_window TITLE: waits until no window titled exactly TITLE shows.
no_window_titled() {
    ! xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1
}
wait_for_no_window() {
    wait_until "the window '$1' to close" no_window_titled "$1"
}

# has_focus ID: whether the window ID has the keyboard focus.
has_focus() {
    [ "$(xdotool getwindowfocus 2>/dev/null)" = "$(($1))" ]
}

# focus_window ID TITLE: makes the window the active one, with the keyboard focus, as a click on
# it would, and waits until it has the focus. Under a window manager it is asked to (it may
# refuse a window that is not ready yet); on bare X the focus is set directly. A program still
# starting can hand the focus on to another of its windows, so it is asked again until then.
focus_window() {
    local _
    for _ in $(seq 1 60); do
        if [ -n "${wm_pid:-}" ]; then
            xdotool windowactivate "$1" 2>/dev/null || true
        else
            xdotool windowfocus "$1" 2>/dev/null || true
        fi
        for _ in 1 2 3 4 5 6 7 8 9 10; do
            has_focus "$1" && return 0
            sleep 0.1
        done
    done
    fail "the window '$2' ($1) did not take the keyboard focus; it is with" \
        "'$(xdotool getwindowfocus getwindowname 2>&1 || true)'; showing: $(visible_windows | paste -sd '|')"
}

# window_inside ID: "X Y WIDTH HEIGHT" of the window ID on the screen, without a frame.
# xdotool's own geometry counts a window manager's frame offset twice.
window_inside() {
    xwininfo -id "$1" | awk '
        /Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF }
        /^ *Width:/ { w = $NF } /^ *Height:/ { h = $NF } END { print x, y, w, h }'
}

# window_frame ID: the same with the frame a window manager gave it (_NET_FRAME_EXTENTS).
window_frame() {
    local x y width height left=0 right=0 top=0 bottom=0 extents
    read -r x y width height <<<"$(window_inside "$1")"
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.* = //p' | tr -d ',')
    [ -n "$extents" ] && read -r left right top bottom <<<"$extents"
    echo "$((x - left)) $((y - top)) $((width + left + right)) $((height + top + bottom))"
}

# Clicks at a point given as a percentage of the window's width and an offset from its bottom.
click_in_window() {
    local window=$1 x_percent=$2 from_bottom=$3
    eval "$(xdotool getwindowgeometry --shell "$window")"
    xdotool mousemove --window "$window" "$((WIDTH * x_percent / 100))" "$((HEIGHT - from_bottom))" click 1
}

# Waits for the program to end and returns its exit status.
wait_for_exit() {
    local status=0
    for _ in $(seq 1 300); do
        if ! kill -0 "$app_pid" 2>/dev/null; then
            wait "$app_pid" || status=$?
            app_pid=""
            return "$status"
        fi
        sleep 0.1
    done
    fail "the program did not end"
}

# expect_exit STATUS: waits for the program to end and fails unless it ended with STATUS.
expect_exit() {
    local status=0
    wait_for_exit || status=$?
    [ "$status" -eq "$1" ] || fail "exit status $status, expected $1"
}

# Starts a session bus and the accessibility bus on it, as a desktop does, so that a program
# started afterwards with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 can be read as a screen reader reads
# it. Their pids go into dbus_pid and a11y_pid for the caller's clean-up.
# Where the sourcing script set `runner` to a user id, the buses are that user's, as the program
# then runs as that user: a session bus admits its own user only.
start_accessibility() {
    local bus
    bus=$(as_runner dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null) ||
        fail "no D-Bus session bus could be started"
    export DBUS_SESSION_BUS_ADDRESS="${bus%%$'\n'*}"
    dbus_pid="${bus##*$'\n'}"
    as_runner /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
    a11y_pid=$!
}

# as_runner COMMAND...: runs COMMAND as the user `runner` where that is set, else as it is.
as_runner() {
    if [ -n "${runner:-}" ]; then
        setpriv --reuid="$runner" --regid="$(id -g "$runner")" --clear-groups \
            env HOME="$home" XDG_RUNTIME_DIR="$work/runner" "$@"
    else
        "$@"
    fi
}

# accessible_tree [press LABEL]: what a screen reader finds of the program now, after pressing
# the button LABEL where given (see accessible_tree.py).
accessible_tree() {
    as_runner /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/accessible_tree.py" vireska "$@"
}

# await_control ROLE NAME [CONDITION...]: waits until the program shows a control of ROLE whose
# name begins with NAME, in the state the conditions say (see accessible_tree.py), and prints
# what a screen reader reads of it.
await_control() {
    accessible_tree wait "$@" || fail "no $1 '$2' that is ${*:3} within a minute"
}

# text_contrasts NEED: for the red and the green texts of the main window above its buttons, a
# line "HUE BACKGROUND TEXT RATIO N" (see text_contrast.awk).
text_contrasts() {
    local here
    here=$(dirname "${BASH_SOURCE[0]}")
    import -window "$main" txt:- >"$work/screen.txt"
    awk -v need="$1" -v buttons=220,53,69 -f "$here/pixel_listing.awk" -f "$here/text_contrast.awk" \
        "$work/screen.txt"
}

# expect_legible: the sizes and the total stand out 4.5:1 or more, in a good many pixels.
expect_legible() {
    local hue background text ratio count
    for line in "$sizes" "$total"; do
        read -r hue background text ratio count <<<"$line"
        echo "$hue: $text on $background, $ratio:1 at best, $count pixels at 4.5:1 or more"
        awk -v r="$ratio" 'BEGIN { exit !(r >= 4.5) }' ||
            fail "the $hue text stands out only $ratio:1 from $background"
        [ "$count" -ge 20 ] || fail "only $count $hue pixels stand out 4.5:1 from $background"
    done
}
