#!/usr/bin/env bash
# Makes the clip that CASE names, runs the program's converter vector on it through the Windows
# converter under Wine, with the paths in the form the program passes on Windows and the frame rate
# option the program chooses for that converter, and checks that the result is a clip the phones
# play, its picture where it belongs. FONTS is the program's folder of the font it draws subtitles
# in, which the cases with subtitles hand the converter as the program does.
#   convert_clip.sh PRINT_PROFILE CHECK_PHONE_CLIP CONVERTER_EXE FONTS WORK_DIR CASE
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
print_profile=$1
check_phone_clip=$2
converter=$3
fonts=$4
work=$5
case=$6
command -v wine >/dev/null || { echo "wine is missing: apt-get install wine wine64"; exit 1; }

# A grey picture of SIZE:RATE whose top left quarter is darker, so that the result shows where the
# picture went and which way up it is; a second long, or SECONDS.
#   marked_picture SIZE:RATE [SECONDS]
marked_picture() {
    printf 'color=c=0xc0c0c0:size=%s:duration=%s,drawbox=w=iw/4:h=ih/4:color=0x505050:t=fill' \
        "$1" "${2:-1}"
}

# Each case: the clip it feeds the converter, the picture and audio channels that clip has, so
# that a clip made wrongly shows up as such rather than as a fault of the converter, the size its
# picture must have on the phone (and where it lies, where that is not the middle), its frame and
# sample rates there where they are not the source's, and the line of subtitles beside the clip
# for those that have them.
folder=מקור
rates=
subtitles=
levelled=
case $case in
    hebrew_10bit_422_stereo)
        # A camera's 10-bit 4:2:2 clip, named in Hebrew with a space. In MP4 as such cameras write
        # it: in a .mov the muxer tags this size and format as AVC-Intra, which makes a decoder
        # ignore the stream's own parameter sets.
        name='חתונה בגליל.mp4'
        make=(-f lavfi -i "$(marked_picture 1920x1080:rate=25)"
              -f lavfi -i 'aevalsrc=sin(440*2*PI*t)|sin(660*2*PI*t):s=48000:d=1'
              -c:v libx264 -preset superfast -pix_fmt yuv422p10le -c:a aac)
        source_video=1920x1080,yuv422p10le
        source_channels=2
        picture=320x180
        ;;
    dvd_16x9)
        # A PAL DVD's widescreen film: 720 x 576 in pixels of 64:45, with AC-3 sound.
        name=VTS_01_1.VOB
        make=(-f lavfi -i "$(marked_picture 720x576:rate=25)" -f lavfi -i sine=duration=1
              -target pal-dvd -aspect 16:9)
        source_video=720x576,yuv420p
        source_channels=1
        picture=320x180
        ;;
    silent_4x3)
        name='old camera.avi'
        make=(-f lavfi -i "$(marked_picture 640x480:rate=30)" -c:v mpeg4 -an)
        source_video=640x480,yuv420p
        source_channels=
        picture=320x240
        ;;
    slow_motion_96k)
        # A phone's slow motion at 240 frames a second, with 96 kHz sound as a recorder gives it:
        # on the phone, every eighth frame and half the samples.
        name='slow motion.mkv'
        make=(-f lavfi -i "$(marked_picture 640x360:rate=240)"
              -f lavfi -i sine=sample_rate=96000:duration=1
              -c:v libx264 -preset superfast -pix_fmt yuv420p -c:a flac)
        source_video=640x360,yuv420p
        source_channels=1
        picture=320x180
        rates=30/1,48000
        ;;
    hebrew_subtitles)
        # A widescreen film with Hebrew subtitles beside it, in a folder whose name the filter
        # that draws them must take escaped at both of its levels. One short line: its rows stay
        # mostly black, and are not taken for the picture's.
        folder="כתוביות [ב'], סרט; עונה 2"
        name='פרק 1.mp4'
        make=(-f lavfi -i "$(marked_picture 640x360:rate=25)" -f lavfi -i sine=duration=1
              -c:v libx264 -preset superfast -pix_fmt yuv420p -c:a aac)
        source_video=640x360,yuv420p
        source_channels=1
        # Moved up, so that two lines of subtitles fit in the bar under it.
        picture=320x180+0+4
        # Read right to left: the dash at the right end, the exclamation mark at the left.
        subtitles='- שלום, עולם!'
        ;;
    quiet_film_5_1)
        # A film in 5.1 recorded far too quietly, at -39 LUFS, with a tone of its own in each
        # channel, so that the centre's share of the mono result can be measured: it must come out
        # at the loudness of every other file, its centre, the dialogue, at BS.775's share.
        name='סרט שקט.mkv'
        make=(-f lavfi -i "$(marked_picture 640x360:rate=10 20)"
              -f lavfi -i "aevalsrc=0.0063*sin(2*PI*500*t)|0.0063*sin(2*PI*700*t)|0.0063*sin(2*PI*1000*t)|0.0063*sin(2*PI*60*t)|0.0063*sin(2*PI*1300*t)|0.0063*sin(2*PI*1700*t):s=48000:d=20:c=5.1"
              -c:v libx264 -preset superfast -pix_fmt yuv420p -c:a aac -b:a 256k)
        source_video=640x360,yuv420p
        source_channels=6
        picture=320x180
        levelled=yes
        ;;
    *)
        echo "no case $case"
        exit 2
        ;;
esac

failures=0
expect() {
    if [ "$2" = "$3" ]; then
        echo "ok: $1 is ${3:-nothing}"
    else
        echo "FAIL: $1 is '$2', should be '${3:-nothing}'"
        failures=$((failures + 1))
    fi
}
# The first stream of the given type ("v", "a") in FILE: the given fields, comma-separated. A DVD's
# picture carries side data, which adds empty fields at the end.
probe() {
    ffprobe -v error -select_streams "$2:0" -show_entries "stream=$3" -of csv=p=0 "$1" | sed 's/,*$//'
}
windows_path() {
    printf 'Z:%s' "${1//\//\\}"
}

rm -rf "$work"
mkdir -p "$work/$folder" "$work/לטלפון שלי"
input="$work/$folder/$name"
output="$work/לטלפון שלי/${name%.*}_nokia.mp4"
ffmpeg -v error -nostdin "${make[@]}" "$input"
expect "the source's picture" "$(probe "$input" v width,height,pix_fmt | sed 's/,/x/')" "$source_video"
expect "the source's audio channels" "$(probe "$input" a channels)" "$source_channels"

# The program asks the converter which frame rate option it takes, and learns the source's rates as
# the converter describes it; here both through Wine.
printf '#!/bin/sh\nexec wine %q "$@"\n' "$converter" >"$work/converter_under_wine"
chmod +x "$work/converter_under_wine"

# Converts the input into OUTPUT as the program would, with SUBTITLES drawn in the font in FONTS
# where they are given: FONTS may be empty, for the system's fonts.
#   convert OUTPUT [SUBTITLES FONTS]
convert() {
    local paths=("$(windows_path "$1")")
    [ $# -eq 1 ] || paths+=("$(windows_path "$2")" "${3:+$(windows_path "$3")}")
    "$print_profile" "$(windows_path "$converter")" "$(windows_path "$input")" "${paths[0]}" \
        "$work/converter_under_wine" "${paths[@]:1}" >"$work/vector"
    mapfile -d '' vector <"$work/vector"
    echo "running under Wine:" "${vector[@]@Q}"
    # That converter predates -fps_mode, which comes before the output's constant rate and name.
    expect "the frame rate option" "${vector[-3]}" -vsync
    if ! wine "${vector[@]}" </dev/null >"$work/converter.log" 2>&1; then
        echo "FAIL: the converter failed:"
        tail -n 20 "$work/converter.log"
        exit 1
    fi
}

# How many pixels are bright (above 128 of 255) in a frame of CLIP half a second in, in its rows
# from ROW down: the bar under a picture of the tests is pure black, but for subtitles.
#   bright_pixels CLIP ROW
bright_pixels() {
    ffmpeg -v error -nostdin -ss 0.5 -i "$1" -frames:v 1 -vf "crop=in_w:in_h-$2:0:$2,format=gray" \
        -f rawvideo -y "$work/bar.gray"
    od -An -v -tu1 -w1 "$work/bar.gray" | awk '$1 > 128 { bright++ } END { print bright + 0 }'
}

# How many rows the bright pixels of the first and of the last few columns that have any span, in a
# frame of CLIP half a second in, from ROW down: "LEFT RIGHT".
#   end_heights CLIP ROW
end_heights() {
    ffmpeg -v error -nostdin -ss 0.5 -i "$1" -frames:v 1 -vf "crop=in_w:in_h-$2:0:$2,format=gray" \
        -f rawvideo -y "$work/bar.gray"
    od -An -v -tu1 -w1 "$work/bar.gray" | awk -v width=320 '
        $1 > 128 { x = (NR - 1) % width; y = int((NR - 1) / width)
                   if (!(x in top) || y < top[x]) top[x] = y
                   if (!(x in bottom) || y > bottom[x]) bottom[x] = y }
        END { left = width; right = -1
              for (x in top) { if (x + 0 < left) left = x + 0; if (x + 0 > right) right = x + 0 }
              print span(left, left + 3), span(right - 3, right) }
        function span(from, to,   x, high, low) {
            high = 1e9; low = -1
            for (x = from; x <= to; x++)
                if (x in top) { if (top[x] < high) high = top[x]; if (bottom[x] > low) low = bottom[x] }
            return low - high + 1 }'
}

if [ -z "$subtitles" ]; then
    convert "$output"
else
    printf '1\r\n00:00:00,000 --> 00:01:00,000\r\n%s\r\n' "$subtitles" >"${input%.*}.srt"
    # The program's fonts folder, at a path that needs escaping too. Its name is Latin, as the
    # program hands on a folder named in Hebrew, by its short name: the libass in FFmpeg 4.1 for
    # Windows opens the folder through the ANSI code page, in which a name that the converter hands
    # on in UTF-8 is never found when it holds Hebrew letters.
    cp -r "$fonts" "$work/Tavrin's fonts [1], a; b"
    # A prefix of this case's own, made without this machine's fonts: Wine offers each of them to
    # Windows programs, DejaVu among them, which a Windows lacks; the converter would then find
    # the font without the folder it is handed.
    export WINEPREFIX=$work/prefix FONTCONFIG_FILE=$work/fonts.conf
    printf '<?xml version="1.0"?>\n<!DOCTYPE fontconfig SYSTEM "fonts.dtd">\n%s\n' \
        "<fontconfig><cachedir>$work/font-cache</cachedir></fontconfig>" >"$FONTCONFIG_FILE"
    trap 'bash "$here/wine_prefix.sh" remove' EXIT
    bash "$here/wine_prefix.sh" create
    IFS='x+' read -r _ picture_height _ picture_top <<<"$picture"
    under_picture=$((picture_top + picture_height))

    # Without the fonts folder, nothing is drawn in this prefix: the text drawn below is the font's
    # from that folder.
    convert "$work/לטלפון שלי/בלי גופנים.mp4" "${input%.*}.srt" ""
    expect "the bright pixels under the picture without the fonts folder" \
        "$(bright_pixels "$work/לטלפון שלי/בלי גופנים.mp4" $under_picture)" 0

    convert "$output" "${input%.*}.srt" "$work/Tavrin's fonts [1], a; b"
    # A few letters' worth.
    bright=$(bright_pixels "$output" $under_picture)
    if ((bright >= 200)); then
        echo "ok: the subtitles are drawn under the picture, in $bright bright pixels"
    else
        echo "FAIL: only $bright bright pixels under the picture, where the subtitles should be:"
        grep -F Parsed_subtitles "$work/converter.log" | tail -n 10
        failures=$((failures + 1))
    fi
    read -r left_height right_height < <(end_heights "$output" $under_picture)
    if ((left_height >= 10 && right_height <= 5)); then
        echo "ok: the line reads right to left: '!' at its left end ($left_height rows high)," \
            "'-' at its right ($right_height)"
    else
        echo "FAIL: the line's ends are $left_height and $right_height rows high, not those of" \
            "'!' at the left and '-' at the right"
        failures=$((failures + 1))
    fi
fi

sound=silent
[ -z "$source_channels" ] || sound=with-audio
"$check_phone_clip" "$output" "$sound" "$picture" || failures=$((failures + 1))
if [ -n "$levelled" ]; then
    # The integrated loudness of CLIP's sound, in LUFS, as FFmpeg's EBU R128 meter gives it.
    integrated=$(ffmpeg -nostdin -nostats -hide_banner -i "$output" -map 0:a:0 -af ebur128 -f null - 2>&1 |
        awk '/Summary:/ { summary = 1 } summary && $1 == "I:" { print $2 }')
    if awk -v lufs="$integrated" 'BEGIN { exit !(lufs >= -17.5 && lufs <= -14.5) }'; then
        echo "ok: the sound comes out at $integrated LUFS"
    else
        echo "FAIL: the sound comes out at '$integrated' LUFS, not -16 give or take 1.5"
        failures=$((failures + 1))
    fi
    # Each tone's level in the result, through two narrow band-passes around it.
    tone_level() {
        local band="bandpass=f=$1:width_type=q:w=30"
        ffmpeg -nostdin -nostats -i "$output" -map 0:a:0 \
            -af "$band,$band,astats=measure_overall=RMS_level:measure_perchannel=none" -f null - 2>&1 |
            awk '/RMS level dB:/ { level = $NF } END { print level }'
    }
    centre_share=$(for frequency in 500 700 1300 1700; do tone_level $frequency; done |
        awk -v centre="$(tone_level 1000)" '{ others += 10 ^ ($1 / 10) }
            END { printf "%.1f", centre - 10 * log(others) / log(10) }')
    if awk -v share="$centre_share" 'BEGIN { exit !(share >= -2) }'; then
        echo "ok: the centre is $centre_share dB against the four other channels"
    else
        echo "FAIL: the centre is $centre_share dB against the four other channels, below -2"
        failures=$((failures + 1))
    fi
fi
[ -z "$rates" ] ||
    expect "the clip's rates" "$(probe "$output" v r_frame_rate),$(probe "$output" a sample_rate)" \
        "$rates"
exit $((failures > 0))
