#!/usr/bin/env bash
# The real standalone program on the current display: it starts, its editor runs the web-view helper with the
# page from the embedded archive, a screenshot is kept, and a keyboard break quits it with its helper.
# Usage: standalone_window.sh <standalone program> <screenshot.png>
set -euo pipefail
app=$1
shot=$2

if [ ! -x "$(dirname "$app")/tembrel-webview-helper" ]; then
  echo "no web-view helper beside the program"
  exit 77
fi

source "$(dirname "$0")/standalone_rig.sh"

# A fresh home: no saved settings, no page storage from an earlier run.
start_program "$app"

helper_running() { pgrep -P "$pid" -f webview-helper >/dev/null; }
window_shown() { xdotool search --onlyvisible --pid "$pid" --name "Cadro Tembrel 62 Web" >/dev/null 2>&1; }
web_process_running() {
  local helper
  helper=$(pgrep -P "$pid" -f webview-helper | head -n 1)
  [ -n "$helper" ] && pgrep -P "$helper" >/dev/null
}
# The page has drawn once the screen holds far more colours than the bare window (a few hundred, from the
# title bar's text) or the one-line fallback text: the drawn page has thousands.
page_drawn() {
  import -window root "$shot" 2>/dev/null || return 1
  [ "$(identify -format '%k' "$shot")" -gt 1500 ]
}

wait_for "window" window_shown
wait_for "web-view helper" helper_running
wait_for "web process" web_process_running
wait_for "page on screen" page_drawn
echo "screenshot: $shot"

helper=$(pgrep -P "$pid" -f webview-helper | head -n 1)
tree_kib() {
  local total child
  total=$(awk '/VmRSS/ {print $2}' /proc/"$1"/status 2>/dev/null || echo 0)
  for child in $(pgrep -P "$1"); do total=$((total + $(tree_kib "$child"))); done
  echo "${total:-0}"
}
echo "helper resident memory: $(awk '/VmRSS/ {print $2}' /proc/"$helper"/status) KiB alone," \
  "$(tree_kib "$helper") KiB with WebKit's processes"

# A keyboard break quits the program the ordinary way; its helper goes with it.
kill -INT "$pid"
wait_for_exit 300 || fail "the program did not quit"
wait "$pid" || true
pid=""
for _ in $(seq 100); do
  kill -0 "$helper" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$helper" 2>/dev/null && fail "the helper outlived the program"
echo "ok"
