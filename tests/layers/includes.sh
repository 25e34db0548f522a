#!/usr/bin/env bash
# includes.sh --source ROOT
#
# The folders are layers, and each includes only its own layer and those
# below it:
#   ui/                    ui, jobs, archiving, archive, selection, resources, the platform header
#   kvn/ (beside jobs/)    kvn, archiving, archive, selection, resources/version.h, the platform header
#   jobs/                  jobs, archiving, archive, selection, the platform header
#   archiving/ (engine)    archiving, archive, selection, the platform header
#   archive/, selection/   their own folder, the platform header
#   platform/              nothing of the program
# Every #include "..." line of the product folders is checked against this
# table; system headers (<...>) are free. The program's own folders say no
# #if about the platform either: the difference lives in platform/ alone.
# The product's scripts (the run command, the packaging, the installer of
# packages, scripts/lib/) source nothing of tests/: what they share with the
# tests lives in scripts/lib/.
# Exit code 0 passed, 1 failed, 2 usage.
set -uo pipefail

root=""
while [ $# -gt 0 ]; do
  case "$1" in
    --source) root=$2; shift 2 ;;
    *) echo "includes: unknown argument '$1'" >&2; exit 2 ;;
  esac
done
[ -d "$root/archiving" ] || { echo "usage: includes.sh --source ROOT (the repository's root)" >&2; exit 2; }

# folder: the include prefixes it may use, separated by blanks.
declare -A allowed=(
  [ui]="ui/ jobs/ archiving/ archive/ selection/ resources/ kryvon_win32.h"
  [kvn]="kvn/ archiving/ archive/ selection/ resources/version.h kryvon_win32.h"
  [jobs]="jobs/ archiving/ archive/ selection/ kryvon_win32.h"
  [archiving]="archiving/ archive/ selection/ kryvon_win32.h"
  [archive]="archive/ kryvon_win32.h"
  [selection]="selection/ kryvon_win32.h"
)

failed=0
checked=0
for folder in ui kvn jobs archiving archive selection; do
  while IFS= read -r hit; do
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    included=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' <<<"${rest#*:}")
    [ -n "$included" ] || continue
    checked=$((checked + 1))
    ok=0
    for prefix in ${allowed[$folder]}; do
      case "$included" in "$prefix"*) ok=1 ;; esac
    done
    if [ "$ok" -eq 0 ]; then
      echo "includes: FAILED: ${file#"$root"/}:$line includes \"$included\", which $folder/ may not" >&2
      failed=1
    fi
  done < <(grep -Hn '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' -r "$root/$folder" --include='*.h' --include='*.cpp')
  while IFS= read -r hit; do
    echo "includes: FAILED: ${hit#"$root"/}: a platform condition in the program's code" >&2
    failed=1
  done < <(grep -Hn '^[[:space:]]*#[[:space:]]*if.*\(_WIN32\|__linux__\|__MINGW\|_MSC_VER\)' -r "$root/$folder" --include='*.h' --include='*.cpp')
done

while IFS= read -r hit; do
  echo "includes: FAILED: ${hit#"$root"/}: the platform includes a file of the program" >&2
  failed=1
done < <(grep -Hn '^[[:space:]]*#[[:space:]]*include[[:space:]]*"\(ui\|jobs\|archiving\|archive\|selection\|kvn\|resources\)/' -r "$root/platform" --include='*.h' --include='*.cpp')

productScripts=("$root/scripts/run.sh" "$root/scripts/package.sh" "$root/scripts/install-deps.sh" "$root"/scripts/lib/*.sh)
while IFS= read -r hit; do
  echo "includes: FAILED: ${hit#"$root"/}: a product script sources a file of the tests" >&2
  failed=1
done < <(grep -Hn -E '^[[:space:]]*(source|\.)[[:space:]].*tests/' "${productScripts[@]}" 2>/dev/null)

[ "$checked" -gt 0 ] || { echo "includes: FAILED: no include line was read" >&2; failed=1; }
echo "includes: $checked include lines of the product folders checked"
exit "$failed"
