#!/usr/bin/env bash
# package_check.sh [--contents] [--reproducible]
#
# The release zip of scripts/package.sh (both checks when none is named):
#   --contents      package.sh makes the zip; it holds exactly kryvon.exe,
#                   kvn.exe, LIESMICH.txt and SHA256SUMS in that order; both
#                   executables are byte for byte those of build/win32 (the
#                   ones the win32 tests ran); the sums check out; LIESMICH.txt
#                   is resources/LIESMICH.txt in Windows-1252 with CR LF.
#   --reproducible  the sources copied into a scratch folder elsewhere and
#                   packed there give the same zip, byte for byte, and the
#                   same setup (kryvon-VERSION-setup.exe).
# Exits 0 when every check named passed; prints one line per check.
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
cd "$root" || exit 1

checkContents=false
checkReproducible=false
for arg in "$@"; do
  case "$arg" in
    --contents) checkContents=true ;;
    --reproducible) checkReproducible=true ;;
    *) echo "usage: package_check.sh [--contents] [--reproducible]" >&2; exit 2 ;;
  esac
done
if ! $checkContents && ! $checkReproducible; then
  checkContents=true
  checkReproducible=true
fi

# Both packings take the same date, the commit's.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct) || exit 1
fi
export SOURCE_DATE_EPOCH

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kryvon-package-check.XXXXXX") || exit 1
trap 'rm -rf "$scratch"' EXIT
failed=0
Fail() {
  echo "package: FAILED: $*" >&2
  failed=1
}

echo "package: scripts/package.sh in $root"
if ! zipFile=$(scripts/package.sh | tail -n 1) || [ ! -f "$zipFile" ]; then
  echo "package: FAILED: scripts/package.sh made no zip" >&2
  exit 1
fi
echo "package: $zipFile ($(stat -c %s "$zipFile") bytes)"

if $checkContents; then
  contentsFailed=$failed
  names=$(unzip -Z1 "$zipFile" | tr '\n' ' ')
  [ "$names" = "kryvon.exe kvn.exe LIESMICH.txt SHA256SUMS " ] ||
    Fail "the zip holds '$names', expected 'kryvon.exe kvn.exe LIESMICH.txt SHA256SUMS '"
  unpacked="$scratch/unpacked"
  mkdir -p "$unpacked"
  unzip -q "$zipFile" -d "$unpacked" || Fail "unzip failed"
  cmp "$unpacked/kryvon.exe" build/win32/ui/kryvon.exe || Fail "kryvon.exe in the zip is not build/win32/ui/kryvon.exe"
  cmp "$unpacked/kvn.exe" build/win32/kvn/kvn.exe || Fail "kvn.exe in the zip is not build/win32/kvn/kvn.exe"
  (cd "$unpacked" && sha256sum --quiet -c SHA256SUMS) || Fail "SHA256SUMS does not match the files"
  [ "$(wc -l <"$unpacked/SHA256SUMS")" -eq 3 ] || Fail "SHA256SUMS does not name three files"
  readme="$unpacked/LIESMICH.txt"
  lines=$(wc -l <"$readme")
  crlf=$(grep -c $'\r$' "$readme")
  [ "$lines" -gt 0 ] && [ "$crlf" -eq "$lines" ] || Fail "LIESMICH.txt: $crlf of $lines lines end in CR LF"
  [ "$(tail -c 2 "$readme" | od -An -tx1 | tr -d ' ')" = "0d0a" ] || Fail "LIESMICH.txt does not end in CR LF"
  # "für" is 66 fc 72 in Windows-1252.
  grep -q $'f\xfcr' "$readme" || Fail "LIESMICH.txt is not in Windows-1252 (no byte 0xFC for ü)"
  version=$(basename "$zipFile" | sed -E 's/^kryvon-(.*)-win32\.zip$/\1/')
  expected="$scratch/LIESMICH.expected"
  sed "s/@VERSION@/$version/" resources/LIESMICH.txt >"$expected"
  tr -d '\r' <"$readme" | iconv -f CP1252 -t UTF-8 | cmp - "$expected" ||
    Fail "LIESMICH.txt, read as Windows-1252 without CR, is not resources/LIESMICH.txt"
  grep -q "@VERSION@" "$readme" && Fail "LIESMICH.txt still holds @VERSION@"
  [ "$failed" -eq "$contentsFailed" ] && echo "package: contents: passed"
fi

if $checkReproducible; then
  reproducibleFailed=$failed
  # The checkout's files as they are now (committed or not), in a folder of
  # another name and depth, with no build folder.
  copy="$scratch/elsewhere/kryvon-copy"
  mkdir -p "$copy"
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
    tar --null -T - -cf - | tar -xf - -C "$copy" || Fail "copying the sources failed"
  echo "package: packing again in $copy"
  copyPackages=$("$copy/scripts/package.sh" --without-deb)
  copyCode=$?
  copyZip=$(tail -n 1 <<<"$copyPackages")
  if [ "$copyCode" -ne 0 ] || [ ! -f "$copyZip" ]; then
    Fail "scripts/package.sh made no zip in $copy"
  elif ! cmp "$zipFile" "$copyZip"; then
    Fail "the zip packed in $copy differs from $zipFile"
    for name in kryvon.exe kvn.exe LIESMICH.txt SHA256SUMS; do
      cmp <(unzip -p "$zipFile" "$name") <(unzip -p "$copyZip" "$name") >/dev/null || echo "package:   $name differs" >&2
    done
  fi
  [ "$failed" -eq "$reproducibleFailed" ] && echo "package: reproducible: passed (the same bytes from $copy)"
  # The setup beside the zip, from the same two packings.
  setupFailed=$failed
  setupFile="$(dirname "$zipFile")/$(basename "$zipFile" -win32.zip)-setup.exe"
  copySetup="$(dirname "$copyZip")/$(basename "$setupFile")"
  if [ ! -f "$setupFile" ] || [ ! -f "$copySetup" ]; then
    Fail "no setup beside the zip ($setupFile, $copySetup)"
  elif ! cmp "$setupFile" "$copySetup"; then
    Fail "the setup packed in $copy differs from $setupFile in $(cmp -l "$setupFile" "$copySetup" | wc -l) bytes"
  fi
  [ "$failed" -eq "$setupFailed" ] && echo "package: setup reproducible: passed (the same bytes from $copy)"
fi
exit "$failed"
