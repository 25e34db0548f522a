#!/usr/bin/env bash
# e2e.sh --driver KRYVON_DRIVER.EXE --exe KRYVON.EXE [--keep] SCENARIO
#
# Runs one scenario of the end-to-end driver against the real kryvon.exe:
#  - in a scratch folder made for this run (under $TMPDIR or /tmp), which is
#    the working folder of the driver and of kryvon.exe and holds all data
#    the scenario makes; it is removed afterwards unless --keep is given;
#  - under Wine through run-in-wine.sh, so in the prefix and on the display
#    that scripts/test.sh hands over (KRYVON_WINEPREFIX, KRYVON_DISPLAY), or
#    in the shared session of build/win32/wineprefix when run by hand;
#  - the driver's screenshots become PNG files in
#    $KRYVON_ARTIFACTS/screenshots/ (default build/artifacts/screenshots/),
#    named <scenario>-<what they show>.png.
# Exit code: the driver's (0 passed, 1 failed, 2 usage), 124 when the
# driver did not end in time.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../../.." && pwd)"

driver=""
exe=""
keep=false
scenario=""
while [ $# -gt 0 ]; do
  case "$1" in
    --driver) driver=$2; shift 2 ;;
    --exe) exe=$2; shift 2 ;;
    --keep) keep=true; shift ;;
    -*) echo "e2e: unknown argument '$1'" >&2; exit 2 ;;
    *) scenario=$1; shift ;;
  esac
done
if [ -z "$driver" ] || [ -z "$exe" ] || [ -z "$scenario" ]; then
  echo "usage: e2e.sh --driver KRYVON_DRIVER.EXE --exe KRYVON.EXE [--keep] SCENARIO" >&2
  exit 2
fi
driver=$(realpath "$driver")
exe=$(realpath "$exe")

artifacts="${KRYVON_ARTIFACTS:-$root/build/artifacts}"
shots="$artifacts/screenshots"
mkdir -p "$shots"

# No dots in the scratch path: the folder browser does not show hidden
# folders, and Wine hides those whose names begin with a dot.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kryvon-e2e-XXXXXX") || exit 1
mkdir -p "$scratch/work" "$scratch/shots"
Cleanup() {
  if $keep; then
    echo "e2e: scratch folder kept: $scratch"
  else
    rm -rf "$scratch"
  fi
}
trap Cleanup EXIT

echo "e2e: scenario $scenario in $scratch/work"
start=$SECONDS
# A crash ends the process at once instead of waiting in the debugger's
# dialog.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winedbg.exe=d"
(cd "$scratch/work" &&
  timeout -k 10 170 "$root/tests/wine/run-in-wine.sh" "$driver" \
    --exe "$exe" --scratch "$scratch/work" --shots "$scratch/shots" "$scenario")
code=$?
[ "$code" -eq 124 ] && echo "e2e: the driver did not end within 170 s" >&2

for bmp in "$scratch/shots"/*.bmp; do
  [ -e "$bmp" ] || continue
  png="$shots/$(basename "${bmp%.bmp}").png"
  convert "$bmp" "$png" || echo "e2e: could not convert $bmp" >&2
done
echo "e2e: scenario $scenario ended with exit code $code after $((SECONDS - start)) s"
exit "$code"
