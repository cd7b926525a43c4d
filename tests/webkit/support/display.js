"use strict";
// A display of its own for a program under test: Xvfb with a window manager (openbox), and the X tools that act
// and look on it as a user would. Every outside program runs under a time limit.
//
//   const spawned = [];                                   // every process started goes here; the caller ends them
//   const display = await startDisplay(spawned);          // ":12"
//   const x = new X(display);
//   x.run("xdotool", "key", "space");                     // real X input (XTEST) to the window that has the focus
//   x.viewableTopWindows();                               // ids of the root's children that are mapped now
//   x.screenshot(windowId, file);                         // a PNG of one window

const { spawn, execFileSync } = require("node:child_process");

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function startDisplay(spawned, { size = "1600x1000x24" } = {}) {
  const xvfb = spawn("Xvfb", ["-displayfd", "1", "-screen", "0", size, "-nolisten", "tcp"], {
    stdio: ["ignore", "pipe", "ignore"],
  });
  spawned.push(xvfb);
  const display = await new Promise((resolve, reject) => {
    let text = "";
    const timer = setTimeout(() => reject(new Error("Xvfb gave no display number within 20 s")), 20000);
    xvfb.stdout.on("data", (d) => {
      text += d;
      if (text.includes("\n")) {
        clearTimeout(timer);
        resolve(":" + text.trim());
      }
    });
    xvfb.on("exit", () => {
      clearTimeout(timer);
      reject(new Error("Xvfb did not start"));
    });
  });
  const wm = spawn("openbox", ["--sm-disable"], { env: { ...process.env, DISPLAY: display }, stdio: "ignore" });
  spawned.push(wm);
  // The window manager has taken the screen once it names itself on the root window.
  const x = new X(display);
  for (let waited = 0; waited < 10000 && !x.windowManagerRuns(); waited += 50) await sleep(50);
  return display;
}

class X {
  constructor(display) {
    this.display = display;
    this.env = { ...process.env, DISPLAY: display };
  }

  /** The output of an X tool (trimmed); throws when it fails or runs past its limit. */
  run(tool, ...args) {
    return execFileSync(tool, args, { env: this.env, timeout: 20000, stdio: ["ignore", "pipe", "pipe"] })
      .toString()
      .trim();
  }

  /** The same, with an empty answer where the tool fails (xdotool search finds nothing, a window went away). */
  tryRun(tool, ...args) {
    try {
      return this.run(tool, ...args);
    } catch {
      return "";
    }
  }

  windowManagerRuns() {
    return /_NET_SUPPORTING_WM_CHECK\(WINDOW\)/.test(this.tryRun("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"));
  }

  /** Ids (decimal) of the windows whose process is pid that are on screen. */
  windowsOf(pid) {
    return this.tryRun("xdotool", "search", "--onlyvisible", "--pid", String(pid), "--name", "")
      .split("\n")
      .filter(Boolean);
  }

  /** Ids of the root window's children that are on screen: top-level windows, the window manager's frames, and
      popups such as menus, which no window manager frames. */
  viewableTopWindows() {
    return this.tryRun("xdotool", "search", "--maxdepth", "1", "--onlyvisible", "--name", "").split("\n").filter(Boolean);
  }

  /** Position and size of a window on the screen: {x, y, width, height}. */
  geometry(id) {
    const text = this.run("xdotool", "getwindowgeometry", "--shell", String(id));
    const read = (key) => Number((text.match(new RegExp(`^${key}=(-?\\d+)`, "m")) || [0, NaN])[1]);
    return { x: read("X"), y: read("Y"), width: read("WIDTH"), height: read("HEIGHT") };
  }

  /** The window the window manager has made active (the one whose frame has the keyboard focus). */
  activeWindow() {
    return this.tryRun("xdotool", "getactivewindow");
  }

  screenshot(id, file) {
    execFileSync("import", ["-window", String(id), file], { env: this.env, timeout: 30000, stdio: "ignore" });
  }
}

module.exports = { startDisplay, X, sleep };
