#!/usr/bin/env bash
# Converts a film with a subtitle file beside it from the folders the program runs from: installed
# into a prefix of its own, where the font it carries lies in share/tavrin/fonts, and with a
# "fonts" folder beside it, as in a build or on Windows. The subtitles must be drawn in that font.
# The system has the font too, so a program that misses its own still draws them; only the
# converter's report tells which file they came from.
#   check_subtitle_fonts.sh <build folder> <batch_driver> <font file name>
set -euo pipefail
build_dir=$1
driver=$2
font_file=$3
# Without links in its path: the program learns its folder from the system, links resolved.
work=$(cd "$(mktemp -d)" && pwd -P)
trap 'rm -rf "$work"' EXIT

mkdir "$work/films"
# Wide, so that the subtitles go into the bar under the picture.
ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=320x180:rate=10:duration=1 \
    -f lavfi -i sine=duration=1 "$work/films/film.mp4"
printf '1\n00:00:00,000 --> 00:00:01,000\nשלום עולם\n' >"$work/films/film.srt"
# Each run of the converter writes a report of its own, named by its process id.
ffmpeg=$(command -v ffmpeg)
cat >"$work/converter" <<SCRIPT
#!/bin/sh
FFREPORT="file=\$REPORTS/\$\$.log:level=32" exec "$ffmpeg" "\$@"
SCRIPT
chmod +x "$work/converter"

# Converts the film with the driver copied into `program_folder` (copied, not linked: the program's
# folder is where its executable file lies) and checks that the font came from `fonts`.
check() {
    local case=$1 program_folder=$2 fonts=$3
    local reports=$work/reports/$case results=$work/results/$case
    mkdir -p "$reports" "$results"
    cp "$driver" "$program_folder/"
    REPORTS=$reports "$program_folder/$(basename "$driver")" "$work/converter" "$results" \
        "$work/films/film.mp4" >/dev/null
    [ -s "$results/film_nokia.mp4" ] || { echo "$case: not converted"; exit 1; }
    grep -qF "Loading font file '$fonts/$font_file'" "$reports"/*.log ||
        { echo "$case: the converter was not given the font in $fonts"; exit 1; }
    local selections system_fonts
    selections=$(grep -h 'fontselect: ' "$reports"/*.log || true)
    [ -n "$selections" ] || { echo "$case: no subtitles were drawn"; exit 1; }
    # A font loaded from the fonts folder is named by itself; one of the system's by its path.
    system_fonts=$(grep -F -- '-> /' <<<"$selections" || true)
    [ -z "$system_fonts" ] || { echo "$case: drawn in a font of the system's: $system_fonts"; exit 1; }
    echo "$case: subtitles drawn in $fonts/$font_file"
}

cmake --install "$build_dir" --prefix "$work/prefix" >/dev/null
check installed "$work/prefix/bin" "$work/prefix/share/tavrin/fonts"
mkdir "$work/beside"
cp -r "$build_dir/fonts" "$work/beside/"
check "fonts beside" "$work/beside" "$work/beside/fonts"
