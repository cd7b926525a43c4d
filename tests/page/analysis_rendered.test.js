"use strict";
// The percussion analysis on audio made at test time by Debian's speech synthesiser (espeak-ng) and by fluidsynth
// playing written grooves on the drum kits of General MIDI soundfonts (fluid-soundfont-gm, timgm6mb-soundfont).
const test = require("node:test");
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { loadPageScripts, toPlain } = require("./support/pageRig");
const { readWav } = require("./support/wavFile");
const { GROOVES, grooveNotes } = require("./support/drumGrooves");
const { midiFile } = require("./support/midiFile");

const { analyzeBuffer } = loadPageScripts(["percussion_analysis.js"]).context;

const HARMONIC =
  "Predomina material armónico o vocal; no encuentro percusión separable con suficiente seguridad. " +
  "Exporta DRUMS desde tu DAW o desactiva el modo estricto para revisar una propuesta.";
const SOUNDFONTS = "/usr/share/sounds/sf2";

const dir = fs.mkdtempSync(path.join(os.tmpdir(), "analysis-rendered-"));
test.after(() => fs.rmSync(dir, { recursive: true, force: true }));

function outcome(audio, start, duration, strict) {
  try {
    return toPlain(analyzeBuffer(audio, start, duration, strict));
  } catch (error) {
    return error.message;
  }
}

function spoken(voice, text) {
  const wav = path.join(dir, `speech-${voice}.wav`);
  execFileSync("espeak-ng", ["-v", voice, "-w", wav, text], { timeout: 60000 });
  return readWav(wav);
}

// A groove of drumGrooves.js played for `seconds` by fluidsynth on a soundfont's drum kit (`program`: one of its
// General MIDI kits).
function rendered(groove, bpm, soundfont, program = 0, seconds = 20) {
  const base = path.join(dir, `${groove}-${bpm}-${path.basename(soundfont, ".sf2")}-${seconds}`);
  const notes = grooveNotes(groove, bpm, seconds, { seed: 3 });
  fs.writeFileSync(base + ".mid", midiFile({ bpm, notes, programs: program ? [[9, program]] : [] }));
  execFileSync("fluidsynth", ["-ni", "-q", "-g", "0.5", "-r", "44100", "-F", base + ".wav", path.join(SOUNDFONTS, soundfont), base + ".mid"], { timeout: 60000 });
  return readWav(base + ".wav");
}

const SPANISH =
  "En un lugar de la Mancha, de cuyo nombre no quiero acordarme, no ha mucho tiempo que vivía un hidalgo de los de " +
  "lanza en astillero, adarga antigua, rocín flaco y galgo corredor. Una olla de algo más vaca que carnero, " +
  "salpicón las más noches, duelos y quebrantos los sábados, lentejas los viernes.";
const ENGLISH =
  "It was the best of times, it was the worst of times, it was the age of wisdom, it was the age of foolishness, it " +
  "was the epoch of belief, it was the epoch of incredulity, it was the season of Light, it was the season of Darkness.";

test("speech is refused in strict mode, from its start and from within", async (t) => {
  for (const [voice, text] of [["es", SPANISH], ["es+f3", SPANISH], ["en", ENGLISH], ["en-us+f2", ENGLISH]]) {
    await t.test(voice, () => {
      const audio = spoken(voice, text);
      for (const [start, duration] of [[0, 16], [3.3, 8]]) assert.equal(outcome(audio, start, duration, true), HARMONIC, `from ${start} s`);
    });
  }
});

test("drum kits of tuned toms, ride bells and 808 kicks are taken in strict mode at their tempo", async (t) => {
  const cases = [
    { groove: "samba", bpm: 100, soundfont: "FluidR3_GM.sf2" },
    { groove: "metal", bpm: 160, soundfont: "TimGM6mb.sf2" },
    { groove: "trap", bpm: 140, soundfont: "FluidR3_GM.sf2", program: GROOVES.trap.program },
  ];
  for (const c of cases) {
    await t.test(`${c.groove} at ${c.bpm} bpm on ${c.soundfont}`, () => {
      const result = outcome(rendered(c.groove, c.bpm, c.soundfont, c.program), 0, 16, true);
      assert.equal(typeof result, "object", result);
      assert.equal(result.bpm, c.bpm);
    });
  }
});

test("a jazz ride, drum and bass and a half-time groove read at their tempo, not at half of it", async (t) => {
  const cases = [
    // The kick feathered and the snare comping say little of the beat; the ride's quarter notes are the beat.
    { groove: "jazz", bpm: 132, soundfont: "TimGM6mb.sf2" },
    // A snare on every beat of 86 is the backbeat of 172.
    { groove: "dnb", bpm: 172, soundfont: "FluidR3_GM.sf2" },
    // The same over the longest section, whose fills leave 172 less salient beside 86.
    { groove: "dnb", bpm: 172, soundfont: "FluidR3_GM.sf2", start: 2.7, duration: 45 },
    // A snare once a bar over hi-hat eighths: the eighths' tempo.
    { groove: "halftime", bpm: 142, soundfont: "FluidR3_GM.sf2" },
    // A snare whose body is as loud in the kick band as a kick: its backbeat still says 180, not 90.
    { groove: "dnb", bpm: 180, soundfont: "TimGM6mb.sf2", start: 2.7, duration: 45 },
  ];
  for (const c of cases) {
    await t.test(`${c.groove} at ${c.bpm} bpm${c.duration ? ` over ${c.duration} s` : ""}`, () => {
      const { start = 0, duration = 16 } = c;
      const audio = rendered(c.groove, c.bpm, c.soundfont, 0, c.duration ? start + duration + 2 : 20);
      const result = outcome(audio, start, duration, true);
      assert.equal(typeof result, "object", result);
      assert.equal(result.bpm, c.bpm);
    });
  }
});

test("a snare whose body reaches down into the kick band keeps its backbeat in the snare lane", () => {
  const result = outcome(rendered("rock", 128, "TimGM6mb.sf2"), 0, 16, true);
  assert.equal(typeof result, "object", result);
  assert.equal(result.bpm, 128);
  const snare = result.tracks.find((track) => track.kind === "snare");
  assert.deepEqual(snare && snare.hits.map((h) => h.step), [4, 12, 20, 28]);
});

test("ghost notes between the backbeats join the snare lane; the hi-hats and kicks around them stay out", async (t) => {
  const cases = [
    // "....X..o.o..X..." twice: the ghosts on the 8th and 10th sixteenth of each bar.
    { groove: "dnb", bpm: 172, soundfont: "FluidR3_GM.sf2", steps: [4, 7, 9, 12, 20, 23, 25, 28] },
    { groove: "dnb", bpm: 172, soundfont: "TimGM6mb.sf2", steps: [4, 7, 9, 12, 20, 23, 25, 28] },
    // "....X..o.o..X..o": the ghost on the 8th sixteenth sounds with a kick and is not told from it.
    { groove: "funk", bpm: 96, soundfont: "FluidR3_GM.sf2", steps: [4, 9, 12, 15, 20, 25, 28, 31] },
  ];
  for (const c of cases) {
    await t.test(`${c.groove} at ${c.bpm} bpm on ${c.soundfont}`, () => {
      const result = outcome(rendered(c.groove, c.bpm, c.soundfont), 0, 16, true);
      assert.equal(typeof result, "object", result);
      assert.equal(result.bpm, c.bpm);
      const snare = result.tracks.find((track) => track.kind === "snare");
      assert.deepEqual(snare && snare.hits.map((h) => h.step), c.steps);
    });
  }
});

// Held chords of a General MIDI organ (`program`), a new chord every `beats` beats with its root an octave below,
// for `seconds` from 0.2 s, on channel 0 of the file; with `drums`, a groove of drumGrooves.js under it.
function organChords(bpm, beats, { program = 16, seconds = 20, velocity = 90, drums = null, soundfont = "FluidR3_GM.sf2" } = {}) {
  const base = path.join(dir, `organ-${program}-${bpm}-${beats}-${velocity}-${drums || "alone"}-${path.basename(soundfont, ".sf2")}`);
  const chords = [[60, 64, 67], [57, 60, 64], [53, 57, 60], [55, 59, 62], [52, 55, 60], [53, 57, 62], [55, 59, 65], [48, 55, 64]];
  const span = (beats * 60) / bpm;
  const notes = [];
  for (let c = 0; 0.2 + c * span < seconds; ++c)
    for (const note of [chords[c % 8][0] - 12, ...chords[c % 8]]) notes.push({ time: 0.2 + c * span, note, velocity, length: span - 0.02, channel: 0 });
  if (drums) notes.push(...grooveNotes(drums, bpm, seconds, { seed: 5 }));
  fs.writeFileSync(base + ".mid", midiFile({ bpm, notes, programs: [[0, program]] }));
  execFileSync("fluidsynth", ["-ni", "-q", "-g", "0.5", "-r", "44100", "-F", base + ".wav", path.join(SOUNDFONTS, soundfont), base + ".mid"], { timeout: 60000 });
  return readWav(base + ".wav");
}

test("held drawbar organ chords are refused in strict mode, whatever their length; drums with the organ behind them are taken", async (t) => {
  // The drawbar organ's rotary speaker smears its partials: only its chord changes, which hold, tell it from drums.
  for (const [bpm, beats] of [[72, 1], [120, 2], [72, 4]]) {
    await t.test(`a chord every ${beats} beats at ${bpm} bpm`, () => {
      const audio = organChords(bpm, beats);
      for (const [start, duration] of [[0, 16], [3.3, 16]]) assert.equal(outcome(audio, start, duration, true), HARMONIC, `from ${start} s`);
    });
  }
  for (const [groove, bpm, velocity] of [["rock", 100, 60], ["funk", 96, 90]]) {
    await t.test(`${groove} at ${bpm} bpm with the organ at velocity ${velocity}`, () => {
      const result = outcome(organChords(bpm, 2, { velocity, drums: groove }), 0, 16, true);
      assert.equal(typeof result, "object", result);
      assert.equal(result.bpm, bpm);
    });
  }
});
