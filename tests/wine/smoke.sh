#!/usr/bin/env bash
# smoke.sh [--exe EXE] [--display DISPLAY] [--screenshot PNG] [--timeout SECONDS] [-- COMMAND...]
#
# The smoke test of the real program:
#  1. with --exe: EXE is a 32-bit Windows GUI program that imports system
#     DLLs only (the C++ runtime, libgcc and winpthread are linked in);
#  2. COMMAND (default: run-in-wine.sh EXE) starts, and a visible window
#     captioned "Kryvon" appears within the timeout;
#  3. a screenshot of that window is saved (default
#     $KRYVON_ARTIFACTS/screenshots/main-window.png);
#  4. Space goes to the window, whose focus starts on "Beenden", and COMMAND
#     must end with exit code 0 within the timeout.
# The window lives on a private Xvfb, or on DISPLAY with --display (the
# check of scripts/run.sh in scripts/test.sh). COMMAND gets that display in
# DISPLAY and KRYVON_DISPLAY, and its own session, so that a program that
# hangs can be ended with all its children.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/wine-env.sh"
KryvonWineDefaults

caption="Kryvon"
exe=""
display=""
screenshot="${KRYVON_ARTIFACTS:-$KRYVON_ROOT/build/artifacts}/screenshots/main-window.png"
timeout=30
while [ $# -gt 0 ]; do
  case "$1" in
    --exe) exe=$2; shift 2 ;;
    --display) display=$2; shift 2 ;;
    --screenshot) screenshot=$2; shift 2 ;;
    --timeout) timeout=$2; shift 2 ;;
    --) shift; break ;;
    *) echo "smoke: unknown argument '$1'" >&2; exit 2 ;;
  esac
done
command=("$@")
if [ ${#command[@]} -eq 0 ]; then
  if [ -z "$exe" ]; then
    echo "smoke: give --exe EXE or a COMMAND after --" >&2
    exit 2
  fi
  command=("$here/run-in-wine.sh" "$exe")
fi

Fail() {
  echo "smoke: FAILED: $*" >&2
  exit 1
}

# ---- 1. the file itself ----------------------------------------------------------
# Every DLL that a stock Windows installation has and that the program may
# import; anything else would have to ship beside kryvon.exe.
systemDlls=" kernel32.dll user32.dll gdi32.dll comctl32.dll comdlg32.dll shell32.dll ole32.dll"
systemDlls+=" oleaut32.dll msvcrt.dll advapi32.dll version.dll shlwapi.dll uxtheme.dll "

CheckExecutable() {
  [ -f "$exe" ] || Fail "no file $exe"
  local kind
  kind=$(file -b "$exe")
  echo "smoke: file: $kind"
  [[ "$kind" == "PE32 executable (GUI) Intel 80386"* ]] ||
    Fail "expected 'PE32 executable (GUI) Intel 80386', got '$kind'"

  local imports dll foreign=""
  imports=$(i686-w64-mingw32-objdump -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr -d '\r')
  echo "smoke: imports: ${imports//$'\n'/ }"
  for dll in $imports; do
    [[ "$systemDlls" == *" ${dll,,} "* ]] || foreign+=" $dll"
  done
  [ -z "$foreign" ] || Fail "imports of DLLs that are not system DLLs:$foreign"
  # The list was read at all: every Win32 program imports these two.
  for dll in kernel32.dll user32.dll; do
    [[ " ${imports,,} " == *[[:space:]]"$dll"[[:space:]]* ]] ||
      Fail "no import of $dll found in the output of objdump -p"
  done
}
[ -n "$exe" ] && CheckExecutable

# ---- 2. start it and find its window ----------------------------------------------
commandPid=""
EndCommand() {
  [ -n "$commandPid" ] || return 0
  kill -0 "$commandPid" 2>/dev/null || return 0
  echo "smoke: ending '${command[*]}' (pid $commandPid) and its session" >&2
  local session
  session=$(ps -o sid= -p "$commandPid" | tr -d ' ')
  [ "$session" = "$commandPid" ] || session=$(pgrep -P "$commandPid" | head -1)
  [ -n "$session" ] && kill -TERM -- "-$session" 2>/dev/null
  sleep 1
  [ -n "$session" ] && kill -KILL -- "-$session" 2>/dev/null
  kill -KILL "$commandPid" 2>/dev/null
  wait "$commandPid" 2>/dev/null
  commandPid=""
}
trap 'EndCommand; KryvonStopXvfb' EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

if [ -n "$display" ]; then
  export DISPLAY="$display"
else
  KryvonStartXvfb || Fail "no Xvfb"
fi
export KRYVON_DISPLAY="$DISPLAY"

echo "smoke: starting '${command[*]}' on $DISPLAY"
setsid -w "${command[@]}" </dev/null &
commandPid=$!

FindWindow() {
  xdotool search --onlyvisible --name "^${caption}\$" 2>/dev/null | head -1
}

window=""
deadline=$((SECONDS + timeout))
while [ $SECONDS -lt $deadline ]; do
  window=$(FindWindow)
  [ -n "$window" ] && break
  if ! kill -0 "$commandPid" 2>/dev/null; then
    wait "$commandPid"
    code=$?
    commandPid=""
    echo "smoke: windows on $DISPLAY:" >&2
    KryvonListWindows >&2
    Fail "the command ended with exit code $code before a window '$caption' appeared"
  fi
  sleep 0.1
done
if [ -z "$window" ]; then
  echo "smoke: windows on $DISPLAY:" >&2
  KryvonListWindows >&2
  Fail "waited ${timeout} s for a visible window named '$caption' on $DISPLAY"
fi
echo "smoke: window '$caption' is there (X window $window)"

# ---- 3. screenshot, once the window has painted itself ---------------------------------
# Painted: more than two colours, and the same picture twice in a row.
mkdir -p "$(dirname "$screenshot")"
colours=0
picture=""
steady=false
for ((i = 0; i < 50; i++)); do
  if import -window "$window" "$screenshot" 2>/dev/null; then
    previous=$picture
    picture=$(identify -format '%#' "$screenshot" 2>/dev/null)
    colours=$(identify -format '%k' "$screenshot" 2>/dev/null || echo 0)
    if [ "$colours" -gt 2 ] && [ "$picture" = "$previous" ]; then
      steady=true
      break
    fi
  fi
  sleep 0.2
done
[ "$colours" -gt 2 ] ||
  Fail "the window never showed more than $colours colours in 10 s (screenshot $screenshot)"
$steady || echo "smoke: the window was still changing after 10 s; kept the last picture"
echo "smoke: screenshot $screenshot ($colours colours)"

# ---- 4. "Beenden" ends it with exit code 0 --------------------------------------------
# The focus starts on "Beenden", the first tab stop; Space presses the
# focused button. (Enter would send id 1, which the main window ignores.)
if ! xdotool windowfocus --sync "$window" key space; then
  sleep 0.5
  xdotool windowfocus --sync "$window" key space ||
    Fail "could not give the keyboard focus to window $window"
fi
echo "smoke: pressed Space on the focused button"

deadline=$((SECONDS + timeout))
while kill -0 "$commandPid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do
  sleep 0.1
done
if kill -0 "$commandPid" 2>/dev/null; then
  echo "smoke: windows on $DISPLAY:" >&2
  KryvonListWindows >&2
  Fail "waited ${timeout} s for '${command[*]}' to end after Space on 'Beenden'"
fi
wait "$commandPid"
code=$?
commandPid=""
[ "$code" -eq 0 ] || Fail "expected exit code 0 after Space on 'Beenden', got $code"
echo "smoke: passed (exit code 0)"
