#!/usr/bin/env bash
# Fails when a library reaches across its boundary: conversion includes nothing of app or dnd and
# nothing that draws, and holds no text for the user (Hebrew); dnd includes nothing of conversion
# or app; threads, which both use, includes none of them; the window's view model, and the app's
# headers it includes, include no Qt header beyond Qt Core (given as the folder of its headers), so
# that what the window shows is worked out without a widget. The link lines keep the Qt modules
# apart; this keeps the project's own headers apart.
set -euo pipefail
export LC_ALL=C.UTF-8
qt_core_headers=$2
cd "$1/src"
status=0
forbid() {
    local folder=$1 pattern=$2 why=$3 hits
    if hits=$(grep -rnP "$pattern" "$folder"); then
        echo "$why:"
        echo "$hits"
        status=1
    fi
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
[ "$status" -eq 0 ] && echo "the libraries keep their boundaries"
exit "$status"
