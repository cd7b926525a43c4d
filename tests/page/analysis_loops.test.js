"use strict";
// The percussion analysis on drum loops recorded by drummers and drum machines (Debian's lmms-common), each
// read whole from its start as the page reads a file.
const test = require("node:test");
const assert = require("node:assert/strict");
const { loadPageScripts, toPlain } = require("./support/pageRig");
const { loopAudio } = require("./support/recordedLoop");

const { analyzeBuffer } = loadPageScripts(["percussion_analysis.js"]).context;

const analysed = new Map();
function analysis(file) {
  if (!analysed.has(file)) {
    const audio = loopAudio(file);
    analysed.set(file, { audio, result: toPlain(analyzeBuffer(audio, 0, audio.duration, true)) });
  }
  return analysed.get(file);
}

// A loop of whole bars plays 240 * bars / duration bpm. jungle01 is cut 85 ms short of its second bar: its
// tempo is the one its fifteen eighths are played at.
const TEMPI = [
  ["break01.ogg", 1],
  ["break03.ogg", 1],
  ["house_loop01.ogg", 1],
  ["electro_beat02.ogg", 1],
  ["909beat01.ogg", 2],
  ["electro_beat01.ogg", 2],
  ["jungle01.ogg", 2, 167.7],
];

test("recorded loops come out at the tempo they are played at", () => {
  for (const [file, bars, played] of TEMPI) {
    const { audio, result } = analysis(file);
    const bpm = played ?? (240 * bars) / audio.duration;
    assert.ok(Math.abs(result.bpm - bpm) <= 1, `${file}: ${result.bpm} bpm, played at ${bpm.toFixed(1)}`);
  }
});

// Where aubioonset hears each kick of the loop (seconds): a drum machine's kick on every beat, whose body swells
// for 50 ms, and a drummer's kicks under hi-hats and snares.
const KICKS = [
  ["909beat01.ogg", [0, 0.488, 0.979, 1.477, 1.963, 2.457, 2.946, 3.437]],
  ["jungle01.ogg", [0, 0.897, 1.434, 1.969, 2.328]],
];

test("kicks are placed where they are heard, not where their body peaks", () => {
  for (const [file, heard] of KICKS) {
    const placed = analysis(file).result.peaksByBand[0].map((a) => a.time);
    assert.equal(placed.length, heard.length, `${file}: kicks at ${placed.map((t) => t.toFixed(3))}`);
    placed.forEach((time, i) => assert.ok(Math.abs(time - heard[i]) <= 0.02, `${file}: kick heard at ${heard[i]} placed at ${time.toFixed(3)}`));
  }
});

// Loops of a single bar: the lanes hold it twice, as the loop plays on.
const ONE_BAR_LOOPS = ["break01.ogg", "break02.ogg", "break03.ogg", "house_loop01.ogg", "electro_beat02.ogg"];

test("a one-bar loop fills both bars of the lanes, its kick and backbeat included", () => {
  for (const file of ONE_BAR_LOOPS) {
    for (const track of analysis(file).result.tracks) {
      const steps = track.hits.map((hit) => hit.step);
      const first = steps.filter((s) => s < 16);
      assert.deepEqual(steps.filter((s) => s >= 16).map((s) => s - 16), first, `${file}: ${track.kind} at ${steps}`);
    }
  }
  // A drummer's break: kick on the one and the second sixteenth after beat three, snare on two and four.
  const lanes = Object.fromEntries(analysis("break01.ogg").result.tracks.map((t) => [t.kind, t.hits.map((hit) => hit.step)]));
  assert.deepEqual(lanes.kick, [0, 10, 16, 26]);
  assert.deepEqual(lanes.snare, [4, 12, 20, 28]);
});
