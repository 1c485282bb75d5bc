#!/usr/bin/env bash
# Makes the Windows ZIP that users download: tavrin.exe built with Debian's MinGW-w64 from the source
# tree SOURCE in BUILD, with warnings as errors, against the Qt for Windows that build_qt.sh keeps in
# the user's cache (built on first use), packed by cpack and copied to ZIP. Further arguments go to
# CMake. Without arguments: this source tree, build/windows, build/windows/tavrin-windows.zip.
#   build_zip.sh [SOURCE BUILD ZIP [CMAKE_ARGUMENTS...]]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source=${1:-$here/../..}
build=$(realpath -m "${2:-$source/build/windows}")
zip=$(realpath -m "${3:-$build/tavrin-windows.zip}")
shift $(($# < 3 ? $# : 3))
qt=$(bash "$here/build_qt.sh")
launcher=()
if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$source" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTAVRIN_WERROR=ON \
    -DTAVRIN_BUILD_TESTS=OFF "${launcher[@]}" \
    -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$here/mingw_posix.cmake" "$@"
cmake --build "$build" -j"${JOBS:-2}"
rm -rf "$build/package"
(cd "$build" && cpack -G ZIP -B "$build/package")
packed=("$build"/package/*.zip)
[ ${#packed[@]} -eq 1 ] || { echo "cpack made ${#packed[@]} ZIP files"; exit 1; }
mkdir -p "$(dirname "$zip")"
cp "${packed[0]}" "$zip"
echo "packed $(cmake -E tar tf "$zip" | wc -l) files into $zip"
