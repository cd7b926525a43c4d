"use strict";
// The corpus of real drum recordings: Hydrogen's demo songs rendered by h2cli on their own kit and on other
// installed kits, at tempi across 65..180 bpm, straight and swung. Renders are made once and cached under
// build/analysis-corpus/ (a render is redone when its song copy changes). Hydrogen humanizes the timing and
// velocity of every song that asks for it (all demo songs but the TR-808 one do) afresh on each render, so a
// new render differs a little from a cached one, and so may a reading that lies near a decision.

const { runTool } = require("./tool");
const fs = require("node:fs");
const path = require("node:path");
const { readSong, writeSongVariant } = require("./h2song");

const HYDROGEN_DATA = "/usr/share/hydrogen/data";
const SONGS = {
  diddley: "GM_kit_Diddley.h2song",
  jazzy: "GM_kit_Jazzy.h2song",
  demo1: "GM_kit_demo1.h2song",
  demo2: "GM_kit_demo2.h2song",
  demo3: "GM_kit_demo3.h2song",
  tr808: "TR808kit-demo.h2song",
  georgy: "tutorial_georgyporgy.h2song",
};

// [song, kit (null: its own), bpm (null: its own), swing (null: its own)]
const RENDERS = [
  ["diddley", null, null, null],
  ["jazzy", null, null, null],
  ["demo1", null, null, null],
  ["demo2", null, null, null],
  ["demo3", null, null, null],
  ["tr808", null, null, null],
  ["georgy", null, null, null],
  ["demo1", "Audiophob", null, null],
  ["demo2", "Millo_MultiLayered2", null, null],
  ["demo3", "The Black Pearl 1.0", null, null],
  ["diddley", "Millo-Drums_v.1", null, null],
  ["jazzy", "The Black Pearl 1.0", null, null],
  ["georgy", "Audiophob", null, null],
  ["tr808", "HardElectro1", null, null],
  ["demo1", null, 70, 0],
  ["demo1", "The Black Pearl 1.0", 150, 0],
  ["demo1", "Millo_MultiLayered2", 176, 0.5],
  ["demo2", null, 65, 0],
  ["demo2", "Audiophob", 144, 0],
  ["demo2", "The Black Pearl 1.0", 168, 0.67],
  ["demo3", null, 84, 0.67],
  ["demo3", "Millo-Drums_v.1", 160, 0],
  ["demo3", "Audiophob", 180, 0.25],
  ["diddley", null, 92, 0],
  ["diddley", "The Black Pearl 1.0", 140, 0.5],
  ["jazzy", null, 76, 0.67],
  ["jazzy", "Millo_MultiLayered2", 130, 0],
  ["tr808", null, 90, 0.5],
  ["tr808", null, 172, 0],
  ["georgy", null, 128, 0.33],
  ["georgy", "Millo-Drums_v.1", 156, 0],
  ["tr808", "HardElectro1", 100, 0.3],
];

const songTag = (file, tag) => new RegExp(`<${tag}>([^<]*)</${tag}>`).exec(fs.readFileSync(file, "utf8"))[1];

// Whether a 16-bit WAV render holds nothing but silence.
function silent(file) {
  const bytes = fs.readFileSync(file);
  for (let at = 44; at + 1 < bytes.length; at += 2) if (Math.abs(bytes.readInt16LE(at)) > 64) return false;
  return true;
}

// Each render {name, wav, song: readSong result with the kit's names, kit, bpm, swing}; renders missing from
// the cache are made, a few at a time.
async function prepareCorpus(cacheDir, { parallel = 4, log = () => {} } = {}) {
  fs.mkdirSync(cacheDir, { recursive: true });
  if (!fs.existsSync("/usr/bin/h2cli")) throw new Error("h2cli is missing: install Debian's hydrogen and hydrogen-drumkits");
  const entries = RENDERS.map(([song, kitName, bpmAsked, swingAsked]) => {
    const source = path.join(HYDROGEN_DATA, "demo_songs", SONGS[song]);
    const kit = kitName || songTag(source, "drumkit");
    const bpm = bpmAsked ?? Number(songTag(source, "bpm"));
    const swing = swingAsked ?? Number(songTag(source, "swing_factor"));
    const name = `${song}-${kit.replace(/[^A-Za-z0-9]+/g, "_")}-${bpm}bpm-swing${swing}`;
    const songFile = path.join(cacheDir, name + ".h2song");
    const wav = path.join(cacheDir, name + ".wav");
    const before = fs.existsSync(songFile) ? fs.readFileSync(songFile, "utf8") : "";
    writeSongVariant(source, songFile, { bpm, swing, kitDir: kitName ? path.join(HYDROGEN_DATA, "drumkits", kitName) : null });
    const fresh = fs.existsSync(wav) && fs.readFileSync(songFile, "utf8") === before;
    return { name, wav, songFile, kit, bpm, swing, fresh, song: readSong(songFile) };
  });

  const queue = entries.filter((e) => !e.fresh);
  const worker = async () => {
    for (let e = queue.shift(); e; e = queue.shift()) {
      log(`rendering ${e.name}`);
      const partial = e.wav + ".part.wav";
      await runTool("h2cli", ["-s", e.songFile, "-o", partial, "-r", "44100", "-b", "16"], { maxBuffer: 64 << 20, timeout: 600000 });
      if (silent(partial)) throw new Error(`h2cli rendered ${e.name} silent`);
      fs.renameSync(partial, e.wav);
    }
  };
  await Promise.all(Array.from({ length: parallel }, worker));
  return entries;
}

module.exports = { prepareCorpus };
