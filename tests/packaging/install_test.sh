#!/usr/bin/env bash
# Installs the built program into a temporary prefix and packs it, then checks what landed: the
# desktop entry and the AppStream metadata valid, the packaged program stripped.
#   install_test.sh BUILD_DIR
set -euo pipefail

build="$1"
work=$(mktemp -d "${TMPDIR:-/tmp}/vireska-install.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

expected=(bin/vireska
          share/applications/invalid.vireska.Vireska.desktop
          share/metainfo/invalid.vireska.Vireska.metainfo.xml
          share/icons/hicolor/scalable/apps/vireska.svg
          share/icons/hicolor/256x256/apps/vireska.png)

cmake --install "$build" --prefix "$work/prefix" >/dev/null
for file in "${expected[@]}"; do
    [ -f "$work/prefix/$file" ] || fail "cmake --install did not install $file"
done
[ -x "$work/prefix/bin/vireska" ] || fail "the program is not executable"
desktop="$work/prefix/share/applications/invalid.vireska.Vireska.desktop"
grep -qx 'Exec=vireska' "$desktop" || fail "desktop entry"
grep -qx 'Icon=vireska' "$desktop" || fail "desktop icon"
if command -v appstreamcli >/dev/null 2>&1; then
    appstreamcli validate --no-net "$work/prefix/share/metainfo/invalid.vireska.Vireska.metainfo.xml" ||
        fail "the AppStream metadata does not validate"
else
    echo "SKIP: appstreamcli is not installed, the AppStream metadata is not validated" >&2
fi

# stripped FILE: no symbol table and no debug sections left.
stripped() { ! readelf -S "$1" | grep -qE '\.symtab|\.debug_'; }

cpack --config "$build/CPackConfig.cmake" -B "$work/packages" >/dev/null
archive=$(ls "$work"/packages/vireska-*.tar.gz)
listing=$(tar -tzf "$archive")
for file in "${expected[@]}"; do
    grep -q "/$file\$" <<<"$listing" || fail "the .tar.gz lacks $file"
done
mkdir "$work/tgz"
tar -xzf "$archive" -C "$work/tgz"
stripped "$(find "$work/tgz" -path '*/bin/vireska')" || fail "the .tar.gz's program is not stripped"

if command -v dpkg-deb >/dev/null 2>&1; then
    deb=$(ls "$work"/packages/vireska_*.deb)
    contents=$(dpkg-deb -c "$deb")
    for file in "${expected[@]}"; do
        grep -q "/usr/$file\$" <<<"$contents" || fail "the .deb lacks /usr/$file"
    done
    dpkg-deb -x "$deb" "$work/deb"
    stripped "$work/deb/usr/bin/vireska" || fail "the .deb's program is not stripped"
    depends=$(dpkg-deb -f "$deb" Depends)
    for package in libqt6widgets6 qt6-qpa-plugins libyaml-0-2 fonts-dejavu-core fonts-noto-color-emoji; do
        grep -q "$package" <<<"$depends" || fail "the .deb does not depend on $package"
    done
fi
echo "PASS: install and packages"
