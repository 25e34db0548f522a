#!/usr/bin/env bash
# bench/fuzz-speed.sh [--target FILE] [--runs N] [--rounds N]
#
# The restore fuzz target's speed on fixed inputs: the archives of
# bench/fuzz_inputs.tar.xz (304 inputs of up to 4 KiB, grown by the fuzzer
# from the seeds in tests/fuzz/corpus/ and merged to those that keep its
# coverage) are each run N times (--runs, 10 unless told) in one process of
# the target, with no mutation, so that two builds of the target meet the
# same inputs; and once each, in a process of its own. The rate is that of
# the executions past the first round (their count over the difference of
# the two times), so that the start and the end of the process, which the
# sanitizers make long, do not count. Each time is the best of three runs
# (--rounds). Prints
#   figure: fuzz speed: X per second (E executions in S s, one round in S1 s; TARGET)
# TARGET is build/fuzz/tests/fuzz/kryvon_restore_fuzz unless told (built
# with the preset fuzz when it is missing); --target names the target of
# another checkout, e.g. an older one. Not part of the test command.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
target="$root/build/fuzz/tests/fuzz/kryvon_restore_fuzz"
runs=10
rounds=3
while [ $# -gt 0 ]; do
  case "$1" in
    --target) target=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    *) echo "usage: fuzz-speed.sh [--target FILE] [--runs N] [--rounds N]" >&2; exit 2 ;;
  esac
done
if ! [[ "$runs" =~ ^[1-9][0-9]*$ && "$rounds" =~ ^[1-9][0-9]*$ ]] || [ "$runs" -lt 2 ]; then
  echo "fuzz-speed.sh: --runs takes a count of at least 2, --rounds a count" >&2
  exit 2
fi
if [ ! -x "$target" ] && [ "$target" = "$root/build/fuzz/tests/fuzz/kryvon_restore_fuzz" ]; then
  (cd "$root" && cmake --preset fuzz >/dev/null && cmake --build --preset fuzz --parallel 4 >/dev/null)
fi
[ -x "$target" ] || { echo "fuzz-speed.sh: no target $target" >&2; exit 1; }

scratch=$(mktemp -d /tmp/kryvon-fuzz-speed-XXXXXX)
case "$scratch" in
  /tmp/kryvon-fuzz-speed-?*) ;;
  *) echo "fuzz-speed.sh: unexpected scratch folder $scratch" >&2; exit 1 ;;
esac
trap 'rm -rf -- "$scratch"' EXIT
tar xJf "$root/bench/fuzz_inputs.tar.xz" -C "$scratch"
mkdir "$scratch/cwd"
inputs=("$scratch"/min/*)

# The best of the rounds' times in ns for `runs` runs of each input.
BestTime() {
  local runs=$1 best="" round start elapsed
  for ((round = 1; round <= rounds; ++round)); do
    start=$(date +%s%N)
    (cd "$scratch/cwd" && "$target" -runs="$runs" "${inputs[@]}" >"$scratch/log" 2>&1) || {
      tail -n 30 "$scratch/log" >&2
      echo "fuzz-speed.sh: the target failed" >&2
      exit 1
    }
    elapsed=$(($(date +%s%N) - start))
    if [ -z "$best" ] || [ "$elapsed" -lt "$best" ]; then best=$elapsed; fi
  done
  echo "$best"
}

once=$(BestTime 1)
all=$(BestTime "$runs")
executions=$((${#inputs[@]} * runs))
awk -v e="$executions" -v past="$((${#inputs[@]} * (runs - 1)))" -v all="$all" -v once="$once" -v t="$target" \
  'BEGIN { printf "figure: fuzz speed: %.0f per second (%d executions in %.2f s, one round in %.2f s; %s)\n",
           past / ((all - once) / 1e9), e, all / 1e9, once / 1e9, t }'
