#!/usr/bin/env bash
# links_no_window.sh --program KVN --library LIBKRYVON_PLATFORM.A [--core LIB.A]... [--not-linked LIB.A]...
#
# The native kvn links none of the stand-in's window system: no window,
# dialog, message box, message queue, common dialog, resource reader or
# desktop. The stand-in is a static library, so only the objects whose
# symbols kvn calls come in; this lists the symbols that kvn defines (nm)
# and fails on
#  - any strong symbol that one of the library's window objects defines
#    (every object but those of the kernel part named below; a new object
#    counts as window part until it is named here), and
#  - any of the window system's entry points in the table below, each of
#    which the library must define (else the table has gone stale).
# The reason is the library split: kvn links only the libraries below ui/,
# and those call nothing of the window part. Each library given with --core
# is checked for that: none of its objects may leave a symbol of the window
# part undefined (that is, call it). Of each library given with
# --not-linked (the jobs: kvn stands beside them on the engine), kvn holds
# no object: it defines none of the library's strong symbols.
# Exit code 0 passed, 1 failed, 2 usage.
set -uo pipefail

program=""
library=""
coreLibraries=()
apartLibraries=()
while [ $# -gt 0 ]; do
  case "$1" in
    --program) program=$2; shift 2 ;;
    --library) library=$2; shift 2 ;;
    --core) coreLibraries+=("$2"); shift 2 ;;
    --not-linked) apartLibraries+=("$2"); shift 2 ;;
    *) echo "links_no_window: unknown argument '$1'" >&2; exit 2 ;;
  esac
done
if [ ! -f "$program" ] || [ ! -f "$library" ]; then
  echo "usage: links_no_window.sh --program KVN --library LIBKRYVON_PLATFORM.A" >&2
  exit 2
fi

# The kernel part: files, paths, streams, threads, the file identity and program time. kvn may link
# these, and nothing else of the stand-in.
kernelObjects=" code_page.cpp.o files.cpp.o file_identity.cpp.o paths.cpp.o program_time.cpp.o streams.cpp.o threads.cpp.o "

# Entry points of the window system, by their demangled names.
entryPoints=(
  DialogBoxParamA EndDialog DefDlgProcA IsDialogMessageA MessageBoxA
  GetMessageA DispatchMessageA SendMessageA PostMessageA SetTimer
  ShowWindow SetDlgItemTextA GetDlgItem GetClientRect LoadIconA InitCommonControlsEx
  GetOpenFileNameW GetSaveFileNameW SHBrowseForFolderW
)

failed=0
Fail() {
  echo "links_no_window: FAILED: $*" >&2
  failed=1
}

# Strong definitions only (T, D, B, R; global or local): weak ones, such as
# template instances of the standard library, are shared by every object
# that uses them.
programSymbols=$(nm --defined-only "$program" | awk 'NF == 3 && $2 ~ /^[TtDdBbRr]$/ {print $3}' | LC_ALL=C sort -u) ||
  { echo "links_no_window: nm could not read $program" >&2; exit 1; }
# "object symbol", the library's global strong definitions per object.
librarySymbols=$(nm --defined-only -g "$library" 2>/dev/null |
  awk '/\.o:$/ {object = substr($1, 1, length($1) - 1); next} NF == 3 && $2 ~ /^[TDBR]$/ {print object, $3}')
[ -n "$librarySymbols" ] || { echo "links_no_window: nm listed no symbols of $library" >&2; exit 1; }

windowSymbols=""
kernelSymbols=""
while read -r object symbol; do
  if [[ "$kernelObjects" == *" $object "* ]]; then
    kernelSymbols+="$symbol"$'\n'
  else
    windowSymbols+="$object $symbol"$'\n'
  fi
done <<<"$librarySymbols"

# The window part's symbols that kvn defines.
linked=$(awk 'NR == FNR {defined[$1] = 1; next} ($2 in defined)' \
  <(printf '%s\n' "$programSymbols") <(printf '%s' "$windowSymbols"))
if [ -n "$linked" ]; then
  Fail "kvn defines symbols of the stand-in's window part (object, symbol):"$'\n'"$(c++filt <<<"$linked")"
fi

# The check read kvn at all: it links the kernel part's file calls.
kernelLinked=$(LC_ALL=C comm -12 <(printf '%s\n' "$programSymbols") <(printf '%s' "$kernelSymbols" | LC_ALL=C sort -u) | grep -c .)
[ "$kernelLinked" -gt 0 ] || Fail "kvn defines no symbol of the stand-in's kernel part: the listing was not read"
demangledProgram=$(c++filt <<<"$programSymbols")
grep -q '^CreateFileA(' <<<"$demangledProgram" || Fail "kvn defines no CreateFileA: the listing was not read"

demangledWindow=$(awk '{print $2}' <<<"$windowSymbols" | c++filt)
for entry in "${entryPoints[@]}"; do
  grep -q "^$entry(" <<<"$demangledWindow" ||
    Fail "the stand-in's window part defines no $entry (update the table)"
  if grep -q "^$entry(" <<<"$demangledProgram"; then
    Fail "kvn defines $entry"
  fi
done

# The core libraries call nothing of the window part.
windowNames=$(awk '{print $2}' <<<"$windowSymbols" | LC_ALL=C sort -u)
for core in "${coreLibraries[@]}"; do
  [ -f "$core" ] || { Fail "no library $core"; continue; }
  undefinedInCore=$(nm -u "$core" 2>/dev/null | awk 'NF >= 2 && $1 == "U" {print $2}' | LC_ALL=C sort -u)
  [ -n "$undefinedInCore" ] || Fail "nm listed no undefined symbol of $core: the listing was not read"
  called=$(LC_ALL=C comm -12 <(printf '%s\n' "$undefinedInCore") <(printf '%s\n' "$windowNames"))
  if [ -n "$called" ]; then
    Fail "$(basename "$core") calls the stand-in's window part:"$'\n'"$(c++filt <<<"$called")"
  fi
done

# The libraries that kvn must not link: none of their definitions is in kvn.
for apart in "${apartLibraries[@]}"; do
  [ -f "$apart" ] || { Fail "no library $apart"; continue; }
  apartSymbols=$(nm --defined-only -g "$apart" 2>/dev/null | awk 'NF == 3 && $2 ~ /^[TDBR]$/ {print $3}' | LC_ALL=C sort -u)
  [ -n "$apartSymbols" ] || { Fail "nm listed no symbol of $apart: the listing was not read"; continue; }
  held=$(LC_ALL=C comm -12 <(printf '%s\n' "$programSymbols") <(printf '%s\n' "$apartSymbols"))
  if [ -n "$held" ]; then
    Fail "kvn holds symbols of $(basename "$apart"):"$'\n'"$(c++filt <<<"$held")"
  fi
done

windowCount=$(grep -c . <<<"$linked")
echo "figure: kvn's symbols from the stand-in: kernel part $kernelLinked, window part $windowCount"
exit "$failed"
