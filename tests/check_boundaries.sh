#!/usr/bin/env bash
# Fails when a library reaches across its boundary: conversion includes nothing of app or dnd and
# nothing that draws, and holds no text for the user (Hebrew); dnd includes nothing of conversion
# or app; threads, which both use, includes none of them; the window's view model, and the app's
# headers it includes, include no Qt header beyond Qt Core (given as the folder of its headers), so
# that what the window shows is worked out without a widget. What differs from one system to the
# next lives in platform, behind its headers: the platform code includes none of the libraries that
# use it, conversion none of the desktop's part, and nothing outside platform asks which system it
# is built for, but for the conditionals listed below. The link lines keep the Qt modules apart;
# this keeps the project's own headers apart.
set -euo pipefail
export LC_ALL=C.UTF-8
qt_core_headers=$2
cd "$1/src"
status=0
report() {
    local why=$1 hits=$2
    if [ -n "$hits" ]; then
        echo "$why:"
        echo "$hits"
        status=1
    fi
}
forbid() {
    local places=$1 pattern=$2 why=$3
    # shellcheck disable=SC2086 # several places, split on purpose
    report "$why" "$(grep -rnP "$pattern" $places || true)"
}
forbid conversion '^\s*#\s*include\s*[<"](app|dnd)/' "conversion includes app or dnd"
forbid conversion '^\s*#\s*include\s*<(QtWidgets|QtGui)/' "conversion includes a drawing module"
forbid conversion '[\x{0590}-\x{05FF}]' "conversion holds text for the user"
forbid dnd '^\s*#\s*include\s*[<"](app|conversion)/' "dnd includes app or conversion"
forbid threads '^\s*#\s*include\s*[<"](app|conversion|dnd)/' "threads includes another library"
forbid threads '^\s*#\s*include\s*<(QtWidgets|QtGui)/' "threads includes a drawing module"

# The view model's files and, one after another, the app headers they include.
view_model=(app/window_view_model.h app/window_view_model.cpp)
for ((i = 0; i < ${#view_model[@]}; ++i)); do
    while read -r header; do
        [[ " ${view_model[*]} " == *" $header "* ]] || view_model+=("$header")
    done < <(grep -hoP '^\s*#\s*include\s*"\Kapp/[^"]+' "${view_model[$i]}")
done
for file in "${view_model[@]}"; do
    while read -r header; do
        if [ ! -e "$qt_core_headers/${header#QtCore/}" ]; then
            echo "the view model includes more of Qt than Qt Core: $file: <$header>"
            status=1
        fi
    done < <(grep -hoP '^\s*#\s*include\s*<\KQ[^>]*' "$file")
done

# The headers of platform's desktop part, tavrin_platform_desktop, which links Qt Widgets.
desktop_headers='desktop_hooks|program_exit|window_icon'
forbid platform '^\s*#\s*include\s*[<"](app|conversion|dnd)/' "platform includes a library that uses it"
forbid conversion "^\\s*#\\s*include\\s*[<\"]platform/($desktop_headers)\\.h" \
    "conversion includes the desktop's part of platform"
forbid 'app conversion dnd threads' '^\s*#\s*include\s*[<"]platform/\w+/' \
    "a system's own code is reached past the headers of platform"

# The folders of platform that belong to no system: portable code goes through Qt and standard C++
# alone, and none's stand-ins ask nothing. A C header (<signal.h>, <unistd.h>, <windows.h>) is
# some system's own.
forbid 'platform/portable platform/none' '^\s*#\s*include\s*<[^>]+\.h>' \
    "platform code of no system in particular includes a system's header"

# Where a library itself takes a different road on some systems, which is no matter of platform:
# the folder walk's POSIX listing, which the platform's CMake file chooses, comes from getdents64
# on Linux instead of readdir. "file macro" each.
allowed_conditionals=(
    "dnd/folder_scan_posix.cpp Q_OS_LINUX"
)
conditionals=$(grep -rnP '^\s*#\s*(if|ifdef|ifndef|elif)\b.*\b(Q_OS_\w+|_WIN32|_WIN64|WIN32|__linux__|__unix__|__APPLE__)\b' \
    --exclude-dir=platform . | sed 's|^\./||' || true)
for allowed in "${allowed_conditionals[@]}"; do
    read -r file macro <<<"$allowed"
    conditionals=$(grep -vP "^\\Q$file\\E:\\d+:.*\\b$macro\\b" <<<"$conditionals" || true)
done
report "a system asked for outside platform" "$conditionals"

[ "$status" -eq 0 ] && echo "the libraries keep their boundaries"
exit "$status"
