#!/usr/bin/env bash
# Installs the built program into a temporary prefix and packs it, then checks what landed.
#   install_test.sh BUILD_DIR
set -euo pipefail

build="$1"
work=$(mktemp -d "${TMPDIR:-/tmp}/vireska-install.XXXXXX")
trap 'rm -rf -- "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

expected=(bin/vireska
          share/applications/vireska.desktop
          share/icons/hicolor/scalable/apps/vireska.svg
          share/icons/hicolor/256x256/apps/vireska.png)

cmake --install "$build" --prefix "$work/prefix" >/dev/null
for file in "${expected[@]}"; do
    [ -f "$work/prefix/$file" ] || fail "cmake --install did not install $file"
done
[ -x "$work/prefix/bin/vireska" ] || fail "the program is not executable"
grep -qx 'Exec=vireska' "$work/prefix/share/applications/vireska.desktop" || fail "desktop entry"
grep -qx 'Icon=vireska' "$work/prefix/share/applications/vireska.desktop" || fail "desktop icon"

cpack --config "$build/CPackConfig.cmake" -B "$work/packages" >/dev/null
archive=$(ls "$work"/packages/vireska-*.tar.gz)
listing=$(tar -tzf "$archive")
for file in "${expected[@]}"; do
    grep -q "/$file\$" <<<"$listing" || fail "the .tar.gz lacks $file"
done

if command -v dpkg-deb >/dev/null 2>&1; then
    deb=$(ls "$work"/packages/vireska_*.deb)
    contents=$(dpkg-deb -c "$deb")
    for file in "${expected[@]}"; do
        grep -q "/usr/$file\$" <<<"$contents" || fail "the .deb lacks /usr/$file"
    done
    depends=$(dpkg-deb -f "$deb" Depends)
    for package in libqt6widgets6 qt6-qpa-plugins fonts-dejavu-core fonts-noto-color-emoji; do
        grep -q "$package" <<<"$depends" || fail "the .deb does not depend on $package"
    done
fi
echo "PASS: install and packages"
