#!/usr/bin/env bash
# The standalone program offers JUCE's JACK device type and loads libjack only when it looks for JACK devices,
# so it starts where JACK is not installed; so does the probe beside it that asks the JACK server.
# Usage: standalone_jack.sh <standalone program>
set -euo pipefail
app=$1

if readelf -d "$app" | grep -q 'NEEDED.*libjack'; then
  echo "the program needs libjack to start"
  exit 1
fi
# The name of the client JUCE's JACK device type opens to list the servers' ports.
if ! grep -qa JuceJackDummy "$app"; then
  echo "the program has no JACK device type"
  exit 1
fi
probe="$(dirname "$app")/tembrel-jack-probe"
if [ ! -x "$probe" ]; then
  echo "no tembrel-jack-probe beside the program"
  exit 1
fi
if readelf -d "$probe" | grep -q 'NEEDED.*libjack'; then
  echo "the probe needs libjack to start"
  exit 1
fi
echo "JACK device type and probe present, libjack loaded at run time"
