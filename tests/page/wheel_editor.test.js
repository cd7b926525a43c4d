"use strict";
// Editing the open wheel, the step bar, the inspector and the lane bank: every edit must reach the song
// document that the engine receives.
const test = require("node:test");
const assert = require("node:assert/strict");
const { launchBrowser, openPage } = require("./support/pageRig");
const { scriptedEngine, webProject, connected, settled } = require("./support/scriptedEngine");
const { scrollIntoSight } = require("./support/seenControl");

let browser;
test.before(async () => {
  browser = await launchBrowser();
});
test.after(() => browser.close());

// A page connected to an engine holding `instruments` (16 steps, hits on 1, 5, 9, 13), the first lane open.
async function openEditor(t, instruments = ["kick", "snare"], extra = {}) {
  const engine = scriptedEngine({ project: webProject(instruments, extra) });
  const page = await openPage(browser, { backend: engine.backend });
  t.after(() => page.close());
  await connected(page);
  await page.evaluate(() => document.body.classList.remove("premium-mode"));
  await settled(engine);
  return { engine, page };
}

async function sent(engine) {
  await settled(engine);
  return engine.project;
}

const onSteps = (lane) => lane.events.flatMap((e, i) => (e.on ? [i] : []));

// Screen position of a (fractional) step on the open wheel.
async function wheelPosition(page, step, radius = 156) {
  await scrollIntoSight(page, "#tembrel");
  return page.evaluate(
    ([s, r]) => {
      const svg = document.querySelector("#tembrel svg");
      const angle = ((-90 + (360 * s) / stepCount) * Math.PI) / 180;
      const p = new DOMPoint(220 + r * Math.cos(angle), 220 + r * Math.sin(angle)).matrixTransform(svg.getScreenCTM());
      return { x: p.x, y: p.y };
    },
    [step, radius]
  );
}

// Presses on a step, moves through the given fractional steps (or pixel offsets), and releases.
async function dragWheel(page, from, path) {
  const start = await wheelPosition(page, from);
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  for (const point of path) {
    const to = typeof point === "number" ? await wheelPosition(page, point) : { x: start.x + point.dx, y: start.y + point.dy };
    await page.mouse.move(to.x, to.y, { steps: 2 });
  }
  await page.mouse.up();
}

test("clicks on the wheel and the step bar turn steps on; a double click turns one off", async (t) => {
  const { engine, page } = await openEditor(t);
  const cases = [
    // [what, action, expected sounding steps of lane 1, expected selected step]
    ["a click on a silent step of the wheel", () => dragWheel(page, 2, [{ dx: 4, dy: 0 }]), [0, 2, 4, 8, 12], 2],
    ["a click on a sounding step only selects it", () => dragWheel(page, 4, []), [0, 2, 4, 8, 12], 4],
    ["a step bar click on a silent step", () => page.click("#stepBar [data-step='6']"), [0, 2, 4, 6, 8, 12], 6],
    ["a step bar click on a sounding step", () => page.click("#stepBar [data-step='8']"), [0, 2, 4, 6, 8, 12], 8],
    ["a double click on the wheel", async () => {
      const p = await wheelPosition(page, 12);
      await page.mouse.dblclick(p.x, p.y);
    }, [0, 2, 4, 6, 8], 12],
  ];
  for (const [what, action, expected, selected] of cases) {
    await action();
    assert.deepEqual(onSteps((await sent(engine)).lanes[0]), expected, what);
    assert.equal(await page.evaluate(() => selectedStep), selected, what);
  }
});

test("dragging hits with the magnet and without it", async (t) => {
  const { engine, page } = await openEditor(t);
  await page.evaluate(() => {
    setTempo(120);
    lanes[0].events[5] = { on: true, vel: 55, offset: 0, art: 2 };
    lanes[0].events[3] = { on: true, vel: 77, offset: 30, art: 1 };
    render();
  });

  // Across step 4 (sounding) to step 5 (sounding): both move one step earlier, the hit lands at 5.
  await dragWheel(page, 3.24, [4, 5]);
  let lane = (await sent(engine)).lanes[0];
  assert.deepEqual(lane.events[5], { on: true, vel: 77, offset: 0, art: 1 });
  assert.equal(lane.events[4].vel, 55);
  assert.equal(lane.events[3].vel, 100);
  assert.equal(await page.evaluate(() => selectedStep), 5);

  // A silent step is not dragged; the release after a move does not turn it on.
  await dragWheel(page, 7, [{ dx: 0, dy: -8 }, 9]);
  lane = (await sent(engine)).lanes[0];
  assert.deepEqual(onSteps(lane), [0, 3, 4, 5, 8, 12]);
  assert.equal(await page.evaluate(() => selectedStep), 7);

  await page.click("#magnetToggle");
  assert.equal(await page.textContent("#magnetToggle"), "✋ MOVIMIENTO LIBRE");
  const cases = [
    // [from, to, expected offset of that step] at 120 BPM: 125 ms a step
    [8, 8.504, 63],
    [12, 13.2, 80],
    [0, 15.8, -25],
  ];
  for (const [from, to, offset] of cases) {
    await dragWheel(page, from, [to]);
    lane = (await sent(engine)).lanes[0];
    assert.equal(lane.events[from].offset, offset, from + " to " + to);
    assert.ok(lane.events[from].on);
  }
  assert.equal(await page.inputValue("#stepOffset"), "-25");
  assert.equal(await page.textContent("#snapReadout"), "Golpe 01 · -25 ms");

  // Across the top from the last step is a small forward move.
  await page.evaluate(() => {
    lanes[0].events[15] = { on: true, vel: 90, offset: 0, art: 0 };
    render();
  });
  await dragWheel(page, 15, [15.3]);
  await dragWheel(page, 15.3, [0.2]);
  assert.equal((await sent(engine)).lanes[0].events[15].offset, 80);

  await page.click("#centerStep");
  assert.equal((await sent(engine)).lanes[0].events[15].offset, 0);
});

test("the inspector edits the selected step and the open lane", async (t) => {
  const { engine, page } = await openEditor(t, ["congalow", "snare"]);
  await page.click("#stepBar [data-step='1']");
  const cases = [
    // [what, action, check of the sent song]
    ["velocity", () => page.fill("#stepVel", "33"), (s) => assert.deepEqual([s.lanes[0].events[1].vel, s.lanes[0].events[1].on], [33, true])],
    ["offset", () => page.fill("#stepOffset", "-41"), (s) => assert.equal(s.lanes[0].events[1].offset, -41)],
    ["articulation", () => page.selectOption("#stepArt", "2"), (s) => assert.equal(s.lanes[0].events[1].art, 2)],
    ["hit off", () => page.click("#stepOn"), (s) => assert.equal(s.lanes[0].events[1].on, false)],
    ["volume", () => page.fill("#laneVolume", "37"), (s) => assert.equal(s.lanes[0].volume, 37)],
    ["pan", () => page.fill("#lanePan", "-60"), (s) => assert.equal(s.lanes[0].pan, -60)],
    ["mute", () => page.click("#laneMute"), (s) => assert.equal(s.lanes[0].mute, true)],
    ["solo", () => page.click("#laneSolo"), (s) => assert.equal(s.lanes[0].solo, true)],
  ];
  for (const [what, action, check] of cases) {
    await action();
    check(await sent(engine), what);
  }
  assert.deepEqual(
    await page.evaluate(() =>
      ["inspectorStep", "stepVelValue", "stepOffsetValue", "lanePanValue", "laneVolumeValue", "stepOn", "laneMute", "laneSolo"].map(
        (id) => document.getElementById(id).textContent
      )
    ),
    ["02", "33", "-41 ms", "Izq. 60%", "37%", "＋ Encender este golpe", "M · Silenciado", "S · Activado"]
  );
  assert.deepEqual(await page.$$eval("#stepArt option", (options) => options.map((o) => o.textContent)), [
    "Tono abierto",
    "Tono apagado / talón",
    "Slap",
    "Toque fantasma / punta",
  ]);
});

test("the lane bank opens, mutes, soloes and removes lanes and moves between wheels", async (t) => {
  const { engine, page } = await openEditor(t, ["kick", "snare", "kick", "clave"]);
  const openLane = () => page.evaluate(() => activeId);

  await page.click("#lanes .laneCard[data-lane-id='3'] .laneStyle");
  assert.equal(await openLane(), 3);
  await page.click("#wheelNext");
  assert.equal(await openLane(), 4);
  await page.click("#wheelNext");
  assert.equal(await openLane(), 1, "wraps to the first wheel");
  await page.click("#instrumentPrev");
  assert.equal(await openLane(), 4, "the last instrument's first lane");
  await page.click("#instrumentNext");
  assert.equal(await openLane(), 1);
  assert.deepEqual(await page.$$eval("#laneTabs .laneTab", (tabs) => tabs.map((tab) => [tab.dataset.inst, tab.textContent.split(" ").pop()])), [
    ["kick", "2"],
    ["snare", "1"],
    ["clave", "1"],
  ]);

  await page.click("#lanes [data-sound='2']");
  await page.click("#lanes [data-solo='3']");
  let song = await sent(engine);
  assert.deepEqual(song.lanes.map((l) => [l.mute, l.solo]), [[false, false], [true, false], [false, true], [false, false]]);
  assert.equal(await page.textContent("#laneLive"), "▶ 1 de 4 listas para sonar");
  assert.deepEqual(await page.$$eval("#lanes .laneState", (states) => states.map((s) => s.textContent)), [
    "EN SOLO DE OTRA · ABIERTA",
    "APAGADA · RECOGIDA",
    "LISTA · RECOGIDA",
    "EN SOLO DE OTRA · RECOGIDA",
  ]);

  await page.click("#lanes [data-remove='1']");
  song = await sent(engine);
  assert.deepEqual(song.lanes.map((l) => l.inst), ["snare", "kick", "clave"]);
  assert.equal(await page.textContent("#wheelPosition"), "1 / 3");
});

test("wheel actions: quantise, rotate with the last step selected, clear", async (t) => {
  const { engine, page } = await openEditor(t);
  await page.evaluate(() => {
    lanes[0].events[4].offset = 22;
    selectedStep = 15;
    render();
  });
  await page.click("#quantize");
  assert.equal((await sent(engine)).lanes[0].events[4].offset, 0);
  await page.click("#rotate");
  assert.deepEqual(onSteps((await sent(engine)).lanes[0]), [1, 5, 9, 13]);
  assert.equal(await page.evaluate(() => selectedStep), 0);
  await page.click("#clear");
  const lane = (await sent(engine)).lanes[0];
  assert.deepEqual(onSteps(lane), []);
  assert.equal(lane.events[1].vel, 100, "velocities stay");
});

test("32 steps: odd step numbers around the wheel and two rows in the step bar; an empty rack", async (t) => {
  const { page } = await openEditor(t, ["kick"], { stepCount: 32 });
  const numbers = await page.$$eval("#tembrel .wheel-number", (labels) => labels.map((l) => Number(l.textContent)));
  assert.equal(numbers.length, 16);
  assert.ok(numbers.every((n) => n % 2 === 1));
  const rows = await page.$$eval("#stepBar .step", (cells) => new Set(cells.map((c) => Math.round(c.getBoundingClientRect().top))).size);
  assert.equal(rows, 2);

  await page.evaluate(() => {
    lanes = [];
    activeId = null;
    render();
  });
  assert.equal(await page.textContent("#lanes"), "Elige un patrón para comenzar.");
  assert.equal(await page.textContent("#wheelPosition"), "0 / 0");
  assert.ok(await page.isDisabled("#wheelNext"));
});
