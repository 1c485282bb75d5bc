#!/usr/bin/env bash
# Builds Qt for Windows from Debian's own sources of the Qt this machine has, with Debian's MinGW-w64,
# and prints the folder it is installed in. Only what Tavrin uses is built: Core, Gui, Widgets,
# Network with Schannel, the windows platform plugin and style. The result is
# kept in the user's cache, keyed by the version and the options, so that only the first run builds.
# JOBS sets how many compilers run at once (2 unless set).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
for tool in x86_64-w64-mingw32-g++-posix cmake ninja dpkg-source; do
    command -v $tool >/dev/null || {
        echo "$tool is missing: apt-get install g++-mingw-w64-x86-64-posix cmake ninja-build dpkg-dev"
        exit 1
    }
done
base_version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev 2>/dev/null) || {
    echo "qt6-base-dev is missing: the cross build takes its tools from the host Qt"
    exit 1
}

# What the build leaves out. Keep in step with what the program links and the plugins it deploys.
base_options=(
    -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_opengl=OFF -DFEATURE_dbus=OFF
    -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_testlib=OFF -DFEATURE_vulkan=OFF
    -DFEATURE_openssl=OFF -DFEATURE_schannel=ON -DFEATURE_sspi=ON
    -DFEATURE_direct2d=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_zstd=OFF
    -DFEATURE_sql_sqlite=OFF -DFEATURE_icu=OFF -DFEATURE_style_fusion=ON
    -DFEATURE_networklistmanager=OFF -DFEATURE_system_zlib=OFF
    # Debian's sources leave out the Wintab header that tablet input on Windows is built with.
    -DFEATURE_tabletevent=OFF
    # Qt 6.4's windows platform plugin builds its dynamic OpenGL check only with OpenGL on.
    -DFEATURE_dynamicgl=OFF
    # ...and uses Qt Gui's DirectWrite 3 font database, which Qt Gui builds only with Direct2D.
    -DFEATURE_directwrite3=OFF
)
key=$(printf '%s\n' "$base_version" "${base_options[@]}" "$(cat "$here/mingw_posix.cmake")" |
    sha256sum | cut -c1-12)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/tavrin-tests
prefix=$cache/qt-mingw-${base_version%%+*}-$key
mkdir -p "$cache"
# One build at a time: a second run waits for the first and then takes its result.
exec 9>"$cache/qt-mingw-$key.lock"
flock 9
if [ -f "$prefix/complete" ]; then
    echo "$prefix"
    exit 0
fi
work=$cache/qt-mingw-work-$key
mkdir -p "$work"
echo "building Qt for Windows into $prefix (work in $work)" >&2

# Debian's source packages through a private list made from this machine's sources, so that its
# own apt configuration stays as it is.
apt_dir=$work/apt
if [ ! -f "$work/sources.done" ]; then
    rm -rf "$apt_dir"
    mkdir -p "$apt_dir/sources" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] || continue
        sed -n 's/^deb \(.*debian.*\)/deb-src \1/p' "$file" >>"$apt_dir/sources/debian-src.list"
    done
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] || continue
        grep -q 'debian' "$file" || continue
        sed 's/^Types:.*/Types: deb-src/' "$file" >"$apt_dir/sources/$(basename "$file")"
    done
    apt_options=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$apt_dir/sources"
        -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
        -o Dir::State::status=/var/lib/dpkg/status -o APT::Sandbox::User="$(id -un)")
    apt-get -q "${apt_options[@]}" update >&2
    rm -rf "$work/src"
    mkdir -p "$work/src"
    (cd "$work/src" && apt-get -q "${apt_options[@]}" source "qt6-base=$base_version" >&2)
    touch "$work/sources.done"
fi
base_source=$(find "$work/src" -maxdepth 1 -type d -name 'qt6-base-*' | head -1)

cmake -S "$base_source" -B "$work/build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$here/mingw_posix.cmake" -DQT_HOST_PATH=/usr \
    -DQT_HOST_PATH_CMAKE_DIR="/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH)/cmake" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
    "${base_options[@]}" >&2
cmake --build "$work/build" -j"${JOBS:-2}" >&2
cmake --install "$work/build" >&2
# Marked whole only once installed, so a broken build is never taken for Qt.
touch "$prefix/complete"
rm -rf "$work"
echo "$prefix"
