# Shared by the end-to-end scripts (sourced): a display check, a fresh home for the program, clean-up, failure
# and polling helpers, a window manager. After `start_program`, $pid is the program and $home its home folder.
# Nothing a test waits for can hang it: every outside program runs under a time limit, every wait has a limit,
# and all of them together end in a FAIL before the test's own limit (ctest's 300 s).

if [ -z "${DISPLAY:-}" ]; then
  echo "needs a display"
  exit 77
fi

# Seconds from the start after which every wait fails.
test_limit=${TEMBREL_E2E_LIMIT:-240}

# Outside programs the tests call, each ended (TERM, then KILL 2 s later) when it runs past its limit, which is
# said on the error output; the status is then timeout's (124 or 137), which the callers take as a failed try.
bounded() {
  local limit=$1 status=0
  shift
  timeout -k 2 "$limit" "$@" || status=$?
  if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then echo "$1 ran past its limit of $limit s" >&2; fi
  return "$status"
}
xdotool() { bounded 20 xdotool "$@"; }
import() { bounded 30 import "$@"; }
identify() { bounded 30 identify "$@"; }

home=$(mktemp -d)
pid=""
wm=""
# Steps a test adds to the clean-up (stopping a server of its own, showing its log), run first, in order; the
# program's output is shown when the test fails, or always when show_output is 1.
exit_steps=()
show_output=0
cleanup() {
  local status=$?
  local step
  for step in "${exit_steps[@]}"; do "$step" "$status" || true; done
  if [ "$show_output" = 1 ] || { [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; }; then show_program_output; fi
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid" 2>/dev/null || true; fi
  if [ -n "$wm" ]; then kill "$wm" 2>/dev/null || true; fi
  rm -rf "$home"
}
trap cleanup EXIT

show_program_output() {
  if [ -s "$home/out.log" ]; then
    echo "--- the program's output (last 40 lines) ---" >&2
    tail -n 40 "$home/out.log" >&2
  fi
}

# Ends a process of the test: asked with TERM, killed when it has not ended after `grace` seconds. Returns once
# it has gone.
stop_process() {
  local target=$1 grace=${2:-5}
  kill -TERM "$target" 2>/dev/null || return 0
  kill -CONT "$target" 2>/dev/null || true
  for _ in $(seq $((grace * 10))); do
    kill -0 "$target" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$target" 2>/dev/null; then
    echo "pid $target did not end within ${grace} s of TERM: killed" >&2
    kill -KILL "$target" 2>/dev/null || true
  fi
  wait "$target" 2>/dev/null || true
}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Starts the program with the fresh home (no saved settings or page storage unless a test put them there).
start_program() {
  HOME=$home XDG_CONFIG_HOME=$home/.config "$1" >"$home/out.log" 2>&1 &
  pid=$!
}

# Polls a condition (a shell command) every 100 ms while the program runs; the limit (in tenths of a second,
# 600 unless given with -n) only ends a wait that would never end.
wait_for() {
  local limit=600
  if [ "$1" = "-n" ]; then
    limit=$2
    shift 2
  fi
  local what=$1
  shift
  for _ in $(seq "$limit"); do
    if "$@"; then return 0; fi
    kill -0 "$pid" 2>/dev/null || fail "the program ended while waiting for $what"
    [ "$SECONDS" -lt "$test_limit" ] || fail "no $what after ${SECONDS} s, the test's limit"
    sleep 0.1
  done
  fail "no $what"
}

# Waits until the program has ended (up to `limit` tenths of a second); true when it did.
wait_for_exit() {
  for _ in $(seq "$1"); do
    kill -0 "$pid" 2>/dev/null || return 0
    [ "$SECONDS" -lt "$test_limit" ] || return 1
    sleep 0.1
  done
  ! kill -0 "$pid" 2>/dev/null
}

# Skips a test of the web view when the program has no helper beside it.
needs_helper_beside() {
  if [ ! -x "$(dirname "$1")/tembrel-webview-helper" ]; then
    echo "no web-view helper beside the program"
    exit 77
  fi
}

# A window manager, as on a user's desktop: it reparents the program's window and closes it the way a session does.
# Where one already runs, openbox leaves at once and that one serves.
start_window_manager() {
  command -v openbox >/dev/null || return 0
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
  sleep 1
}

# The web-view helper the program runs now (empty when none), and whether it is another than the one given.
helper_pid() { pgrep -P "$pid" -f webview-helper | head -n 1; }
new_helper_after() {
  local now
  now=$(helper_pid)
  [ -n "$now" ] && [ "$now" != "$1" ]
}

# The program's own window (other programs may share the display).
program_window() { xdotool search --all --onlyvisible --pid "$pid" --name "^Cadro Tembrel 62 Web$" 2>/dev/null | head -n 1; }

# The page has drawn once the program's window holds more than a plain background and a line of text.
page_on_screen() {
  local id
  id=$(program_window)
  [ -n "$id" ] && import -window "$id" "$home/shot.png" 2>/dev/null && [ "$(identify -format '%k' "$home/shot.png")" -gt 256 ]
}
