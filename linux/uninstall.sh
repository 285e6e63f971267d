#!/bin/sh
# Removes what install.sh added: the menu entry, if it is the one install.sh wrote, and the icons,
# if they are this folder's. The folder itself stays; delete it afterwards.
set -eu

here=$(cd "$(dirname "$0")" && pwd -P)
data="${XDG_DATA_HOME:-$HOME/.local/share}"
entry="$data/applications/invalid.vireska.Vireska.desktop"

if [ -f "$entry" ] && grep -qx 'X-Vireska-Archive=true' "$entry"; then
    rm -f "$entry"
    printf 'removed %s\n' "$entry"
elif [ -e "$entry" ]; then
    printf 'left %s: install.sh did not write it (a package or cmake --install did)\n' "$entry"
fi
for icon in 256x256/apps/vireska.png scalable/apps/vireska.svg; do
    installed="$data/icons/hicolor/$icon"
    if [ -f "$installed" ] && cmp -s "$installed" "$here/share/$(basename "$icon")"; then
        rm -f "$installed"
    fi
done
command -v update-desktop-database >/dev/null 2>&1 &&
    update-desktop-database -q "$data/applications" 2>/dev/null || true
printf 'Vireska is out of your applications menu; delete %s to remove it.\n' "$here"
