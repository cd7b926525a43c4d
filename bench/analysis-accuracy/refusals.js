"use strict";
// The refusal set, made when the benchmark runs: speech from espeak-ng (Spanish and English, several voices),
// speech over strings and over piano, sung vowels, organ chord progressions and other held General MIDI
// instruments played by fluidsynth, and organ chords held one, two or four beats played on every General MIDI
// soundfont the benchmark has, none of which strict mode may take for drums; and drums of the written
// corpus under a band (piano, bass, organ) at several levels, which it must take where the drums lead. Sources
// are made once into build/analysis-corpus/refusals/; mixes are made in memory.

const fs = require("node:fs");
const path = require("node:path");

const root = path.resolve(__dirname, "../..");
const { runTool } = require("./tool");
const { midiFile } = require(path.join(root, "tests/page/support/midiFile"));
const { seededRandom } = require(path.join(root, "tests/page/support/drumGrooves"));

const SOUNDFONT = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
// The General MIDI soundfonts the organ chords are played on (a missing one is left out): Debian's
// fluid-soundfont-gm, timgm6mb-soundfont, fluidr3mono-gm-soundfont, musescore-general-soundfont-small and
// opl3-soundfont (an FM chip's organs, no samples).
const ORGAN_SOUNDFONTS = [
  ["FluidR3", "/usr/share/sounds/sf2/FluidR3_GM.sf2"],
  ["TimGM6mb", "/usr/share/sounds/sf2/TimGM6mb.sf2"],
  ["FluidR3Mono", "/usr/share/sounds/sf3/FluidR3Mono_GM.sf3"],
  ["MuseScoreLite", "/usr/share/sounds/sf3/MuseScore_General_Lite.sf3"],
  ["OPL3", "/usr/share/sounds/sf2/OPL-3_FM_128M.sf2"],
];
const RATE = 44100;
const SECONDS = 50;

const SPANISH =
  "En un lugar de la Mancha, de cuyo nombre no quiero acordarme, no ha mucho tiempo que vivía un hidalgo de los de " +
  "lanza en astillero, adarga antigua, rocín flaco y galgo corredor. Una olla de algo más vaca que carnero, salpicón " +
  "las más noches, duelos y quebrantos los sábados, lentejas los viernes, algún palomino de añadidura los domingos, " +
  "consumían las tres partes de su hacienda. El resto della concluían sayo de velarte, calzas de velludo para las " +
  "fiestas con sus pantuflos de lo mismo, y los días de entre semana se honraba con su vellorí de lo más fino. Tenía " +
  "en su casa una ama que pasaba de los cuarenta, y una sobrina que no llegaba a los veinte, y un mozo de campo y " +
  "plaza, que así ensillaba el rocín como tomaba la podadera. Frisaba la edad de nuestro hidalgo con los cincuenta " +
  "años; era de complexión recia, seco de carnes, enjuto de rostro, gran madrugador y amigo de la caza.";
const ENGLISH =
  "It was the best of times, it was the worst of times, it was the age of wisdom, it was the age of foolishness, it " +
  "was the epoch of belief, it was the epoch of incredulity, it was the season of Light, it was the season of " +
  "Darkness, it was the spring of hope, it was the winter of despair, we had everything before us, we had nothing " +
  "before us, we were all going direct to Heaven, we were all going direct the other way. In short, the period was " +
  "so far like the present period, that some of its noisiest authorities insisted on its being received, for good " +
  "or for evil, in the superlative degree of comparison only. There were a king with a large jaw and a queen with a " +
  "plain face, on the throne of England; there were a king with a large jaw and a queen with a fair face, on the " +
  "throne of France.";

// [name, espeak-ng voice, words per minute, text]
const VOICES = [
  ["speech-es", "es", 150, SPANISH],
  ["speech-es-f", "es+f3", 170, SPANISH],
  ["speech-es-419", "es-419+m3", 140, SPANISH],
  ["speech-en", "en", 160, ENGLISH],
  ["speech-en-us-f", "en-us+f2", 175, ENGLISH],
];

// A chord progression (I vi IV V in C, a bar each) and its bass, at 100 bpm unless told.
const CHORDS = [
  [60, 64, 67],
  [57, 60, 64],
  [53, 57, 60],
  [55, 59, 62],
];

// Notes of one instrument over the progression: "held" (a chord a bar), "halves" (a chord every two beats),
// "stabs" (a chord on every beat, short), "melody" (a line of eighths and quarters over the chords), "bass"
// (roots on eighths).
function partNotes(style, bpm, channel, seed) {
  const beat = 60 / bpm;
  const random = seededRandom(seed);
  const notes = [];
  for (let bar = 0; 4 * bar * beat < SECONDS; ++bar) {
    const chord = CHORDS[bar % CHORDS.length];
    const at = 4 * bar * beat;
    const velocity = () => 70 + Math.round(30 * random());
    if (style === "held") for (const note of chord) notes.push({ time: at, note, velocity: velocity(), length: 4 * beat - 0.02, channel });
    if (style === "halves")
      for (let h = 0; h < 2; ++h) for (const note of chord) notes.push({ time: at + 2 * h * beat, note: note + (h ? 12 : 0), velocity: velocity(), length: 2 * beat - 0.02, channel });
    if (style === "stabs")
      for (let b = 0; b < 4; ++b) for (const note of chord) notes.push({ time: at + b * beat, note, velocity: velocity(), length: 0.6 * beat, channel });
    if (style === "bass") for (let e = 0; e < 8; ++e) notes.push({ time: at + (e * beat) / 2, note: chord[0] - 24, velocity: velocity(), length: 0.45 * beat, channel });
    if (style === "melody") {
      for (let t = 0; t < 4 * beat - 1e-6; ) {
        const length = random() < 0.5 ? beat / 2 : beat;
        notes.push({ time: at + t, note: chord[Math.floor(random() * 3)] + 12, velocity: velocity(), length: length - 0.01, channel });
        t += length;
      }
    }
  }
  return notes;
}

// [name, parts: [program, style], bpm]: instruments that hold their tones.
const INSTRUMENTS = [
  ["organ-drawbar", [[16, "halves"]], 100],
  ["organ-percussive", [[17, "stabs"]], 120],
  ["organ-rock", [[18, "stabs"], [18, "melody"]], 132],
  ["organ-church", [[19, "held"]], 80],
  ["organ-reed", [[20, "halves"]], 96],
  ["accordion", [[21, "stabs"]], 110],
  ["strings", [[48, "halves"]], 90],
  ["choir", [[52, "held"]], 80],
  ["pad", [[89, "held"]], 90],
  ["brass", [[61, "stabs"]], 116],
  ["sax", [[65, "melody"]], 100],
  ["flute", [[73, "melody"]], 100],
  ["piano", [[0, "stabs"], [0, "melody"]], 100],
  ["guitar", [[25, "stabs"]], 100],
  ["bass", [[33, "bass"]], 100],
];

// Organ chords held until the next one, a new chord every one, two or four beats, its root doubled an octave
// below (the left hand), over a progression of eight chords: [registration, program, bpm]. The drawbar organ is
// played at every chord length on every soundfont; the other registrations each at one length, another on each
// soundfont.
const ORGAN_CHORDS = [
  [60, 64, 67],
  [57, 60, 64],
  [53, 57, 60],
  [55, 59, 62],
  [52, 55, 60],
  [53, 57, 62],
  [55, 59, 65],
  [48, 55, 64],
];
const ORGAN_REGISTRATIONS = [
  ["drawbar", 16, 72],
  ["percussive", 17, 96],
  ["rock", 18, 120],
  ["church", 19, 84],
];
const CHORD_BEATS = [1, 2, 4];

function organChordNotes(bpm, beats, seed) {
  const span = (beats * 60) / bpm;
  const random = seededRandom(seed);
  const notes = [];
  for (let c = 0; c * span < SECONDS; ++c) {
    const chord = ORGAN_CHORDS[c % ORGAN_CHORDS.length];
    for (const note of [chord[0] - 12, ...chord]) notes.push({ time: c * span, note, velocity: 80 + Math.round(20 * random()), length: span - 0.02, channel: 0 });
  }
  return notes;
}

// [name, program, bpm, beats, soundfont file] of every organ chord piece.
function organPieces() {
  const pieces = [];
  ORGAN_SOUNDFONTS.forEach(([font, file], f) => {
    if (!fs.existsSync(file)) return;
    ORGAN_REGISTRATIONS.forEach(([registration, program, bpm], r) => {
      const lengths = r === 0 ? CHORD_BEATS : [CHORD_BEATS[(r + f) % CHORD_BEATS.length]];
      for (const beats of lengths) pieces.push([`organ-${registration}-${beats}b-${font}`, program, bpm, beats, file]);
    });
  });
  return pieces;
}

// The band that plays under the drums of a mix: piano stabs, bass and organ chords at the drums' tempo.
const BAND = [
  [0, "stabs"],
  [33, "bass"],
  [16, "halves"],
];

async function fluidRender(file, parts, bpm) {
  const notes = parts.flatMap(([, style], channel) => partNotes(style, bpm, channel, channel + 1));
  await midiRender(file, { bpm, notes, programs: parts.map(([program], channel) => [channel, program]) });
}

// Notes played by fluidsynth on a soundfont into a WAV file, once.
async function midiRender(file, { bpm, notes, programs }, soundfont = SOUNDFONT) {
  if (fs.existsSync(file)) return;
  const mid = file.replace(/\.wav$/, ".mid");
  fs.writeFileSync(mid, midiFile({ bpm, notes, programs }));
  await runTool("fluidsynth", ["-ni", "-q", "-g", "0.5", "-r", String(RATE), "-F", file + ".part.wav", soundfont, mid], { timeout: 300000 });
  fs.renameSync(file + ".part.wav", file);
}

async function speechRender(file, voice, speed, text) {
  if (fs.existsSync(file)) return;
  await runTool("espeak-ng", ["-v", voice, "-s", String(speed), "-w", file + ".part.wav", text]);
  fs.renameSync(file + ".part.wav", file);
}

// Mono samples at RATE of decoded audio (nearest sample; espeak-ng speaks at 22,050 Hz), SECONDS long at most,
// a shorter source repeated.
function monoAt(audio) {
  const n = RATE * SECONDS;
  const out = new Float32Array(n);
  const channels = Array.from({ length: audio.numberOfChannels }, (_, c) => audio.getChannelData(c));
  for (let i = 0; i < n; ++i) {
    const j = Math.floor((i * audio.sampleRate) / RATE) % audio.length;
    let sum = 0;
    for (const data of channels) sum += data[j];
    out[i] = sum / channels.length;
  }
  return out;
}

function rms(samples) {
  let sum = 0;
  for (const v of samples) sum += v * v;
  return Math.sqrt(sum / samples.length);
}

// A mix of a lead and a bed, the bed `db` decibels below the lead (by RMS), scaled to a peak of 0.9.
function mixOf(lead, bed, db) {
  const gain = (rms(lead) / (rms(bed) + 1e-12)) * 10 ** (-db / 20);
  const out = new Float32Array(lead.length);
  let peak = 0;
  for (let i = 0; i < out.length; ++i) {
    out[i] = lead[i] + gain * bed[i];
    peak = Math.max(peak, Math.abs(out[i]));
  }
  if (peak > 0) for (let i = 0; i < out.length; ++i) out[i] *= 0.9 / peak;
  return out;
}

const audioOf = (samples) => ({ sampleRate: RATE, numberOfChannels: 1, length: samples.length, duration: samples.length / RATE, getChannelData: () => samples });

// Sung vowels: a glottal pulse train through the formants of a, e, i, o, u, a note per syllable on a melody
// with vibrato, each note started by a consonant ("la", "ta", "sa": a voiced glide, a burst or a hiss).
function sungVowels({ low, seed, consonants }) {
  const random = seededRandom(seed);
  const out = new Float32Array(RATE * SECONDS);
  const VOWELS = [
    [800, 1200, 2500],
    [500, 1800, 2500],
    [300, 2200, 2900],
    [500, 900, 2400],
    [320, 800, 2300],
  ];
  const scale = [0, 2, 4, 5, 7, 9, 11, 12];
  let phase = 0;
  const state = VOWELS[0].map(() => ({ y1: 0, y2: 0 }));
  for (let at = 0.2 * RATE; at < out.length; ) {
    const length = Math.round((0.25 + 0.6 * random()) * RATE);
    const f0 = low * 2 ** (scale[Math.floor(random() * scale.length)] / 12);
    const vowel = VOWELS[Math.floor(random() * VOWELS.length)];
    const consonant = consonants[Math.floor(random() * consonants.length)];
    const filters = vowel.map((fc, j) => {
      const r = Math.exp((-Math.PI * [70, 90, 120][j]) / RATE);
      return { a: 2 * r * Math.cos((2 * Math.PI * fc) / RATE), b: r * r };
    });
    for (let i = 0; i < length && at + i < out.length; ++i) {
      const t = i / RATE;
      const f = f0 * (1 + 0.015 * Math.sin(2 * Math.PI * 5.5 * t) * Math.min(1, t / 0.2));
      phase += f / RATE;
      let source = 0;
      if (phase >= 1) {
        phase -= 1;
        source = 1;
      }
      const envelope = Math.min(1, t / 0.04) * Math.min(1, (length - i) / (0.05 * RATE));
      let noise = 0;
      if (consonant === "t" && t < 0.015) noise = (2 * random() - 1) * 0.8;
      if (consonant === "s" && t < 0.09) noise = (2 * random() - 1) * 0.15;
      const voiced = consonant === "s" && t < 0.09 ? 0 : source * envelope;
      let y = 0;
      filters.forEach((flt, j) => {
        const v = voiced + flt.a * state[j].y1 - flt.b * state[j].y2;
        state[j].y2 = state[j].y1;
        state[j].y1 = v;
        y += v * [1, 0.6, 0.3][j];
      });
      out[at + i] = 0.02 * y + noise * 0.3;
    }
    at += length + Math.round(0.03 * RATE * random());
  }
  return out;
}

// Each entry {name, kind ("speech", "sung", "organ", "held", "mix"), audio, and for a mix: drums (a written
// corpus entry), db (the band's level below the drums)}.
async function prepareRefusals(cacheDir, written, readWav, { log = () => {} } = {}) {
  for (const tool of ["/usr/bin/fluidsynth", "/usr/bin/espeak-ng"])
    if (!fs.existsSync(tool)) throw new Error(`${tool} is missing: install Debian's fluidsynth, fluid-soundfont-gm and espeak-ng`);
  const dir = path.join(cacheDir, "refusals");
  fs.mkdirSync(dir, { recursive: true });
  const file = (name) => path.join(dir, name + ".wav");
  const entries = [];
  log("making the refusal set");
  for (const [name, voice, speed, text] of VOICES) {
    await speechRender(file(name), voice, speed, text);
    entries.push({ name, kind: "speech", audio: audioOf(monoAt(readWav(file(name)))) });
  }
  for (const [name, parts, bpm] of INSTRUMENTS) {
    await fluidRender(file(name), parts, bpm);
    entries.push({ name, kind: name.startsWith("organ") ? "organ" : "held", audio: audioOf(monoAt(readWav(file(name)))) });
  }
  for (const [name, program, bpm, beats, soundfont] of organPieces()) {
    await midiRender(file(name), { bpm, notes: organChordNotes(bpm, beats, program + beats), programs: [[0, program]] }, soundfont);
    entries.push({ name, kind: "organ", audio: audioOf(monoAt(readWav(file(name)))) });
  }
  const speech = (name) => entries.find((e) => e.name === name).audio.getChannelData(0);
  const bed = (name) => entries.find((e) => e.name === name).audio.getChannelData(0);
  for (const [voice, under, db] of [
    ["speech-es", "strings", 6],
    ["speech-en", "strings", 3],
    ["speech-es-f", "piano", 6],
    ["speech-en-us-f", "piano", 3],
  ])
    entries.push({ name: `${voice}-over-${under}`, kind: "speech", audio: audioOf(mixOf(speech(voice), bed(under), db)) });
  entries.push({ name: "sung-low-la", kind: "sung", audio: audioOf(sungVowels({ low: 110, seed: 3, consonants: ["l", "l", "t"] })) });
  entries.push({ name: "sung-high-sa", kind: "sung", audio: audioOf(sungVowels({ low: 262, seed: 5, consonants: ["l", "s", "t", "m"] })) });
  entries.push({ name: "sung-legato", kind: "sung", audio: audioOf(sungVowels({ low: 196, seed: 9, consonants: ["m"] })) });

  // Drums under a band at their tempo.
  for (const drumsName of ["rock-128", "funk-96", "jazz-150", "halftime-142", "house-124", "onedrop-78"]) {
    const drums = written.find((e) => e.name.startsWith(drumsName + "-"));
    if (!drums) continue;
    const band = file(`band-${drums.bpm}`);
    await fluidRender(band, BAND, drums.bpm);
    const drumSamples = monoAt(readWav(drums.wav));
    const bandSamples = monoAt(readWav(band));
    for (const db of [6, 0, -6, -12])
      entries.push({ name: `${drums.name}+band${db >= 0 ? "-" : "+"}${Math.abs(db)}dB`, kind: "mix", drums, db, audio: audioOf(mixOf(drumSamples, bandSamples, db)) });
  }
  return entries;
}

module.exports = { prepareRefusals };
