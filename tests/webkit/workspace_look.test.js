"use strict";
// How the page draws and takes the pointer in the program's own WebKit view where Chromium's differs: the
// workspace mixer's faders, the full editor's sticky header over what scrolls beneath it, placeholders, and the
// workspace header's rows at the window's default width.
// Run alone: node --test tests/webkit/workspace_look.test.js
const test = require("node:test");
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const { startProgram, skipWithoutProgram } = require("./support/program");
const { sleep } = require("./support/inspector");

const skip = skipWithoutProgram();

// The engine's song as it stands once the page has sent it everything.
async function engineSong(program) {
  await program.page.settle("window.tembrelNative.sync()");
  return (await program.engine("state")).project;
}

// The page's own window, taken before the pointer hovers anything: a tooltip is one of the helper's windows too.
function pageWindowOf(program) {
  const window = program.pageWindow();
  assert.ok(window && program.x.geometry(window).width >= 900, "the page's window");
  return window;
}

// A click of the real pointer at a point of the page (CSS pixels).
async function clickAt(program, window, { x, y }) {
  program.x.run("xdotool", "mousemove", "--window", window, String(Math.round(x)), String(Math.round(y)));
  await sleep(150);
  program.x.run("xdotool", "click", "1");
}

// The page's window as RGB bytes of a rectangle (page pixels), taken from the screen.
function pixels(program, window, name, { x, y, width, height }) {
  const file = program.shot(name);
  const outer = program.x.geometry(program.window());
  const inner = program.x.geometry(window);
  const crop = `${width}x${height}+${inner.x - outer.x + x}+${inner.y - outer.y + y}`;
  return execFileSync("convert", [file, "-crop", crop, "+repage", "-depth", "8", "rgb:-"], { timeout: 30000 });
}

// The share of pixels that differ by more than a rounding step in some channel.
function changedShare(a, b) {
  assert.equal(a.length, b.length);
  let changed = 0;
  for (let i = 0; i < a.length; i += 3) {
    if (Math.abs(a[i] - b[i]) > 8 || Math.abs(a[i + 1] - b[i + 1]) > 8 || Math.abs(a[i + 2] - b[i + 2]) > 8) changed++;
  }
  return changed / (a.length / 3);
}

test("a mixer fader dragged up rises by the same amount wherever across its knob it is taken, its keys step it, and the engine follows", { skip, timeout: 180000 }, async (t) => {
  const program = await startProgram(t);
  const fader = "#pMixer .mixSlider";
  const laneId = await program.page.evaluate(`document.querySelector(${JSON.stringify(fader)}).dataset.mixLane`);
  assert.ok(laneId, "the first mixer strip has a fader");
  const engineVolume = async () => (await engineSong(program)).lanes.find((lane) => String(lane.id) === laneId).volume;
  const shown = async () => Number(await program.page.evaluate(`document.querySelector(${JSON.stringify(fader)}).value`));

  // The fader stands upright: 80 px high, 22 px wide, on screen.
  await program.page.evaluate(`document.querySelector(${JSON.stringify(fader)}).scrollIntoView({ block: "center" })`);
  await sleep(300);
  const box = await program.page.evaluate(`(() => { const b = document.querySelector(${JSON.stringify(fader)}).getBoundingClientRect();
    return { left: b.left, top: b.top, width: b.width, height: b.height }; })()`);
  assert.ok(Math.abs(box.height - 80) < 1 && Math.abs(box.width - 22) < 1, `fader box ${JSON.stringify(box)}`);

  const window = pageWindowOf(program);
  const xdo = (...args) => program.x.run("xdotool", ...args.map(String));
  // Presses the knob of a fader set to 70 at its centre + dx across the track, drags 12 px up in steps, and
  // gives the rise the page and the engine show.
  const rise = async (dx) => {
    await program.page.evaluate(`(() => { const f = document.querySelector(${JSON.stringify(fader)}); f.value = "70";
      f.dispatchEvent(new Event("input", { bubbles: true })); f.dispatchEvent(new Event("change", { bubbles: true })); })()`);
    assert.equal(await engineVolume(), 70);
    const x = Math.round(box.left + box.width / 2 + dx);
    const y = Math.round(box.top + box.height - 8 - 0.7 * (box.height - 16));
    xdo("mousemove", "--window", window, x, y);
    await sleep(150);
    xdo("mousedown", 1);
    await sleep(100);
    for (let step = 1; step <= 4; step++) {
      xdo("mousemove", "--window", window, x, y - 3 * step);
      await sleep(60);
    }
    xdo("mouseup", 1);
    await sleep(200);
    const value = await shown();
    assert.equal(await engineVolume(), value, `the engine's lane volume after the drag at dx ${dx}`);
    return value - 70;
  };
  const rises = {};
  for (const dx of [-3, 0, 3]) rises[dx] = await rise(dx);
  assert.ok(rises[0] >= 10 && rises[0] <= 29, `a 12 px drag up from 70 rose by ${rises[0]}`);
  assert.deepEqual(rises, { "-3": rises[0], 0: rises[0], 3: rises[0] }, "rise by dx across the knob");

  // The keys of a slider, on the fader the drag left focused: up and right raise it, down lowers it.
  await program.page.evaluate(`(() => { const f = document.querySelector(${JSON.stringify(fader)}); f.value = "50";
    f.dispatchEvent(new Event("input", { bubbles: true })); })()`);
  assert.equal(await program.page.evaluate(`document.activeElement === document.querySelector(${JSON.stringify(fader)})`), true, "the fader has the focus");
  const before = await shown();
  for (const [key, change] of [["Up", 1], ["Right", 1], ["Down", -1]]) {
    const from = await shown();
    program.key(key);
    await sleep(200);
    assert.equal(await shown(), from + change, `key ${key} on the fader`);
  }
  assert.equal(await engineVolume(), before + 1, "the engine's lane volume after the keys");
  program.shot("fader-after");
});

test("the full editor's header hides the lanes that scroll 300 px beneath it", { skip, timeout: 180000 }, async (t) => {
  const program = await startProgram(t);
  const window = pageWindowOf(program);
  await program.page.evaluate(`document.querySelector("#premiumApp [data-action='classic']").click()`);
  await program.waitFor(`document.body.classList.contains("legacy-mode")`, "the full editor");
  const room = await program.page.evaluate("document.documentElement.scrollHeight - innerHeight");
  assert.ok(room >= 300, `the page scrolls only ${room} px`);

  const header = await program.page.evaluate(`(() => { const b = document.querySelector(".header").getBoundingClientRect();
    return { x: 0, y: 0, width: Math.floor(Math.min(b.width, innerWidth)), height: Math.floor(b.height) - 1 }; })()`);
  assert.ok(header.height > 40, `header ${JSON.stringify(header)}`);
  const at = async (top, name) => {
    await program.page.evaluate(`window.scrollTo(0, ${top})`);
    await program.waitFor(`Math.abs(scrollY - ${top}) < 1`, `the page scrolled to ${top}`);
    await sleep(600);
    return pixels(program, window, name, header);
  };
  const still = await at(0, "header-top");
  const scrolled = await at(300, "header-scrolled");
  const share = changedShare(still, scrolled);
  assert.ok(share < 0.01, `${(share * 100).toFixed(1)} % of the header's pixels changed while the page scrolled under it`);
});

test("placeholders are drawn in the muted colour, apart from the text colour, in every theme", { skip, timeout: 180000 }, async (t) => {
  const program = await startProgram(t);
  const window = pageWindowOf(program);
  // WebKit answers getComputedStyle(field, "::placeholder") with the field's own colour, whatever it draws:
  // the colours are read from the screen, as the brightest pixel of the field's text.
  const brightest = (bytes) => {
    let best = [0, 0, 0];
    for (let i = 0; i < bytes.length; i += 3) if (bytes[i] + bytes[i + 1] + bytes[i + 2] > best[0] + best[1] + best[2]) best = [bytes[i], bytes[i + 1], bytes[i + 2]];
    return best;
  };
  await program.page.evaluate(`document.getElementById("pSearch").scrollIntoView({ block: "center" })`);
  await sleep(300);
  const box = await program.page.evaluate(`(() => { const b = document.getElementById("pSearch").getBoundingClientRect();
    return { x: Math.round(b.left) + 3, y: Math.round(b.top) + 3, width: Math.round(b.width) - 6, height: Math.round(b.height) - 6 }; })()`);
  const drawn = async (value, name) => {
    await program.page.evaluate(`(() => { const f = document.getElementById("pSearch"); f.value = ${JSON.stringify(value)}; f.blur(); })()`);
    await sleep(400);
    return brightest(pixels(program, window, name, box));
  };
  const muted = [0x93, 0xa6, 0xc2];
  for (const theme of ["clasico", "circo", "celestial", "candy"]) {
    await program.page.evaluate(`(() => { const s = document.querySelector("#premiumApp [data-field='theme']"); s.value = ${JSON.stringify(theme)};
      s.dispatchEvent(new Event("change", { bubbles: true })); })()`);
    await program.waitFor(`document.body.getAttribute("data-theme") === ${JSON.stringify(theme)}`, `theme ${theme}`);
    const placeholder = await drawn("", `placeholder-${theme}`);
    const text = await drawn("Buscar instrumento...", `placeholder-text-${theme}`);
    const distance = (a, b) => Math.max(...a.map((v, i) => Math.abs(v - b[i])));
    assert.ok(distance(placeholder, text) > 24, `theme ${theme}: placeholder ${placeholder}, text ${text}`);
    assert.ok(distance(placeholder, muted) <= 24, `theme ${theme}: placeholder ${placeholder}, muted ${muted}`);
  }
  await program.page.evaluate(`document.getElementById("pSearch").value = ""`);
});

test("the workspace header keeps two rows at 1440 px, from the page's first look through play and stop", { skip, timeout: 180000 }, async (t) => {
  const program = await startProgram(t);
  const window = pageWindowOf(program);
  assert.equal(await program.page.evaluate("innerWidth"), 1440, "the program's window opens 1440 px wide");
  // The top of every header control, and the rows they make: the title with the transport, then the toolbar.
  const layout = () =>
    program.page.evaluate(`(() => {
      const tops = (selector) => [...document.querySelectorAll(selector)].map((e) => Math.round(e.getBoundingClientRect().top));
      // Rows of the title and the transport: a box starts a new row when it begins below the ones before.
      let rows = 0;
      let bottom = -Infinity;
      for (const box of [...document.querySelectorAll("#premiumApp .topRow > *")].map((e) => e.getBoundingClientRect()).sort((a, b) => a.top - b.top)) {
        if (box.top >= bottom) rows++;
        bottom = Math.max(bottom, box.bottom);
      }
      const buttons = tops("#premiumApp .topRow button, #premiumApp .topRow select, #premiumApp .topRow input, #premiumApp .toolbar > button:not(#tembrelExportWav)");
      return { topRowRows: rows, toolbarTop: tops("#premiumApp .toolbar > button")[0], buttons };
    })()`);
  const first = await layout();
  assert.equal(first.topRowRows, 1, `title and transport on ${first.topRowRows} rows`);

  const play = await program.centreOf("#pPlay");
  await clickAt(program, window, play);
  await program.waitFor(`document.getElementById("pPlay").textContent.includes("Detener")`, "the play button showing the song plays");
  await sleep(500);
  assert.deepEqual(await layout(), first, "the header while playing");
  const stop = await program.centreOf("#pPlay");
  await clickAt(program, window, stop);
  await program.waitFor(`document.getElementById("pPlay").textContent.includes("Reproducir")`, "the play button showing the song stopped");
  await sleep(500);
  assert.deepEqual(await layout(), first, "the header after stop");
  program.shot("workspace-header-1440");
});
