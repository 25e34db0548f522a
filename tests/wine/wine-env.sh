# shellcheck shell=bash
# Sourced by the tests that run Windows programs under Wine (bash).
#
# The prefix itself is scripts/lib/wine-prefix.sh's (sourced here, shared
# with scripts/run.sh); this adds Wine sessions shared by tests and an Xvfb
# of our own on a display that the X server picks itself (-displayfd), so
# that several runs and a desktop session never collide.
#
#   KryvonWineDefaults             quiet Wine, 32-bit        (wine-prefix.sh)
#   KryvonMakePrefix DIR           a fresh prefix in DIR     (wine-prefix.sh)
#   KryvonEnsurePrefix DIR         make DIR once             (wine-prefix.sh)
#   KryvonStartSession [LINGER]    keep WINEPREFIX's wineserver and desktop up
#                                  (until wineserver -k), on the current DISPLAY
#   KryvonEnsureSession            join the session shared by programs run one
#                                  by one (fd 8 open on WINEPREFIX.session.users)
#   KryvonSessionUsed              a program of that session has ended
#   KryvonStartXvfb [detached]     start Xvfb; sets KRYVON_XVFB_PID and DISPLAY
#   KryvonStopXvfb                 stop that Xvfb again
#   KryvonListWindows              the named top-level windows on DISPLAY
#
# Messages go to stderr; functions return non-zero on failure.

KRYVON_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
KRYVON_XVFB_PID=""

source "$KRYVON_ROOT/scripts/lib/wine-prefix.sh"

# The desktop process of a Wine session lives on the display of the program
# that started the session; started here, it lives on ours, and programs on
# other displays (a private Xvfb) come and go without taking it along.
# With LINGER the wineserver ends LINGER seconds after its last program,
# without it only through wineserver -k.
KryvonStartSession() {
  local linger=${1:-}
  # Fails when a wineserver runs already; the session is there all the same.
  wineserver "-p$linger" </dev/null >/dev/null 2>&1
  # Anything that asks for the desktop window starts the desktop process.
  wine rundll32.exe user32.dll,GetDesktopWindow </dev/null >/dev/null 2>&1 ||
    { echo "wine: could not start a session in $WINEPREFIX" >&2; return 1; }
}

# For programs run one by one in WINEPREFIX (ctest by hand): one session
# shared by all of them, its desktop on an Xvfb of its own. Sets DISPLAY to
# that Xvfb and holds the session for the caller: a shared lock on
# "$WINEPREFIX.session.users" through file descriptor 8, which the caller
# opened on that file and keeps open until its program has ended (and which
# the program must not inherit: 8>&-), then marks the session used
# (KryvonSessionUsed).
#
# The session ends only by its keeper, 30 s after the last program, and
# only under the same lock under which programs join it: a program never
# joins a session that is ending. (With a lingering wineserver deciding on
# its own, a program that came just as the 30 s ran out found the Xvfb
# still alive, joined, and lost the server and the Xvfb under it: exit code
# 255 before its first window.) The wineserver is persistent; the keeper
# ends it with wineserver -k, waits until it has gone, then ends the Xvfb
# and removes the state, all with the lock held.
KRYVON_SESSION_IDLE=${KRYVON_SESSION_IDLE:-30}

KryvonSessionUsed() { touch "$WINEPREFIX.session.used"; }

KryvonEnsureSession() {
  local state="$WINEPREFIX.session"
  local found
  found=$({
    flock 9
    read -r pid display keeper 2>/dev/null <"$state"
    if [ -n "${keeper:-}" ] && kill -0 "$pid" 2>/dev/null && kill -0 "$keeper" 2>/dev/null; then
      flock -s 8 || exit 1
      echo "$display"
      exit 0
    fi
    rm -f "$state"
    # A wineserver of this prefix that is not a session's (started by a
    # program run without one) ends by itself once idle: a new session
    # waits for it rather than sharing a server that is about to go.
    timeout 60 wineserver -w 9>&- 8>&- ||
      { echo "wine: a wineserver of $WINEPREFIX did not end within 60 s" >&2; exit 1; }
    # What outlives this block must not hold the locks (9>&- 8>&-).
    KryvonStartXvfb detached 9>&- 8>&- || exit 1
    KryvonStartSession 9>&- 8>&- || { WINEPREFIX="$WINEPREFIX" wineserver -k; KryvonStopXvfb; exit 1; }
    KryvonSessionUsed
    setsid bash -c "$(declare -f KryvonKeepSession); KryvonKeepSession \"\$@\"" _ \
      "$state" "$KRYVON_XVFB_PID" "$KRYVON_SESSION_IDLE" </dev/null >/dev/null 2>&1 9>&- 8>&- &
    echo "$KRYVON_XVFB_PID $DISPLAY $!" >"$state"
    flock -s 8 || exit 1
    echo "$DISPLAY"
  } 9>"$state.lock")
  [ -n "$found" ] || return 1
  export DISPLAY="$found"
}

# KryvonKeepSession STATE XVFB_PID IDLE (in a session of its own): once a
# second, with the state lock held, ends the session when no program holds
# it and none has ended for IDLE seconds, or when its wineserver or Xvfb has
# gone. The second is the linger's clock, not a hold of any test: no test
# waits on it, and a program that joins meanwhile holds the session under
# the same lock, however long the keeper's turn takes.
KryvonKeepSession() {
  local state=$1 xvfb=$2 idle=$3
  local waiter used
  wineserver -w &
  waiter=$!
  while sleep 1; do
    {
      flock 9
      if kill -0 "$waiter" 2>/dev/null && kill -0 "$xvfb" 2>/dev/null; then
        flock -n -x 8 || continue
        used=$(stat -c %Y "$state.used" 2>/dev/null || echo 0)
        [ $(($(date +%s) - used)) -ge "$idle" ] || continue
      fi
      wineserver -k 2>/dev/null
      wait "$waiter"
      kill "$xvfb" 2>/dev/null
      while kill -0 "$xvfb" 2>/dev/null; do sleep 0.1; done
      rm -f "$state" "$state.used"
      exit 0
    } 9>"$state.lock" 8>>"$state.users"
  done
}

# KryvonStartXvfb [detached]: detached, the Xvfb has a session of its own and
# outlives the caller.
KryvonStartXvfb() {
  local numberFile
  numberFile=$(mktemp)
  if [ "${1:-}" = detached ]; then
    setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$numberFile" </dev/null >/dev/null 2>&1 &
  else
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$numberFile" </dev/null >/dev/null 2>&1 &
  fi
  KRYVON_XVFB_PID=$!
  local i
  for ((i = 0; i < 100; i++)); do
    if [ -s "$numberFile" ]; then
      export DISPLAY=":$(tr -d '[:space:]' <"$numberFile")"
      rm -f "$numberFile"
      return 0
    fi
    if ! kill -0 "$KRYVON_XVFB_PID" 2>/dev/null; then break; fi
    sleep 0.1
  done
  rm -f "$numberFile"
  echo "wine: Xvfb did not start (waited 10 s for its display number)" >&2
  KryvonStopXvfb
  return 1
}

KryvonStopXvfb() {
  if [ -n "$KRYVON_XVFB_PID" ]; then
    kill "$KRYVON_XVFB_PID" 2>/dev/null || true
    wait "$KRYVON_XVFB_PID" 2>/dev/null || true
    KRYVON_XVFB_PID=""
  fi
}

KryvonListWindows() {
  xwininfo -root -tree 2>/dev/null | grep -E '^ +0x[0-9a-f]+ "' || echo "  (no named windows on $DISPLAY)"
}
