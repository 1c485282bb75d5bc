#!/usr/bin/env bash
# Checks that the Windows ZIP holds what tavrin.exe needs beside it on a Windows without Qt or MinGW,
# and that tavrin.exe carries the program's icon and its version information.
set -euo pipefail
zip=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$work" && cmake -E tar xf "$zip")
exe=$(find "$work" -name tavrin.exe)
[ -n "$exe" ] || { echo "no tavrin.exe in $zip"; exit 1; }
program_dir=$(dirname "$exe")
shopt -s nullglob
missing=0
for file in Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll Qt6Network.dll \
    platforms/qwindows.dll styles/qwindowsvistastyle.dll tls/qschannelbackend.dll \
    libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll; do
    [ -f "$program_dir/$file" ] || { echo "missing beside tavrin.exe: $file"; missing=1; }
done
# Every DLL a packed file imports is either packed too or one of Windows' own.
for binary in "$program_dir"/*.exe "$program_dir"/*.dll "$program_dir"/*/*.dll; do
    for import in $(x86_64-w64-mingw32-objdump -p "$binary" | sed -n 's/^\s*DLL Name: //p'); do
        [ -f "$program_dir/$import" ] && continue
        case ${import,,} in
            kernel32.dll | user32.dll | gdi32.dll | advapi32.dll | shell32.dll | ole32.dll | \
                oleaut32.dll | uuid.dll | comdlg32.dll | comctl32.dll | uxtheme.dll | dwmapi.dll | \
                imm32.dll | winmm.dll | ws2_32.dll | netapi32.dll | userenv.dll | version.dll | \
                mpr.dll | crypt32.dll | secur32.dll | iphlpapi.dll | dnsapi.dll | shlwapi.dll | \
                setupapi.dll | winspool.drv | msvcrt.dll | ntdll.dll | d3d9.dll | d3d11.dll | \
                dxgi.dll | dwrite.dll | d2d1.dll | bcrypt.dll | authz.dll | ncrypt.dll | opengl32.dll | \
                winhttp.dll | wtsapi32.dll | shcore.dll | api-ms-win-*) ;;
            *) echo "$(basename "$binary") needs $import, which is neither packed nor Windows' own"
               missing=1 ;;
        esac
    done
done
resources=$(wrestool -l "$exe" 2>/dev/null)
grep -q -- '--type=14' <<<"$resources" || { echo "tavrin.exe carries no icon"; missing=1; }
grep -q -- '--type=16' <<<"$resources" || { echo "tavrin.exe carries no version information"; missing=1; }
[ $missing -eq 0 ]
echo "$(find "$work" -type f | wc -l) files; tavrin.exe has everything it needs beside it"
