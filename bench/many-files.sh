#!/usr/bin/env bash
# bench/many-files.sh [--quick] [--small N] [--large N] [--per-folder N]
#                     [--mib N] [--rounds N] [--cap S] [--no-wine]
#
# Many small files through kvn and the encryption job, against tar and
# against the floor of the Win32 calls, in one run; prints `figure: ` lines
# with the ratios and their targets. Not part of the test command.
#
#   natively:   kvn c, x, t and l (build/native/kvn/kvn, --key-file, -q) and
#               tar cf / tar xf of the same tree, on N files of 4 KiB (the
#               small tree, 20,000 unless told) and on N files of 1 KiB (the
#               large tree, 200,000 unless told), 100 files a folder (d0,
#               d1, ...; file I is dK/fI with K = I / 100); the large tree's
#               time over the small tree's for each of c, x, t and l; the
#               peak memory (maximum resident set) of kvn c on the large
#               tree; the encryption job's own run on both trees at the
#               stand-in's desktop (bench/kryvon_job_tree_bench).
#   under Wine: kvn.exe c and x (build/win32/kvn/kvn.exe) against
#               bench/kryvon_win32_floor.exe of the same direction, on the
#               small tree, in one Wine session of a prefix of our own
#               (build/win32/bench-wineprefix, made on first use); the
#               file list editor loading a list file of 100,000 lines and
#               opened again on them (the driver's scenario editor-many).
#   one file:   scripts/kvn-bench.sh with 1024 MiB unless told (--mib).
#
# Each time is the best of three runs (--rounds), each run after its
# outputs were removed and a sync (not timed), with the caches warm; a run
# of 60 s or more is not repeated. A run that reaches the cap (--cap, 1800 s
# unless told) is stopped (Ctrl+C, killed 30 s later) and shown as "more
# than" the cap; an archive that kvn c did not finish leaves the other
# commands on that tree unmeasured. --quick: 2,000 and 20,000 files, a file
# of 64 MiB, a cap of 300 s, for trying the script out.
#
# Build first: cmake --preset native && cmake --build --preset native, and
# (unless --no-wine) the same with the win32 preset. The trees and archives
# go to a scratch folder below $TMPDIR (else /tmp) that is removed at the
# end. Peak memory needs /usr/bin/time (package time). Exit code 0, or 1
# when a command failed or a result was wrong (the figures that could be
# taken are printed all the same), 2 for a usage error, 3 for a missing build.
set -euo pipefail
export LC_ALL=C.UTF-8  # a decimal point in $EPOCHREALTIME and awk

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
small=20000
large=200000
perFolder=100
mib=1024
rounds=3
cap=1800
wine=true
repeatBelow=60

Usage() {
  sed -n '2,3p' "${BASH_SOURCE[0]}" | sed 's/^# //' >&2
  exit 2
}
Count() {
  [[ "${2:-}" =~ ^[1-9][0-9]*$ ]] || { echo "many-files: $1 needs a whole number above 0" >&2; exit 2; }
}
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) small=2000 large=20000 mib=64 cap=300; shift ;;
    --small) Count "$1" "${2:-}"; small=$2; shift 2 ;;
    --large) Count "$1" "${2:-}"; large=$2; shift 2 ;;
    --per-folder) Count "$1" "${2:-}"; perFolder=$2; shift 2 ;;
    --mib) Count "$1" "${2:-}"; mib=$2; shift 2 ;;
    --rounds) Count "$1" "${2:-}"; rounds=$2; shift 2 ;;
    --cap) Count "$1" "${2:-}"; cap=$2; shift 2 ;;
    --no-wine) wine=false; shift ;;
    *) Usage ;;
  esac
done

kvn="$root/build/native/kvn/kvn"
jobBench="$root/build/native/bench/kryvon_job_tree_bench"
kvnExe="$root/build/win32/kvn/kvn.exe"
floorExe="$root/build/win32/bench/kryvon_win32_floor.exe"
driverExe="$root/build/win32/tests/wine/driver/kryvon_driver.exe"
programExe="$root/build/win32/ui/kryvon.exe"
needed=("$kvn" "$jobBench")
$wine && needed+=("$kvnExe" "$floorExe" "$driverExe" "$programExe")
for program in "${needed[@]}"; do
  [ -x "$program" ] || { echo "many-files: build first ($program missing)" >&2; exit 3; }
done
timer=()
if [ -x /usr/bin/time ]; then
  timer=(/usr/bin/time -f %M -o)
else
  echo "many-files: /usr/bin/time missing (package time): no peak memory of kvn c" >&2
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/many-files-XXXXXX")
scratch=$(cd "$scratch" && pwd -P)
# Only the folder that mktemp made for this run is ever removed.
case "$scratch" in
  /?*/many-files-??????) ;;
  *) echo "many-files: unexpected scratch folder '$scratch'" >&2; exit 1 ;;
esac
wineStarted=false
Cleanup() {
  if $wineStarted; then
    wineserver -k 2>/dev/null || true
    KryvonStopXvfb
  fi
  cd /
  rm -rf -- "$scratch"
}
trap Cleanup EXIT
cd "$scratch"
key=geheim
printf '%s' "$key" >key.txt

failures=0
Failed() {
  echo "many-files: FAILED: $*" >&2
  failures=$((failures + 1))
}
Note() { echo "many-files: $*" >&2; }

# ---- arithmetic (awk: bash has no fractions) ---------------------------------------
Calc() { awk "BEGIN { printf \"$1\", $2 }"; }
Below() { awk "BEGIN { exit !($1 < $2) }"; }

# ---- the trees ----------------------------------------------------------------------
# MakeTree DIR FILES SIZE: file I is DIR/dK/fI (K = I / perFolder), SIZE
# bytes: a filler, then I in 8 digits and a line end.
MakeTree() {
  local dir=$1 files=$2 size=$3 i filler
  filler=$(printf "%0$((size - 9))d" 0)
  mkdir "$dir"
  for ((i = 0; i < files; i++)); do
    ((i % perFolder == 0)) && mkdir "$dir/d$((i / perFolder))"
    printf '%s%08d\n' "$filler" "$i" >"$dir/d$((i / perFolder))/f$i"
  done
}

# ---- timing -------------------------------------------------------------------------
declare -A seconds peakKib runs capped

# Measure KEY PREPARE COMMAND...: COMMAND (its output thrown away) timed
# $rounds times, each time after PREPARE (a function, not timed) and a sync;
# a run of $repeatBelow s or more is not repeated, one that reaches the cap
# is stopped. Sets seconds[KEY] (the best; the cap when stopped), peakKib[KEY]
# (the largest peak of the runs), runs[KEY], capped[KEY] (1: stopped). False
# when COMMAND failed.
Measure() {
  local key=$1 prepare=$2
  shift 2
  local round start took code peak=0 best=""
  capped[$key]=0
  for ((round = 1; round <= rounds; round++)); do
    "$prepare"
    sync
    code=0
    start=$EPOCHREALTIME
    if [ ${#timer[@]} -gt 0 ]; then
      "${timer[@]}" "$scratch/peak" timeout -s INT -k 30 "$cap" "$@" </dev/null >/dev/null 2>"$scratch/stderr" || code=$?
    else
      timeout -s INT -k 30 "$cap" "$@" </dev/null >/dev/null 2>"$scratch/stderr" || code=$?
    fi
    took=$(Calc %.3f "$EPOCHREALTIME - $start")
    runs[$key]=$round
    # GNU time writes a line about a non-zero exit first; the figure is last.
    if [ ${#timer[@]} -gt 0 ]; then
      local kib
      kib=$(tail -n 1 "$scratch/peak")
      if [ "$kib" -gt "$peak" ]; then peak=$kib; fi
    fi
    if [ $code -eq 124 ] || [ $code -eq 137 ]; then
      capped[$key]=1
      best=$cap
      break
    fi
    if [ $code -ne 0 ]; then
      Failed "$* (exit code $code): $(head -c 2000 "$scratch/stderr")"
      return 1
    fi
    if [ -z "$best" ] || Below "$took" "$best"; then best=$took; fi
    Below "$took" "$repeatBelow" || break
  done
  seconds[$key]=$best
  peakKib[$key]=$peak
}

# Shown KEY: "3.263 s", "more than 1800 s", with "(one run)" when fewer
# runs than asked for were made.
Shown() {
  local key=$1
  if [ -z "${seconds[$key]:-}" ]; then
    echo "not measured"
  elif [ "${capped[$key]}" = 1 ]; then
    echo "more than $cap s"
  elif [ "${runs[$key]}" -lt "$rounds" ]; then
    echo "${seconds[$key]} s (one run)"
  else
    echo "${seconds[$key]} s"
  fi
}
# Ratio A B: A's time over B's.
Ratio() {
  if [ -z "${seconds[$1]:-}" ] || [ -z "${seconds[$2]:-}" ] || [ "${capped[$2]}" = 1 ]; then
    echo "not known"
  elif [ "${capped[$1]}" = 1 ]; then
    echo "more than $(Calc %.2f "${seconds[$1]} / ${seconds[$2]}")"
  else
    Calc %.2f "${seconds[$1]} / ${seconds[$2]}"
  fi
}

# What each run starts from.
NoTarArchive() { rm -f -- "$scratch/a.tar"; }
NoKvnArchive() { rm -f -- "$scratch/a.kvn"; }
EmptyOutput() { rm -rf -- "$scratch/out" && mkdir "$scratch/out"; }
NoOutput() { rm -rf -- "$scratch/out"; }
Nothing() { :; }

# ---- one tree through tar, kvn and the encryption job ----------------------------------
# Tree NAME FILES SIZE: measures tar cf, kvn c, tar xf, kvn x, kvn t, kvn l
# and the job on a fresh tree; the keys are NAME.tar-c, NAME.c, ..., and
# NAME.job (time), NAME.job-collecting, NAME.job-peak (KiB).
Tree() {
  local name=$1 files=$2 size=$3
  local tree="$scratch/$name"
  Note "$name tree: making $files files of $size bytes"
  MakeTree "$tree" "$files" "$size"
  Note "$name tree: tar cf, tar xf, kvn c"
  Measure "$name.tar-c" NoTarArchive tar cf "$scratch/a.tar" -C "$tree" . || true
  Measure "$name.tar-x" EmptyOutput tar xf "$scratch/a.tar" -C "$scratch/out" || true
  rm -rf -- "$scratch/out"
  if Measure "$name.c" NoKvnArchive "$kvn" -q c "$scratch/a.kvn" "$tree" --key-file key.txt &&
    [ "${capped[$name.c]}" = 0 ]; then
    local listed
    listed=$("$kvn" -q l "$scratch/a.kvn" --key-file key.txt | wc -l)
    [ "$listed" -eq "$files" ] || Failed "kvn l lists $listed entries of the $files files"
    Note "$name tree: kvn x, kvn t, kvn l"
    if Measure "$name.x" NoOutput "$kvn" -q x "$scratch/a.kvn" -o "$scratch/out" --key-file key.txt &&
      [ "${capped[$name.x]}" = 0 ]; then
      diff -rq "$tree" "$scratch/out" >/dev/null || Failed "kvn x did not restore the $name tree as it was"
    fi
    rm -rf -- "$scratch/out"
    Measure "$name.t" Nothing "$kvn" -q t "$scratch/a.kvn" --key-file key.txt || true
    Measure "$name.l" Nothing "$kvn" -q l "$scratch/a.kvn" --key-file key.txt || true
  fi
  Note "$name tree: the encryption job at the desktop"
  sync
  local fields field
  if fields=$("$jobBench" "$tree" "$scratch/job.kvn" "$key" "$cap"); then
    local -A job=()
    for field in $fields; do job[${field%%=*}]=${field#*=}; done
    seconds[$name.job]=${job[seconds]} capped[$name.job]=${job[stopped]} runs[$name.job]=$rounds
    peakKib[$name.job]=${job[peak_kib]}
    # Collecting's end is not seen when the run was stopped before it.
    if [ "${job[collecting]}" != -1.000 ]; then
      seconds[$name.job-collecting]=${job[collecting]} capped[$name.job-collecting]=0
      runs[$name.job-collecting]=$rounds
      [ "${job[files]}" -eq "$files" ] || Failed "the job found ${job[files]} files of $files"
    fi
    if [ "${capped[$name.job]}" = 0 ] && [ -e "$scratch/a.kvn" ]; then
      cmp -s "$scratch/job.kvn" "$scratch/a.kvn" || Failed "the job's archive of the $name tree is not kvn c's"
    fi
  else
    Failed "the encryption job on the $name tree"
  fi
  rm -f -- "$scratch/job.kvn"
}

# The lines of one tree.
TreeFigures() {
  local name=$1 files=$2 size=$3
  local what="$files files of $((size / 1024)) KiB"
  echo "figure: kvn c, $what: $(Shown "$name.c"), tar cf: $(Shown "$name.tar-c"), ratio $(Ratio "$name.c" "$name.tar-c")$4"
  echo "figure: kvn x, $what: $(Shown "$name.x"), tar xf: $(Shown "$name.tar-x"), ratio $(Ratio "$name.x" "$name.tar-x")$4"
  echo "figure: kvn t, $what: $(Shown "$name.t"); kvn l: $(Shown "$name.l")"
  local collecting=""
  [ -n "${seconds[$name.job-collecting]:-}" ] && collecting=" (collecting $(Shown "$name.job-collecting"))"
  echo "figure: encryption job at the desktop, $what: $(Shown "$name.job")$collecting"
}

Mib() { Calc %.1f "$1 / 1024"; }

# ---- under Wine -------------------------------------------------------------------------
# WineFigures: kvn.exe c and x against the floor on the small tree, in one
# session: its wineserver started first and kept until the end.
WineRuns() {
  source "$root/tests/wine/wine-env.sh"
  KryvonWineDefaults
  export WINEPREFIX="$root/build/win32/bench-wineprefix"
  KryvonEnsurePrefix "$WINEPREFIX" || { Failed "no Wine prefix"; return 1; }
  KryvonStartXvfb || { Failed "no Xvfb for Wine"; return 1; }
  wineStarted=true
  KryvonStartSession || { Failed "no Wine session"; return 1; }
  Note "small tree under Wine: kvn.exe c, the floor's c"
  # Relative paths: Wine's working folder is the scratch folder.
  Measure wine.c NoKvnArchive wine "$kvnExe" -q c a.kvn small --key-file key.txt || return 1
  [ "${capped[wine.c]}" = 0 ] || return 0
  Measure wine.floor-c NoFloorOutput wine "$floorExe" c small floor.out || true
  [ "$(stat -c %s floor.out 2>/dev/null || echo 0)" -eq $((small * 4096)) ] ||
    Failed "the floor read $(stat -c %s floor.out 2>/dev/null || echo 0) bytes of $((small * 4096))"
  rm -f -- "$scratch/floor.out"
  Note "small tree under Wine: kvn.exe x, the floor's x"
  if Measure wine.x NoOutput wine "$kvnExe" -q x a.kvn -o out --key-file key.txt && [ "${capped[wine.x]}" = 0 ]; then
    diff -rq "$scratch/small" "$scratch/out" >/dev/null || Failed "kvn.exe x did not restore the small tree as it was"
  fi
  Measure wine.floor-x NoOutput wine "$floorExe" x a.kvn out "$small" "$perFolder" 4096 || true
  [ "$(find "$scratch/out" -type f | wc -l)" -eq "$small" ] || Failed "the floor's x made too few files"
  rm -rf -- "$scratch/out"
}
NoFloorOutput() { rm -f -- "$scratch/floor.out"; }

# ---- the run ----------------------------------------------------------------------------------
echo "figure: many files: a small tree of $small files of 4 KiB and a large tree of $large files of 1 KiB," \
  "$perFolder files a folder, in ${TMPDIR:-/tmp}; best of $rounds runs, each after a sync, caches warm;" \
  "a run of $repeatBelow s or more once; stopped at $cap s"
Tree small "$small" 4096
rm -f -- "$scratch/a.tar"
if $wine; then
  WineRuns || true
fi
rm -rf -- "$scratch/small" "$scratch/a.kvn" "$scratch/out"
TreeFigures small "$small" 4096 " (target at most 1.0)"
if $wine; then
  echo "figure: under Wine, $small files of 4 KiB: kvn.exe c $(Shown wine.c), floor c $(Shown wine.floor-c)," \
    "ratio $(Ratio wine.c wine.floor-c) (target at most 1.5)"
  echo "figure: under Wine, $small files of 4 KiB: kvn.exe x $(Shown wine.x), floor x $(Shown wine.floor-x)," \
    "ratio $(Ratio wine.x wine.floor-x) (target at most 1.5)"
  # The file list editor with a list file of 100,000 lines, through the
  # end-to-end driver in a Wine session of its own (the driver's scenario
  # editor-many prints its figures).
  Note "the file list editor under Wine: a list file of 100000 lines"
  "$root/tests/wine/driver/e2e.sh" --driver "$driverExe" --exe "$programExe" editor-many 2>&1 |
    grep '^figure: ' || Failed "the editor's measurement did not run"
fi

Tree large "$large" 1024
rm -rf -- "$scratch/large" "$scratch/a.kvn" "$scratch/a.tar"
TreeFigures large "$large" 1024 ""
linearTarget=$(Calc %.1f "1.2 * $large / $small")
echo "figure: linear, time of $large files over time of $small:" \
  "kvn c $(Ratio large.c small.c), kvn x $(Ratio large.x small.x), kvn t $(Ratio large.t small.t)," \
  "kvn l $(Ratio large.l small.l) (target at most $linearTarget each); encryption job $(Ratio large.job small.job);" \
  "tar cf $(Ratio large.tar-c small.tar-c), tar xf $(Ratio large.tar-x small.tar-x)"
if [ ${#timer[@]} -gt 0 ] && [ -n "${seconds[large.c]:-}" ]; then
  stoppedNote=""
  [ "${capped[large.c]}" = 1 ] && stoppedNote=" (until stopped at the cap)"
  echo "figure: peak memory, $large files: kvn c $(Mib "${peakKib[large.c]}") MiB$stoppedNote (target at most 64 MiB)"
fi
if [ -n "${peakKib[large.job]:-}" ]; then
  echo "figure: peak memory, $large files: the encryption job's process $(Mib "${peakKib[large.job]}") MiB" \
    "(target at most 64 MiB)"
fi

Note "one file of $mib MiB: scripts/kvn-bench.sh"
"$root/scripts/kvn-bench.sh" "$mib" | grep '^figure: ' || Failed "scripts/kvn-bench.sh $mib"
echo "figure: kvn c and x of one file: target at most 1.3 times cat"

[ "$failures" -eq 0 ] || { Note "$failures failure(s), see above"; exit 1; }
