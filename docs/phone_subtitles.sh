#!/usr/bin/env bash
# Makes docs/phone_subtitles.png: a frame of a generated wide film with Hebrew subtitles beside it,
# as the source shows it and as Tavrin converts it for the phone, each phone pixel drawn 2 x 2.
#   docs/phone_subtitles.sh BUILD
# BUILD is a test build of Tavrin (its batch_driver is used), as scripts/test.sh makes.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A still picture, so that the two frames shown are the same.
ffmpeg -v error -nostdin -f lavfi -i mandelbrot=size=1280x720 -frames:v 1 "$work/still.png"
ffmpeg -v error -nostdin -loop 1 -framerate 25 -t 3 -i "$work/still.png" -f lavfi \
    -i sine=duration=3 -c:v libx264 -preset veryfast -pix_fmt yuv420p -c:a aac "$work/סרט.mkv"
printf '1\n00:00:00,500 --> 00:00:03,000\n- שלום! מה שלומך היום?\nOK, נתראה מחר בשמונה.\n' \
    >"$work/סרט.he.srt"
mkdir "$work/out"
# The batch as the program runs it, with the system's copy of the font the program carries.
"$build/tests/batch_driver" "$(command -v ffmpeg)" "$work/out" "$work/סרט.mkv" >/dev/null

ffmpeg -v error -nostdin -ss 1.5 -i "$work/סרט.mkv" -frames:v 1 -vf scale=640:360 \
    -y "$work/source.png"
ffmpeg -v error -nostdin -ss 1.5 -i "$work/out/סרט_nokia.mp4" -frames:v 1 \
    -vf scale=640:480:flags=neighbor -y "$work/phone.png"
ffmpeg -v error -nostdin -i "$work/source.png" -i "$work/phone.png" -filter_complex \
    '[0]pad=640:480:0:60:color=0x202020[source];[source][1]hstack,pad=iw+30:ih+20:10:10:color=0x202020[both];[both]drawbox=x=650:y=10:w=640:h=480:color=0x606060:t=1' \
    -frames:v 1 -y "$here/phone_subtitles.png"
echo "wrote $here/phone_subtitles.png"
