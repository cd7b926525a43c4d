"use strict";
// What importing a sound through the sound library costs in the release standalone program: WAV files of the sizes
// users bring (a 29-s 24-bit stereo recording, a 38 KB one-shot after it, and the largest file the library takes,
// 25 MiB) are written to disk and chosen as a user does, with the real pointer on "＋ Importar sonidos" and the path
// typed into WebKit's file chooser; each is timed from the choice reaching the page to the file's row shown in the
// list. Each import is split into the page's work before its "bankPut" leaves, the round trip of
// "bankPut" through the web view and the engine, and the page's work after the reply (where the web view has a
// request-body channel, the file goes as a request's body and that request counts as "bankPut"); the requests the page sent
// meanwhile are counted ("bankGet" fetches a stored sample's audio back from the engine), and the status texts
// shown while the import ran are listed. On a busy machine the processes wait for a core and the times grow, so
// the CPU time that the program, its web-view helper and WebKit's processes spent while the import ran is given
// too, with what they spend idle (the page's polling, the audio device) beside it: on an idle machine with cores
// to spare, the import takes about that long.
//
// Usage: node sample-import.js [--app <standalone program>] [--runs <programs started, one import of each file in each>]
//                              [--json <file>]

const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { app, option, withProgram, groups, cpuTicks, ticksPerSecond, sleep, xdotool, pageWindow } = require("./editor-load");

const runs = Number(option("--runs", "3"));
const jsonOut = option("--json", "");
const goalMs = 1000; // a 25 MiB import shown within a second

const log = (text) => process.stderr.write(`sample-import: ${text}\n`);

// name, seconds, sample rate, bits, channels: the 25 MiB file is 192 kHz 24-bit stereo, the longest the
// engine takes at that size being under its 30 seconds.
const FILES = [
  ["grabacion-29s.wav", 29, 48000, 24, 2],
  ["golpe-38k.wav", 0.2, 48000, 16, 2],
  ["maximo-25mib.wav", 4369059 / 192000, 192000, 24, 2],
];

// The files, written where the user keeps them: the same bytes in every run (a WAV header, then noise).
function wavFile(folder, [name, seconds, rate, bits, channels]) {
  const frames = Math.round(seconds * rate);
  const width = bits / 8;
  const data = frames * channels * width;
  const bytes = Buffer.alloc(44 + data);
  bytes.write("RIFF", 0, "latin1"); bytes.writeUInt32LE(36 + data, 4); bytes.write("WAVEfmt ", 8, "latin1");
  bytes.writeUInt32LE(16, 16); bytes.writeUInt16LE(1, 20); bytes.writeUInt16LE(channels, 22);
  bytes.writeUInt32LE(rate, 24); bytes.writeUInt32LE(rate * channels * width, 28);
  bytes.writeUInt16LE(channels * width, 32); bytes.writeUInt16LE(bits, 34);
  bytes.write("data", 36, "latin1"); bytes.writeUInt32LE(data, 40);
  let seed = 12345;
  for (let i = 44; i < bytes.length; i++) { seed = (Math.imul(seed, 1103515245) + 12345) >>> 0; bytes[i] = seed >>> 24; }
  const file = path.join(folder, name);
  fs.writeFileSync(file, bytes);
  return file;
}

// Set up once in the page: a watch on the page's requests and replies, the moment a file is chosen, and the
// import's end (its row shown, or the refusal).
const SETUP = `(() => {
  const bench = (window.__importBench = { result: null, error: null });
  const backend = window.__JUCE__.backend;
  const emit = backend.emitEvent.bind(backend);
  let watch = null;
  backend.emitEvent = (id, payload) => {
    if (watch && id === "tembrelCommand") {
      watch.counts[payload.command] = (watch.counts[payload.command] || 0) + 1;
      if (payload.command === "bankPut") watch.putSent = performance.now();
      watch.ids.set(payload.id, payload.command);
    }
    return emit(id, payload);
  };
  backend.addEventListener("tembrelReply", (reply) => {
    if (watch && watch.ids.get(reply.id) === "bankPut") watch.putAnswered = performance.now();
  });
  // The file sent as a request's body, through the web view's request-body channel, counts as "bankPut".
  const pageFetch = window.fetch.bind(window);
  window.fetch = (address, init) => {
    const bodyRoot = window.__JUCE__.requestBodyRoot;
    if (!watch || typeof bodyRoot !== "string" || !String(address).startsWith(bodyRoot)) return pageFetch(address, init);
    const seen = watch;
    seen.counts.bankPut = (seen.counts.bankPut || 0) + 1;
    seen.putSent = performance.now();
    return pageFetch(address, init).then((response) => response.clone().text().then(() => {
      seen.putAnswered = performance.now();
      return response;
    }));
  };
  const status = document.getElementById("slStatus");
  new MutationObserver(() => { if (watch && watch.statuses.at(-1) !== status.textContent) watch.statuses.push(status.textContent); })
    .observe(status, { childList: true, characterData: true, subtree: true });

  window.tembrelOpenSoundLibrary(activeId);
  const showAll = document.getElementById("slShowAll");
  showAll.checked = true;
  showAll.dispatchEvent(new Event("change"));

  const input = document.getElementById("slFiles");
  // The clock starts as the file chooser hands the page its choice, before the library sees it.
  document.addEventListener("change", (event) => {
    if (!watch || event.target !== input || watch.start) return;
    watch.start = performance.now();
    watch.file = input.files[0] || null;
  }, { capture: true });

  const look = () => {
    if (!watch) return;
    const rows = document.querySelectorAll("#slList .tmSoundRow").length;
    if (watch.start && rows > watch.rowsBefore && status.textContent.startsWith("✓ ")) {
      const shown = performance.now();
      const file = watch.file;
      bench.result = {
        name: file ? file.name : "", bytes: file ? file.size : 0, shownMs: shown - watch.start,
        beforeSendMs: watch.putSent - watch.start, putMs: watch.putAnswered - watch.putSent, afterReplyMs: shown - watch.putAnswered,
        counts: watch.counts, statuses: watch.statuses,
      };
      watch = null;
    } else if (watch.start && status.classList.contains("bad")) {
      bench.error = status.textContent;
      watch = null;
    } else {
      requestAnimationFrame(look);
    }
  };

  // Readies the watch for the next choice and gives the import button's middle, for the pointer.
  bench.arm = () => {
    bench.result = null;
    bench.error = null;
    watch = { counts: {}, ids: new Map(), statuses: [], start: 0, file: null, putSent: 0, putAnswered: 0,
              rowsBefore: document.querySelectorAll("#slList .tmSoundRow").length };
    requestAnimationFrame(look);
    const r = document.getElementById("slFilesButton").getBoundingClientRect();
    return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
  };
  return true;
})()`;

// The helper's windows on screen.
function shownWindows(display, helperPid) {
  try {
    return xdotool(display, "search", "--onlyvisible", "--pid", String(helperPid), "--name", ".").split("\n").filter(Boolean);
  } catch {
    return []; // xdotool fails when it finds none
  }
}

// Chooses `file` as a user does: a click on "＋ Importar sonidos" opens WebKit's file chooser, where the file's
// path is typed and Return pressed.
async function choose(inspector, display, programPid, file) {
  const button = await inspector.evaluate("window.__importBench.arm()");
  if (!button) throw new Error("the import button is not there");
  const helper = groups(programPid).helper[0];
  const page = pageWindow(display, helper);
  const before = new Set(shownWindows(display, helper));
  xdotool(display, "mousemove", "--window", page, String(button.x), String(button.y));
  await sleep(200);
  xdotool(display, "click", "1");
  let chooser = null;
  for (let waited = 0; !chooser && waited < 10000; waited += 50) {
    chooser = shownWindows(display, helper).find((id) => !before.has(id)) || null;
    if (!chooser) await sleep(50);
  }
  if (!chooser) throw new Error("the file chooser did not open");
  await sleep(300);
  xdotool(display, "windowactivate", "--sync", chooser);
  // The location field first: typed into the list, the path's first characters open it and can be lost.
  xdotool(display, "key", "ctrl+l");
  await sleep(300);
  xdotool(display, "type", "--delay", "5", file);
  await sleep(300);
  const cpuStart = cpuSeconds(programPid);
  xdotool(display, "key", "Return");
  xdotool(display, "mousemove", "--window", page, "5", "5");
  return cpuStart;
}

// CPU seconds the program and its helper processes have used so far.
function cpuSeconds(programPid) {
  const { program, helper, webkit } = groups(programPid);
  return [...program, ...helper, ...webkit].reduce((sum, pid) => sum + (cpuTicks(pid) || 0), 0) / ticksPerSecond;
}

async function importOnce(inspector, display, file, programPid) {
  const cpuStart = await choose(inspector, display, programPid, file);
  if (!(await inspector.until("!!(window.__importBench.result || window.__importBench.error)", 120000, 20)))
    throw new Error(`${path.basename(file)}: not shown within two minutes`);
  const cpu = cpuSeconds(programPid) - cpuStart;
  const error = await inspector.evaluate("window.__importBench.error");
  if (error) throw new Error(`${path.basename(file)}: ${error}`);
  const result = await inspector.evaluate("window.__importBench.result");
  return Object.assign(result, { cpuMs: cpu * 1000 });
}

// One program per run: the engine's bank holds 64 Mi characters of base64, about one run's files.
async function main() {
  const results = { app, runs: [] };
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "sample-import-"));
  try {
    const files = FILES.map((spec) => wavFile(folder, spec));
    for (let run = 1; run <= runs; run++) await oneProgram(results, run, files);
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
  report(results);
  if (jsonOut) fs.writeFileSync(jsonOut, JSON.stringify(results, null, 2));
}

async function oneProgram(results, run, files) {
  await withProgram(app, async ({ inspector, program, display }) => {
    if (!(await inspector.evaluate(SETUP))) throw new Error("the page could not be set up");
    await sleep(2000);
    const idleStart = cpuSeconds(program.pid);
    await sleep(3000);
    results.idlePercent = Math.max(results.idlePercent || 0, ((cpuSeconds(program.pid) - idleStart) / 3) * 100);
    for (const file of files) {
      const result = Object.assign(await importOnce(inspector, display, file, program.pid), { run });
      results.runs.push(result);
      log(`${result.name} (run ${run}): shown after ${result.shownMs.toFixed(0)} ms`);
      await sleep(300);
    }
  });
}

function report(results) {
  const f = (v) => (Number.isFinite(v) ? v.toFixed(0) : "—");
  const lines = [
    "| file | run | bytes | chosen to shown, ms | page before bankPut | bankPut round trip | page after reply | CPU, ms | bankGet | bankList | status texts |",
    "|---|---|---|---|---|---|---|---|---|---|---|",
  ];
  for (const r of results.runs) {
    lines.push(
      `| ${r.name} | ${r.run} | ${r.bytes} | ${f(r.shownMs)} | ${f(r.beforeSendMs)} | ${f(r.putMs)} | ${f(r.afterReplyMs)} | ${f(r.cpuMs)} | ${r.counts.bankGet || 0} | ${r.counts.bankList || 0} | ${r.statuses.length} |`
    );
  }
  const largest = results.runs.filter((r) => r.name === FILES[2][0]);
  const worst = Math.max(...largest.map((r) => r.shownMs));
  const worstCpu = Math.max(...largest.map((r) => r.cpuMs));
  lines.push(
    "",
    `idle: ${f(results.idlePercent)} % of one core at most`,
    `largest file (25 MiB), worst of ${largest.length}: ${f(worst)} ms chosen to shown, ${f(worstCpu)} ms of CPU; ` +
      `goal ≤ ${goalMs} ms ${worst <= goalMs ? "met" : "NOT met"}`
  );
  const texts = [...new Set(results.runs.flatMap((r) => r.statuses))];
  lines.push("", "status texts seen:", ...texts.map((t) => `- ${t}`));
  console.log(`sample-import: ${results.app}\n${lines.join("\n")}`);
}

main().catch((error) => {
  console.error(`sample-import: ${error.message}`);
  process.exit(1);
});
