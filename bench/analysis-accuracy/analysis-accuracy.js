"use strict";
// How well the percussion analysis reads real drum recordings: Hydrogen's demo songs rendered on several kits,
// tempi and swings (corpus.js), each read by the page's analysis (strict and relaxed, loaded as the page tests
// load it) and by Essentia's RhythmExtractor2013 and PercivalBpmEstimator side by side. Prints per render and
// in total: tempo right (within 1 bpm), at twice or half the tempo, at another ratio, refused; and where the
// strict analysis has the tempo right, each lane's precision and recall against the song's own notes, and
// whether its step 0 is a bar's downbeat. Then the recorded drum loops of loops.js, each read whole as the page
// reads a file: tempo by the same readers (Essentia's on the loop played eight times over), the attacks against
// aubioonset's onsets, and the lanes the strict analysis makes. Ends with the analysis time of a 45-second section.
//
// Needs Debian's hydrogen and hydrogen-drumkits (h2cli renders the corpus once into build/analysis-corpus/),
// lmms-common (the loops) and aubio-tools.
// Usage: node analysis-accuracy.js [--json <file>] [--only <substring of a render or loop name>] [--without-essentia]

const fs = require("node:fs");
const path = require("node:path");
const { prepareCorpus } = require("./corpus");
const { prepareLoops } = require("./loops");

const root = path.resolve(__dirname, "../..");
const { loadPageScripts, toPlain } = require(path.join(root, "tests/page/support/pageRig"));
const { readWav } = require(path.join(root, "tests/page/support/wavFile"));
const { Essentia, EssentiaWASM } = require(path.join(root, "node_modules/essentia.js"));

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
};

const LANES = ["kick", "snare", "hihat"];
// The section every reader gets: as long as the analysis takes at most, from a moment that is no bar line of
// any render (so the lanes' step 0 has to be found, not taken from the section start).
const SECTION = { start: 2.7, duration: 45 };
// A detected hit matches a note of its lane heard at most this far from it (seconds).
const MATCH = 0.04;
// Essentia reads a loop played this many times over: its estimators want more than a bar or two.
const LOOP_PASSES = 8;
// An attack of a loop matches an onset aubioonset marks at most this far from it (seconds).
const ONSET_MATCH = 0.03;

// "right", "x2", "x1/2", "other" or "refused" for a tempo read against the true one.
function tempoClass(bpm, truth) {
  if (bpm === null) return "refused";
  if (Math.abs(bpm - truth) <= 1) return "right";
  if (Math.abs(bpm - 2 * truth) <= 2) return "x2";
  if (Math.abs(bpm - truth / 2) <= 1) return "x1/2";
  return "other";
}

const READERS = ["strict", "relaxed", "rhythm2013", "percival"];
const tempoTotals = () => Object.fromEntries(READERS.map((r) => [r, { right: 0, x2: 0, "x1/2": 0, other: 0, refused: 0 }]));

function printTempoTotals(heading, totals) {
  console.log(`${heading} | right | x2 | x1/2 | other | refused`);
  for (const r of READERS) {
    const t = totals[r];
    console.log(`${String(r).padEnd(12)} | ${t.right} | ${t.x2} | ${t["x1/2"]} | ${t.other} | ${t.refused}`);
  }
}

// One-to-one matches of detected times to true times within `within` seconds, in time order.
function matchCount(detected, truth, within = MATCH) {
  let matched = 0;
  let j = 0;
  for (const t of detected) {
    while (j < truth.length && truth[j] < t - within) ++j;
    if (j < truth.length && Math.abs(truth[j] - t) <= within) {
      ++matched;
      ++j;
    }
  }
  return matched;
}

// Precision and recall per lane: the attacks the analysis placed in a lane (on its grid) against the song's
// notes of that lane within the section. Notes of one lane closer than 30 ms count once (a flam, a kick doubled
// by a second kick sample).
function laneScores(result, notes, step) {
  const scores = {};
  const end = result.sourceStart + result.seconds;
  LANES.forEach((lane, b) => {
    const truth = [];
    for (const n of notes)
      if (n.lane === lane && n.time >= result.sourceStart && n.time < end - 0.05)
        if (!truth.length || n.time - truth[truth.length - 1] > 0.03) truth.push(n.time);
    const detected = result.peaksByBand[b]
      .filter((a) => {
        const r = (a.time - result.phase) / step;
        return Math.abs(r - Math.round(r)) <= 0.43;
      })
      .map((a) => a.absoluteTime);
    const matched = matchCount(detected, truth);
    scores[lane] = { detected: detected.length, truth: truth.length, matched };
  });
  return scores;
}

// Whether step 0 of the lanes falls on a bar line of the song (4/4 bars from the song's first tick), within a
// third of a sixteenth.
function downbeatRight(result, song, step) {
  const bar = 4 * song.beat;
  const at = result.sourceStart + result.phase;
  const off = ((at % bar) + bar) % bar;
  return Math.min(off, bar - off) < step / 3;
}

function runAnalysis(analyzeBuffer, audio, strict, section = SECTION) {
  const from = process.hrtime.bigint();
  try {
    const result = toPlain(analyzeBuffer(audio, section.start, section.duration, strict));
    return { result, ms: Number(process.hrtime.bigint() - from) / 1e6 };
  } catch (error) {
    return { refused: error.message, ms: Number(process.hrtime.bigint() - from) / 1e6 };
  }
}

// Essentia's two tempo readings of the section, or of a loop played `passes` times over (from its start).
function essentiaTempi(essentia, audio, passes = 0) {
  const first = passes ? 0 : Math.round(SECTION.start * audio.sampleRate);
  const n = passes ? passes * audio.length : Math.min(audio.length - first, Math.round(SECTION.duration * audio.sampleRate));
  const mono = new Float32Array(n);
  const channels = Array.from({ length: audio.numberOfChannels }, (_, c) => audio.getChannelData(c));
  for (let i = 0; i < n; ++i) {
    let sum = 0;
    for (const data of channels) sum += data[(first + i) % audio.length];
    mono[i] = sum / channels.length;
  }
  const signal = essentia.arrayToVector(mono);
  const read = (run) => {
    try {
      const out = run();
      for (const value of Object.values(out)) if (value && typeof value.delete === "function") value.delete();
      return passes ? Math.round(out.bpm * 10) / 10 : Math.round(out.bpm);
    } catch {
      return null;
    }
  };
  const rhythm = read(() => essentia.RhythmExtractor2013(signal, 208, "multifeature", 40));
  const percival = read(() => essentia.PercivalBpmEstimator(signal, 1024, 2048, 128, 128, 210, 50, audio.sampleRate));
  signal.delete();
  return { rhythm, percival };
}

// Every reader's tempo of the section (or of a whole loop), its class against the truth counted in `totals`.
function readTempi(analyzeBuffer, essentia, audio, truth, totals, wholeLoop) {
  const section = wholeLoop ? { start: 0, duration: audio.duration } : SECTION;
  const strict = runAnalysis(analyzeBuffer, audio, true, section);
  const relaxed = runAnalysis(analyzeBuffer, audio, false, section);
  const theirs = args.includes("--without-essentia")
    ? { rhythm: null, percival: null }
    : essentiaTempi(essentia, audio, wholeLoop ? LOOP_PASSES : 0);
  const reads = {
    strict: strict.result ? strict.result.bpm : null,
    relaxed: relaxed.result ? relaxed.result.bpm : null,
    rhythm2013: theirs.rhythm,
    percival: theirs.percival,
  };
  const classes = {};
  for (const r of READERS) {
    classes[r] = tempoClass(reads[r], truth);
    ++totals[r][classes[r]];
  }
  const shown = (r) => (reads[r] === null ? "refused" : `${reads[r]} ${classes[r] === "right" ? "ok" : classes[r]}`);
  return { strict, reads, classes, shown };
}

const pad = (value, width) => String(value).padEnd(width);
const fraction = (a, b) => (b ? (a / b).toFixed(2) : "-");

// The strict analysis of each recorded loop, read whole from its start as the page reads a file.
function loopReport(loops, analyzeBuffer, essentia) {
  const totals = tempoTotals();
  const onsetTotals = { matched: 0, missed: 0, extra: 0 };
  const rows = [];
  console.log(`\nrecorded loops, read whole (Essentia: the loop played ${LOOP_PASSES} times over); attacks against aubioonset within ${ONSET_MATCH * 1000} ms`);
  console.log([pad("loop", 15), pad("seconds", 7), pad("bpm", 6), pad("strict", 12), pad("relaxed", 12), pad("RE2013", 14), pad("Percival", 14), "onsets matched/missed/extra  lanes (strict)"].join(" "));
  for (const loop of loops) {
    const audio = readWav(loop.wav);
    const { strict, reads, classes, shown } = readTempi(analyzeBuffer, essentia, audio, loop.bpm, totals, true);
    const row = { name: loop.name, seconds: loop.duration, truth: loop.bpm, reads, classes, refused: strict.refused || null };
    let onsetText = "";
    let laneText = "";
    if (strict.result) {
      // Attacks of all bands closer than the match distance are one onset.
      const times = [];
      for (const t of strict.result.peaksByBand.flat().map((a) => a.absoluteTime).sort((a, b) => a - b))
        if (!times.length || t - times[times.length - 1] > ONSET_MATCH) times.push(t);
      const matched = matchCount(times, loop.onsets, ONSET_MATCH);
      row.onsets = { matched, missed: loop.onsets.length - matched, extra: times.length - matched };
      for (const k of Object.keys(onsetTotals)) onsetTotals[k] += row.onsets[k];
      onsetText = `${matched}/${row.onsets.missed}/${row.onsets.extra}`;
      row.lanes = Object.fromEntries(strict.result.tracks.map((t) => [t.kind, t.hits.map((h) => h.step)]));
      laneText = LANES.map((lane) => `${lane} ${row.lanes[lane] ? row.lanes[lane].join(",") : "-"}`).join("  ");
    }
    rows.push(row);
    console.log([pad(loop.name, 15), pad(loop.duration.toFixed(3), 7), pad(loop.bpm.toFixed(1), 6), pad(shown("strict"), 12), pad(shown("relaxed"), 12), pad(shown("rhythm2013"), 14), pad(shown("percival"), 14), pad(onsetText, 28), laneText].join(" "));
    if (strict.refused) console.log(`    strict refusal: ${strict.refused}`);
  }
  printTempoTotals(`\n${loops.length} loops  `, totals);
  console.log(`attacks against aubioonset: ${onsetTotals.matched} matched, ${onsetTotals.missed} missed, ${onsetTotals.extra} extra`);
  return { totals, onsetTotals, rows };
}

async function main() {
  const cacheDir = path.join(root, "build/analysis-corpus");
  let corpus = await prepareCorpus(cacheDir, { log: (line) => console.error(line) });
  let loops = await prepareLoops(cacheDir, readWav, { log: (line) => console.error(line) });
  const only = option("--only", "");
  if (only) corpus = corpus.filter((e) => e.name.includes(only));
  if (only) loops = loops.filter((e) => e.name.includes(only));

  const { analyzeBuffer } = loadPageScripts(["percussion_analysis.js"]).context;
  const essentia = new Essentia(EssentiaWASM);
  const totals = tempoTotals();
  const laneTotals = Object.fromEntries(LANES.map((lane) => [lane, { detected: 0, truth: 0, matched: 0 }]));
  let downbeats = 0;
  let tempoRight = 0;
  const rows = [];

  console.log(
    [pad("render", 48), pad("bpm", 4), pad("strict", 14), pad("relaxed", 14), pad("RE2013", 12), pad("Percival", 12), "kick P/R   snare P/R  hihat P/R  downbeat"].join(" ")
  );
  for (const entry of corpus) {
    const audio = readWav(entry.wav);
    const truth = entry.bpm;
    const { strict, reads, classes, shown } = readTempi(analyzeBuffer, essentia, audio, truth, totals, false);
    let laneText = "";
    const row = { name: entry.name, truth, reads, classes, refused: strict.refused || null, ms: strict.ms };
    if (classes.strict === "right") {
      ++tempoRight;
      const step = 60 / strict.result.bpm / 4;
      const scores = laneScores(strict.result, entry.song.notes, step);
      const downbeat = downbeatRight(strict.result, entry.song, step);
      if (downbeat) ++downbeats;
      for (const lane of LANES) for (const k of ["detected", "truth", "matched"]) laneTotals[lane][k] += scores[lane][k];
      laneText = LANES.map((lane) => pad(`${fraction(scores[lane].matched, scores[lane].detected)}/${fraction(scores[lane].matched, scores[lane].truth)}`, 10)).join(" ");
      laneText += " " + (downbeat ? "yes" : "no");
      row.lanes = scores;
      row.downbeat = downbeat;
    }
    rows.push(row);
    console.log([pad(entry.name, 48), pad(truth, 4), pad(shown("strict"), 14), pad(shown("relaxed"), 14), pad(shown("rhythm2013"), 12), pad(shown("percival"), 12), laneText].join(" "));
    if (strict.refused) console.log(`    strict refusal: ${strict.refused}`);
  }

  printTempoTotals(`\n${corpus.length} renders`, totals);
  console.log(`\nlanes where the strict tempo is right (${tempoRight} renders): precision / recall`);
  for (const lane of LANES) {
    const t = laneTotals[lane];
    console.log(`${pad(lane, 6)} ${fraction(t.matched, t.detected)} / ${fraction(t.matched, t.truth)}  (${t.matched} matched of ${t.detected} found, ${t.truth} played)`);
  }
  console.log(`step 0 on a downbeat: ${downbeats} of ${tempoRight}`);

  const loopResults = loopReport(loops, analyzeBuffer, essentia);

  // The longest section the analysis takes: 45 s of the longest render, best of five runs. Timed with the
  // script in a function scope: node's vm context (used above, as the page tests use it) slows every access to
  // a script's top-level names, which a browser does not.
  const longest = corpus.map((e) => readWav(e.wav)).reduce((a, b) => (b.duration > a.duration ? b : a));
  const source = fs.readFileSync(path.join(root, "webui/page/percussion_analysis.js"), "utf8");
  const timed = new Function(`${source}\nreturn analyzeBuffer;`)();
  let best = Infinity;
  for (let i = 0; i < 5; ++i) best = Math.min(best, runAnalysis(timed, longest, true).ms);
  console.log(`\nanalysis of a ${Math.min(45, longest.duration).toFixed(1)}-s section: ${best.toFixed(0)} ms (best of 5)`);

  const json = option("--json", "");
  if (json) fs.writeFileSync(json, JSON.stringify({ totals, laneTotals, downbeats, tempoRight, rows, loops: loopResults, sectionMs: best }, null, 1));
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
