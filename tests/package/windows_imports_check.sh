#!/usr/bin/env bash
# windows_imports_check.sh EXE...
#
# Lists the import table of each executable (i686-w64-mingw32-objdump -p)
# and looks up every imported function in windows-imports.txt, the oldest
# Windows that its documentation names. Fails on a function that the table
# does not know (add it with its documented minimum) and on one that needs a
# Windows newer than 7, which the programs declare as their oldest. Prints
# per executable the count of imports and the newest minimum among them.
set -uo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
table="$here/windows-imports.txt"
objdump=i686-w64-mingw32-objdump
if [ $# -eq 0 ]; then
  echo "usage: windows_imports_check.sh EXE..." >&2
  exit 2
fi
if ! command -v "$objdump" >/dev/null; then
  echo "imports: $objdump is missing (binutils-mingw-w64-i686)" >&2
  exit 2
fi

# The Windows versions in their order; crt (msvcrt.dll) counts as 2000.
Rank() {
  case "$1" in
    2000 | crt) echo 0 ;; XP) echo 1 ;; Vista) echo 2 ;; 7) echo 3 ;;
    8) echo 4 ;; 8.1) echo 5 ;; 10) echo 6 ;; *) echo 9 ;;
  esac
}
newestAllowed=$(Rank 7)

failed=0
for exe in "$@"; do
  # "DLL Name: KERNEL32.dll", then rows "vma hint name" up to a blank line;
  # imports by ordinal alone (rows of two fields) would have no name.
  if ! dump=$("$objdump" -p "$exe"); then
    echo "imports: FAILED: $objdump could not read $exe" >&2
    failed=1
    continue
  fi
  imports=$(awk '/DLL Name:/ { dll = tolower($3); next }
                 /^[[:space:]]*$/ { dll = "" }
                 dll != "" && $1 ~ /^[0-9a-f]+$/ && NF == 3 { print dll, $3 }
                 dll != "" && $1 ~ /^[0-9a-f]+$/ && NF == 2 { print dll, "ordinal-" $2 }' <<<"$dump" | sort -u)
  if [ -z "$imports" ]; then
    echo "imports: FAILED: no imports found in $exe" >&2
    failed=1
    continue
  fi
  count=0
  newest=0
  newestNames=""
  while read -r dll function; do
    count=$((count + 1))
    minimum=$(awk -v d="$dll" -v f="$function" '$1 == d && $2 == f { print $3 }' "$table")
    if [ -z "$minimum" ]; then
      echo "imports: FAILED: $(basename "$exe") imports $dll $function, which $table does not list" >&2
      failed=1
      continue
    fi
    rank=$(Rank "$minimum")
    if [ "$rank" -gt "$newestAllowed" ]; then
      echo "imports: FAILED: $(basename "$exe") imports $dll $function, documented from Windows $minimum on" >&2
      failed=1
    fi
    if [ "$rank" -gt "$newest" ]; then
      newest=$rank
      newestNames="$function"
    elif [ "$rank" -eq "$newest" ] && [ "$rank" -gt 0 ]; then
      newestNames+=" $function"
    fi
  done <<<"$imports"
  names=(2000 XP Vista 7 8 8.1 10)
  dlls=$(awk '{ print $1 }' <<<"$imports" | sort -u | tr '\n' ' ')
  echo "imports: $(basename "$exe"): $count functions from ${dlls% }; the newest need Windows ${names[$newest]}${newestNames:+ ($newestNames)}"
done
[ "$failed" -eq 0 ] && echo "imports: nothing newer than Windows 7"
exit "$failed"
