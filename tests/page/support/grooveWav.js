"use strict";
// WAV files made at test time: a kick / snare / closed-hat groove at a given tempo, and a short thump.

function wavOf(samples, rate) {
  const out = Buffer.alloc(44 + samples.length * 2);
  out.write("RIFF", 0, "ascii");
  out.writeUInt32LE(36 + samples.length * 2, 4);
  out.write("WAVEfmt ", 8, "ascii");
  out.writeUInt32LE(16, 16);
  out.writeUInt16LE(1, 20);
  out.writeUInt16LE(1, 22);
  out.writeUInt32LE(rate, 24);
  out.writeUInt32LE(rate * 2, 28);
  out.writeUInt16LE(2, 32);
  out.writeUInt16LE(16, 34);
  out.write("data", 36, "ascii");
  out.writeUInt32LE(samples.length * 2, 40);
  for (let i = 0; i < samples.length; i++) out.writeInt16LE(Math.round(32767 * Math.max(-1, Math.min(1, samples[i]))), 44 + 2 * i);
  return out;
}

// Kick on every half bar, snare between, closed hat on every eighth; the first sixteenth at 0.5 s. The level
// keeps overlapping hits below full scale.
function grooveSamples({ bpm = 100, seconds = 17, rate = 44100, level = 0.45 } = {}) {
  const data = new Float32Array(rate * seconds);
  let seed = 11;
  const noise = () => ((seed = (seed * 1664525 + 1013904223) >>> 0) / 2 ** 32) * 2 - 1;
  const voices = {
    kick: [0.3, (t) => Math.sin(2 * Math.PI * 60 * t) * Math.exp(-25 * t)],
    snare: [0.2, (t) => Math.sin(2 * Math.PI * 700 * t) * Math.exp(-30 * t) + 0.3 * noise() * Math.exp(-40 * t)],
    hihat: [0.06, (t) => 0.25 * (noise() - noise()) * Math.exp(-60 * t)],
  };
  const step = 60 / bpm / 4;
  for (let k = 0; 0.5 + k * step < seconds - 0.3; ++k) {
    const kinds = [k % 8 === 0 && "kick", k % 8 === 4 && "snare", k % 2 === 0 && "hihat"].filter(Boolean);
    for (const kind of kinds) {
      const [length, at] = voices[kind];
      const first = Math.round((0.5 + k * step) * rate);
      for (let i = first; i < first + length * rate; ++i) data[i] += level * at((i - first) / rate);
    }
  }
  return data;
}

function grooveWav(options = {}) {
  return wavOf(grooveSamples(options), options.rate || 44100);
}

function thumpWav(frames = 8000, rate = 44100) {
  const data = new Float32Array(frames);
  for (let i = 0; i < frames; i++) data[i] = 0.6 * Math.sin((2 * Math.PI * 70 * i) / rate) * Math.exp(-i / 3000);
  return wavOf(data, rate);
}

// A valid WAV of exactly `bytes` bytes (an even count of at least 46), silent apart from a short thump.
function wavOfSize(bytes, rate = 44100) {
  const data = new Float32Array((bytes - 44) / 2);
  for (let i = 0; i < Math.min(data.length, 4000); i++) data[i] = 0.5 * Math.sin(i / 9) * Math.exp(-i / 1500);
  return wavOf(data, rate);
}

module.exports = { wavOf, grooveSamples, grooveWav, thumpWav, wavOfSize };
