#!/usr/bin/env bash
# scripts/kvn-bench.sh [MiB [NAME=KVN ...]]: one file (1024 MiB unless told)
# through `kvn c` and `kvn x` of each KVN given (the native build's unless
# told), against `cat` copying the same file, in a scratch folder below
# $TMPDIR (else /tmp) that is removed at the end. Prints `figure: ` lines, a
# KVN's with its NAME (bench/many-files.sh sets an old build and the current
# one side by side on the same file). Not part of the test command: too big
# for CI.
set -euo pipefail
mib="${1:-1024}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
programs=("${@:2}")
[ ${#programs[@]} -gt 0 ] || programs=("=$root/build/native/kvn/kvn")
for i in "${!programs[@]}"; do
  kvn=${programs[i]#*=}
  [ -x "$kvn" ] || { echo "build the native preset first ($kvn missing)" >&2; exit 3; }
  # As it is found from the scratch folder.
  programs[i]="${programs[i]%%=*}=$(cd "$(dirname "$kvn")" && pwd)/$(basename "$kvn")"
done
scratch="$(mktemp -d "${TMPDIR:-/tmp}/kvn-bench-XXXXXX")"
trap 'rm -rf -- "$scratch"' EXIT
cd "$scratch"
head -c $((mib * 1024 * 1024)) /dev/urandom > big.bin
printf 'geheim' > key.txt
cat big.bin > /dev/null
Seconds() { local s e; s=$(date +%s.%N); "$@" > /dev/null; e=$(date +%s.%N); awk "BEGIN { printf \"%.3f\", $e - $s }"; }
# Best CLEAN COMMAND: the best of three, each after CLEAN (not timed) and a sync.
Best() { local b=999999 t clean="$1"; shift; for _ in 1 2 3; do rm -rf -- $clean; sync; t=$(Seconds "$@"); b=$(awk "BEGIN { print ($t < $b) ? \"$t\" : \"$b\" }"); done; echo "$b"; }
Copy() { cat big.bin > copy.bin; }
Create() { "$kvn" -q c a.kvn big.bin --key-file key.txt; }
Restore() { "$kvn" -q x a.kvn -o out --key-file key.txt; }
Rate() { echo "scale=0; $mib / $1" | bc; }
Ratio() { awk "BEGIN { printf \"%.2f\", $1 / $tcat }"; }
tcat=$(Best copy.bin Copy)
rm -f copy.bin
for program in "${programs[@]}"; do
  kvn=${program#*=}
  name=${program%%=*}
  [ -z "$name" ] || name=" ($name)"
  tc=$(Best a.kvn Create)
  tx=$(Best out Restore)
  cmp -s big.bin out/big.bin || { echo "restored file differs$name" >&2; exit 1; }
  rm -rf a.kvn out
  echo "figure: kvn c of a $mib MiB file$name: ${tc} s ($(Rate "$tc") MiB/s), cat: ${tcat} s ($(Rate "$tcat") MiB/s), ratio $(Ratio "$tc")"
  echo "figure: kvn x of a $mib MiB file$name: ${tx} s ($(Rate "$tx") MiB/s), cat: ${tcat} s, ratio $(Ratio "$tx")"
done
