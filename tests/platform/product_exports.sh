#!/usr/bin/env bash
# product_exports.sh --library LIBKRYVON_PLATFORM.A --product LIB.A|OBJECT.o...
#
# The stand-in's product library holds only Win32 calls that the program
# makes: every Win32 name that the library defines (a function outside the
# stand-in's own namespace, as the SDK's headers declare them) must be left
# undefined, that is called, by at least one of the program's objects given
# with --product (its libraries and kvn's objects). A call that only tests
# make belongs in the test-only library, kryvon_standin_testing.
# Exit code 0 passed, 1 failed, 2 usage.
set -uo pipefail

library=""
products=()
while [ $# -gt 0 ]; do
  case "$1" in
    --library) library=$2; shift 2 ;;
    --product) products+=("$2"); shift 2 ;;
    *) echo "product_exports: unknown argument '$1'" >&2; exit 2 ;;
  esac
done
if [ ! -f "$library" ] || [ "${#products[@]}" -eq 0 ]; then
  echo "usage: product_exports.sh --library LIBKRYVON_PLATFORM.A --product LIB.A|OBJECT.o..." >&2
  exit 2
fi

# Win32 names that the library may define without the program calling them:
# the stand-in calls them itself, for calls that the program makes (its
# modal loops, its common dialogs, its waits, every failing call). A name
# here that the library no longer defines, or that the program calls, fails
# the check (the list has gone stale).
calledByTheStandIn=(
  DefDlgProcA DestroyWindow DispatchMessageA GetCurrentThreadId GetFileAttributesW GetMessageA
  IsDialogMessageA IsWindow PostQuitMessage SetCurrentDirectoryA SetLastError WaitForMultipleObjects
)

failed=0
Fail() {
  echo "product_exports: FAILED: $*" >&2
  failed=1
}

# Demangled names on stdin ("Name(args)" or a plain C name), Win32 names
# out: those of no namespace or class, one per line, sorted.
Win32Names() {
  sed -n -E 's/^([A-Za-z_][A-Za-z0-9_]*)(\(.*)?$/\1/p' | LC_ALL=C sort -u
}

# "object name": the library's strong global definitions of code and data.
exported=$(nm --defined-only -g "$library" 2>/dev/null |
  awk '/\.o:$/ {object = substr($1, 1, length($1) - 1); next} NF == 3 && $2 ~ /^[TDBR]$/ {print object, $3}')
[ -n "$exported" ] || { echo "product_exports: nm listed no symbols of $library" >&2; exit 1; }
# object, mangled and demangled name side by side.
exportedNames=$(paste -d ' ' <(printf '%s\n' "$exported") <(awk '{print $2}' <<<"$exported" | c++filt) |
  awk '{object = $1; $1 = ""; $2 = ""; sub(/^  /, ""); print object, $0}' |
  while read -r object name; do
    win32=$(Win32Names <<<"$name")
    [ -n "$win32" ] && echo "$win32 $object"
  done | LC_ALL=C sort -u)

imported=""
for product in "${products[@]}"; do
  [ -f "$product" ] || { Fail "no product object or library $product"; continue; }
  symbols=$(nm -u "$product" 2>/dev/null | awk 'NF >= 2 && $1 == "U" {print $2}')
  [ -n "$symbols" ] || Fail "nm listed no undefined symbol of $product: the listing was not read"
  imported+=$(c++filt <<<"$symbols" | Win32Names)$'\n'
done
importedNames=$(printf '%s' "$imported" | LC_ALL=C sort -u)

# The listings were read: the program opens files, and the library defines it.
grep -q '^CreateFileA ' <<<"$exportedNames" || Fail "the library defines no CreateFileA: the listing was not read"
grep -qx 'CreateFileA' <<<"$importedNames" || Fail "the program calls no CreateFileA: the listing was not read"

for name in "${calledByTheStandIn[@]}"; do
  grep -q "^$name " <<<"$exportedNames" || Fail "the library defines no $name (update the list)"
  if grep -qx "$name" <<<"$importedNames"; then Fail "the program calls $name: it needs no place in the list"; fi
done
allowed=$(printf '%s\n' "${calledByTheStandIn[@]}")
unused=$(awk 'NR == FNR {called[$1] = 1; next} !($1 in called)' \
  <(printf '%s\n' "$importedNames" "$allowed") <(printf '%s\n' "$exportedNames"))
if [ -n "$unused" ]; then
  Fail "the stand-in's product library defines Win32 calls that the program never makes (name, object);" \
    "they belong in the test-only library:"$'\n'"$unused"
fi

echo "figure: Win32 names the stand-in's product library defines: $(grep -c . <<<"$exportedNames"), called by the program: $(LC_ALL=C comm -12 <(awk '{print $1}' <<<"$exportedNames" | LC_ALL=C sort -u) <(printf '%s\n' "$importedNames") | grep -c .)"
exit "$failed"
