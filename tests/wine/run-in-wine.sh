#!/usr/bin/env bash
# run-in-wine.sh PROGRAM [ARGS...]
#
# The CTest emulator of the Windows build: runs PROGRAM under Wine and exits
# with its exit code. scripts/test.sh hands over its prefix and its Xvfb in
# KRYVON_WINEPREFIX and KRYVON_DISPLAY. Without them (ctest run by hand) the
# prefix build/win32/wineprefix is made on first use, and the programs share
# one Wine session whose desktop and windows live on an Xvfb of its own (not
# on your desktop), ending 30 s after the last program (wine-env.sh,
# KryvonEnsureSession: a program joins it under the lock under which it
# ends, and holds it until the program has ended). One Xvfb per program
# would not do: the session's desktop process lives on the display of the
# program that started it, and ending that Xvfb under the other programs
# left them hanging.
# Exit code 125: Wine or Xvfb could not be set up.
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
KryvonWineDefaults

if [ $# -eq 0 ]; then
  echo "usage: run-in-wine.sh PROGRAM [ARGS...]" >&2
  exit 125
fi

shared=false
if [ -n "${KRYVON_WINEPREFIX:-}" ]; then
  export WINEPREFIX="$KRYVON_WINEPREFIX"
else
  export WINEPREFIX="$KRYVON_ROOT/build/win32/wineprefix"
  KryvonEnsurePrefix "$WINEPREFIX" || exit 125
  exec 8>>"$WINEPREFIX.session.users"
  KryvonEnsureSession || exit 125
  shared=true
fi
export KRYVON_ARTIFACTS="${KRYVON_ARTIFACTS:-$KRYVON_ROOT/build/artifacts}"

if [ -n "${KRYVON_DISPLAY:-}" ]; then
  export DISPLAY="$KRYVON_DISPLAY"
elif [ -n "${KRYVON_WINEPREFIX:-}" ]; then
  echo "run-in-wine: KRYVON_WINEPREFIX without KRYVON_DISPLAY" >&2
  exit 125
fi

if ! $shared; then
  exec wine "$@"
fi
# In the shared session this script stays until the program has ended: its
# file descriptor 8 holds the session, which the program does not inherit
# (a process that the program starts and that outlives it, such as Wine's
# on-demand services, would hold the session for ever). In the foreground,
# the program keeps the script's standard input, terminal and signals.
wine "$@" 8>&-
code=$?
KryvonSessionUsed
exit "$code"
