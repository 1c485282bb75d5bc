#!/usr/bin/env bash
# Makes what Windows users download: tavrin-windows.zip, the portable program, and
# tavrin-setup.exe, its setup, from the same files. tavrin.exe is built with Debian's MinGW-w64 from
# the source tree SOURCE in BUILD, with warnings as errors, against the Qt for Windows that
# build_qt.sh keeps in the user's cache (built on first use), packed by cpack into the ZIP; the ZIP's
# files then go into the setup through make_setup.sh (Debian's NSIS). Both land in OUT. Further
# arguments go to CMake. Without arguments: this source tree, build/windows, build/windows.
#   build_release.sh [SOURCE BUILD OUT [CMAKE_ARGUMENTS...]]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
source=${1:-$here/../..}
build=$(realpath -m "${2:-$source/build/windows}")
out=$(realpath -m "${3:-$build}")
shift $(($# < 3 ? $# : 3))
command -v makensis >/dev/null || { echo "makensis is missing: apt-get install nsis"; exit 1; }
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
mkdir -p "$out"
cp "${packed[0]}" "$out/tavrin-windows.zip"
echo "packed $(cmake -E tar tf "$out/tavrin-windows.zip" | wc -l) files into $out/tavrin-windows.zip"

# The setup takes the very files the ZIP holds, from beside its tavrin.exe.
unpacked=$build/package/unpacked
mkdir -p "$unpacked"
(cd "$unpacked" && cmake -E tar xf "$out/tavrin-windows.zip")
exe=$(find "$unpacked" -name tavrin.exe)
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
bash "$here/make_setup.sh" "$(dirname "$exe")" "$version" "$build/icons/tavrin.ico" \
    "$out/tavrin-setup.exe"
