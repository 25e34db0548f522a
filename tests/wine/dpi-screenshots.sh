#!/usr/bin/env bash
# dpi-screenshots.sh [--driver KRYVON_DRIVER.EXE] [--exe KRYVON.EXE] [DPI...]
#
# Runs the driver's scenario 'dpi' (the main window, the file list editor
# and both key dialogs, every label and button measured against its control)
# once for each dpi (default: 96 144), each in a fresh Wine prefix of its own
# whose HKCU\Control Panel\Desktop LogPixels is that dpi, on an Xvfb of its
# own. The scenario fails when the screen has another dpi or a text does not
# fit. Screenshots: $KRYVON_ARTIFACTS/screenshots/dpi-<dpi>-*.png (default
# build/artifacts/). Not part of the test command: a fresh prefix costs
# more than the scenario itself. Defaults: the win32 build in build/win32.
# Exit code: 0 when every dpi passed, else that of the last that failed.
set -uo pipefail

source "$(dirname "${BASH_SOURCE[0]}")/wine-env.sh"
KryvonWineDefaults

driver="$KRYVON_ROOT/build/win32/tests/wine/driver/kryvon_driver.exe"
exe="$KRYVON_ROOT/build/win32/ui/kryvon.exe"
dpis=()
while [ $# -gt 0 ]; do
  case "$1" in
    --driver) driver=$2; shift 2 ;;
    --exe) exe=$2; shift 2 ;;
    -*) echo "dpi-screenshots: unknown argument '$1'" >&2; exit 2 ;;
    *) dpis+=("$1"); shift ;;
  esac
done
[ ${#dpis[@]} -gt 0 ] || dpis=(96 144)

scratch=""
Cleanup() {
  if [ -n "$scratch" ]; then
    WINEPREFIX="$scratch/prefix" wineserver -k 2>/dev/null || true
    KryvonStopXvfb
    rm -rf "$scratch"
    scratch=""
  fi
}
trap Cleanup EXIT

result=0
for dpi in "${dpis[@]}"; do
  start=$SECONDS
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/kryvon-dpi-XXXXXX") || exit 1
  prefix="$scratch/prefix"
  if ! KryvonMakePrefix "$prefix" ||
    ! WINEPREFIX="$prefix" wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
      </dev/null >/dev/null 2>&1 ||
    ! WINEPREFIX="$prefix" wineserver -w; then
    echo "dpi-screenshots: could not make a prefix at $dpi dpi" >&2
    exit 125
  fi
  echo "dpi-screenshots: prefix at $dpi dpi made in $((SECONDS - start)) s"
  KryvonStartXvfb || exit 125
  (export WINEPREFIX="$prefix" && KryvonStartSession) || exit 125
  KRYVON_WINEPREFIX="$prefix" KRYVON_DISPLAY="$DISPLAY" KRYVON_EXPECT_DPI="$dpi" \
    "$KRYVON_ROOT/tests/wine/driver/e2e.sh" --driver "$driver" --exe "$exe" dpi
  code=$?
  [ "$code" -eq 0 ] || result=$code
  echo "dpi-screenshots: $dpi dpi ended with exit code $code after $((SECONDS - start)) s"
  Cleanup
done
exit "$result"
