#!/usr/bin/env bash
# bench/many-files.sh [--quick] [--before REV] [--small N] [--large N] [--per-folder N]
#                     [--mib N] [--rounds N] [--cap S] [--no-cold] [--no-wine]
#
# Many small files through kvn and the encryption job, against tar and
# against the floor of the Win32 calls, in one run, each figure for two
# builds side by side: "before", the code of commit REV (affdaf8 unless
# told: main before the read-ahead), and "after", the current build
# (build/native, build/win32). Prints `figure: ` lines with the ratios and
# their targets. Not part of the test command.
#
#   before:     REV checked out in a git worktree in the scratch folder and
#               built there with the native preset (kvn, the encryption
#               job's bench) and, unless --no-wine, the win32 preset (kvn.exe,
#               the floor); the worktree is removed at the end (git worktree
#               remove --force, git worktree prune).
#   natively:   kvn c, x, t and l (kvn/kvn, --key-file, -q) of each build and
#               tar cf / tar xf of the same tree, on N files of 4 KiB (the
#               small tree, 20,000 unless told) and on N files of 1 KiB (the
#               large tree, 200,000 unless told), 100 files a folder (d0,
#               d1, ...; file I is dK/fI with K = I / 100); on the small tree
#               also kvn c and tar cf with a cold cache (the page cache
#               dropped before each run: sync; echo 3 >
#               /proc/sys/vm/drop_caches, as root only; otherwise, or with
#               --no-cold, a figure line says that no cold figure is taken),
#               and kvn c and x with --threads 1, 2, 4 and 8 for a build
#               whose kvn --help names --threads (the archive each time the
#               same as without it); the large tree's time over the small
#               tree's for each of c, x, t and l; the peak memory (maximum
#               resident set) of kvn c and x on the large tree; the
#               encryption job's own run on both trees at the stand-in's
#               desktop (bench/kryvon_job_tree_bench).
#   under Wine: kvn.exe c and x of each build against its
#               bench/kryvon_win32_floor.exe of the same direction, and
#               kvn.exe c and x with --threads 1, 2, 4 and 8 where its --help
#               names it, on the small tree, in one Wine session of a prefix
#               of our own (build/win32/bench-wineprefix, made on first use);
#               the current build's file list editor loading a list file of
#               100,000 lines and opened again on them (the driver's scenario
#               editor-many).
#   one file:   scripts/kvn-bench.sh with 1024 MiB unless told (--mib), both
#               builds' kvn on the same file.
#
# Each time is the best of three runs (--rounds), each run after its
# outputs were removed and a sync (not timed), with the caches warm unless
# said; a run of 60 s or more is not repeated. A run that reaches the cap
# (--cap, 1800 s unless told) is stopped (Ctrl+C, killed 30 s later) and
# shown as "more than" the cap; an archive that kvn c did not finish leaves
# the other commands of that build on that tree unmeasured. A figure that a
# build cannot give (no --threads, a program it does not have) says so.
# --quick: 2,000 and 20,000 files, a file of 64 MiB, a cap of 300 s, for
# trying the script out.
#
# Configure and build first: cmake --preset native && cmake --build --preset
# native, and (unless --no-wine) the same with the win32 preset; the script
# builds both again before it measures, so that no older build is measured.
# The trees, archives and the old build go to a scratch folder below $TMPDIR
# (else /tmp) that is removed at the end. Peak memory needs /usr/bin/time
# (package time). Exit code 0, or 1 when a command failed or a result was
# wrong (the figures that could be taken are printed all the same), 2 for a
# usage error, 3 for a missing build or one that does not build.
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
cold=true
beforeRev=affdaf8
repeatBelow=60
threadCounts=(1 2 4 8)
builds=(before after)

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
    --before) [ -n "${2:-}" ] || Usage; beforeRev=$2; shift 2 ;;
    --small) Count "$1" "${2:-}"; small=$2; shift 2 ;;
    --large) Count "$1" "${2:-}"; large=$2; shift 2 ;;
    --per-folder) Count "$1" "${2:-}"; perFolder=$2; shift 2 ;;
    --mib) Count "$1" "${2:-}"; mib=$2; shift 2 ;;
    --rounds) Count "$1" "${2:-}"; rounds=$2; shift 2 ;;
    --cap) Count "$1" "${2:-}"; cap=$2; shift 2 ;;
    --no-cold) cold=false; shift ;;
    --no-wine) wine=false; shift ;;
    *) Usage ;;
  esac
done
beforeCommit=$(git -C "$root" rev-parse --verify --quiet "$beforeRev^{commit}") ||
  { echo "many-files: --before $beforeRev is no commit of this repository" >&2; exit 2; }

# Each build's programs, by build; the old build's are set once it is built.
declare -A kvnOf jobOf exeOf floorOf
kvnOf[after]="$root/build/native/kvn/kvn"
jobOf[after]="$root/build/native/bench/kryvon_job_tree_bench"
exeOf[after]="$root/build/win32/kvn/kvn.exe"
floorOf[after]="$root/build/win32/bench/kryvon_win32_floor.exe"
driverExe="$root/build/win32/tests/wine/driver/kryvon_driver.exe"
programExe="$root/build/win32/ui/kryvon.exe"
needed=("${kvnOf[after]}" "${jobOf[after]}")
$wine && needed+=("${exeOf[after]}" "${floorOf[after]}" "$driverExe" "$programExe")
for program in "${needed[@]}"; do
  [ -x "$program" ] || { echo "many-files: build first ($program missing)" >&2; exit 3; }
done
# The after figures are this checkout's: its builds are brought up to date
# first (a build left from an older commit would be measured under the new
# name).
presets=(native)
$wine && presets+=(win32)
for preset in "${presets[@]}"; do
  (cd "$root" && cmake --build --preset "$preset" -j 8) >/dev/null 2>&1 ||
    { echo "many-files: the $preset build of this checkout does not build (cmake --build --preset $preset)" >&2; exit 3; }
done
timer=()
if [ -x /usr/bin/time ]; then
  timer=(/usr/bin/time -f %M -o)
else
  echo "many-files: /usr/bin/time missing (package time): no peak memory of kvn c and x" >&2
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/many-files-XXXXXX")
scratch=$(cd "$scratch" && pwd -P)
# Only the folder that mktemp made for this run is ever removed.
case "$scratch" in
  /?*/many-files-??????) ;;
  *) echo "many-files: unexpected scratch folder '$scratch'" >&2; exit 1 ;;
esac
beforeTree=""
wineStarted=false
Cleanup() {
  if $wineStarted; then
    wineserver -k 2>/dev/null || true
    KryvonStopXvfb
  fi
  cd /
  if [ -n "$beforeTree" ]; then
    git -C "$root" worktree remove --force "$beforeTree" 2>/dev/null || true
    git -C "$root" worktree prune || true
  fi
  rm -rf -- "$scratch"
}
trap Cleanup EXIT
cd "$scratch"
keyText=geheim
printf '%s' "$keyText" >key.txt

failures=0
Failed() {
  echo "many-files: FAILED: $*" >&2
  failures=$((failures + 1))
}
Note() { echo "many-files: $*" >&2; }

# ---- the old build ------------------------------------------------------------------
# BuildIn PRESET TARGET...: the old code's TARGETs with PRESET, in its worktree.
BuildIn() {
  local preset=$1
  shift
  (cd "$beforeTree" && cmake --preset "$preset" && cmake --build --preset "$preset" -j 8 --target "$@") \
    >>"$scratch/before-build.log" 2>&1
}
# BuildBefore: REV in a worktree of its own, its kvn and the job's bench
# natively, kvn.exe and the floor for Windows; what does not build is not
# measured (and said so).
BuildBefore() {
  beforeTree="$scratch/before"
  Note "before: building $beforeRev (${beforeCommit:0:12}) in $beforeTree"
  git -C "$root" worktree add --detach --quiet "$beforeTree" "$beforeCommit" >"$scratch/before-build.log" 2>&1 &&
    BuildIn native kvn ||
    { Failed "the build of $beforeRev: $(tail -n 20 "$scratch/before-build.log")"; return 0; }
  kvnOf[before]="$beforeTree/build/native/kvn/kvn"
  BuildIn native kryvon_job_tree_bench && jobOf[before]="$beforeTree/build/native/bench/kryvon_job_tree_bench" ||
    Note "before: $beforeRev has no encryption job's bench"
  if $wine; then
    BuildIn win32 kvn kryvon_win32_floor ||
      { Failed "the win32 build of $beforeRev: $(tail -n 20 "$scratch/before-build.log")"; return 0; }
    exeOf[before]="$beforeTree/build/win32/kvn/kvn.exe"
    floorOf[before]="$beforeTree/build/win32/bench/kryvon_win32_floor.exe"
  fi
}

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
# Finished KEY: KEY was measured and not stopped at the cap.
Finished() { [ "${capped[$1]:-1}" = 0 ] && [ -n "${seconds[$1]:-}" ]; }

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

# What each run starts from; $archive is the archive of the runs at hand,
# relative to the scratch folder (the working folder, Wine's too).
archive=a.kvn
NoTarArchive() { rm -f -- "$scratch/a.tar"; }
NoKvnArchive() { rm -f -- "${scratch:?}/$archive"; }
EmptyOutput() { rm -rf -- "$scratch/out" && mkdir "$scratch/out"; }
NoOutput() { rm -rf -- "$scratch/out"; }
NoFloorOutput() { rm -f -- "$scratch/floor.out"; }
Nothing() { :; }
DropCaches() { sync && echo 3 >/proc/sys/vm/drop_caches; }
ColdNoTarArchive() { NoTarArchive && DropCaches; }
ColdNoKvnArchive() { NoKvnArchive && DropCaches; }

# ---- kvn and kvn.exe ---------------------------------------------------------------------
# CreateAndRestore KEY TREE PROGRAM...: PROGRAM's c of TREE into KEY.kvn
# (key KEY.c) and its x of that archive into out (KEY.x), compared with
# TREE. True when the archive was finished (it stays for the caller).
CreateAndRestore() {
  local key=$1 tree=$2
  shift 2
  archive=$key.kvn
  Measure "$key.c" NoKvnArchive "$@" -q c "$archive" "$tree" --key-file key.txt && Finished "$key.c" || return 1
  if Measure "$key.x" NoOutput "$@" -q x "$archive" -o out --key-file key.txt && Finished "$key.x"; then
    diff -rq "$tree" out >/dev/null || Failed "$key: x did not restore the $tree tree as it was"
  fi
  rm -rf -- "$scratch/out"
}

# Threads WHO KEY TREE PROGRAM...: c and x of TREE with each of
# --threads 1, 2, 4, 8 (KEY.threadsN.c, KEY.threadsN.x), each archive the
# same as KEY.kvn made without the option; when PROGRAM's --help does not
# name the option, threads[KEY] says so (WHO: its name there).
declare -A threads
Threads() {
  local who=$1 key=$2 tree=$3 n
  shift 3
  if ! "$@" --help 2>/dev/null | grep -q -- --threads; then
    threads[$key]="not available for this build ($who --help names no --threads)"
    return 0
  fi
  threads[$key]=""
  for n in "${threadCounts[@]}"; do
    Note "$key: c and x with --threads $n"
    if CreateAndRestore "$key.threads$n" "$tree" "$@" --threads "$n" && [ -e "$key.kvn" ]; then
      cmp -s "$archive" "$key.kvn" || Failed "$key: the archive with --threads $n is not the one without"
    fi
    rm -f -- "${scratch:?}/$archive"
  done
}

# ---- one tree through tar, kvn and the encryption job ----------------------------------
# Tree NAME FILES SIZE: makes the tree NAME and measures tar cf and tar xf
# (NAME.tar-c, NAME.tar-x), and for each build kvn c, x, t and l
# (BUILD.NAME.c, ...) and the job (BUILD.NAME.job, BUILD.NAME.job-collecting
# for the time, BUILD.NAME.job's peak for its memory). The tree and each
# build's archive (BUILD.NAME.kvn) stay.
Tree() {
  local name=$1 files=$2 size=$3 build
  Note "$name tree: making $files files of $size bytes"
  MakeTree "$scratch/$name" "$files" "$size"
  Note "$name tree: tar cf, tar xf"
  Measure "$name.tar-c" NoTarArchive tar cf a.tar -C "$name" . || true
  Measure "$name.tar-x" EmptyOutput tar xf a.tar -C out || true
  rm -rf -- "$scratch/out" "$scratch/a.tar"
  for build in "${builds[@]}"; do
    [ -n "${kvnOf[$build]:-}" ] || continue
    Note "$name tree, $build: kvn c, x, t, l"
    KvnRuns "$build.$name" "$name" "$files" "${kvnOf[$build]}"
    [ -z "${jobOf[$build]:-}" ] || JobRun "$build.$name" "$name" "$files"
  done
  if [ -e "before.$name.kvn" ] && [ -e "after.$name.kvn" ] && ! cmp -s "before.$name.kvn" "after.$name.kvn"; then
    Note "$name tree: the archives of before and after differ"
  fi
}
# KvnRuns KEY TREE FILES KVN: c and x, the count of entries listed, t and l.
KvnRuns() {
  local key=$1 tree=$2 files=$3 kvn=$4 listed
  CreateAndRestore "$key" "$tree" "$kvn" || return 0
  listed=$("$kvn" -q l "$archive" --key-file key.txt | wc -l)
  [ "$listed" -eq "$files" ] || Failed "$key: kvn l lists $listed entries of the $files files"
  Measure "$key.t" Nothing "$kvn" -q t "$archive" --key-file key.txt || true
  Measure "$key.l" Nothing "$kvn" -q l "$archive" --key-file key.txt || true
}
# JobRun KEY TREE FILES: the encryption job of KEY's build at the desktop,
# its archive the same as kvn c's (KEY.kvn).
JobRun() {
  local key=$1 tree=$2 files=$3 fields field
  Note "$key: the encryption job at the desktop"
  sync
  if fields=$("${jobOf[${key%%.*}]}" "$scratch/$tree" "$scratch/job.kvn" "$keyText" "$cap"); then
    local -A job=()
    for field in $fields; do job[${field%%=*}]=${field#*=}; done
    seconds[$key.job]=${job[seconds]} capped[$key.job]=${job[stopped]} runs[$key.job]=$rounds
    peakKib[$key.job]=${job[peak_kib]}
    # Collecting's end is not seen when the run was stopped before it.
    if [ "${job[collecting]}" != -1.000 ]; then
      seconds[$key.job-collecting]=${job[collecting]} capped[$key.job-collecting]=0
      runs[$key.job-collecting]=$rounds
      [ "${job[files]}" -eq "$files" ] || Failed "$key: the job found ${job[files]} files of $files"
    fi
    if [ "${capped[$key.job]}" = 0 ] && [ -e "$key.kvn" ]; then
      cmp -s job.kvn "$key.kvn" || Failed "$key: the job's archive is not kvn c's"
    fi
  else
    Failed "$key: the encryption job"
  fi
  rm -f -- "$scratch/job.kvn"
}

# Cold: tar cf and each build's kvn c of the small tree, the page cache
# dropped before each run (NAME.tar-c-cold, BUILD.small.cold.c).
Cold() {
  local build
  Note "small tree, cold cache: tar cf and kvn c"
  Measure small.tar-c-cold ColdNoTarArchive tar cf a.tar -C small . || true
  rm -f -- "$scratch/a.tar"
  for build in "${builds[@]}"; do
    [ -n "${kvnOf[$build]:-}" ] || continue
    archive=$build.small.cold.kvn
    Measure "$build.small.cold.c" ColdNoKvnArchive "${kvnOf[$build]}" -q c "$archive" small --key-file key.txt || true
    rm -f -- "${scratch:?}/$archive"
  done
}

# ---- the figures ------------------------------------------------------------------------
Mib() { Calc %.1f "$1 / 1024"; }
# Side WHAT REF: each build's time of BUILD.WHAT over REF's (an @ in REF
# stands for the build), then after's time over before's.
Side() {
  local what=$1 ref=$2 build text=""
  for build in "${builds[@]}"; do
    text+="$build $(Ratio "$build.$what" "${ref//@/$build}") ($(Shown "$build.$what") against $(Shown "${ref//@/$build}")), "
  done
  echo "${text}after over before $(Ratio "after.$what" "before.$what")"
}
# Each SEPARATOR COMMAND...: for each build "BUILD: " and what COMMAND
# prints for it, with @ in its words standing for the build; the builds
# apart by SEPARATOR.
Each() {
  local separator=$1 build text=""
  shift
  for build in "${builds[@]}"; do
    text+="${text:+$separator}$build: $("${@//@/$build}")"
  done
  echo "$text"
}
# Linear BUILD WHAT: BUILD's time of WHAT on the large tree over the small's.
Linear() { Ratio "$1.large.$2" "$1.small.$2"; }
ShownMib() { if [ -n "${peakKib[$1]:-}" ]; then echo "$(Mib "${peakKib[$1]}") MiB"; else echo "not measured"; fi; }
# Scaling KEY WHAT: the times of KEY with 1, 2, 4 and 8 threads, each with
# its speed over one thread's.
Scaling() {
  local key=$1 what=$2 n text=""
  if [ -z "${threads[$key]+set}" ]; then echo "not measured"; return; fi
  if [ -n "${threads[$key]}" ]; then echo "${threads[$key]}"; return; fi
  for n in "${threadCounts[@]}"; do
    if [ "$n" = 1 ]; then
      text+="1 thread $(Shown "$key.threads1.$what"), "
    else
      text+="$n threads $(Shown "$key.threads$n.$what") ($(Ratio "$key.threads1.$what" "$key.threads$n.$what") times as fast), "
    fi
  done
  echo "${text}without the option $(Shown "$key.$what")"
}

# The lines of one tree; TARGETS: the target of c and of x (words).
TreeFigures() {
  local name=$1 files=$2 size=$3
  local what="$files files of $((size / 1024)) KiB"
  echo "figure: kvn c over tar cf, $what, warm cache: $(Side "$name.c" "$name.tar-c") ($4)"
  echo "figure: kvn x over tar xf, $what, warm cache: $(Side "$name.x" "$name.tar-x") ($5)"
  echo "figure: kvn t and l, $what: $(Each "; " TL "@.$name")"
  echo "figure: encryption job at the desktop, $what: $(Each "; " JobShown "@.$name")"
}
TL() { echo "t $(Shown "$1.t"), l $(Shown "$1.l")"; }
JobShown() {
  local collecting=""
  [ -n "${seconds[$1.job-collecting]:-}" ] && collecting=" (collecting $(Shown "$1.job-collecting"))"
  echo "$(Shown "$1.job")$collecting"
}

# ---- under Wine -------------------------------------------------------------------------
# WineRuns: each build's kvn.exe c and x against its floor on the small
# tree and with each number of threads, in one session: its wineserver
# started first and kept until the end.
WineRuns() {
  source "$root/tests/wine/wine-env.sh"
  KryvonWineDefaults
  export WINEPREFIX="$root/build/win32/bench-wineprefix"
  KryvonEnsurePrefix "$WINEPREFIX" || { Failed "no Wine prefix"; return 1; }
  KryvonStartXvfb || { Failed "no Xvfb for Wine"; return 1; }
  wineStarted=true
  KryvonStartSession || { Failed "no Wine session"; return 1; }
  local build
  for build in "${builds[@]}"; do
    [ -n "${exeOf[$build]:-}" ] || continue
    Note "small tree under Wine, $build: kvn.exe c and x, the floor's c and x"
    CreateAndRestore "$build.wine" small wine "${exeOf[$build]}" || continue
    Measure "$build.wine.floor-c" NoFloorOutput wine "${floorOf[$build]}" c small floor.out || true
    [ "$(stat -c %s floor.out 2>/dev/null || echo 0)" -eq $((small * 4096)) ] ||
      Failed "$build: the floor read $(stat -c %s floor.out 2>/dev/null || echo 0) bytes of $((small * 4096))"
    rm -f -- "$scratch/floor.out"
    Measure "$build.wine.floor-x" NoOutput wine "${floorOf[$build]}" x "$build.wine.kvn" out "$small" "$perFolder" 4096 || true
    [ "$(find "$scratch/out" -type f | wc -l)" -eq "$small" ] || Failed "$build: the floor's x made too few files"
    rm -rf -- "$scratch/out"
    Threads kvn.exe "$build.wine" small wine "${exeOf[$build]}"
  done
}

# ---- the run ----------------------------------------------------------------------------------
BuildBefore
coldWhy=""
if ! $cold; then
  coldWhy="not asked for (--no-cold)"
elif [ "$(id -u)" != 0 ]; then
  coldWhy="not root, so the page cache cannot be dropped"
elif ! DropCaches 2>/dev/null; then
  coldWhy="/proc/sys/vm/drop_caches cannot be written (/proc/sys read-only?)"
fi
echo "figure: many files: a small tree of $small files of 4 KiB and a large tree of $large files of 1 KiB," \
  "$perFolder files a folder, in ${TMPDIR:-/tmp}; best of $rounds runs, each after a sync, caches warm" \
  "unless said; a run of $repeatBelow s or more once; stopped at $cap s; before: $beforeRev" \
  "(${beforeCommit:0:12}) built in a worktree of its own; after: this build (build/native, build/win32)"
Tree small "$small" 4096
if [ -z "$coldWhy" ]; then
  Cold
fi
for build in "${builds[@]}"; do
  [ -z "${kvnOf[$build]:-}" ] || Threads kvn "$build.small" small "${kvnOf[$build]}"
done
if $wine; then
  WineRuns || true
fi
rm -rf -- "$scratch/small" "$scratch"/*.kvn "$scratch/out"
TreeFigures small "$small" 4096 "target at most 0.6" "target at most 0.7"
if [ -z "$coldWhy" ]; then
  echo "figure: kvn c over tar cf, $small files of 4 KiB, cold cache (page cache dropped before each run):" \
    "$(Side small.cold.c small.tar-c-cold) (target at most 0.6)"
else
  echo "figure: cold cache: not measured, $coldWhy; no cold figure is claimed"
fi
for command in c x; do
  echo "figure: threads, kvn $command, $small files of 4 KiB, warm cache: $(Each "; " Scaling @.small "$command")"
done
if $wine; then
  echo "figure: under Wine, kvn.exe c over floor c, $small files of 4 KiB: $(Side wine.c @.wine.floor-c)" \
    "(target at most 1.0)"
  echo "figure: under Wine, kvn.exe x over floor x, $small files of 4 KiB: $(Side wine.x @.wine.floor-x)" \
    "(target at most 1.0)"
  for command in c x; do
    echo "figure: threads under Wine, kvn.exe $command, $small files of 4 KiB: $(Each "; " Scaling @.wine "$command")"
  done
  # The file list editor with a list file of 100,000 lines, through the
  # end-to-end driver in a Wine session of its own (the driver's scenario
  # editor-many prints its figures).
  Note "the file list editor under Wine: a list file of 100000 lines"
  "$root/tests/wine/driver/e2e.sh" --driver "$driverExe" --exe "$programExe" editor-many 2>&1 |
    grep '^figure: ' || Failed "the editor's measurement did not run"
fi

Tree large "$large" 1024
rm -rf -- "$scratch/large" "$scratch"/*.kvn
TreeFigures large "$large" 1024 "no target of its own: see linear" "no target of its own: see linear"
linearTarget=$(Calc %.1f "1.2 * $large / $small")
echo "figure: linear, time of $large files over time of $small:" \
  "kvn c $(Each ", " Linear @ c); kvn x $(Each ", " Linear @ x); kvn t $(Each ", " Linear @ t); kvn l $(Each ", " Linear @ l)" \
  "(target at most $linearTarget each); encryption job $(Each ", " Linear @ job);" \
  "tar cf $(Ratio large.tar-c small.tar-c), tar xf $(Ratio large.tar-x small.tar-x)"
if [ ${#timer[@]} -gt 0 ]; then
  echo "figure: peak memory, $large files of 1 KiB: kvn c $(Each ", " ShownMib @.large.c); kvn x $(Each ", " ShownMib @.large.x)" \
    "(target at most 64 MiB each)"
fi
echo "figure: peak memory, $large files of 1 KiB: the encryption job's process $(Each ", " ShownMib @.large.job)" \
  "(target at most 64 MiB)"

Note "one file of $mib MiB: scripts/kvn-bench.sh"
oneFile=()
for build in "${builds[@]}"; do
  [ -z "${kvnOf[$build]:-}" ] || oneFile+=("$build=${kvnOf[$build]}")
done
"$root/scripts/kvn-bench.sh" "$mib" "${oneFile[@]}" | grep '^figure: ' | sed 's/$/ (target at most 1.05)/' ||
  Failed "scripts/kvn-bench.sh $mib"

[ "$failures" -eq 0 ] || { Note "$failures failure(s), see above"; exit 1; }
