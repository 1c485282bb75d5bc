; Tavrin's setup for Windows, in Hebrew. It installs for the current user alone, without asking for
; administrator rights, into the user's own programs folder: the program downloads its converter
; beside tavrin.exe on its first start, which a folder under "Program Files" would refuse for good.
; make_setup.sh builds it, defining VERSION (x.y.z), FILES (the folder of tavrin.exe, as the ZIP
; holds it), ICON, UNINSTALL_LIST (an include that removes exactly those files) and OUTFILE.

Unicode true
; tavrin.exe is a 64-bit program, so a 64-bit setup loses no one.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include nsDialogs.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tavrin"
; A newer setup runs the installed version's uninstaller with this option before it puts its own
; files in place, so that files the newer version no longer has go too. The uninstaller then
; leaves the converter, the shortcuts and the registry entry. Every version's uninstaller must keep
; answering to it.
!define UPGRADE_OPTION "/UPGRADE"
; The program's own executable: Windows keeps a running program's file from being written, which is
; how a setup tells that Tavrin runs from the folder it would change.
!define PROGRAM "tavrin.exe"

Name "Tavrin"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Tavrin"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Tavrin ${VERSION}"

Var DesktopShortcut
Var DesktopShortcutBox

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING

; The folder stays on a line of its own, kept left to right: a path in a right-to-left paragraph,
; the user's Hebrew name in it, would otherwise come out in pieces.
!define MUI_WELCOMEPAGE_TEXT "אשף זה יתקין את Tavrin עבורך בלבד, ללא הרשאות מנהל, בתיקייה:$\r$\n${U+202A}$INSTDIR${U+202C}$\r$\n$\r$\nבהפעלה הראשונה Tavrin יוריד לאותה תיקייה את ממיר הווידאו שלו, ffmpeg.$\r$\n$\r$\n$_CLICK"
!insertmacro MUI_PAGE_WELCOME
Page custom ShortcutsPage ShortcutsPageLeave
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\${PROGRAM}"
!define MUI_FINISHPAGE_RUN_TEXT "&הפעל את Tavrin עכשיו"
!insertmacro MUI_PAGE_FINISH

!define MUI_UNCONFIRMPAGE_TEXT_TOP "Tavrin וממיר הווידאו שהוריד יוסרו מהתיקייה שלהלן. הסרטונים שלך והסרטונים שהומרו יישארו במקומם. $_CLICK"
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "Hebrew"
; NSIS's Hebrew file puts the button's access key marker after the word, where it shows as is.
LangString ^CloseBtn ${LANG_HEBREW} "&סגור"

VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_HEBREW} ProductName "Tavrin"
VIAddVersionKey /LANG=${LANG_HEBREW} CompanyName "Tavrin"
VIAddVersionKey /LANG=${LANG_HEBREW} FileDescription "התקנת Tavrin"
VIAddVersionKey /LANG=${LANG_HEBREW} FileVersion "${VERSION}"
VIAddVersionKey /LANG=${LANG_HEBREW} ProductVersion "${VERSION}"
VIAddVersionKey /LANG=${LANG_HEBREW} LegalCopyright "Tavrin"

; Waits, with the user, until Tavrin no longer runs from the install folder; quits when the user
; gives up, and at once in quiet mode, before anything has been changed.
!macro REFUSE_WHILE_RUNNING PREFIX WHAT
    Function ${PREFIX}RefuseWhileRunning
        ${Do}
            ${IfNot} ${FileExists} "$INSTDIR\${PROGRAM}"
                Return
            ${EndIf}
            ClearErrors
            FileOpen $0 "$INSTDIR\${PROGRAM}" a
            ${IfNot} ${Errors}
                FileClose $0
                Return
            ${EndIf}
            MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Tavrin פתוח כעת, ואי אפשר ${WHAT} אותו בזמן שהוא פועל.$\r$\n$\r$\nסגור את החלון של Tavrin ונסה שוב." /SD IDCANCEL IDRETRY retry
            SetErrorLevel 2
            Quit
            retry:
        ${Loop}
    FunctionEnd
!macroend
!insertmacro REFUSE_WHILE_RUNNING "" "לעדכן"
!insertmacro REFUSE_WHILE_RUNNING "un." "להסיר"

Function .onInit
    SetShellVarContext current
    ; A new install offers the desktop shortcut; an upgrade keeps the user's earlier choice.
    ${If} ${FileExists} "$INSTDIR\uninstall.exe"
    ${AndIfNot} ${FileExists} "$DESKTOP\Tavrin.lnk"
        StrCpy $DesktopShortcut ${BST_UNCHECKED}
    ${Else}
        StrCpy $DesktopShortcut ${BST_CHECKED}
    ${EndIf}
    Call RefuseWhileRunning
FunctionEnd

Function ShortcutsPage
    !insertmacro MUI_HEADER_TEXT "קיצורי דרך" "היכן תמצא את Tavrin אחרי ההתקנה."
    nsDialogs::Create 1018
    Pop $0
    nsDialogs::SetRTL $(^RTL)
    ${NSD_CreateLabel} 0 0 100% 24u "Tavrin יופיע בתפריט 'התחל'. אפשר להוסיף לו גם קיצור דרך על שולחן העבודה:"
    Pop $0
    ${NSD_CreateCheckbox} 0 30u 100% 12u "צור קיצור דרך על שולחן העבודה"
    Pop $DesktopShortcutBox
    ${NSD_SetState} $DesktopShortcutBox $DesktopShortcut
    nsDialogs::Show
FunctionEnd

Function ShortcutsPageLeave
    ${NSD_GetState} $DesktopShortcutBox $DesktopShortcut
FunctionEnd

Section
    Call RefuseWhileRunning
    ${If} ${FileExists} "$INSTDIR\uninstall.exe"
        ExecWait '"$INSTDIR\uninstall.exe" /S ${UPGRADE_OPTION} _?=$INSTDIR' $0
        ${If} $0 != 0
            MessageBox MB_OK|MB_ICONSTOP "לא ניתן היה להסיר את הגרסה הקודמת של Tavrin (קוד $0)." /SD IDOK
            Abort
        ${EndIf}
    ${EndIf}

    SetOutPath "$INSTDIR"
    File /r "${FILES}\*"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateShortcut "$SMPROGRAMS\Tavrin.lnk" "$INSTDIR\${PROGRAM}"
    ${If} $DesktopShortcut == ${BST_CHECKED}
        CreateShortcut "$DESKTOP\Tavrin.lnk" "$INSTDIR\${PROGRAM}"
    ${Else}
        Delete "$DESKTOP\Tavrin.lnk"
    ${EndIf}

    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Tavrin"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Tavrin"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\${PROGRAM},0"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

Function un.onInit
    SetShellVarContext current
FunctionEnd

Section Uninstall
    Call un.RefuseWhileRunning
    !include "${UNINSTALL_LIST}"
    ${un.GetParameters} $0
    ClearErrors
    ${un.GetOptions} $0 "${UPGRADE_OPTION}" $1
    ${If} ${Errors}
        Delete "$INSTDIR\ffmpeg.exe"
        ; A download cut short leaves its unfinished file, named after the converter.
        Delete "$INSTDIR\ffmpeg.exe.*.part"
        Delete "$SMPROGRAMS\Tavrin.lnk"
        Delete "$DESKTOP\Tavrin.lnk"
        DeleteRegKey HKCU "${UNINSTALL_KEY}"
        Delete "$INSTDIR\uninstall.exe"
        RMDir "$INSTDIR"
    ${EndIf}
SectionEnd
