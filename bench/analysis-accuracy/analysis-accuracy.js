"use strict";
// How well the percussion analysis reads real drum recordings: Hydrogen's demo songs rendered on several kits,
// tempi and swings (corpus.js), each read by the page's analysis (strict and relaxed, loaded as the page tests
// load it) and by Essentia's RhythmExtractor2013 and PercivalBpmEstimator side by side. Prints per render and
// in total: tempo right (within 1 bpm), at twice or half the tempo, at another ratio, refused; and where the
// strict analysis has the tempo right, each lane's precision and recall against the song's own notes, and
// whether its step 0 is a bar's downbeat. Then the recorded drum loops of loops.js, each read whole as the page
// reads a file: tempo by the same readers (Essentia's on the loop played eight times over), the attacks against
// aubioonset's onsets, and the lanes the strict analysis makes. Then the grooves written here (written.js:
// fifteen groove types on nine kits no other corpus plays) in three sections, strict and relaxed, with every
// tempo error listed; then the refusal set (refusals.js: speech, sung vowels, organs and other held
// instruments, which strict mode must refuse in every section, and drums under a band at several levels). Ends
// with the analysis time of a 45-second section.
//
// Needs Debian's hydrogen and hydrogen-drumkits (h2cli renders the corpora once into build/analysis-corpus/),
// lmms-common (the loops), aubio-tools, fluidsynth, fluid-soundfont-gm, timgm6mb-soundfont,
// avldrums.lv2-soundfont and espeak-ng; the refusal set's organ chords are played on fluidr3mono-gm-soundfont,
// musescore-general-soundfont-small and opl3-soundfont too where they are installed.
// Usage: node analysis-accuracy.js [--json <file>] [--only <substring of a render or loop name>] [--without-essentia]
//        [--corpora demos,loops,written,refusals]

const fs = require("node:fs");
const path = require("node:path");
const { prepareCorpus } = require("./corpus");
const { prepareLoops } = require("./loops");
const { prepareWritten } = require("./written");
const { prepareRefusals } = require("./refusals");

const root = path.resolve(__dirname, "../..");
const { loadPageScripts, toPlain } = require(path.join(root, "tests/page/support/pageRig"));
const { readWav } = require(path.join(root, "tests/page/support/wavFile"));
const { GROOVES } = require(path.join(root, "tests/page/support/drumGrooves"));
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

// "right", "x2", "x1/2", "x3/2", "x2/3", "other" or "refused" for a tempo read against the true one.
function tempoClass(bpm, truth) {
  if (bpm === null) return "refused";
  if (Math.abs(bpm - truth) <= 1) return "right";
  if (Math.abs(bpm - 2 * truth) <= 2) return "x2";
  if (Math.abs(bpm - truth / 2) <= 1) return "x1/2";
  if (Math.abs(bpm - 1.5 * truth) <= 1.5) return "x3/2";
  if (Math.abs(bpm - (2 * truth) / 3) <= 1) return "x2/3";
  return "other";
}
const TEMPO_CLASSES = ["right", "x2", "x1/2", "x3/2", "x2/3", "other", "refused"];

const READERS = ["strict", "relaxed", "rhythm2013", "percival"];
const tempoTotals = (readers = READERS) => Object.fromEntries(readers.map((r) => [r, Object.fromEntries(TEMPO_CLASSES.map((c) => [c, 0]))]));

function printTempoTotals(heading, totals) {
  console.log(`${heading} | ${TEMPO_CLASSES.join(" | ")}`);
  for (const [r, t] of Object.entries(totals)) console.log(`${String(r).padEnd(12)} | ${TEMPO_CLASSES.map((c) => t[c]).join(" | ")}`);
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

// Whether step 0 of the lanes falls on a bar line of the song (4/4 bars from the song's first tick, or bars of
// `bar` seconds from `first`), within a third of a sixteenth.
function downbeatRight(result, song, step, first = 0) {
  const bar = song.bar || 4 * song.beat;
  const at = result.sourceStart + result.phase - first;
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

// Sections the written grooves and the refusal set are read in: from the start, from a moment on no beat, and
// (the refusal set) from further in and as long as the analysis takes.
const WRITTEN_SECTIONS = [
  { start: 0, duration: 16 },
  { start: 3.3, duration: 16 },
  { start: 2.7, duration: 45 },
];
const REFUSAL_SECTIONS = [...WRITTEN_SECTIONS, { start: 20, duration: 16 }];
const inRange = (bpm) => bpm >= 65 && bpm <= 180;

// The written grooves, strict and relaxed, in each section: tempo classes (in the analyser's range and out of
// it), the octave and other errors, and the lanes where the strict tempo is right.
function writtenReport(written, analyzeBuffer) {
  const out = { sections: [] };
  console.log(`\nwritten grooves (${written.length} renders; tempo of a 6/8 or 12/8 groove in dotted quarters)`);
  for (const section of WRITTEN_SECTIONS) {
    const totals = tempoTotals(["strict", "relaxed"]);
    const outOfRange = tempoTotals(["strict", "relaxed"]);
    const laneTotals = Object.fromEntries(LANES.map((lane) => [lane, { detected: 0, truth: 0, matched: 0 }]));
    const errors = [];
    let right = 0;
    let downbeats = 0;
    const rows = [];
    for (const entry of written) {
      const audio = readWav(entry.wav);
      const reads = {};
      const row = { name: entry.name, truth: entry.bpm };
      for (const mode of ["strict", "relaxed"]) {
        const run = runAnalysis(analyzeBuffer, audio, mode === "strict", section);
        const bpm = run.result ? run.result.bpm : null;
        const cls = tempoClass(bpm, entry.bpm);
        ++(inRange(entry.bpm) ? totals : outOfRange)[mode][cls];
        reads[mode] = { run, bpm, cls };
        row[mode] = bpm;
        row[mode + "Class"] = cls;
      }
      const strict = reads.strict;
      if (strict.cls === "right") {
        ++right;
        const step = 60 / strict.bpm / 4;
        const scores = laneScores(strict.run.result, entry.notes, step);
        for (const lane of LANES) for (const k of ["detected", "truth", "matched"]) laneTotals[lane][k] += scores[lane][k];
        const groove = GROOVES[entry.groove];
        if (downbeatRight(strict.run.result, { bar: (groove.beats * 60) / entry.bpm }, step, 0.2)) ++downbeats;
        row.lanes = scores;
      } else if (inRange(entry.bpm)) {
        errors.push(`${entry.name}: strict ${strict.bpm === null ? "refused: " + strict.run.refused : strict.bpm + " (" + strict.cls + ")"}, relaxed ${reads.relaxed.bpm} (${reads.relaxed.cls})`);
      }
      rows.push(row);
    }
    console.log(`\nsection from ${section.start} s, ${section.duration} s`);
    printTempoTotals(`in range  `, totals);
    printTempoTotals(`out of range`, outOfRange);
    for (const line of errors) console.log(`  ${line}`);
    for (const r of rows.filter((r) => !inRange(r.truth))) console.log(`  out of range ${r.name}: strict ${r.strict} (${r.strictClass}), relaxed ${r.relaxed}`);
    console.log(`lanes where the strict tempo is right (${right} renders): precision / recall`);
    for (const lane of LANES) {
      const t = laneTotals[lane];
      console.log(`${pad(lane, 6)} ${fraction(t.matched, t.detected)} / ${fraction(t.matched, t.truth)}  (${t.matched} matched of ${t.detected} found, ${t.truth} played)`);
    }
    console.log(`step 0 on a bar line: ${downbeats} of ${right}`);
    out.sections.push({ section, totals, outOfRange, laneTotals, downbeats, right, rows });
  }
  return out;
}

// The refusal set in strict mode, each entry in each section: what must be refused is, a drums-led mix is read at
// its tempo.
function refusalReport(refusals, analyzeBuffer) {
  console.log(`\nrefusal set, strict (band level against the drums for mixes)`);
  console.log([pad("entry", 44), ...REFUSAL_SECTIONS.map((s) => pad(`${s.start}s/${s.duration}s`, 16))].join(" "));
  const rows = [];
  const counts = {};
  for (const entry of refusals) {
    const cells = [];
    const row = { name: entry.name, kind: entry.kind, reads: [] };
    for (const section of REFUSAL_SECTIONS) {
      const run = runAnalysis(analyzeBuffer, entry.audio, true, section);
      const bpm = run.result ? run.result.bpm : null;
      row.reads.push(bpm);
      const key = entry.kind === "mix" ? `mix, band ${entry.db >= 0 ? "-" : "+"}${Math.abs(entry.db)} dB` : entry.kind;
      counts[key] = counts[key] || { refused: 0, accepted: 0, right: 0 };
      if (bpm === null) ++counts[key].refused;
      else ++counts[key].accepted;
      if (entry.kind === "mix" && tempoClass(bpm, entry.drums.bpm) === "right") ++counts[key].right;
      cells.push(bpm === null ? "refused" : entry.kind === "mix" ? `${bpm} ${tempoClass(bpm, entry.drums.bpm)}` : `${bpm} (${run.result.tracks.map((t) => t.hits.length).join("/")})`);
    }
    rows.push(row);
    console.log([pad(entry.name, 44), ...cells.map((c) => pad(c, 16))].join(" "));
  }
  console.log(`\nkind | refused | accepted | tempo right (mixes)`);
  for (const [key, c] of Object.entries(counts)) console.log(`${pad(key, 22)} | ${c.refused} | ${c.accepted} | ${key.startsWith("mix") ? c.right : "-"}`);
  return { rows, counts };
}

async function main() {
  const cacheDir = path.join(root, "build/analysis-corpus");
  let corpus = await prepareCorpus(cacheDir, { log: (line) => console.error(line) });
  let loops = await prepareLoops(cacheDir, readWav, { log: (line) => console.error(line) });
  let written = await prepareWritten(cacheDir, { log: (line) => console.error(line) });
  const refusals = await prepareRefusals(cacheDir, written, readWav, { log: (line) => console.error(line) });
  const corpora = (option("--corpora", "demos,loops,written,refusals")).split(",");
  const only = option("--only", "");
  if (only) corpus = corpus.filter((e) => e.name.includes(only));
  if (only) loops = loops.filter((e) => e.name.includes(only));
  if (only) written = written.filter((e) => e.name.includes(only));
  if (!corpora.includes("demos")) corpus = [];
  if (!corpora.includes("loops")) loops = [];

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
  const writtenResults = corpora.includes("written") ? writtenReport(written, analyzeBuffer) : null;
  const refusalResults = corpora.includes("refusals") ? refusalReport(only ? refusals.filter((e) => e.name.includes(only)) : refusals, analyzeBuffer) : null;

  // The longest section the analysis takes: 45 s of the longest render, best of five runs. Timed with the
  // script in a function scope: node's vm context (used above, as the page tests use it) slows every access to
  // a script's top-level names, which a browser does not.
  const longest = [...corpus, ...written].map((e) => readWav(e.wav)).reduce((a, b) => (b.duration > a.duration ? b : a));
  const source = fs.readFileSync(path.join(root, "webui/page/percussion_analysis.js"), "utf8");
  const timed = new Function(`${source}\nreturn analyzeBuffer;`)();
  let best = Infinity;
  for (let i = 0; i < 5; ++i) best = Math.min(best, runAnalysis(timed, longest, true).ms);
  console.log(`\nanalysis of a ${Math.min(45, longest.duration).toFixed(1)}-s section: ${best.toFixed(0)} ms (best of 5)`);

  const json = option("--json", "");
  if (json) fs.writeFileSync(json, JSON.stringify({ totals, laneTotals, downbeats, tempoRight, rows, loops: loopResults, written: writtenResults, refusals: refusalResults, sectionMs: best }, null, 1));
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
