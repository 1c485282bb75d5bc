#!/usr/bin/env bash
# Takes the Windows ZIP as a user does and uses the program under Wine, in a fresh prefix and on a
# private Xvfb display: unpacked into a folder whose name has Hebrew letters and spaces, with the
# converter beside tavrin.exe, driven through its window with keys and clicks. Screenshots stay in
# SHOTS for a person to look at.
#   run_app.sh CASE ZIP CONVERTER SHOTS [MORE...]
# CASE is one of:
#   window    the window: titled Tavrin, a client area of 520 × 550, dark, with light text
#   batch     two videos (a Hebrew name with spaces, a camcorder card's 10-bit 4:2:2 00001.MTS)
#             picked in the Windows file chooser, opened by a click on the drop zone; the output folder in the
#             folder chooser, Convert: both become phone clips and the summary box reads in Hebrew
#   damaged   as batch, the file chooser opened by Ctrl+O: a damaged video among them, and the
#             summary box gives its reason in its details
#   close     closing the window mid-batch: the converter is gone within a second of the window,
#             and no unfinished file is left; a file finished before the close is a phone clip
#   kill      ending tavrin.exe the hard way mid-batch (taskkill /f, then SIGKILL): its converter
#             goes with it
#   download  the first start without a converter beside it, against a local HTTPS server (MORE:
#             the ZIP of a build that downloads from it, its port, trust_root.exe): a server the
#             prefix does not trust is refused and leaves nothing beside the program; a download
#             held in its handshake is named for this computer and goes at the close; once the
#             prefix trusts the server's test authority, the verified converter lands beside it
#   drop      videos dragged from an X11 program (MORE: drag_source) onto the window: Wine's XDND
#             bridge carries them to Qt, and the window takes them as a copy
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
case=$1
zip=$(realpath "$2")
converter=$3
shots_dir=$4
shift 4
source "$here/app_session.sh"

# pick_videos HOW VIDEO...: HOW opens the file chooser, "click" on the drop zone or "keys" Ctrl+O.
pick_videos() {
    local how=$1
    shift
    case $how in
        click)
            window_geometry
            xdotool mousemove --sync $((X + WIDTH / 2)) $((Y + 250)) click 1
            ;;
        keys) keys_to "$window" ctrl+o ;;
    esac
    local chooser
    chooser=$(wait_for_new_window "the file chooser" 60)
    echo "file chooser: $(xdotool getwindowname "$chooser")"
    pick_in_file_chooser "$chooser" "$@"
    until_true 30 "the file chooser closing" window_gone_by_id "$chooser"
}

# Whether process PID has ended: gone, or dead and not yet reaped by its parent. A process whose
# command line is read as empty is on its way out, but may still run for a moment.
process_ended() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    stat=${stat##*) }
    [[ ${stat:0:1} == [ZX] ]]
}

window_gone_by_id() {
    ! shown_windows | grep -qx "$1"
}

# From the drop zone, which has the keyboard after the file chooser, Tab leads to the folder button
# and then to Convert.
pick_output_folder() {
    keys_to "$window" Tab space
    local chooser
    chooser=$(wait_for_new_window "the folder chooser" 60)
    echo "folder chooser: $(xdotool getwindowname "$chooser")"
    pick_in_folder_chooser "$chooser" "$1"
    until_true 30 "the folder chooser closing" window_gone_by_id "$chooser"
}

press_convert() {
    keys_to "$window" Tab space
}

# Waits for the summary box, keeps its screenshot as NAME and prints what it says.
summary_box() {
    until_true "$2" "the summary box" window_shown 'סיום המרה קבוצתית'
    local box
    box=$(visible_window 'סיום המרה קבוצתית')
    shot "$1"
    message_box_text "$box" >"$work/summary.txt"
    keys_to "$box" Return
    until_true 30 "the summary box closing" window_gone 'סיום המרה קבוצתית'
    cat "$work/summary.txt"
}

says() {
    grep -qF -- "$2" "$work/summary.txt" || fail "the summary box does not say \"$2\" ($1)"
    echo "ok: the summary box says \"$2\""
}

# A batch that runs long enough to be stopped: the converter has started writing its hidden file.
start_long_batch() {
    local inputs="$work/שיעורים ארוכים"
    mkdir -p "$inputs" "$output"
    [ -f "$work/long.mp4" ] || make_clip "$work/long.mp4" long 600
    cp "$work/long.mp4" "$inputs/שיעור 1.mp4"
    cp "$work/long.mp4" "$inputs/שיעור 2.mp4"
    pick_videos keys "$inputs/שיעור 1.mp4" "$inputs/שיעור 2.mp4"
    pick_output_folder "$output"
    press_convert
    until_true 120 "the converter running" some_running ffmpeg.exe
    until_true 60 "the converter writing its hidden file" writing_hidden_file
}

writing_hidden_file() {
    local file
    for file in "$output"/.tavrin-*.mp4; do
        [ -s "$file" ] && return 0
    done
    return 1
}

output="$work/לטלפון שלי"
case $case in
    window)
        start_session "$zip" "$shots_dir"
        cp "$converter" "$program_dir/ffmpeg.exe"
        start_program
        window_geometry
        failures=0
        # The window may still be painting its first frame: the background is waited for.
        corner() {
            import -window "$window" "$shots/windows-start.png"
            [ "$(convert "$shots/windows-start.png" -format '%[hex:p{2,2}]' info:)" = 12131A ]
        }
        until_true 60 "the dark background" corner
        echo "window $window: ${WIDTH}x${HEIGHT}, screenshot $shots/windows-start.png"
        if [ "$WIDTH" != 520 ] || [ "$HEIGHT" != 550 ]; then
            echo "FAIL: the client area is ${WIDTH}x${HEIGHT}, not 520x550"
            failures=1
        fi
        # The white title and the light texts draw somewhere in the upper part of the window.
        light=$(convert "$shots/windows-start.png" -crop 520x120+0+0 -threshold 80% \
            -format '%[fx:mean*w*h]' info:)
        [ "${light%.*}" -gt 50 ] || { echo "FAIL: no light text in the upper part"; failures=1; }
        [ $failures -eq 0 ] || exit 1
        ;;
    batch | damaged)
        start_session "$zip" "$shots_dir"
        cp "$converter" "$program_dir/ffmpeg.exe"
        inputs="$work/סרטונים מהטלפון"
        mkdir -p "$inputs" "$output"
        make_clip "$inputs/שיעור ראשון בגליל.mp4" short
        if [ "$case" = batch ]; then
            make_clip "$inputs/00001.MTS" camera_422
            picked=("$inputs/שיעור ראשון בגליל.mp4" "$inputs/00001.MTS")
        else
            # The start of a clip whose index comes at its end.
            head -c 30000 "$inputs/שיעור ראשון בגליל.mp4" >"$inputs/פגום.mp4"
            picked=("$inputs/פגום.mp4" "$inputs/שיעור ראשון בגליל.mp4")
        fi
        start_program
        shot "windows-$case-start"
        # The drop zone is the way most users pick their videos; Ctrl+O is there too.
        if [ "$case" = batch ]; then
            pick_videos click "${picked[@]}"
        else
            pick_videos keys "${picked[@]}"
        fi
        shot "windows-$case-picked"
        pick_output_folder "$output"
        press_convert
        summary_box "windows-$case-summary" 600
        says "its button" "אישור"
        check_phone_clip "$output/שיעור ראשון בגליל_nokia.mp4"
        if [ "$case" = batch ]; then
            says "all converted" "התהליך הסתיים בהצלחה!"
            says "the count" "הומרו: 2 מתוך 2 סרטונים."
            check_phone_clip "$output/00001_nokia.mp4"
            expected=$'00001_nokia.mp4\nשיעור ראשון בגליל_nokia.mp4'
        else
            says "one failed" "ההמרה הסתיימה עם שגיאות."
            says "the count" "הומר: סרטון אחד מתוך 2."
            says "its details button" "הצג פרטים..."
            # The details: the file's name and the converter's own line that says why.
            grep -E '^פגום\.mp4: .*Invalid data found when processing input' "$work/summary.txt" ||
                fail "the details do not give the damaged file's reason"
            expected='שיעור ראשון בגליל_nokia.mp4'
        fi
        [ "$(files_in "$output")" = "$expected" ] ||
            fail "the output folder holds: $(files_in "$output" | tr '\n' ' ')"
        ;;
    close)
        start_session "$zip" "$shots_dir"
        cp "$converter" "$program_dir/ffmpeg.exe"
        start_program
        start_long_batch
        shot windows-close-converting
        # Each file converts for half a minute, so a converter still runs at the close that comes
        # right after this look: the first file's, or, should that have just ended, the second's.
        some_running ffmpeg.exe || fail "no converter running just before the close"
        keys_to "$window" alt+F4
        until_true 60 "the window closing" window_gone '^Tavrin$'
        # The window goes first; the converter must follow within a second.
        until_true 1 "the converter ending with the window" none_running ffmpeg.exe
        until_true 60 "tavrin.exe ending" none_running tavrin.exe
        # A file finished before the close stays a whole phone clip; the one being converted
        # leaves nothing, neither its result nor its hidden file.
        left=$(files_in "$output")
        case $left in
            '') ;;
            'שיעור 1_nokia.mp4') check_phone_clip "$output/$left" ;;
            *) fail "left in the output folder: $(tr '\n' ' ' <<<"$left")" ;;
        esac
        echo "ok: the converter ended with the window and left nothing unfinished behind" \
            "(finished before the close: ${left:-none})"
        ;;
    kill)
        start_session "$zip" "$shots_dir"
        cp "$converter" "$program_dir/ffmpeg.exe"
        for how in taskkill sigkill; do
            output="$work/לטלפון $how"
            start_program
            start_long_batch
            converting=$(windows_processes ffmpeg.exe)
            case $how in
                taskkill) wine taskkill /f /im tavrin.exe ;;
                sigkill) kill -KILL $(windows_processes tavrin.exe) ;;
            esac
            until_true 60 "tavrin.exe ending ($how)" none_running tavrin.exe
            until_true 30 "the converter ending with tavrin.exe ($how)" none_running ffmpeg.exe
            for pid in $converting; do
                until_true 10 "converter process $pid ending with tavrin.exe ($how)" \
                    process_ended "$pid"
            done
            wait "$program" 2>/dev/null || true
            echo "ok: ended by $how, its converter went with it"
        done
        ;;
    download)
        download_zip=$1
        port=$2
        trust_root=$3
        start_session "$download_zip" "$shots_dir"
        serve_converter "$converter" "$port"
        packed=$(files_in "$program_dir")
        unchanged() { [ "$(files_in "$program_dir")" = "$packed" ]; }
        part_beside_program() {
            local part
            for part in "$program_dir"/ffmpeg.exe.*.part; do
                [ -f "$part" ] && echo "${part##*/}" && return 0
            done
            return 1
        }

        # Untrusted: the download's unfinished file lies beside the program from before it
        # connects until the download is given up, and then goes with nothing in its place.
        start_program
        until_true 120 "the program connecting to the server" \
            grep -q 'before SSL initialization' "$server/log"
        until_true 60 "nothing left beside the program after the refused download" unchanged
        close_program
        ! grep -q '^FILE:' "$server/log" ||
            fail "the converter was served to a program that should not trust the server"
        unchanged ||
            fail "beside the program after the refused download: $(files_in "$program_dir" | tr '\n' ' ')"
        echo "the server's view of the refused connection:"
        sed -n '/before SSL initialization/,$p' "$server/log" | tail -n 4
        echo "ok: an untrusted server was refused and left nothing beside the program"

        # A server held still keeps the download in its handshake: its unfinished file beside the
        # program is named for this computer (its host name, then its machine id's digest) and
        # this process, so that a sweep from another computer sharing the folder leaves it alone.
        kill -STOP "$https_server"
        start_program
        until_true 120 "the held download's unfinished file beside the program" part_beside_program
        part=$(part_beside_program)
        computer='[a-z0-9]+(-[a-z0-9]+)*-[0-9a-f]{8}'
        [[ $part =~ ^ffmpeg\.exe\.$computer-[1-9][0-9]*-[A-Za-z0-9]+\.part$ ]] ||
            fail "the held download's unfinished file is named $part, without its computer"
        close_program
        kill -CONT "$https_server"
        unchanged || fail "beside the program after closing during the download:" \
            "$(files_in "$program_dir" | tr '\n' ' ')"
        echo "ok: the unfinished download was named $part, and went with the program"

        # Trusted inside this prefix only: the verified converter lands beside the program.
        trust_test_authority "$trust_root"
        start_program
        until_true 300 "the converter beside the program" test -f "$program_dir/ffmpeg.exe"
        shot windows-downloaded
        grep -q '^FILE:ffmpeg.exe' "$server/log" || fail "the server did not serve the converter"
        [ "$(sha256sum "$program_dir/ffmpeg.exe" | cut -d' ' -f1)" = "$digest" ] ||
            fail "the converter beside the program is not the pinned one"
        until_true 60 "nothing but the converter added beside the program" \
            test "$(files_in "$program_dir")" = "$(printf '%s\nffmpeg.exe' "$packed" | LC_ALL=C sort)"
        close_program
        echo "ok: the verified converter was put beside the program, and nothing else"
        ;;
    drop)
        drag_source=$1
        start_session "$zip" "$shots_dir"
        cp "$converter" "$program_dir/ffmpeg.exe"
        inputs="$work/גרירה מתיקייה"
        mkdir -p "$inputs"
        make_clip "$inputs/הרצאה ראשונה.mp4" short
        make_clip "$inputs/הרצאה שנייה.mp4" short
        start_program
        window_geometry
        "$drag_source" 800 100 "$inputs/הרצאה ראשונה.mp4" "$inputs/הרצאה שנייה.mp4" \
            >"$work/drag.log" 2>&1 &
        source_program=$!
        stop_drag_source() { kill "$source_program" 2>/dev/null; }
        session_cleanup_hooks+=(stop_drag_source)
        until_true 30 "the drag source showing" grep -qx shown "$work/drag.log"
        xdotool mousemove --sync 840 140 mousedown 1
        until_true 10 "the drag starting" grep -qx dragging "$work/drag.log"
        # Through the window's edge into the drop zone, in steps, as a hand moves. Not a step to
        # where the pointer already is: xdotool would wait 15 s there for a move that never comes.
        for step in $(seq 1 10); do
            xdotool mousemove --sync $((840 - step * (840 - X - 260) / 10)) \
                $((140 + step * (Y + 250 - 140) / 10))
        done
        # The source tells the window no new position until the window has answered the last one,
        # and drops the moves made meanwhile. On a busy machine tavrin.exe may answer where the
        # pointer came in over its edge (Wine fetches the dragged files first) only after the last
        # step, and would judge the drag there for good were the pointer to stand still; a hand
        # does not. So the pointer goes on a pixel to and fro in the zone until the window accepts.
        nudge=0
        accepted_in_zone() {
            grep -qx accepted "$work/drag.log" && return 0
            nudge=$((1 - nudge))
            xdotool mousemove --sync $((X + 260 + nudge)) $((Y + 250 + nudge))
            return 1
        }
        until_true 30 "the window accepting the drag" accepted_in_zone
        xdotool mouseup 1
        until_true 30 "the drag ending" grep -qxE 'copy|move|link|ignored' "$work/drag.log"
        shot windows-drop-dropped
        cat "$work/drag.log"
        grep -qx copy "$work/drag.log" || fail "the window did not take the drop"
        echo "ok: the window took the drop"
        ;;
    *)
        echo "no case $case"
        exit 2
        ;;
esac
echo "every check held"
