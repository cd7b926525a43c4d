#!/usr/bin/env bash
# The standalone program keeps its song across a quit: a saved state is restored at start, the page takes
# the song over, and on quit the state saved under "filterState" restores into a fresh processor as the
# same song. The quit comes from the window's close button, or from a signal such as a desktop session or a
# terminal sends (TERM, INT, HUP).
# Usage: standalone_state.sh <standalone program> <filterstate-tool> [close|TERM|INT|HUP]
set -euo pipefail
app=$1
tool=$2
road=${3:-close}

source "$(dirname "$0")/standalone_rig.sh"

settings="$home/.config/Cadro Tembrel 62 Web.settings"
bounded 60 "$tool" seed "$settings" || fail "could not seed the settings"

start_program "$app"

# The window of this very process: other programs may share the display.
window_id() { xdotool search --all --onlyvisible --pid "$pid" --name "^Cadro Tembrel 62 Web$" 2>/dev/null | head -n 1; }
# The page has drawn once the window holds more than a plain background and a line of text.
page_drawn() {
  local id
  id=$(window_id)
  [ -n "$id" ] && import -window "$id" "$home/shot.png" 2>/dev/null && [ "$(identify -format '%k' "$home/shot.png")" -gt 256 ]
}
wait_for -n 900 "page on screen" page_drawn

# Give the page time to greet the engine and send the song back: a few seconds, but far more while other test
# programs load the machine (nothing outside the page shows the moment it happens).
sleep 25

# Quit as a user does, with the window's close button (the wrapper saves the state on that road).
quit_by_close_button() {
  local id
  id=$(window_id)
  [ -n "$id" ] || return 0
  eval "$(xdotool getwindowgeometry --shell "$id")"
  xdotool mousemove $((X + WIDTH - 18)) $((Y + 14)) click 1
}
if [ "$road" = close ]; then
  for attempt in 1 2 3; do
    quit_by_close_button
    wait_for_exit 200 && break
  done
  kill -0 "$pid" 2>/dev/null && fail "the close button did not quit the program"
else
  kill -"$road" "$pid"
  wait_for_exit 300 || fail "SIG$road did not quit the program"
fi
wait "$pid" || true
pid=""

bounded 60 "$tool" check "$settings" | tee "$home/check.log" || fail "the saved state is not the song that was played"
grep -q "carries the page's song" "$home/check.log" || fail "the page's song did not reach the saved state"
echo "ok"
