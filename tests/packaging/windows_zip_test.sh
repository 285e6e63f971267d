#!/usr/bin/env bash
# Checks the unpacked Windows zip: everything vireska.exe needs lies beside it, every DLL that
# one of its programs or DLLs loads is either in the folder or part of Windows, the binaries are
# stripped, the program is a GUI program (no console window) with a version resource carrying
# the project's version, and the licence texts are there.
#   windows_zip_test.sh FOLDER   (the folder the zip holds, with vireska.exe in it)
set -euo pipefail

folder="$1"
fail() { echo "FAIL: $*" >&2; exit 1; }
objdump=x86_64-w64-mingw32-objdump
command -v "$objdump" >/dev/null 2>&1 || { echo "SKIP: $objdump is not installed" >&2; exit 77; }

binaries=(vireska.exe Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll platforms/qwindows.dll
          styles/qmodernwindowsstyle.dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
texts=(README.txt licenses/qt/LGPL-3.0-only.txt licenses/qt/GPL-3.0-only.txt
       licenses/qt/SOURCE.txt licenses/mingw-w64/gcc-runtime.txt licenses/mingw-w64/mingw-w64.txt)
for file in "${binaries[@]}" "${texts[@]}"; do
    [ -s "$folder/$file" ] || fail "the zip lacks $file"
done
# The third-party code built into Qt: each with its licence text.
for third in zlib pcre2 harfbuzz-ng libpng freetype double-conversion md4c; do
    ls "$folder/licenses/qt/3rdparty/$third/"* >/dev/null 2>&1 || fail "no licence text for $third"
done

grep -q 'Subsystem.*(Windows GUI)' <<<"$("$objdump" -p "$folder/vireska.exe")" ||
    fail "vireska.exe is not a GUI program; it would open a console window"

# What Windows itself provides: its system DLLs and the API sets.
system_dll='^(advapi32|authz|comdlg32|d3d9|d3d11|dwmapi|dwrite|dxgi|gdi32|imm32|kernel32|mpr|msvcrt|netapi32|ntdll|ole32|oleaut32|rstrtmgr|setupapi|shcore|shell32|shlwapi|user32|userenv|uxtheme|version|winmm|ws2_32|wtsapi32|api-ms-win-.*)\.dll$'
for file in "${binaries[@]}"; do
    headers=$("$objdump" -p -h "$folder/$file")
    grep -q '\.debug_' <<<"$headers" && fail "$file is not stripped"
    while read -r dll; do
        lower=${dll,,}
        [ -f "$folder/$dll" ] || [[ $lower =~ $system_dll ]] || fail "$file needs $dll, which is not in the zip"
    done < <(sed -n 's/^\s*DLL Name: //p' <<<"$headers")
done
grep -q $'\r$' "$folder/README.txt" || fail "README.txt has no Windows line ends"

# The version resource, as Explorer's Details tab reads it: its strings are UTF-16.
version=$(basename "$folder" | sed -n 's/^vireska-\(.*\)-win64$/\1/p')
[ -n "$version" ] || fail "cannot tell the version from the folder name $(basename "$folder")"
resource=$(strings -el "$folder/vireska.exe")
grep -qx VS_VERSION_INFO <<<"$resource" || fail "vireska.exe has no version resource"
for field in FileVersion ProductVersion; do
    [ "$(grep -A1 -x "$field" <<<"$resource" | sed -n 2p)" = "$version" ] ||
        fail "vireska.exe's $field is not $version"
done
for pair in FileDescription=Vireska ProductName=Vireska OriginalFilename=vireska.exe; do
    [ "$(grep -A1 -x "${pair%%=*}" <<<"$resource" | sed -n 2p)" = "${pair#*=}" ] ||
        fail "vireska.exe's ${pair%%=*} is not ${pair#*=}"
done
echo "PASS: the Windows zip"
