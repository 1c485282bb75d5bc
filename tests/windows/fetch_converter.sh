#!/usr/bin/env bash
# Puts the converter that Windows builds download by default at DEST, after checking it against
# the digest those builds pin. The same file is ffmpeg.exe in an npm package, whose tarball is kept
# in the user's cache so that only the first run fetches it.
set -euo pipefail
dest=$1
pinned=${2,,}
package=@ffmpeg-installer/win32-x64@4.1.0
command -v npm >/dev/null || { echo "npm is missing: apt-get install nodejs (or npm)"; exit 1; }

cache=${XDG_CACHE_HOME:-$HOME/.cache}/tavrin-tests
tarball=$cache/ffmpeg-installer-win32-x64-4.1.0.tgz
if [ ! -f "$tarball" ]; then
    mkdir -p "$cache"
    fetch=$(mktemp -d "$cache/fetch.XXXXXX")
    trap 'rm -rf "$fetch"' EXIT
    name=$(cd "$fetch" && npm pack --loglevel=error "$package")
    # Renamed into place only when whole, so a broken fetch is never taken for the package.
    mv "$fetch/$name" "$tarball"
    echo "fetched $package into $tarball"
fi

mkdir -p "$(dirname "$dest")"
tar -xzOf "$tarball" package/ffmpeg.exe >"$dest.part"
actual=$(sha256sum "$dest.part" | cut -d' ' -f1)
if [ "$actual" != "$pinned" ]; then
    rm -f "$dest.part"
    echo "Windows builds pin a converter with the digest $pinned, but ffmpeg.exe of $package"
    echo "has $actual: these tests no longer run the converter that Windows builds download."
    exit 1
fi
mv "$dest.part" "$dest"
echo "ffmpeg.exe of $package has the pinned digest $pinned"
