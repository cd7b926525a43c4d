"use strict";
// The page's song state in the browser: loading documents, rack operations and their undo, the modes.
// The engine never answers here, so nothing the engine does interferes.
const test = require("node:test");
const assert = require("node:assert/strict");
const { launchBrowser, openPage, createFakeBackend, NO_REPLY } = require("./support/pageRig");
const { webProject } = require("./support/scriptedEngine");

let browser;
let page;
test.before(async () => {
  browser = await launchBrowser();
  page = await openPage(browser, { backend: createFakeBackend(() => NO_REPLY) });
});
test.after(() => browser.close());

function lanesWithIds(ids) {
  return ids.map((id) => ({ id, inst: "kick", genre: "Pop · Radio" }));
}

test("loading a document: step count, scenes, the current scene and lane ids", async () => {
  const many = Array.from({ length: 51 }, (_, i) => ({ id: "s" + i, name: "S", stamp: null }));
  const stamp = { stepCount: 16, lanes: [{ inst: "clave", genre: "Son montuno", events: [] }] };
  const cases = [
    // [what, document fields, expected (read in the page)]
    ["scenes not a list", { scenes: "x" }, { scenes: ["intro", "verso", "pre", "coro", "puente", "final"], current: "intro" }],
    ["51 scenes", { scenes: many }, { scenes: ["intro", "verso", "pre", "coro", "puente", "final"], current: "intro" }],
    ["unknown current scene", { scenes: [{ id: "a" }, { id: "b" }], currentSceneId: "zz" }, { scenes: ["a", "b"], current: "a" }],
    ["scene without text id", { scenes: [{ id: 5, stamp }], currentSceneId: "escena0" }, { scenes: ["escena0"], current: "escena0" }],
    ["step count 24", { stepCount: 24 }, { steps: 16 }],
    ["32 steps from 16 events", { stepCount: 32 }, { steps: 32, events: 32 }],
    ["tempo 0", { bpm: 0 }, { bpm: 94 }],
    ["tempo 500", { bpm: 500 }, { bpm: 240 }],
    ["tempo text", { bpm: "rápido" }, { bpm: 94 }],
    ["the document's lane ids", { lanes: lanesWithIds([7, 3]) }, { ids: [7, 3] }],
    ["duplicate lane ids", { lanes: lanesWithIds([5, 5]) }, { ids: [1, 2] }],
    ["fractional lane id", { lanes: lanesWithIds([2.5, 9]) }, { ids: [1, 2] }],
  ];
  for (const [what, fields, expected] of cases) {
    const doc = { ...webProject(["kick", "snare"]), ...fields };
    const got = await page.evaluate((d) => {
      loadProject(d);
      return {
        scenes: scenes.map((s) => s.id),
        current: currentSceneId,
        steps: stepCount,
        events: lanes[0].events.length,
        bpm: committedBpm,
        ids: lanes.map((l) => l.id),
      };
    }, doc);
    for (const key of Object.keys(expected)) assert.deepEqual(got[key], expected[key], what + ": " + key);
  }
});

test("a refused document changes nothing", async () => {
  await page.evaluate((d) => loadProject(d), webProject(["tom"]));
  const cases = [
    [{ lanes: Array.from({ length: 81 }, () => ({ inst: "kick", genre: "Pop · Radio" })) }, "El proyecto no contiene ruedas válidas"],
    [{ lanes: [{ inst: "Snare", genre: "Pop · Radio" }] }, "Instrumento no reconocido"],
    [{ lanes: [{ inst: "kick", genre: "Pop · Radio" }], scenes: [{ id: "a", stamp: { lanes: [] } }] }, "Escena inválida"],
  ];
  for (const [doc, message] of cases) {
    const error = await page.evaluate((d) => {
      try {
        loadProject(d);
        return null;
      } catch (e) {
        return e.message;
      }
    }, doc);
    assert.equal(error, message);
    assert.deepEqual(await page.evaluate(() => lanes.map((l) => l.inst)), ["tom"]);
  }
});

test("rack changes are undone in order, at most 40 of them", async () => {
  const result = await page.evaluate(() => {
    loadProject({ lanes: [{ inst: "kick", genre: "Pop · Radio" }] });
    rackHistory = [];
    for (let i = 0; i < 41; i++) {
      rememberRackChange();
      createLane("shaker", "Pop · Radio");
    }
    let undone = 0;
    while (rackHistory.length) {
      undoRackChange();
      undone++;
    }
    undoRackChange();
    return { undone, lanes: lanes.length, toast: document.getElementById("toast").textContent };
  });
  assert.deepEqual(result, { undone: 40, lanes: 2, toast: "No hay cambios del rack por deshacer" });
});

test("duplicate copies the sample and the engine length, not mute and solo", async () => {
  const copy = await page.evaluate(() => {
    loadProject({ lanes: [{ inst: "congahigh", genre: "Salsa · Son 3-2" }] });
    Object.assign(lanes[0], { mute: true, solo: true, volume: 41, sampleBankId: "file-1", sampleName: "golpe.wav", nativeLength: 12 });
    document.getElementById("duplicate").click();
    return lanes[1];
  });
  assert.deepEqual(
    [copy.id, copy.mute, copy.solo, copy.volume, copy.sampleBankId, copy.sampleName, copy.nativeLength],
    [2, false, false, 41, "file-1", "golpe.wav", 12]
  );
});

test("Live Lite restores the dry state that was set before it", async () => {
  const states = await page.evaluate(() => {
    const seen = [];
    for (const dryBefore of [false, true]) {
      setDryMode(dryBefore);
      document.getElementById("liveLiteToggle").click();
      seen.push(dryMode);
      document.getElementById("dry").click();
      document.getElementById("liveLiteToggle").click();
      seen.push(dryMode);
    }
    return seen;
  });
  assert.deepEqual(states, [true, false, true, true]);
});

test("changing the step count repeats or cuts every lane's bar", async () => {
  const result = await page.evaluate(() => {
    loadProject({ stepCount: 16, lanes: [{ inst: "kick", genre: "Pop · Radio", nativeLength: 9 }] });
    lanes[0].events[3].on = true;
    const steps = document.getElementById("steps");
    steps.value = "32";
    steps.dispatchEvent(new Event("change"));
    const doubled = lanes[0].events.map((e) => e.on);
    steps.value = "16";
    steps.dispatchEvent(new Event("change"));
    return { doubled, cut: lanes[0].events.length, nativeLength: lanes[0].nativeLength };
  });
  assert.deepEqual(result.doubled.slice(16), result.doubled.slice(0, 16));
  assert.equal(result.doubled[19], true);
  assert.equal(result.cut, 16);
  assert.equal(result.nativeLength, undefined);
});
