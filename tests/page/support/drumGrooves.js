"use strict";
// Drum grooves written for the percussion analysis's benchmark and tests: fifteen groove types, each a bar (or
// two) of kit pieces on a grid of slots per beat, played for a given time at a given tempo with a tom fill in
// every fourth bar, a crash on the one after it (and on the first one), every hit up to 10 ms early or late and
// its velocity varied. The tempo of a groove in a compound metre (6/8, 12/8) is counted in dotted quarters, its
// beat; every other groove's in quarters. A groove's notes come out as seconds from the start; renderers place
// them on their own tick grids.

// Kit pieces: General MIDI drum note, and the analyser's lane a hit of it belongs to (null: none; toms and
// crashes have no lane of their own).
const PIECES = {
  kick: { note: 36, lane: "kick" },
  snare: { note: 38, lane: "snare" },
  rim: { note: 37, lane: "snare" },
  clap: { note: 39, lane: "snare" },
  hat: { note: 42, lane: "hihat" },
  pedal: { note: 44, lane: "hihat" },
  open: { note: 46, lane: "hihat" },
  ride: { note: 51, lane: "hihat" },
  bell: { note: 53, lane: "hihat" },
  crash: { note: 49, lane: null },
  tomHigh: { note: 50, lane: null },
  tomMid: { note: 47, lane: null },
  tomLow: { note: 45, lane: null },
  tomFloor: { note: 41, lane: null },
};

// Velocity of a slot's letter: accent, normal, ghost.
const LEVELS = { X: 112, x: 88, o: 50 };

// Each groove: slots per beat (`grid`), beats per bar, the bars of its pattern (piece -> one letter per slot,
// "." silent), the delay of every second slot in slots (`swing`: straight sixteenths swung late), the tempi it
// is rendered at, the General MIDI drum kit (program on channel 10) it asks for, and its fill (`fill`: slots
// per beat and the beats it takes at the end of every fourth bar).
const GROOVES = {
  rock: {
    grid: 4,
    beats: 4,
    bars: [{ hat: "X.x.X.x.X.x.X.x.", snare: "....X.......X...", kick: "X.......X.X....." }],
    tempi: [72, 100, 128, 160],
    fill: { grid: 4, beats: 1 },
  },
  funk: {
    grid: 4,
    beats: 4,
    bars: [{ hat: "XoxoXoxoXoxoXoxo", snare: "....X..o.o..X..o", kick: "X.x....x..X..x.." }],
    tempi: [84, 96, 108, 118],
    fill: { grid: 4, beats: 1 },
  },
  shuffle: {
    grid: 3,
    beats: 4,
    bars: [{ hat: "X.xX.xX.xX.x", snare: "...X.....X..", kick: "X.....X..x.." }],
    tempi: [70, 96, 126, 150],
    fill: { grid: 3, beats: 1 },
  },
  hiphop: {
    grid: 4,
    beats: 4,
    swing: 0.33,
    bars: [{ hat: "XoxoXoxoXoxoXoxo", snare: "....X.......X...", kick: "X......X.XX....." }],
    tempi: [62, 78, 88, 94, 100],
    fill: { grid: 4, beats: 1 },
  },
  onedrop: {
    grid: 3,
    beats: 4,
    bars: [{ hat: "x.xX.xx.xX.x", rim: "......X.....", kick: "......X....." }],
    tempi: [66, 72, 78, 84],
    fill: { grid: 3, beats: 1 },
  },
  bossa: {
    grid: 4,
    beats: 4,
    bars: [
      { hat: "xoxoxoxoxoxoxoxo", rim: "x..x..x...x..x..", kick: "X..xX..xX..xX..x" },
      { hat: "xoxoxoxoxoxoxoxo", rim: "..x..x...x..x...", kick: "X..xX..xX..xX..x" },
    ],
    tempi: [110, 130, 140, 150],
    fill: { grid: 4, beats: 1 },
  },
  samba: {
    grid: 4,
    beats: 4,
    bars: [
      { hat: "xoxXxoxXxoxXxoxX", snare: "o.x..x.o.ox..x.x", kick: "o..Xo..Xo..Xo..X", bell: "X...X...X...X..." },
      { hat: "xoxXxoxXxoxXxoxX", snare: ".ox.o.x..x.o.x..", kick: "o..Xo..Xo..Xo..X", bell: "X...X...X...X..." },
    ],
    tempi: [92, 100, 108, 120],
    fill: { grid: 4, beats: 1 },
  },
  jazz: {
    grid: 3,
    beats: 4,
    bars: [
      { ride: "X..X.xX..X.x", pedal: "...x.....x..", kick: "o..o..o..o..", snare: ".....o.....o" },
      { ride: "X..X.xX..X.x", pedal: "...x.....x..", kick: "o..o..o..o..", snare: "..o.....x..." },
    ],
    tempi: [120, 132, 150, 168, 190],
    program: 32,
    fill: { grid: 3, beats: 2 },
  },
  blues128: {
    grid: 3,
    beats: 4,
    bars: [{ hat: "XxxXxxXxxXxx", snare: "...X.....X..", kick: "X....xX....." }],
    tempi: [60, 66, 72, 80],
    fill: { grid: 3, beats: 1 },
  },
  sixeight: {
    grid: 3,
    beats: 2,
    bars: [{ hat: "XxxXxx", snare: "...X..", kick: "X....." }],
    tempi: [66, 76, 88, 100],
    fill: { grid: 3, beats: 1 },
  },
  halftime: {
    grid: 4,
    beats: 4,
    bars: [{ hat: "X.x.X.x.X.x.X.x.", snare: "........X.......", kick: "X......x..X....." }],
    tempi: [132, 142, 150, 172],
    fill: { grid: 4, beats: 1 },
  },
  dnb: {
    grid: 4,
    beats: 4,
    bars: [{ hat: "x.x.x.x.x.x.x.x.", snare: "....X..o.o..X...", kick: "X.........X....." }],
    tempi: [165, 172, 174, 180],
    fill: { grid: 4, beats: 1 },
  },
  house: {
    grid: 4,
    beats: 4,
    bars: [{ hat: "o.o.o.o.o.o.o.o.", open: "..x...x...x...x.", clap: "....X.......X...", kick: "X...X...X...X..." }],
    tempi: [118, 122, 124, 128],
    program: 24,
    fill: { grid: 4, beats: 1 },
  },
  metal: {
    grid: 4,
    beats: 4,
    bars: [{ bell: "X...X...X...X...", snare: "....X.......X...", kick: "xxxxxxxxxxxxxxxx" }],
    tempi: [140, 160, 178, 190],
    fill: { grid: 4, beats: 1 },
  },
  trap: {
    grid: 8,
    beats: 4,
    bars: [
      { hat: "X...x...X...x...X...x...X...x...", snare: "................X...............", kick: "X.............X.....X..........." },
      { hat: "X...x...X...x...X...x...X.x.x.x.", snare: "................X...............", kick: "X.............X...........X....." },
      { hat: "X...x...X...x...X...x...X...x...", snare: "................X...............", kick: "X.............X.....X..........." },
      { hat: "X...x...X.x.x.x.X...x...XxxxXxxx", snare: "................X...............", kick: "X.............X..........X......" },
    ],
    tempi: [130, 140, 150, 160],
    program: 25,
    fill: null,
  },
};

function seededRandom(seed) {
  let s = seed >>> 0 || 1;
  return () => {
    s = (s * 1664525 + 1013904223) >>> 0;
    return s / 2 ** 32;
  };
}

// The tom fill of a fill's length: down the toms from the high one, a snare on the first slot of each beat.
function fillNotes(fill, random) {
  const toms = ["tomHigh", "tomMid", "tomLow", "tomFloor"];
  const slots = fill.grid * fill.beats;
  const notes = [];
  for (let s = 0; s < slots; ++s) {
    if (random() < 0.15) continue;
    const piece = s % fill.grid === 0 && random() < 0.5 ? "snare" : toms[Math.min(toms.length - 1, Math.floor((s * toms.length) / slots))];
    notes.push({ slot: s, piece, velocity: 80 + Math.round(30 * random()) });
  }
  return notes;
}

// The notes of a groove at bpm for `seconds` from `lead` seconds on: {time, piece, note, lane, velocity}, in time
// order. Deterministic for one seed.
function grooveNotes(name, bpm, seconds, { seed = 1, lead = 0.2, jitter = 0.01 } = {}) {
  const groove = GROOVES[name];
  const random = seededRandom(seed * 7919 + bpm);
  const beat = 60 / bpm;
  const bar = groove.beats * beat;
  const notes = [];
  const add = (time, piece, velocity) => {
    const t = time + (2 * random() - 1) * jitter;
    const v = Math.max(20, Math.min(127, Math.round(velocity + (2 * random() - 1) * 10)));
    notes.push({ time: Math.max(0, t), piece, note: PIECES[piece].note, lane: PIECES[piece].lane, velocity: v });
  };
  for (let b = 0; lead + b * bar < seconds; ++b) {
    const start = lead + b * bar;
    const pattern = groove.bars[b % groove.bars.length];
    const fill = groove.fill && b % 4 === 3 ? groove.fill : null;
    const fillFrom = fill ? bar - fill.beats * beat : Infinity;
    const crash = b % 4 === 0;
    const drift = 0.9 + 0.2 * random();
    const slot = beat / groove.grid;
    for (const [piece, letters] of Object.entries(pattern)) {
      for (let s = 0; s < letters.length; ++s) {
        const level = LEVELS[letters[s]];
        if (!level) continue;
        let offset = s * slot;
        if (groove.swing && s % 2 === 1) offset += groove.swing * slot;
        if (offset >= fillFrom - 1e-9 && piece !== "kick") continue;
        if (crash && s === 0 && piece !== "kick" && piece !== "snare") continue;
        add(start + offset, piece, level * drift);
      }
    }
    if (crash) {
      add(start, "crash", 110);
      if (!pattern.kick || pattern.kick[0] === ".") add(start, "kick", 100);
    }
    if (fill) for (const n of fillNotes(fill, random)) add(start + fillFrom + (n.slot * beat) / fill.grid, n.piece, n.velocity);
  }
  return notes.filter((n) => n.time < seconds).sort((a, b) => a.time - b.time);
}

module.exports = { GROOVES, PIECES, grooveNotes, seededRandom };
