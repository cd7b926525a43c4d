#!/usr/bin/env bash
# The real standalone program started on saved JACK settings that name no output (as JUCE saves them when JACK
# was picked while no server ran) connects its outputs to the server's first physical pair by itself.
# A private jackd (dummy driver) under a name of its own; skipped where jackd cannot start a server.
# Usage: standalone_jack_output.sh <standalone program>
set -euo pipefail
app=$1

if ! command -v jackd >/dev/null || ! command -v jack_lsp >/dev/null; then
  echo "jackd is not installed"
  exit 77
fi

source "$(dirname "$0")/standalone_rig.sh"

export JACK_DEFAULT_SERVER="tembrel-e2e-$$"
jackd -n "$JACK_DEFAULT_SERVER" -r -t 10000 -d dummy -r 48000 -p 256 >"$home/jackd.log" 2>&1 &
jackd_pid=$!
stop_jackd() {
  kill "$jackd_pid" 2>/dev/null || true
  wait "$jackd_pid" 2>/dev/null || true
  cleanup
}
trap stop_jackd EXIT

for _ in $(seq 100); do
  jack_lsp 2>/dev/null | grep -q '^system:playback_2$' && break
  kill -0 "$jackd_pid" 2>/dev/null || { echo "jackd could not start a server here: $(cat "$home/jackd.log")"; exit 77; }
  sleep 0.1
done
jack_lsp 2>/dev/null | grep -q '^system:playback_2$' || { echo "jackd gave no playback ports"; exit 77; }

mkdir -p "$home/.config"
cat >"$home/.config/Cadro Tembrel 62 Web.settings" <<'XML'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="" audioInputDeviceName=""/>
  </VALUE>
</PROPERTIES>
XML

start_program "$app"

# jack_lsp -c lists each port with the ports it is connected to, indented below it.
connected_to() {
  jack_lsp -c 2>/dev/null | awk -v port="$1" '/^[^ \t]/ { current = $0; next } current == port { sub(/^[ \t]+/, ""); print }'
}
outputs_connected() {
  [ "$(connected_to system:playback_1)" = "Cadro Tembrel 62 Web:out_1" ] &&
    [ "$(connected_to system:playback_2)" = "Cadro Tembrel 62 Web:out_2" ]
}
wait_for -n 300 "outputs connected to system:playback_1 and system:playback_2" outputs_connected
echo "outputs connected: $(jack_lsp -c | tr '\n' ' ')"
