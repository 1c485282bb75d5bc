# Debian packages the program needs, and a helper that installs the missing ones.
# Sourced by start.sh and test.sh.

BUILD_PACKAGES=(g++ cmake make qt6-base-dev qt6-translations-l10n librsvg2-bin icoutils fonts-dejavu-extra)
RUN_PACKAGES=(ffmpeg fonts-noto-core fonts-noto-color-emoji)
TEST_PACKAGES=(clang espeak-ng libclang-rt-14-dev dbus-daemon openssl xauth xvfb xdotool x11-utils clang-format desktop-file-utils dpkg-dev g++-mingw-w64-x86-64-win32 g++-mingw-w64-x86-64-posix ninja-build imagemagick wine wine64 xclip openbox nsis 7zip locales fontconfig)

install_missing() {
    local missing=() package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' ||
            missing+=("$package")
    done
    ((${#missing[@]})) || return 0
    local sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends \
        "${missing[@]}" >/dev/null
}
