#!/usr/bin/env bash
# Takes Tavrin's setup as a user of a Hebrew Windows does, under Wine: in a fresh prefix set to
# Hebrew whose user has a Hebrew name with a space, on a private Xvfb display, one path through it:
#   - installed quietly (/S): the ZIP's files and the uninstaller in the user's own programs folder,
#     the Start-menu and desktop shortcuts, the entry in the installed programs under the current
#     user alone;
#   - Tavrin started from its Start-menu shortcut: its window opens, and the converter it downloads
#     from a local HTTPS server lands beside it;
#   - a setup started while Tavrin runs: quietly it gives up and changes nothing; with its pages it
#     says so, goes on once Tavrin is closed, and through its Hebrew pages upgrades in place, keeps
#     the converter and starts Tavrin from its last page;
#   - an older version installed over it and this one again: the files that only the older one had
#     go, the converter stays, and a desktop shortcut the user removed stays away;
#   - uninstalled quietly: nothing of ours is left, a stale unfinished download included, and a
#     result the user saved into that folder stays.
# Screenshots of the setup's pages stay in SHOTS.
#   run_setup.sh ZIP SETUP CONVERTER PORT TRUST_ROOT WINDOW_TEXTS SHOTS
# ZIP and SETUP come from one build, which downloads its converter from 127.0.0.1:PORT.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
zip=$(realpath "$1")
setup=$(realpath "$2")
converter=$3
port=$4
trust_root=$5
window_texts=$6
shots_dir=$7
source "$here/app_session.sh"
for tool in localedef wrestool makensis; do
    command -v $tool >/dev/null || fail "$tool is missing: see scripts/packages.sh"
done

# A Windows set to Hebrew: its ANSI code page then holds the user's Hebrew name, which a shortcut
# keeps in that code page, and Wine's own buttons speak Hebrew. Debian builds only the locales a
# machine asks for, so this one is built here, for this test alone. The test's shell stays in its
# own locale, which knows nothing of this folder, and says so on its error output.
mkdir -p "$work/locale"
localedef -i he_IL -f UTF-8 "$work/locale/he_IL.UTF-8"
export LOCPATH=$work/locale
export LC_ALL=he_IL.UTF-8 2>/dev/null
user='משה כהן'
export USER=$user LOGNAME=$user
start_desktop "$shots_dir"
# The face of the setup's pages and boxes is Tahoma, whose Wine copy has no Hebrew letters, where
# Windows' has them; asked for them, Wine takes a face that has nothing else. Wine is told to draw
# that face with DejaVu Sans, which has both, so that the screenshots read as on Windows.
for face in 'MS Shell Dlg' 'MS Shell Dlg 2' Tahoma; do
    wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\FontSubstitutes' /v "$face" \
        /d 'DejaVu Sans' /f >/dev/null
done

profile="$WINEPREFIX/drive_c/users/$user"
[ -d "$profile" ] || fail "the prefix's user is not $user: $(ls "$WINEPREFIX/drive_c/users")"
install="$profile/AppData/Local/Programs/Tavrin"
start_menu_shortcut="$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Tavrin.lnk"
desktop_shortcut="$profile/Desktop/Tavrin.lnk"
entry='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavrin'

c_path() {
    local path=${1#"$WINEPREFIX/drive_c/"}
    printf 'C:\\%s' "${path//\//\\}"
}

# The files the ZIP holds beside its tavrin.exe, and the version its setup carries.
mkdir -p "$work/zip"
(cd "$work/zip" && cmake -E tar xf "$zip")
zip_dir=$(dirname "$(find "$work/zip" -name tavrin.exe)")
version=$(wrestool -x --raw --type=16 "$setup" | iconv -f UTF-16LE -t UTF-8 -c | tr -c '[:print:]' ' ' |
    tr -s ' ' | sed -n 's/.*ProductVersion \([0-9.]*\).*/\1/p')
[ -n "$version" ] || fail "the setup carries no ProductVersion"

# installed_files [EXTRA...]: the install folder holds the ZIP's files, the uninstaller and EXTRA.
installed_files() {
    local expected
    expected=$( (files_in "$zip_dir"; printf '%s\n' uninstall.exe "$@") | LC_ALL=C sort)
    [ "$(files_in "$install")" = "$expected" ]
}

check_installed_files() {
    installed_files "$@" ||
        fail "the install folder holds: $(files_in "$install" | tr '\n' ' ')"
    cmp -s "$zip_dir/tavrin.exe" "$install/tavrin.exe" || fail "tavrin.exe is not the ZIP's"
}

converter_kept() {
    [ "$(sha256sum "$install/ffmpeg.exe" | cut -d' ' -f1)" = "$digest" ] ||
        fail "the converter beside the installed program is gone or changed"
}

# The entry in the installed programs, as "name"="value" lines.
registry_entry() {
    wine reg export "$entry" "$work/entry.reg" /y >/dev/null 2>&1 || return 1
    iconv -f UTF-16 -t UTF-8 "$work/entry.reg" | tr -d '\r'
}

check_registry_entry() {
    local version=$1 text line backslashed
    text=$(registry_entry) || fail "no $entry"
    backslashed=$(c_path "$install" | sed 's/\\/\\\\/g')
    for line in '"DisplayName"="Tavrin"' "\"DisplayVersion\"=\"$version\"" '"Publisher"="Tavrin"' \
        "\"DisplayIcon\"=\"$backslashed\\\\tavrin.exe,0\"" \
        "\"InstallLocation\"=\"$backslashed\"" \
        "\"UninstallString\"=\"\\\"$backslashed\\\\uninstall.exe\\\"\"" \
        "\"QuietUninstallString\"=\"\\\"$backslashed\\\\uninstall.exe\\\" /S\"" \
        '"NoModify"=dword:00000001' '"NoRepair"=dword:00000001'; do
        grep -qxF -- "$line" <<<"$text" || fail "the registry entry lacks $line; it holds: $text"
    done
    # The size Windows shows, in KiB: at least what the program's files take.
    local size
    size=$(sed -n 's/^"EstimatedSize"=dword://p' <<<"$text")
    [ -n "$size" ] || fail "the registry entry gives no size"
    ((16#$size * 1024 >= $(du -sb "$zip_dir" | cut -f1))) ||
        fail "the registry entry gives a size of $((16#$size)) KiB"
    # Machine-wide entries need an administrator: there must be none.
    ! wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavrin' \
        >/dev/null 2>&1 || fail "the setup registered Tavrin for the whole machine"
    echo "ok: the installed programs list Tavrin $version under the current user"
}

# Whether the setup's window (or its message box) says TEXT. Its title is "התקנת Tavrin", with
# what the page does after it on some pages.
setup_says() {
    wine "$window_texts" "התקנת Tavrin" 2>/dev/null | grep -qF -- "$1"
}

setup_window() {
    visible_window '^התקנת Tavrin'
}

ended() {
    ! kill -0 "$1" 2>/dev/null
}

quiet_setup() {
    local status=0
    wine "$1" /S || status=$?
    [ $status -eq 0 ] || fail "the quiet setup $(basename "$1") ended with status $status"
}

serve_converter "$converter" "$port"
trust_test_authority "$trust_root"

# A new install, quietly.
quiet_setup "$setup"
check_installed_files
[ -f "$start_menu_shortcut" ] || fail "no Start-menu shortcut at $start_menu_shortcut"
[ -f "$desktop_shortcut" ] || fail "no desktop shortcut at $desktop_shortcut"
check_registry_entry "$version"
echo "ok: installed into $(c_path "$install") with its shortcuts"

# Started from the Start menu, as users start it: the converter comes beside it.
wine start "$(c_path "$start_menu_shortcut")"
until_true 120 "Tavrin's window, started from the Start-menu shortcut" window_shown '^Tavrin$'
window=$(visible_window '^Tavrin$')
until_true 300 "the converter beside the installed program" test -f "$install/ffmpeg.exe"
until_true 60 "nothing but the converter added beside the installed program" \
    installed_files ffmpeg.exe
converter_kept
shot windows-setup-installed-program
echo "ok: the Start-menu shortcut started Tavrin, and the converter landed beside it"

# A setup while Tavrin runs: quietly, it gives up before it changes anything.
before=$(cd "$install" && find . -type f -printf '%P %s %T@\n' | LC_ALL=C sort)
status=0
wine "$setup" /S || status=$?
[ $status -eq 2 ] || fail "a quiet setup while Tavrin runs ended with status $status, not 2"
[ "$(cd "$install" && find . -type f -printf '%P %s %T@\n' | LC_ALL=C sort)" = "$before" ] ||
    fail "a quiet setup while Tavrin runs changed the install folder"
echo "ok: a quiet setup while Tavrin runs gave up and changed nothing"

# With its pages it says so, and goes on once Tavrin is closed.
wine "$setup" >"$work/setup.log" 2>&1 &
setup_program=$!
until_true 60 "the setup saying that Tavrin runs" setup_says "Tavrin פתוח כעת"
shot windows-setup-while-running
close_program
# On a busy machine Wine may hold tavrin.exe's file for a moment after its end, and the setup, told
# to try again, asks once more: as a user does, Retry is pressed again on each new question.
answered_question=
retried_until_welcome() {
    setup_says "ברוכים הבאים לאשף ההתקנה של Tavrin" && return 0
    local question
    question=$(setup_window)
    if [ -n "$question" ] && [ "$question" != "$answered_question" ] &&
        setup_says "Tavrin פתוח כעת"; then
        answered_question=$question
        keys_to "$question" Return
    fi
    return 1
}
until_true 60 "the welcome page" retried_until_welcome
setup_says "$(c_path "$install")" || fail "the welcome page does not name the install folder"
shot windows-setup-welcome
keys_to "$(setup_window)" Return
until_true 60 "the shortcuts page" setup_says "צור קיצור דרך על שולחן העבודה"
shot windows-setup-shortcuts
keys_to "$(setup_window)" Return
until_true 120 "the last page" setup_says "Tavrin הותקן בהצלחה"
shot windows-setup-finished
# Its last page starts Tavrin, as its ticked box says.
keys_to "$(setup_window)" Return
until_true 60 "the setup ending" ended "$setup_program"
until_true 120 "Tavrin started by the setup's last page" window_shown '^Tavrin$'
window=$(visible_window '^Tavrin$')
check_installed_files ffmpeg.exe
converter_kept
[ -f "$desktop_shortcut" ] || fail "the upgrade lost the desktop shortcut"
close_program
echo "ok: the setup waited for Tavrin to close, upgraded it in place and kept the converter"

# An older version over it, and this one again: what only the older one had goes. The user has
# removed the desktop shortcut meanwhile, and no upgrade brings it back.
mv "$desktop_shortcut" "$work/Tavrin.lnk"
older="$work/older"
cp -r "$zip_dir" "$older"
echo retired >"$older/retired.dll"
mkdir "$older/retired"
echo retired >"$older/retired/plugin.dll"
wrestool -x --type=14 "$zip_dir/tavrin.exe" >"$work/tavrin.ico"
bash "$here/../../packaging/windows/make_setup.sh" "$older" 0.0.1 "$work/tavrin.ico" \
    "$work/older-setup.exe" >/dev/null
quiet_setup "$work/older-setup.exe"
[ -f "$install/retired.dll" ] || fail "the older version did not install"
check_registry_entry 0.0.1
quiet_setup "$setup"
check_installed_files ffmpeg.exe
converter_kept
check_registry_entry "$version"
[ ! -e "$desktop_shortcut" ] || fail "an upgrade brought back the desktop shortcut the user removed"
mv "$work/Tavrin.lnk" "$desktop_shortcut"
echo "ok: the newer version replaced the older one's files and kept the converter"

# Uninstalled quietly, with a download cut short beside the program, from before and after the
# unfinished file's name came to carry the computer's name, and a result the user saved there.
touch "$install/ffmpeg.exe.4242-Ab12Cd.part" "$install/ffmpeg.exe.laptop-4242-Ab12Cd.part"
cp "$converter" "$install/הסרטון שלי_nokia.mp4"
kept=$(sha256sum "$install/הסרטון שלי_nokia.mp4")
wine "$install/uninstall.exe" /S
# The uninstaller runs on from a copy of itself, so that it can remove its own file.
until_true 60 "the uninstaller removing itself" test ! -e "$install/uninstall.exe"
until_true 60 "the uninstaller ending" none_running un.exe
[ "$(files_in "$install")" = 'הסרטון שלי_nokia.mp4' ] ||
    fail "left in the install folder: $(files_in "$install" | tr '\n' ' ')"
[ "$(sha256sum "$install/הסרטון שלי_nokia.mp4")" = "$kept" ] || fail "the user's result changed"
[ ! -e "$start_menu_shortcut" ] || fail "the Start-menu shortcut is left"
[ ! -e "$desktop_shortcut" ] || fail "the desktop shortcut is left"
! registry_entry >/dev/null || fail "the entry in the installed programs is left"
echo "ok: uninstalled, nothing of Tavrin's is left, and the user's result stays"
echo "every check held"
