#!/usr/bin/env bash
# Cross-builds the resources-only program in BUILD and checks what Windows reads from tavrin.exe:
# the icon Qt gives its windows (IDI_ICON1, from 16 to 256 pixels) and the version information.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
version=$2
command -v wrestool >/dev/null || { echo "wrestool is missing: apt-get install icoutils"; exit 1; }
cmake -S "$here/resources" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/../../packaging/windows/mingw_posix.cmake" \
    >/dev/null
cmake --build "$build"
exe=$build/tavrin.exe
failures=0
wrestool -l "$exe" | grep -q -- "--type=14 --name='IDI_ICON1'" || { echo "no icon IDI_ICON1"; failures=1; }
sizes=$(wrestool -x --type=14 --name=IDI_ICON1 "$exe" >"$build/group.ico" &&
    icotool -l "$build/group.ico" 2>/dev/null | sed -n 's/.*--width=\([0-9]*\).*/\1/p' | tr '\n' ' ')
echo "icon sizes: $sizes"
[ "$sizes" = "16 24 32 48 64 256 " ] || { echo "the icon lacks some of its sizes"; failures=1; }
strings=$(wrestool -x --raw --type=16 "$exe" | iconv -f UTF-16LE -t UTF-8 -c | tr -c '[:print:]' ' ')
for expected in "ProductName Tavrin" "FileVersion $version" "OriginalFilename tavrin.exe"; do
    tr -s " " <<<"$strings" | grep -qF "$expected" ||
        { echo "version information lacks \"$expected\""; failures=1; }
done
exit $failures
