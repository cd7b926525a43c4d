#!/usr/bin/env bash
# The standalone program keeps its song across a quit: a saved state is restored at start, the page takes
# the song over, and on quit the state saved under "filterState" restores into a fresh processor as the
# same song.
# Usage: standalone_state.sh <standalone program> <filterstate-tool>
set -euo pipefail
app=$1
tool=$2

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

settings="$home/.config/Cadro Tembrel 62 Web.settings"
"$tool" seed "$settings" || fail "could not seed the settings"

HOME=$home XDG_CONFIG_HOME=$home/.config "$app" >"$home/out.log" 2>&1 &
pid=$!

# The window of this very process: other programs may share the display.
window_id() { xdotool search --all --onlyvisible --pid "$pid" --name "^Cadro Tembrel 62 Web$" 2>/dev/null | head -n 1; }
# The page has drawn once the window holds more than a plain background and a line of text.
page_drawn() {
  local id
  id=$(window_id)
  [ -n "$id" ] && import -window "$id" "$home/shot.png" 2>/dev/null && [ "$(identify -format '%k' "$home/shot.png")" -gt 256 ]
}
for _ in $(seq 900); do
  page_drawn && break
  kill -0 "$pid" 2>/dev/null || fail "the program ended before its page showed"
  sleep 0.1
done
page_drawn || fail "no page on screen"

# Give the page time to greet the engine and send the song back (a few seconds on a loaded machine).
sleep 12

# Quit as a user does, with the window's close button (the wrapper saves the state on that road).
quit_by_close_button() {
  local id
  id=$(window_id)
  [ -n "$id" ] || return 0
  eval "$(xdotool getwindowgeometry --shell "$id")"
  xdotool mousemove $((X + WIDTH - 18)) $((Y + 14)) click 1
}
for attempt in 1 2 3; do
  quit_by_close_button
  for _ in $(seq 200); do
    kill -0 "$pid" 2>/dev/null || break 2
    sleep 0.1
  done
done
kill -0 "$pid" 2>/dev/null && fail "the close button did not quit the program"
wait "$pid" || true
pid=""

"$tool" check "$settings" | tee "$home/check.log" || fail "the saved state is not the song that was played"
grep -q "carries the page's song" "$home/check.log" || fail "the page's song did not reach the saved state"
echo "ok"
