"""What the Ardour scripts share: a private home with the plug-in scanned, a session on the Dummy backend holding the
plug-in with one clave lane alone, and the grid of sixteenths the hits should land on."""
import base64
import os
import re
import shutil
import struct
import subprocess
import sys

here = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
tool_dir = os.path.join(here, "tools", "ardour-export")
plugin_name = "Cadro Tembrel 62 Web"
default_bundle = os.path.join(here, "build/CadroTembrel62Web_artefacts/RelWithDebInfo/VST3", plugin_name + ".vst3")


def lane_state(bpm, instrument, length, on_steps):
    """The plug-in's state chunk with one lane alone (velocity 100, MIDI channel 10, effects bypassed, following the
    host): JUCE's binary XML ("VC2!", the text's length with its NUL, the text)."""
    steps = "".join('<Step on="%d" velocity="100" offset="0" art="0"/>' % (1 if k in on_steps else 0)
                    for k in range(length))
    lane = ('<Lane uid="1" enabled="1" instrument="%d" length="%d" channel="10" mute="0" solo="0" gain="0.7" '
            'pan="0" reverb="0" delay="0">' % (instrument, length) + steps + "</Lane>")
    xml = ('<?xml version="1.0" encoding="UTF-8"?>\n<CadroTembrelNext62 version="1" bpm="%g" hostSync="1">'
           '<Lanes>%s</Lanes><Parameters><PARAM id="dry" value="1.0"/></Parameters></CadroTembrelNext62>'
           % (bpm, lane)).encode() + b"\0"
    return b"VC2!" + struct.pack("<I", len(xml)) + xml


def clave_state(bpm):
    """One clave lane, every sixteenth on."""
    return lane_state(bpm, 6, 16, range(16))


def replace_component_state(preset, component):
    """Ardour keeps a VST3 plug-in's state as a VST3 preset ('VST3', version, class id, chunk list offset, chunks,
    'List' of id, offset, size): the component's chunk ('Comp') is replaced, the others kept."""
    assert preset[:4] == b"VST3", "not a VST3 preset"
    list_offset = struct.unpack_from("<q", preset, 40)[0]
    assert preset[list_offset:list_offset + 4] == b"List", "no chunk list"
    count = struct.unpack_from("<i", preset, list_offset + 4)[0]
    chunks = []
    for i in range(count):
        entry = list_offset + 8 + 20 * i
        cid = preset[entry:entry + 4]
        offset, size = struct.unpack_from("<qq", preset, entry + 4)
        chunks.append((cid, component if cid == b"Comp" else preset[offset:offset + size]))
    body = bytearray(preset[:48])
    entries = []
    for cid, data in chunks:
        entries.append((cid, len(body), len(data)))
        body += data
    new_list_offset = len(body)
    body += b"List" + struct.pack("<i", len(entries))
    for cid, offset, size in entries:
        body += cid + struct.pack("<qq", offset, size)
    struct.pack_into("<q", body, 40, new_list_offset)
    return bytes(body)


def grid_times(rate, bpm, beats, change):
    times = []
    change_beat, new_bpm = change if change else (beats, bpm)
    change_sample = change_beat * 60.0 * rate / bpm
    k = 0
    while True:
        beat = k / 4.0
        t = beat * 60.0 * rate / bpm if beat < change_beat else change_sample + (beat - change_beat) * 60.0 * rate / new_bpm
        if beat >= beats:
            return times
        times.append(t)
        k += 1


def run(command, env, timeout, log):
    with open(log, "w") as out:
        try:
            return subprocess.run(command, env=env, stdout=out, stderr=subprocess.STDOUT, timeout=timeout).returncode
        except subprocess.TimeoutExpired:
            return "timeout"


def private_home(work, bundle):
    """An environment whose home, configuration and VST3 path are inside `work`, with a copy of the bundle
    scanned."""
    for tool in ("ardour7-lua",):
        if not shutil.which(tool):
            sys.exit("%s is missing: apt-get install ardour" % tool)
    if not os.path.isdir(bundle):
        sys.exit("no VST3 bundle at %s: scripts/build RelWithDebInfo CadroTembrel62Web_VST3" % bundle)
    env = dict(os.environ)
    # Headless: Ardour's tools open the display when one is named, and end when it goes away. Without one, JUCE in
    # the plug-in opens ":0.0", and the process ends when that server goes away (another program's Xvfb on a busy
    # machine): a display that no server holds leaves both without one.
    env["DISPLAY"] = ":32767"
    home = os.path.join(work, "home")
    env.update(HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_CACHE_HOME=os.path.join(home, ".cache"))
    vst3 = os.path.join(work, "vst3")
    os.makedirs(vst3, exist_ok=True)
    # A copy, not a link: Ardour drops from a session a module that changed after its scan (a rebuild while the
    # script runs), and every export or roll after that comes out silent.
    link = os.path.join(vst3, os.path.basename(bundle))
    if os.path.islink(link):
        os.unlink(link)
    shutil.rmtree(link, ignore_errors=True)
    shutil.copytree(bundle, link, symlinks=True)
    env["VST3_PATH"] = vst3
    scan_env = dict(env, LD_LIBRARY_PATH="/usr/lib/ardour7")
    if run(["/usr/lib/ardour7/ardour-vst3-scanner", "-q", "-f", link], scan_env, 60, os.path.join(work, "scan.log")) != 0:
        sys.exit("the VST3 scan failed (%s)" % os.path.join(work, "scan.log"))
    return env


def clave_session(env, work, name, rate, bpm, frames, change, timeout, loop=False):
    """Builds the session (build-session.lua) with a range from sample 0 to `frames`, a tempo change (new BPM, at
    beat) if given, and the plug-in's state replaced by the clave lane; with `loop` the range becomes the loop.
    Returns the session's folder."""
    return plugin_session(env, work, name, rate, bpm, frames, change, timeout, clave_state(bpm), loop)


def plugin_session(env, work, name, rate, bpm, frames, change, timeout, state, loop=False, notes=()):
    """The session of clave_session with the plug-in's state chunk `state`, and with `notes` ((note, beat), ...) a
    MIDI region on the track from sample 0 to `frames` that plays them on channel 10."""
    session = os.path.join(work, "session")
    shutil.rmtree(session, ignore_errors=True)
    env_build = dict(env, ARDOUR_EXPORT_SESSION_DIR=session, ARDOUR_EXPORT_SESSION_NAME=name,
                     ARDOUR_EXPORT_RATE=str(rate), ARDOUR_EXPORT_BPM="%g" % bpm, ARDOUR_EXPORT_START_SAMPLE="0",
                     ARDOUR_EXPORT_END_SAMPLE=str(frames), ARDOUR_EXPORT_PLUGIN=plugin_name,
                     ARDOUR_EXPORT_PLUGIN_TYPE="VST3",
                     ARDOUR_EXPORT_TEMPO_CHANGE=("%g@%d" % (change[1], round(change[0] * 60.0 * rate / bpm)))
                     if change else "")
    log = os.path.join(work, "build-session.log")
    if run(["ardour7-lua", os.path.join(tool_dir, "build-session.lua")], env_build, timeout, log) != 0 or \
            "session built" not in open(log).read():
        sys.exit("the session could not be built (%s)" % log)

    state_file = os.path.join(session, name + ".ardour")
    text = open(state_file).read()
    match = re.compile(r"(<chunk>)([^<]*)(</chunk>)").search(text, max(0, text.find("<vst3 ")))
    if not match:
        sys.exit("no VST3 state in %s" % state_file)
    preset = replace_component_state(base64.b64decode(match.group(2)), state)
    text = text[:match.start(2)] + base64.b64encode(preset).decode() + text[match.end(2):]
    if loop:
        # Lua cannot make a loop either: the range becomes the session's loop.
        text, found = re.subn(r'(<Location [^>]*)flags="IsRangeMarker"', r'\1flags="IsAutoLoop,IsHidden"', text, 1)
        if not found:
            sys.exit("no range to loop in %s" % state_file)
    if notes:
        text = add_midi_region(text, session, frames, notes)
    open(state_file, "w").write(text)
    return session


def note_file(notes):
    """A standard MIDI file (format 0, 1920 ticks a beat) playing each (note, beat) on channel 10 with velocity 100
    for an eighth of a beat."""
    events = []
    for note, beat in notes:
        at = int(round(beat * 1920))
        events += [(at, 1, bytes([0x99, note, 100])), (at + 240, 0, bytes([0x89, note, 0]))]
    track, now = b"", 0
    for at, _, data in sorted(events):
        delta, now = at - now, at
        quantity = [delta & 0x7F]
        while delta > 0x7F:
            delta >>= 7
            quantity.insert(0, (delta & 0x7F) | 0x80)
        track += bytes(quantity) + data
    track += b"\x00\xff\x2f\x00"
    return b"MThd" + struct.pack(">IHHH", 6, 0, 1, 1920) + b"MTrk" + struct.pack(">I", len(track)) + track


def add_midi_region(text, session, frames, notes):
    """Lua cannot make a MIDI source in Ardour 7.3: the notes go into a MIDI file of the session, and the session's
    state gains its source and a region of it on the track's playlist, from sample 0 to `frames`."""
    folder = os.path.join(session, "interchange", os.path.basename(session), "midifiles")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "notes.mid"), "wb") as f:
        f.write(note_file(notes))
    source_id, region_id = "990001", "990002"
    superclock = 282240000  # Ardour's superclock ticks a second
    length = "a%d" % (frames * superclock // int(re.search(r'sample-rate="(\d+)"', text).group(1)))
    source = ('<Source name="notes.mid" type="midi" flags="" id="%s" natural-position="a0" origin=""/>'
              % source_id)
    region = ('<Region name="notes" muted="0" opaque="1" locked="0" video-locked="0" automatic="0" whole-file="0" '
              'import="0" external="0" sync-marked="0" left-of-split="0" right-of-split="0" hidden="0" '
              'position-locked="0" valid-transients="0" start="a0" length="%s@a0" sync-position="a0" '
              'ancestral-start="a0" ancestral-length="%s@a0" stretch="1" shift="1" layering-index="0" tags="" '
              'contents="0" id="%s" type="midi" first-edit="nothing" source-0="%s" master-source-0="%s" '
              'channels="1"/>' % (length, length, region_id, source_id, source_id))
    text = text.replace("<Sources/>", "<Sources>" + source + "</Sources>", 1)
    text, found = re.subn(r'(<Playlist [^>]*type="midi"[^>]*)/>', lambda m: m.group(1) + ">" + region + "</Playlist>",
                          text, 1)
    if not found:
        sys.exit("no MIDI playlist in the session")
    return text


float_format = "20b4ab09-6452-4cb3-bd66-b921cdbd2942"  # Ardour's "BWAV 32float Export", at the session's rate
float_preset = "0d7c1f4e-5b2a-4c63-9a51-3e2f6b7d8c90"


def write_float_preset(env):
    """An export preset of Ardour's float WAV format, in the private configuration."""
    presets = os.path.join(env["HOME"], ".config", "ardour7", "export")
    os.makedirs(presets, exist_ok=True)
    with open(os.path.join(presets, "measure-float.preset"), "w") as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n<ExportPreset id="%s" name="Float WAV">\n'
                '  <ExportFormat id="%s"/>\n</ExportPreset>\n' % (float_preset, float_format))


def export_float_range(env, session, name, buffer, first, last, work, timeout):
    """Exports samples `first` to `last` of the session at a buffer size (export-range.lua) as float WAV, in a
    folder of `work` of its own. Returns the WAV's path and None, or None and what went wrong."""
    out = os.path.join(work, "export-%d-%d" % (buffer, first))
    shutil.rmtree(out, ignore_errors=True)
    os.makedirs(out)
    env_export = dict(env, ARDOUR_EXPORT_SESSION_DIR=session, ARDOUR_EXPORT_SESSION_NAME=name,
                      ARDOUR_EXPORT_BUFFER=str(buffer), ARDOUR_EXPORT_FOLDER=out, ARDOUR_EXPORT_NAME="export",
                      ARDOUR_EXPORT_START_SAMPLE=str(first), ARDOUR_EXPORT_END_SAMPLE=str(last),
                      ARDOUR_EXPORT_PRESET=float_preset)
    log = os.path.join(out, "export.log")
    status = run(["ardour7-lua", os.path.join(tool_dir, "export-range.lua")], env_export, timeout, log)
    wavs = [f for f in os.listdir(out) if f.endswith(".wav")]
    if status != 0 or not wavs or "exported" not in open(log).read():
        return None, "export failed (%s, %s)" % (status, log)
    if plugin_dropped(log):
        return None, "Ardour did not find the plug-in in the session (%s)" % log
    return os.path.join(out, wavs[0]), None


def plugin_dropped(log):
    """Ardour's log says the session's plug-in was not found: its module changed or went after the scan."""
    return "that is unknown" in open(log, errors="replace").read()


def read_float_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    assert data[:4] == b"RIFF" and data[8:12] == b"WAVE", "not a WAV"
    at, fmt, samples = 12, None, None
    while at + 8 <= len(data):
        cid, size = data[at:at + 4], struct.unpack_from("<I", data, at + 4)[0]
        if cid == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", data, at + 8)
        elif cid == b"data":
            samples = data[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)
    assert fmt and fmt[0] == 3 and fmt[5] == 32, "not 32-bit float"
    channels = fmt[1]
    values = struct.unpack("<%df" % (len(samples) // 4), samples)
    return list(values[0::channels])


def analyse(left, grid):
    """Onsets, hits that sound twice, and onset minus grid for each sixteenth. The first hit sounds alone (its sound
    ends before the next sixteenth at the starting tempo), so it is the template of every hit: each onset is the
    first sample where what is left, once the hits found so far are taken away, is not silent. Hits may overlap (a
    faster tempo), and a hit that sounds twice leaves a second onset a few samples after the first."""
    peak = max(abs(v) for v in left)
    if peak == 0.0:
        return None
    floor = 1e-4 * peak
    first = next(i for i, v in enumerate(left) if abs(v) > floor)
    end, quiet = first, 0
    while end < len(left) and quiet < 16:
        quiet = quiet + 1 if left[end] == 0.0 else 0
        end += 1
    template = left[first:end - quiet]
    rest = list(left)
    onsets, at = [], first
    while True:
        while at < len(rest) and abs(rest[at]) <= floor:
            at += 1
        if at >= len(rest):
            break
        onsets.append(at)
        if len(onsets) > 4 * len(grid):
            break  # not made of whole hits: cut voices leave what no hit explains
        for k, v in enumerate(template[:len(rest) - at]):
            rest[at + k] -= v
        at += 1
    shortest = min([b - a for a, b in zip(grid, grid[1:])] + [float("inf")])
    doubled = sum(1 for a, b in zip(onsets, onsets[1:]) if b - a < shortest / 2)
    offsets = []
    for t in grid:
        nearest = min(onsets, key=lambda o: abs(o - t))
        offsets.append(nearest - t)
    return {"onsets": len(onsets), "doubled": doubled, "offsets": offsets}
