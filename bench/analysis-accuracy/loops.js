"use strict";
// The second corpus: drum loops recorded by drummers and drum machines, from Debian's lmms-common sample data.
// Each file is a loop of a whole number of bars, so its tempo is 240 * bars / duration. The loops are decoded
// once into build/analysis-corpus/loops/ as the page's decoder delivers them, and aubioonset (Debian's
// aubio-tools) marks their onsets once.

const { runTool } = require("./tool");
const fs = require("node:fs");
const path = require("node:path");

const root = path.resolve(__dirname, "../..");
const { LOOP_DIR, decodeLoop } = require(path.join(root, "tests/page/support/recordedLoop"));

// [file, bars, played bpm where the file is no whole number of bars at the tempo played]
const LOOPS = [
  ["break01.ogg", 1],
  ["break02.ogg", 1],
  ["break03.ogg", 1],
  // Fifteen eighths at 167.7 bpm and half of the sixteenth: the file ends 85 ms before its second bar does.
  ["jungle01.ogg", 2, 167.7],
  ["house_loop01.ogg", 1],
  ["909beat01.ogg", 2],
  ["electro_beat01.ogg", 2],
  ["electro_beat02.ogg", 1],
];

// Each loop {name, wav, bars, duration, bpm (the truth), onsets (aubioonset's, seconds)}; `readWav` reads the
// decoded file (its duration gives the tempo).
async function prepareLoops(cacheDir, readWav, { log = () => {} } = {}) {
  if (!fs.existsSync("/usr/bin/aubioonset")) throw new Error("aubioonset is missing: install Debian's aubio-tools");
  if (!fs.existsSync(LOOP_DIR)) throw new Error(`${LOOP_DIR} is missing: install Debian's lmms-common`);
  const dir = path.join(cacheDir, "loops");
  fs.mkdirSync(dir, { recursive: true });
  const loops = [];
  for (const [file, bars, played] of LOOPS) {
    const name = path.basename(file, ".ogg");
    const source = path.join(LOOP_DIR, file);
    const wav = path.join(dir, name + ".wav");
    const onsetFile = path.join(dir, name + ".onsets");
    if (!fs.existsSync(wav) || fs.statSync(wav).mtimeMs < fs.statSync(source).mtimeMs) {
      log(`decoding ${file}`);
      const partial = wav + ".part.wav";
      decodeLoop(file, partial);
      fs.renameSync(partial, wav);
      fs.rmSync(onsetFile, { force: true });
    }
    if (!fs.existsSync(onsetFile)) fs.writeFileSync(onsetFile, await runTool("aubioonset", ["-i", wav]));
    const onsets = fs.readFileSync(onsetFile, "utf8").split("\n").filter((line) => line.trim()).map(Number);
    const { duration } = readWav(wav);
    loops.push({ name, wav, bars, duration, bpm: played ?? (240 * bars) / duration, onsets });
  }
  return loops;
}

module.exports = { prepareLoops };
