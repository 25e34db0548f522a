#!/usr/bin/env bash
# scripts/kvn-bench.sh [MiB]: one file (1024 MiB unless told) through
# `kvn c` and `kvn x` of the native build, against `cat` copying the same
# file, in a scratch folder below $TMPDIR (else /tmp) that is removed at the
# end. Prints `figure: ` lines. Not part of the test command: too big for CI.
set -euo pipefail
mib="${1:-1024}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
kvn="$root/build/native/kvn/kvn"
[ -x "$kvn" ] || { echo "build the native preset first ($kvn missing)" >&2; exit 3; }
scratch="$(mktemp -d "${TMPDIR:-/tmp}/kvn-bench-XXXXXX")"
trap 'rm -rf -- "$scratch"' EXIT
cd "$scratch"
head -c $((mib * 1024 * 1024)) /dev/urandom > big.bin
printf 'geheim' > key.txt
cat big.bin > /dev/null
Seconds() { local s e; s=$(date +%s.%N); "$@" > /dev/null; e=$(date +%s.%N); echo "$e - $s" | bc; }
# Best CLEAN COMMAND: the best of three, each after CLEAN (not timed) and a sync.
Best() { local b=999999 t clean="$1"; shift; for _ in 1 2 3; do rm -rf -- $clean; sync; t=$(Seconds "$@"); b=$(echo "if ($t < $b) $t else $b" | bc); done; echo "$b"; }
Copy() { cat big.bin > copy.bin; }
Create() { "$kvn" -q c a.kvn big.bin --key-file key.txt; }
Restore() { "$kvn" -q x a.kvn -o out --key-file key.txt; }
tcat=$(Best copy.bin Copy)
tc=$(Best a.kvn Create)
tx=$(Best out Restore)
cmp -s big.bin out/big.bin || { echo "restored file differs" >&2; exit 1; }
Rate() { echo "scale=0; $mib / $1" | bc; }
echo "figure: kvn c of a $mib MiB file: ${tc} s ($(Rate "$tc") MiB/s), cat: ${tcat} s ($(Rate "$tcat") MiB/s), ratio $(echo "scale=2; $tc / $tcat" | bc)"
echo "figure: kvn x of a $mib MiB file: ${tx} s ($(Rate "$tx") MiB/s), cat: ${tcat} s, ratio $(echo "scale=2; $tx / $tcat" | bc)"
