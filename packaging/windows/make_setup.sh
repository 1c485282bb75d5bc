#!/usr/bin/env bash
# Makes Tavrin's setup program from FILES, the folder that holds tavrin.exe and what it needs beside
# it as the ZIP holds them, with Debian's NSIS (makensis) and tavrin.nsi beside this script.
#   make_setup.sh FILES VERSION ICON SETUP
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
files=$(realpath "$1")
version=$2
icon=$(realpath "$3")
setup=$(realpath -m "$4")
command -v makensis >/dev/null || { echo "makensis is missing: install Debian's nsis"; exit 1; }
[ -f "$files/tavrin.exe" ] || { echo "no tavrin.exe in $files"; exit 1; }
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "version $version is not x.y.z"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The uninstaller removes the files it came with by name, never a whole folder, so that nothing a
# user put there goes with them; the folders after their files, the deepest first.
list=$work/uninstall_files.nsh
{
    while IFS= read -r file; do
        [[ $file =~ ^[A-Za-z0-9._+/-]+$ ]] || { echo "no file name for NSIS: $file" >&2; exit 1; }
        printf 'Delete "$INSTDIR\\%s"\n' "${file//\//\\}"
    done < <(cd "$files" && find . -type f -printf '%P\n' | LC_ALL=C sort)
    while IFS= read -r folder; do
        printf 'RMDir "$INSTDIR\\%s"\n' "${folder//\//\\}"
    done < <(cd "$files" && find . -mindepth 1 -type d -printf '%P\n' | LC_ALL=C sort -r)
} >"$list"
mkdir -p "$(dirname "$setup")"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DFILES="$files" -DICON="$icon" \
    -DUNINSTALL_LIST="$list" -DOUTFILE="$setup" "$here/tavrin.nsi"
echo "made $setup from $(find "$files" -type f | wc -l) files"
