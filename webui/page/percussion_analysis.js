// Percussion analysis: tempo, 32-step kick/snare/hi-hat tracks and cut candidates from decoded audio.
// A spectral heuristic, not a trained model: the section is reduced to 11,025 Hz mono, a short-time
// Fourier transform is weighted toward short broadband events (a light harmonic/percussive split), three
// bands are searched for attacks, the tempo comes from the intervals between the strongest attacks and the
// hits land on a sixteenth grid found by a phase search. Runs synchronously and keeps no state between
// calls; failures throw an Error whose message is the sentence the analyser panel shows.
// Classic script: its top-level functions are page globals.
"use strict";

const ANALYSIS_RATE = 11025;
const ANALYSIS_WINDOW = 1024;
const ANALYSIS_HOP = 256;
const ANALYSIS_BINS = ANALYSIS_WINDOW / 2;
const ANALYSIS_KINDS = ["kick", "snare", "hihat"];
const TEMPO_MIN = 65;
const TEMPO_MAX = 180;
// Of tempi a factor of 2 apart, those whose beat is at least this salient as the chosen one's fit alike.
const TEMPO_ALIKE = 0.8;
const ANALYSIS_METHOD = "análisis espectral percutivo con supresión armónica (no IA de separación)";

const ANALYSIS_ERRORS = {
  tooShort: "El tramo seleccionado es demasiado corto",
  harmonic:
    "Predomina material armónico o vocal; no encuentro percusión separable con suficiente seguridad. " +
    "Exporta DRUMS desde tu DAW o desactiva el modo estricto para revisar una propuesta.",
  fewTransients: "No hay transitorios suficientes en ese tramo. Prueba otra parte de la canción.",
  noEvidence:
    "No hay evidencia suficiente para crear ruedas fiables; he evitado convertir voz o melodía en batería. " +
    "Usa una pista DRUMS sin voz o revisa otro tramo.",
};

// Threshold factors: strict mode asks more of an attack so that voice and melody do not become drums.
const ANALYSIS_FACTORS = {
  strict: { q75: 0.82, q95: 0.32, max: 0.105, floor: 1.55, peak: 0.11 },
  relaxed: { q75: 0.55, q95: 0.19, max: 0.075, floor: 1.24, peak: 0.065 },
  faint: { q75: 0.15, q95: 0.05, max: 0.015, floor: 0.8, peak: 0.015 },
};

// Lane instrument for a detected kind.
function defaultInst(kind) {
  if (kind === "kick" || kind === "snare" || kind === "hihat") return kind;
  if (kind === "perc") return "congahigh";
  return "shaker";
}

// Element at index floor((n - 1) q) of the ascending values; 0 for none.
function percentile(values, q) {
  const n = values.length;
  if (n === 0) return 0;
  const sorted = Float64Array.from(values).sort();
  return sorted[Math.min(n - 1, Math.floor((n - 1) * q))];
}

function analysisLimit(v, lo, hi) {
  return Math.max(lo, Math.min(hi, v));
}

// Start and length of the analysed section, in seconds; at least 3 s asked, at most 45 s, never past the end.
function analysisSection(audio, start, duration) {
  const from = analysisLimit(start, 0, audio.duration - 0.25);
  const seconds = Math.min(Math.max(3, duration), 45, audio.duration - from);
  if (!(seconds >= 0.5)) throw new Error(ANALYSIS_ERRORS.tooShort);
  return { start: from, seconds };
}

// Nearest-sample reduction to 11,025 Hz mono (mean of the first two channels). The attack search only looks at
// band energies, so it does without interpolation or an anti-alias filter.
function resampleForAnalysis(audio, start, seconds) {
  const n = Math.floor(seconds * ANALYSIS_RATE);
  const out = new Float32Array(n);
  const rate = audio.sampleRate;
  const channelCount = Math.min(2, audio.numberOfChannels);
  const channels = [];
  for (let c = 0; c < channelCount; ++c) channels.push(audio.getChannelData(c));
  if (channelCount === 0) return out;
  const startSample = Math.floor(start * rate);
  const lastOffset = audio.length - startSample - 1;
  for (let i = 0; i < n; ++i) {
    const index = startSample + Math.min(lastOffset, Math.floor((i * rate) / ANALYSIS_RATE));
    let sum = 0;
    for (const data of channels) sum += data[index] || 0;
    out[i] = sum / channelCount;
  }
  return out;
}

// In-place iterative radix-2 FFT of re/im (length a power of two).
function analysisFft(re, im, cosTable, sinTable) {
  const n = re.length;
  for (let i = 1, j = 0; i < n; ++i) {
    let bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      let t = re[i];
      re[i] = re[j];
      re[j] = t;
      t = im[i];
      im[i] = im[j];
      im[j] = t;
    }
  }
  for (let len = 2; len <= n; len <<= 1) {
    const half = len >> 1;
    const stride = n / len;
    for (let i = 0; i < n; i += len) {
      for (let k = 0; k < half; ++k) {
        const wr = cosTable[k * stride];
        const wi = -sinTable[k * stride];
        const a = i + k;
        const b = a + half;
        const tr = re[b] * wr - im[b] * wi;
        const ti = re[b] * wi + im[b] * wr;
        re[b] = re[a] - tr;
        im[b] = im[a] - ti;
        re[a] += tr;
        im[a] += ti;
      }
    }
  }
}

// Band energies per frame after percussive weighting: band 0 below 170 Hz (kick), band 1 up to 2,350 Hz
// (snare), band 2 up to 5,300 Hz (hi-hat). Each magnitude is weighted by a soft mask that favours energy
// spread across frequency (a hit) over energy held across time (a tone or a voice).
function percussionSpectrum(samples, rate) {
  const frames = Math.max(0, Math.floor((samples.length - ANALYSIS_WINDOW) / ANALYSIS_HOP));
  const bands = [new Float64Array(frames), new Float64Array(frames), new Float64Array(frames)];
  const mags = new Float32Array(frames * ANALYSIS_BINS);

  const windowShape = new Float64Array(ANALYSIS_WINDOW);
  const cosTable = new Float64Array(ANALYSIS_WINDOW / 2);
  const sinTable = new Float64Array(ANALYSIS_WINDOW / 2);
  for (let i = 0; i < ANALYSIS_WINDOW; ++i)
    windowShape[i] = 0.5 - 0.5 * Math.cos((2 * Math.PI * i) / (ANALYSIS_WINDOW - 1));
  for (let i = 0; i < ANALYSIS_WINDOW / 2; ++i) {
    cosTable[i] = Math.cos((2 * Math.PI * i) / ANALYSIS_WINDOW);
    sinTable[i] = Math.sin((2 * Math.PI * i) / ANALYSIS_WINDOW);
  }

  const re = new Float64Array(ANALYSIS_WINDOW);
  const im = new Float64Array(ANALYSIS_WINDOW);
  for (let f = 0; f < frames; ++f) {
    const offset = f * ANALYSIS_HOP;
    for (let i = 0; i < ANALYSIS_WINDOW; ++i) {
      re[i] = samples[offset + i] * windowShape[i];
      im[i] = 0;
    }
    analysisFft(re, im, cosTable, sinTable);
    const row = f * ANALYSIS_BINS;
    for (let k = 2; k < ANALYSIS_BINS; ++k) mags[row + k] = Math.hypot(re[k], im[k]);
  }

  // Neighbour indexes, clamped at the edges: nine frames around f (held energy) and nine bins around k
  // (spread energy).
  const binAround = new Int32Array(ANALYSIS_BINS * 9);
  for (let k = 0; k < ANALYSIS_BINS; ++k)
    for (let j = -4; j <= 4; ++j) binAround[k * 9 + j + 4] = analysisLimit(k + j, 2, ANALYSIS_BINS - 1);
  const rowsAround = new Int32Array(9);

  let percussiveTotal = 0;
  let harmonicTotal = 0;
  let total = 0;
  const binHz = rate / ANALYSIS_WINDOW;
  for (let f = 0; f < frames; ++f) {
    const row = f * ANALYSIS_BINS;
    for (let j = -4; j <= 4; ++j) rowsAround[j + 4] = analysisLimit(f + j, 0, frames - 1) * ANALYSIS_BINS;
    const sums = [0, 0, 0];
    for (let k = 4; k < ANALYSIS_BINS; ++k) {
      const hz = k * binHz;
      if (hz > 5300) break;
      const m = mags[row + k];
      if (m < 1e-8) continue;
      let h = 0;
      let p = 0;
      for (let j = 0; j < 9; ++j) {
        h += mags[rowsAround[j] + k];
        p += mags[row + binAround[k * 9 + j]];
      }
      h /= 9;
      p /= 9;
      const mask = (p * p) / (p * p + h * h + 1e-13);
      const extracted = m * m * mask * mask;
      harmonicTotal += m * m * (1 - mask) * (1 - mask); // the complementary (harmonic) mask's share
      sums[hz < 170 ? 0 : hz < 2350 ? 1 : 2] += extracted;
      percussiveTotal += extracted;
      total += m * m;
    }
    for (let b = 0; b < 3; ++b) bands[b][f] = Math.sqrt(sums[b]);
  }

  return {
    bands,
    frames,
    magnitudes: mags,
    hop: ANALYSIS_HOP,
    windowSize: ANALYSIS_WINDOW,
    percussiveness: percussiveTotal / (total + 1e-9),
    harmonicity: harmonicTotal / (total + 1e-9),
  };
}

// Whether sustained harmonic material outweighs the percussive: the percussive power is below PERCUSSIVE_BALANCE
// of the percussive and harmonic power together. The two soft masks split a spectrum alike where it is as
// smooth in time as across frequency (noise: a balance of 0.5), so a ringing kick, a tom or a cymbal wash keeps
// about a third, while a held chord, a sung vowel, a sine or a pad falls below a sixth. Silence has no
// percussive power and is refused too.
const PERCUSSIVE_BALANCE = 0.22;

function harmonicDominates(spectrum) {
  const { percussiveness, harmonicity } = spectrum;
  return !(percussiveness >= PERCUSSIVE_BALANCE * (percussiveness + harmonicity)) || percussiveness < 1e-6;
}

// Share of the section's energy (80 Hz to 3 kHz) in voiced frames: frames whose spectrum is a harmonic comb, some
// pitch from 80 to 450 Hz with at least VOICED_PARTIALS of its first ten partials standing out (each well above
// the spectrum halfway to its neighbours) and its partials, taken together, VOICED_COMB times above those
// halfway points. Speech, singing, an organ's or a band's chords hold such combs through most of their energy;
// a drum kit does not: a kick or a tom rings with one or two partials of no harmonic ratio, a snare and the
// cymbals spread noise or dense inharmonic partials. A drum kit stays below a half, most far below, and so does
// a mix where the drums play at least as loud as the band; speech and sung vowels lie near 0.9 and above.
const VOICED_PARTIALS = 4;
const VOICED_COMB = 3;
const VOICED_LIMIT = 0.55;
// Bins of 80 Hz, 450 Hz and 3 kHz; pitches are searched in quarters of a bin.
const VOICED_BINS = { low: 7.5, high: 42, top: 279 };

function voicedShare(spectrum) {
  const { magnitudes: m, frames } = spectrum;
  const energies = new Float64Array(frames);
  let loudest = 0;
  for (let f = 0; f < frames; ++f) {
    let e = 0;
    for (let k = 8; k < VOICED_BINS.top; ++k) e += m[f * ANALYSIS_BINS + k] ** 2;
    energies[f] = e;
    loudest = Math.max(loudest, e);
  }
  let voiced = 0;
  let total = 0;
  for (let f = 0; f < frames; ++f) {
    if (!(energies[f] >= 1e-3 * loudest) || energies[f] === 0) continue;
    total += energies[f];
    const row = f * ANALYSIS_BINS;
    let isVoiced = false;
    for (let pitch = VOICED_BINS.low; pitch <= VOICED_BINS.high && !isVoiced; pitch += 0.25) {
      let partials = 0;
      let between = 0;
      let standing = 0;
      let count = 0;
      for (let h = 1; h <= 10 && (h + 0.5) * pitch < VOICED_BINS.top; ++h, ++count) {
        const c = Math.round(h * pitch);
        const peak = Math.max(m[row + c - 1], m[row + c], m[row + c + 1]);
        const gap = Math.max(m[row + Math.round((h - 0.5) * pitch)], m[row + Math.round((h + 0.5) * pitch)]);
        partials += peak;
        between += gap;
        if (peak > VOICED_COMB * gap) ++standing;
      }
      isVoiced = count >= VOICED_PARTIALS && standing >= VOICED_PARTIALS && partials > VOICED_COMB * between;
    }
    if (isVoiced) voiced += energies[f];
  }
  return total > 0 ? voiced / total : 0;
}

// Share of the attacks' rise that is still there HELD_FRAMES later: over the section's attacks (each frame where
// some band's onset peaks counted once), the spectrum's rise at the attack bin by bin (up to 5,300 Hz; the
// largest magnitude over frames f - 1 .. f + 2 less the smallest over f - 5 .. f - 3, as in attackRise) and the
// part of it that the smallest magnitude over frames HELD_FRAMES still holds, as energies summed over all
// attacks. A drum hit has died away by then, most of its rise gone, over a held chord or a pad too: a groove or a
// drum loop keeps less than a tenth, drums under a band 6 dB louder than they are a sixth at most. A held
// harmonic piece whose only attacks are its chord changes keeps its new notes sounding: an organ keeps more than
// a quarter, up to three quarters, also where its rotary speaker's swirl and the beating of its low notes add
// attacks of their own that do not hold, and smear its spectrum so that neither the harmonic share nor the
// voiced share tells it from a drum kit.
const HELD_FRAMES = { from: 5, to: 8 };
const HELD_LIMIT = 0.22;

function heldRiseShare(spectrum, attacks) {
  const { magnitudes, frames } = spectrum;
  const top = Math.floor((5300 * ANALYSIS_WINDOW) / ANALYSIS_RATE);
  const starts = [...new Set(attacks.map((a) => a.frame))].filter((f) => f >= 5 && f + HELD_FRAMES.to < frames);
  // Per bin, frame by frame (a frame's bins lie side by side): the smallest before, the largest at, the smallest
  // after.
  const before = new Float64Array(top + 1);
  const now = new Float64Array(top + 1);
  const later = new Float64Array(top + 1);
  const spanOf = (from, to, into, pick) => {
    into.set(magnitudes.subarray(from * ANALYSIS_BINS, from * ANALYSIS_BINS + top + 1));
    for (let g = from + 1; g <= to; ++g) {
      const row = g * ANALYSIS_BINS;
      for (let k = 4; k <= top; ++k) into[k] = pick(into[k], magnitudes[row + k]);
    }
  };
  let rise = 0;
  let held = 0;
  for (const f of starts) {
    spanOf(f - 5, f - 3, before, Math.min);
    spanOf(f - 1, f + 2, now, Math.max);
    spanOf(f + HELD_FRAMES.from, f + HELD_FRAMES.to, later, Math.min);
    for (let k = 4; k <= top; ++k) {
      const up = Math.max(0, now[k] - before[k]);
      rise += up * up;
      held += Math.min(up, Math.max(0, later[k] - before[k])) ** 2;
    }
  }
  return rise > 0 ? held / rise : 0;
}

// Amplitude envelopes of the three bands in the time domain (one-pole filters at the band edges, then a
// running RMS), used to place each attack where it is heard: a spectral frame is 93 ms long, and the frame
// where the onset strength peaks says little about where in it the hit begins. The RMS spans 2.2 ms in the
// snare and hi-hat bands and 10 ms in the kick band, a whole period of its squared signal from 50 Hz up: over
// a shorter span the kick band's envelope would swing with every half-wave of the drum's body.
const ENVELOPE_SPANS = [110, 24, 24];

// Silence put before the section (samples at 11,025 Hz, 8 hops): the onset search needs a few frames before
// a hit and finds it in the frame that centres it, so a hit right at the section start is found as any other.
// Frame numbers count from the start of this lead; times from the section start.
const SECTION_LEAD = 8 * ANALYSIS_HOP;

function bandEnvelopes(mono) {
  const n = mono.length;
  const lowCoef = 1 - Math.exp((-2 * Math.PI * 170) / ANALYSIS_RATE);
  const midCoef = 1 - Math.exp((-2 * Math.PI * 2350) / ANALYSIS_RATE);
  // First the band signals' squares, then each turned in place into its running RMS.
  const envelopes = [new Float32Array(n), new Float32Array(n), new Float32Array(n)];
  const [low, middle, high] = envelopes;
  let low1 = 0;
  let low2 = 0;
  let mid = 0;
  for (let i = 0; i < n; ++i) {
    const x = mono[i];
    low1 += lowCoef * (x - low1);
    low2 += lowCoef * (low1 - low2);
    mid += midCoef * (x - mid);
    low[i] = low2 * low2;
    middle[i] = (mid - low1) * (mid - low1);
    high[i] = (x - mid) * (x - mid);
  }
  envelopes.forEach((envelope, band) => {
    const span = ENVELOPE_SPANS[band];
    const recent = new Float64Array(span);
    let sum = 0;
    for (let i = 0; i < n; ++i) {
      const slot = i % span;
      sum += envelope[i] - recent[slot];
      recent[slot] = envelope[i];
      envelope[i] = sum > 0 ? Math.sqrt(sum / span) : 0;
    }
  });
  return envelopes;
}

// Where the band's envelope first rises steeply within the reach of spectral frame f (at least half its
// steepest rise there), in seconds from the section start: the moment the hit is heard.
function heardAttackTime(envelope, f) {
  const span = ENVELOPE_SPANS[1];
  const from = Math.max(span, ANALYSIS_HOP * f + ANALYSIS_HOP / 4);
  const to = Math.min(envelope.length - 1, ANALYSIS_HOP * f + (3 * ANALYSIS_WINDOW) / 4);
  let steepest = 0;
  for (let i = from; i <= to; ++i) steepest = Math.max(steepest, envelope[i] - envelope[i - span]);
  let at = from;
  while (at < to && envelope[at] - envelope[at - span] < steepest / 2) ++at;
  return (at - span / 2) / ANALYSIS_RATE;
}

// The same for the kick band, whose envelope grows for tens of milliseconds after the beater strikes (the
// drum's body swells, a pitch sweep falls into the band, some kicks dip between two swells): its steepest rise
// comes late, often a third of a sixteenth after the hit is heard. Here the hit is heard where the envelope has
// made KICK_RISE_SHARE of its rise from its lowest point before the swell to its highest in the frame:
// - the highest point lies within frame f's reach (a louder hit just before must not stand in for this one);
// - the lowest point is searched from a hop before frame f, as a swelling kick peaks in the onset strength a
//   frame after its start, up to where the envelope first reaches half its highest point (past that, a dip
//   between two swells is no start). Where the envelope is that high already a hop before the frame (the tail
//   of an earlier hit), the search starts at the trough between the two.
const KICK_RISE_SHARE = 0.15;

function heardKickTime(envelope, f) {
  const span = ENVELOPE_SPANS[0];
  const from = Math.max(span, ANALYSIS_HOP * (f - 1));
  const to = Math.min(envelope.length - 1, ANALYSIS_HOP * f + (3 * ANALYSIS_WINDOW) / 4);
  let top = Math.min(to, ANALYSIS_HOP * f);
  for (let i = top; i <= to; ++i) if (envelope[i] > envelope[top]) top = i;
  let start = from;
  if (envelope[from] >= envelope[top] / 2) for (let i = from; i <= top; ++i) if (envelope[i] < envelope[start]) start = i;
  let half = start;
  while (half < top && envelope[half] < envelope[top] / 2) ++half;
  let low = start;
  for (let i = start; i <= half; ++i) if (envelope[i] < envelope[low]) low = i;
  const level = envelope[low] + KICK_RISE_SHARE * (envelope[top] - envelope[low]);
  let at = low;
  while (at < half && envelope[at] < level) ++at;
  return (at - span / 2) / ANALYSIS_RATE;
}

// Attacks of one band: peaks of an onset strength (rise over the recent minimum, log-compressed against the
// band's quiet level) above adaptive thresholds, at least a band-specific gap apart.
function findBandAttacks(x, frames, band, strict, sectionStart, envelope, factors = strict ? ANALYSIS_FACTORS.strict : ANALYSIS_FACTORS.relaxed) {
  const quiet = percentile(x, 0.3);
  const peakEnergy = percentile(x, 0.96);
  const onset = new Float64Array(frames);
  for (let f = 4; f <= frames - 4; ++f) {
    const past = Math.min(x[f - 4], x[f - 3], x[f - 2]);
    const boost = Math.max(0, x[f] - past);
    onset[f] = boost * Math.log(1 + boost / (0.4 * quiet + 1e-7));
  }

  const positive = onset.filter((v) => v > 0);
  const q75 = percentile(positive, 0.75);
  const q95 = percentile(positive, 0.95);
  let strongest = 0;
  for (const v of positive) strongest = Math.max(strongest, v);
  const threshold = Math.max(factors.q75 * q75, factors.q95 * q95, factors.max * strongest, 1e-7);
  const energyFloor = Math.max(factors.floor * quiet, factors.peak * peakEnergy, 1e-6);
  const gap = band === 2 ? 0.072 : 0.085;

  let attacks = [];
  for (let f = 5; f <= frames - 5; ++f) {
    const strength = onset[f];
    if (strength < threshold || x[f] < energyFloor) continue;
    if (strength < onset[f - 1] || strength < onset[f + 1]) continue;
    const heardAt = band === 0 ? heardKickTime(envelope, f) : heardAttackTime(envelope, f);
    const time = Math.max(0, heardAt - SECTION_LEAD / ANALYSIS_RATE);
    const last = attacks[attacks.length - 1];
    if (last && time - last.time < gap) {
      if (strength > last.strength) attacks[attacks.length - 1] = { time, strength, frame: f };
    } else {
      attacks.push({ time, strength, frame: f });
    }
  }

  // Voice consonants light up the snare band with many weak attacks: keep only its loud ones.
  if (strict && band === 1 && attacks.length >= 5) {
    const loud = 0.56 * percentile(attacks.map((a) => x[a.frame]), 0.88);
    attacks = attacks.filter((a) => x[a.frame] >= loud);
  }

  const ref = percentile(attacks.map((a) => a.strength), 0.8) || threshold;
  const kind = ANALYSIS_KINDS[band];
  const peaks = attacks.map((a) => ({
    time: a.time,
    strength: a.strength,
    frame: a.frame,
    kind,
    weight: analysisLimit(a.strength / (ref + 1e-9), 0.15, 1.4),
    absoluteTime: sectionStart + a.time,
  }));
  return { peaks, onset };
}

// Each band's onset strength against its loud onsets (the 0.95 percentile of its positive values).
function relativeOnsets(onsets) {
  return onsets.map((onset) => {
    const loud = percentile(onset.filter((v) => v > 0), 0.95);
    return loud > 0 ? onset.map((v) => v / loud) : onset.map(() => 0);
  });
}

// A kick reaches the snare band too (its beater's click, the upper part of its body), loudly for some kits, and
// so do a tom's body and a hi-hat's. A snare attack stands for a snare only where these hold at its frame:
// - the snare band rises well beyond the kick's bleed. The bleed is learned from the recording as a spectrum:
//   in each part of the snare band (SNARE_PARTS), the rise there in proportion to the kick band's rise, taken at
//   the lower third over the kick attacks (a four-on-the-floor kick sounds with the snare at every other beat,
//   and those kicks must not count). At a snare attack the kick band's rise times that spectrum is the bleed
//   expected there; the rise above it, part by part, is the attack's own, and from 300 Hz up it must be at
//   least SNARE_OVER_BLEED times the bleed. The lowest part (170 to 300 Hz, the shell), where a kick's body and
//   a snare's shell sound alike, is left out of this. A snare played with a kick rises far above the kick's
//   bleed in the upper parts; a tom, or a kick heard with a hi-hat, rises about as a kick does;
// - the hi-hat band rises too, by at least SNARE_WIRES of its typical hit (the median onset of its attacks):
//   a snare's wires sound up there, a tom or a kick's body does not;
//   A snare whose body reaches down into the kick band, loud there as a kick, can stay under that: it still
//   passes where its own rise from 300 Hz up is at least DEEP_OVER_BLEED times the bleed, its shell rises at
//   least DEEP_SHELL times the kick's bleed there, and its own rise from 900 Hz up (the wires' rattle) is at
//   least DEEP_UPPER of its shell's (a tom's body and overtones stay below 900 Hz);
// - where the recording's snare has a shell, the attack's shell rises too: beyond the kick's bleed there by at
//   least SHELL_SHARE of its own rise from 300 Hz up. A hi-hat, an open one or a ride that rings down to a few
//   hundred hertz included, has next to nothing below 300 Hz. Whether the snare has a shell is read from the
//   attacks that pass the first two checks: at least SHELLED_ATTACKS of them, and SHELLED_SHARE of them all,
//   have one. A rim click, a clap or an 808 snare has none, and a groove played on them keeps every attack.
// Edges of the snare band's parts (Hz): the shell, then the parts from 300 Hz up.
const SNARE_PARTS = [170, 300, 500, 900, 1600, 2350];
const KICK_BLEED_QUANTILE = 1 / 3;
const SNARE_OVER_BLEED = 1.5;
const SNARE_WIRES = 0.5;
const SHELL_SHARE = 0.12;
const DEEP_OVER_BLEED = 0.8;
const DEEP_SHELL = 2;
const DEEP_UPPER = 0.4;
const SHELLED_ATTACKS = 4;
const SHELLED_SHARE = 0.15;

// Rise of the magnitude spectrum at an attack: in the kick band (first value), then in each part of the snare band
// between two of SNARE_PARTS: the largest magnitude over frames f - 1 .. f + 2 (the attack's frame is where its
// band's onset peaks, not always where every part of the hit has risen) less the smallest over frames
// f - 5 .. f - 3, as the root of the summed squared rises of the part's bins.
function attackRise(spectrum, f, edges = SNARE_PARTS) {
  const { magnitudes, frames } = spectrum;
  const binHz = ANALYSIS_RATE / ANALYSIS_WINDOW;
  const rise = new Float64Array(edges.length);
  const magnitudeAt = (g, k) => magnitudes[analysisLimit(g, 0, frames - 1) * ANALYSIS_BINS + k];
  for (let k = 4; k * binHz < edges[edges.length - 1]; ++k) {
    const hz = k * binHz;
    let part = 0;
    while (part < edges.length - 1 && hz >= edges[part]) ++part;
    let now = 0;
    let before = Infinity;
    for (let g = f - 1; g <= f + 2; ++g) now = Math.max(now, magnitudeAt(g, k));
    for (let g = f - 5; g <= f - 3; ++g) before = Math.min(before, magnitudeAt(g, k));
    rise[part] += Math.max(0, now - before) ** 2;
  }
  return rise.map(Math.sqrt);
}

function withoutKickBleed(peaksByBand, onsets, spectrum) {
  const hihat = onsets[2];
  const around = (onset, f) => Math.max(onset[f - 1] || 0, onset[f], onset[f + 1] || 0);
  const kickRises = peaksByBand[0].map((a) => attackRise(spectrum, a.frame));
  const bleed = SNARE_PARTS.map((_, part) =>
    percentile(kickRises.map((rise) => rise[part] / (rise[0] + 1e-12)), KICK_BLEED_QUANTILE)
  );
  const hihatTypical = percentile(peaksByBand[2].map((a) => around(hihat, a.frame)), 0.5);
  // Index 0 holds the kick band's rise, index 1 the shell's; the snare band's parts from 300 Hz follow.
  const kept = [];
  for (const a of peaksByBand[1]) {
    const rise = attackRise(spectrum, a.frame);
    let expected = 0;
    let own = 0;
    for (let part = 2; part < rise.length; ++part) {
      expected += (bleed[part] * rise[0]) ** 2;
      own += Math.max(0, rise[part] - bleed[part] * rise[0]) ** 2;
    }
    const shell = Math.max(0, rise[1] - bleed[1] * rise[0]);
    let upper = 0;
    for (let part = SNARE_PARTS.indexOf(900) + 1; part < rise.length; ++part) upper += Math.max(0, rise[part] - bleed[part] * rise[0]) ** 2;
    const deepSnare =
      own >= DEEP_OVER_BLEED ** 2 * expected && shell > 0 && shell >= DEEP_SHELL * bleed[1] * rise[0] && Math.sqrt(upper) >= DEEP_UPPER * shell;
    if (!(own > 0 && (own >= SNARE_OVER_BLEED ** 2 * expected || deepSnare))) continue;
    if (around(hihat, a.frame) < SNARE_WIRES * hihatTypical) continue;
    kept.push({ attack: a, shelled: shell >= SHELL_SHARE * Math.sqrt(own) });
  }
  const shelled = kept.filter((k) => k.shelled).length;
  const hasShell = shelled >= SHELLED_ATTACKS && shelled >= SHELLED_SHARE * kept.length;
  return [peaksByBand[0], kept.filter((k) => k.shelled || !hasShell).map((k) => k.attack), peaksByBand[2]];
}

// A second look for the snares the first one passed over: ghost notes played softly between the backbeats, and
// snares heard together with a kick or a hi-hat. Candidates are the snare band's attacks at low thresholds
// (ANALYSIS_FACTORS.faint) away from the kept snares. Each candidate's rise over the spectrum (TIMBRE_EDGES) is
// explained as a sum of the three sounds of this recording's kit, each with the spectrum learned from the
// recording itself: its kick (the rise per kick band rise at the kick attacks, the lower third as for the bleed),
// its snare (the median rise of the kept snares heard without a kick or a hi-hat, or of all of them) and its
// hi-hat (the median shape of the hi-hat attacks heard alone, or heard with a kick, the kick's bleed taken off).
// - A candidate heard without a kick joins the snare lane where the snare is at least ALONE.level of a typical one,
//   makes up at least ALONE.share of the rise, is needed (without it the fit leaves at least ALONE.gain more of the
//   rise unexplained) and the fit leaves at most ALONE.residual; and where the kick takes at most ALONE.kick of the
//   rise: a tom, whose body reaches into the kick band, is explained by kick and snare together.
// - A candidate heard with a kick: the kick's part is pinned by its rise in the kick band, and snare and hi-hat
//   explain the rest above 170 Hz, with the snare at least WITH_KICK.level of a typical one, needed by WITH_KICK.gain
//   and at most WITH_KICK.residual left.
// The recording needs SECOND_LOOK_SNARES kept snares to learn its snare from; the lane then holds each added snare
// at its level against a typical snare.
const TIMBRE_EDGES = [170, 300, 500, 900, 1600, 2350, 3500, 5300];
const SECOND_LOOK_SNARES = 4;
const ALONE = { level: 0.12, share: 0.4, gain: 0.05, residual: 0.4, kick: 0.2 };
const WITH_KICK = { level: 0.25, gain: 0.2, residual: 0.4 };

const dot = (x, y) => x.reduce((sum, value, p) => sum + value * y[p], 0);

// Least squares fit of v by non-negative multiples of the given spectra (at most three): the coefficients and the
// residual's squared norm. Every subset of the spectra is tried; the best fit with no negative coefficient wins.
function nonNegativeFit(v, spectra) {
  let best = { coefficients: new Float64Array(spectra.length), residual: dot(v, v) };
  for (let mask = 1; mask < 1 << spectra.length; ++mask) {
    const used = spectra.map((_, i) => i).filter((i) => mask & (1 << i));
    const solved = solveSmall(
      used.map((i) => used.map((j) => dot(spectra[i], spectra[j]))),
      used.map((i) => dot(spectra[i], v))
    );
    if (!solved || solved.some((c) => !(c >= 0))) continue;
    const coefficients = new Float64Array(spectra.length);
    used.forEach((i, u) => (coefficients[i] = solved[u]));
    const residual = v.reduce((sum, value, p) => sum + (value - spectra.reduce((fit, sp, i) => fit + coefficients[i] * sp[p], 0)) ** 2, 0);
    if (residual < best.residual) best = { coefficients, residual };
  }
  return best;
}

// Solution of a small linear system by Gaussian elimination with partial pivoting; null when singular.
function solveSmall(a, b) {
  const n = b.length;
  const m = a.map((row, i) => [...row, b[i]]);
  for (let c = 0; c < n; ++c) {
    let pivot = c;
    for (let r = c + 1; r < n; ++r) if (Math.abs(m[r][c]) > Math.abs(m[pivot][c])) pivot = r;
    if (!(Math.abs(m[pivot][c]) > 1e-18)) return null;
    [m[c], m[pivot]] = [m[pivot], m[c]];
    for (let r = 0; r < n; ++r) {
      if (r === c) continue;
      const factor = m[r][c] / m[c][c];
      for (let k = c; k <= n; ++k) m[r][k] -= factor * m[c][k];
    }
  }
  return m.map((row, i) => row[n] / row[i]);
}

// How a rise v is explained by the spectra, the snare's at index `snare`: the snare's level, the share of v's norm
// each spectrum's part makes up, how much of v's energy is left unexplained without the snare beyond with it
// (gain), and the norm left unexplained against v's (residual).
function explainRise(v, spectra, snare) {
  const energy = dot(v, v) + 1e-24;
  const fit = nonNegativeFit(v, spectra);
  const without = nonNegativeFit(v, spectra.filter((_, i) => i !== snare));
  const shares = spectra.map((sp, i) => Math.sqrt(sp.reduce((sum, x) => sum + (fit.coefficients[i] * x) ** 2, 0) / energy));
  return {
    level: fit.coefficients[snare],
    shares,
    gain: (without.residual - fit.residual) / energy,
    residual: Math.sqrt(fit.residual / energy),
  };
}

function secondLookSnares(peaksByBand, candidates, spectrum) {
  const [kicks, snares, hihats] = peaksByBand;
  const rise = (a) => attackRise(spectrum, a.frame, TIMBRE_EDGES);
  const near = (list, a) => list.some((b) => Math.abs(b.frame - a.frame) <= 1);
  const alone = snares.filter((a) => !near(kicks, a) && !near(hihats, a));
  const snareSource = alone.length >= SECOND_LOOK_SNARES ? alone : snares;
  if (snareSource.length < SECOND_LOOK_SNARES || kicks.length === 0) return snares;
  const parts = TIMBRE_EDGES.length;
  const columnQuantile = (rows, q) => Float64Array.from({ length: parts }, (_, p) => percentile(rows.map((r) => r[p]), q));
  const unit = (r) => {
    const norm = Math.sqrt(dot(r, r)) || 1;
    return r.map((x) => x / norm);
  };
  const snareSpectrum = columnQuantile(snareSource.map(rise), 0.5);
  const kickSpectrum = columnQuantile(kicks.map((a) => rise(a).map((x, _, r) => x / (r[0] + 1e-12))), KICK_BLEED_QUANTILE);
  const withoutKick = (r) => r.map((x, p) => (p === 0 ? 0 : Math.max(0, x - r[0] * kickSpectrum[p])));
  const hatsAlone = hihats.filter((a) => !near(kicks, a) && !near(snares, a));
  const hatsBeside = hihats.filter((a) => !near(snares, a));
  const spectra = [kickSpectrum, snareSpectrum];
  if (hatsAlone.length >= SECOND_LOOK_SNARES) spectra.push(columnQuantile(hatsAlone.map((a) => unit(rise(a))), 0.5));
  else if (hatsBeside.length >= SECOND_LOOK_SNARES) spectra.push(columnQuantile(hatsBeside.map((a) => unit(withoutKick(rise(a)))), 0.5));
  // Above the kick band, for the candidates heard with a kick.
  const aboveKick = spectra.slice(1).map((sp) => sp.map((x, p) => (p === 0 ? 0 : x)));

  const added = [];
  for (const a of candidates) {
    if (snares.some((b) => Math.abs(b.time - a.time) < 0.085)) continue;
    let level = 0;
    if (near(kicks, a)) {
      const fit = explainRise(withoutKick(rise(a)), aboveKick, 0);
      if (fit.gain >= WITH_KICK.gain && fit.residual <= WITH_KICK.residual) level = fit.level;
      if (level < WITH_KICK.level) continue;
    } else {
      const fit = explainRise(rise(a), spectra, 1);
      if (fit.shares[1] >= ALONE.share && fit.shares[0] <= ALONE.kick && fit.gain >= ALONE.gain && fit.residual <= ALONE.residual)
        level = fit.level;
      if (level < ALONE.level) continue;
    }
    added.push({ ...a, weight: analysisLimit(level, 0.15, 1.4) });
  }
  return [...snares, ...added].sort((x, y) => x.time - y.time);
}

// Attacks closer than 55 ms merge into one event (the heaviest sets its time); the 170 heaviest events are
// kept, in time order.
function gatherTempoEvents(attacks) {
  const events = [];
  for (const a of attacks) {
    const current = events[events.length - 1];
    if (current && a.time - current.time < 0.055) {
      if (a.weight > current.weight) {
        current.weight = a.weight;
        current.time = a.time;
      }
    } else {
      events.push({ time: a.time, weight: a.weight });
    }
  }
  if (events.length <= 170) return events;
  const order = events.map((_, i) => i).sort((i, j) => events[j].weight - events[i].weight);
  return order
    .slice(0, 170)
    .sort((i, j) => i - j)
    .map((i) => events[i]);
}

// Fit of every integer tempo 65..180 (indexed by bpm): the intervals between events up to 3.1 beats apart
// are read as multiples of a quarter beat, closer fits and shorter intervals counting more, mid tempi a
// little more. Each tempo's sum is divided by what it could collect at best (the summed weights of the
// pairs within its reach): a slow tempo reaches twice as far as its double and would otherwise win on the
// number of intervals alone.
function tempoScores(events) {
  const scores = new Float64Array(TEMPO_MAX + 1);
  for (let bpm = TEMPO_MIN; bpm <= TEMPO_MAX; ++bpm) {
    const beat = 60 / bpm;
    const reach = 3.1 * beat;
    let score = 0;
    let collectable = 0;
    for (let i = 0; i < events.length; ++i) {
      for (let j = i + 1; j < events.length; ++j) {
        const delta = events[j].time - events[i].time;
        if (delta > reach) break;
        const n = delta / beat;
        const quant = Math.round(n * 4) / 4;
        const err = Math.abs(n - quant);
        const weight = Math.min(events[i].weight, events[j].weight);
        collectable += weight;
        if (quant > 0.24 && err < 0.11) score += ((1 - err / 0.11) * weight) / (1 + 0.24 * quant);
      }
    }
    if (collectable > 0) score /= collectable;
    if (bpm >= 85 && bpm <= 142) score *= 1.025;
    scores[bpm] = score;
  }
  return scores;
}

// The best-scoring tempo within 1.5 % of a target, or 0 when none lies in range.
function bestTempoNear(scores, target) {
  let best = 0;
  const from = Math.max(TEMPO_MIN, Math.ceil(target * 0.985));
  const to = Math.min(TEMPO_MAX, Math.floor(target * 1.015));
  for (let bpm = from; bpm <= to; ++bpm) if (!best || scores[bpm] > scores[best]) best = bpm;
  return best;
}

// Integer tempo 65..180, in three steps.
// 1. The intervals between events: the first best fit (ties keep the slower tempo) gives the tempo's family but
//    not always its metrical level: off-beat sixteenths swung onto the triplet grid fit 3/2 of the tempo, and
//    accents every three sixteenths fit 4/3 of it.
// 2. The metrical level: of the best fit and its related tempi other than its octaves (RELATED_TEMPI, each the
//    best fit within 1.5 % of it), the one with the most evidence: how strongly the accents repeat its beat
//    (`pulse`, bpm -> salience; the fit stands in when none is given) times how well the intervals fit it. A
//    swung groove repeats at its beat, not at 2/3 of it, by far. A related tempo counts only where the
//    intervals fit it nearly as well as the best (RELATED_FIT): a swung groove's own tempo fits its intervals at
//    two thirds of the triplet grid's fit or better, while a straight groove's intervals fit 4/3 or 3/4 of its
//    tempo at about half, however its accents repeat. Any other tempo whose fit peaks within FIT_ALIKE of the
//    best is a candidate too: where a hand-played kit blurs the intervals, a tempo of no simple ratio to the
//    groove's can come out a hair ahead.
// 3. The octave: a tempo and its half or double can fit alike (eighths at 140 are sixteenths at 70). A tempo
//    whose sixteenth grid leaves off a band's hits that its double's grid holds (`holds`, bpm -> share of
//    each band's attack weight on the grid; in some band below GRID_KEEP of the double's) is too slow: its
//    lanes could not hold the groove (a kick on the second sixteenth of a beat at 144 falls between two steps
//    at 72). Of the rest within TEMPO_ALIKE of the chosen one's salience, the one whose beat lies nearest the
//    usual spacing of kick and snare hits (beatSpacing, seconds; 0 when unknown) wins, as a kit mostly plays
//    a kick or a snare about once a beat.
// 4. The backbeat (`snare`, see snareBackbeat) corrects that choice where kick and snare spacing misleads:
//    backbeatLevel.
const RELATED_TEMPI = [1.5, 2 / 3, 4 / 3, 0.75];
const RELATED_FIT = 0.6;
const FIT_ALIKE = 0.9;
const GRID_KEEP = 0.85;

function estimateTempo(events, beatSpacing = 0, pulse = null, holds = null, snare = null) {
  const scores = tempoScores(events);
  let best = TEMPO_MIN;
  for (let bpm = TEMPO_MIN + 1; bpm <= TEMPO_MAX; ++bpm) if (scores[bpm] > scores[best]) best = bpm;
  const salience = pulse || ((bpm) => scores[bpm]);

  // A related tempo counts only where the intervals fit it at all.
  const near = (target) => {
    const bpm = bestTempoNear(scores, target);
    return scores[bpm] > 0 ? bpm : 0;
  };
  const candidates = RELATED_TEMPI.map((ratio) => near(best * ratio)).filter(
    (bpm) => bpm && scores[bpm] >= RELATED_FIT * scores[best]
  );
  for (let bpm = TEMPO_MIN; bpm <= TEMPO_MAX; ++bpm) {
    const peak = !(scores[bpm] < scores[bpm - 1]) && !(scores[bpm] < scores[bpm + 1]);
    if (peak && scores[bpm] > 0 && scores[bpm] >= FIT_ALIKE * scores[best]) candidates.push(bpm);
  }
  const evidence = (bpm) => salience(bpm) * scores[bpm];
  let chosen = best;
  for (const bpm of candidates) if (evidence(bpm) > evidence(chosen)) chosen = bpm;

  const tooSlow = (bpm) => {
    const double = holds ? near(2 * bpm) : 0;
    if (!double) return false;
    const faster = holds(double);
    return holds(bpm).some((share, band) => share !== null && share < GRID_KEEP * faster[band]);
  };
  while (tooSlow(chosen)) chosen = near(2 * chosen);
  if (!(beatSpacing > 0)) return chosen;

  const family = [chosen];
  for (const factor of [0.5, 2]) {
    for (let target = chosen * factor; ; target *= factor) {
      const bpm = near(target);
      if (!bpm || tooSlow(bpm) || salience(bpm) < TEMPO_ALIKE * salience(chosen)) break;
      family.push(bpm);
    }
  }
  const distance = (bpm) => Math.abs(Math.log(60 / bpm / beatSpacing));
  const picked = family.reduce((best, bpm) => (distance(bpm) < distance(best) ? bpm : best));
  return backbeatLevel(picked, family, { near, salience, beatSpacing, snare });
}

// The backbeat's word on the metrical level, where the kick and snare spacing alone misleads (`snare`: the
// median interval between loud snare hits in seconds and whether they come regularly, BACKBEAT_REGULAR):
// - kick and snare hits further apart than the slowest beat (a jazz kit feathers its kick and comps on the
//   snare): of the octaves alike, the one whose beat the accents repeat most, the ride's quarter notes;
// - a snare on every beat with kicks between (kicks and snares closer than BACKBEAT_KICKS of that beat), its
//   double alike, or at least BACKBEAT_DOUBLE as salient (over a long section a drum and bass groove's fills
//   blur its faster beat): the snare is the backbeat of the double tempo (drum and bass at 172, not 86);
// - kick and snare hits once a beat of a tempo 2/3, 4/3 or half the picked one, the snare on every other of those
//   beats: that tempo, whose sixteenth grid leaves off the triplets or swung sixteenths of its groove (a 12/8
//   blues or a 6/8 at the dotted quarter, not at 3/2 of it; swung hip-hop at 78, not 156);
// - kick and snare hits further apart than the slowest beat, and the snare's interval two beats of a tempo 2/3 or
//   4/3 of the picked one (BACKBEAT_THIRDS): that tempo (a 12/8 blues whose kit's snare is mostly soft, and whose
//   kick is felt once a bar). Half the picked tempo is left out here: a half-time backbeat comes once a bar.
const BACKBEAT_NEAR = 0.04;
const BACKBEAT_KICKS = 0.78;
const BACKBEAT_DOUBLE = 0.6;
const BACKBEAT_RATIOS = [2 / 3, 4 / 3, 0.5];
const BACKBEAT_THIRDS = [2 / 3, 4 / 3];

function backbeatLevel(picked, family, { near, salience, beatSpacing, snare }) {
  const alike = (a, b) => Math.abs(Math.log(a / b)) < BACKBEAT_NEAR;
  if (beatSpacing > 60 / TEMPO_MIN && family.length > 1)
    return family.reduce((best, bpm) => (salience(bpm) > salience(best) ? bpm : best));
  if (!snare || !snare.regular) return picked;
  const doubled = near(2 * picked);
  const salientDouble = doubled && salience(doubled) >= BACKBEAT_DOUBLE * salience(picked) ? doubled : 0;
  const double = family.find((bpm) => alike(bpm, 2 * picked)) || salientDouble;
  if (double && alike(snare.interval, 60 / picked) && beatSpacing < BACKBEAT_KICKS * (60 / picked)) return double;
  const kickBeat = 60 / beatSpacing;
  const kickInRange = kickBeat >= TEMPO_MIN && kickBeat <= TEMPO_MAX;
  if (kickInRange && !alike(kickBeat, picked) && alike(2 * beatSpacing, snare.interval))
    return BACKBEAT_RATIOS.some((ratio) => alike(kickBeat / picked, ratio)) ? near(kickBeat) || picked : picked;
  const snareBeat = 120 / snare.interval;
  if (!kickInRange && BACKBEAT_THIRDS.some((ratio) => alike(snareBeat / picked, ratio))) return near(snareBeat) || picked;
  return picked;
}

// Median interval between the loud hits of the snare band (at least a BACKBEAT_LOUD share of its strongest), and
// whether they come regularly: the first and third quartiles of the intervals lie within BACKBEAT_REGULAR of each
// other (in the logarithm), or at least BACKBEAT_STEADY of the intervals lie within BACKBEAT_REGULAR of the
// median or of twice to four times it. A fill's hits, closer together, and a backbeat hit the band missed leave
// the rest of the section's backbeat regular. Null with fewer than four loud hits.
const BACKBEAT_LOUD = 0.4;
const BACKBEAT_REGULAR = 0.1;
const BACKBEAT_STEADY = 0.6;

function snareBackbeat(peaks) {
  const strongest = peaks.reduce((max, a) => Math.max(max, a.strength), 0);
  const times = peaks.filter((a) => a.strength >= BACKBEAT_LOUD * strongest).map((a) => a.time);
  if (times.length < 4) return null;
  const intervals = [];
  for (let i = 1; i < times.length; ++i) intervals.push(times[i] - times[i - 1]);
  const interval = percentile(intervals, 0.5);
  const onBackbeat = (d) => {
    const multiple = analysisLimit(Math.round(d / interval), 1, 4);
    return Math.abs(Math.log(d / (multiple * interval))) < BACKBEAT_REGULAR;
  };
  const quartiles = Math.abs(Math.log(percentile(intervals, 0.25) / percentile(intervals, 0.75))) < BACKBEAT_REGULAR;
  return { interval, regular: quartiles || intervals.filter(onBackbeat).length >= BACKBEAT_STEADY * intervals.length };
}

// Share of each band's attack weight that a tempo's sixteenth grid holds (bpm -> one share 0..1 per band; null
// for a band of fewer than GRID_ATTACKS attacks), at the grid phase (one of 36 per step) that holds most of
// the band. An attack counts by its distance from the nearest grid line in seconds, against GRID_REACH
// whatever the tempo: a slower grid must not hold a hit only because its steps are longer.
const GRID_REACH = 0.02;
const GRID_ATTACKS = 8;

function gridHold(peaksByBand) {
  const held = new Map();
  const share = (attacks, step) => {
    let total = 0;
    for (const a of attacks) total += a.weight;
    let best = 0;
    for (let q = 0; q < 36; ++q) {
      const offset = (q / 36) * step;
      let sum = 0;
      for (const a of attacks) {
        const r = (a.time - offset) / step;
        const d = ((r - Math.round(r)) * step) / GRID_REACH;
        sum += Math.exp(-d * d) * a.weight;
      }
      best = Math.max(best, sum);
    }
    return best / total;
  };
  return (bpm) => {
    if (!held.has(bpm))
      held.set(
        bpm,
        peaksByBand.map((attacks) => (attacks.length >= GRID_ATTACKS ? share(attacks, 60 / bpm / 4) : null))
      );
    return held.get(bpm);
  };
}

// Accent envelope per frame for the metrical level: each band's onset strength against its band's loud onsets,
// at most 2; kick and snare count fully, the hi-hat half.
function accentEnvelope(onsets, frames) {
  const envelope = new Float64Array(frames);
  relativeOnsets(onsets).forEach((onset, b) => {
    const weight = b === 2 ? 0.5 : 1;
    for (let f = 0; f < frames; ++f) envelope[f] += weight * Math.min(2, onset[f]);
  });
  return envelope;
}

// Autocorrelation of an envelope (mean removed) for lags 0..maxLag frames, over its value at lag 0 (all 0 for a
// flat envelope).
function autocorrelation(envelope, maxLag) {
  const n = envelope.length;
  let mean = 0;
  for (const v of envelope) mean += v / n;
  const centred = envelope.map((v) => v - mean);
  const out = new Float64Array(maxLag + 1);
  for (let lag = 0; lag <= maxLag && lag < n; ++lag) {
    let sum = 0;
    for (let f = lag; f < n; ++f) sum += centred[f] * centred[f - lag];
    out[lag] = sum;
  }
  return out[0] > 0 ? out.map((v) => v / out[0]) : out.fill(0);
}

// Autocorrelation at a fractional lag: the largest over the two frames around it and their neighbours (a groove
// played by hand drifts by a frame over a few beats).
function correlationAt(correlation, lag) {
  const at = Math.floor(lag);
  let best = -1;
  for (let k = at - 1; k <= at + 2; ++k) if (k >= 0 && k < correlation.length) best = Math.max(best, correlation[k]);
  return best;
}

// Salience of each tempo's beat in the accents: the mean autocorrelation of the accent envelope at one to four
// beats (a comb over the beat's multiples).
function beatPulse(correlation) {
  const framesPerSecond = ANALYSIS_RATE / ANALYSIS_HOP;
  return (bpm) => {
    const beat = (60 / bpm) * framesPerSecond;
    let sum = 0;
    for (let k = 1; k <= 4; ++k) sum += correlationAt(correlation, k * beat);
    return sum / 4;
  };
}

// Usual spacing of kick and snare hits in seconds: the 0.75 percentile of the intervals between the merged
// events of the kick and snare bands (0 with fewer than two). Only attacks of at least 0.4 of their band's
// strongest count: a hi-hat leaves faint attacks in the snare band too.
function kickSnareSpacing(peaksByBand) {
  const loud = [];
  for (const peaks of peaksByBand.slice(0, 2)) {
    const strongest = peaks.reduce((max, a) => Math.max(max, a.strength), 0);
    for (const a of peaks) if (a.strength >= 0.4 * strongest) loud.push(a);
  }
  const events = gatherTempoEvents(loud.sort((a, b) => a.time - b.time));
  const intervals = [];
  for (let i = 1; i < events.length; ++i) intervals.push(events[i].time - events[i - 1].time);
  return percentile(intervals, 0.75);
}

// Time of step 0 of the sixteenth grid that the weighted attacks fit best: one of 36 fractions of a step
// after the section start, or a little before it when the best grid line lies within the last ninth of a step
// (a hit heard right at the section start is step 0, not the last step of the previous bar).
function findGridPhase(attacks, step) {
  let best = 0;
  let bestScore = -1;
  for (let q = 0; q < 36; ++q) {
    const offset = (q / 36) * step;
    let score = 0;
    for (const a of attacks) {
      const r = (a.time - offset) / step;
      const d = r - Math.round(r);
      score += Math.exp(-25 * d * d) * a.weight;
    }
    if (score > bestScore) {
      best = q;
      bestScore = score;
    }
  }
  return { phase: ((best < 32 ? best : best - 36) / 36) * step, score: bestScore };
}

// Sixteenths from the grid's first line to the first downbeat: of the 16 sixteenths of a bar, the one on which
// the kick plays most (its attacks' summed weights), the snare's backbeat (4 and 12 sixteenths later) counting
// half. Where two score alike (within 10 %: a groove whose kick and snare repeat every half bar), the earlier
// wins: a section is mostly chosen to start near a bar line.
function downbeatOffset(peaksByBand, phase, step) {
  const kick = new Float64Array(16);
  const snare = new Float64Array(16);
  [kick, snare].forEach((sums, band) => {
    for (const a of peaksByBand[band]) {
      const r = (a.time - phase) / step;
      const nearest = Math.round(r);
      if (Math.abs(r - nearest) <= 0.43) sums[((nearest % 16) + 16) % 16] += a.weight;
    }
  });
  let best = 0;
  let bestScore = 0;
  for (let s = 0; s < 16; ++s) {
    const score = kick[s] + 0.5 * (snare[(s + 4) % 16] + snare[(s + 12) % 16]);
    if (score > 1.1 * bestScore) {
      best = s;
      bestScore = score;
    }
  }
  return best;
}

// Steps the lanes' 32 are folded from: all of them, or only the first bar's 16 where the section lasts a bar at
// most (ONE_BAR sixteenths, a little more for a loop cut long): a one-bar loop fills both bars of the lanes, as
// it would play twice, and its backbeat's two snares are as many steps as a two-bar section's four.
const ONE_BAR = 16.5;

function laneSpan(seconds, step) {
  return seconds / step <= ONE_BAR ? 16 : 32;
}

// One band's attacks folded onto `span` steps and repeated over the 32; the louder hit wins a step. Null when
// too few steps sound.
function placeBandTrack(peaks, kind, phase, step, strict, span = 32) {
  const velocities = new Map();
  for (const a of peaks) {
    const r = (a.time - phase) / step;
    const nearest = Math.round(r);
    if (Math.abs(r - nearest) > 0.43) continue;
    const velocity = analysisLimit(Math.round(62 + 33 * a.weight), 40, 127);
    for (let index = ((nearest % span) + span) % span; index < 32; index += span)
      if (!velocities.has(index) || velocity > velocities.get(index)) velocities.set(index, velocity);
  }
  if (velocities.size < (strict ? 3 : 1)) return null;
  const hits = [...velocities.keys()].sort((a, b) => a - b).map((s) => ({ step: s, velocity: velocities.get(s) }));
  return { inst: defaultInst(kind), kind, hits };
}

// Up to three attacks per band that stand out most against the other two bands, 0.15 s apart, each leaving
// at least 0.10 s of audio for a cut.
function pickCutCandidates(peaksByBand, onsets, audioDuration) {
  const candidates = [];
  for (let b = 0; b < 3; ++b) {
    const scored = peaksByBand[b].map((a) => {
      const others = onsets[(b + 1) % 3][a.frame] + onsets[(b + 2) % 3][a.frame];
      return { attack: a, score: a.strength / (0.5 * others + 1e-9) };
    });
    scored.sort((p, q) => q.score - p.score);
    const picked = [];
    for (const { attack, score } of scored) {
      if (picked.length === 3) break;
      if (attack.absoluteTime + 0.1 > audioDuration) continue;
      if (picked.some((t) => Math.abs(t - attack.absoluteTime) < 0.15)) continue;
      picked.push(attack.absoluteTime);
      candidates.push({
        id: "candidate-" + b + "-" + candidates.length,
        kind: attack.kind,
        time: attack.absoluteTime,
        score,
      });
    }
  }
  return candidates;
}

// Analyses a section of decoded audio (sampleRate, numberOfChannels, length, duration, getChannelData).
function analyzeBuffer(audio, start, duration, strict = true) {
  const section = analysisSection(audio, start, duration);
  const mono = new Float32Array(SECTION_LEAD + Math.floor(section.seconds * ANALYSIS_RATE));
  mono.set(resampleForAnalysis(audio, section.start, section.seconds), SECTION_LEAD);
  const spectrum = percussionSpectrum(mono, ANALYSIS_RATE);
  if (strict && (harmonicDominates(spectrum) || voicedShare(spectrum) > VOICED_LIMIT)) throw new Error(ANALYSIS_ERRORS.harmonic);

  const envelopes = bandEnvelopes(mono);
  const heard = [];
  const onsets = [];
  for (let b = 0; b < 3; ++b) {
    const found = findBandAttacks(spectrum.bands[b], spectrum.frames, b, strict, section.start, envelopes[b]);
    heard.push(found.peaks);
    onsets.push(found.onset);
  }
  const heardAttacks = heard.flat().sort((a, b) => a.time - b.time);
  if (heardAttacks.length < 3) throw new Error(ANALYSIS_ERRORS.fewTransients);
  if (strict && heldRiseShare(spectrum, heardAttacks) > HELD_LIMIT) throw new Error(ANALYSIS_ERRORS.harmonic);

  // The tempo reads every attack; the lanes only those that stand for a hit of their own kind.
  const maxLag = Math.ceil((4 * 60 * ANALYSIS_RATE) / (TEMPO_MIN * ANALYSIS_HOP)) + 2;
  const pulse = beatPulse(autocorrelation(accentEnvelope(onsets, spectrum.frames), maxLag));
  const peaksByBand = withoutKickBleed(heard, onsets, spectrum);
  const bpm = estimateTempo(gatherTempoEvents(heardAttacks), kickSnareSpacing(heard), pulse, gridHold(heard), snareBackbeat(peaksByBand[1]));
  const fainter = findBandAttacks(spectrum.bands[1], spectrum.frames, 1, false, section.start, envelopes[1], ANALYSIS_FACTORS.faint).peaks;
  peaksByBand[1] = secondLookSnares(peaksByBand, fainter, spectrum);
  const attacks = peaksByBand.flat().sort((a, b) => a.time - b.time);
  const step = 60 / bpm / 4;
  const grid = findGridPhase(attacks, step);
  grid.phase += downbeatOffset(peaksByBand, grid.phase, step) * step;
  const tracks = [];
  for (let b = 0; b < 3; ++b) {
    const track = placeBandTrack(peaksByBand[b], ANALYSIS_KINDS[b], grid.phase, step, strict, laneSpan(section.seconds, step));
    if (track) tracks.push(track);
  }
  const hits = tracks.reduce((sum, t) => sum + t.hits.length, 0);
  if (strict && (tracks.length === 0 || hits < 5)) throw new Error(ANALYSIS_ERRORS.noEvidence);

  const density = Math.min(1, attacks.length / Math.max(1, 4 * section.seconds));
  const confidence = Math.round(
    analysisLimit(35 + 25 * density + (7 * grid.score) / Math.max(1, attacks.length), 25, 77)
  );
  return {
    bpm,
    tracks,
    hits,
    confidence,
    sourcePeaks: attacks.length,
    seconds: section.seconds,
    sourceStart: section.start,
    method: ANALYSIS_METHOD,
    percussiveness: spectrum.percussiveness,
    phase: grid.phase,
    candidates: pickCutCandidates(peaksByBand, onsets, audio.duration),
    peaksByBand,
  };
}
