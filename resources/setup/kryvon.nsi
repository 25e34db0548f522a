; Kryvon's setup for Windows: kryvon-VERSION-setup.exe, built by
; scripts/package.sh with makensis (Debian: nsis), beside the release zip.
;
;   makensis -INPUTCHARSET UTF8 -DVERSION=1.0.1.0 -DSTAGE=folder -DICON=kryvon.ico
;            -DOUTFILE=kryvon-1.0.1.0-setup.exe kryvon.nsi
;
; STAGE holds kryvon.exe, kvn.exe and LIESMICH.txt as the zip has them, and
; LIESMICH-setup.txt (the same text in UTF-8 with a byte order mark) for the
; notice page. Per user and without administrator rights: everything goes
; into the user's own profile and HKCU. /S installs silently with the
; defaults, /D= names the folder; the uninstaller takes /S as well.

Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel user
ManifestSupportedOS all
ManifestDPIAware true

!include MUI2.nsh
!include FileFunc.nsh
!include WordFunc.nsh
!include LogicLib.nsh
!include Sections.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Kryvon"
!define CLASSES "Software\Classes"
!define PROGID "Kryvon.Archiv"
!define SHCNE_ASSOCCHANGED 0x08000000

Name "Kryvon"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Kryvon"
; Over an installed Kryvon: its folder.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Kryvon ${VERSION}"
ShowInstDetails show
ShowUninstDetails show

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_SMALLDESC
!define MUI_FINISHPAGE_RUN "$INSTDIR\kryvon.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Kryvon starten"

!insertmacro MUI_PAGE_WELCOME
; LIESMICH, with what the program is not, in place of a licence.
!define MUI_PAGE_HEADER_TEXT "Hinweise zu Kryvon"
!define MUI_PAGE_HEADER_SUBTEXT "Was Kryvon ist und was es nicht ist."
!define MUI_LICENSEPAGE_TEXT_TOP "Bitte lesen Sie vor allem den Abschnitt $\"Was Kryvon nicht ist$\"."
!define MUI_LICENSEPAGE_TEXT_BOTTOM "Kryvon ist keine sichere Verschlüsselung. Klicken Sie auf Weiter, um fortzufahren."
!define MUI_LICENSEPAGE_BUTTON "&Weiter >"
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LIESMICH-setup.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

!insertmacro MUI_LANGUAGE "German"

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=${LANG_GERMAN} "ProductName" "Kryvon"
VIAddVersionKey /LANG=${LANG_GERMAN} "FileDescription" "Installation von Kryvon"
VIAddVersionKey /LANG=${LANG_GERMAN} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_GERMAN} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_GERMAN} "LegalCopyright" "© Die Entwickler von Kryvon"
VIAddVersionKey /LANG=${LANG_GERMAN} "OriginalFilename" "kryvon-${VERSION}-setup.exe"

; Asks until kryvon.exe and kvn.exe in the folder are no longer running (a
; running program cannot be opened for writing), before anything is
; replaced or removed. Silent, or when the user cancels: the run ends with
; an error, and nothing has been changed.
!macro CloseRunningPrograms un
Function ${un}CloseRunningPrograms
  Push $0
  Push $1
  StrCpy $1 ""
  ${Do}
    StrCpy $1 ""
    ${If} ${FileExists} "$INSTDIR\kryvon.exe"
      ClearErrors
      FileOpen $0 "$INSTDIR\kryvon.exe" a
      ${If} ${Errors}
        StrCpy $1 "kryvon.exe"
      ${Else}
        FileClose $0
      ${EndIf}
    ${EndIf}
    ${If} $1 == ""
    ${AndIf} ${FileExists} "$INSTDIR\kvn.exe"
      ClearErrors
      FileOpen $0 "$INSTDIR\kvn.exe" a
      ${If} ${Errors}
        StrCpy $1 "kvn.exe"
      ${Else}
        FileClose $0
      ${EndIf}
    ${EndIf}
    ${If} $1 == ""
      ${Break}
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Kryvon läuft noch ($1 aus dem Ordner $INSTDIR).$\r$\n$\r$\nBitte beenden Sie Kryvon und klicken Sie dann auf Wiederholen." /SD IDCANCEL IDRETRY +2
    ${Break}
  ${Loop}
  ${If} $1 != ""
    SetErrorLevel 3
    Pop $1
    Pop $0
    Abort "Kryvon läuft noch; es wurde nichts geändert."
  ${EndIf}
  Pop $1
  Pop $0
FunctionEnd
!macroend
!insertmacro CloseRunningPrograms ""
!insertmacro CloseRunningPrograms "un."

Section "Kryvon (Programm)" SecProgram
  SectionIn RO
  Call CloseRunningPrograms
  ; The uninstaller removes the folder above the program's (such as
  ; "Programs" in the user's local AppData) only when this made it.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "MadeParentFolder"
  ${If} $0 == ""
    ${GetParent} "$INSTDIR" $1
    ${IfNot} ${FileExists} "$1\*.*"
      StrCpy $0 "$1"
    ${EndIf}
  ${EndIf}
  WriteRegStr HKCU "${UNINSTALL_KEY}" "MadeParentFolder" "$0"
  SetOutPath "$INSTDIR"
  File "${STAGE}\kryvon.exe"
  File "${STAGE}\kvn.exe"
  File "${STAGE}\LIESMICH.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
SectionEnd

Section "Eintrag im Startmenü" SecStartMenu
  CreateShortCut "$SMPROGRAMS\Kryvon.lnk" "$INSTDIR\kryvon.exe" "" "$INSTDIR\kryvon.exe" 0 SW_SHOWNORMAL "" \
    "Dateien und Ordner in ein Archiv verschlüsseln"
SectionEnd

Section "Archive (*.kvn) mit Kryvon öffnen" SecAssociation
  WriteRegStr HKCU "${CLASSES}\${PROGID}" "" "Kryvon-Archiv"
  WriteRegStr HKCU "${CLASSES}\${PROGID}\DefaultIcon" "" "$INSTDIR\kryvon.exe,0"
  WriteRegStr HKCU "${CLASSES}\${PROGID}\shell" "" "open"
  WriteRegStr HKCU "${CLASSES}\${PROGID}\shell\open" "" "Öffnen"
  WriteRegStr HKCU "${CLASSES}\${PROGID}\shell\open\command" "" '"$INSTDIR\kryvon.exe" "%1"'
  WriteRegStr HKCU "${CLASSES}\.kvn" "" "${PROGID}"
  WriteRegStr HKCU "${CLASSES}\.kvn\OpenWithProgids" "${PROGID}" ""
  ; So that "Öffnen mit" lists Kryvon.
  WriteRegStr HKCU "${CLASSES}\Applications\kryvon.exe" "FriendlyAppName" "Kryvon"
  WriteRegStr HKCU "${CLASSES}\Applications\kryvon.exe\SupportedTypes" ".kvn" ""
  WriteRegStr HKCU "${CLASSES}\Applications\kryvon.exe\shell\open\command" "" '"$INSTDIR\kryvon.exe" "%1"'
  System::Call 'shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i 0, p 0, p 0)'
SectionEnd

Section "Kryvon in $\"Senden an$\"" SecSendTo
  CreateShortCut "$SENDTO\Kryvon.lnk" "$INSTDIR\kryvon.exe"
SectionEnd

; Registered for removal, with the components chosen (for the next
; installation over this one).
Section "-Registration"
  StrCpy $0 ""
  ${If} ${SectionIsSelected} ${SecStartMenu}
    StrCpy $0 "$0 StartMenu"
  ${EndIf}
  ${If} ${SectionIsSelected} ${SecAssociation}
    StrCpy $0 "$0 Association"
  ${EndIf}
  ${If} ${SectionIsSelected} ${SecSendTo}
    StrCpy $0 "$0 SendTo"
  ${EndIf}
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Components" "$0 "
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Kryvon"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Die Entwickler von Kryvon"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\kryvon.exe,0"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $1 $2 $3
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $1
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SecProgram} "kryvon.exe, kvn.exe und LIESMICH.txt (immer)."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecStartMenu} "Kryvon im Startmenü."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecAssociation} "Ein Doppelklick auf ein *.kvn öffnet es in Kryvon; $\"Öffnen mit$\" nennt Kryvon."
  !insertmacro MUI_DESCRIPTION_TEXT ${SecSendTo} "Dateien und Ordner im Explorer über $\"Senden an$\" in die Dateiliste von Kryvon."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

; Over an installed Kryvon the components chosen then are chosen again.
!macro SelectAsBefore components name section
  ${If} ${components} != ""
    ${WordFind} "${components}" " ${name} " "E#" $R9
    ${If} ${Errors}
      !insertmacro UnselectSection ${section}
    ${Else}
      !insertmacro SelectSection ${section}
    ${EndIf}
  ${EndIf}
!macroend

Function .onInit
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "Components"
  !insertmacro SelectAsBefore $0 StartMenu ${SecStartMenu}
  !insertmacro SelectAsBefore $0 Association ${SecAssociation}
  !insertmacro SelectAsBefore $0 SendTo ${SecSendTo}
FunctionEnd

Section "Uninstall"
  Call un.CloseRunningPrograms
  Delete "$INSTDIR\kryvon.exe"
  Delete "$INSTDIR\kvn.exe"
  Delete "$INSTDIR\LIESMICH.txt"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when it is empty: what the user keeps there stays.
  RMDir "$INSTDIR"
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "MadeParentFolder"
  ${If} $0 != ""
    RMDir "$0"
  ${EndIf}

  Delete "$SMPROGRAMS\Kryvon.lnk"
  Delete "$SENDTO\Kryvon.lnk"

  ; The association only while it is still ours.
  ReadRegStr $0 HKCU "${CLASSES}\.kvn" ""
  ${If} $0 == "${PROGID}"
    DeleteRegValue HKCU "${CLASSES}\.kvn" ""
  ${EndIf}
  DeleteRegValue HKCU "${CLASSES}\.kvn\OpenWithProgids" "${PROGID}"
  DeleteRegKey /ifempty HKCU "${CLASSES}\.kvn\OpenWithProgids"
  DeleteRegKey /ifempty HKCU "${CLASSES}\.kvn"
  ReadRegStr $0 HKCU "${CLASSES}\${PROGID}\shell\open\command" ""
  ${If} $0 == '"$INSTDIR\kryvon.exe" "%1"'
    DeleteRegKey HKCU "${CLASSES}\${PROGID}"
  ${EndIf}
  ReadRegStr $0 HKCU "${CLASSES}\Applications\kryvon.exe\shell\open\command" ""
  ${If} $0 == '"$INSTDIR\kryvon.exe" "%1"'
    DeleteRegKey HKCU "${CLASSES}\Applications\kryvon.exe"
  ${EndIf}
  System::Call 'shell32::SHChangeNotify(i ${SHCNE_ASSOCCHANGED}, i 0, p 0, p 0)'

  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; The keys above ours, when the installation made them and they are empty.
  DeleteRegKey /ifempty HKCU "${CLASSES}\Applications"
  DeleteRegKey /ifempty HKCU "Software\Microsoft\Windows\CurrentVersion\Uninstall"
SectionEnd
