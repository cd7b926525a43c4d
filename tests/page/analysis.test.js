"use strict";
// Percussion analysis on synthetic audio: drum grooves at known tempi, silence, a held tone and sections cut
// at the edges of the audio. Audio buffers are plain stand-ins for the web platform's decoded audio.
const test = require("node:test");
const assert = require("node:assert/strict");
const { loadPageScripts, toPlain } = require("./support/pageRig");

const page = loadPageScripts(["percussion_analysis.js"]);
const { analyzeBuffer, percussionSpectrum, percentile, estimateTempo, gatherTempoEvents } = page.context;

const TOO_SHORT = "El tramo seleccionado es demasiado corto";
const HARMONIC =
  "Predomina material armónico o vocal; no encuentro percusión separable con suficiente seguridad. " +
  "Exporta DRUMS desde tu DAW o desactiva el modo estricto para revisar una propuesta.";
const FEW_TRANSIENTS = "No hay transitorios suficientes en ese tramo. Prueba otra parte de la canción.";
const NO_EVIDENCE =
  "No hay evidencia suficiente para crear ruedas fiables; he evitado convertir voz o melodía en batería. " +
  "Usa una pista DRUMS sin voz o revisa otro tramo.";
const GAP = { kick: 0.085, snare: 0.085, hihat: 0.072 };

// ---- synthetic audio ------------------------------------------------------------------------------------

function noiseSource(seed) {
  return () => {
    seed = (seed * 1664525 + 1013904223) >>> 0;
    return (seed / 2 ** 32) * 2 - 1;
  };
}

// Each voice: (t seconds into the hit, noise) -> sample. A 60 Hz thump, a 700 Hz body with a little noise,
// differentiated noise (mostly highs), and a held 440 Hz tone.
const VOICES = {
  kick: { length: 0.3, at: (t) => Math.sin(2 * Math.PI * 60 * t) * Math.exp(-25 * t) },
  snare: {
    length: 0.2,
    at: (t, noise) => Math.sin(2 * Math.PI * 700 * t) * Math.exp(-30 * t) + 0.3 * noise() * Math.exp(-40 * t),
  },
  hihat: {
    length: 0.06,
    at: (t, noise) => 0.25 * (noise() - noise()) * Math.exp(-60 * t),
  },
  tone: { length: Infinity, at: (t) => Math.sin(2 * Math.PI * 440 * t) },
  // An acoustic kit's ringing pieces, as smooth in time as across frequency: a kick whose 55 Hz body rings, a
  // floor tom, a crash that washes on for seconds.
  ringingKick: {
    length: 1.2,
    at: (t, noise) => Math.sin(2 * Math.PI * (55 * t + 4 * (1 - Math.exp(-20 * t)))) * Math.exp(-t / 0.1) + 0.3 * noise() * Math.exp(-t / 0.004),
  },
  floorTom: {
    length: 1.5,
    at: (t, noise) => (Math.sin(2 * Math.PI * 95 * t) + 0.4 * Math.sin(2 * Math.PI * 160 * t)) * Math.exp(-t / 0.2) + 0.2 * noise() * Math.exp(-t / 0.01),
  },
  crash: { length: 3, at: (t, noise) => 0.5 * (noise() - noise()) * Math.exp(-t / 1.5) },
  // A rack tom: a 210 Hz body with a 340 Hz overtone, squarely in the snare band, and no wires above it.
  rackTom: {
    length: 0.6,
    at: (t) => (Math.sin(2 * Math.PI * 210 * t) + 0.5 * Math.sin(2 * Math.PI * 340 * t)) * Math.exp(-t / 0.12),
  },
  // A low tom: a 120 Hz body with overtones at 190 and 330 Hz and the stick's click.
  lowTom: {
    length: 0.6,
    at: (t, noise) => {
      const body = Math.sin(2 * Math.PI * 120 * t) + 0.6 * Math.sin(2 * Math.PI * 190 * t) + 0.3 * Math.sin(2 * Math.PI * 330 * t);
      return body * Math.exp(-t / 0.15) + 0.3 * noise() * Math.exp(-t / 0.005);
    },
  },
  // A hi-hat whose body rings at 1.25 and 1.73 kHz, in the snare band.
  bodyHat: {
    length: 0.08,
    at: (t, noise) =>
      (0.25 * (noise() - noise()) + 0.5 * Math.sin(2 * Math.PI * 1250 * t) + 0.4 * Math.sin(2 * Math.PI * 1730 * t)) *
      Math.exp(-60 * t),
  },
  // A hi-hat that rings down into the snare band (noise from about 600 Hz to 3 kHz) but has next to nothing below
  // 300 Hz, and a snare whose shell sounds at 200 Hz under its wires.
  lowRingHat: (() => {
    const state = new Float64Array(8);
    const a = 1 - Math.exp((-2 * Math.PI * 3000) / 44100);
    const b = 1 - Math.exp((-2 * Math.PI * 600) / 44100);
    return {
      length: 0.1,
      at: (t, noise) => {
        // Noise through four low-pass stages at 3 kHz and four high-pass stages at 600 Hz.
        let x = noise();
        for (let i = 0; i < 4; ++i) x = state[i] += a * (x - state[i]);
        for (let i = 4; i < 8; ++i) {
          state[i] += b * (x - state[i]);
          x -= state[i];
        }
        return 4 * x * Math.exp(-40 * t);
      },
    };
  })(),
  shellSnare: {
    length: 0.25,
    at: (t, noise) => Math.sin(2 * Math.PI * 200 * t) * Math.exp(-25 * t) + 0.5 * noise() * Math.exp(-30 * t),
  },
};

// hits: [{kind, time, amp}]
function render(rate, seconds, hits) {
  const data = new Float32Array(Math.round(rate * seconds));
  const noise = noiseSource(7);
  for (const hit of hits) {
    const voice = VOICES[hit.kind];
    const first = Math.round(hit.time * rate);
    const last = Math.min(data.length, first + Math.round(Math.min(voice.length, seconds) * rate));
    for (let i = first; i < last; ++i) data[i] += (hit.amp ?? 1) * voice.at((i - first) / rate, noise);
  }
  return data;
}

function audioOf(rate, channels) {
  return {
    sampleRate: rate,
    numberOfChannels: channels.length,
    length: channels[0].length,
    duration: channels[0].length / rate,
    getChannelData: (c) => channels[c],
  };
}

// Sustained harmonic material: sawtooth-like tones (partials to 5 kHz), a sung vowel (a pulse train at 140 Hz
// with vibrato through three formant resonators), a sine and a slowly rising pad of detuned tones.
function harmonicMaterial(kind, rate, seconds) {
  const n = Math.round(rate * seconds);
  const out = new Float32Array(n);
  const saw = (f, t) => {
    let v = 0;
    for (let h = 1; h * f < 5000; ++h) v += Math.sin(2 * Math.PI * h * f * t) / h;
    return v;
  };
  if (kind === "vowel") {
    const formants = [700, 1220, 2600].map((fc, j) => {
      const r = Math.exp((-Math.PI * [80, 90, 120][j]) / rate);
      return { a: 2 * r * Math.cos((2 * Math.PI * fc) / rate), b: r * r, y1: 0, y2: 0 };
    });
    let cycle = 0;
    for (let i = 0; i < n; ++i) {
      cycle += (140 * (1 + 0.02 * Math.sin(2 * Math.PI * 5 * (i / rate)))) / rate;
      const pulse = cycle >= 1 ? 1 : 0;
      if (cycle >= 1) cycle -= 1;
      let y = 0;
      for (const f of formants) {
        const v = pulse + f.a * f.y1 - f.b * f.y2;
        f.y2 = f.y1;
        f.y1 = v;
        y += v;
      }
      out[i] = 0.05 * y;
    }
    return out;
  }
  for (let i = 0; i < n; ++i) {
    const t = i / rate;
    if (kind === "chord") out[i] = 0.2 * (saw(220, t) + saw(277.2, t) + saw(329.6, t)) * Math.min(1, t / 0.02);
    if (kind === "sine") out[i] = 0.5 * Math.sin(2 * Math.PI * 440 * t);
    if (kind === "pad") out[i] = 0.15 * Math.min(1, t / 1.5) * (saw(110, t) + saw(110.7, t) + saw(164.8, t) + saw(165.6, t));
  }
  return out;
}

// Kick on every eighth sixteenth, snare half a bar later, hi-hat on the eighths, from `from` seconds on.
function groove(bpm, seconds, from = 0.5) {
  const step = 60 / bpm / 4;
  const hits = [];
  for (let k = 0; from + k * step < seconds - 0.3; ++k) {
    const time = from + k * step;
    if (k % 8 === 0) hits.push({ kind: "kick", time });
    if (k % 8 === 4) hits.push({ kind: "snare", time });
    if (k % 2 === 0) hits.push({ kind: "hihat", time });
  }
  return hits;
}

// A pattern of `length` sixteenths at `bpm`, repeated from 0.5 s to 15.7 s: parts [{kind, steps, amp}].
function patternHits(bpm, length, parts) {
  const step = 60 / bpm / 4;
  const hits = [];
  for (let k = 0; 0.5 + k * step < 15.7; ++k) {
    const time = 0.5 + k * step;
    for (const part of parts) if (part.steps.includes(k % length)) hits.push({ kind: part.kind, time, amp: part.amp });
  }
  return hits;
}

function analyze(audio, start, duration, strict) {
  return toPlain(analyzeBuffer(audio, start, duration, strict));
}

function failureOf(run) {
  try {
    run();
  } catch (error) {
    return error.message;
  }
  return "no failure";
}

const steps = (track) => track.hits.map((h) => h.step);

// ---- tests ----------------------------------------------------------------------------------------------

test("a drum groove gives its tempo and folds onto 32 steps", async (t) => {
  const cases = [
    { bpm: 120, rate: 44100, stereo: true },
    { bpm: 96, rate: 48000, stereo: false },
  ];
  for (const c of cases) {
    await t.test(`${c.bpm} bpm at ${c.rate} Hz`, () => {
      const hits = groove(c.bpm, 17);
      const mono = render(c.rate, 17, hits);
      const audio = audioOf(c.rate, c.stereo ? [mono, mono.map((v) => v * 0.5)] : [mono]);
      const r = analyze(audio, 0, 16, true);

      assert.equal(r.bpm, c.bpm);
      assert.equal(r.seconds, 16);
      assert.equal(r.sourceStart, 0);
      assert.equal(r.method, "análisis espectral percutivo con supresión armónica (no IA de separación)");
      assert.deepEqual(
        r.tracks.map((track) => [track.inst, track.kind]),
        [["kick", "kick"], ["snare", "snare"], ["hihat", "hihat"]]
      );

      // 16 seconds hold many bars; they all fold onto one 32-step pattern that starts on the kick's downbeat
      // (the first kick, after half a second of silence).
      const [kick, snare, hihat] = r.tracks;
      assert.deepEqual(steps(kick), [0, 8, 16, 24]);
      assert.deepEqual(steps(snare), [4, 12, 20, 28]);
      assert.deepEqual(steps(hihat), [0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30]);
      for (const track of r.tracks)
        for (const hit of track.hits) assert.ok(hit.velocity >= 67 && hit.velocity <= 108, `velocity ${hit.velocity}`);
      assert.equal(r.hits, 24);
      assert.ok(Number.isInteger(r.confidence) && r.confidence >= 25 && r.confidence <= 77);
      assert.ok(Math.abs(r.phase - 0.5) < 0.01, `phase ${r.phase}`);

      // The kick attacks lie where the kicks are heard (within 5 ms), at most one per band gap; an attack's
      // time lies within the reach of its spectral frame.
      assert.equal(r.sourcePeaks, r.peaksByBand.flat().length);
      const kicks = hits.filter((h) => h.kind === "kick" && h.time < 16).map((h) => h.time);
      assert.equal(r.peaksByBand[0].length, kicks.length);
      r.peaksByBand[0].forEach((a, i) => assert.ok(Math.abs(a.absoluteTime - kicks[i]) < 0.005, `kick ${i}`));
      for (const band of r.peaksByBand) {
        for (let i = 1; i < band.length; ++i) assert.ok(band[i].time - band[i - 1].time >= GAP[band[i].kind]);
        for (const a of band) {
          assert.ok(a.weight >= 0.15 && a.weight <= 1.4);
          // Frames count from a lead of 2,048 samples of silence before the section.
          const heard = a.time + 2048 / 11025;
          assert.ok(heard >= (256 * a.frame) / 11025 && heard < (256 * a.frame + 768) / 11025);
        }
      }

      assert.ok(r.candidates.length >= 3 && r.candidates.length <= 9);
      r.candidates.forEach((cand, i) => {
        assert.match(cand.id, new RegExp(`^candidate-${["kick", "snare", "hihat"].indexOf(cand.kind)}-${i}$`));
        for (const other of r.candidates.slice(0, i))
          if (other.kind === cand.kind) assert.ok(Math.abs(other.time - cand.time) >= 0.15);
      });
    });
  }
});

test("a swung groove reads at its tempo, not at 3/2 of it", async (t) => {
  // Hi-hats on every sixteenth, the off-beat ones moved onto the sixteenth-triplet grid; kick and snare on a
  // rock backbeat. The swung sixteenths fit a grid 3/2 as fast; the beat the accents repeat is the real one.
  for (const bpm of [92, 120, 150]) {
    await t.test(`${bpm} bpm`, () => {
      const beat = 60 / bpm;
      const hits = [];
      for (let k = 0; 0.5 + k * (beat / 4) < 16.5; ++k) {
        const eighth = Math.floor(k / 2);
        const time = 0.5 + eighth * (beat / 2) + (k % 2 ? beat / 6 : 0);
        if ([0, 8, 10].includes(k % 16)) hits.push({ kind: "kick", time });
        if (k % 8 === 4) hits.push({ kind: "snare", time });
        hits.push({ kind: "hihat", time, amp: k % 2 ? 0.6 : 1 });
      }
      const r = analyze(audioOf(22050, [render(22050, 17, hits)]), 0, 16, true);
      assert.equal(r.bpm, bpm);
    });
  }
});

test("a straight groove reads at the tempo whose sixteenth grid holds its hits, not at 4/3 or half of it", async (t) => {
  // Steps of a repeating pattern of `length` sixteenths.
  const cases = [
    // Kick and snare every three sixteenths accent a beat 4/3 as fast, whose grid misses the eighths.
    {
      name: "kick and snare every three sixteenths over eighths",
      bpm: 110,
      length: 16,
      kick: [0, 6, 12],
      snare: [3, 9],
      hihat: [0, 2, 4, 6, 8, 10, 12, 14],
    },
    // Hi-hats on the beats and a snare every other bar line read as eighths and a backbeat at half the tempo,
    // but the kicks on a beat's second sixteenth then fall between two steps.
    {
      name: "kicks between quarter-note hi-hats",
      bpm: 140,
      length: 32,
      kick: [0, 7, 10, 16, 23, 26],
      snare: [8, 24],
      hihat: [0, 4, 8, 12, 16, 20, 24, 28],
    },
  ];
  for (const c of cases) {
    await t.test(c.name, () => {
      const hits = patternHits(c.bpm, c.length, ["kick", "snare", "hihat"].map((kind) => ({ kind, steps: c[kind] })));
      assert.equal(analyze(audioOf(44100, [render(44100, 16, hits)]), 0, 16, true).bpm, c.bpm);
    });
  }
});

test("toms stay out of the snare lane, with the hi-hat resting or playing over them", async (t) => {
  // Per bar: kick on 0, 6 and 8, snare on 4 and 12, a tom on 10 and 14, hi-hat on the eighths (resting under the
  // tom where `hatRests`).
  const cases = [
    { name: "a rack tom where the hi-hat rests", tom: "rackTom", hat: "hihat", hatRests: true, bpm: 110 },
    { name: "a low tom under a hi-hat whose body sounds in the snare band", tom: "lowTom", hat: "bodyHat", bpm: 110 },
    { name: "the same at 150 bpm", tom: "lowTom", hat: "bodyHat", bpm: 150 },
  ];
  for (const c of cases) {
    await t.test(c.name, () => {
      const hits = patternHits(c.bpm, 16, [
        { kind: "kick", steps: [0, 6, 8] },
        { kind: "snare", steps: [4, 12] },
        { kind: c.tom, steps: [10, 14], amp: 0.8 },
        { kind: c.hat, steps: c.hatRests ? [0, 2, 4, 6, 8, 12] : [0, 2, 4, 6, 8, 10, 12, 14] },
      ]);
      const result = analyze(audioOf(44100, [render(44100, 16, hits)]), 0, 16, true);
      assert.equal(result.bpm, c.bpm);
      // Step 0 is the kick's downbeat.
      assert.deepEqual(steps(result.tracks.find((track) => track.kind === "snare")), [4, 12, 20, 28]);
    });
  }
});

test("a 12/8 groove reads at its dotted quarter, a snare fill every fourth bar notwithstanding", async (t) => {
  // Triplet eighths: kick on 1 and 3, snare on 2 and 4, hi-hat on every eighth (the beat's louder); the last beat
  // of every fourth bar is a fill of three snares. Its triplets fit 3/2 of the tempo's sixteenth grid.
  for (const bpm of [66, 72]) {
    await t.test(`${bpm} bpm`, () => {
      const eighth = 60 / bpm / 3;
      const hits = [];
      for (let k = 0; 0.5 + k * eighth < 24; ++k) {
        const time = 0.5 + k * eighth;
        const slot = k % 12;
        if (Math.floor(k / 12) % 4 === 3 && slot >= 9) {
          hits.push({ kind: "snare", time, amp: 0.9 });
          continue;
        }
        if (slot === 0 || slot === 6) hits.push({ kind: "kick", time });
        if (slot === 3 || slot === 9) hits.push({ kind: "snare", time });
        hits.push({ kind: "hihat", time, amp: slot % 3 === 0 ? 1 : 0.6 });
      }
      assert.equal(analyze(audioOf(44100, [render(44100, 24, hits)]), 3.3, 16, true).bpm, bpm);
    });
  }
});

test("where kick and snare lie further apart than the slowest beat, a regular snare backbeat moves a 3/2 reading to its tempo", () => {
  // Eighths fit 108 best. A 12/8 blues at 72 with a kick felt once a bar reads so: kick and snare 1.11 s apart (54
  // bpm), its snare every 1.667 s, two beats of 72 (2/3 of 108).
  const eighths = (bpm) => Array.from({ length: 40 }, (_, i) => ({ time: 0.3 + (i * 60) / bpm / 2, weight: 1 }));
  const cases = [
    { name: "snare every two beats of 72", snare: { interval: 120 / 72, regular: true }, bpm: 72 },
    { name: "the same snare, irregular", snare: { interval: 120 / 72, regular: false }, bpm: 108 },
    // Once a bar at 108 is half its tempo, a half-time backbeat: no third.
    { name: "snare once a bar of 108", snare: { interval: 240 / 108, regular: true }, bpm: 108 },
  ];
  for (const c of cases) assert.equal(estimateTempo(eighths(108), 1.11, null, null, c.snare), c.bpm, c.name);
});

test("a hi-hat that rings in the snare band stays out of the snare lane where the snare has a shell", async (t) => {
  for (const bpm of [96, 142]) {
    await t.test(`${bpm} bpm`, () => {
      const hits = patternHits(bpm, 16, [
        { kind: "kick", steps: [0, 8, 10] },
        { kind: "shellSnare", steps: [4, 12] },
        { kind: "lowRingHat", steps: [0, 2, 4, 6, 8, 10, 12, 14], amp: 3 },
      ]);
      const result = analyze(audioOf(44100, [render(44100, 16, hits)]), 0, 16, true);
      assert.equal(result.bpm, bpm);
      assert.deepEqual(steps(result.tracks.find((track) => track.kind === "snare")), [4, 12, 20, 28]);
    });
  }
});

test("strict mode takes a ringing acoustic kit and refuses sustained harmonic material", async (t) => {
  await t.test("kick, floor tom and crash ringing over each other", () => {
    const bpm = 100;
    const beat = 60 / bpm;
    const hits = [];
    for (let bar = 0; bar < 6; ++bar) {
      const at = 0.3 + bar * 4 * beat;
      hits.push({ kind: "ringingKick", time: at }, { kind: "ringingKick", time: at + 2 * beat });
      hits.push({ kind: "floorTom", time: at + beat }, { kind: "floorTom", time: at + 3 * beat });
      if (bar % 2 === 0) hits.push({ kind: "crash", time: at, amp: 0.6 });
    }
    const r = analyze(audioOf(44100, [render(44100, 16, hits)]), 0, 16, true);
    assert.ok(r.percussiveness < 0.27, `percussiveness ${r.percussiveness}`);
    assert.ok(r.tracks.some((track) => track.kind === "kick"));
  });
  for (const kind of ["chord", "vowel", "sine", "pad"]) {
    await t.test(kind, () => {
      const audio = audioOf(22050, [harmonicMaterial(kind, 22050, 8)]);
      assert.equal(failureOf(() => analyzeBuffer(audio, 0, 8, true)), HARMONIC);
    });
  }
});

test("step 0 is the first bar's downbeat after a lead-in, and a hit at the section's very start is found", async (t) => {
  const rock = (from, bpm, seconds) => {
    const step = 60 / bpm / 4;
    const hits = [];
    for (let k = 0; from + k * step < seconds - 0.3; ++k) {
      const time = from + k * step;
      if ([0, 8, 10].includes(k % 16)) hits.push({ kind: "kick", time });
      if (k % 8 === 4) hits.push({ kind: "snare", time });
      if (k % 2 === 0) hits.push({ kind: "hihat", time, amp: 0.7 });
    }
    return hits;
  };
  await t.test("three seconds of silence first", () => {
    const r = analyze(audioOf(44100, [render(44100, 20, rock(3, 110, 20))]), 0, 16, true);
    assert.equal(r.bpm, 110);
    const kick = r.tracks.find((track) => track.kind === "kick");
    assert.deepEqual(steps(kick), [0, 8, 10, 16, 24, 26]);
    assert.deepEqual(steps(r.tracks.find((track) => track.kind === "snare")), [4, 12, 20, 28]);
  });
  await t.test("a section that starts 10 ms before a kick", () => {
    const audio = audioOf(44100, [render(44100, 20, rock(0.5, 110, 20))]);
    const start = 0.5 + 16 * (60 / 110 / 4) - 0.01;
    const r = analyze(audio, start, 12, true);
    assert.ok(Math.abs(r.peaksByBand[0][0].time - 0.01) < 0.005, `first kick at ${r.peaksByBand[0][0].time}`);
    assert.deepEqual(steps(r.tracks.find((track) => track.kind === "kick")), [0, 8, 10, 16, 24, 26]);
  });
});

test("the section is clamped to the audio and times count from the audio's start", async (t) => {
  const audio = audioOf(22050, [render(22050, 50, groove(100, 50))]);
  const cases = [
    { start: 0, duration: 16, seconds: 16, sourceStart: 0 },
    { start: -5, duration: 8, seconds: 8, sourceStart: 0 },
    { start: 10, duration: 2, seconds: 3, sourceStart: 10 },
    { start: 0, duration: 60, seconds: 45, sourceStart: 0 },
    { start: 48, duration: 16, seconds: 2, sourceStart: 48 },
    { start: 49.9, duration: 16, failure: TOO_SHORT },
    { start: 80, duration: 16, failure: TOO_SHORT },
    { start: Number.NaN, duration: 16, failure: TOO_SHORT },
  ];
  for (const c of cases) {
    await t.test(`start ${c.start}, duration ${c.duration}`, () => {
      if (c.failure) {
        assert.equal(failureOf(() => analyzeBuffer(audio, c.start, c.duration, false)), c.failure);
        return;
      }
      const r = analyze(audio, c.start, c.duration, false);
      assert.equal(r.seconds, c.seconds);
      assert.equal(r.sourceStart, c.sourceStart);
      for (const a of r.peaksByBand.flat()) {
        assert.ok(Math.abs(a.absoluteTime - (c.sourceStart + a.time)) < 1e-9);
        assert.ok(a.time >= 0 && a.time < c.seconds);
      }
      for (const cand of r.candidates) assert.ok(cand.time >= c.sourceStart && cand.time < c.sourceStart + c.seconds);
    });
  }
});

test("material without enough separable hits is refused with its sentence", async (t) => {
  const rate = 22050;
  const silence = new Float32Array(rate * 6);
  const tone = render(rate, 6, [{ kind: "tone", time: 0 }]);
  const drums = render(rate, 6, groove(120, 6));
  const twoKicks = render(rate, 4, [
    { kind: "kick", time: 1 },
    { kind: "kick", time: 2 },
  ]);
  const cases = [
    { name: "silence, strict", channels: [silence], strict: true, failure: HARMONIC },
    { name: "silence, relaxed", channels: [silence], strict: false, failure: FEW_TRANSIENTS },
    { name: "held tone, strict", channels: [tone], strict: true, failure: HARMONIC },
    { name: "channels that cancel", channels: [drums, drums.map((v) => -v)], strict: false, failure: FEW_TRANSIENTS },
    {
      name: "drums only in a third channel",
      channels: [silence, silence, drums],
      strict: false,
      failure: FEW_TRANSIENTS,
    },
    { name: "two kicks, strict", channels: [twoKicks], strict: true, failure: NO_EVIDENCE },
    { name: "empty audio", channels: [new Float32Array(0)], strict: false, failure: TOO_SHORT },
  ];
  for (const c of cases) {
    await t.test(c.name, () => {
      assert.equal(failureOf(() => analyzeBuffer(audioOf(rate, c.channels), 0, 16, c.strict)), c.failure);
    });
  }
});

test("relaxed mode keeps a band with a single step that strict mode refuses", () => {
  const audio = audioOf(22050, [render(22050, 4, [{ kind: "kick", time: 1 }])]);
  const r = analyze(audio, 0, 16, false);
  const kick = r.tracks.find((track) => track.kind === "kick");
  assert.equal(kick.hits.length, 1);
  assert.equal(r.bpm, 65, "a lone hit leaves every tempo scoring 0, and ties keep the slowest");
  assert.equal(failureOf(() => analyzeBuffer(audio, 0, 16, true)), NO_EVIDENCE);
});

test("of two attacks closer than the band's gap only the stronger stays", async (t) => {
  // Kick pairs on the analysis frame grid, three hops (70 ms) apart. The surviving attack of each pair must be
  // found where the stronger kick alone is found.
  const hop = 256 / 11025;
  const kickFrames = (pair) => {
    const hits = [];
    for (let k = 0; k < 6; ++k)
      pair.forEach((amp, i) => amp && hits.push({ kind: "kick", time: (20 + 22 * k + 3 * i) * hop, amp }));
    const r = analyze(audioOf(11025, [render(11025, 4, hits)]), 0, 16, false);
    return r.peaksByBand[0].map((a) => a.frame);
  };
  for (const { pair, alone } of [
    { pair: [0.7, 1], alone: [0, 1] },
    { pair: [1, 0.8], alone: [1, 0] },
  ]) {
    await t.test(`amplitudes ${pair[0]} then ${pair[1]}`, () => {
      const expected = kickFrames(alone);
      assert.equal(expected.length, 6);
      assert.deepEqual(kickFrames(pair), expected);
    });
  }
});

test("percentile takes the element at floor((n - 1) q) of the sorted values", () => {
  const cases = [
    [[], 0.5, 0],
    [[7], 0.96, 7],
    [[3, 1, 2], 0.5, 2],
    [[3, 1, 2], 1, 3],
    [[10, 9, 8, 7, 6, 5, 4, 3, 2, 1], 0.96, 9],
    [[10, 9, 8, 7, 6, 5, 4, 3, 2, 1], 0.3, 3],
    [[100, 20, 3], 0.5, 20],
  ];
  for (const [values, q, expected] of cases) assert.equal(percentile(values, q), expected, `${values} at ${q}`);
});

test("the tempo search prefers mid tempi, keeps the slower of equal scores and takes the octave from the kick and snare", () => {
  const pair = (bpm) => [
    { time: 1, weight: 1 },
    { time: 1 + 60 / bpm, weight: 1 },
  ];
  const grid = (bpm) => Array.from({ length: 40 }, (_, i) => ({ time: 0.3 + (i * 60) / bpm / 2, weight: 1 }));
  const cases = [
    { name: "no events", events: [], bpm: 65 },
    { name: "eighths at 100", events: grid(100), bpm: 100 },
    // Eighths at 140 are sixteenths at 70: both fit alike, and the kick/snare spacing picks the beat.
    { name: "eighths at 140, kick or snare every beat", events: grid(140), spacing: 60 / 140, bpm: 140 },
    { name: "eighths at 140, kick or snare every 0.86 s", events: grid(140), spacing: 60 / 70, bpm: 70 },
    { name: "eighths at 80, kick or snare every beat", events: grid(80), spacing: 60 / 80, bpm: 80 },
    { name: "eighths at 80, kick or snare every 0.375 s", events: grid(80), spacing: 60 / 160, bpm: 160 },
    // One beat between 84 and 85 bpm: 85 gets the mid-tempo bonus, which outweighs a slightly worse fit only.
    { name: "84.3, nearer to 84", events: pair(84.3), bpm: 84 },
    { name: "84.45, a little nearer to 84", events: pair(84.45), bpm: 85 },
  ];
  for (const c of cases) assert.equal(estimateTempo(c.events, c.spacing), c.bpm, c.name);
});

test("the metrical level weighs how the intervals fit against how the accents repeat", async (t) => {
  const train = (bpm, perBeat, count, weight, from) =>
    Array.from({ length: count }, (_, i) => ({ time: from + (i * 60) / bpm / perBeat, weight }));
  const pulseOf = (saliences) => (bpm) => {
    const near = Object.keys(saliences).find((b) => Math.abs(bpm - b) <= 2);
    return near ? saliences[near] : 0.05;
  };
  const cases = [
    // The intervals fit 180 best and 72 nearly as well, and 180 is none of the simple ratios of 72. Only the beat
    // of 144 repeats in the accents.
    {
      name: "eighths at 144 and heavier quarters at 180",
      events: [...train(144, 2, 60, 0.4, 0.3), ...train(180, 1, 45, 1, 0.31)],
      pulse: { 144: 0.5, 72: 0.3 },
      bpm: 144,
    },
    // The accents repeat at 135 a hair more than at 180, but the intervals fit 135 far worse.
    {
      name: "eighths at 180 and quarters at 135",
      events: [...train(180, 2, 120, 1, 0.3), ...train(135, 1, 40, 1, 0.32)],
      pulse: { 135: 0.33, 180: 0.325, 90: 0.305 },
      bpm: 180,
    },
  ];
  for (const c of cases) {
    await t.test(c.name, () => {
      const events = c.events.sort((a, b) => a.time - b.time);
      assert.equal(estimateTempo(events, 60 / c.bpm, pulseOf(c.pulse)), c.bpm);
    });
  }
});

test("attacks within 55 ms merge into one tempo event and only the 170 heaviest events count", () => {
  const merged = toPlain(
    gatherTempoEvents([
      { time: 0, weight: 0.5 },
      { time: 0.03, weight: 0.9 },
      { time: 0.07, weight: 0.2 },
      { time: 0.2, weight: 0.4 },
    ])
  );
  assert.deepEqual(merged, [
    { time: 0.03, weight: 0.9 },
    { time: 0.2, weight: 0.4 },
  ]);

  const many = Array.from({ length: 200 }, (_, i) => ({ time: i * 0.1, weight: ((i * 37) % 200) / 100 }));
  const kept = toPlain(gatherTempoEvents(many));
  assert.equal(kept.length, 170);
  assert.ok(kept.every((e, i) => i === 0 || e.time > kept[i - 1].time));
  assert.ok(kept.every((e) => e.weight >= 0.3));
});

test("the spectrum splits energy into three bands and measures how percussive it is", async (t) => {
  const rate = 11025;
  const seconds = 3;
  const hitsOf = (kind) => [0.5, 1.5, 2.5].map((time) => ({ kind, time }));
  const clicks = new Float32Array(rate * seconds).map((_, i) => (i % 2000 === 0 ? 1 : 0));
  const cases = [
    { name: "kick", samples: render(rate, seconds, hitsOf("kick")), band: 0, percussive: true },
    { name: "snare", samples: render(rate, seconds, hitsOf("snare")), band: 1, percussive: true },
    { name: "hi-hat", samples: render(rate, seconds, hitsOf("hihat")), band: 2, percussive: true },
    { name: "clicks", samples: clicks, band: null, percussive: true },
    { name: "held tone", samples: render(rate, seconds, [{ kind: "tone", time: 0 }]), band: 1, percussive: false },
  ];
  for (const c of cases) {
    await t.test(c.name, () => {
      const s = percussionSpectrum(c.samples, rate);
      assert.equal(s.frames, Math.floor((rate * seconds - 1024) / 256));
      assert.equal(s.percussiveness >= 0.27, c.percussive, `percussiveness ${s.percussiveness}`);
      if (c.band === null) return;
      const energy = s.bands.map((band) => band.reduce((sum, v) => sum + v, 0));
      assert.equal(energy.indexOf(Math.max(...energy)), c.band);
    });
  }

  const frameCounts = [1023, 1024, 1279, 1280].map((n) => percussionSpectrum(new Float32Array(n), rate).frames);
  assert.deepEqual(frameCounts, [0, 0, 0, 1]);
  assert.equal(percussionSpectrum(new Float32Array(4096), rate).percussiveness, 0);
});
