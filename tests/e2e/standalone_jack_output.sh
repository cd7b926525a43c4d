#!/usr/bin/env bash
# The real standalone program started on saved JACK settings that name no output (as JUCE saves them when JACK
# was picked while no server ran) connects its outputs to the server's first physical pair by itself.
# With `silent`, the server is stopped (SIGSTOP, as a hung server stands) before the program starts: the program
# gives up on it after a few seconds and shows its window and page without JACK. With `probe-hangs` or
# `probe-missing`, the server answers, but a copy of the program has beside it a probe that never answers, or none:
# the program asks the server only through its probe, so it leaves JACK out all the same. With `quit-silent`, the
# server is stopped while the program plays through it, and the program is asked to quit: it ends within seconds.
# A private jackd (dummy driver) under a name of the test pool; skipped where jackd cannot start a server. Whatever the
# outcome, the end of jackd's log and of the program's output are shown.
# Usage: standalone_jack_output.sh <standalone program> [silent|probe-hangs|probe-missing|quit-silent]
set -euo pipefail
app=$1
mode=${2:-running}

if ! command -v jackd >/dev/null || ! command -v jack_lsp >/dev/null; then
  echo "jackd is not installed"
  exit 77
fi

source "$(dirname "$0")/standalone_rig.sh"
[ "$mode" != running ] && needs_helper_beside "$app"

# A client of a server that does not answer waits for ever: every look at the server has a limit.
jack_lsp() { bounded 10 jack_lsp "$@"; }

# The server takes a name of the test pool (see jack_test_server.sh), which it says before it starts.
"$(dirname "$0")/../support/jack_test_server.sh" "$home/jackd.name" -r -t 10000 -d dummy -r 48000 -p 256 \
  >"$home/jackd.log" 2>&1 &
jackd_pid=$!
stop_jackd() {
  if [ "$1" -ne 0 ] && [ "$1" -ne 77 ] && ! [ -f "$home/jackd.stopped" ]; then
    echo "--- the server's ports and connections ---" >&2
    jack_lsp -c >&2 || true
  fi
  # The program goes first, so the server has no client to wait for on its way out.
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then stop_process "$pid" 5; fi
  stop_process "$jackd_pid" 5
  echo "--- jackd's log (last 20 lines) ---" >&2
  tail -n 20 "$home/jackd.log" >&2
}
exit_steps+=(stop_jackd)
show_output=1

for _ in $(seq 900); do
  [ -s "$home/jackd.name" ] && break
  kill -0 "$jackd_pid" 2>/dev/null || break
  sleep 0.1
done
[ -s "$home/jackd.name" ] || { echo "jackd could not start a server here: $(tail -n 3 "$home/jackd.log")"; exit 77; }
JACK_DEFAULT_SERVER=$(cat "$home/jackd.name")
export JACK_DEFAULT_SERVER

server_ready() { jack_lsp 2>/dev/null | grep -q '^system:playback_2$'; }
for _ in $(seq 300); do
  server_ready && break
  kill -0 "$jackd_pid" 2>/dev/null || { echo "jackd could not start a server here"; exit 77; }
  [ "$SECONDS" -lt "$test_limit" ] || break
  sleep 0.1
done
server_ready || fail "jackd runs but shows no playback ports after ${SECONDS} s"

mkdir -p "$home/.config"
cat >"$home/.config/Cadro Tembrel 62 Web.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="" audioInputDeviceName=""/>
  </VALUE>
</PROPERTIES>
XML

if [ "$mode" = silent ]; then
  kill -STOP "$jackd_pid"
  touch "$home/jackd.stopped"
  start_program "$app"
  # The program would wait on the server before its window opened; it gives up after a few seconds instead.
  wait_for -n 600 "window while the JACK server gives no answer" program_window
  wait_for -n 900 "page on screen while the JACK server gives no answer" page_on_screen
  grep -q "gave no answer" "$home/out.log" || fail "the program did not say that it left the JACK server out"
  echo "window and page shown without the silent JACK server"
  exit 0
fi

if [ "$mode" = probe-hangs ] || [ "$mode" = probe-missing ]; then
  # A copy of the program and its web-view helper (hard links where the file system allows), without the probe.
  mkdir "$home/program"
  for file in "$app" "$(dirname "$app")/tembrel-webview-helper"; do
    ln "$file" "$home/program/" 2>/dev/null || cp "$file" "$home/program/"
  done
  if [ "$mode" = probe-hangs ]; then
    # It does not even end on TERM.
    printf '#!/bin/sh\ntrap "" TERM\nexec sleep 60\n' >"$home/program/tembrel-jack-probe"
    chmod +x "$home/program/tembrel-jack-probe"
    said="gave no answer"
  else
    said="could not be asked"
  fi
  start_program "$home/program/$(basename "$app")"
  wait_for -n 600 "window beside a probe that gives no answer" program_window
  wait_for -n 900 "page on screen beside a probe that gives no answer" page_on_screen
  grep -q "$said" "$home/out.log" || fail "the program did not say that it left the JACK server out"
  if jack_lsp | grep -q "^Cadro Tembrel 62 Web:"; then fail "the program opened JACK without its probe's answer"; fi
  echo "window and page shown without JACK, which the probe did not answer for"
  exit 0
fi

start_program "$app"

# jack_lsp -c lists each port with the ports it is connected to, indented below it.
connected_to() {
  jack_lsp -c 2>/dev/null | awk -v port="$1" '/^[^ \t]/ { current = $0; next } current == port { sub(/^[ \t]+/, ""); print }'
}
outputs_connected() {
  [ "$(connected_to system:playback_1)" = "Cadro Tembrel 62 Web:out_1" ] &&
    [ "$(connected_to system:playback_2)" = "Cadro Tembrel 62 Web:out_2" ]
}
wait_for -n 600 "outputs connected to system:playback_1 and system:playback_2" outputs_connected
echo "outputs connected: $(jack_lsp -c | tr '\n' ' ')"

if [ "$mode" = quit-silent ]; then
  # Closing its JACK client would wait for the stopped server for ever; the program lets it go after a few seconds.
  kill -STOP "$jackd_pid"
  touch "$home/jackd.stopped"
  asked=$SECONDS
  kill -TERM "$pid"
  wait_for_exit 600 || fail "the program did not quit within 60 s while the JACK server gave no answer"
  grep -q "is left open" "$home/out.log" || fail "the program did not say that it left its JACK device to the server"
  echo "quit $((SECONDS - asked)) s after it was asked, beside the silent JACK server"
fi
