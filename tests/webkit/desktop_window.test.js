"use strict";
// The program's window on a user's desktop: a panel dragged by its grip with the real pointer moves as the
// page's own drag and drop says (the drag protocol reaches the embedded view), Escape closes the analyser panel
// and opening it moves the focus into it, and at the desktop's scale 2 (GDK_SCALE, Xft.dpi) on a screen twice as large
// the window grows to twice its device size while the page keeps the room it has at scale 1.
// Run alone: node --test tests/webkit/desktop_window.test.js
const test = require("node:test");
const assert = require("node:assert/strict");
const { startProgram, skipWithoutProgram } = require("./support/program");
const { sleep } = require("./support/inspector");

// [GDK_SCALE (none: not set), screen, X resources, checks on that program]; at scale 2 the desktop says so twice, as
// X11 desktops do for a HiDPI screen (GTK would take Xft.dpi for a page zoom on top of the window scale).
const DESKTOPS = [
  [null, "1600x1000x24", null, ["analyser", "drag"]],
  ["2", "3200x2000x24", "Xft.dpi: 192", []],
];

// What the page and the window have: the page's room in CSS pixels and the window's size on the screen.
async function measure(program) {
  const page = await program.page.evaluate("({ width: innerWidth, height: innerHeight, ratio: devicePixelRatio })");
  const window = program.x.geometry(program.window());
  return { ...page, windowWidth: window.width, windowHeight: window.height };
}

// Opening "♫ Samples + análisis" with a real click puts the focus inside it; Escape closes it.
async function analyserEscape(program) {
  const opener = await program.centreOf("#pAiNav");
  await program.click(opener.x, opener.y);
  await program.waitFor(`!document.getElementById("pPanel-ai").classList.contains("aiClosed")`, "open analyser panel", 10000);
  await program.waitFor(`document.getElementById("pPanel-ai").contains(document.activeElement)`, "focus inside the analyser panel", 10000,
    `document.activeElement && (document.activeElement.id || document.activeElement.className || document.activeElement.tagName)`);
  program.shot("desktop-window-analyser-open");
  program.key("Escape");
  await program.waitFor(`document.getElementById("pPanel-ai").classList.contains("aiClosed")`, "analyser panel closed by Escape", 10000,
    `document.getElementById("pPanel-ai").className`);
}

// The panels of the main column (the one holding the wheel editor), in order.
const MAIN_COLUMN = `document.querySelector('.panel[data-panel-key="wheelEditor"]').parentElement`;
const mainOrder = (program) =>
  program.page.evaluate(`JSON.stringify(Array.from(${MAIN_COLUMN}.querySelectorAll(":scope > .panel"), (p) => p.dataset.panelKey))`).then(JSON.parse);

// In the full editor, with every panel folded to its handle, the second panel of the main column is dragged by its
// grip onto the first one with the real pointer, in small steps as a hand moves: it lands in front of it.
async function gripDrag(program) {
  // Whatever a check before left open is closed; the full editor is shown as its button would.
  await program.page.evaluate(`document.getElementById("pPanel-ai").classList.add("aiClosed")`);
  await program.page.evaluate(`document.querySelector("#premiumApp [data-action='classic']").click()`);
  await program.waitFor(`document.body.classList.contains("legacy-mode")`, "full editor", 10000);
  await program.page.evaluate(`document.querySelector(".panelFoldAll").click()`);
  await program.page.evaluate(`${MAIN_COLUMN}.scrollIntoView({ block: "start" })`);
  await sleep(300);
  const before = await mainOrder(program);
  assert.ok(before.length >= 2, `main column: ${JSON.stringify(before)}`);
  const [first, second] = before;
  const grip = await program.centreOf(`.panel[data-panel-key="${second}"] > .panelHandle > .panelGrip`);
  const target = await program.centreOf(`.panel[data-panel-key="${first}"] > .panelHandle > .panelName`);
  // The drag's events as the page sees them, repeats folded, for the message of a failure.
  await program.page.evaluate(`(() => { window.__dragSeen = [];
    for (const type of ["dragstart", "dragenter", "dragover", "drop", "dragend"])
      document.addEventListener(type, () => { if (window.__dragSeen[window.__dragSeen.length - 1] !== type) window.__dragSeen.push(type); }, true); })()`);

  const window = program.pageWindow();
  const move = (x, y) => program.x.run("xdotool", "mousemove", "--window", window, String(Math.round(x)), String(Math.round(y)));
  move(grip.x, grip.y);
  await sleep(200);
  program.x.run("xdotool", "mousedown", "1");
  await sleep(100);
  const steps = 10;
  for (let i = 1; i <= steps; ++i) {
    move(grip.x + ((target.x - grip.x) * i) / steps, grip.y + ((target.y - grip.y) * i) / steps);
    await sleep(80);
  }
  await sleep(300);
  program.x.run("xdotool", "mouseup", "1");
  await program.page.until(`window.__dragSeen.includes("dragend")`, 5000);
  const events = JSON.parse(await program.page.evaluate(`JSON.stringify(window.__dragSeen)`));
  program.shot("desktop-window-panel-dragged");

  const after = await mainOrder(program);
  assert.deepEqual(after.slice(0, 2), [second, first], `order ${JSON.stringify(before)} became ${JSON.stringify(after)}; drag events: ${events.join(", ")}`);
}

const CHECKS = { analyser: analyserEscape, drag: gripDrag };

test("the program's window on the desktop: grip drags reach the page, Escape closes the analyser, the page keeps its room at scale 2", { skip: skipWithoutProgram(), timeout: 420000 }, async (t) => {
  const seen = [];
  for (const [scale, screen, resources, checks] of DESKTOPS) {
    const program = await startProgram(t, { env: scale ? { GDK_SCALE: scale } : {}, screen, resources });
    try {
      seen.push(await measure(program));
      program.shot(`desktop-window-scale-${scale || 1}`);
      for (const check of checks) await t.test(`${check} (scale ${scale || 1})`, () => CHECKS[check](program));
    } finally {
      await program.stop();
    }
  }

  const [one, two] = seen;
  t.diagnostic(`measured: ${JSON.stringify({ one, two })}`);
  await t.test("scale 2: the page has its scale-1 room, the window twice its device size", () => {
    const text = JSON.stringify({ one, two });
    assert.equal(two.ratio, 2, text);
    assert.ok(two.width >= one.width && two.height >= one.height, `page room at scale 2 under scale 1: ${text}`);
    for (const side of ["windowWidth", "windowHeight"]) {
      const factor = two[side] / one[side];
      assert.ok(factor > 1.9 && factor < 2.1, `${side} grew ${factor.toFixed(2)} times: ${text}`);
    }
  });
});
