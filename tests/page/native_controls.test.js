"use strict";
// Numeric entry on sliders, dragging of dials, and drag editing of the workspace view's wheels.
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

// Answers the open input dialog (null cancels it) once it shows, and returns its message.
async function answerPrompt(page, text) {
  const dialog = page.locator(".tembrel-native-dialog");
  await dialog.waitFor();
  const message = await dialog.locator(".tnd-message").textContent();
  if (text === null) await dialog.locator(".tnd-cancel").click();
  else {
    await dialog.locator("input").fill(text);
    await dialog.locator(".tnd-accept").click();
  }
  await dialog.waitFor({ state: "detached" });
  return message;
}

// A dial tied to a slider, as the workspace view builds them; every input and change event is recorded.
async function addDial(page, { min = 0, max = 100, step = "0.5", value = 20 } = {}) {
  await page.evaluate(
    ([min, max, step, value]) => {
      const holder = document.createElement("div");
      holder.id = "dialFixture";
      holder.style.cssText = "position:fixed;left:300px;top:300px;z-index:2147483600;background:#000;padding:8px";
      const dial = document.createElement("div");
      dial.className = "pDial";
      dial.dataset.dialFor = "fixtureSlider";
      dial.style.cssText = "width:40px;height:40px;border-radius:50%;background:#888";
      const slider = document.createElement("input");
      slider.type = "range";
      slider.id = "fixtureSlider";
      Object.assign(slider, { min, max, step, value });
      slider.setAttribute("aria-label", "RATIO");
      window.__dialEvents = [];
      for (const type of ["input", "change"]) slider.addEventListener(type, () => window.__dialEvents.push(type + ":" + slider.value));
      holder.append(dial, slider);
      document.body.appendChild(holder);
    },
    [min, max, step, value]
  );
  await page.waitForSelector("#dialFixture .numericEntryButton");
}

const dialEvents = (page) => page.evaluate(() => window.__dialEvents.splice(0));

test("numeric entry on the inspector's sliders: clamping, the step grid, bad input and cancelling", async (t) => {
  const { engine, page } = await openEditor(t);
  const cases = [
    // [slider, typed text (null cancels), expected message, expected lane field value, toast]
    ["#laneVolume", "300", "Volumen de la rueda (0 … 100)", 100],
    ["#laneVolume", "  42,4 ", "Volumen de la rueda (0 … 100)", 42],
    ["#laneVolume", "abc", "Volumen de la rueda (0 … 100)", 42, "Introduce un número válido"],
    ["#laneVolume", "", "Volumen de la rueda (0 … 100)", 42, "Introduce un número válido"],
    ["#laneVolume", "0x10", "Volumen de la rueda (0 … 100)", 42, "Introduce un número válido"],
    ["#laneVolume", null, "Volumen de la rueda (0 … 100)", 42],
    ["#lanePan", "-250", "Panorama de la rueda (-100 … 100)", -100],
    ["#reverb", "7", "Reverb · sala (0 … 100)", 7],
  ];
  for (const [selector, text, message, expected, error] of cases) {
    await page.evaluate(() => (document.getElementById("toast").textContent = ""));
    await page.dispatchEvent(selector, "dblclick");
    assert.equal(await answerPrompt(page, text), message, selector + " " + text);
    const song = await sent(engine);
    const actual = selector === "#reverb" ? song.native.reverb : song.lanes[0][selector === "#lanePan" ? "pan" : "volume"];
    assert.equal(actual, expected, selector + " " + text);
    assert.equal(await page.textContent("#toast"), error || "", selector + " " + text);
  }
  assert.equal(await page.textContent("#laneVolumeValue"), "42%", "the slider's own handlers ran");
});

test("numeric entry does nothing when the wheel or the engine's song changed while the dialog was open", async (t) => {
  const { engine, page } = await openEditor(t);
  await page.dispatchEvent("#laneVolume", "dblclick");
  await page.locator(".tembrel-native-dialog").waitFor();
  await page.evaluate(() => selectWheel(2));
  await answerPrompt(page, "5");
  let song = await sent(engine);
  assert.deepEqual(song.lanes.map((l) => l.volume), [80, 80]);

  await page.dispatchEvent("#laneVolume", "dblclick");
  await page.locator(".tembrel-native-dialog input").fill("9");
  engine.replace(webProject(["clave", "cowbell"]));
  await page.waitForFunction(() => lanes[0].inst === "clave");
  await page.locator(".tembrel-native-dialog .tnd-accept").click();
  song = await sent(engine);
  assert.deepEqual(song.lanes.map((l) => l.volume), [80, 80]);
});

test("dials: numeric entry, the ✎ button and its disabled state, vertical drags with and without Shift", async (t) => {
  const { page } = await openEditor(t);
  await addDial(page);
  const button = page.locator("#dialFixture .numericEntryButton");
  assert.equal(await button.textContent(), "✎");
  assert.equal(await button.getAttribute("aria-label"), "Introducir valor: RATIO");
  assert.equal(await button.getAttribute("title"), "Introducir valor numérico");
  assert.equal(await page.getAttribute("#dialFixture .pDial", "title"), "Arrastra verticalmente para ajustar; doble clic para introducir valor");

  const entries = [
    // [how, text, value afterwards]
    ["button", "12,5", "12.5"],
    ["button", "12.3", "12.5"],
    ["dial", "-3", "0"],
    ["button", "99.9", "100"],
  ];
  for (const [how, text, value] of entries) {
    if (how === "button") await button.click();
    else await page.dblclick("#dialFixture .pDial");
    assert.equal(await answerPrompt(page, text), "RATIO (0 … 100)");
    assert.deepEqual(await dialEvents(page), ["input:" + value, "change:" + value], text);
  }

  const box = await page.locator("#dialFixture .pDial").boundingBox();
  const cx = box.x + box.width / 2;
  const cy = box.y + box.height / 2;
  async function drag(dy, shift = false) {
    await page.evaluate(() => (document.getElementById("fixtureSlider").value = "20"));
    await page.mouse.move(cx, cy);
    if (shift) await page.keyboard.down("Shift");
    await page.mouse.down();
    await page.mouse.move(cx, cy + dy / 2);
    await page.mouse.move(cx + 30, cy + dy);
    await page.mouse.up();
    if (shift) await page.keyboard.up("Shift");
    return dialEvents(page);
  }
  const drags = [
    // [vertical travel, Shift, last events]
    [-90, false, ["input:70", "change:70"]],
    [-90, true, ["input:27.5", "change:27.5"]],
    [90, false, ["input:0", "change:0"]],
    [-400, false, ["input:100", "change:100"]],
  ];
  for (const [dy, shift, last] of drags) {
    const events = await drag(dy, shift);
    assert.deepEqual(events.slice(-2), last, dy + (shift ? " with Shift" : ""));
    assert.equal(events.filter((e) => e.startsWith("change")).length, 1);
  }
  assert.deepEqual(await drag(0), [], "a click changes nothing");

  await page.evaluate(() => (document.getElementById("fixtureSlider").disabled = true));
  await page.waitForFunction(() => document.querySelector("#dialFixture .numericEntryButton").disabled);
  assert.deepEqual(await drag(-90), [], "a disabled slider's dial does not move");
  await page.evaluate(() => (document.getElementById("fixtureSlider").disabled = false));
  await page.waitForFunction(() => !document.querySelector("#dialFixture .numericEntryButton").disabled);
});

// The workspace view's small wheel: the view's own drawing when it is there, else a drawing like it.
async function showSmallWheel(page) {
  await page.evaluate(() => {
    if (document.getElementById("pWheel")) {
      document.body.classList.add("premium-mode");
      document.body.classList.remove("legacy-mode");
      window.premiumRender();
      return;
    }
    const NS = "http://www.w3.org/2000/svg";
    const holder = document.createElement("div");
    holder.id = "wheelFixture";
    holder.style.cssText = "position:fixed;left:200px;top:150px;z-index:2147483600;background:#000";
    const draw = () => {
      const svg = document.createElementNS(NS, "svg");
      svg.id = "pWheel";
      for (const [k, v] of Object.entries({ viewBox: "0 0 320 320", width: 320, height: 320 })) svg.setAttribute(k, v);
      const lane = active();
      lane.events.forEach((event, i) => {
        const a = ((-90 + (360 * i) / lane.events.length) * Math.PI) / 180;
        const dot = document.createElementNS(NS, "circle");
        for (const [k, v] of Object.entries({ cx: 160 + 122 * Math.cos(a), cy: 160 + 122 * Math.sin(a), r: 6, "data-step": i, fill: "#fc0" }))
          dot.setAttribute(k, v);
        svg.appendChild(dot);
      });
      holder.replaceChildren(svg);
    };
    window.premiumRender = draw;
    draw();
    document.body.appendChild(holder);
  });
  await page.evaluate(() => {
    window.__wheelClicks = 0;
    document.addEventListener("click", (event) => {
      if (event.target.closest && event.target.closest("#pWheel, #pWheelHolder, #wheelFixture")) window.__wheelClicks += 1;
    });
  });
}

async function smallWheelPosition(page, step) {
  await scrollIntoSight(page, "#pWheel");
  return page.evaluate((s) => {
    const svg = document.getElementById("pWheel");
    const angle = ((-90 + (360 * s) / active().events.length) * Math.PI) / 180;
    const p = new DOMPoint(160 + 122 * Math.cos(angle), 160 + 122 * Math.sin(angle)).matrixTransform(svg.getScreenCTM());
    return { x: p.x, y: p.y };
  }, step);
}

async function dragSmallWheel(page, from, path, between) {
  const start = await smallWheelPosition(page, from);
  await page.mouse.move(start.x, start.y);
  await page.mouse.down();
  for (const point of path) {
    const to = typeof point === "number" ? await smallWheelPosition(page, point) : { x: start.x + point.dx, y: start.y + point.dy };
    await page.mouse.move(to.x, to.y, { steps: 2 });
  }
  if (between) await between();
  await page.mouse.up();
}

const onSteps = (lane) => lane.events.flatMap((e, i) => (e.on ? [i] : []));

test("workspace wheel: a click toggles a step, a drag moves a hit or shifts its timing, the click after is swallowed", async (t) => {
  const { engine, page } = await openEditor(t, ["kick", "snare"], { bpm: 120 });
  await page.evaluate(() => {
    lanes[0].events[5] = { on: true, vel: 55, offset: 0, art: 2 };
    lanes[0].events[3] = { on: true, vel: 77, offset: 30, art: 1 };
    render();
  });
  await showSmallWheel(page);

  const cases = [
    // [what, from, path, sounding steps of lane 1 after, selected step, offsets to check {step: ms}]
    ["a 4 px move is a click: a sounding step turns off", 8, [{ dx: 4, dy: 0 }], [0, 3, 4, 5, 12], 8],
    ["a click turns a silent step on", 9, [], [0, 3, 4, 5, 9, 12], 9],
    ["a silent step is not dragged nor turned on", 10, [{ dx: 0, dy: -8 }, 11], [0, 3, 4, 5, 9, 12], 10],
    ["magnet: the hit swaps with 4 and then 5", 3.04, [4, 5], [0, 3, 4, 5, 9, 12], 5, { 5: 0 }],
  ];
  for (const [what, from, path, expected, selected, offsets = {}] of cases) {
    await dragSmallWheel(page, from, path);
    const lane = (await sent(engine)).lanes[0];
    assert.deepEqual(onSteps(lane), expected, what);
    assert.equal(await page.evaluate(() => selectedStep), selected, what);
    for (const [step, offset] of Object.entries(offsets)) assert.equal(lane.events[step].offset, offset, what);
  }
  let lane = engine.project.lanes[0];
  assert.deepEqual([lane.events[5].vel, lane.events[4].vel, lane.events[3].vel], [77, 55, 100], "4 and 5 end one step earlier");

  // Free movement at 120 BPM (125 ms a step); across the top from the last step is a small forward move.
  await page.evaluate(() => (magnetMode = false));
  await dragSmallWheel(page, 12, [12.504]);
  await dragSmallWheel(page, 0, [15.8]);
  lane = (await sent(engine)).lanes[0];
  assert.deepEqual([lane.events[12].offset, lane.events[0].offset], [63, -25]);

  // The engine installs another song during the drag: the release does nothing.
  await dragSmallWheel(page, 9, [], async () => {
    engine.replace(webProject(["kick", "snare"], { bpm: 120 }));
    await page.waitForFunction(() => !lanes[0].events[9].on);
  });
  assert.deepEqual(onSteps((await sent(engine)).lanes[0]), [0, 4, 8, 12]);
  assert.equal(await page.evaluate(() => window.__wheelClicks), 0, "no click after a press reached the view");
});

test("the workspace view: its dials drag and take numbers; its hero wheel toggles a step", async (t) => {
  const { engine, page } = await openEditor(t);
  await page.evaluate(() => {
    document.body.classList.add("premium-mode");
    window.premiumRender();
  });
  const level = page.locator(".pDial[data-dial-for='pHw-volume']");
  const box = await scrollIntoSight(page, level);
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2 + 45, { steps: 3 });
  await page.mouse.up();
  assert.equal((await sent(engine)).lanes[0].volume, 55, "45 px down take a quarter of the range");
  assert.equal(await page.inputValue("#pVolume"), "55");

  await page.click(".numericEntryButton[data-entry-for='pHw-comp-ratio']");
  assert.equal(await answerPrompt(page, "4,5"), "RATIO (1 … 12)");
  assert.equal((await sent(engine)).lanes[0].comp.ratio, 4.5);

  await scrollIntoSight(page, "#pHeroTembrel");
  const dot = await page.evaluate(() => {
    const svg = document.getElementById("pHeroTembrel");
    const angle = ((-90 + 360 * 2 / 16) * Math.PI) / 180;
    const p = new DOMPoint(380 + 124 * Math.cos(angle), 256 + 124 * Math.sin(angle)).matrixTransform(svg.getScreenCTM());
    return { x: p.x, y: p.y };
  });
  await page.mouse.click(dot.x, dot.y);
  assert.ok((await sent(engine)).lanes[0].events[2].on);
  assert.equal(await page.evaluate(() => selectedStep), 2);
});
