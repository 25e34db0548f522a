#!/usr/bin/env bash
# fuzz.sh [SECONDS [WORKERS]]: builds the preset "fuzz" and runs its three fuzz
# targets on WORKERS workers each (default 1, at most 8): the decryption path
# (kryvon_restore_fuzz) for SECONDS (default 3600), then the list-file reader
# (kryvon_list_file_fuzz) for a quarter of that (at least 15 s), then kvn's
# key file (kryvon_key_file_fuzz) for an eighth (at least 10 s).
#
# The seeds of tests/fuzz/corpus/, list_corpus/ and key_corpus/ are copied
# into working corpora (build/fuzz/corpus/, list-corpus/, key-corpus/, kept
# between runs, so that a long run goes on from what the last one found),
# which the workers share. A crash input, a hang (an input that takes more
# than 10 s) or a run out of memory is kept in build/artifacts/fuzz/; a
# worker stops at the first one. The restore target writes into a drive of
# the stand-in in memory, the other two keep their scratch folders on a RAM
# disk (/dev/shm when it is there). Prints at the end
#   figure: fuzz: N executions in S s on W workers, C crashes, corpus K inputs, coverage E edges
#   figure: fuzz list files: N executions in S s on W workers, C crashes, corpus K inputs, coverage E edges
#   figure: fuzz key files: N executions in S s on W workers, C crashes, corpus K inputs, coverage E edges
# and exits non-zero when there was a crash or the build failed.
set -uo pipefail

seconds=${1:-3600}
workers=${2:-1}
if ! [[ "$seconds" =~ ^[0-9]+$ ]] || [ "$seconds" -eq 0 ] || ! [[ "$workers" =~ ^[1-8]$ ]]; then
  echo "usage: fuzz.sh [SECONDS [WORKERS (1 to 8)]]" >&2
  exit 2
fi
list_seconds=$((seconds / 4))
if [ "$list_seconds" -lt 15 ]; then list_seconds=15; fi
key_seconds=$((seconds / 8))
if [ "$key_seconds" -lt 10 ]; then key_seconds=10; fi

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root" || exit 1
artifacts="$root/build/artifacts/fuzz"
work="$root/build/fuzz/work"
mkdir -p "$artifacts" "$root/build/fuzz/corpus" "$root/build/fuzz/list-corpus" "$root/build/fuzz/key-corpus"

echo "== fuzz: configure and build (log $artifacts/build.log)"
if ! { cmake --preset fuzz && cmake --build --preset fuzz --parallel 4; } </dev/null >"$artifacts/build.log" 2>&1; then
  tail -n 40 "$artifacts/build.log"
  echo "fuzz: build FAILED"
  exit 1
fi

failed=0

CountArtifacts() {
  find "$artifacts" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'timeout-*' -o -name 'oom-*' -o -name 'leak-*' \) |
    wc -l
}

# RunTarget NAME TARGET SEEDS CORPUS SECONDS FIGURE
RunTarget() {
  local name=$1 target=$2 seeds=$3 corpus=$4 time=$5 figure=$6
  # A fresh working directory and temporary folder for the workers: a
  # target keeps its scratch folder there when there is no RAM disk, and a
  # crash leaves it behind.
  case "$work" in
    "$root"/build/fuzz/work) rm -rf -- "$work" ;;
    *) echo "fuzz: unexpected working folder $work" >&2; exit 1 ;;
  esac
  mkdir -p "$work/cwd" "$work/tmp"
  cp -n "$seeds"/* "$corpus"/

  local before after crashes code start elapsed
  before=$(CountArtifacts)
  local log="$artifacts/$name.log"
  echo "== fuzz: $name, $time s, $workers worker(s) (logs $artifacts/$name*.log)"
  start=$SECONDS
  if [ "$workers" -eq 1 ]; then
    (cd "$work/cwd" && TMPDIR="$work/tmp" "$target" -max_total_time="$time" -timeout=10 -print_final_stats=1 \
       -artifact_prefix="$artifacts/" "$corpus" </dev/null >"$log" 2>&1)
    code=$?
  else
    # Separate processes on one shared corpus; each writes fuzz-N.log in
    # its working directory.
    (cd "$work/cwd" && TMPDIR="$work/tmp" "$target" -max_total_time="$time" -timeout=10 -print_final_stats=1 \
       -artifact_prefix="$artifacts/" -jobs="$workers" -workers="$workers" "$corpus" </dev/null >"$log" 2>&1)
    code=$?
    for each in "$work"/cwd/fuzz-*.log; do
      [ -f "$each" ] && cp "$each" "$artifacts/$name-$(basename "$each")"
    done
  fi
  elapsed=$((SECONDS - start))
  after=$(CountArtifacts)
  crashes=$((after - before))
  # A failure that left no input behind (the target failing to start) is still one.
  if [ "$code" -ne 0 ] && [ "$crashes" -eq 0 ]; then crashes=1; fi

  local logs=("$log")
  if [ "$workers" -gt 1 ]; then logs=("$work"/cwd/fuzz-*.log); fi
  local executions=0 edges=0 one
  for each in "${logs[@]}"; do
    [ -f "$each" ] || continue
    one=$(sed -n 's/^stat::number_of_executed_units: *//p' "$each" | tail -1)
    if [ -z "$one" ]; then one=$(sed -En 's/^#([0-9]+).*/\1/p' "$each" | tail -1); fi
    executions=$((executions + ${one:-0}))
    one=$(sed -En 's/.* cov: ([0-9]+) .*/\1/p' "$each" | tail -1)
    if [ "${one:-0}" -gt "$edges" ]; then edges=$one; fi
  done
  local inputs
  inputs=$(find "$corpus" -maxdepth 1 -type f | wc -l)
  if [ "$crashes" -gt 0 ]; then
    for each in "${logs[@]}"; do [ -f "$each" ] && tail -n 60 "$each"; done
    echo "fuzz: crash inputs in $artifacts/"
    failed=1
  fi
  rm -rf -- "$work"
  echo "figure: $figure: $executions executions in $elapsed s on $workers worker(s), $crashes crashes," \
       "corpus $inputs inputs, coverage $edges edges"
}

RunTarget restore "$root/build/fuzz/tests/fuzz/kryvon_restore_fuzz" "$root/tests/fuzz/corpus" \
  "$root/build/fuzz/corpus" "$seconds" "fuzz"
RunTarget list-files "$root/build/fuzz/tests/fuzz/kryvon_list_file_fuzz" "$root/tests/fuzz/list_corpus" \
  "$root/build/fuzz/list-corpus" "$list_seconds" "fuzz list files"
RunTarget key-files "$root/build/fuzz/tests/fuzz/kryvon_key_file_fuzz" "$root/tests/fuzz/key_corpus" \
  "$root/build/fuzz/key-corpus" "$key_seconds" "fuzz key files"
[ "$failed" -eq 0 ]
