"use strict";
// What importing a sound through the sound library costs in the release standalone program: the page makes WAV
// files of the sizes users bring (a 29-s 24-bit stereo recording, a 38 KB one-shot after it, and the largest file
// the library takes, 25 MiB), chooses each in the dialog's file field, and times from the choice to the file's row
// shown in the list. Each import is split into the page's work before its "bankPut" leaves, the round trip of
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
const { app, option, withProgram, groups, cpuTicks, ticksPerSecond, sleep } = require("./editor-load");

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

// Set up once in the page: a WAV maker, a watch on the page's requests and replies, and the import runner.
const SETUP = `(() => {
  const bench = (window.__importBench = { result: null, error: null });
  function wav(seconds, rate, bits, channels) {
    const frames = Math.round(seconds * rate);
    const width = bits / 8;
    const data = frames * channels * width;
    const bytes = new Uint8Array(44 + data);
    const view = new DataView(bytes.buffer);
    const text = (at, s) => { for (let i = 0; i < s.length; i++) bytes[at + i] = s.charCodeAt(i); };
    text(0, "RIFF"); view.setUint32(4, 36 + data, true); text(8, "WAVEfmt ");
    view.setUint32(16, 16, true); view.setUint16(20, 1, true); view.setUint16(22, channels, true);
    view.setUint32(24, rate, true); view.setUint32(28, rate * channels * width, true);
    view.setUint16(32, channels * width, true); view.setUint16(34, bits, true);
    text(36, "data"); view.setUint32(40, data, true);
    let seed = 12345;
    for (let i = 44; i < bytes.length; i++) { seed = (seed * 1103515245 + 12345) >>> 0; bytes[i] = seed >>> 24; }
    return bytes;
  }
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

  bench.run = (name, seconds, rate, bits, channels) => {
    bench.result = null;
    bench.error = null;
    const file = new File([wav(seconds, rate, bits, channels)], name, { type: "audio/wav" });
    const input = document.getElementById("slFiles");
    const chosen = new DataTransfer();
    chosen.items.add(file);
    input.files = chosen.files;
    const rowsBefore = document.querySelectorAll("#slList .tmSoundRow").length;
    watch = { counts: {}, ids: new Map(), statuses: [], putSent: 0, putAnswered: 0 };
    const start = performance.now();
    input.dispatchEvent(new Event("change"));
    const look = () => {
      const rows = document.querySelectorAll("#slList .tmSoundRow").length;
      if (rows > rowsBefore && status.textContent.startsWith("✓ ")) {
        const shown = performance.now();
        bench.result = {
          name, bytes: file.size, shownMs: shown - start,
          beforeSendMs: watch.putSent - start, putMs: watch.putAnswered - watch.putSent, afterReplyMs: shown - watch.putAnswered,
          counts: watch.counts, statuses: watch.statuses,
        };
        watch = null;
      } else if (status.classList.contains("bad")) {
        bench.error = status.textContent;
        watch = null;
      } else {
        requestAnimationFrame(look);
      }
    };
    requestAnimationFrame(look);
    return true;
  };
  return true;
})()`;

// CPU seconds the program and its helper processes have used so far.
function cpuSeconds(programPid) {
  const { program, helper, webkit } = groups(programPid);
  return [...program, ...helper, ...webkit].reduce((sum, pid) => sum + (cpuTicks(pid) || 0), 0) / ticksPerSecond;
}

async function importOnce(inspector, spec, programPid) {
  // Making a 25 MiB file takes the page a while.
  if (!(await inspector.evaluate(`window.__importBench.run(${spec.map((v) => JSON.stringify(v)).join(", ")})`, 60000)))
    throw new Error("the import did not start");
  const cpuStart = cpuSeconds(programPid);
  if (!(await inspector.until("!!(window.__importBench.result || window.__importBench.error)", 120000, 20)))
    throw new Error(`${spec[0]}: not shown within two minutes`);
  const cpu = cpuSeconds(programPid) - cpuStart;
  const error = await inspector.evaluate("window.__importBench.error");
  if (error) throw new Error(`${spec[0]}: ${error}`);
  const result = await inspector.evaluate("window.__importBench.result");
  return Object.assign(result, { cpuMs: cpu * 1000 });
}

// One program per run: the engine's bank holds 64 Mi characters of base64, about one run's files.
async function main() {
  const results = { app, runs: [] };
  for (let run = 1; run <= runs; run++) {
    await withProgram(app, async ({ inspector, program }) => {
      if (!(await inspector.evaluate(SETUP))) throw new Error("the page could not be set up");
      await sleep(2000);
      const idleStart = cpuSeconds(program.pid);
      await sleep(3000);
      results.idlePercent = Math.max(results.idlePercent || 0, ((cpuSeconds(program.pid) - idleStart) / 3) * 100);
      for (const spec of FILES) {
        const result = Object.assign(await importOnce(inspector, spec, program.pid), { run });
        results.runs.push(result);
        log(`${result.name} (run ${run}): shown after ${result.shownMs.toFixed(0)} ms`);
        await sleep(300);
      }
    });
  }
  report(results);
  if (jsonOut) fs.writeFileSync(jsonOut, JSON.stringify(results, null, 2));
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
