"use strict";
// Accuracy of the percussion analysis over grooves synthesised here: three kits of different timbre, level and
// length, three swing-free two-bar patterns, tempi across the analyser's range, and sections that start on a
// grid line, just after one or between two. Each row prints its result (node --test shows the table).
const test = require("node:test");
const assert = require("node:assert/strict");
const { loadPageScripts, toPlain } = require("./support/pageRig");

const { analyzeBuffer } = loadPageScripts(["percussion_analysis.js"]).context;

const TAU = 2 * Math.PI;
const KINDS = ["kick", "snare", "hihat"];

// Each voice: (t seconds into the hit, noise, state of this hit) -> sample.
const KITS = {
  // Its kick sweeps down from 160 Hz: the start of every kick sounds in the snare band.
  electro: {
    rate: 44100,
    kickInSnareBand: true,
    kick: { length: 0.45, level: 0.9, at: (t) => Math.sin(TAU * (48 * t + (112 * (1 - Math.exp(-30 * t))) / 30)) * Math.exp(-t / 0.12) },
    snare: {
      length: 0.2,
      level: 0.6,
      at: (t, noise, s) => {
        const n = noise();
        s.low = (s.low || 0) + 0.35 * (n - (s.low || 0));
        return (0.7 * (n - s.low) + 0.4 * Math.sin(TAU * 190 * t)) * Math.exp(-t / 0.05);
      },
    },
    hihat: { length: 0.05, level: 0.3, at: (t, noise, s) => 0.5 * differentiated(noise, s) * Math.exp(-t / 0.012) },
  },
  acoustic: {
    rate: 48000,
    stereo: true,
    kick: {
      length: 0.3,
      level: 0.8,
      at: (t, noise) =>
        Math.sin(TAU * (55 * t + (45 * (1 - Math.exp(-40 * t))) / 40)) * Math.exp(-t / 0.05) + 0.6 * noise() * Math.exp(-t / 0.006),
    },
    snare: {
      length: 0.28,
      level: 0.7,
      at: (t, noise) =>
        (0.5 * Math.sin(TAU * 185 * t) + 0.3 * Math.sin(TAU * 330 * t)) * Math.exp(-t / 0.04) + 0.45 * noise() * Math.exp(-t / 0.08),
    },
    // Six square waves of metallic ratios over a little noise.
    hihat: {
      length: 0.1,
      level: 0.35,
      at: (t, noise, s) => {
        let metal = 0;
        for (const f of [2053, 3044, 3696, 5227, 5400, 8000]) metal += Math.sign(Math.sin(TAU * f * t));
        return differentiated(() => metal / 6 + 0.3 * noise(), s) * Math.exp(-t / 0.025);
      },
    },
  },
  lofi: {
    rate: 22050,
    kick: {
      length: 0.4,
      level: 0.35,
      at: (t, noise) => Math.min(1, t / 0.002) * (Math.sin(TAU * 50 * t) * Math.exp(-t / 0.045) + 0.15 * noise() * Math.exp(-t / 0.01)),
    },
    snare: { length: 0.12, level: 0.3, at: (t, noise) => (0.8 * Math.sin(TAU * 240 * t) + 0.2 * noise()) * Math.exp(-t / 0.03) },
    hihat: { length: 0.25, level: 0.08, at: (t, noise, s) => differentiated(noise, s) * Math.exp(-t / 0.035) },
  },
};

function differentiated(source, state) {
  const x = source();
  const d = x - (state.previous || 0);
  state.previous = x;
  return d;
}

const every = (from, by) => Array.from({ length: Math.ceil((32 - from) / by) }, (_, i) => from + i * by);
const PATTERNS = {
  rock: { kick: [0, 8, 10, 16, 24, 26], snare: [4, 12, 20, 28], hihat: every(0, 2) },
  house: { kick: every(0, 4), snare: [4, 12, 20, 28], hihat: every(2, 4) },
  funk: { kick: [0, 3, 8, 10, 16, 19, 24, 30], snare: [4, 12, 20, 28], hihat: every(0, 1) },
};

// Where the section starts against the groove's grid line that becomes its step 0.
const GRIDS = [
  { name: "on a line", shift: () => 0 },
  { name: "4 ms after a line", shift: () => 0.004 },
  { name: "0.3 step before a line", shift: (step) => -0.3 * step },
];

const SECONDS = 16;
const FIRST_HIT = 0.25;
// The pattern step that the section starts on (half a bar after a bar line).
const SECTION_STEP = 8;

// The groove plays from FIRST_HIT on; the section starts near the grid line of pattern step SECTION_STEP.
function grooveAudio(kit, pattern, bpm, grid) {
  const step = 60 / bpm / 4;
  const start = FIRST_HIT + SECTION_STEP * step + grid.shift(step);
  const { rate } = kit;
  const data = new Float32Array(Math.round((start + SECONDS + 0.5) * rate));
  let seed = 12345;
  const noise = () => ((seed = (seed * 1664525 + 1013904223) >>> 0) / 2 ** 32) * 2 - 1;
  for (let k = 0; FIRST_HIT + k * step < data.length / rate - 0.5; ++k) {
    for (const kind of KINDS) {
      if (!pattern[kind].includes(k % 32)) continue;
      const voice = kit[kind];
      const first = Math.round((FIRST_HIT + k * step) * rate);
      const state = {};
      const n = Math.min(data.length - first, Math.round(voice.length * rate));
      for (let i = 0; i < n; ++i) data[first + i] += voice.level * voice.at(i / rate, noise, state);
    }
  }
  const channels = kit.stereo ? [data, data.map((v) => 0.8 * v)] : [data];
  const audio = {
    sampleRate: rate,
    numberOfChannels: channels.length,
    length: data.length,
    duration: data.length / rate,
    getChannelData: (c) => channels[c],
  };
  return { audio, start };
}

const TEMPI = [66, 72, 84, 96, 100, 110, 120, 128, 135, 140, 150, 160, 170, 180];
const KIT_NAMES = Object.keys(KITS);
const PATTERN_NAMES = Object.keys(PATTERNS);

test("grooves of several kits come out at their tempo with every hit on its own step", async (t) => {
  t.diagnostic("bpm in | kit | pattern | section start | bpm out | step 0 | kick | snare | hi-hat | steps of another kit piece");
  for (const [row, bpm] of TEMPI.entries()) {
    for (const [column, kitName] of KIT_NAMES.entries()) {
      const patternName = PATTERN_NAMES[(row + column) % PATTERN_NAMES.length];
      const grid = GRIDS[row % GRIDS.length];
      await t.test(`${bpm} bpm, ${kitName} kit, ${patternName}, section ${grid.name}`, () => {
        const pattern = PATTERNS[patternName];
        const { audio, start } = grooveAudio(KITS[kitName], pattern, bpm, grid);
        const result = toPlain(analyzeBuffer(audio, start, SECONDS, true));

        // Step 0 lies on a downbeat: a bar line of the pattern, or its middle, where these patterns repeat their
        // kick and snare. Pattern steps as the lanes count them from there.
        const step = 60 / bpm / 4;
        const downbeat = (((Math.round((start + result.phase - FIRST_HIT) / step) % 32) + 32) % 32);
        assert.equal(downbeat % 8, 0, `step 0 on pattern step ${downbeat}`);
        const expected = {};
        for (const kind of KINDS) expected[kind] = pattern[kind].map((p) => (p - downbeat + 32) % 32);
        const played = new Set(KINDS.flatMap((kind) => expected[kind]));
        const found = {};
        for (const kind of KINDS) {
          const track = result.tracks.find((tr) => tr.kind === kind);
          found[kind] = new Set(track ? track.hits.map((hit) => hit.step) : []);
        }
        const heard = (kind) => expected[kind].filter((s) => found[kind].has(s)).length;
        const extra = KINDS.map((kind) => [...found[kind]].filter((s) => !expected[kind].includes(s)).length);
        t.diagnostic(
          [bpm, kitName, patternName, grid.name, result.bpm, downbeat, ...KINDS.map((k) => `${heard(k)}/${expected[k].length}`), extra.join(" / ")].join(" | ")
        );

        assert.ok(Math.abs(result.bpm - bpm) <= 1, `tempo ${result.bpm}`);
        // No hit lands on a step where the groove plays nothing (a grid one step off puts them all there).
        for (const kind of KINDS) for (const s of found[kind]) assert.ok(played.has(s), `${kind} on silent step ${s}`);
        // Every kick is found on its step. A hit a sixteenth after a louder one in its band can drown in that
        // one's tail (a hi-hat after a snare, a snare after a kick at fast tempi), so most snares and hi-hats.
        // A kick that reaches the snare band stays out of the snare lane.
        if (KITS[kitName].kickInSnareBand) {
          const kickAlone = expected.kick.filter((s) => !expected.snare.includes(s));
          assert.deepEqual(kickAlone.filter((s) => found.snare.has(s)), [], "kicks in the snare lane");
        }
        assert.equal(heard("kick"), expected.kick.length, "kicks");
        assert.ok(heard("snare") >= 0.75 * expected.snare.length, `snares ${heard("snare")}`);
        assert.ok(heard("hihat") >= 0.75 * expected.hihat.length, `hi-hats ${heard("hihat")}`);
      });
    }
  }
});
