#!/usr/bin/env bash
# kvn.sh --kvn KVN.EXE --fixture KVN_FIXTURE.EXE [--native-kvn KVN] [--keep]
#
# kvn.exe under Wine, as a script on Windows meets it: c, l, t and x with
# --key-file on a sample tree with umlaut names, the exit codes, and the
# German messages on a redirected standard error. Everything happens in a
# scratch folder made for this run (under $TMPDIR or /tmp), which is Wine's
# working folder and is removed afterwards unless --keep is given.
#
# The Key is also typed at a console (a pseudo-terminal through script(1)),
# where it must not be echoed.
#
# On a redirected stream kvn.exe writes its texts as they are in the
# program, Windows-1252 (ü is the byte 0xFC), stored names and paths in the
# ANSI code page (1252 here), and, as a C runtime's text stream does, CR LF
# at each line's end. The checks below compare those bytes exactly.
#
# The archive that kvn.exe writes is compared byte for byte with the one the
# reference writer (kvn_fixture) makes from the same files and Key.
#
# Names that Windows-1252 cannot hold are left out and named, never stored
# under a look-alike; with --native-kvn (the Linux build's kvn) the archives
# of the two systems are restored by each other, name for name.
# Exit code 0 passed, 1 failed, 2 usage.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
runInWine="$here/../run-in-wine.sh"

kvn=""
fixture=""
nativeKvn=""
keep=false
while [ $# -gt 0 ]; do
  case "$1" in
    --kvn) kvn=$2; shift 2 ;;
    --fixture) fixture=$2; shift 2 ;;
    --native-kvn) nativeKvn=$2; shift 2 ;;
    --keep) keep=true; shift ;;
    *) echo "kvn.sh: unknown argument '$1'" >&2; exit 2 ;;
  esac
done
if [ -z "$kvn" ] || [ -z "$fixture" ]; then
  echo "usage: kvn.sh --kvn KVN.EXE --fixture KVN_FIXTURE.EXE [--keep]" >&2
  exit 2
fi
kvn=$(realpath "$kvn")
fixture=$(realpath "$fixture")
# Without the native build (a win32 build on its own) that part is left out
# and said so; the test command builds it first and insists on it.
if [ -n "$nativeKvn" ] && [ ! -x "$nativeKvn" ]; then
  if [ "${KRYVON_REQUIRE_NATIVE_KVN:-0}" = 1 ]; then
    echo "kvn.sh: FAILED: no native kvn at '$nativeKvn'" >&2
    exit 1
  fi
  echo "kvn.sh: no native kvn at '$nativeKvn': the archives of the two systems are not exchanged"
  nativeKvn=""
fi
[ -z "$nativeKvn" ] || nativeKvn=$(realpath "$nativeKvn")

# Wine turns file names into Unix ones in the locale's character set; in
# the C locale (LANG unset, as on many CI machines) no umlaut name can be
# made at all. C.UTF-8 is always there, and gives the ANSI code page 1252.
export LC_ALL=C.UTF-8

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kvn-wine-XXXXXX") || exit 1
scratch=$(cd "$scratch" && pwd -P)
# Only a folder that mktemp made for this run is ever removed.
case "$scratch" in
  /?*/kvn-wine-??????) ;;
  *) echo "kvn.sh: unexpected scratch folder '$scratch'" >&2; exit 1 ;;
esac
Cleanup() {
  if $keep; then
    echo "kvn.sh: scratch folder kept: $scratch"
  elif [ -n "$scratch" ] && [ -d "$scratch" ]; then
    rm -rf -- "$scratch"
  fi
}
trap Cleanup EXIT

work="$scratch/work"
logs="$scratch/logs"
mkdir -p "$work" "$logs"
cd "$work" || exit 1
# The working folder as kvn.exe sees it (drive Z: is /).
workWin="Z:${work//\//\\}"

failures=0
Fail() {
  echo "kvn.sh: FAILED: $*" >&2
  failures=$((failures + 1))
}

# Run NAME ARGS...: kvn.exe ARGS in the working folder; standard output and
# error into $logs/NAME.out and .err, the exit code into $code.
code=0
Run() {
  local name=$1
  shift
  "$runInWine" "$kvn" "$@" </dev/null >"$logs/$name.out" 2>"$logs/$name.err"
  code=$?
}

Shown() { LC_ALL=C cat -v "$1"; }

ExpectCode() {
  local name=$1 expected=$2
  if [ "$code" -ne "$expected" ]; then
    Fail "$name: exit code $code, expected $expected; standard error:"$'\n'"$(Shown "$logs/$name.err")"
  fi
}

# ExpectMessages NAME BYTES: the lines of kvn.exe's standard error that begin
# with "kvn: " (Wine may add lines of its own) are exactly BYTES.
ExpectMessages() {
  local name=$1 expected=$2
  LC_ALL=C grep -a '^kvn: ' "$logs/$name.err" >"$logs/$name.messages"
  printf '%s' "$expected" >"$logs/$name.expected"
  if ! cmp -s "$logs/$name.messages" "$logs/$name.expected"; then
    Fail "$name: standard error (cat -v):"$'\n'"$(Shown "$logs/$name.err")"$'\n'"expected:"$'\n'"$(Shown "$logs/$name.expected")"
  fi
}

# Contains FILE BYTES: a line of FILE holds BYTES (no line feed in them:
# grep would take it for a second, empty pattern that matches every line; a
# CR at their end stands for the CR LF line end).
Contains() {
  case "$2" in
    *$'\n'*) echo "kvn.sh: Contains: a line feed in the pattern" >&2; return 1 ;;
  esac
  LC_ALL=C grep -aqF -e "$2" -- "$1"
}

# Everything below a folder as one sorted text: "d PATH" for a folder,
# "f PATH SIZE" for a file. Extra find arguments narrow it.
Inventory() {
  local folder=$1
  shift
  (cd "$folder" && LC_ALL=C find . -mindepth 1 "$@" \( -type d -printf 'd %p\n' -o -printf 'f %p %s\n' \) |
    LC_ALL=C sort)
}

start=$SECONDS
echo "kvn.sh: in $work"

# ---- the file: a 32-bit console program on system DLLs alone ------------------------
# No user32 or gdi32: on Windows, too, kvn links none of the window system.
kind=$(file -b "$kvn")
[[ "$kind" == "PE32 executable (console) Intel 80386"* ]] ||
  Fail "kvn.exe: expected 'PE32 executable (console) Intel 80386', got '$kind'"
imports=$(i686-w64-mingw32-objdump -p "$kvn" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr -d '\r' | tr '\n' ' ')
for dll in $imports; do
  [[ " kernel32.dll msvcrt.dll advapi32.dll " == *" ${dll,,} "* ]] ||
    Fail "kvn.exe imports $dll, which a console program of ours does not need (imports: $imports)"
done
[[ " ${imports,,}" == *" kernel32.dll "* ]] || Fail "kvn.exe: no import of kernel32.dll in '$imports'"

# ---- the sample tree and the Keys ---------------------------------------------------
if ! "$runInWine" "$fixture" tree </dev/null; then
  echo "kvn.sh: FAILED: kvn_fixture could not make the sample tree" >&2
  exit 1
fi
printf 'Schl\xc3\xbcssel\n' >key-utf8.txt     # as a Linux editor saves it
printf 'Schl\xfcssel\r\n' >key-1252.txt       # as a Windows editor saves it
printf 'schl\xc3\xbcssel\n' >wrong.key        # differs in the first position
: >empty.key
treeBefore=$(Inventory "$work")

# ---- c: the archive equals the reference writer's -----------------------------------
Run create c a.kvn Bäume Grüße.txt --key-file key-utf8.txt
ExpectCode create 0
ExpectMessages create "kvn: Hinweis: \"$workWin\\B"$'\xe4'"ume\\leer.txt\" ist leer; leere Dateien speichert ein Archiv nicht."$'\r\n'

Run list l a.kvn --key-file key-1252.txt
ExpectCode list 0
if ! "$runInWine" "$fixture" expect "$logs/list.out" "$scratch/expected.kvn" </dev/null; then
  Fail "kvn_fixture expect: the listing (cat -v):"$'\n'"$(Shown "$logs/list.out")"
elif ! cmp "$work/a.kvn" "$scratch/expected.kvn"; then
  Fail "c: kvn.exe's archive ($(stat -c %s "$work/a.kvn") bytes) differs from the reference writer's ($(stat -c %s "$scratch/expected.kvn") bytes)"
fi
# The listing's names are Windows-1252, its line ends CR LF.
Contains "$logs/list.out" "  "$'\xd6'"l\\Stra"$'\xdf'"e\\Ma"$'\xdf \x96'" gro"$'\xdf'".txt"$'\r' ||
  Fail "l: no line with 'Öl\\Straße\\Maß – groß.txt' in Windows-1252 and CR LF (cat -v):"$'\n'"$(Shown "$logs/list.out")"

# ---- t reads through and writes nothing ---------------------------------------------
Run test t a.kvn --key-file key-1252.txt
ExpectCode test 0
ExpectMessages test ""
treeAfter=$(Inventory "$work")
[ "$treeAfter" = "$(printf '%s\n' "$treeBefore" "f ./a.kvn $(stat -c %s a.kvn)" | LC_ALL=C sort)" ] ||
  Fail "c wrote more than a.kvn, or l and t wrote something:"$'\n'"$treeAfter"

# ---- x -o restores the tree byte for byte -------------------------------------------
Run restore x a.kvn -o Wiederhergestellt/Übergabe --key-file key-1252.txt
ExpectCode restore 0
ExpectMessages restore ""
out="$work/Wiederhergestellt/Übergabe"
expectedOut=$(printf '%s\n' "$(Inventory "$work/Bäume" ! -name leer.txt)" \
  "f ./Grüße.txt $(stat -c %s "$work/Grüße.txt")" | LC_ALL=C sort)
restored=$([ -d "$out" ] && Inventory "$out")
[ "$restored" = "$expectedOut" ] ||
  Fail "x: restored"$'\n'"${restored:-  (nothing)}"$'\n'"expected"$'\n'"$expectedOut"
for file in Äpfel.txt Öl/Übung.bin "Öl/Straße/Maß – groß.txt"; do
  cmp "$work/Bäume/$file" "$out/$file" || Fail "x: $file is not restored byte for byte"
done
cmp "$work/Grüße.txt" "$out/Grüße.txt" || Fail "x: Grüße.txt is not restored byte for byte"

# ---- exit code 2: the wrong Key, a damaged archive ----------------------------------
wrongKey="kvn: Der entschl"$'\xfc'"sselte Archivtyp ist ung"$'\xfc'"ltig! Das Archiv ist zerst"$'\xf6'"rt, oder der Key wurde falsch eingegeben."$'\r\n'
Run wrong-key x a.kvn -o falsch --key-file wrong.key
ExpectCode wrong-key 2
ExpectMessages wrong-key "$wrongKey"
[ ! -e "$work/falsch" ] || Fail "x with the wrong Key made its output folder"

head -c "$(($(stat -c %s a.kvn) - 100))" a.kvn >cut.kvn
cutOff="kvn: Es wurde unerwartet das Ende der Archivdatei erreicht! Das Archiv ist m"$'\xf6'"glicherweise besch"$'\xe4'"digt."$'\r\n'
Run cut-t t cut.kvn --key-file key-utf8.txt
ExpectCode cut-t 2
ExpectMessages cut-t "$cutOff"
Run cut-x x cut.kvn -o teil --key-file key-utf8.txt
ExpectCode cut-x 2
ExpectMessages cut-x "$cutOff"

# ---- exit code 1: names that aim outside the output folder --------------------------
if ! "$runInWine" "$fixture" hostile hostile.kvn </dev/null >"$logs/hostile-names"; then
  Fail "kvn_fixture could not write the hostile archive"
else
  mapfile -t hostile < <(tr -d '\r' <"$logs/hostile-names")
  Run hostile-x x hostile.kvn -o ausgabe --key-file key-utf8.txt
  ExpectCode hostile-x 1
  # t checks the names against the working folder, as x without -o would.
  Run hostile-t t hostile.kvn --key-file key-utf8.txt
  ExpectCode hostile-t 1
  expected=""
  for name in "${hostile[@]}"; do
    expected+="kvn: "$'\xdc'"bersprungen: \"$name\" (Ziel au"$'\xdf'"erhalb des Ausgabeordners)"$'\r\n'
  done
  expected+="kvn: "$'\xdc'"bersprungene Dateien: ${#hostile[@]} von $((${#hostile[@]} + 2))"$'\r\n'
  expected+="kvn: - Ziel au"$'\xdf'"erhalb des Ausgabeordners: ${#hostile[@]}"$'\r\n'
  ExpectMessages hostile-x "$expected"
  Contains "$logs/hostile-t.err" "kvn: W"$'\xfc'"rde "$'\xfc'"bersprungen: \"${hostile[0]}\"" ||
    Fail "t: the first hostile name is not named (cat -v):"$'\n'"$(Shown "$logs/hostile-t.err")"
  [ "${#hostile[@]}" -ge 7 ] || Fail "kvn_fixture named ${#hostile[@]} hostile names"
  restored=$([ -d ausgabe ] && Inventory ausgabe)
  [ "$restored" = "$(printf '%s\n' 'f ./gut.txt 3' 'd ./Ünter' 'f ./Ünter/auch gut.txt 2' | LC_ALL=C sort)" ] ||
    Fail "x of the hostile archive restored"$'\n'"${restored:-  (nothing)}"
  escaped=$(find "$scratch" -name 'kvn-ausbruch-*')
  [ -z "$escaped" ] || Fail "written outside the output folder:"$'\n'"$escaped"
  echo "figure: hostile names tried under Wine: ${#hostile[@]}, written outside the output folder: $(grep -c . <<<"$escaped")"
fi

# ---- exit code 3: usage, a missing archive, an empty key file -----------------------
Run no-command
ExpectCode no-command 3
ExpectMessages no-command "kvn: Kein Befehl angegeben."$'\r\n'
Contains "$logs/no-command.err" "kvn l ARCHIV                gespeicherte Namen und Gr"$'\xf6\xdf'"en auflisten"$'\r' ||
  Fail "no usage text in Windows-1252 after a missing command (cat -v):"$'\n'"$(Shown "$logs/no-command.err")"

Run unknown z a.kvn
ExpectCode unknown 3
ExpectMessages unknown "kvn: Unbekannter Befehl: erlaubt sind c, x, l und t."$'\r\n'

Run missing t fehlt.kvn --key-file key-utf8.txt
ExpectCode missing 3
ExpectMessages missing "kvn: Kann Archivdatei nicht zum Lesen "$'\xf6'"ffnen: \"$workWin\\fehlt.kvn\""$'\r\n'

Run empty-key c b.kvn Grüße.txt --key-file empty.key
ExpectCode empty-key 3
ExpectMessages empty-key "kvn: Bitte geben Sie einen Key ein! Ein leerer Key ist nicht m"$'\xf6'"glich."$'\r\n'
[ ! -e b.kvn ] || Fail "c with an empty key file wrote b.kvn"

# Without a key file and without a console there is nobody to ask: kvn.exe
# says so at once instead of waiting. (Its own session, so that no
# controlling terminal of the caller could stand in for a console.)
setsid -w timeout -k 5 30 "$runInWine" "$kvn" c b.kvn Grüße.txt </dev/null >"$logs/no-console.out" 2>"$logs/no-console.err"
code=$?
ExpectCode no-console 3
ExpectMessages no-console "kvn: Kein Terminal, um den Key abzufragen. Geben Sie eine Key-Datei mit --key-file an."$'\r\n'
[ ! -e b.kvn ] || Fail "c without a Key wrote b.kvn"

# ---- the Key typed at a console, without echo -----------------------------------------
# On a pseudo-terminal (script(1)) Wine gives kvn.exe a console. Each prompt
# is answered once it shows in the typescript; what was typed must not come
# back in it, and the Key must be the one that was typed.
#
# Typed NAME PROMPT ANSWER [PROMPT ANSWER...] -- ARGS: kvn.exe ARGS on the
# console, the screen into $logs/NAME.typescript, the exit code into $code.
# (timeout --foreground: in a process group of its own kvn.exe could not
# read the terminal.)
Typed() {
  local name=$1
  shift
  local answers=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do answers+=("$1"); shift; done
  shift
  local typescript="$logs/$name.typescript" ended="$logs/$name.code"
  : >"$typescript"
  rm -f -- "$ended"
  local command
  command="$(printf '%q ' timeout --foreground -k 5 60 "$runInWine" "$kvn" "$@")"
  {
    local i j
    for ((i = 0; i + 1 < ${#answers[@]}; i += 2)); do
      for ((j = 0; j < 600; j++)); do
        [ -e "$ended" ] && break
        LC_ALL=C grep -aqF -e "${answers[i]}" -- "$typescript" && break
        sleep 0.1
      done
      printf '%s\r' "${answers[i + 1]}"
    done
    # The input stays open until kvn.exe has ended.
    for ((j = 0; j < 700; j++)); do
      [ -e "$ended" ] && break
      sleep 0.1
    done
  } | script -qf -c "$command; echo \$? >$(printf '%q' "$ended")" "$typescript" >/dev/null
  code=$(cat "$ended" 2>/dev/null || echo 124)
}

typedKey="Sesam 17"
printf '%s' "$typedKey" >typed.key
Typed typed-c "Key:" "$typedKey" "Key wiederholen:" "$typedKey" -- c getippt.kvn Grüße.txt
ExpectCode typed-c 0
if LC_ALL=C grep -aqF -e "$typedKey" "$logs/typed-c.typescript"; then
  Fail "c: the typed Key was echoed (cat -v):"$'\n'"$(Shown "$logs/typed-c.typescript")"
fi
Run typed-t t getippt.kvn --key-file typed.key
ExpectCode typed-t 0

Typed typed-mismatch "Key:" "$typedKey" "Key wiederholen:" "Sesam 71" -- c anders.kvn Grüße.txt
ExpectCode typed-mismatch 3
Contains "$logs/typed-mismatch.typescript" "stimmen nicht" ||
  Fail "c: no word of the mismatch (cat -v):"$'\n'"$(Shown "$logs/typed-mismatch.typescript")"
[ ! -e anders.kvn ] || Fail "c with two different Keys wrote anders.kvn"

Typed typed-x "Key:" "$typedKey" -- x getippt.kvn -o getippt
ExpectCode typed-x 0
cmp -s "$work/Grüße.txt" "$work/getippt/Grüße.txt" || Fail "x with the typed Key did not restore Grüße.txt"
if LC_ALL=C grep -aqF -e "$typedKey" "$logs/typed-x.typescript"; then
  Fail "x: the typed Key was echoed (cat -v):"$'\n'"$(Shown "$logs/typed-x.typescript")"
fi

# ---- names outside Windows-1252, and the archives of Linux ---------------------------
# Made here with their UTF-8 names, as a Linux user has them; Wine shows them
# to the program in their real characters.
mkdir -p Namen/"Ordner ä"
printf 'inhalt von c-hacek' >Namen/čeština.txt
printf 'inhalt von plain c' >Namen/ceština.txt
printf 'fullwidth' >Namen/ａｂ.txt
printf 'plain ab' >Namen/ab.txt
printf 'nihon' >Namen/日本.txt
printf 'emoji' >Namen/$'\xf0\x9f\x98\x80'.txt
printf 'umlaute' >Namen/Größe.txt
printf 'euro' >Namen/€uro.txt
printf 'im ordner' >Namen/"Ordner ä"/Übung.txt
storable=(ceština.txt ab.txt Größe.txt €uro.txt "Ordner ä/Übung.txt")

# RestoredExactly NAME FOLDER: FOLDER holds exactly the storable files, each
# with the bytes of its own source.
RestoredExactly() {
  local name=$1 folder=$2 file
  local expected
  expected=$(for file in "${storable[@]}"; do printf 'f ./%s %s\n' "$file" "$(stat -c %s "Namen/$file")"; done
    printf 'd ./Ordner ä\n')
  expected=$(LC_ALL=C sort <<<"$expected")
  local restored
  restored=$([ -d "$folder" ] && Inventory "$folder")
  [ "$restored" = "$expected" ] || Fail "$name: restored"$'\n'"${restored:-  (nothing)}"$'\n'"expected"$'\n'"$expected"
  for file in "${storable[@]}"; do
    cmp -s "Namen/$file" "$folder/$file" || Fail "$name: $file does not hold its own bytes"
  done
}

Run names-c c namen.kvn Namen --key-file key-utf8.txt
ExpectCode names-c 1
notInCodePage=$(LC_ALL=C grep -ac ': Name nicht in Windows-1252 darstellbar\.'$'\r''$' "$logs/names-c.err")
[ "$notInCodePage" -eq 4 ] ||
  Fail "c: $notInCodePage names reported as outside Windows-1252, expected 4 (cat -v):"$'\n'"$(Shown "$logs/names-c.err")"
Contains "$logs/names-c.err" "kvn: Ausgelassen: \"$workWin\\Namen\\?e"$'\x9a'"tina.txt\": Name nicht in Windows-1252 darstellbar." ||
  Fail "c: čeština.txt is not named (cat -v):"$'\n'"$(Shown "$logs/names-c.err")"
Run names-l l namen.kvn --key-file key-utf8.txt
if ! "$runInWine" "$fixture" archive "$logs/names-l.out" Namen "$scratch/namen-expected.kvn" </dev/null; then
  Fail "kvn_fixture archive: the listing of the names (cat -v):"$'\n'"$(Shown "$logs/names-l.out")"
elif ! cmp -s namen.kvn "$scratch/namen-expected.kvn"; then
  Fail "c: the archive of the names differs from the reference writer's for the Windows-1252 names"
fi
Run names-x x namen.kvn -o namen-aus --key-file key-utf8.txt
ExpectCode names-x 0
RestoredExactly "x of kvn.exe's archive" namen-aus

if [ -n "$nativeKvn" ]; then
  # The Linux kvn's archive of the same folder, restored here, and kvn.exe's
  # restored there.
  "$nativeKvn" c linux.kvn Namen --key-file key-utf8.txt >"$logs/native-c.out" 2>"$logs/native-c.linux-err"
  code=$?
  ExpectCode native-c 1
  Run linux-x x linux.kvn -o linux-aus --key-file key-utf8.txt
  ExpectCode linux-x 0
  RestoredExactly "kvn.exe x of the Linux kvn's archive" linux-aus
  "$nativeKvn" x namen.kvn -o windows-aus --key-file key-utf8.txt >"$logs/native-x.out" 2>"$logs/native-x.linux-err"
  code=$?
  ExpectCode native-x 0
  RestoredExactly "the Linux kvn's x of kvn.exe's archive" windows-aus
  Run linux-l l linux.kvn --key-file key-utf8.txt
  if ! "$runInWine" "$fixture" archive "$logs/linux-l.out" Namen "$scratch/linux-expected.kvn" </dev/null; then
    Fail "kvn_fixture archive: the listing of the Linux archive (cat -v):"$'\n'"$(Shown "$logs/linux-l.out")"
  elif ! cmp -s linux.kvn "$scratch/linux-expected.kvn"; then
    Fail "the Linux kvn's archive differs from the reference writer's for the Windows-1252 names"
  fi
  [ "$(LC_ALL=C sort "$logs/names-l.out")" = "$(LC_ALL=C sort "$logs/linux-l.out")" ] ||
    Fail "the two archives list different names or sizes"
fi

# ---- names that the Key would cut short, names that a Windows path cannot carry ----------
# Under the Key "mein geheimer key" the ß of "Straße" meets the Key's blank:
# left out and named, exit 1, the rest stored.
mkdir -p Schnitt
printf 'fahrplan' >Schnitt/Straße.txt
printf 'bleibt' >Schnitt/ok.txt
printf 'mein geheimer key' >key-cut.txt
Run keycut-c c schnitt.kvn Schnitt --key-file key-cut.txt
ExpectCode keycut-c 1
ExpectMessages keycut-c "kvn: Ausgelassen: \"$workWin\\Schnitt\\Stra"$'\xdf'"e.txt\": Zeichen \""$'\xdf'"\" an Stelle 5 von \"Stra"$'\xdf'"e.txt\" mit diesem Key nicht speicherbar: anderen Key w"$'\xe4'"hlen oder Datei umbenennen."$'\r\n'"kvn: Das Archiv wurde erstellt, enth"$'\xe4'"lt aber nicht alles: 1 ausgelassen, 0 nicht vollst"$'\xe4'"ndig gelesen."$'\r\n'
Run keycut-l l schnitt.kvn --key-file key-cut.txt
ExpectCode keycut-l 0
Contains "$logs/keycut-l.out" "ok.txt" || Fail "l: ok.txt is not in the archive of Schnitt"
if LC_ALL=C grep -aq "Stra" "$logs/keycut-l.out"; then Fail "l: a cut name is in the archive of Schnitt"; fi

# Wine hands the Linux names to FindFirstFileW as they are: "x\y" with its
# backslash beside the folder x that holds y, and the folder "v1.".
mkdir -p Baum/v1. Baum/x
printf 'im Punktordner' >Baum/v1./in.txt
printf 'echt' >Baum/x/y
printf 'der Name mit Backslash' >'Baum/x\y'
Run walk-names-c c baum.kvn Baum --key-file key-utf8.txt
ExpectCode walk-names-c 1
Contains "$logs/walk-names-c.err" "kvn: Ausgelassen: \"$workWin\\Baum\\v1.\\\": Name endet auf Punkt oder Leerzeichen, unter Windows so nicht zu "$'\xf6'"ffnen."$'\r' ||
  Fail "c: the folder v1. is not named (cat -v):"$'\n'"$(Shown "$logs/walk-names-c.err")"
Contains "$logs/walk-names-c.err" "kvn: Ausgelassen: \"$workWin\\Baum\\x\\y\": Name mit einem Zeichen, das Windows nicht zul"$'\xe4'"sst (\\ / : * ? \" < > | oder ein Steuerzeichen)."$'\r' ||
  Fail "c: the name x\\y is not named (cat -v):"$'\n'"$(Shown "$logs/walk-names-c.err")"
Run walk-names-x x baum.kvn -o baum-aus --key-file key-utf8.txt
ExpectCode walk-names-x 0
[ "$(Inventory baum-aus)" = "$(printf 'd ./x\nf ./x/y 4')" ] ||
  Fail "x of Baum: restored"$'\n'"$(Inventory baum-aus)"
cmp -s Baum/x/y baum-aus/x/y || Fail "x of Baum: x/y does not hold its own bytes"

Run help --help
ExpectCode help 0
Contains "$logs/help.out" "Optionen:"$'\r' || Fail "--help: no 'Optionen:' line with CR LF"
Contains "$logs/help.out" "Ausgabeordner f"$'\xfc'"r x" || Fail "--help: no 'Ausgabeordner für x' in Windows-1252"

# No message anywhere in UTF-8 (its lead byte of ä, ö, ü, ß is 0xC3).
for err in "$logs"/*.err; do
  if LC_ALL=C grep -aq $'\xc3' "$err"; then
    Fail "$(basename "$err"): a UTF-8 sequence on standard error (cat -v):"$'\n'"$(Shown "$err")"
  fi
done

echo "kvn.sh: $failures failure(s), $((SECONDS - start)) s"
[ "$failures" -eq 0 ]
