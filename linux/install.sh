#!/bin/sh -
# Adds Vireska to your applications menu, for you alone: a desktop entry pointing at this
# folder and the icon, in ~/.local/share. Needs no root. Run it again after moving the folder.
# An entry at the same place that no copy's install.sh wrote is left alone; one that another
# copy wrote (an older version, or this one before a move) is replaced, and its marker then
# names this folder, so only this folder's uninstall.sh removes it.
set -eu
unset CDPATH

# fail WORDS...: says what stops it, as one line, and ends with status 1.
fail() {
    printf 'install.sh: %s\n' "$*" >&2
    exit 1
}

bs=\\

# double_backslashes STRING: STRING with every \ doubled, as a desktop entry's string value
# writes it, in $escaped.
double_backslashes() {
    escaped='' rest=$1
    while :; do
        case $rest in
            *"$bs"*) escaped=$escaped${rest%%"$bs"*}$bs$bs
                     rest=${rest#*"$bs"} ;;
            *) escaped=$escaped$rest
               return ;;
        esac
    done
}

# undouble_backslashes STRING: what double_backslashes made STRING from, in $plain.
undouble_backslashes() {
    plain='' rest=$1
    while :; do
        case $rest in
            *"$bs$bs"*) plain=$plain${rest%%"$bs$bs"*}$bs
                        rest=${rest#*"$bs$bs"} ;;
            *) plain=$plain$rest
               return ;;
        esac
    done
}

# quote_for_exec STRING: STRING with a \ before every \ " ` $, as a double-quoted argument of
# Exec needs, in $escaped.
quote_for_exec() {
    escaped='' rest=$1
    while :; do
        case $rest in
            *[\\\"\`\$]*)
                head=${rest%%[\\\"\`\$]*}
                rest=${rest#"$head"}
                escaped=$escaped$head$bs${rest%"${rest#?}"}
                rest=${rest#?} ;;
            *) escaped=$escaped$rest
               return ;;
        esac
    done
}

# The folder's whole name: $(...) drops trailing line breaks, so an x stands after them.
case $0 in
    */*) from=${0%/*} ;;
    *) from=. ;;
esac
here=$(cd -P -- "${from:-/}" && pwd -P && echo x)
here=${here%?x}
program=$here/vireska
[ -x "$program" ] || fail "$program is missing or not executable"

# What a menu cannot start: a line break ends the entry's line; GLib looks the program up before
# it turns %% back into %, so it finds no program and drops the entry.
case $here in
    *'
'*) fail "a folder whose name holds a line break cannot go into a menu entry; move it" ;;
    *%*) fail "a folder whose path holds a % cannot go into a menu entry, as menus read it as" \
              "the start of a field code; move or rename it: $here" ;;
esac
# A desktop entry's strings are UTF-8 as GLib accepts it (no overlong forms, no surrogates,
# nothing past U+10FFFF) and hold no control characters; menu editors read a carriage return as a
# line's end. Seeing no byte at all means od or awk failed.
status=0
printf '%s' "$here" | od -An -v -tu1 | awk '
    { for (i = 1; i <= NF; i++) {
          b = $i + 0
          bytes++
          if (need > 0) {
              if (b < low || b > high) exit 1
              need--; low = 128; high = 191
          } else if (b < 32 || b == 127) {
              exit 2
          } else if (b >= 128) {
              low = 128; high = 191
              if (b >= 194 && b <= 223) need = 1
              else if (b == 224) { need = 2; low = 160 }
              else if (b >= 225 && b <= 239) { need = 2; if (b == 237) high = 159 }
              else if (b == 240) { need = 3; low = 144 }
              else if (b >= 241 && b <= 243) need = 3
              else if (b == 244) { need = 3; high = 143 }
              else exit 1
          }
      } }
    END { if (need > 0) exit 1; if (bytes == 0) exit 3 }' || status=$?
case $status in
    0) ;;
    1) fail "a folder whose path is not UTF-8 cannot go into a menu entry; rename or move it" ;;
    2) fail "a folder whose path holds a control character (a tab, a carriage return, ...)" \
            "cannot go into a menu entry; rename or move it" ;;
    *) fail "od and awk could not read the folder's name (status $status)" ;;
esac

data=${XDG_DATA_HOME:-$HOME/.local/share}
entry=$data/applications/invalid.vireska.Vireska.desktop

# The entry there, if any, must be one an install.sh wrote: it carries the marker.
replaced=''
if [ -e "$entry" ] || [ -L "$entry" ]; then
    if [ -f "$entry" ] && [ ! -L "$entry" ]; then
        while IFS= read -r line || [ -n "$line" ]; do
            case $line in
                X-Vireska-Archive=*) replaced=${line#X-Vireska-Archive=} ;;
            esac
        done <"$entry"
    fi
    [ -n "$replaced" ] ||
        fail "$entry is a menu entry that install.sh did not write (you, a package or" \
             "cmake --install did); it is left as it is, and Vireska is not added"
fi

# The program's path as one quoted argument of Exec: \ " ` $ are escaped for the quoting, then
# every \ again for the file's string rules.
quote_for_exec "$program"
double_backslashes "$escaped"
exec_path=$escaped
double_backslashes "$program"
try_path=$escaped
double_backslashes "$here"
marker=$escaped

mkdir -p -- "$data/applications" "$data/icons/hicolor/256x256/apps" \
    "$data/icons/hicolor/scalable/apps"
cp -- "$here/share/vireska.png" "$data/icons/hicolor/256x256/apps/vireska.png"
cp -- "$here/share/vireska.svg" "$data/icons/hicolor/scalable/apps/vireska.svg"

temporary=$entry.new.$$
trap 'rm -f -- "$temporary"' EXIT
while IFS= read -r line; do
    case $line in
        Exec=*) printf 'Exec="%s"\n' "$exec_path" ;;
        Icon=*) printf 'Icon=vireska\nTryExec=%s\nX-Vireska-Archive=%s\n' "$try_path" "$marker" ;;
        *) printf '%s\n' "$line" ;;
    esac
done <"$here/share/invalid.vireska.Vireska.desktop" >"$temporary"
mv -f -- "$temporary" "$entry"

# Menus that keep caches read them again; where the tools are missing, they notice by themselves.
if command -v update-desktop-database >/dev/null 2>&1; then
    update-desktop-database -q -- "$data/applications" 2>/dev/null || true
fi
touch -c -- "$data/icons/hicolor" 2>/dev/null || true
printf 'Vireska is in your applications menu: %s\n' "$entry"
if [ -n "$replaced" ] && [ "$replaced" != "$marker" ]; then
    undouble_backslashes "$replaced"
    case $plain in
        /*) printf 'It replaces the entry that the copy in %s wrote.\n' "$plain" ;;
        *) printf 'It replaces the entry that an older copy wrote.\n' ;;
    esac
fi
