#!/bin/sh
# Adds Vireska to your applications menu, for you alone: a desktop entry pointing at this
# folder and the icon, in ~/.local/share. Needs no root. Run it again after moving the folder.
set -eu

here=$(cd "$(dirname "$0")" && pwd -P)
program="$here/vireska"
[ -x "$program" ] || { printf 'install.sh: %s is missing or not executable\n' "$program" >&2; exit 1; }
case "$here" in
    *'
'*) echo "install.sh: a folder whose name holds a line break cannot go into a menu entry; move it" >&2
        exit 1 ;;
esac

data="${XDG_DATA_HOME:-$HOME/.local/share}"
entry="$data/applications/invalid.vireska.Vireska.desktop"

# The program's path as one quoted argument of Exec: \ " ` $ are escaped for the quoting, then
# every \ again for the file's string rules, and % is doubled (it starts a field code).
exec_path=$(printf '%s' "$program" |
    sed -e 's/[\\"`$]/\\&/g' -e 's/\\/\\\\/g' -e 's/%/%%/g')
try_path=$(printf '%s' "$program" | sed -e 's/\\/\\\\/g')

mkdir -p "$data/applications" "$data/icons/hicolor/256x256/apps" "$data/icons/hicolor/scalable/apps"
cp "$here/share/vireska.png" "$data/icons/hicolor/256x256/apps/vireska.png"
cp "$here/share/vireska.svg" "$data/icons/hicolor/scalable/apps/vireska.svg"

temporary="$entry.new.$$"
while IFS= read -r line; do
    case "$line" in
        Exec=*) printf 'Exec="%s"\n' "$exec_path" ;;
        Icon=*) printf 'Icon=vireska\nTryExec=%s\nX-Vireska-Archive=true\n' "$try_path" ;;
        *) printf '%s\n' "$line" ;;
    esac
done <"$here/share/invalid.vireska.Vireska.desktop" >"$temporary"
mv -f "$temporary" "$entry"

# Menus that keep caches read them again; where the tools are missing, they notice by themselves.
command -v update-desktop-database >/dev/null 2>&1 &&
    update-desktop-database -q "$data/applications" 2>/dev/null || true
touch "$data/icons/hicolor" 2>/dev/null || true
printf 'Vireska is in your applications menu: %s\n' "$entry"
