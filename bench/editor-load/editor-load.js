"use strict";
// What the editor costs while it sits there: starts the release standalone program on a display of its own (Xvfb
// with a window manager, so the window can be minimised), with a fresh home and an ALSA device that takes audio at
// the pace of a sound card, waits until the page is connected to the engine, and measures for the default song and
// for an 80-lane song: CPU (% of one core) of the program, its web-view helper and WebKit's processes, stopped and
// playing, visible and minimised; the default song playing in each view the user plays in (the workspace, the
// workspace scrolled to its mixer, the stage, the full editor, the full editor scrolled to the open wheel and its
// 3D view), with WebKit's page process apart; resident and proportional memory; launch to connected; and a click
// on "Reproducir" to the page showing it.
//
// The page is read through WebKit's own remote inspector (WEBKIT_INSPECTOR_HTTP_SERVER), which the benchmark
// enables for the program it starts; its connection is closed while CPU is sampled.
//
// Usage: node editor-load.js [--app <standalone program>] [--seconds <per sample>] [--json <file>]
//                            [--shot <screenshot.png of the connected window>] [--view-shots <folder>]

const { spawn, execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");

const root = path.resolve(__dirname, "../..");
// The WebKit lane's rig: the program's display, its page through the remote inspector, its processes.
const { Inspector } = require(path.join(root, "tests/webkit/support/inspector"));
const { startDisplay } = require(path.join(root, "tests/webkit/support/display"));
const { freePort, installPacedDevice, groups } = require(path.join(root, "tests/webkit/support/program"));
const { BACK_TO_WORKSPACE, PLAYING_VIEWS, SCROLL_SETTLE_MS, SCROLLBARS_FADED_MS } = require(path.join(root, "tests/webkit/support/views"));

const args = process.argv.slice(2);
const option = (name, fallback) => {
  const i = args.indexOf(name);
  return i >= 0 && i + 1 < args.length ? args[i + 1] : fallback;
};
const app = path.resolve(
  option("--app", path.join(root, "build-release/CadroTembrel62Web_artefacts/Release/Standalone/Cadro Tembrel 62 Web"))
);
const sampleSeconds = Number(option("--seconds", "10"));
const jsonOut = option("--json", "");
const shotOut = option("--shot", "");
// A folder for a screenshot of each playing view (<view>.png).
const viewShots = option("--view-shots", "");

const goals = { stopped: 8, playing: 20, stopped80: 12, minimised: 2, clickMs80: 100, connectMs: 1500 };

const log = (text) => process.stderr.write(`editor-load: ${text}\n`);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const ticksPerSecond = Number(execFileSync("getconf", ["CLK_TCK"]).toString().trim()) || 100;

// ---------------------------------------------------------------------------------------------------------------
// Processes

function cpuTicks(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, "utf8");
    const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
    return Number(fields[11]) + Number(fields[12]); // utime + stime
  } catch {
    return null;
  }
}

function memoryKiB(pid) {
  try {
    const text = fs.readFileSync(`/proc/${pid}/smaps_rollup`, "utf8");
    const read = (key) => Number((text.match(new RegExp(`^${key}:\\s+(\\d+)`, "m")) || [0, 0])[1]);
    return { rss: read("Rss"), pss: read("Pss") };
  } catch {
    return { rss: 0, pss: 0 };
  }
}

// WebKit's web process among the helper's: the one that lays out and paints the page.
function pageProcesses(webkitPids) {
  return webkitPids.filter((pid) => {
    try {
      return fs.readFileSync(`/proc/${pid}/cmdline`, "utf8").includes("WebKitWebProcess");
    } catch {
      return false;
    }
  });
}

async function sampleCpu(programPid, seconds) {
  const g = groups(programPid);
  g.page = pageProcesses(g.webkit);
  const before = {};
  for (const [name, pids] of Object.entries(g)) before[name] = pids.map(cpuTicks);
  const start = process.hrtime.bigint();
  await sleep(seconds * 1000);
  const wall = Number(process.hrtime.bigint() - start) / 1e9;
  const result = {};
  for (const [name, pids] of Object.entries(g)) {
    let ticks = 0;
    pids.forEach((pid, i) => {
      const now = cpuTicks(pid);
      if (now !== null && before[name][i] !== null) ticks += now - before[name][i];
    });
    result[name] = (100 * ticks) / ticksPerSecond / wall;
  }
  result.total = result.program + result.helper + result.webkit; // the page's process is one of WebKit's
  return result;
}

function memory(programPid) {
  const g = groups(programPid);
  const all = [...g.program, ...g.helper, ...g.webkit];
  return all.map(memoryKiB).reduce((a, m) => ({ rss: a.rss + m.rss, pss: a.pss + m.pss }), { rss: 0, pss: 0 });
}

// ---------------------------------------------------------------------------------------------------------------
// The program's windows

function xdotool(display, ...a) {
  return execFileSync("xdotool", a, { env: { ...process.env, DISPLAY: display } }).toString().trim();
}

function topWindow(display, pid) {
  return xdotool(display, "search", "--pid", String(pid), "--name", "^Cadro Tembrel 62 Web$").split("\n")[0];
}

// The helper's embedded window: the one of its windows that is on screen.
function pageWindow(display, helperPid) {
  for (const id of xdotool(display, "search", "--pid", String(helperPid)).split("\n").filter(Boolean)) {
    const info = execFileSync("xwininfo", ["-id", id], { env: { ...process.env, DISPLAY: display } }).toString();
    if (info.includes("IsViewable") && !/Width: 10\n/.test(info)) return id;
  }
  return null;
}

const playButton = `(document.getElementById("pPlay") || document.getElementById("play"))`;

// Clicks the play button with the real pointer and reads, in the page, the time from the press to the first frame
// drawn after the button shows the new state. A click that the page loses is tried again, as a user would; the
// time then runs from the press that worked, and the lost clicks are counted.
async function clickPlay(inspector, display, helperPid, wantPlaying) {
  const rect = await inspector.evaluate(`(() => {
    const b = ${playButton}; const r = b.getBoundingClientRect();
    window.__editorLoad = { down: 0, shown: 0 };
    document.addEventListener("pointerdown", (e) => { window.__editorLoad.down = e.timeStamp; }, { capture: true });
    const watch = new MutationObserver(() => {
      if (b.textContent.includes(${JSON.stringify(wantPlaying ? "Detener" : "Reproducir")})) {
        watch.disconnect();
        requestAnimationFrame(() => setTimeout(() => { window.__editorLoad.shown = performance.now(); }));
      }
    });
    watch.observe(b, { childList: true, characterData: true, subtree: true });
    return { x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2) };
  })()`);
  const window = pageWindow(display, helperPid);
  xdotool(display, "mousemove", "--window", window, String(rect.x), String(rect.y));
  await sleep(300);
  let lost = 0;
  for (;;) {
    xdotool(display, "click", "1");
    if (await inspector.until("window.__editorLoad.shown > 0", 3000, 10)) break;
    if (++lost === 5) return { ms: NaN, lost };
  }
  // Away from the button, so its hover look does not stay.
  xdotool(display, "mousemove", "--window", window, "5", "5");
  return { ms: await inspector.evaluate("window.__editorLoad.shown - window.__editorLoad.down"), lost };
}

// 80 lanes in the page, sent to the engine as any edit is.
const eightyLanes = `(() => {
  const names = Object.keys(instruments);
  window.__tembrelBatchAdding = true;
  try { for (let i = 0; lanes.length < 80; ++i) createLane(names[i % names.length], lanes[0] ? lanes[0].genre : undefined); }
  finally { window.__tembrelBatchAdding = false; }
  render();
  document.body.dispatchEvent(new Event("input", { bubbles: true }));
  return lanes.length;
})()`;

// ---------------------------------------------------------------------------------------------------------------

// Starts the program on a display of its own with a fresh home (which the caller removes) and the paced sound
// card, and waits until its page is connected to the engine. Every process started goes into `spawned`.
async function launchProgram(app, home, spawned) {
  if (!fs.existsSync(app)) throw new Error(`no program at ${app} (scripts/build Release)`);
  installPacedDevice(home);
  const display = await startDisplay(spawned);
  const port = await freePort();

  const launched = Date.now();
  const program = spawn(app, [], {
    env: {
      ...process.env,
      DISPLAY: display,
      HOME: home,
      XDG_CONFIG_HOME: path.join(home, ".config"),
      WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}`,
    },
    stdio: "ignore",
  });
  spawned.push(program);

  const inspector = await Inspector.connect(port, launched + 60000);
  if (!(await inspector.until("!!(window.tembrelNative && window.tembrelNative.ready)", 60000, 10)))
    throw new Error("the page never connected");
  return { program, display, port, inspector, connectMs: Date.now() - launched };
}

// Runs `work` with the program started by launchProgram in a fresh home; stops everything and removes the home
// afterwards, whatever happened.
async function withProgram(app, work) {
  const spawned = [];
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "editor-load-home-"));
  try {
    const launched = await launchProgram(app, home, spawned);
    try {
      return await work(launched);
    } finally {
      launched.inspector.close();
    }
  } finally {
    for (const p of spawned.reverse()) {
      try {
        p.kill("SIGKILL");
      } catch {
        // already gone
      }
    }
    await sleep(300);
    fs.rmSync(home, { recursive: true, force: true });
  }
}

async function main() {
  const results = { app, rows: [] };
  await withProgram(app, async (launched) => {
    const { program, display, port } = launched;
    let inspector = launched.inspector;
    results.connectMs = launched.connectMs;
    log(`connected after ${results.connectMs} ms`);
    if (!(await inspector.until(`document.getElementById("tembrelNativeStatus").textContent.startsWith("JUCE conectado")`, 30000)))
      throw new Error("no telemetry line");

    const helperPid = groups(program.pid).helper[0];
    const window = topWindow(display, program.pid);
    if (shotOut) execFileSync("import", ["-window", window, shotOut], { env: { ...process.env, DISPLAY: display } });

    const measure = async (label, settleMs) => {
      inspector.close();
      await sleep(settleMs);
      const cpu = await sampleCpu(program.pid, sampleSeconds);
      inspector = await Inspector.connect(port, Date.now() + 10000);
      const row = { label, ...cpu, ...memory(program.pid) };
      results.rows.push(row);
      log(`${label}: ${cpu.total.toFixed(1)} % (the page's process ${cpu.page.toFixed(1)} %)`);
      return row;
    };
    const minimised = async (label) => {
      xdotool(display, "windowminimize", window);
      await sleep(1000);
      log(`${label}: the page's document is ${await inspector.evaluate("document.visibilityState")}`);
      const row = await measure(label, 1000);
      xdotool(display, "windowactivate", window);
      await sleep(1000);
      return row;
    };

    for (const song of ["default", "80 lanes"]) {
      if (song === "80 lanes") {
        log(`lanes: ${await inspector.evaluate(eightyLanes)}`);
        await sleep(3000);
      }
      await measure(`${song}, stopped, visible`, 3000);
      await minimised(`${song}, stopped, minimised`);
      results[`clickMs ${song}`] = await clickPlay(inspector, display, helperPid, true);
      // The pointer that clicked moved over the page: the overlay scroll bars it showed fade first.
      await measure(`${song}, playing, visible`, Math.max(2000, SCROLLBARS_FADED_MS));
      if (song === "default") {
        if (viewShots) fs.mkdirSync(viewShots, { recursive: true });
        for (const view of PLAYING_VIEWS) {
          await inspector.evaluate(BACK_TO_WORKSPACE, 15000);
          await sleep(300);
          await inspector.evaluate(view.show, 15000);
          await sleep(SCROLL_SETTLE_MS);
          if (viewShots) execFileSync("import", ["-window", window, path.join(viewShots, `${view.name}.png`)], { env: { ...process.env, DISPLAY: display } });
          await measure(`${song}, playing, view: ${view.name}`, Math.max(1000, SCROLLBARS_FADED_MS - SCROLL_SETTLE_MS));
        }
        await inspector.evaluate(BACK_TO_WORKSPACE, 15000);
      }
      await minimised(`${song}, playing, minimised`);
      await clickPlay(inspector, display, helperPid, false);
      await sleep(500);
    }
    launched.inspector = inspector;
  });

  report(results);
  if (jsonOut) fs.writeFileSync(jsonOut, JSON.stringify(results, null, 2));
}

function report(results) {
  const f = (v) => (Number.isFinite(v) ? v.toFixed(1) : "—");
  const mark = (ok) => (ok ? "met" : "NOT met");
  const goalOf = (label) => {
    if (label.includes("minimised")) return goals.minimised;
    if (label.startsWith("80") && label.includes("stopped")) return goals.stopped80;
    if (label.includes("playing")) return goals.playing;
    return goals.stopped;
  };
  const lines = [
    "| state | program | helper | WebKit | of which the page's process | total, % of one core | goal | RSS MiB | PSS MiB |",
    "|---|---|---|---|---|---|---|---|---|",
  ];
  for (const r of results.rows) {
    const goal = goalOf(r.label);
    lines.push(
      `| ${r.label} | ${f(r.program)} | ${f(r.helper)} | ${f(r.webkit)} | ${f(r.page)} | ${f(r.total)} | ≤ ${goal} ${mark(r.total <= goal)} | ${f(r.rss / 1024)} | ${f(r.pss / 1024)} |`
    );
  }
  const click = (key) => results[key] || { ms: NaN, lost: 0 };
  const lostText = (c) => (c.lost ? ` (${c.lost} click${c.lost > 1 ? "s" : ""} lost first)` : "");
  const c20 = click("clickMs default");
  const c80 = click("clickMs 80 lanes");
  lines.push("");
  lines.push(`| timing | ms | goal |`, `|---|---|---|`);
  lines.push(`| launch to connected | ${f(results.connectMs)} | ≤ ${goals.connectMs} ${mark(results.connectMs <= goals.connectMs)} |`);
  lines.push(`| click "Reproducir" to shown, default song | ${f(c20.ms)}${lostText(c20)} | |`);
  lines.push(`| click "Reproducir" to shown, 80 lanes | ${f(c80.ms)}${lostText(c80)} | ≤ ${goals.clickMs80} ${mark(c80.ms <= goals.clickMs80 && !c80.lost)} |`);
  console.log(`editor-load: ${results.app}\n${lines.join("\n")}`);
}

if (require.main === module) {
  main().catch((error) => {
    console.error(`editor-load: ${error.message}`);
    process.exit(1);
  });
}

module.exports = { app, option, withProgram, cpuTicks, ticksPerSecond, groups, sampleCpu, memory, memoryKiB, xdotool, topWindow, pageWindow, clickPlay, eightyLanes, sleep };
