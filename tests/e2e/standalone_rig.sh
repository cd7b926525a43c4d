# Shared by the end-to-end scripts (sourced): a display check, a fresh home for the program, clean-up, failure
# and polling helpers. After `start_program`, $pid is the program and $home its home folder.

if [ -z "${DISPLAY:-}" ]; then
  echo "needs a display"
  exit 77
fi

home=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then kill -KILL "$pid" 2>/dev/null || true; fi
  rm -rf "$home"
}
trap cleanup EXIT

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
    sleep 0.1
  done
  fail "no $what"
}

# Waits until the program has ended (up to `limit` tenths of a second); true when it did.
wait_for_exit() {
  for _ in $(seq "$1"); do
    kill -0 "$pid" 2>/dev/null || return 0
    sleep 0.1
  done
  ! kill -0 "$pid" 2>/dev/null
}
