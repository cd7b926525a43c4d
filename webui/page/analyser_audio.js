// Sound work of the percussion analyser panel, kept free of the page so that it runs anywhere: the label
// of an imported sound, one-shot cuts of the analysed audio, the 16-bit WAV writer, the synthesised groove
// of a detected pattern, and the names and sizes the panel shows.
// Audio arguments are decoded audio as the web platform delivers it, or any object with the same members
// (sampleRate, numberOfChannels, length, duration, getChannelData); `monoAudio` makes such an object.
// Classic script: its top-level functions are page globals.
"use strict";

const FILE_NAME_LIMIT = 70;
const GROOVE_RATE = 22050;
const GROOVE_SEED = 0x2f137ab;
// Length of a detected cut, in seconds, by kind.
const CUT_SECONDS = { kick: 0.42, snare: 0.27, hihat: 0.17 };
const CUT_PRE_ROLL = 0.021;

function monoAudio(sampleRate, data) {
  return {
    sampleRate,
    numberOfChannels: 1,
    length: data.length,
    duration: data.length / sampleRate,
    getChannelData: () => data,
  };
}

// Coefficient of a one-pole low-pass filter at fc Hz.
function onePole(fc, rate) {
  return 1 - Math.exp((-2 * Math.PI * fc) / rate);
}

// Mean of the first one or two channels at sample i.
function monoReader(audio) {
  const channels = [];
  for (let c = 0; c < Math.min(2, audio.numberOfChannels); ++c) channels.push(audio.getChannelData(c));
  if (channels.length === 1) return (i) => channels[0][i];
  return (i) => (channels[0][i] + channels[1][i]) / 2;
}

// Word for a kind of hit.
function stepClass(kind) {
  if (kind === "kick") return "Bombo";
  if (kind === "snare") return "Caja";
  if (kind === "hihat") return "Charles / shaker";
  return "Percusión";
}

// Label of a sound from the energy shares of three bands of its first channel (at most 22,050 values after
// decimation to about 11 kHz): {kind: "kick" | "snare" | "hihat" | "perc", confidence: 50..90}.
function classification(audio) {
  const s = Math.max(1, Math.floor(audio.sampleRate / 11025));
  const r = audio.sampleRate / s;
  const channel = audio.getChannelData(0);
  const count = Math.min(Math.floor(audio.length / s), 22050);
  const aLow = onePole(160, r);
  const aHigh = onePole(1800, r);
  let ll = 0;
  let hh = 0;
  let low = 0;
  let mid = 0;
  let high = 0;
  for (let i = 0; i < count; ++i) {
    const x = channel[i * s];
    ll += aLow * (x - ll);
    hh += aHigh * (x - hh);
    low += ll * ll;
    mid += (hh - ll) * (hh - ll);
    high += (x - hh) * (x - hh);
  }
  const total = low + mid + high + 1e-12;
  const c = low / total;
  const sn = mid / total;
  const hi = high / total;
  let kind = "perc";
  if (c > 0.47) kind = "kick";
  else if (hi > 0.43) kind = "hihat";
  else if (sn > 0.37) kind = "snare";
  return { kind, confidence: Math.min(90, Math.round(50 + 45 * Math.max(c, sn, hi))) };
}

// A one-shot cut of the audio at `time` seconds, filtered for its kind ("original", "kick", "snare",
// "hihat") and normalised; mono at the audio's rate. A manual cut starts exactly at the time and fades out
// in 18 ms; a detected one starts 21 ms early and decays over its whole length.
function cutAudio(audio, { time, kind, seconds, manual }) {
  const rate = audio.sampleRate;
  const length = seconds !== undefined ? seconds : CUT_SECONDS[kind] || CUT_SECONDS.snare;
  const first = Math.max(0, Math.floor((time - (manual ? 0 : CUT_PRE_ROLL)) * rate));
  const n = Math.min(audio.length - first, Math.round(length * rate));
  if (!(n >= 128)) throw new Error("Fragmento demasiado corto");

  const read = monoReader(audio);
  const aLow = onePole(330, rate);
  const aSub = onePole(35, rate);
  const aHigh = onePole(1600, rate);
  const aBase = onePole(150, rate);
  const attack = 0.003 * rate;
  const release = 0.018 * rate;
  const decayPower = kind === "kick" ? 2.7 : 2.1;
  const out = new Float32Array(n);
  let low = 0;
  let sub = 0;
  let hiLow = 0;
  let snBase = 0;
  let peak = 0;
  for (let i = 0; i < n; ++i) {
    const x = read(first + i);
    low += aLow * (x - low);
    sub += aSub * (low - sub);
    hiLow += aHigh * (x - hiLow);
    snBase += aBase * (x - snBase);
    let y = x;
    if (kind === "kick") y = low - sub;
    else if (kind === "hihat") y = x - hiLow;
    else if (kind === "snare") y = x - snBase;
    const fadeIn = Math.min(1, i / attack);
    const fadeOut = manual ? Math.min(1, (n - i) / release) : Math.max(0, 1 - i / n) ** decayPower;
    out[i] = y * fadeIn * fadeOut;
    peak = Math.max(peak, Math.abs(out[i]));
  }
  const gain = peak > 0 ? Math.min(5, 0.82 / peak) : 0.82;
  for (let i = 0; i < n; ++i) out[i] *= gain;
  return monoAudio(rate, out);
}

// The first `seconds` of the audio as a 16-bit PCM WAV file (up to two channels, at the audio's rate).
function wavBytes(audio, seconds) {
  const rate = audio.sampleRate;
  // The small allowance keeps a length given as frames / rate from losing its last frame to rounding.
  const frames = Math.max(0, Math.min(Math.floor(seconds * rate + 1e-6), audio.length));
  const channels = Math.min(audio.numberOfChannels, 2);
  const dataSize = frames * channels * 2;
  const bytes = new Uint8Array(44 + dataSize);
  const view = new DataView(bytes.buffer);
  const text = (offset, value) => {
    for (let i = 0; i < value.length; ++i) bytes[offset + i] = value.charCodeAt(i);
  };
  text(0, "RIFF");
  view.setUint32(4, 36 + dataSize, true);
  text(8, "WAVE");
  text(12, "fmt ");
  view.setUint32(16, 16, true);
  view.setUint16(20, 1, true);
  view.setUint16(22, channels, true);
  view.setUint32(24, rate, true);
  view.setUint32(28, rate * channels * 2, true);
  view.setUint16(32, channels * 2, true);
  view.setUint16(34, 16, true);
  text(36, "data");
  view.setUint32(40, dataSize, true);
  const data = [];
  for (let c = 0; c < channels; ++c) data.push(audio.getChannelData(c));
  let offset = 44;
  for (let i = 0; i < frames; ++i) {
    for (let c = 0; c < channels; ++c) {
      const v = Math.max(-1, Math.min(1, data[c][i] || 0));
      view.setInt16(offset, Math.round(v < 0 ? v * 32768 : v * 32767), true);
      offset += 2;
    }
  }
  return bytes;
}

function wavEncode(audio, seconds) {
  return new Blob([wavBytes(audio, seconds)], { type: "audio/wav" });
}

// Two bars of the detected pattern played by three synthesised voices, 22,050 Hz mono. The noise restarts
// from the same seed at every render, so one pattern always gives the same file.
function renderDetectedBeat(result) {
  const duration = 480 / result.bpm;
  const n = Math.round(duration * GROOVE_RATE);
  const out = new Float32Array(n);
  let seed = GROOVE_SEED;
  const noise = () => {
    seed = (Math.imul(seed, 1664525) + 1013904223) >>> 0;
    return (seed / 2 ** 32) * 2 - 1;
  };
  const voices = {
    kick: [0.35, (t) => Math.sin(2 * Math.PI * (57 * t + (100 * (1 - Math.exp(-27 * t))) / 27)) * Math.exp(-18 * t) * 0.66],
    snare: [0.21, (t) => (0.72 * noise() + 0.18 * Math.sin(2 * Math.PI * 180 * t)) * Math.exp(-26 * t) * 0.47],
    hihat: [0.1, (t) => noise() * Math.exp(-40 * t) * 0.26],
  };
  for (const track of result.tracks || []) {
    const voice = voices[track && track.kind];
    if (!voice) continue;
    const [seconds, at] = voice;
    for (const hit of track.hits || []) {
      const first = Math.round((hit.step / 32) * duration * GROOVE_RATE);
      if (!(first >= 0 && first < n)) continue;
      const velocity = Number.isFinite(hit.velocity) ? hit.velocity : 90;
      const amplitude = Math.min(1, velocity / 127);
      const count = Math.min(n - first, Math.ceil(GROOVE_RATE * seconds));
      for (let i = 0; i < count; ++i) out[first + i] += at(i / GROOVE_RATE) * amplitude;
    }
  }
  let peak = 0;
  for (const v of out) peak = Math.max(peak, Math.abs(v));
  if (peak > 0.9) for (let i = 0; i < n; ++i) out[i] *= 0.89 / peak;
  return monoAudio(GROOVE_RATE, out);
}

// ---------------------------------------------------------------------------------------------------
// Names and sizes

// A name fit for a file: ASCII letters and digits, Spanish accented vowels and ñ, "_", "-", "." and
// spaces stay; everything else becomes "_"; at most 70 characters; "muestra" when empty.
function filename(name) {
  const text = String(name === undefined || name === null ? "" : name);
  if (!text) return "muestra";
  return text.replace(/[^A-Za-z0-9áéíóúñÁÉÍÓÚÑ_\-. ]/gu, "_").slice(0, FILE_NAME_LIMIT);
}

function withoutExtension(name) {
  const text = String(name || "");
  const point = text.lastIndexOf(".");
  return point >= 0 ? text.slice(0, point) : text;
}

// A file name made from a source name and a suffix of safe characters: the cleaned source name without
// its extension is cut first, so that the suffix (and the extension in it) always survives the limit.
function derivedName(source, suffix) {
  return filename(withoutExtension(source)).slice(0, Math.max(0, FILE_NAME_LIMIT - suffix.length)) + suffix;
}

function readable(bytes) {
  if (bytes >= 1048576) return (bytes / 1048576).toFixed(1) + " MB";
  return Math.round(bytes / 1024) + " KB";
}
