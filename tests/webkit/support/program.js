"use strict";
/*
 * The WebKit lane's rig: the standalone program itself (its engine, its page link, its web-view helper with the
 * program's WebKit settings) on an Xvfb display of its own with a window manager, a fresh home, and an ALSA
 * device that plays at a sound card's pace. Input is real X input (xdotool, XTEST); the page is read through
 * WebKit's remote inspector and, for the engine's side, through the page link (window.tembrelNative.request).
 *
 * Run one test file:   xvfb-run is not needed (the rig starts its own display):
 *   node --test tests/webkit/context_menu.test.js
 * The whole lane:      node --test --test-concurrency=2 tests/webkit/     (scripts/test runs it so)
 * Another program:     TEMBREL_APP=build-release/CadroTembrel62Web_artefacts/Release/Standalone/"Cadro Tembrel 62 Web"
 * Screenshots land in build/webkit-lane/ (the name given to shot(), with .png).
 *
 *   const { startProgram, skipWithoutProgram } = require("./support/program");
 *   test("...", { skip: skipWithoutProgram() }, async (t) => {
 *     const program = await startProgram(t);          // connected to the engine; stopped when the test ends
 *     await program.page.evaluate("document.title");  // Inspector (support/inspector.js): evaluate, settle, until
 *     await program.waitFor("window.tembrelNative.ready", "the link", 10000);  // throws with what it saw
 *     await program.engine("bankList");               // a page-link request from the page, its reply's value
 *     await program.click(120, 40);                   // the real pointer at a point of the page (CSS pixels)
 *     program.key("space");                           // real keys to the window that has the focus
 *     program.x                                        // the display's X tools (support/display.js)
 *     program.shot("name");                           // build/webkit-lane/name.png of the program's window
 *     program.consoleErrors()                         // the page's console errors so far
 *     program.output()                                // what the program and its helper wrote to stdout/stderr
 *     await program.restartInspector();               // after the helper has been started again
 *   });
 *
 * options of startProgram: env (added to the program's environment), home (a folder to start in, kept; default a
 * fresh one, removed at the end), app (another program), screen (the display's size, default "1600x1000x24"), resources (the display's X resources, as
 * xrdb would set them: "Xft.dpi: 192").
 */

const { spawn, execFileSync } = require("node:child_process");
const fs = require("node:fs");
const net = require("node:net");
const os = require("node:os");
const path = require("node:path");
const { Inspector, sleep } = require("./inspector");
const { startDisplay, X } = require("./display");

const REPO_ROOT = path.resolve(__dirname, "../../..");
const APP =
  process.env.TEMBREL_APP ||
  path.join(REPO_ROOT, "build/CadroTembrel62Web_artefacts/RelWithDebInfo/Standalone/Cadro Tembrel 62 Web");
const SHOTS = path.join(REPO_ROOT, "build", "webkit-lane");

/** A reason to skip, or false when the program and the tools the lane needs are there. */
function skipWithoutProgram(app = APP) {
  if (!fs.existsSync(app)) return `no program at ${app} (scripts/build RelWithDebInfo)`;
  for (const tool of ["Xvfb", "openbox", "xdotool", "xwininfo", "import", "cc"]) {
    try {
      execFileSync("sh", ["-c", `command -v ${tool}`], { stdio: "ignore" });
    } catch {
      return `${tool} is missing (scripts/setup)`;
    }
  }
  return false;
}

function freePort() {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// An ALSA device that takes audio at a sound card's pace, so the page sees a device that plays.
function installPacedDevice(home) {
  const library = path.join(home, "libasound_module_pcm_tembrel_paced.so");
  execFileSync("cc", ["-shared", "-fPIC", "-DPIC", "-O2", path.join(__dirname, "PacedNullSink.c"), "-o", library, "-lasound"], {
    timeout: 60000,
  });
  fs.writeFileSync(path.join(home, ".asoundrc"), `pcm_type.tembrel_paced { lib "${library}" }\npcm.!default { type tembrel_paced }\n`);
  return library;
}

// Processes whose parent is pid.
function children(pid) {
  const out = [];
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      if (Number(fields[1]) === pid) out.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return out;
}

function descendants(pid) {
  const all = [];
  for (const child of children(pid)) all.push(child, ...descendants(child));
  return all;
}

// The program, its web-view helper and the helper's WebKit processes.
function groups(programPid) {
  const helper = children(programPid).find((pid) => {
    try {
      return fs.readFileSync(`/proc/${pid}/cmdline`, "utf8").includes("webview-helper");
    } catch {
      return false;
    }
  });
  return { program: [programPid], helper: helper ? [helper] : [], webkit: helper ? descendants(helper) : [] };
}

class Program {
  constructor({ child, display, port, home, spawned }) {
    this.child = child;
    this.pid = child.pid;
    this.display = display;
    this.port = port;
    this.home = home;
    this.spawned = spawned;
    this.x = new X(display);
    this.page = null;
    this.text = "";
    child.stdout.on("data", (d) => (this.text += d));
    child.stderr.on("data", (d) => (this.text += d));
  }

  output() {
    return this.text;
  }

  helperPid() {
    return groups(this.pid).helper[0] || 0;
  }

  /** The program's own top-level window (its title is the program's name). */
  window() {
    return this.x
      .tryRun("xdotool", "search", "--onlyvisible", "--pid", String(this.pid), "--name", "^Cadro Tembrel 62 Web$")
      .split("\n")[0];
  }

  /** The helper's embedded window: the largest of its windows on screen. */
  pageWindow() {
    const helper = this.helperPid();
    if (!helper) return null;
    // The page's window is the helper's largest one on screen; a tooltip or menu of the helper is a small popup.
    let best = null;
    for (const id of this.x.tryRun("xdotool", "search", "--pid", String(helper)).split("\n").filter(Boolean)) {
      const info = this.x.tryRun("xwininfo", "-id", id);
      if (!info.includes("IsViewable")) continue;
      const size = (key) => Number((info.match(new RegExp(`${key}: (\\d+)`)) || [0, 0])[1]);
      const area = size("Width") * size("Height");
      if (area > 100 && (!best || area > best.area)) best = { id, area };
    }
    return best ? best.id : null;
  }

  consoleErrors() {
    return this.page ? this.page.consoleErrors.slice() : [];
  }

  /** Waits until the expression holds in the page; fails naming what it waited for and what `show` gave. */
  async waitFor(expression, what, timeoutMs = 15000, show = null) {
    if (await this.page.until(expression, timeoutMs)) return;
    const seen = show ? await this.page.evaluate(show) : await this.page.evaluate(expression);
    throw new Error(`no ${what} within ${timeoutMs} ms (saw ${JSON.stringify(seen)})`);
  }

  /** A page-link request sent by the page, as its own are; the reply's value. */
  engine(command, data = {}) {
    return this.page.settle(`window.tembrelNative.request(${JSON.stringify(command)}, ${JSON.stringify(data)})`);
  }

  /** Moves the real pointer to a point of the page (CSS pixels from the page's top left) and clicks there. */
  async click(x, y, button = 1) {
    const window = this.pageWindow();
    if (!window) throw new Error("the page's window is not on screen");
    this.x.run("xdotool", "mousemove", "--window", window, String(Math.round(x)), String(Math.round(y)));
    await sleep(150);
    this.x.run("xdotool", "click", String(button));
  }

  /** The middle of the element a selector finds, in page pixels; throws when there is none or it has no box. */
  async centreOf(selector) {
    const r = await this.page.evaluate(`(() => { const e = document.querySelector(${JSON.stringify(selector)});
      if (!e) return null; const b = e.getBoundingClientRect(); return { x: b.left + b.width / 2, y: b.top + b.height / 2, w: b.width, h: b.height }; })()`);
    if (!r || !(r.w > 0 && r.h > 0)) throw new Error(`${selector}: not shown (${JSON.stringify(r)})`);
    return r;
  }

  key(...keys) {
    this.x.run("xdotool", "key", ...keys);
  }

  /** A screenshot of the program's window into build/webkit-lane/<name>.png; its path. */
  shot(name) {
    fs.mkdirSync(SHOTS, { recursive: true });
    const file = path.join(SHOTS, `${name}.png`);
    this.x.screenshot(this.window(), file);
    return file;
  }

  /** After the helper has been started again: the inspector of its page, once the page is linked. */
  async restartInspector(timeoutMs = 60000) {
    if (this.page) this.page.close();
    this.page = await Inspector.connect(this.port, Date.now() + timeoutMs);
    await this.waitFor("!!(window.tembrelNative && window.tembrelNative.ready)", "page link after the restart", timeoutMs);
  }

  async stop() {
    if (this.page) this.page.close();
    for (const p of this.spawned.slice().reverse()) {
      try {
        p.kill("SIGKILL");
      } catch {
        // already gone
      }
    }
    // The helper and WebKit's processes end with the program; the home goes once they have.
    const deadline = Date.now() + 5000;
    while (Date.now() < deadline && this.spawned.some((p) => p.exitCode === null && p.signalCode === null)) await sleep(50);
  }
}

/** Starts the program and waits until its page is linked to the engine; with a test context, the program is
    stopped (and its home removed) when the test ends. */
async function startProgram(t, { env = {}, home = null, app = APP, screen = undefined, resources = null } = {}) {
  const spawned = [];
  const ownHome = !home;
  const programHome = home || fs.mkdtempSync(path.join(os.tmpdir(), "webkit-lane-home-"));
  let program = null;
  const stop = async () => {
    if (program) await program.stop();
    else for (const p of spawned) p.kill("SIGKILL");
    if (ownHome) fs.rmSync(programHome, { recursive: true, force: true });
  };
  if (t) t.after(stop);
  try {
    installPacedDevice(programHome);
    const display = await startDisplay(spawned, { size: screen });
    if (resources) new X(display).run("xprop", "-root", "-f", "RESOURCE_MANAGER", "8s", "-set", "RESOURCE_MANAGER", resources);
    const port = await freePort();
    const child = spawn(app, [], {
      env: {
        ...process.env,
        DISPLAY: display,
        HOME: programHome,
        XDG_CONFIG_HOME: path.join(programHome, ".config"),
        WEBKIT_INSPECTOR_HTTP_SERVER: `127.0.0.1:${port}`,
        NO_AT_BRIDGE: "1",
        ...env,
      },
      stdio: ["ignore", "pipe", "pipe"],
    });
    spawned.push(child);
    program = new Program({ child, display, port, home: programHome, spawned });
    program.page = await Inspector.connect(port, Date.now() + 60000);
    await program.waitFor("!!(window.tembrelNative && window.tembrelNative.ready)", "page link", 60000);
    return program;
  } catch (error) {
    if (!t) await stop();
    throw new Error(`${error.message}${program ? `\n--- the program's output ---\n${program.output().slice(-4000)}` : ""}`);
  }
}

module.exports = { APP, REPO_ROOT, SHOTS, startProgram, skipWithoutProgram, freePort, installPacedDevice, groups, children, descendants };
