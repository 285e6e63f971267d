#!/usr/bin/env bash
# Drives the Windows program under Wine in a real X window, as a person would, and checks the
# disk after. The home is the Wine user's profile folder inside PREFIX (C:\users\<user>), where
# the test makes "Saved Games\DCS.openbeta" from the Linux side and removes it again; for
# moved-saved-games the user's Saved Games folder is moved to C:\Games\Saved Games instead, as
# its Location tab would, and the game's folder made there; for dcs-only the game's folder is
# "Saved Games\DCS", as every installation since the open beta ended names it; for game-folders
# an old "Saved Games\DCS.openbeta" lies beside the live "Saved Games\DCS", whose log is newer,
# so DCS is shown first, and DCS.openbeta is chosen with the keyboard and cleaned alone.
# light, dark: Windows' apps in light or dark mode (AppsUseLightTheme) before the program starts;
# on light the sizes and the total are the named colours exactly, on dark the window is dark and
# they stand out 4.5:1 from what they are drawn on; on both a check box's ticked and unticked
# states differ 3:1, read off the screen. windows11: dark, as Windows 11 shows it, with the
# windows11 style that Qt picks there; skipped (77) where this Wine cannot pass for Windows 11
# (Wine 8 cannot). hidpi: the window opens at 96 dpi, then again at 144 (150 %, Wine's LogPixels),
# where it is half as large again. scheme-switch: light, then COLOUR_MODE.exe switches
# Windows to dark and back while the window is open, and the window follows each time.
#   wine_window_test.sh PREFIX PROGRAM.exe clean|moved-saved-games|dcs-only|game-folders|no-base-folder|light|dark|windows11|hidpi [SCREENSHOT.png]
#   wine_window_test.sh PREFIX PROGRAM.exe game-running HOLD_OPEN.exe
#   wine_window_test.sh PREFIX PROGRAM.exe scheme-switch COLOUR_MODE.exe
# game-running: a Windows program (HOLD_OPEN.exe) holds Logs\dcs.log open, sharing reads, as the
# game's log writer does: Clean gives the box saying the game is running and empties nothing;
# once that program has ended, Clean empties the five.
# Needs Wine, Xvfb, xdotool and xclip; exits 77 (skipped) where one is missing. The message
# boxes' text is read through the clipboard: on Windows, Ctrl+C in a Qt message box copies it.
set -euo pipefail

prefix="$1"
program="$2"
case_name="$3"
screenshot="${4:-}"
hold_open=""
colour_mode=""
[ "$case_name" = game-running ] && { hold_open="$screenshot"; screenshot=""; }
[ "$case_name" = scheme-switch ] && { colour_mode="$screenshot"; screenshot=""; }
wine_run="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../cmake" && pwd)/wine-run"

tools=(wine Xvfb xdotool xclip)
case $case_name in light | dark | windows11 | scheme-switch) tools+=(import) ;; esac
for tool in "${tools[@]}"; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "SKIP: $tool is not installed" >&2
        exit 77
    fi
done

work=$(mktemp -d "${TMPDIR:-/tmp}/vireska-wine-e2e.XXXXXX")
xvfb_pid=""
app_pid=""
holder_pid=""
base=""
moved=""
shell_folders='HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders'
saved_games_id='{4C5C32FF-BB9D-43b0-B5B4-2D72E54EAAA4}'
personalize='HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize'
wine_settings='HKCU\Software\Wine'
themed=""
posing=""
scaled=""
desktop='HKCU\Control Panel\Desktop'
stop_wine() { WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true; }
cleanup() {
    trap - ERR
    [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
    [ -n "$holder_pid" ] && kill "$holder_pid" 2>/dev/null || true
    [ -n "$moved" ] && wine reg delete "$shell_folders" /v "$saved_games_id" /f >/dev/null 2>&1
    # The prefix is shared by the cases: the next one starts in Wine's own (light) mode.
    [ -n "$themed" ] && wine reg delete "$personalize" /v AppsUseLightTheme /f >/dev/null 2>&1
    [ -n "$posing" ] && wine reg delete "$wine_settings" /v Version /f >/dev/null 2>&1
    [ -n "$scaled" ] && wine reg delete "$desktop" /v LogPixels /f >/dev/null 2>&1
    stop_wine
    if declare -F stop_display >/dev/null; then stop_display; fi
    [ -n "$base" ] && rm -rf -- "$(dirname "$base")"
    rm -rf -- "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    if [ -n "${DISPLAY:-}" ] && command -v import >/dev/null 2>&1; then
        # Kept beside the program under test, in the build tree, never in the temporary folder.
        shot="$(dirname "$program")/../wine-e2e-failure.png"
        import -window root "$shot" 2>/dev/null && echo "screen at failure: $shot" >&2 || true
    fi
    [ -s "$work/program.log" ] && sed 's/^/program: /' "$work/program.log" >&2
    exit 1
}

source "$(dirname "${BASH_SOURCE[0]}")/x_driving.sh"
e2e_dir=$(dirname "${BASH_SOURCE[0]}")
start_display

# Wine's desktop process belongs to the display it started on, so a server left from another
# display (or from the headless core tests) is ended first.
stop_wine
wine() { "$wine_run" --display "$prefix" "$@"; }
# Wine hands the Linux environment on to Windows programs; the program must find its Qt plugins
# by itself.
unset QT_QPA_PLATFORM QT_PLUGIN_PATH QT_QPA_PLATFORM_PLUGIN_PATH

# Wine leaves title bars and frames to the window manager, and Xvfb has none; told so, Wine
# draws them itself, as Windows would (the screenshot shows them).
wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /t REG_SZ /d N /f >/dev/null 2>&1 ||
    fail "could not set up Wine's window frames"

# The Wine user's home as Windows shows it and as Linux sees it.
profile_windows=$(wine cmd /c echo %USERPROFILE% </dev/null | tr -d '\r') ||
    fail "Wine could not name the profile folder (it said '$profile_windows')"
profile=$(wine winepath -u "$profile_windows" </dev/null | tr -d '\r') ||
    fail "Wine could not give the profile folder '$profile_windows' as a Linux path"
case $profile_windows in
    [A-Z]:\\users\\*) ;;
    *) fail "unexpected Windows profile folder '$profile_windows'" ;;
esac
[ -d "$profile" ] || fail "the profile folder $profile does not exist"
prefix_real=$(cd "$prefix" && pwd -P)
case $(cd "$profile" && pwd -P) in
    "$prefix_real"/*) ;;
    *) fail "the profile folder $profile lies outside the prefix" ;;
esac
base="$profile/Saved Games/DCS.openbeta"
base_windows="$profile_windows\\Saved Games\\DCS.openbeta"
[ "$case_name" = dcs-only ] && base="$profile/Saved Games/DCS"
live=""
[ "$case_name" = game-folders ] && live="$profile/Saved Games/DCS"
rm -rf -- "$profile/Saved Games"
mkdir -p "$profile/Saved Games"
if [ "$case_name" = moved-saved-games ]; then
    moved_windows='C:\Games\Saved Games'
    moved=$(wine winepath -u "$moved_windows" </dev/null | tr -d '\r') ||
        fail "Wine could not give '$moved_windows' as a Linux path"
    rm -rf -- "$moved"
    mkdir -p "$moved"
    wine reg add "$shell_folders" /v "$saved_games_id" /t REG_EXPAND_SZ /d "$moved_windows" /f \
        >/dev/null 2>&1 || fail "could not move the Saved Games folder"
    base="$moved/DCS.openbeta"
fi

folders=(Tracks Logs temp metashaders2 fxo)

# sample FILE SIZE: a sparse file of SIZE bytes
sample() {
    mkdir -p "$(dirname "$1")"
    truncate -s "$2" "$1"
}

# format_size BYTES: the size text the window shows for BYTES (1024 steps, one decimal).
format_size() {
    awk -v bytes="$1" 'BEGIN {
        if (bytes == 0) { print "0 Bytes"; exit }
        split("Bytes KB MB GB TB", units, " ")
        value = bytes; unit = 1
        while (value >= 1024 && unit < 5) { value /= 1024; unit++ }
        printf "%.1f %s\n", value, units[unit]
    }'
}

# bytes_in DIRECTORY: the sum of the sizes of the files below DIRECTORY.
bytes_in() {
    find "$1" -type f -printf '%s\n' | awk '{ sum += $1 } END { print sum + 0 }'
}

if [ "$case_name" != no-base-folder ]; then
    # Each folder a different size, so a size shown for the wrong folder cannot pass.
    sample "$base/Tracks/Caucasus training.trk" 5M
    sample "$base/Tracks/.hidden" 1
    sample "$base/Tracks/sub/deeper/file" 3
    sample "$base/Logs/dcs.log" 700K
    sample "$base/Logs/dcs.log.old" 90K
    sample "$base/temp/session/parts/chunk.bin" 12K
    sample "$base/temp/ünïcödé ελληνικά.bin" 1000
    for pack in 1 2 3; do
        for shader in $(seq 1 10); do
            sample "$base/metashaders2/pack-$pack/shader-$shader.cso" 256K
        done
    done
    for effect in $(seq 1 40); do
        sample "$base/fxo/effect-$effect.fxo" 100K
    done
    if [ -n "$live" ]; then
        # The live folder, played last: each of its folders a size unlike the old one's.
        sample "$live/Tracks/Marianas patrol.trk" 3M
        sample "$live/Logs/dcs.log" 300K
        sample "$live/temp/session/chunk.bin" 20K
        sample "$live/metashaders2/pack-1/shader-1.cso" 512K
        sample "$live/fxo/effect-1.fxo" 64K
        touch -d '90 days ago' "$base/Logs/dcs.log" "$base/Logs"
    fi
    # What must stay: a folder beside the five, and a file beside the base folder.
    mkdir -p "$base/Config"
    printf 'options = {}\n' >"$base/Config/options.lua"
    printf 'keep me' >"$(dirname "$base")/other game.sav"
fi

if [ "$case_name" = game-running ]; then
    mkfifo "$work/holder-in"
    wine "$hold_open" "$base_windows\\Logs\\dcs.log" <"$work/holder-in" >"$work/holder-out" 2>&1 &
    holder_pid=$!
    exec 8>"$work/holder-in"   # the holder lets go when this closes
    for _ in $(seq 1 300); do
        grep -q ready "$work/holder-out" 2>/dev/null && break
        sleep 0.1
    done
    grep -q ready "$work/holder-out" || fail "the program holding the log did not start: $(cat "$work/holder-out")"
fi

# light_mode 1|0: Windows' apps in light (1) or dark (0) mode, as Settings leaves the registry.
light_mode() {
    themed=yes
    wine reg add "$personalize" /v AppsUseLightTheme /t REG_DWORD /d "$1" /f >/dev/null 2>&1 ||
        fail "could not set AppsUseLightTheme"
}
case $case_name in
    light | scheme-switch) light_mode 1 ;;
    dark) light_mode 0 ;;
    windows11)
        light_mode 0
        # Qt picks windows11 from build 22000 on; Wine answers that only where it knows win11.
        posing=yes
        wine reg add "$wine_settings" /v Version /t REG_SZ /d win11 /f >/dev/null 2>&1 ||
            fail "could not set Wine's Windows version"
        build=$(wine cmd /c ver </dev/null | tr -d '\r' |
            sed -n 's/.*[ []\([0-9]*\)\.\([0-9]*\)\.\([0-9]*\).*/\3/p' | head -n 1)
        if [ "${build:-0}" -lt 22000 ]; then
            # Asked for by name (-style windows11) on an older Windows, the style draws under
            # Wine 8 but at times leaves parts of the window unpainted: not Qt's pick to test.
            echo "SKIP: this Wine cannot pass for Windows 11 (set to win11 it answers build" \
                "${build:-unknown}), so Qt would not pick its windows11 style" >&2
            exit 77
        fi
        ;;
esac

# Without the holder's input, which must close when the test says so.
wine "$program" >"$work/program.log" 2>&1 8>&- &
app_pid=$!

wait_until_gone() {
    for _ in $(seq 1 100); do
        xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1 || return 0
        sleep 0.1
    done
    fail "the window titled '$1' did not close"
}

keys() {
    xdotool key --delay 150 "$@"
    sleep 0.3
}

# settled_picture FILE [OTHER]: the main window's pixels into FILE once two looks in a row agree
# (and, with OTHER, differ from it): a key's effect has then been drawn, animation and all.
settled_picture() {
    local last="$work/look.txt"
    import -window "$main" txt:- >"$last"
    for _ in $(seq 1 80); do
        sleep 0.25
        import -window "$main" txt:- >"$1"
        if cmp -s "$1" "$last" && { [ -z "${2:-}" ] || ! cmp -s "$1" "$2"; }; then return 0; fi
        cp "$1" "$last"
    done
    fail "the window did not come to rest${2:+ in a new state}"
}

# settled_geometry WINDOW: sets X, Y, WIDTH and HEIGHT once two looks in a row agree.
settled_geometry() {
    local last=""
    for _ in $(seq 1 80); do
        geometry=$(xdotool getwindowgeometry --shell "$1")
        [ "$geometry" = "$last" ] && { eval "$geometry"; return 0; }
        last=$geometry
        sleep 0.25
    done
    fail "the window kept moving: $geometry"
}

# copy_box TITLE: sets box_text to the text of the message box titled TITLE, copied with Ctrl+C.
copy_box() {
    local box text=""
    box=$(wait_for_window "$1")
    sleep 0.3
    printf 'nothing copied yet' | xclip -selection clipboard ||
        fail "xclip could not set the clipboard on $DISPLAY"
    focus_window "$box" "$1"
    for _ in $(seq 1 50); do
        keys ctrl+c
        text=$(xclip -selection clipboard -o 2>&1 || true)
        if grep -qxF "$1" <<<"$text"; then
            box_text=$text
            return 0
        fi
    done
    fail "could not copy the text of the box '$1'; the clipboard held '$text'"
}

# Answers the box titled $1 with the key $2 and waits until it is gone.
answer() {
    local box
    box=$(wait_for_window "$1")
    sleep 0.3
    focus_window "$box" "$1"
    keys "$2"
    wait_until_gone "$1"
}

# Sets shown_size to the size the Clean confirmation names, with the boxes selected as they
# are; answers No. The Clean button must have the keyboard focus.
confirmation_size() {
    keys space
    read_confirmation_size
}

# The same, from the confirmation once it is open.
read_confirmation_size() {
    copy_box 'Επιβεβαίωση Καθαρισμού'
    shown_size=$(grep -oE '[0-9]+\.[0-9] (Bytes|KB|MB|GB|TB)' <<<"$box_text" | head -n 1 || true)
    [ -n "$shown_size" ] || fail "no size in the confirmation: $box_text"
    answer 'Επιβεβαίωση Καθαρισμού' Escape
    focus_main
}

# Back to the main window, whose last focused widget then has the keyboard focus again.
focus_main() {
    focus_window "$main" 'Vireska ✈️'
    sleep 0.3
}

# total_of GAME_FOLDER: the size text of its five folders together.
total_of() {
    local total=0 folder
    for folder in "${folders[@]}"; do total=$((total + $(bytes_in "$1/$folder"))); done
    format_size "$total"
}

# click_until X% Y% TITLE: waits for the main window and clicks it at X%, Y% of its size until
# the box titled TITLE opens. A click the window was not ready for is lost, and one made while
# the box is open is kept from the window by the box.
click_until() {
    main=$(wait_for_window 'Vireska ✈️')
    focus_window "$main" 'Vireska ✈️'
    for _ in $(seq 1 30); do
        click_in_window "$main" "$1" "$2"
        sleep 0.5
        xdotool search --onlyvisible --name "^$3\$" >/dev/null 2>&1 && return 0
    done
    fail "clicking at $1%,$2% of the window did not open '$3'"
}

# Clean, in the left half of the button row, is enabled once measuring has ended with something
# to empty; a click gives it the focus too.
click_clean_until() {
    click_until 25 30 "$1"
}

# Close, in the right half of the button row, until the exit box opens; OK, and the program ends.
close_by_button() {
    click_until 75 "${1:-30}" 'Επιβεβαίωση Εξόδου'
    answer 'Επιβεβαίωση Εξόδου' Return      # OK is the default button
    expect_exit 0
}

# Opens the confirmation with Clean, sets box_text to its text, answers No and gives the focus
# back to the main window.
first_confirmation() {
    click_clean_until 'Επιβεβαίωση Καθαρισμού'
    copy_box 'Επιβεβαίωση Καθαρισμού'
    answer 'Επιβεβαίωση Καθαρισμού' Escape
    focus_main
}

# With the keyboard focus on Clean: Clean, Yes, the completion box, then Close and OK.
clean_then_close() {
    keys space
    answer 'Επιβεβαίωση Καθαρισμού' Return  # Yes is the default button
    answer 'Ολοκλήρωση' Return
    close_by_button
}

# is_dark #RRGGBB: whether a colour's HSL lightness is below one half, as the text tones judge it.
is_dark() {
    local r=$((16#${1:1:2})) g=$((16#${1:3:2})) b=$((16#${1:5:2})) high low
    high=$((r > g ? (r > b ? r : b) : (g > b ? g : b)))
    low=$((r < g ? (r < b ? r : b) : (g < b ? g : b)))
    [ $((high + low)) -lt 255 ]
}

# wait_for_tones light|dark: waits until measuring has ended (the total is shown, green) on a
# window of that lightness, and sets sizes and total to the red and the green lines.
wait_for_tones() {
    local lines background
    for _ in $(seq 1 40); do
        lines=$(text_contrasts 4.5)
        sizes=$(grep '^red ' <<<"$lines" || true)
        total=$(grep '^green ' <<<"$lines" || true)
        background=$(cut -d' ' -f2 <<<"$total")
        if [ -n "$sizes" ] && [ -n "$background" ]; then
            if is_dark "$background"; then [ "$1" = dark ] && return 0
            else [ "$1" = light ] && return 0; fi
        fi
        sleep 0.5
    done
    fail "no red sizes and green total on a $1 window; seen: $(paste -sd '|' <<<"$lines")"
}

# expect_named_colours: on a light window the sizes and the total are darkred and darkgreen.
expect_named_colours() {
    [ "$(cut -d' ' -f3 <<<"$sizes")" = '#8b0000' ] || fail "on light the sizes are not darkred: $sizes"
    [ "$(cut -d' ' -f3 <<<"$total")" = '#006400' ] || fail "on light the total is not darkgreen: $total"
    echo "light: sizes #8b0000, total #006400 on $(cut -d' ' -f2 <<<"$total")"
}

# expect_legible_indicator: fxo's check box, ticked and then unticked with the keyboard, changes
# by 3:1 or more in a good many pixels; it is ticked again after.
expect_legible_indicator() {
    local left top right bottom ratio count
    first_confirmation                     # the focus on Clean, the window at rest
    settled_picture "$work/on-clean.txt"
    keys shift+Tab shift+Tab               # over the log to fxo
    settled_picture "$work/ticked.txt" "$work/on-clean.txt"
    keys space
    settled_picture "$work/unticked.txt" "$work/ticked.txt"   # a style may animate the change
    keys space
    read -r left top right bottom ratio count < <(awk -v need=3 -v buttons=220,53,69 \
        -f "$e2e_dir/pixel_listing.awk" -f "$e2e_dir/tick_contrast.awk" "$work/ticked.txt" \
        "$work/unticked.txt") || fail "could not measure the check box"
    echo "check box: ticked and unticked differ $ratio:1 at best, $count pixels at 3:1 or more" \
        "(in $((right - left + 1))x$((bottom - top + 1)) at $left,$top)"
    awk -v r="$ratio" 'BEGIN { exit !(r >= 3) }' ||
        fail "ticked and unticked check boxes differ only $ratio:1"
    [ "$count" -ge 10 ] || fail "only $count pixels of the check box change by 3:1"
}

# close_window: from fxo's check box over the log and Clean to Close, which the keyboard presses
# (a window that was dark keeps the larger size it took then, so the buttons need not be at its
# foot); then OK in the exit box, and the program ends with status 0.
close_window() {
    focus_main
    keys Tab Tab Tab space
    answer 'Επιβεβαίωση Εξόδου' Return      # OK is the default button
    expect_exit 0
}

case "$case_name" in
hidpi)
    main=$(wait_for_window 'Vireska ✈️')
    settled_geometry "$main"
    width_96=$WIDTH height_96=$HEIGHT
    close_by_button
    # Wine reads the screen's dots per inch when its server starts.
    scaled=yes
    wine reg add "$desktop" /v LogPixels /t REG_DWORD /d 144 /f >/dev/null 2>&1 ||
        fail "could not set LogPixels"
    stop_wine
    wine "$program" >"$work/program.log" 2>&1 &
    app_pid=$!
    main=$(wait_for_window 'Vireska ✈️')
    settled_geometry "$main"
    echo "96 dpi: ${width_96}x$height_96, 144 dpi: ${WIDTH}x$HEIGHT"
    # Half as large again, give or take the frame and rounding.
    [ $((WIDTH * 100)) -ge $((width_96 * 140)) ] && [ $((HEIGHT * 100)) -ge $((height_96 * 140)) ] ||
        fail "at 144 dpi the window is ${WIDTH}x$HEIGHT, at 96 ${width_96}x$height_96"
    close_by_button 45
    ;;
light | dark | windows11)
    main=$(wait_for_window 'Vireska ✈️')
    mode=dark
    [ "$case_name" = light ] && mode=light
    wait_for_tones "$mode"
    if [ "$mode" = light ]; then expect_named_colours; else expect_legible; fi
    echo "the window is $mode: $(cut -d' ' -f2 <<<"$total")"
    if [ -n "$screenshot" ]; then
        import -window "$main" "$screenshot"
        echo "screenshot: $screenshot"
    fi
    expect_legible_indicator
    close_window
    ;;
scheme-switch)
    main=$(wait_for_window 'Vireska ✈️')
    wait_for_tones light
    expect_named_colours
    wine "$colour_mode" dark </dev/null || fail "$colour_mode could not switch to dark"
    wait_for_tones dark
    expect_legible
    echo "switched to dark: the window is $(cut -d' ' -f2 <<<"$total")"
    expect_legible_indicator
    wine "$colour_mode" light </dev/null || fail "$colour_mode could not switch to light"
    wait_for_tones light
    expect_named_colours
    echo "switched back to light"
    close_window
    ;;
game-running)
    click_clean_until 'Το DCS εκτελείται'
    copy_box 'Το DCS εκτελείται'
    grep -qF 'Κλείστε το παιχνίδι' <<<"$box_text" || fail "the box says: $box_text"
    xdotool search --onlyvisible --name '^Επιβεβαίωση Καθαρισμού$' >/dev/null 2>&1 &&
        fail "the confirmation came although the game holds its log"
    answer 'Το DCS εκτελείται' Return
    sleep 1                                # time for a wrong emptying to show, if one began
    for folder in "${folders[@]}"; do
        [ -n "$(ls -A "$base/$folder")" ] || fail "$folder was emptied while the game held its log"
    done
    echo "held: the box came, nothing emptied"

    exec 8>&-
    wait "$holder_pid" 2>/dev/null || true
    holder_pid=""
    first_confirmation
    clean_then_close
    for folder in "${folders[@]}"; do
        [ -z "$(ls -A "$base/$folder")" ] || fail "$folder is not empty once the log was let go"
    done
    ;;
game-folders)
    # What the window shows first is the folder whose five the confirmation totals.
    first_confirmation
    shown=$box_text
    grep -qF " $(total_of "$live")." <<<"$shown" ||
        fail "first shown: '$shown', expected DCS's $(total_of "$live")"
    echo "DCS first: $(total_of "$live")"

    # From Clean back over the log and the five to the drop-down; the next entry is DCS.openbeta.
    # Choosing it disables Clean until it is measured, so Clean opens the box only after that.
    for _ in $(seq 1 7); do keys shift+Tab; done
    keys Down
    click_clean_until 'Επιβεβαίωση Καθαρισμού'
    read_confirmation_size
    text=$shown_size
    [ "$text" = "$(total_of "$base")" ] || fail "DCS.openbeta chosen: the window says $text, expected $(total_of "$base")"
    echo "DCS.openbeta chosen: $text"
    clean_then_close

    for folder in "${folders[@]}"; do
        [ -d "$base/$folder" ] || fail "DCS.openbeta\\$folder itself was removed"
        [ -z "$(ls -A "$base/$folder")" ] || fail "DCS.openbeta\\$folder is not empty"
        [ -n "$(ls -A "$live/$folder")" ] || fail "DCS\\$folder was emptied"
    done
    [ -f "$base/Config/options.lua" ] || fail "a folder beside the five was touched"
    ;;
clean | moved-saved-games | dcs-only)
    first_confirmation
    all_text=$box_text
    total=0
    for folder in "${folders[@]}"; do total=$((total + $(bytes_in "$base/$folder"))); done
    expected_all=$(format_size "$total")
    grep -qF " $expected_all" <<<"$all_text" || fail "confirmation for all five: '$all_text', expected $expected_all"
    echo "all five: $expected_all"

    # One folder at a time: the focus order is the five check boxes, the log, then Clean.
    keys shift+Tab shift+Tab               # from Clean over the log to fxo
    for index in 4 3 2 1 0; do             # clear all five, ending on Tracks
        keys space
        if [ "$index" -gt 0 ]; then keys shift+Tab; fi
    done
    for index in 0 1 2 3 4; do
        folder=${folders[$index]}
        steps=$((5 - index + 1))           # to Clean over the later boxes and the log
        keys space
        for _ in $(seq 1 "$steps"); do keys Tab; done
        confirmation_size
        shown=$shown_size
        expected=$(format_size "$(bytes_in "$base/$folder")")
        [ "$shown" = "$expected" ] || fail "$folder alone: the window says $shown, expected $expected"
        echo "$folder: $shown"
        for _ in $(seq 1 "$steps"); do keys shift+Tab; done
        keys space
        if [ "$index" -lt 4 ]; then keys Tab; fi
    done
    for index in 4 3 2 1 0; do             # select all five again, ending on Tracks
        keys space
        if [ "$index" -gt 0 ]; then keys shift+Tab; fi
    done
    for _ in $(seq 1 6); do keys Tab; done
    keys space
    answer 'Επιβεβαίωση Καθαρισμού' Return  # Yes is the default button
    box=$(wait_for_window 'Ολοκλήρωση')
    if [ -n "$screenshot" ]; then
        # The window with the completion box over it, while the log shows the cleanup's lines.
        sleep 1
        import -window root "$work/screen.png"
        eval "$(xdotool getwindowgeometry --shell "$main")"
        left=$X top=$Y right=$((X + WIDTH)) bottom=$((Y + HEIGHT))
        eval "$(xdotool getwindowgeometry --shell "$box")"
        left=$((X < left ? X : left)) top=$((Y < top ? Y : top))
        right=$((X + WIDTH > right ? X + WIDTH : right))
        bottom=$((Y + HEIGHT > bottom ? Y + HEIGHT : bottom))
        convert "$work/screen.png" -crop "$((right - left))x$((bottom - top))+$left+$top" \
            +repage "$screenshot"
        echo "screenshot: $screenshot"
    fi
    answer 'Ολοκλήρωση' Return
    close_by_button

    for folder in "${folders[@]}"; do
        [ -d "$base/$folder" ] || fail "$folder itself was removed"
        [ -z "$(ls -A "$base/$folder")" ] || fail "$folder is not empty: $(ls -A "$base/$folder")"
    done
    [ -f "$base/Config/options.lua" ] || fail "a folder beside the five was touched"
    [ "$(cat "$(dirname "$base")/other game.sav")" = 'keep me' ] || fail "a file beside the base folder was touched"
    ;;
no-base-folder)
    copy_box 'Σφάλμα'
    text=$box_text
    # The base folder's path as Windows writes it, with backslashes.
    grep -qxF "Δεν βρέθηκε ο βασικός φάκελος DCS: $base_windows" <<<"$text" ||
        fail "the error box says: $text"
    grep -qxF "${base_windows%.openbeta}" <<<"$text" || fail "the error box does not name DCS: $text"
    answer 'Σφάλμα' Return
    expect_exit 1
    ;;
*)
    fail "unknown case $case_name"
    ;;
esac
echo "PASS: wine $case_name"
