#!/usr/bin/env bash
# run.sh: installs what is missing, builds kryvon.exe (preset win32) and
# starts it under Wine on your display. Exits with kryvon.exe's exit code;
# 2 when there is no display to show it on.
#
# The Wine prefix is ${XDG_DATA_HOME:-~/.local/share}/kryvon/wine, a 32-bit
# one made on first use; KRYVON_WINEPREFIX names another (scripts/test.sh
# passes its own).
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root" || exit 1
source scripts/lib/wine-prefix.sh

if [ -z "${DISPLAY:-}" ]; then
  cat >&2 <<'EOF'
run: no DISPLAY: kryvon.exe is a Windows dialog program and needs a screen.
run: start scripts/run.sh in a desktop session (a terminal on your desktop),
run: or for a headless check: xvfb-run -a scripts/run.sh
EOF
  exit 2
fi

scripts/install-deps.sh --run || exit 1

build="$root/build/win32"
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake --preset win32 || exit 1
fi
cmake --build --preset win32 --target kryvon || exit 1

export WINEPREFIX="${KRYVON_WINEPREFIX:-${XDG_DATA_HOME:-$HOME/.local/share}/kryvon/wine}"
KryvonWineDefaults
KryvonEnsurePrefix "$WINEPREFIX" || exit 1
# Also into a prefix made before the fonts were part of it (the caption
# buttons' Marlett, the dialogs' Tahoma); Wine reads them at its start.
KryvonInstallWineFonts "$WINEPREFIX" || exit 1

echo "run: starting $build/ui/kryvon.exe (Wine prefix $WINEPREFIX, display $DISPLAY)"
exec wine "$build/ui/kryvon.exe"
