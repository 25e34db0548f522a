#!/usr/bin/env bash
# test.sh: installs what is missing, then configures, builds and tests
#
#   native       every test, on the stand-in
#   native-asan  every test, with AddressSanitizer and UndefinedBehaviorSanitizer
#   fuzz         the fuzz targets, the decryption path for 60 s, the list-file
#                reader for 15 s and kvn's key file for 10 s, on four workers
#                each (scripts/fuzz.sh 60 4): one check, passed with no crash
#   native-tsan  the tests labelled "concurrency", with ThreadSanitizer
#   win32        every test under Wine, in a prefix made fresh for this run
#                (build/win32/wineprefix) and on an Xvfb of this run's own
#
# and then checks the run command: scripts/run.sh, started on that Xvfb,
# shows the main window, and pressing "Beenden" ends it with exit code 0;
# and the release zip (scripts/package.sh): its contents, and the same
# bytes when packed again from a copy of the sources in another folder; and
# the setup, reproduced and run under Wine; the Debian package of kvn:
# lintian, installed and removed.
# Prints a summary line per build and exits non-zero if anything failed.
# Logs and screenshots go to build/artifacts/ (emptied at the start).
set -uo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root" || exit 1
source tests/wine/wine-env.sh

jobs=$(nproc)
export KRYVON_ARTIFACTS="$root/build/artifacts"
logs="$KRYVON_ARTIFACTS/logs"
rm -rf "$KRYVON_ARTIFACTS"
mkdir -p "$logs"

summary=()
skipped=()  # "PRESET: TEST: why", each test that CTest reports as skipped
checksPassed=0
checksFailed=0
runStart=$SECONDS

Passed() { checksPassed=$((checksPassed + $1)); }
Failed() { checksFailed=$((checksFailed + $1)); }

# ---- Wine session of the win32 stage, ended on every way out ------------------------
winePrefix="$root/build/win32/wineprefix"
wineStarted=false
EndWine() {
  if $wineStarted; then
    WINEPREFIX="$winePrefix" wineserver -k 2>/dev/null || true
    wineStarted=false
  fi
  KryvonStopXvfb
}
trap EndWine EXIT
trap 'echo "test: interrupted" >&2; exit 130' INT
trap 'exit 143' TERM

# Configure and build PRESET; the output goes to its log, its end to the
# screen when it fails.
Build() {
  local preset=$1
  local log="$logs/$preset-build.log"
  echo "== $preset: configure and build ($jobs jobs; log $log)"
  if ! { cmake --preset "$preset" && cmake --build --preset "$preset" --parallel "$jobs"; } \
      </dev/null >"$log" 2>&1; then
    tail -n 60 "$log"
    return 1
  fi
}

# JunitResults FILE: the tests of CTest's JUnit file FILE, one line each in
# the order CTest numbered them: "passed NAME", "failed NAME" or
# "skipped NAME<tab>WHY"; then "complete" when FILE was written to its end.
# A test is skipped when CTest skipped it on its own verdict (its skip code
# or GoogleTest's "Skipped" in its output); one that could not run (no
# executable, a failed fixture) failed, as CTest counts it; a disabled test
# is neither. WHY is the line after GoogleTest's "Skipped" in the test's
# output.
JunitResults() {
  awk 'function Attribute(line, key) {
         if (!match(line, " " key "=\"[^\"]*\"")) return ""
         return substr(line, RSTART + length(key) + 3, RLENGTH - length(key) - 4)
       }
       function Text(value) {
         gsub(/&lt;/, "<", value); gsub(/&gt;/, ">", value)
         gsub(/&quot;/, "\"", value); gsub(/&apos;/, "\047", value)
         gsub(/&amp;/, "\\&", value)
         return value
       }
       { sub(/\r$/, "") }
       /^[ \t]*<testcase / {
         name = Text(Attribute($0, "name")); status = Attribute($0, "status")
         skip = 0; output = 0; afterSkipped = 0; reasonFound = 0; reason = ""
         next
       }
       /^[ \t]*<skipped / {
         skip = (Attribute($0, "message") ~ /^SKIP_(RETURN_CODE|REGULAR_EXPRESSION)/)
         next
       }
       /^[ \t]*<system-out>/ { output = 1; sub(/^[ \t]*<system-out>/, "") }
       output {
         line = $0
         if (sub(/<\/system-out>.*$/, "", line)) output = 0
         sub(/\r$/, "", line)
         if (afterSkipped && !reasonFound) { reason = Text(line); reasonFound = 1 }
         if (!reasonFound && line ~ /: Skipped$/) afterSkipped = 1
         next
       }
       /^[ \t]*<\/testcase>/ {
         if (status == "run") print "passed " name
         else if (status == "fail" || (status == "notrun" && !skip)) print "failed " name
         else if (status == "notrun") print "skipped " name "\t" reason
         next
       }
       /^<\/testsuite>/ { print "complete" }' "$1"
}

# RunTests PRESET [CTEST ARGS...]: runs CTest, adds its counts (from its
# JUnit file) to the checks and leaves them in testsPassed/testsFailed/
# testsSkipped; each skipped test goes to `skipped` with its reason. Returns
# CTest's verdict.
RunTests() {
  local preset=$1
  shift
  local log="$logs/$preset-ctest.log"
  local junit="$logs/$preset-ctest.xml"
  rm -f "$junit"
  ctest --test-dir "build/$preset" -j "$jobs" --timeout 600 --output-on-failure \
    --output-junit "$junit" "$@" </dev/null 2>&1 | tee "$log"
  local code=${PIPESTATUS[0]}
  testsPassed=0
  testsFailed=0
  testsSkipped=0
  local complete=false
  local verdict name
  if [ -f "$junit" ]; then
    while IFS=' ' read -r verdict name; do
      case "$verdict" in
        passed) testsPassed=$((testsPassed + 1)) ;;
        failed) testsFailed=$((testsFailed + 1)) ;;
        skipped)
          skipped+=("$preset: ${name%%$'\t'*}: ${name#*$'\t'}")
          testsSkipped=$((testsSkipped + 1))
          ;;
        complete) complete=true ;;
      esac
    done < <(JunitResults "$junit")
  fi
  if ! $complete; then
    # CTest ended without writing its results: count the run as one failure.
    testsPassed=0
    testsFailed=$((code == 0 ? 0 : 1))
    testsSkipped=0
  fi
  Passed "$testsPassed"
  Failed "$testsFailed"
  [ "$code" -eq 0 ] && [ "$testsFailed" -eq 0 ]
}

CountTests() {
  local preset=$1
  shift
  ctest --test-dir "build/$preset" -N "$@" | sed -n 's/^Total Tests: //p'
}

# NativeStage PRESET [CTEST ARGS...]
NativeStage() {
  local preset=$1
  shift
  local start=$SECONDS
  if ! Build "$preset"; then
    summary+=("$preset: build FAILED ($((SECONDS - start)) s; $logs/$preset-build.log)")
    Failed 1
    return
  fi
  local count
  count=$(CountTests "$preset" "$@")
  if [ "${count:-0}" -eq 0 ]; then
    summary+=("$preset: built; no tests${*:+ for '$*'} yet ($((SECONDS - start)) s)")
    return
  fi
  echo "== $preset: $count tests${*:+ ($*)}"
  if RunTests "$preset" "$@"; then
    summary+=("$preset: $testsPassed passed, $testsFailed failed, $testsSkipped skipped ($((SECONDS - start)) s)")
  else
    summary+=("$preset: FAILED: $testsPassed passed, $testsFailed failed, $testsSkipped skipped ($((SECONDS - start)) s)")
  fi
}

# The fuzz targets (the decryption path for 60 s, the list-file reader for
# 15 s, kvn's key file for 10 s, four workers each): one check; their
# figures go to fuzz-figures.log.
FuzzStage() {
  local start=$SECONDS
  echo "== fuzz: 60 s, 15 s and 10 s on four workers (log $logs/fuzz.log)"
  scripts/fuzz.sh 60 4 </dev/null 2>&1 | tee "$logs/fuzz.log"
  local code=${PIPESTATUS[0]}
  grep -a '^figure: ' "$logs/fuzz.log" >"$logs/fuzz-figures.log"
  local figure
  figure=$(sed -n 's/^figure: fuzz: //p' "$logs/fuzz.log" | tail -1)
  if [ "$code" -eq 0 ]; then
    summary+=("fuzz: passed: ${figure:-no figure} ($((SECONDS - start)) s)")
    Passed 1
  else
    summary+=("fuzz: FAILED: ${figure:-no figure} ($((SECONDS - start)) s; crash inputs in $KRYVON_ARTIFACTS/fuzz/)")
    Failed 1
  fi
}

Win32Stage() {
  local start=$SECONDS
  if ! Build win32; then
    summary+=("win32: build FAILED ($((SECONDS - start)) s; $logs/win32-build.log)")
    summary+=("run command: not checked (no build)")
    Failed 2
    return
  fi
  echo "== win32: fresh Wine prefix, own Xvfb"
  if ! KryvonMakePrefix "$winePrefix" || ! KryvonStartXvfb; then
    summary+=("win32: FAILED: Wine prefix or Xvfb could not be set up")
    summary+=("run command: not checked (no Wine)")
    Failed 2
    return
  fi
  wineStarted=true
  export WINEPREFIX="$winePrefix" KRYVON_WINEPREFIX="$winePrefix" KRYVON_DISPLAY="$DISPLAY"
  # The native stage has built kvn: the Wine tests exchange archives with it.
  export KRYVON_REQUIRE_NATIVE_KVN=1
  KryvonStartSession || true
  local setup=$((SECONDS - start))
  echo "== win32: tests under Wine (prefix $winePrefix, display $DISPLAY)"
  if RunTests win32; then
    summary+=("win32: $testsPassed passed, $testsFailed failed, $testsSkipped skipped ($((SECONDS - start)) s, of which $setup s build and prefix)")
  else
    summary+=("win32: FAILED: $testsPassed passed, $testsFailed failed, $testsSkipped skipped ($((SECONDS - start)) s)")
  fi

  start=$SECONDS
  echo "== run command: scripts/run.sh on $DISPLAY"
  if tests/wine/smoke.sh --display "$DISPLAY" \
      --screenshot "$KRYVON_ARTIFACTS/screenshots/run-command.png" -- scripts/run.sh \
      2>&1 | tee "$logs/run-command.log"; then
    summary+=("run command: passed ($((SECONDS - start)) s)")
    Passed 1
  else
    summary+=("run command: FAILED ($((SECONDS - start)) s; $logs/run-command.log)")
    Failed 1
  fi
}

# The release zip of scripts/package.sh from the win32 build just tested:
# its contents (the executables those the tests ran), and the same bytes
# (zip and setup) when the sources are packed again in another folder; then
# the setup under Wine and the Debian package of kvn. Sixteen checks.
PackageStage() {
  if [ ! -f build/win32/ui/kryvon.exe ] || [ ! -f build/win32/kvn/kvn.exe ]; then
    summary+=("package: not checked (no win32 build)")
    Failed 16
    return
  fi
  PackageCheck package 3 '^package: (contents|reproducible|setup reproducible): passed' \
    "scripts/package.sh, twice" "zip checked, zip and setup reproduced" "" \
    env KRYVON_BUILD_JOBS="$jobs" tests/package/package_check.sh
  # The setup under Wine, in a prefix of its own.
  PackageCheck setup 9 '^setup: [a-z]+: passed' \
    "the setup under Wine" "setup installed, opened, upgraded and removed under Wine" "setup: " \
    tests/package/setup_check.sh
  # The Debian package that package.sh made beside the zip: lintian, its
  # files, installed on this machine and removed again.
  PackageCheck deb 4 '^deb: (lintian|contents|installed|removed): passed' \
    "the Debian package of kvn" "kvn .deb checked, installed and removed" "kvn .deb: " \
    tests/package/deb_check.sh
}

# PackageCheck NAME COUNT PATTERN WHAT DONE FAILEDWHAT COMMAND...: runs one
# packaging check into $logs/NAME.log and counts its COUNT checks, the lines
# that match PATTERN, into the totals and its line of the summary.
PackageCheck() {
  local name=$1 count=$2 pattern=$3 what=$4 done=$5 failedWhat=$6
  shift 6
  local start=$SECONDS log="$logs/$name.log" passed
  echo "== package: $what (log $log)"
  "$@" </dev/null 2>&1 | tee "$log"
  passed=$(grep -c -E "$pattern" "$log")
  Passed "$passed"
  Failed $((count - passed))
  if [ "$passed" -eq "$count" ]; then
    summary+=("package: $done ($((SECONDS - start)) s)")
  else
    summary+=("package: FAILED: $failedWhat$passed of $count checks passed ($((SECONDS - start)) s; $log)")
  fi
}

echo "== dependencies"
if ! scripts/install-deps.sh; then
  echo "test: installing the packages failed" >&2
  exit 1
fi

NativeStage native
NativeStage native-asan
FuzzStage
NativeStage native-tsan -L concurrency
Win32Stage
PackageStage

echo
echo "== summary (artifacts in build/artifacts/)"
for line in "${summary[@]}"; do
  echo "$line"
done
echo "total time: $((SECONDS - runStart)) s"
# Every test that did not run, by build, with its reason: a skipped test is
# no passed check (the full-disk tests need root, which CI has).
if [ ${#skipped[@]} -gt 0 ]; then
  echo "== skipped tests (${#skipped[@]}, not counted as passed)"
  for line in "${skipped[@]}"; do echo "$line"; done
fi
# Figures that tests print as lines "figure: ..." (CTest keeps every test's
# output in LastTest.log), each with the build it came from.
figures=()
for preset in native native-asan native-tsan win32; do
  for log in "build/$preset"/Testing/Temporary/LastTest*.log; do
    [ -f "$log" ] || continue
    while IFS= read -r line; do
      figures+=("$preset: ${line#figure: }")
    done < <(grep -a '^figure: ' "$log" | tr -d '\r')
  done
done
for log in "$logs"/*-figures.log; do
  [ -f "$log" ] || continue
  while IFS= read -r line; do figures+=("${line#figure: }"); done < <(grep -a '^figure: ' "$log")
done
if [ ${#figures[@]} -gt 0 ]; then
  echo "== figures"
  for line in "${figures[@]}"; do echo "$line"; done
fi
# Each test is a check, and so are the run command and each build or set-up
# that failed (its tests could not run).
echo "checks: $checksPassed passed, $checksFailed failed"
[ "$checksFailed" -eq 0 ]
