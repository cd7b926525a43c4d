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


def clave_state(bpm):
    """The plug-in's state chunk: JUCE's binary XML ("VC2!", the text's length with its NUL, the text)."""
    steps = "".join('<Step on="1" velocity="100" offset="0" art="0"/>' for _ in range(16))
    lane = ('<Lane uid="1" enabled="1" instrument="6" length="16" channel="10" mute="0" solo="0" gain="0.7" '
            'pan="0" reverb="0" delay="0">' + steps + "</Lane>")
    xml = ('<?xml version="1.0" encoding="UTF-8"?>\n<CadroTembrelNext62 version="1" bpm="%g" hostSync="1">'
           '<Lanes>%s</Lanes><Parameters><PARAM id="dry" value="1.0"/></Parameters></CadroTembrelNext62>'
           % (bpm, lane)).encode() + b"\0"
    return b"VC2!" + struct.pack("<I", len(xml)) + xml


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
    # Headless: Ardour's tools open the display when one is named, and end when it goes away.
    env.pop("DISPLAY", None)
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
    preset = replace_component_state(base64.b64decode(match.group(2)), clave_state(bpm))
    text = text[:match.start(2)] + base64.b64encode(preset).decode() + text[match.end(2):]
    if loop:
        # Lua cannot make a loop either: the range becomes the session's loop.
        text, found = re.subn(r'(<Location [^>]*)flags="IsRangeMarker"', r'\1flags="IsAutoLoop,IsHidden"', text, 1)
        if not found:
            sys.exit("no range to loop in %s" % state_file)
    open(state_file, "w").write(text)
    return session


def plugin_dropped(log):
    """Ardour's log says the session's plug-in was not found: its module changed or went after the scan."""
    return "that is unknown" in open(log, errors="replace").read()
