#!/usr/bin/env bash
# Checks what the program loads: it links no SVG renderer, and no network code unless the build
# downloads a converter; shown on an X server of its own, its window has the icon in every size
# drawn at build time, and it has loaded neither library by then, nor Qt's SVG plugins.
#   check_program_libraries.sh PROGRAM DOWNLOADS(ON|OFF) ICON_SIZE...
set -euo pipefail
program=$1 downloads=$2
shift 2
icon_sizes=("$@")
status=0
fail() {
    echo "$*"
    status=1
}

forbidden='libQt6Svg|libqsvg'
[ "$downloads" = ON ] || forbidden+='|libQt6Network'

linked=$(ldd "$program")
if grep -E "$forbidden" <<<"$linked"; then
    fail "linked by $program"
fi

work=$(mktemp -d)
xvfb_pid= program_pid=
cleanup() {
    [ -n "$program_pid" ] && kill "$program_pid" 2>/dev/null
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

# Xvfb picks a free display and writes its number to the descriptor given.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 600); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "Xvfb did not start"; exit 1; }
export DISPLAY=:$(cat "$work/display") QT_QPA_PLATFORM=xcb
unset QT_QPA_PLATFORMTHEME

"$program" &
program_pid=$!
window=$(timeout 120 xdotool search --sync --onlyvisible --pid "$program_pid" | head -n 1) ||
    { echo "the window did not show"; exit 1; }

if grep -E "$forbidden" "/proc/$program_pid/maps" | awk '{print $6}' | sort -u | grep .; then
    fail "loaded by the started program"
fi

shown_sizes=$(xprop -len 100000000 -id "$window" _NET_WM_ICON |
    grep -oE 'Icon \([0-9]+ x [0-9]+\)' | grep -oE '[0-9]+ x [0-9]+' | sort -u)
for size in "${icon_sizes[@]}"; do
    grep -qx "$size x $size" <<<"$shown_sizes" || fail "the window icon lacks the size $size"
done

[ "$status" -eq 0 ] && echo "the program loads neither an SVG renderer nor unneeded network code"
exit "$status"
