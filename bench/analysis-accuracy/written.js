"use strict";
// The third corpus: the grooves written here (grooves.js), each at several tempi, rendered by fluidsynth on the
// drum kits of four soundfonts Debian ships (two General MIDI sets, two multi-sampled acoustic kits) and by
// h2cli on five Hydrogen kits the demo-song corpus does not play. A groove's renders rotate over the nine kits.
// Renders are made once and cached under build/analysis-corpus/written/; each comes with its notes as heard (on
// the renderer's tick grid), the truth its lanes are scored against.

const fs = require("node:fs");
const path = require("node:path");

const root = path.resolve(__dirname, "../..");
const { runTool } = require("./tool");
const { GROOVES, grooveNotes } = require(path.join(root, "tests/page/support/drumGrooves"));
const { midiFile, tickTime } = require(path.join(root, "tests/page/support/midiFile"));
const { writeKitSong, readKit, TICKS_PER_BEAT } = require("./h2song");

const HYDROGEN_DATA = "/usr/share/hydrogen/data";
const SOUNDFONTS = "/usr/share/sounds/sf2";
// Every render lasts this long (seconds): room for a 45-second section from 3.3 s.
const LENGTH = 50;

// Pieces of the grooves -> instrument names of a Hydrogen kit, best first; the first piece of a fallback list
// stands in where a kit has none of the piece.
const KIT_NAMES = {
  kick: [/kick|bass ?drum|bassdrum/i],
  snare: [/^snare( rock| 1)?$|^snare1$|^snare \(|d3 - snare 1/i, /snare(?!.*(roll|rim|dry))/i],
  rim: [/stick|rim click/i],
  clap: [/clap/i],
  hat: [/clos/i],
  pedal: [/pedal/i],
  open: [/open|opened/i],
  ride: [/^ride$|ride jazz|ride bow|^ride \(/i, /ride(?!.*(bell|cup))/i],
  bell: [/ride.?bell|ride-cup|\bcup\b/i],
  crash: [/^crash|crash left|crash \(|crash16|crash -|- crash/i, /crash|cymbal/i],
  tomHigh: [/tom ?hi|high tom|tom high/i],
  tomMid: [/tom mid|middle tom|^tom$/i],
  tomLow: [/tom low|low tom/i],
  tomFloor: [/floor/i],
};
const FALLBACK = { rim: "snare", clap: "snare", pedal: "hat", open: "hat", ride: "hat", bell: "ride", tomFloor: "tomLow", tomMid: "tomLow", tomHigh: "tomMid", tomLow: "tomFloor" };

// The kit's instrument id for each piece.
function kitPieces(kitDir) {
  const instruments = [...readKit(kitDir)].filter(([, i]) => i.layers.length && i.name);
  const found = {};
  for (const [piece, patterns] of Object.entries(KIT_NAMES)) {
    for (const pattern of patterns) {
      const hit = instruments.find(([, i]) => pattern.test(i.name));
      if (hit) {
        found[piece] = hit[0];
        break;
      }
    }
  }
  for (let pass = 0; pass < 3; ++pass)
    for (const piece of Object.keys(KIT_NAMES)) if (found[piece] === undefined && found[FALLBACK[piece]] !== undefined) found[piece] = found[FALLBACK[piece]];
  return found;
}

// Renderers: fluidsynth on a soundfont (the groove's own General MIDI kit where the soundfont has it; the
// multi-sampled kits are each the soundfont's one preset, played on a melodic channel), or h2cli on a Hydrogen
// kit.
const RENDERERS = [
  { name: "FluidR3", soundfont: path.join(SOUNDFONTS, "FluidR3_GM.sf2"), kits: true },
  { name: "Hydrogen-BJA_Pacific", kit: "BJA_Pacific" },
  { name: "TimGM6mb", soundfont: path.join(SOUNDFONTS, "TimGM6mb.sf2"), kits: false },
  { name: "Hydrogen-Colombo", kit: "ColomboAcousticDrumkit" },
  { name: "AVL-BlackPearl", soundfont: path.join(SOUNDFONTS, "Black_Pearl_4_LV2.sf2"), kits: false, channel: 0 },
  { name: "Hydrogen-Forzee", kit: "ForzeeStereo" },
  { name: "AVL-RedZeppelin", soundfont: path.join(SOUNDFONTS, "Red_Zeppelin_4_LV2.sf2"), kits: false, channel: 0 },
  { name: "Hydrogen-Millo3", kit: "Millo_MultiLayered3" },
  { name: "Hydrogen-rumpf", kit: "rumpf_kit_z01_h2" },
];

// Each render {name, groove, bpm, renderer, wav, notes (as heard: time, lane, piece)}.
function corpusEntries() {
  const entries = [];
  Object.keys(GROOVES).forEach((groove, g) => {
    GROOVES[groove].tempi.forEach((bpm, t) => {
      const renderer = RENDERERS[(g * 4 + t) % RENDERERS.length];
      entries.push({ name: `${groove}-${bpm}-${renderer.name}`, groove, bpm, renderer, seed: g * 100 + t + 1 });
    });
  });
  return entries;
}

// A soundfont render: the notes as a MIDI file, played by fluidsynth.
async function renderSoundfont(entry, dir) {
  const groove = GROOVES[entry.groove];
  const notes = grooveNotes(entry.groove, entry.bpm, LENGTH - 1, { seed: entry.seed });
  const bpm = entry.bpm;
  const heard = notes.map((n) => ({ ...n, time: tickTime(n.time, bpm) }));
  const programs = entry.renderer.kits && groove.program ? [[9, groove.program]] : [];
  const mid = path.join(dir, entry.name + ".mid");
  fs.writeFileSync(mid, midiFile({ bpm, notes, programs, channel: entry.renderer.channel ?? 9 }));
  const partial = path.join(dir, entry.name + ".part.wav");
  await runTool("fluidsynth", ["-ni", "-q", "-g", "0.5", "-r", "44100", "-F", partial, entry.renderer.soundfont, mid], { timeout: 300000 });
  return { partial, heard };
}

// A Hydrogen render: the notes on the kit's pieces, on Hydrogen's tick grid, humanised a little by Hydrogen.
async function renderHydrogen(entry, dir) {
  const kitDir = path.join(HYDROGEN_DATA, "drumkits", entry.renderer.kit);
  const pieces = kitPieces(kitDir);
  const bpm = entry.bpm;
  const tick = 60 / bpm / TICKS_PER_BEAT;
  const notes = grooveNotes(entry.groove, entry.bpm, LENGTH - 1, { seed: entry.seed, jitter: 0 }).filter((n) => pieces[n.piece] !== undefined);
  const heard = notes.map((n) => ({ ...n, time: Math.round(n.time / tick) * tick }));
  const songFile = path.join(dir, entry.name + ".h2song");
  writeKitSong(path.join(HYDROGEN_DATA, "demo_songs", "GM_kit_demo1.h2song"), songFile, {
    bpm,
    kitDir,
    humanize: 0.15,
    notes: notes.map((n) => ({ ticks: Math.round(n.time / tick), instrument: pieces[n.piece], velocity: n.velocity / 127 })),
  });
  const partial = path.join(dir, entry.name + ".part.wav");
  await runTool("h2cli", ["-s", songFile, "-o", partial, "-r", "44100", "-b", "16"], { maxBuffer: 64 << 20, timeout: 600000 });
  return { partial, heard };
}

async function prepareWritten(cacheDir, { parallel = 4, log = () => {} } = {}) {
  for (const tool of ["/usr/bin/fluidsynth", "/usr/bin/h2cli"])
    if (!fs.existsSync(tool)) throw new Error(`${tool} is missing: install Debian's fluidsynth, hydrogen and hydrogen-drumkits`);
  const dir = path.join(cacheDir, "written");
  fs.mkdirSync(dir, { recursive: true });
  const entries = corpusEntries().filter((e) => !e.renderer.soundfont || fs.existsSync(e.renderer.soundfont));
  const queue = [...entries];
  const worker = async () => {
    for (let e = queue.shift(); e; e = queue.shift()) {
      e.wav = path.join(dir, e.name + ".wav");
      const notesFile = path.join(dir, e.name + ".notes.json");
      if (fs.existsSync(e.wav) && fs.existsSync(notesFile)) {
        e.notes = JSON.parse(fs.readFileSync(notesFile, "utf8"));
        continue;
      }
      log(`rendering ${e.name}`);
      const { partial, heard } = e.renderer.soundfont ? await renderSoundfont(e, dir) : await renderHydrogen(e, dir);
      fs.writeFileSync(notesFile, JSON.stringify(heard));
      fs.renameSync(partial, e.wav);
      e.notes = heard;
    }
  };
  await Promise.all(Array.from({ length: parallel }, worker));
  return entries;
}

module.exports = { prepareWritten, RENDERERS, LENGTH };
