#!/usr/bin/env bash
# deb_check.sh [DEB]
#
# The Debian package of kvn that scripts/package.sh made (by default the
# one kvn_*_amd64.deb in build/artifacts/), checked as a user would use it:
#   lintian       lintian reports no error;
#   contents      it holds exactly kvn, its manual page, its bash completion,
#                 the copyright file and the changelog;
#   installed     apt-get install ./DEB on this machine (as root), then
#                 kvn --version, man -l of the installed page (and mandoc's
#                 check of it), complete -p kvn after sourcing the completion
#                 and what it offers after kvn, l, -o and -;
#   removed       apt-get remove kvn leaves none of the package's files and
#                 dpkg knows no kvn.
# Needs root for the last two (skipped without, with the reason), and a
# machine where kvn is not installed already (else it leaves it alone).
# Prints one line per check; exits 0 when every check run passed.
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
deb=${1:-}
if [ -z "$deb" ]; then
  debs=("$root"/build/artifacts/kvn_*_amd64.deb)
  if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
    echo "deb: FAILED: no single kvn_*_amd64.deb in $root/build/artifacts" >&2
    exit 1
  fi
  deb=${debs[0]}
fi
deb=$(realpath "$deb")
version=$(dpkg-deb -f "$deb" Version)
echo "deb: $deb (version $version, $(stat -c %s "$deb") bytes)"

failed=0
Fail() {
  echo "deb: FAILED: $*" >&2
  failed=1
}
scratch=$(mktemp -d "${TMPDIR:-/tmp}/kryvon-deb-check.XXXXXX") || exit 1
installedByUs=false
Cleanup() {
  if $installedByUs; then
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -q kvn >/dev/null 2>&1 || true
  fi
  rm -rf "$scratch"
}
trap Cleanup EXIT

# ---- lintian ---------------------------------------------------------------------
stepFailed=$failed
lintian --allow-root "$deb" >"$scratch/lintian.txt" 2>&1
sed 's/^/deb:   /' "$scratch/lintian.txt"
grep -q '^E: ' "$scratch/lintian.txt" && Fail "lintian reports errors"
[ "$failed" -eq "$stepFailed" ] && echo "deb: lintian: passed ($(grep -c '^[WIP]: ' "$scratch/lintian.txt") warnings and notes, no error)"

# ---- contents --------------------------------------------------------------------
stepFailed=$failed
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./|/|' | sort)
expected=$(printf '%s\n' /usr/bin/kvn /usr/share/bash-completion/completions/kvn \
  /usr/share/doc/kvn/changelog.Debian.gz /usr/share/doc/kvn/copyright /usr/share/man/man1/kvn.1.gz | sort)
[ "$files" = "$expected" ] || Fail "the package holds: $(echo $files)"
[ "$(dpkg-deb -f "$deb" Section)" = utils ] || Fail "section $(dpkg-deb -f "$deb" Section), expected utils"
dpkg-deb -f "$deb" Depends | grep -q 'libc6 (>= ' || Fail "Depends does not name libc6 with a version (dpkg-shlibdeps)"
[ "$failed" -eq "$stepFailed" ] && echo "deb: contents: passed ($(echo $files))"

# ---- installed, removed ------------------------------------------------------------
if [ "$(id -u)" -ne 0 ]; then
  echo "deb: installed: skipped (installing needs root)"
  echo "deb: removed: skipped (installing needs root)"
  exit "$failed"
fi
status=$(dpkg-query -W -f='${db:Status-Status}' kvn 2>/dev/null || true)
if [ -n "$status" ] && [ "$status" != "not-installed" ]; then
  Fail "a package kvn is on this machine already ($status); leaving it alone"
  exit 1
fi

stepFailed=$failed
if DEBIAN_FRONTEND=noninteractive apt-get install -y -q "$deb" >"$scratch/install.log" 2>&1; then
  installedByUs=true
else
  cat "$scratch/install.log" >&2
  Fail "apt-get install $deb failed"
  exit 1
fi
[ "$(command -v kvn)" = /usr/bin/kvn ] || Fail "kvn is not /usr/bin/kvn but '$(command -v kvn)'"
shown=$(/usr/bin/kvn --version) || Fail "kvn --version ended with exit code $?"
[ "$shown" = "kvn ${version%-*}" ] || Fail "kvn --version printed '$shown', expected 'kvn ${version%-*}'"
page=/usr/share/man/man1/kvn.1.gz
MANWIDTH=80 man -l "$page" >"$scratch/page.txt" 2>"$scratch/page.err" || Fail "man -l $page failed"
[ -s "$scratch/page.err" ] && { cat "$scratch/page.err" >&2; Fail "man -l $page warned"; }
for heading in BEZEICHNUNG ÜBERSICHT BEFEHLE OPTIONEN "DER KEY" "NAMEN UND CODEPAGE" EXIT-CODES BEISPIELE "WAS KVN NICHT IST"; do
  grep -q "^$heading\$" "$scratch/page.txt" || Fail "the manual page has no section $heading"
done
grep -q "Kryvon ${version%-*}" "$scratch/page.txt" || Fail "the manual page does not name version ${version%-*}"
if command -v mandoc >/dev/null; then
  zcat "$page" | mandoc -Tlint -W warning >"$scratch/mandoc.txt" 2>&1 || { cat "$scratch/mandoc.txt" >&2; Fail "mandoc -Tlint warns about $page"; }
fi
[ "$(lexgrog "$page" 2>&1)" = "$page: \"kvn - Kryvon-Archive (*.kvn) erstellen, auflisten, prüfen und wiederherstellen\"" ] ||
  Fail "lexgrog reads the page's name line as: $(lexgrog "$page" 2>&1)"
completion=/usr/share/bash-completion/completions/kvn
[ "$(bash -c "source $completion && complete -p kvn")" = "complete -F _kvn kvn" ] ||
  Fail "complete -p kvn after sourcing $completion: $(bash -c "source $completion && complete -p kvn" 2>&1)"
# What the completion offers, with bash-completion's helpers, in a folder
# with an archive, another file and a folder.
mkdir -p "$scratch/here/Ordner"
touch "$scratch/here/fotos.kvn" "$scratch/here/notizen.txt"
# shellcheck disable=SC2016
offered=$(cd "$scratch/here" && bash -c '
  source /usr/share/bash-completion/bash_completion && source "$1"
  Offer() {
    COMP_LINE=$1; COMP_POINT=${#1}; read -ra COMP_WORDS <<<"$1"
    [[ "$1" == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=()
    _kvn kvn "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s|" "$1"; printf "%s\n" "${COMPREPLY[@]}" | sort | tr "\n" " "; echo
  }
  Offer "kvn "; Offer "kvn l "; Offer "kvn x fotos.kvn -o "; Offer "kvn x fotos.kvn -"; Offer "kvn c neu.kvn "
  Offer "kvn x fotos.kvn --threads "' _ "$completion")
expectedOffers='kvn |c l t x 
kvn l |Ordner fotos.kvn 
kvn x fotos.kvn -o |Ordner 
kvn x fotos.kvn -|-- --key-file --threads -o -q 
kvn c neu.kvn |Ordner fotos.kvn notizen.txt 
kvn x fotos.kvn --threads |1 2 3 4 5 6 7 8 '
[ "$offered" = "$expectedOffers" ] || Fail "the completion offers:
$offered
expected:
$expectedOffers"
[ "$failed" -eq "$stepFailed" ] && echo "deb: installed: passed (kvn --version: $shown; man -l, mandoc, lexgrog; complete -p kvn and its offers)"

stepFailed=$failed
DEBIAN_FRONTEND=noninteractive apt-get remove -y -q kvn >"$scratch/remove.log" 2>&1 || { cat "$scratch/remove.log" >&2; Fail "apt-get remove kvn failed"; }
installedByUs=false
for file in $files /usr/share/doc/kvn; do
  [ -e "$file" ] && Fail "$file is still there after apt-get remove kvn"
done
status=$(dpkg-query -W -f='${db:Status-Status}' kvn 2>/dev/null || true)
[ -z "$status" ] || [ "$status" = "not-installed" ] || Fail "dpkg still knows kvn after the removal ($status)"
[ "$failed" -eq "$stepFailed" ] && echo "deb: removed: passed (none of its files left, dpkg knows no kvn)"
exit "$failed"
