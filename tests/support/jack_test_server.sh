#!/usr/bin/env bash
# Becomes a private JACK server for a test: takes a free name of a small fixed pool, writes it to <name file>, then
# runs `jackd -n <name> <jackd options>` in its own place (exec), so the caller's process id is the server's.
#
# JACK keeps at most eight servers in one registry for the whole machine (/dev/shm/jack-shm-registry), and a server
# that ends without leaving it (killed outright, say) keeps its entry; only a later server of the same name takes such
# an entry back. Servers named afresh for each test fill the registry after eight such ends, and then none starts.
# So every test server takes one of a few fixed names, held by a lock (flock) on a file of the name's own. The server
# keeps the lock's descriptor for as long as it runs: two tests that run at once never share a name, and the name is
# free again as soon as its server has ended, however it ended, for the next server to take its entry back. A name
# whose last server has ended but is still listed as a process (not yet reaped) is passed over for the time being:
# JACK would take that server for a running one.
# Exits 75 when no name comes free within the wait (a server runs under every one).
# Usage: jack_test_server.sh <name file> <jackd options...>
set -euo pipefail
name_file=$1
shift

pool_size=8
wait_seconds=${TEMBREL_JACK_NAME_WAIT:-60}
# One place for the whole machine, as the registry is: a TMPDIR of its own does not part a test from the others.
locks="/tmp/tembrel-jack-test-servers-$(id -u)"
mkdir -p "$locks"

deadline=$((SECONDS + wait_seconds))
while :; do
  for i in $(seq 0 $((pool_size - 1))); do
    name="tembrel-test-$i"
    exec {lock}>>"$locks/$name.lock"
    if flock -n "$lock"; then
      last=$(cat "$locks/$name.pid" 2>/dev/null || true)
      if [ -z "$last" ] || ! kill -0 "$last" 2>/dev/null; then
        echo $$ >"$locks/$name.pid"
        printf '%s\n' "$name" >"$name_file.part"
        mv "$name_file.part" "$name_file"
        # The server ends with the test that started it (the caller), also when that test is killed: it would
        # otherwise hold its name for good.
        if command -v setpriv >/dev/null; then exec setpriv --pdeathsig KILL jackd -n "$name" "$@"; fi
        exec jackd -n "$name" "$@"
      fi
    fi
    exec {lock}>&-
  done
  [ "$SECONDS" -lt "$deadline" ] || break
  sleep 0.2
done
echo "no JACK test server name came free within $wait_seconds s: a server runs under each of the $pool_size" >&2
exit 75
