#!/bin/sh -
# Removes what install.sh added: the menu entry and the icons, when the entry's marker names this
# folder. An entry that another copy wrote (a newer version, after an upgrade) or that no copy's
# install.sh wrote stays, and so do the icons. The folder itself stays; delete it afterwards.
set -eu
unset CDPATH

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

# The folder's whole name: $(...) drops trailing line breaks, so an x stands after them.
case $0 in
    */*) from=${0%/*} ;;
    *) from=. ;;
esac
here=$(cd -P -- "${from:-/}" && pwd -P && echo x)
here=${here%?x}

data=${XDG_DATA_HOME:-$HOME/.local/share}
entry=$data/applications/invalid.vireska.Vireska.desktop

# The marker install.sh writes for this folder, compared whole with each line: a name with a line
# break can match none, since install.sh refuses it.
double_backslashes "$here"
marker=X-Vireska-Archive=$escaped
mine=false
other=''
if [ -f "$entry" ] && [ ! -L "$entry" ]; then
    while IFS= read -r line || [ -n "$line" ]; do
        case $line in
            "$marker") mine=true ;;
            X-Vireska-Archive=*) other=${line#X-Vireska-Archive=} ;;
        esac
    done <"$entry"
fi

if [ "$mine" = true ]; then
    rm -f -- "$entry" "$data/icons/hicolor/256x256/apps/vireska.png" \
        "$data/icons/hicolor/scalable/apps/vireska.svg"
    if command -v update-desktop-database >/dev/null 2>&1; then
        update-desktop-database -q -- "$data/applications" 2>/dev/null || true
    fi
    touch -c -- "$data/icons/hicolor" 2>/dev/null || true
    printf 'removed %s and its icons\n' "$entry"
    printf 'Vireska is out of your applications menu; delete %s to remove it.\n' "$here"
    exit 0
fi

if [ -n "$other" ]; then
    undouble_backslashes "$other"
    gone=true
    case $plain in
        /*) [ ! -d "$plain" ] || gone=false ;;
    esac
    if [ "$gone" = false ]; then
        printf 'left %s: the copy in %s wrote it; its own uninstall.sh removes it\n' \
            "$entry" "$plain"
    else
        # A folder moved, or deleted, before its uninstall.sh ran; or a version that named none.
        printf 'left %s: a copy whose folder is gone (or an older version) wrote it; %s\n' \
            "$entry" "to remove it, run install.sh here, then uninstall.sh"
    fi
elif [ -e "$entry" ] || [ -L "$entry" ]; then
    printf 'left %s: install.sh did not write it (you, a package or cmake --install did)\n' "$entry"
fi
printf 'This copy has no entry in your applications menu; delete %s to remove it.\n' "$here"
