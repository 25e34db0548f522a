#!/usr/bin/env bash
# package.sh: builds kryvon.exe and kvn.exe (preset win32, in build/win32)
# and packs the release zip build/artifacts/kryvon-VERSION-win32.zip:
#
#   kryvon.exe    the dialog program
#   kvn.exe       the console program
#   LIESMICH.txt  resources/LIESMICH.txt in Windows-1252 with CR LF
#   SHA256SUMS    the SHA-256 sums of the three (sha256sum's format)
#
# The same commit gives the same zip, byte for byte, wherever it is built:
# the executables carry no time stamp and no build path (CMakeLists.txt),
# and the zip holds its files in this order, with the date of
# SOURCE_DATE_EPOCH (default: the commit's time), mode 644 and no extra
# fields.
#
# Beside the zip, build/artifacts/kryvon-VERSION-setup.exe: the German setup
# for Windows (resources/setup/kryvon.nsi, makensis), of the same three
# files; reproducible as the zip is (the files inside it dated with
# SOURCE_DATE_EPOCH, which makensis also takes for the PE header's time).
# And build/artifacts/kvn_VERSION-1_amd64.deb: the Debian package
# of kvn from the native build (preset native, in build/native), made by
# CPack (cmake/DebianPackage.cmake); --without-deb leaves it out.
#
# Prints the path of each package made, the zip's last. KRYVON_BUILD_JOBS:
# parallel build jobs (default: the number of processors).
set -euo pipefail

withDeb=true
for arg in "$@"; do
  case "$arg" in
    --without-deb) withDeb=false ;;
    *) echo "usage: package.sh [--without-deb]" >&2; exit 2 ;;
  esac
done

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

# Quietly WHAT COMMAND...: runs COMMAND with its output held back; when it
# fails, that output goes to stderr in full (Ninja prints the compiler's
# errors on stdout, and says on stderr only that the build stopped), then
# what failed.
Quietly() {
  local what=$1
  shift
  local log
  log=$(mktemp) || return 1
  if "$@" </dev/null >"$log" 2>&1; then
    rm -f "$log"
    return 0
  fi
  cat "$log" >&2
  rm -f "$log"
  echo "package: $what failed" >&2
  return 1
}

version=""
for part in MAJOR MINOR RELEASE BUILD; do
  number=$(sed -n "s/^#define KRYVON_VERSION_$part \([0-9][0-9]*\)$/\1/p" resources/version.h)
  if [ -z "$number" ]; then
    echo "package: resources/version.h has no KRYVON_VERSION_$part" >&2
    exit 1
  fi
  version+="${version:+.}$number"
done

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  if ! SOURCE_DATE_EPOCH=$(git -C "$root" log -1 --format=%ct 2>/dev/null); then
    echo "package: not a git checkout; set SOURCE_DATE_EPOCH to the release's time" >&2
    exit 1
  fi
fi
# A zip's dates start in 1980.
if [ "$SOURCE_DATE_EPOCH" -lt 315532800 ]; then SOURCE_DATE_EPOCH=315532800; fi

tools=(zip iconv sha256sum makensis)
$withDeb && tools+=(cpack dpkg-shlibdeps)
for tool in "${tools[@]}"; do
  if ! command -v "$tool" >/dev/null; then
    echo "package: $tool is missing; scripts/install-deps.sh installs it" >&2
    exit 1
  fi
done

build="$root/build/win32"
if [ ! -f "$build/CMakeCache.txt" ]; then
  Quietly "configuring the win32 build" cmake --preset win32 || exit 1
fi
Quietly "the win32 build (kryvon, kvn)" \
  cmake --build "$build" --target kryvon kvn --parallel "${KRYVON_BUILD_JOBS:-$(nproc)}" || exit 1

artifacts="$root/build/artifacts"
zipFile="$artifacts/kryvon-$version-win32.zip"
mkdir -p "$artifacts"
stage=$(mktemp -d "$root/build/package.XXXXXX")
trap 'rm -rf "$stage"' EXIT

if $withDeb; then
  native="$root/build/native"
  if [ ! -f "$native/CMakeCache.txt" ]; then
    Quietly "configuring the native build" cmake --preset native || exit 1
  fi
  Quietly "the native build (kvn, its manual page and changelog)" \
    cmake --build "$native" --target kvn kvn_manual_page kvn_debian_changelog \
    --parallel "${KRYVON_BUILD_JOBS:-$(nproc)}" || exit 1
  debStage="$stage/deb"
  mkdir -p "$debStage"
  (cd "$debStage" && Quietly cpack cpack --config "$native/CPackConfig.cmake" -G DEB -B "$debStage") || exit 1
  debFile="$artifacts/kvn_$version-1_amd64.deb"
  mv "$debStage/kvn_$version-1_amd64.deb" "$debFile"
  echo "$debFile"
fi

cp "$build/ui/kryvon.exe" "$stage/kryvon.exe"
cp "$build/kvn/kvn.exe" "$stage/kvn.exe"
sed "s/@VERSION@/$version/" resources/LIESMICH.txt | iconv -f UTF-8 -t CP1252 | sed 's/$/\r/' >"$stage/LIESMICH.txt"
files=(kryvon.exe kvn.exe LIESMICH.txt)
(cd "$stage" && sha256sum "${files[@]}" >SHA256SUMS)
files+=(SHA256SUMS)

for file in "${files[@]}"; do
  chmod 644 "$stage/$file"
  touch -d "@$SOURCE_DATE_EPOCH" "$stage/$file"
done
setupFile="$artifacts/kryvon-$version-setup.exe"
# The notice page shows LIESMICH; it reads UTF-8 with a byte order mark.
{ printf '\xef\xbb\xbf'; sed "s/@VERSION@/$version/" resources/LIESMICH.txt | sed 's/$/\r/'; } >"$stage/LIESMICH-setup.txt"
touch -d "@$SOURCE_DATE_EPOCH" "$stage/LIESMICH-setup.txt"
rm -f "$setupFile"
Quietly makensis env SOURCE_DATE_EPOCH="$SOURCE_DATE_EPOCH" makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" \
  -DSTAGE="$stage" -DICON="$root/resources/kryvon.ico" -DOUTFILE="$setupFile" resources/setup/kryvon.nsi || exit 1
echo "$setupFile"

rm -f "$zipFile"
# -X: no extra fields (owner, extended times); -D: no folder entries. zip
# writes the DOS date in local time, so the zone is fixed.
(cd "$stage" && TZ=UTC zip -q -X -D "$zipFile" "${files[@]}")
echo "$zipFile"
