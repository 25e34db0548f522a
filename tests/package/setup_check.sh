#!/usr/bin/env bash
# setup_check.sh [SETUP]
#
# The Windows setup that scripts/package.sh made (by default the one
# kryvon-*-setup.exe in build/artifacts/), run under Wine in a prefix of
# its own (in a scratch folder, removed afterwards) on an Xvfb of its own:
#   silent        setup /S: exit code 0, the three files byte for byte those
#                 of the zip, the uninstaller, nothing else in the folder;
#   links         Kryvon.lnk in the Start menu and in "Senden an", to it;
#   registry      the uninstall key and the association's keys, value by value;
#   association   the association's command line, read from the registry by
#                 the driver and run with an archive: the archive in field 1018;
#   uninstall     uninstall.exe /S: none of its files, links and keys left,
#                 an archive of the user's in the folder untouched, no file
#                 of the prefix and no registry key that was not there before;
#   folder        setup /S /D=C:\Werkzeuge\Kryvon installs there, and removes;
#   running       over a running kryvon.exe the setup changes nothing and
#                 ends with an error;
#   upgrade       over an older installation: files replaced, the components
#                 chosen then kept;
#   pages         the pages as a user goes through them (driver scenario
#                 setup-pages), screenshots of the first page, the
#                 components and the finish page into
#                 $KRYVON_ARTIFACTS/screenshots/ (setup-*.png).
# Prints one line per check; exits 0 when all passed.
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root" || exit 1
source tests/wine/wine-env.sh
KryvonWineDefaults

setup=${1:-}
if [ -z "$setup" ]; then
  setups=(build/artifacts/kryvon-*-setup.exe)
  if [ ${#setups[@]} -ne 1 ] || [ ! -f "${setups[0]}" ]; then
    echo "setup: FAILED: no single kryvon-*-setup.exe in build/artifacts" >&2
    exit 1
  fi
  setup=${setups[0]}
fi
setup=$(realpath "$setup")
version=$(basename "$setup" | sed -E 's/^kryvon-(.*)-setup\.exe$/\1/')
zip=build/artifacts/kryvon-$version-win32.zip
driver=build/win32/tests/wine/driver/kryvon_driver.exe
for needed in "$zip" "$driver"; do
  [ -f "$needed" ] || { echo "setup: FAILED: $needed is missing (scripts/package.sh, the win32 build)" >&2; exit 1; }
done
artifacts="${KRYVON_ARTIFACTS:-$root/build/artifacts}"
mkdir -p "$artifacts/screenshots"
echo "setup: $setup ($(stat -c %s "$setup") bytes)"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kryvon-setup-check-XXXXXX") || exit 1
export WINEPREFIX="$scratch/prefix"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winedbg.exe=d"
Cleanup() {
  WINEPREFIX="$scratch/prefix" wineserver -k 2>/dev/null || true
  KryvonStopXvfb
  rm -rf "$scratch"
}
trap Cleanup EXIT
if ! KryvonMakePrefix "$WINEPREFIX" || ! KryvonStartXvfb; then
  echo "setup: FAILED: no Wine prefix or Xvfb" >&2
  exit 1
fi

failed=0
Fail() {
  echo "setup: FAILED: $*" >&2
  failed=$((failed + 1))
}
# Runs a Windows program in the prefix and waits until every process of the
# prefix has ended (the uninstaller goes on in a copy of itself); returns
# the program's exit code.
Run() {
  local code
  wine "$@" </dev/null >>"$scratch/wine.log" 2>&1
  code=$?
  wineserver -w
  return "$code"
}
# reg query writes in the console's OEM code page (850), without blank lines here.
Query() { wine reg query "$@" 2>/dev/null | tr -d '\r' | iconv -f CP850 -t UTF-8 | grep -v '^$'; }
HasKey() { wine reg query "$1" >/dev/null 2>&1; }

profile="$WINEPREFIX/drive_c/users/$(id -un)"
defaultWindows='C:\users\'"$(id -un)"'\AppData\Local\Programs\Kryvon'
defaultFolder="$profile/AppData/Local/Programs/Kryvon"
startMenuLink="$profile/AppData/Roaming/Microsoft/Windows/Start Menu/Programs/Kryvon.lnk"
sendToLink="$profile/AppData/Roaming/Microsoft/Windows/SendTo/Kryvon.lnk"
uninstallKey='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Kryvon'
keys=("$uninstallKey" 'HKCU\Software\Classes\Kryvon.Archiv' 'HKCU\Software\Classes\.kvn'
  'HKCU\Software\Classes\Applications\kryvon.exe')
unzip -q "$zip" -d "$scratch/zip" || { Fail "unzip $zip"; exit 1; }

# The prefix before anything was installed: its files and registry keys.
Snapshot() {
  (cd "$WINEPREFIX/drive_c" && find . | sort) >"$1.files"
  sed -n 's/^\[\(.*\)\] [0-9]*$/\1/p' "$WINEPREFIX/user.reg" | sort >"$1.keys"
}

# FOLDER WINDOWS-FOLDER: the files, the links and the keys of an installation there.
ExpectInstalled() {
  local folder=$1 windows=$2
  for file in kryvon.exe kvn.exe LIESMICH.txt; do
    cmp -s "$folder/$file" "$scratch/zip/$file" || Fail "$folder/$file is not the zip's $file"
  done
  [ -f "$folder/uninstall.exe" ] || Fail "no uninstall.exe in $folder"
  local listed
  listed=$(cd "$folder" 2>/dev/null && ls | tr '\n' ' ')
  [ "$listed" = "LIESMICH.txt kryvon.exe kvn.exe uninstall.exe " ] || Fail "$folder holds: $listed"
}

ExpectLinks() {
  local windows=$1
  for link in "$startMenuLink" "$sendToLink"; do
    if [ ! -f "$link" ]; then
      Fail "no link $link"
    elif ! { strings -a "$link"; strings -a -el "$link"; } | grep -iF "$windows\\kryvon.exe" >/dev/null; then
      Fail "$link does not lead to $windows\\kryvon.exe"
    fi
  done
}

# WINDOWS-FOLDER MADE-PARENT: MADE-PARENT is the folder above, which the
# setup made (empty when it was there).
ExpectKeys() {
  local windows=$1 parent=$2
  local got expected
  got=$(Query "$uninstallKey" | sed 's/    EstimatedSize    REG_DWORD    0x[0-9a-f]*$/    EstimatedSize    REG_DWORD    SIZE/')
  expected="HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kryvon
    Components    REG_SZ     StartMenu Association SendTo 
    DisplayIcon    REG_SZ    $windows\\kryvon.exe,0
    DisplayName    REG_SZ    Kryvon
    DisplayVersion    REG_SZ    $version
    EstimatedSize    REG_DWORD    SIZE
    InstallLocation    REG_SZ    $windows
    MadeParentFolder    REG_SZ    $parent
    NoModify    REG_DWORD    0x1
    NoRepair    REG_DWORD    0x1
    Publisher    REG_SZ    Die Entwickler von Kryvon
    QuietUninstallString    REG_SZ    \"$windows\\uninstall.exe\" /S
    UninstallString    REG_SZ    \"$windows\\uninstall.exe\""
  [ "$got" = "$expected" ] || Fail "the uninstall key differs: $(diff <(echo "$expected") <(echo "$got"))"
  local size
  size=$(Query "$uninstallKey" /v EstimatedSize | sed -n 's/.*REG_DWORD *0x\([0-9a-f]*\)$/\1/p')
  [ -n "$size" ] && [ $((16#$size)) -gt 100 ] || Fail "EstimatedSize is '$size' KiB"
  got=$(Query 'HKCU\Software\Classes\.kvn' /s; Query 'HKCU\Software\Classes\Kryvon.Archiv' /s;
        Query 'HKCU\Software\Classes\Applications\kryvon.exe' /s)
  expected="HKEY_CURRENT_USER\\Software\\Classes\\.kvn
    (Default)    REG_SZ    Kryvon.Archiv
HKEY_CURRENT_USER\\Software\\Classes\\.kvn\\OpenWithProgids
    Kryvon.Archiv    REG_SZ    
HKEY_CURRENT_USER\\Software\\Classes\\Kryvon.Archiv
    (Default)    REG_SZ    Kryvon-Archiv
HKEY_CURRENT_USER\\Software\\Classes\\Kryvon.Archiv\\DefaultIcon
    (Default)    REG_SZ    $windows\\kryvon.exe,0
HKEY_CURRENT_USER\\Software\\Classes\\Kryvon.Archiv\\shell
    (Default)    REG_SZ    open
HKEY_CURRENT_USER\\Software\\Classes\\Kryvon.Archiv\\shell\\open
    (Default)    REG_SZ    Öffnen
HKEY_CURRENT_USER\\Software\\Classes\\Kryvon.Archiv\\shell\\open\\command
    (Default)    REG_SZ    \"$windows\\kryvon.exe\" \"%1\"
HKEY_CURRENT_USER\\Software\\Classes\\Applications\\kryvon.exe
    FriendlyAppName    REG_SZ    Kryvon
HKEY_CURRENT_USER\\Software\\Classes\\Applications\\kryvon.exe\\shell
HKEY_CURRENT_USER\\Software\\Classes\\Applications\\kryvon.exe\\shell\\open
HKEY_CURRENT_USER\\Software\\Classes\\Applications\\kryvon.exe\\shell\\open\\command
    (Default)    REG_SZ    \"$windows\\kryvon.exe\" \"%1\"
HKEY_CURRENT_USER\\Software\\Classes\\Applications\\kryvon.exe\\SupportedTypes
    .kvn    REG_SZ    "
  [ "$got" = "$expected" ] || Fail "the association's keys differ: $(diff <(echo "$expected") <(echo "$got"))"
}

ExpectRemoved() {
  local folder=$1
  for file in kryvon.exe kvn.exe LIESMICH.txt uninstall.exe; do
    [ -e "$folder/$file" ] && Fail "$folder/$file is still there after the uninstaller"
  done
  for link in "$startMenuLink" "$sendToLink"; do
    [ -e "$link" ] && Fail "$link is still there after the uninstaller"
  done
  for key in "${keys[@]}"; do
    HasKey "$key" && Fail "$key is still there after the uninstaller"
  done
}

Passed() { [ "$failed" -eq "$1" ] && echo "setup: $2: passed${3:+ ($3)}"; }

Snapshot "$scratch/before"

# ---- silent, links, registry, association ---------------------------------------------
mark=$failed
Run "$setup" /S || Fail "setup /S ended with exit code $?"
ExpectInstalled "$defaultFolder" "$defaultWindows"
Passed "$mark" silent "in $defaultWindows"
mark=$failed
ExpectLinks "$defaultWindows"
Passed "$mark" links "Start menu and Senden an"
mark=$failed
ExpectKeys "$defaultWindows" "${defaultWindows%\\Kryvon}"
Passed "$mark" registry "uninstall key and association"
mark=$failed
mkdir -p "$scratch/work" "$scratch/shots"
if ! (cd "$scratch/work" && timeout -k 10 120 wine "$root/$driver" --exe "$defaultWindows\\kryvon.exe" \
    --scratch "$scratch/work" --shots "$scratch/shots" association) >"$scratch/association.log" 2>&1; then
  cat "$scratch/association.log" >&2
  Fail "the archive opened through the association is not in field 1018"
fi
wineserver -w
Passed "$mark" association "the registry's command line run with an archive: field 1018 shows it"

# ---- uninstall ------------------------------------------------------------------------
mark=$failed
userArchive="$defaultFolder/Meine Fotos.kvn"
head -c 3000 /dev/urandom >"$userArchive"
cp "$userArchive" "$scratch/user-archive"
Run "$defaultFolder/uninstall.exe" /S || Fail "uninstall.exe /S ended with exit code $?"
ExpectRemoved "$defaultFolder"
cmp -s "$userArchive" "$scratch/user-archive" || Fail "the user's archive in the folder was changed or removed"
# The folder stays for the archive (and so does the one above, which the
# setup made: the /D= run below sees that one go); the user removes them.
rm -f "$userArchive"
rmdir "$defaultFolder" 2>/dev/null || Fail "$defaultFolder holds more than the user's archive: $(ls -A "$defaultFolder" 2>&1)"
rmdir "$(dirname "$defaultFolder")"
Snapshot "$scratch/after"
newFiles=$(comm -13 "$scratch/before.files" "$scratch/after.files" | grep -v -E '^\./windows/(temp|Temp)(/|$)|^\./users/[^/]+/Temp(/|$)|^\./users/[^/]+/AppData/Local/Temp(/|$)')
[ -z "$newFiles" ] || Fail "after the uninstaller the prefix has new files: $newFiles"
# HKCU\Software\Classes, which Wine makes on first use, is there on every
# Windows.
newKeys=$(comm -13 "$scratch/before.keys" "$scratch/after.keys" | grep -v -x 'Software\\\\Classes')
[ -z "$newKeys" ] || Fail "after the uninstaller the registry has new keys: $newKeys"
Passed "$mark" uninstall "nothing of its own left; the user's archive untouched"

# ---- folder given by /D= ------------------------------------------------------------------
mark=$failed
chosen="$WINEPREFIX/drive_c/Werkzeuge/Kryvon"
Run "$setup" /S '/D=C:\Werkzeuge\Kryvon' || Fail "setup /S /D= ended with exit code $?"
ExpectInstalled "$chosen" 'C:\Werkzeuge\Kryvon'
ExpectLinks 'C:\Werkzeuge\Kryvon'
ExpectKeys 'C:\Werkzeuge\Kryvon' 'C:\Werkzeuge'
[ -e "$defaultFolder" ] && Fail "with /D= the setup also wrote $defaultFolder"
Run "$chosen/uninstall.exe" /S || Fail "uninstall.exe /S ended with exit code $?"
ExpectRemoved "$chosen"
[ -e "$chosen" ] && Fail "$chosen is still there after the uninstaller"
[ -e "$(dirname "$chosen")" ] && Fail "$(dirname "$chosen"), which the setup made, is still there after the uninstaller"
Passed "$mark" folder 'C:\Werkzeuge\Kryvon'

# ---- over a running kryvon.exe ------------------------------------------------------------
mark=$failed
Run "$setup" /S || Fail "setup /S ended with exit code $?"
wine "$defaultFolder/kryvon.exe" </dev/null >>"$scratch/wine.log" 2>&1 &
program=$!
for ((i = 0; i < 300; i++)); do
  KryvonListWindows | grep -q '"Kryvon"' && break
  kill -0 "$program" 2>/dev/null || break
  sleep 0.1
done
if ! KryvonListWindows | grep -q '"Kryvon"'; then
  Fail "kryvon.exe showed no main window"
else
  printf 'x' >"$scratch/marker"
  touch -r "$defaultFolder/kvn.exe" "$scratch/marker"
  wine "$setup" /S </dev/null >>"$scratch/wine.log" 2>&1
  code=$?
  [ "$code" -ne 0 ] || Fail "setup /S over a running kryvon.exe ended with exit code 0"
  cmp -s "$defaultFolder/kryvon.exe" "$scratch/zip/kryvon.exe" || Fail "kryvon.exe was changed while it ran"
  [ "$defaultFolder/kvn.exe" -nt "$scratch/marker" ] && Fail "kvn.exe was written while kryvon.exe ran"
fi
kill "$program" 2>/dev/null
wineserver -k
wait "$program" 2>/dev/null
Passed "$mark" running "exit code ${code:-?}, nothing replaced"

# ---- over an older installation ---------------------------------------------------------------
mark=$failed
# As an older installation without the association and "Senden an" left it.
wine reg add "$uninstallKey" /v Components /d ' StartMenu ' /f >/dev/null 2>&1
wine reg add "$uninstallKey" /v DisplayVersion /d '1.0.0.0' /f >/dev/null 2>&1
for key in 'HKCU\Software\Classes\Kryvon.Archiv' 'HKCU\Software\Classes\.kvn' 'HKCU\Software\Classes\Applications\kryvon.exe'; do
  wine reg delete "$key" /f >/dev/null 2>&1
done
wineserver -w
rm -f "$sendToLink"
printf 'older' >"$defaultFolder/kvn.exe"
Run "$setup" /S || Fail "setup /S over the older installation ended with exit code $?"
ExpectInstalled "$defaultFolder" "$defaultWindows"
[ -f "$startMenuLink" ] || Fail "the Start menu entry chosen before is missing"
[ -e "$sendToLink" ] && Fail "the \"Senden an\" entry, not chosen before, was made"
HasKey 'HKCU\Software\Classes\.kvn' && Fail "the association, not chosen before, was made"
[ "$(Query "$uninstallKey" /v DisplayVersion | sed -n 's/.*REG_SZ *//p')" = "$version" ] || Fail "DisplayVersion is not $version"
[ "$(Query "$uninstallKey" /v Components | sed -n 's/.*REG_SZ    //p')" = " StartMenu " ] || Fail "the components chosen were not kept"
Run "$defaultFolder/uninstall.exe" /S || Fail "uninstall.exe /S ended with exit code $?"
ExpectRemoved "$defaultFolder"
Passed "$mark" upgrade "files replaced, only the Start menu entry as before"

# ---- the pages --------------------------------------------------------------------------------
mark=$failed
pagesFolder="$WINEPREFIX/drive_c/Seiten/Kryvon"
if ! (cd "$scratch/work" && KRYVON_SETUP_FOLDER='C:\Seiten\Kryvon' timeout -k 10 120 wine "$root/$driver" \
    --exe "$setup" --scratch "$scratch/work" --shots "$scratch/shots" setup-pages) >"$scratch/pages.log" 2>&1; then
  cat "$scratch/pages.log" >&2
  Fail "going through the pages failed"
fi
wineserver -w
ExpectInstalled "$pagesFolder" 'C:\Seiten\Kryvon'
for bmp in "$scratch/shots"/*.bmp; do
  [ -e "$bmp" ] || continue
  convert "$bmp" "$artifacts/screenshots/$(basename "${bmp%.bmp}").png" || Fail "could not convert $bmp"
done
for shot in setup-pages-first-page setup-pages-components setup-pages-finish; do
  [ -s "$artifacts/screenshots/$shot.png" ] || Fail "no screenshot $shot.png"
done
Run "$pagesFolder/uninstall.exe" /S || Fail "uninstall.exe /S ended with exit code $?"
ExpectRemoved "$pagesFolder"
Passed "$mark" pages "screenshots setup-pages-*.png in $artifacts/screenshots"
[ "$failed" -eq 0 ]
