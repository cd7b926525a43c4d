"use strict";
// The analyser panel's sound work without a browser: labels of imported sounds, cuts, the WAV writer, the
// synthesised groove, file names, and the checks a link passes before it is fetched.
const test = require("node:test");
const assert = require("node:assert/strict");
const { loadPageScripts } = require("./support/pageRig");

const page = loadPageScripts(["analyser_audio.js", "analyser_link.js"], { globals: { Blob, URL } });
const { classification, cutAudio, wavBytes, renderDetectedBeat, monoAudio, filename, derivedName, readable, checkedAudioLink } = page.context;

function noiseSource(seed) {
  return () => ((seed = (seed * 1664525 + 1013904223) >>> 0) / 2 ** 32) * 2 - 1;
}

function sound(rate, seconds, at) {
  const data = new Float32Array(Math.round(rate * seconds));
  const noise = noiseSource(5);
  for (let i = 0; i < data.length; i++) data[i] = at(i / rate, noise);
  return monoAudio(rate, data);
}

test("imported sounds are labelled by the band that holds their energy", () => {
  const cases = [
    ["kick", (t) => Math.sin(2 * Math.PI * 55 * t) * Math.exp(-8 * t)],
    ["hihat", (t, noise) => (Math.sin(2 * Math.PI * 4000 * t) + 0.2 * noise()) * Math.exp(-30 * t)],
    ["snare", (t) => Math.sin(2 * Math.PI * 700 * t) * Math.exp(-12 * t)],
  ];
  for (const rate of [44100, 48000, 22050]) {
    for (const [kind, at] of cases) {
      const label = classification(sound(rate, 0.5, at));
      assert.equal(label.kind, kind, rate + " Hz " + kind);
      assert.ok(label.confidence >= 50 && label.confidence <= 90, String(label.confidence));
    }
  }
  // Silence has no band that stands out.
  assert.deepEqual({ ...classification(sound(44100, 0.2, () => 0)) }, { kind: "perc", confidence: 50 });
});

test("the WAV writer: header, clamped 16-bit samples, up to two channels, length in whole frames", () => {
  const left = Float32Array.from([0, 0.5, -0.5, 1, -1, 2, -2]);
  const right = Float32Array.from([0.25, 0, 0, 0, 0, 0, 0]);
  const stereo = { sampleRate: 8000, numberOfChannels: 3, length: 7, duration: 7 / 8000, getChannelData: (c) => [left, right, left][c] };
  const bytes = Buffer.from(wavBytes(stereo, 1));
  assert.deepEqual(
    [bytes.toString("ascii", 0, 4), bytes.readUInt32LE(4), bytes.toString("ascii", 8, 16), bytes.readUInt32LE(16), bytes.readUInt16LE(20)],
    ["RIFF", 36 + 28, "WAVEfmt ", 16, 1]
  );
  assert.deepEqual(
    [bytes.readUInt16LE(22), bytes.readUInt32LE(24), bytes.readUInt32LE(28), bytes.readUInt16LE(32), bytes.readUInt16LE(34)],
    [2, 8000, 32000, 4, 16]
  );
  assert.deepEqual([bytes.toString("ascii", 36, 40), bytes.readUInt32LE(40), bytes.length], ["data", 28, 44 + 28]);
  const samples = [];
  for (let i = 44; i < bytes.length; i += 2) samples.push(bytes.readInt16LE(i));
  assert.deepEqual(samples, [0, 8192, 16384, 0, -16384, 0, 32767, 0, -32768, 0, 32767, 0, -32768, 0]);

  // A length of frames / rate keeps its last frame; a shorter one is cut to whole frames.
  const mono = monoAudio(44100, new Float32Array(18522));
  assert.equal(wavBytes(mono, 18522 / 44100).length, 44 + 2 * 18522);
  assert.equal(wavBytes(mono, 0.1).length, 44 + 2 * 4410);
});

test("cuts: detected hits start 21 ms early and decay, manual cuts start on time; both peak at 0.82", () => {
  const rate = 44100;
  // A click at 1.000 s in two seconds of quiet noise.
  const audio = sound(rate, 2, (t, noise) => 0.001 * noise());
  audio.getChannelData(0)[rate] = 0.9;
  const peakAt = (cut) => cut.getChannelData(0).reduce((best, v, i, all) => (Math.abs(v) > Math.abs(all[best]) ? i : best), 0);
  const peak = (cut) => Math.max(...cut.getChannelData(0).map(Math.abs));

  // candidate, length in samples, click position in the cut (samples), allowed drift, peak. The low band
  // keeps little of a click: its gain stops at 5.
  const cases = [
    [{ time: 1, kind: "kick" }, Math.round(0.42 * rate), Math.round(0.021 * rate), 200, (p) => p < 0.82 && p > 0.1],
    [{ time: 1, kind: "hihat" }, Math.round(0.17 * rate), Math.round(0.021 * rate), 3, (p) => Math.abs(p - 0.82) < 1e-6],
    [{ time: 0.99, kind: "original", seconds: 0.35, manual: true }, Math.round(0.35 * rate), Math.round(0.01 * rate), 1, (p) => Math.abs(p - 0.82) < 1e-6],
  ];
  for (const [candidate, length, clickAt, drift, level] of cases) {
    const cut = cutAudio(audio, candidate);
    assert.equal(cut.length, length, candidate.kind);
    assert.ok(Math.abs(peakAt(cut) - clickAt) <= drift, candidate.kind + " peak at " + peakAt(cut));
    assert.ok(level(peak(cut)), candidate.kind + " peak " + peak(cut));
  }
  // The end of the audio leaves what is there; fewer than 128 samples is refused.
  assert.equal(cutAudio(audio, { time: 1.9, kind: "original", seconds: 2.5, manual: true }).length, Math.round(0.1 * rate));
  assert.throws(() => cutAudio(audio, { time: 1.999, kind: "original", seconds: 0.35, manual: true }), { message: "Fragmento demasiado corto" });
});

test("the synthesised groove: two bars at the tempo, the same file at every render, loud patterns scaled to 0.89", () => {
  const hits = (steps, velocity) => steps.map((step) => ({ step, velocity }));
  const result = {
    bpm: 120,
    tracks: [
      { kind: "kick", hits: hits([0, 8, 16, 24], 127) },
      { kind: "snare", hits: hits([0, 4, 8, 12, 16, 20, 24, 28], 127) },
      { kind: "hihat", hits: hits([0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30], 100) },
    ],
  };
  const first = renderDetectedBeat(result);
  assert.deepEqual([first.sampleRate, first.length], [22050, Math.round(4 * 22050)]);
  assert.deepEqual(first.getChannelData(0), renderDetectedBeat(result).getChannelData(0));
  const level = (audio) => Math.max(...audio.getChannelData(0).map(Math.abs));
  assert.ok(Math.abs(level(first) - 0.89) < 1e-6, String(level(first)));

  // A quiet hit keeps its level; it sounds where its step falls (step 8 of 32 at 100 bpm: 1.2 s).
  const quiet = renderDetectedBeat({ bpm: 100, tracks: [{ kind: "hihat", hits: [{ step: 8, velocity: 40 }] }] });
  assert.equal(quiet.length, Math.round(4.8 * 22050));
  const samples = quiet.getChannelData(0);
  assert.equal(samples.findIndex((v) => v !== 0), Math.round(1.2 * 22050) + 0);
  assert.ok(level(quiet) <= 0.26 * (40 / 127) + 1e-9);
});

test("file names: cleaned, cut to 70 characters, and a suffix always survives the cut", () => {
  const cases = [
    ["", "muestra"],
    ["Mi golpe ñandú-1.wav", "Mi golpe ñandú-1.wav"],
    ['a<b>&"c\'/\\:é😀.wav', "a_b___c____é_.wav"],
    ["x".repeat(90), "x".repeat(70)],
  ];
  for (const [name, cleaned] of cases) assert.equal(filename(name), cleaned, name);

  const long = "Grabación de ensayo ".repeat(6) + ".mp3";
  const json = derivedName(long, "_ritmo.json");
  assert.equal(json.length, 70);
  assert.ok(json.endsWith("_ritmo.json"));
  assert.equal(filename(json), json);
  assert.equal(derivedName("groove.v2.wav", "_loop_100bpm.wav"), "groove.v2_loop_100bpm.wav");
  assert.equal(derivedName("", "_kick.wav"), "muestra_kick.wav");

  assert.deepEqual([readable(1048576), readable(1048575), readable(1536), readable(0)], ["1.0 MB", "1024 KB", "2 KB", "0 KB"]);
});

test("links: each check refuses with its own sentence, in order", () => {
  const STREAMING = "Ese enlace es una página/streaming, no un archivo de audio directo. Descarga legalmente tu archivo y súbelo aquí.";
  const EXTENSION = "Usa una URL directa a .wav, .mp3, .ogg, .flac o .m4a. Si el servidor bloquea CORS, sube el archivo manualmente.";
  const cases = [
    ["   ", "Pega el enlace directo al archivo de audio."],
    ["ejemplo.com/a.wav", "Enlace inválido. Debe comenzar con https://"],
    ["http://ejemplo.com/a.wav", "Por seguridad, se necesita enlace HTTPS."],
    ["https://www.YouTube.com/watch?v=a.mp3", STREAMING],
    ["https://youtu.be/abc.wav", STREAMING],
    ["https://open.spotify.com/track/x.mp3", STREAMING],
    ["https://soundcloud.com/a/b.mp3", STREAMING],
    ["https://www.deezer.com/track/1.flac", STREAMING],
    ["https://listen.tidal.com/a.wav", STREAMING],
    ["https://ejemplo.com/pagina.html", EXTENSION],
    ["https://ejemplo.com/a.wave", EXTENSION],
    ["https://ejemplo.com/a.mp3#x.html", null],
    ["https://ejemplo.com/descarga?archivo=ritmo.MP3", null],
    ["https://ejemplo.com/a.aiff?token=1", null],
    [" https://ejemplo.com/sin%20nombre.ogg ", null],
  ];
  for (const [text, refusal] of cases) {
    if (refusal) assert.throws(() => checkedAudioLink(text), { message: refusal }, text);
    else assert.doesNotThrow(() => checkedAudioLink(text), text);
  }
});
