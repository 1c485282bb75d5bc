#!/usr/bin/env bash
# Compiles the program's Win32 code, the files of src/platform/windows that call Windows itself
# and use no Qt, with the MinGW cross-compiler, so they stay buildable from Linux.
set -euo pipefail
cd "$1"
compiler=$(command -v x86_64-w64-mingw32-g++ || command -v x86_64-w64-mingw32-g++-win32 || true)
if [ -z "$compiler" ]; then
    echo "no MinGW cross-compiler (g++-mingw-w64-x86-64-win32)" >&2
    exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for source in $(grep -l '^#include <windows.h>' src/platform/windows/*.cpp); do
    "$compiler" -std=c++20 -Wall -Wextra -Werror -Isrc -c "$source" -o "$work/$(basename "$source").o"
    echo "compiled $source"
done
