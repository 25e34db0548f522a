#!/usr/bin/env bash
# run-in-wine.sh PROGRAM [ARGS...]
#
# The CTest emulator of the Windows build: runs PROGRAM under Wine and exits
# with its exit code. scripts/test.sh hands over its prefix and its Xvfb in
# KRYVON_WINEPREFIX and KRYVON_DISPLAY. Without them (ctest run by hand) the
# prefix build/win32/wineprefix is made on first use, and the programs share
# one Wine session whose desktop and windows live on an Xvfb of its own (not
# on your desktop), ending 30 s after the last program. One Xvfb per program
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

if [ -n "${KRYVON_WINEPREFIX:-}" ]; then
  export WINEPREFIX="$KRYVON_WINEPREFIX"
else
  export WINEPREFIX="$KRYVON_ROOT/build/win32/wineprefix"
  KryvonEnsurePrefix "$WINEPREFIX" || exit 125
  KryvonEnsureSession || exit 125
fi
export KRYVON_ARTIFACTS="${KRYVON_ARTIFACTS:-$KRYVON_ROOT/build/artifacts}"

if [ -n "${KRYVON_DISPLAY:-}" ]; then
  export DISPLAY="$KRYVON_DISPLAY"
elif [ -n "${KRYVON_WINEPREFIX:-}" ]; then
  echo "run-in-wine: KRYVON_WINEPREFIX without KRYVON_DISPLAY" >&2
  exit 125
fi

exec wine "$@"
