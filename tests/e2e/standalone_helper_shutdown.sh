#!/usr/bin/env bash
# The web-view helper leaves without a word on its error output: GLib's warnings and criticals, GDK's X errors. Under
# a window manager, by three roads: the program closes normally, it does so after it restarted a helper that was sent
# SIGTERM, and the program itself is sent SIGTERM, which takes its windows (the helper's plug among them) away at
# once. What the helper did wrong there depended on which of its events came first, so each road is taken a few times.
# Usage: standalone_helper_shutdown.sh <standalone program>
set -euo pipefail
app=$1

source "$(dirname "$0")/standalone_rig.sh"
needs_helper_beside "$app"
start_window_manager

helper_gone() {
  for _ in $(seq 100); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}

complaints() { grep -E -e '-(WARNING|CRITICAL) \*\*|BadWindow|X Window System error|unexpectedly destroyed' "$home/out.log" || true; }

for road in "helper sent SIGTERM, then a normal close" "program sent SIGTERM"{,,,} "normal close"{,,}; do
  echo "$road"
  start_program "$app"
  wait_for -n 900 "page on screen" page_on_screen
  helper=$(helper_pid)

  if [ "$road" = "program sent SIGTERM" ]; then
    kill -TERM "$pid"
    wait_for_exit 300 || fail "SIGTERM did not end the program"
    wait "$pid" || true
  else
    if [ "$road" != "normal close" ]; then
      kill -TERM "$helper"
      helper_gone "$helper" || fail "the helper did not leave on SIGTERM"
      wait_for -n 900 "new helper" new_helper_after "$helper"
      helper=$(helper_pid)
      wait_for -n 900 "page on screen again" page_on_screen
    fi
    kill -INT "$pid"
    wait_for_exit 300 || fail "the program did not quit"
    wait "$pid" || true
  fi
  pid=""
  helper_gone "$helper" || fail "the helper outlived the program"

  if [ -n "$(complaints)" ]; then
    grep -v -i jack "$home/out.log" >&2
    fail "the helper complained on its way out ($road)"
  fi
  : >"$home/out.log"
done
echo "ok"
