#!/usr/bin/env bash
# The editor never gives up on its web-view helper. Killed again and again, the helper is started again, at once the
# first few times and then after longer and longer waits, while the window names the cause and offers a button to try
# at once; a helper gone from beside the program is named as the cause and tried again; the page comes back.
# Usage: standalone_helper_recovery.sh <standalone program>
set -euo pipefail
app=$1

source "$(dirname "$0")/standalone_rig.sh"
needs_helper_beside "$app"
start_window_manager
ulimit -c 0

# A copy of the program whose helper the test may take away (hard links where the file system allows).
mkdir "$home/program"
for file in "$app" "$(dirname "$app")/tembrel-webview-helper"; do
  ln "$file" "$home/program/" 2>/dev/null || cp "$file" "$home/program/"
done
program="$home/program/$(basename "$app")"
helper_file="$home/program/tembrel-webview-helper"

# The notice the editor shows is also written to its error output, one line each time the view goes down.
said() { grep -qF "$1" "$home/out.log"; }

start_program "$program"
wait_for -n 900 "page on screen" page_on_screen

# Five ends in a row, each as soon as the new helper is there: three quick starts, then waits of 2 s and 4 s.
for round in 1 2 3 4 5; do
  helper=$(helper_pid)
  kill -KILL "$helper"
  wait_for -n 300 "helper after end $round" new_helper_after "$helper"
done
said "$(printf 'tembrel-webview-helper ha terminado por la señal 9 (SIGKILL). Nuevo intento en 4 s.')" ||
  fail "the fifth end did not wait 4 s with the cause named"

# The sixth end waits 8 s; meanwhile the helper goes missing, so that start fails and the next one waits 16 s.
helper=$(helper_pid)
mv "$helper_file" "$helper_file.away"
kill -KILL "$helper"
wait_for -n 300 "the 8 s wait" said "(SIGKILL). Nuevo intento en 8 s."
wait_for -n 300 "the missing helper named" said "falta tembrel-webview-helper junto al programa. Nuevo intento en 16 s."

# Back in place, the button starts it at once rather than after those 16 s.
mv "$helper_file.away" "$helper_file"
eval "$(xdotool getwindowgeometry --shell "$(program_window)")"
xdotool mousemove $((X + WIDTH / 2)) $((Y + HEIGHT / 2 + 55)) click 1
wait_for -n 80 "a helper started by the button" new_helper_after ""
wait_for -n 900 "page on screen again" page_on_screen

kill -INT "$pid"
wait_for_exit 300 || fail "the program did not quit"
wait "$pid" || true
pid=""
echo "ok"
