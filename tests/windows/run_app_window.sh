#!/usr/bin/env bash
# Takes the Windows ZIP as a user does: unpacks it into a folder whose name has Hebrew letters and
# spaces, puts the converter beside tavrin.exe and starts it under Wine, in a fresh prefix, on a
# private Xvfb display. Checks the window: its title, a client area of 520 × 550 and the dark
# background, and keeps a screenshot of it in SHOTS for a person to look at.
set -euo pipefail
zip=$1
converter=$2
shots=$3
for tool in wine wineserver Xvfb xdotool import convert; do
    command -v $tool >/dev/null || { echo "$tool is missing: see scripts/packages.sh"; exit 1; }
done
work=$(mktemp -d)
export WINEPREFIX=$work/prefix
server=
cleanup() {
    wineserver --kill 2>/dev/null || true
    [ -z "$server" ] || kill "$server" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

folder="$work/תוכנות וידאו/טברין בדיקה"
mkdir -p "$folder"
(cd "$folder" && cmake -E tar xf "$zip")
exe=$(find "$folder" -name tavrin.exe)
cp "$converter" "$(dirname "$exe")/ffmpeg.exe"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
server=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    sleep 0.1
done
[ -s "$work/display" ] || { echo "Xvfb did not start"; exit 1; }
DISPLAY=:$(cat "$work/display")
export DISPLAY

wineboot --init
wineserver --wait
echo "made a Wine prefix at $WINEPREFIX"
wine "$exe" >"$work/tavrin.log" 2>&1 &
program=$!
window=$(timeout 120 xdotool search --sync --onlyvisible --name '^Tavrin$' | head -1) || {
    echo "no window titled Tavrin within 120 s; the program said:"
    cat "$work/tavrin.log"
    exit 1
}
eval "$(xdotool getwindowgeometry --shell "$window")"
mkdir -p "$shots"
# The window may still be painting its first frame: the background is waited for.
failures=0
for _ in $(seq 60); do
    import -window "$window" "$shots/windows-start.png"
    corner=$(convert "$shots/windows-start.png" -format '%[hex:p{2,2}]' info:)
    [ "${corner^^}" = 12131A ] && break
    sleep 1
done
echo "window $window: ${WIDTH}x${HEIGHT}, corner pixel #$corner, screenshot $shots/windows-start.png"
if [ "$WIDTH" != 520 ] || [ "$HEIGHT" != 550 ]; then
    echo "client area is not 520x550"
    failures=1
fi
[ "${corner^^}" = 12131A ] || { echo "background is not #12131a"; failures=1; }
# The white title and the light texts draw somewhere in the upper part of the window.
light=$(convert "$shots/windows-start.png" -crop 520x120+0+0 -threshold 80% -format '%[fx:mean*w*h]' info:)
[ "${light%.*}" -gt 50 ] || { echo "no light text in the upper part of the window"; failures=1; }
kill "$program" 2>/dev/null || true
exit $failures
