#!/usr/bin/env bash
# Checks what Windows users download. The ZIP: it holds what tavrin.exe needs beside it on a Windows
# without Qt or MinGW, the font subtitles are drawn in among it, and tavrin.exe carries the
# program's icon and its version information. The setup: it installs exactly the ZIP's files, and
# carries the program's icon and VERSION itself.
#   check_app_contents.sh ZIP SETUP VERSION
set -euo pipefail
zip=$(realpath "$1")
setup=$(realpath "$2")
version=$3
for tool in 7zz wrestool icotool x86_64-w64-mingw32-objdump fc-scan; do
    command -v $tool >/dev/null || { echo "$tool is missing: see scripts/packages.sh"; exit 1; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/zip" "$work/setup"
(cd "$work/zip" && cmake -E tar xf "$zip")
exe=$(find "$work/zip" -name tavrin.exe)
[ -n "$exe" ] || { echo "no tavrin.exe in $zip"; exit 1; }
program_dir=$(dirname "$exe")
shopt -s nullglob
missing=0
for file in Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll Qt6Network.dll \
    platforms/qwindows.dll styles/qwindowsvistastyle.dll tls/qschannelbackend.dll \
    libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll \
    fonts/DejaVuSansCondensed-Bold.ttf fonts/LICENSE-DejaVu.txt; do
    [ -f "$program_dir/$file" ] || { echo "missing beside tavrin.exe: $file"; missing=1; }
done
# The program asks the converter for its font by this name, and a Windows has none of that name.
font=$(fc-scan --format '%{fullname}' "$program_dir/fonts/DejaVuSansCondensed-Bold.ttf" 2>/dev/null ||
    true)
if [ "$font" != "DejaVu Sans Condensed Bold" ]; then
    echo "the font beside tavrin.exe is not DejaVu Sans Condensed Bold but ${font:-none}"
    missing=1
fi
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
echo "the ZIP holds $(find "$work/zip" -type f | wc -l) files"

# The setup's files, as 7-Zip reads them out of it, less NSIS's own: its plug-ins and the
# uninstaller, which it writes when it runs.
7zz x -o"$work/setup" "$setup" >/dev/null
rm -rf "$work/setup/\$PLUGINSDIR" "$work/setup/uninstall.exe"
digests() {
    (cd "$1" && find . -type f -exec sha256sum {} + | LC_ALL=C sort -k2)
}
if [ "$(digests "$program_dir")" != "$(digests "$work/setup")" ]; then
    echo "the setup's files are not the ZIP's:"
    diff <(digests "$program_dir") <(digests "$work/setup") || true
    missing=1
fi
# The setup shows the program's own icon, in every size the program has.
icon_images() {
    local folder=$work/icons/$1
    mkdir -p "$folder"
    wrestool -x --type=14 "$2" >"$folder/group.ico"
    (cd "$folder" && icotool -x group.ico 2>/dev/null && rm group.ico && sha256sum -- * | cut -d' ' -f1 | sort)
}
if [ "$(icon_images program "$exe")" != "$(icon_images setup "$setup")" ]; then
    echo "the setup's icon is not the program's"
    missing=1
fi
strings=$(wrestool -x --raw --type=16 "$setup" | iconv -f UTF-16LE -t UTF-8 -c | tr -c '[:print:]' ' ')
for expected in "ProductName Tavrin" "ProductVersion $version" "FileVersion $version"; do
    tr -s " " <<<"$strings" | grep -qF "$expected" ||
        { echo "the setup's version information lacks \"$expected\""; missing=1; }
done
[ $missing -eq 0 ]
echo "tavrin.exe has everything it needs beside it; the setup holds the same files and shows" \
    "Tavrin $version"
