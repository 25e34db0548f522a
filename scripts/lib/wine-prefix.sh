# shellcheck shell=bash
# Sourced by the scripts that run Windows programs under Wine (bash): the
# product's run command (scripts/run.sh) and the tests (tests/wine/wine-env.sh,
# which adds the sessions and the Xvfb of the tests).
#
# A 32-bit Wine prefix made for the purpose:
#
#   KryvonWineDefaults             quiet Wine, 32-bit
#   KryvonMakePrefix DIR           a fresh prefix in DIR (removes what is there)
#   KryvonEnsurePrefix DIR         make DIR once; parallel callers wait for it
#   KryvonInstallWineFonts DIR     Wine's Marlett and Tahoma into DIR's Fonts
#
# Messages go to stderr; functions return non-zero on failure.

KryvonWineDefaults() {
  export WINEDEBUG="${WINEDEBUG:--all}"
  export WINEARCH=win32
}

# Windows that are hidden would block their thread for about 2 s each
# without a window manager; unmanaged windows do not. winemenubuilder would
# write menu entries and file associations into the user's home. No debugger
# on a crash: the program ends at once with a non-zero exit code, and Wine
# names the fault and its address on stderr (winedbg, started there by
# default, hung more than once here and held the test up until its timeout).
# Only a folder that these functions made (.kryvon-made) is ever removed.
KryvonMakePrefix() {
  local dir=$1
  local log="$dir.log"
  if [ -d "$dir" ]; then
    if [ ! -e "$dir/.kryvon-made" ] && [ -n "$(ls -A "$dir")" ]; then
      echo "wine: $dir is not a prefix made by these scripts; leaving it alone" >&2
      return 1
    fi
    WINEPREFIX="$dir" wineserver -k 2>/dev/null || true
    rm -rf "$dir"
  fi
  mkdir -p "$dir"
  touch "$dir/.kryvon-made"
  echo "wine: making a fresh 32-bit prefix in $dir" >&2
  if ! (
    export WINEPREFIX="$dir" WINEARCH=win32 WINEDEBUG=-all
    # No Mono and Gecko installers (they need the network and ask the user).
    WINEDLLOVERRIDES="mscoree,mshtml=" wineboot -i &&
      wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f &&
      wine reg add 'HKCU\Software\Wine\DllOverrides' /v winemenubuilder.exe /d "" /f &&
      wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug' /v Debugger /d "" /f &&
      wineserver -w &&
      KryvonInstallWineFonts "$dir"
  ) </dev/null >"$log" 2>&1; then
    echo "wine: making the prefix failed; its log ($log):" >&2
    cat "$log" >&2
    return 1
  fi
  touch "$dir/.kryvon-ready"
}

# Wine's own fonts (Debian: fonts-wine, in /usr/share/wine/fonts) that a
# prefix made by Debian's wine 8 lacks, copied into its Fonts folder when
# missing: Marlett, whose glyphs are the caption buttons (without it they
# show as the letters "0 1 r"), and Tahoma, which "MS Shell Dlg" stands for
# in Wine (without it the dialogs get Liberation Sans, narrower than
# Windows' fonts, so that texts fit under Wine that are cut on Windows).
KryvonInstallWineFonts() {
  local dir=$1
  local fonts="$dir/drive_c/windows/Fonts"
  local source=/usr/share/wine/fonts
  local font
  mkdir -p "$fonts" || return 1
  for font in marlett.ttf tahoma.ttf tahomabd.ttf; do
    if [ ! -f "$source/$font" ]; then
      echo "wine: $source/$font is missing (package fonts-wine)" >&2
      return 1
    fi
    [ -f "$fonts/$font" ] || cp "$source/$font" "$fonts/$font" || return 1
  done
}

# A prefix that someone else made (KRYVON_WINEPREFIX=~/.wine) is used as it is.
KryvonEnsurePrefix() {
  local dir=$1
  [ -e "$dir/.kryvon-ready" ] && return 0
  if [ -e "$dir/system.reg" ] && [ ! -e "$dir/.kryvon-made" ]; then
    return 0
  fi
  mkdir -p "$(dirname "$dir")"
  (
    flock 9
    [ -e "$dir/.kryvon-ready" ] || KryvonMakePrefix "$dir" 9>&-
  ) 9>"$dir.lock"
}
