#!/usr/bin/env bash
# install-deps.sh [--run]
#
# Installs the Debian 12 packages that building and testing Kryvon need,
# or with --run only those that building and starting kryvon.exe need.
# Nothing happens when they are all installed already. Runs apt-get as root,
# or through sudo; never asks anything (no standard input needed).
set -euo pipefail

runOnly=false
case "${1:-}" in
  --run) runOnly=true ;;
  "") ;;
  *) echo "usage: install-deps.sh [--run]" >&2; exit 2 ;;
esac

# Building kryvon.exe and running it under Wine. The native build needs the
# mingw-w64 packages too: it compiles the resources with
# i686-w64-mingw32-windres, whose preprocessor is the mingw-w64 gcc with its
# <windows.h>.
packages=(
  cmake ninja-build
  g++-mingw-w64-i686 g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686
  wine wine32:i386
  fonts-wine               # Marlett and Tahoma for the Wine prefixes (tests/wine/wine-env.sh)
)
if ! $runOnly; then
  packages+=(
    g++ clang googletest     # native build, sanitizers, fuzzer; GoogleTest sources in /usr/src/googletest
    clang-14 libclang-rt-14-dev  # the fuzz preset: clang++-14 and libFuzzer (libclang_rt.fuzzer-x86_64.a)
    xvfb xdotool x11-utils   # the Windows tests: own X server, keyboard, window lists
    imagemagick file         # screenshots, checks of the executable
    time bc                  # the benchmarks: peak memory (/usr/bin/time), figures (kvn-bench.sh)
    zip unzip                # the release zip (package.sh) and its check
    nsis                     # the setup for Windows (makensis)
    dpkg-dev lintian         # kvn's Debian package: dpkg-shlibdeps for CPack, lintian for its check
    man-db mandoc bash-completion  # the check of the installed manual page and completion
  )
fi

missing=()
for package in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
  [ "$status" = "installed" ] || missing+=("$package")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages are installed; nothing to do."
  exit 0
fi
echo "install-deps: missing: ${missing[*]}"

if [ "$(id -u)" -eq 0 ]; then
  asRoot=()
elif command -v sudo >/dev/null 2>&1; then
  asRoot=(sudo)
  # With no terminal sudo cannot ask for a password: fail instead of hanging.
  [ -t 0 ] || asRoot=(sudo -n)
else
  echo "install-deps: installing needs root, and sudo is not there." >&2
  echo "install-deps: as root run: $0 $*" >&2
  echo "install-deps: or install by hand: apt-get install ${missing[*]}" >&2
  exit 1
fi

Root() {
  "${asRoot[@]}" env DEBIAN_FRONTEND=noninteractive "$@" </dev/null
}

needI386=false
for package in "${missing[@]}"; do
  [[ "$package" == *:i386 ]] && needI386=true
done
if $needI386 && ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "install-deps: adding the i386 architecture (for wine32)"
  Root dpkg --add-architecture i386
fi

Root apt-get update -q
Root apt-get install -y -q "${missing[@]}"
echo "install-deps: installed: ${missing[*]}"
