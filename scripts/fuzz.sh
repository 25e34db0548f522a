#!/usr/bin/env bash
# fuzz.sh [SECONDS]: builds the preset "fuzz" and runs the fuzz target over
# the decryption path for SECONDS (default 3600) on one worker.
#
# The seed archives of tests/fuzz/corpus/ are copied into a working corpus
# (build/fuzz/corpus/, kept between runs, so that a long run goes on from
# what the last one found). A crash input, a hang (an input that takes more
# than 10 s) or a run out of memory is kept in build/artifacts/fuzz/; the
# fuzzer stops at the first one. Prints at the end
#   figure: fuzz: N executions in S s, C crashes
# and exits non-zero when there was a crash or the build failed.
set -uo pipefail

seconds=${1:-3600}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ]; then
  echo "usage: fuzz.sh [SECONDS]" >&2
  exit 2
fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root" || exit 1
artifacts="$root/build/artifacts/fuzz"
work="$root/build/fuzz/work"
corpus="$root/build/fuzz/corpus"
target="$root/build/fuzz/tests/fuzz/kryvon_restore_fuzz"
mkdir -p "$artifacts" "$corpus"

echo "== fuzz: configure and build (log $artifacts/build.log)"
if ! { cmake --preset fuzz && cmake --build --preset fuzz --parallel 4; } </dev/null >"$artifacts/build.log" 2>&1; then
  tail -n 40 "$artifacts/build.log"
  echo "fuzz: build FAILED"
  exit 1
fi

# A fresh working directory and temporary folder for the target: the target
# keeps its scratch folder in TMPDIR, and a crash leaves it behind.
case "$work" in
  "$root"/build/fuzz/work) rm -rf -- "$work" ;;
  *) echo "fuzz: unexpected working folder $work" >&2; exit 1 ;;
esac
mkdir -p "$work/cwd" "$work/tmp"
cp -n "$root"/tests/fuzz/corpus/* "$corpus"/

before=$(find "$artifacts" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'leak-*' \) | wc -l)
log="$artifacts/fuzz.log"
echo "== fuzz: $seconds s, one worker (log $log)"
start=$SECONDS
(cd "$work/cwd" && TMPDIR="$work/tmp" "$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
   -artifact_prefix="$artifacts/" "$corpus" </dev/null >"$log" 2>&1)
code=$?
elapsed=$((SECONDS - start))
after=$(find "$artifacts" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'leak-*' \) | wc -l)
crashes=$((after - before))
# A failure that left no input behind (the target failing to start) is still one.
if [ "$code" -ne 0 ] && [ "$crashes" -eq 0 ]; then crashes=1; fi

executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
if [ -z "$executions" ]; then
  executions=$(sed -En 's/^#([0-9]+).*/\1/p' "$log" | tail -1)
fi
if [ "$crashes" -gt 0 ]; then
  tail -n 60 "$log"
  echo "fuzz: crash inputs in $artifacts/"
fi
rm -rf -- "$work"
echo "figure: fuzz: ${executions:-0} executions in $elapsed s, $crashes crashes"
[ "$crashes" -eq 0 ]
