#!/usr/bin/env bash
# Builds the Debian package from a configured build folder and checks what it installs and needs.
set -euo pipefail
build_dir=$1
source_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

desktop-file-validate "$source_dir/packaging/tavrin.desktop"

cpack --config "$build_dir/CPackConfig.cmake" -G DEB -B "$work" >/dev/null
deb=$(ls "$work"/tavrin_*.deb)
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in ./usr/bin/tavrin ./usr/share/applications/tavrin.desktop \
    ./usr/share/icons/hicolor/scalable/apps/tavrin.svg \
    ./usr/share/tavrin/fonts/DejaVuSansCondensed-Bold.ttf ./usr/share/tavrin/fonts/LICENSE-DejaVu.txt; do
    grep -qx "$file" <<<"$contents" || { echo "missing from the package: $file"; exit 1; }
done
depends=$(dpkg-deb -f "$deb" Depends)
for package in ffmpeg libqt6widgets6 libqt6gui6 libqt6core6; do
    grep -qE "(^|, )$package( |,|$)" <<<"$depends" || { echo "not declared: $package in $depends"; exit 1; }
done
# The window icon is drawn when the program is built.
if grep -qE "(^|, )libqt6svg6( |,|$)" <<<"$depends"; then
    echo "needs the SVG module: $depends"
    exit 1
fi
echo "package ok: $(basename "$deb")"
