"use strict";
// The aerial drawing of the open wheel's instrument: its title, the piece the ring lies on, and the ring.
const test = require("node:test");
const assert = require("node:assert/strict");
const { launchBrowser, openPage } = require("./support/pageRig");
const { scriptedEngine, webProject, connected, settled } = require("./support/scriptedEngine");

let browser;
test.before(async () => {
  browser = await launchBrowser();
});
test.after(() => browser.close());

async function openEditor(t, instruments, extra = {}) {
  const engine = scriptedEngine({ project: webProject(instruments, extra) });
  const page = await openPage(browser, { backend: engine.backend });
  t.after(() => page.close());
  await connected(page);
  await page.evaluate(() => document.body.classList.remove("premium-mode"));
  await settled(engine);
  return { engine, page };
}

// Title, ring centre and radius, and the highlighted piece for the open lane.
function drawingOf(page, id) {
  return page.evaluate((laneId) => {
    selectWheel(laneId);
    const ring = document.querySelector("#instrumentDrawing .visual-ring-path");
    const active = document.querySelector("#instrumentDrawing .visual-piece.active");
    return {
      title: document.getElementById("visualTitle").textContent,
      ring: [ring.getAttribute("cx"), ring.getAttribute("cy"), ring.getAttribute("r")].map(Number),
      piece: active ? active.dataset.piece : null,
    };
  }, id);
}

test("each instrument gets its title and its ring on its own piece", async (t) => {
  const cases = [
    ["congalow", "Congas · rueda sobre la conga grave", [150, 238, 96]],
    ["congahigh", "Congas · rueda sobre la conga aguda", [295, 222, 84]],
    ["bongolow", "Bongós · rueda sobre la hembra", [180, 230, 74]],
    ["bongohigh", "Bongós · rueda sobre el macho", [270, 220, 74]],
    ["timbaleow", "Timbales · rueda sobre el grave", [168, 225, 84]],
    ["timbalhigh", "Timbales · rueda sobre el agudo", [272, 216, 84]],
    ["kick", "Drum kit · rueda sobre el bombo", [220, 284, 102]],
    ["snare", "Drum kit · rueda sobre la caja", [220, 162, 60]],
    ["hihat", "Drum kit · rueda sobre el charles", [128, 146, 60]],
    ["tom", "Drum kit · rueda sobre el tom", [312, 260, 60]],
    ["tambora", "Merengue · tambora dominicana", [220, 224, 104]],
    ["guira", "Merengue / Bachata · güira", [220, 212, 126]],
    ["guacharaca", "Cumbia / Vallenato · guacharaca", [220, 212, 126]],
    ["shaker", "Percusión menor · shaker", [220, 225, 132]],
    ["cowbell", "Percusión menor · cencerro", [220, 220, 128]],
    ["clave", "Percusión menor · claves", [220, 224, 128]],
    ["djembe", "Instrumento · vista aérea", [220, 220, 120]],
    ["maracas", "Instrumento · vista aérea", [220, 220, 120]],
  ];
  const { page } = await openEditor(t, cases.map(([inst]) => inst));
  for (const [index, [inst, title, ring]] of cases.entries()) {
    assert.deepEqual(await drawingOf(page, index + 1), { title, ring, piece: inst }, inst);
  }
  assert.equal(await page.textContent("#visualHint"), "La rueda corre encima del instrumento activo y resalta el paso que va sonando.");
  assert.ok((await page.textContent("#instrumentDrawing")).includes("MARACAS"), "any other instrument shows its name");

  await page.evaluate(() => {
    lanes = [];
    activeId = null;
    render();
  });
  assert.equal(await page.locator("#instrumentDrawing svg").count(), 0);
  assert.equal(await page.textContent("#visualTitle"), "Instrumento · vista aérea");
});

test("the ring: shifted steps, sounding steps larger, the playing step circled", async (t) => {
  const { engine, page } = await openEditor(t, ["tambora"], { bpm: 120 });
  await page.evaluate(() => {
    lanes[0].events[4].offset = 63; // about half a step at 120 BPM
    render();
  });
  const steps = await page.$$eval("#instrumentDrawing .visual-step", (dots) =>
    dots.map((d) => ({ on: d.classList.contains("on"), x: Number(d.getAttribute("cx")), y: Number(d.getAttribute("cy")), r: Number(d.getAttribute("r")) }))
  );
  assert.equal(steps.length, 16);
  assert.ok(steps[0].on && !steps[1].on && steps[0].r > steps[1].r);
  const angle = (p) => (Math.atan2(p.x - 220, 224 - p.y) * 180) / Math.PI;
  assert.ok(Math.abs(angle(steps[0])) < 0.01, "step 0 at the top");
  assert.ok(Math.abs(angle(steps[4]) - 90 * (1 + 63 / 125 / 4)) < 0.1, "step 4 shifted by its offset");
  assert.equal(await page.locator("#instrumentDrawing .visual-now").count(), 0);

  engine.handlers.state = (request) => ({ ...engine.answer(request), playing: true, step: 8 });
  // The flat drawing is hidden behind the 3D view by default; it is redrawn all the same.
  await page.waitForSelector("#instrumentDrawing .visual-now", { state: "attached" });
  const now = await page.$eval("#instrumentDrawing .visual-now", (ring) => [ring.getAttribute("cx"), ring.getAttribute("cy")]);
  const eight = await page.$eval("#instrumentDrawing .visual-step[data-step='8']", (dot) => [dot.getAttribute("cx"), dot.getAttribute("cy")]);
  assert.deepEqual(now, eight);
});
