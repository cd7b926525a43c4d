"""What the rolling scripts share: a JACK server of their own, and jack-take, which records the track's first audio
output and its MIDI output with each event stamped on the audio it took."""
import os
import struct
import subprocess
import sys

from ardour_session import tool_dir


def build_take_tool(work):
    tool = os.path.join(work, "jack-take")
    source = os.path.join(tool_dir, "jack-take.c")
    if subprocess.run(["cc", "-O2", "-o", tool, source, "-ljack"], timeout=120).returncode != 0:
        sys.exit("jack-take did not build (JACK's headers: apt-get install libjack-jackd2-dev)")
    return tool


def start_server(name, rate, buffer, env, log):
    """A JACK server of our own on the Dummy driver; returns its process once it answers (bounded)."""
    out = open(log, "w")
    server = subprocess.Popen(["jackd", "--no-realtime", "-S", "-t", "5000", "-n", name, "-d", "dummy",
                               "-r", str(rate), "-p", str(buffer)], env=env, stdout=out, stderr=subprocess.STDOUT)
    try:
        ready = subprocess.run(["jack_wait", "-s", name, "-w", "-t", "15"], env=env, timeout=30,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0
    except subprocess.TimeoutExpired:
        ready = False
    if not ready or server.poll() is not None:
        stop_server(server)
        return None
    return server


def stop_server(server):
    if server.poll() is None:
        server.terminate()
        try:
            server.wait(timeout=15)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait(timeout=15)


def read_take(prefix):
    with open(prefix + ".f32", "rb") as f:
        data = f.read()
    audio = struct.unpack("<%df" % (len(data) // 4), data)
    note_ons = []
    with open(prefix + ".midi") as f:
        for line in f:
            fields = line.split()
            frame, status = int(fields[0]), int(fields[1], 16)
            if status & 0xF0 == 0x90 and len(fields) > 3 and int(fields[3], 16) > 0:
                note_ons.append(frame)
    info = dict(line.split() for line in open(prefix + ".txt"))
    return audio, note_ons, info
