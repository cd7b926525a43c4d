"use strict";
// Song sections against a scripted engine: storing, recalling while stopped and while playing, the
// queued switch and its cancel, stepping, the section keys, stage mode and the pedal map.
const test = require("node:test");
const assert = require("node:assert/strict");
const { launchBrowser, openPage, showFullEditor } = require("./support/pageRig");
const { scriptedEngine, webProject, webLane, connected, settled } = require("./support/scriptedEngine");

let browser;
test.before(async () => {
  browser = await launchBrowser();
});
test.after(() => browser.close());

function stamp(instruments) {
  return { stepCount: 16, lanes: instruments.map((inst, i) => webLane(inst, i + 1)) };
}

// A song with three stored sections out of five: "intro" and "coro" and "final" hold racks.
function sectionedSong() {
  return webProject(["kick", "snare"], {
    currentSceneId: "verso",
    scenes: [
      { id: "intro", name: "Intro", stamp: stamp(["kick"]) },
      { id: "verso", name: "Verso", stamp: null },
      { id: "pre", name: "Pre-coro", stamp: null },
      { id: "coro", name: "Coro", stamp: stamp(["congahigh", "bongohigh", "guira"]) },
      { id: "final", name: "Final", stamp: stamp(["tom", "clave"]) },
    ],
  });
}

// The engine's own answer to "queueScene": installed at once while stopped, armed while playing.
function sceneEngine() {
  const engine = scriptedEngine({ project: sectionedSong() });
  engine.transport = { playing: false, ppq: 0, step: -1, queueApplied: 0 };
  engine.handlers.state = () => ({ epoch: engine.epoch, bpm: 108, peak: 0, project: engine.project, ...engine.transport });
  engine.handlers.queueScene = ({ data }) => {
    const scene = engine.project.scenes.find((s) => s.id === data.sceneId);
    if (!scene || !scene.stamp) throw new Error("Escena sin guardar");
    const switched = { ...engine.project, lanes: scene.stamp.lanes, stepCount: scene.stamp.stepCount, currentSceneId: scene.id };
    if (!engine.transport.playing) {
      engine.replace(switched);
      return { project: engine.project, epoch: engine.epoch };
    }
    engine.pendingSwitch = switched;
    // The next boundary of the quantisation's grid, in quarter notes, as the engine arms it.
    const size = { bar: 4, two: 8, pattern: engine.project.stepCount / 4 }[data.quant];
    return { queued: true, atPpq: (Math.floor(engine.transport.ppq / size) + 1) * size };
  };
  // The audio thread reaching the boundary: the switch is reported and the pending song installed.
  engine.performSwitch = () => {
    engine.replace(engine.pendingSwitch);
    engine.transport.queueApplied += 1;
  };
  return engine;
}

async function openConnected(t, engine) {
  const page = await openPage(browser, { backend: engine.backend });
  t.after(() => page.close());
  await connected(page);
  await showFullEditor(page);
  return page;
}

const requestsOf = (engine, command) => engine.backend.requests.filter((r) => r.command === command);
const sceneState = (page) =>
  page.evaluate(() => ({
    current: currentSceneId,
    queued: queuedSceneId,
    lanes: lanes.map((lane) => lane.inst),
  }));
const sceneButton = (page, id) => page.locator(`#sceneGrid [data-scene-id="${id}"]`);

test("a stored section recalled while stopped is installed at once from the engine's reply", async (t) => {
  const engine = sceneEngine();
  const page = await openConnected(t, engine);
  await sceneButton(page, "coro").click();
  await page.waitForFunction(() => window.tembrelNative.epoch === 1);

  assert.deepEqual(requestsOf(engine, "queueScene").map((r) => r.data), [{ sceneId: "coro", quant: "bar" }]);
  assert.deepEqual(await sceneState(page), { current: "coro", queued: null, lanes: ["congahigh", "bongohigh", "guira"] });
  assert.equal(await page.textContent("#sceneTag"), "CORO");
  assert.match(await sceneButton(page, "coro").textContent(), /● En edición \/ sonando/);
});

test("a section without a stored rack becomes current without the engine, also while playing", async (t) => {
  const engine = sceneEngine();
  engine.transport = { playing: true, ppq: 2, step: 8, queueApplied: 0 };
  const page = await openConnected(t, engine);
  await settled(engine);
  await sceneButton(page, "pre").click();
  await settled(engine);

  assert.equal(requestsOf(engine, "queueScene").length, 0);
  assert.deepEqual(await sceneState(page), { current: "pre", queued: null, lanes: ["kick", "snare"] });
  assert.equal(engine.project.currentSceneId, "pre");
  assert.match(await sceneButton(page, "pre").textContent(), /○ Sin asignar|● En edición/);
});

test("while playing a section is queued with the chosen quantisation and adopted once the engine switched", async (t) => {
  const engine = sceneEngine();
  engine.transport = { playing: true, ppq: 37 / 4, step: 5, queueApplied: 0 };
  const page = await openConnected(t, engine);
  await settled(engine);
  await page.selectOption("#sceneQuant", "two");
  await page.click("#stageToggle");
  await page.click('#stageScenes [data-scene-id="final"]');
  await page.waitForFunction(() => queuedSceneId === "final");

  assert.deepEqual(requestsOf(engine, "queueScene").at(-1).data, { sceneId: "final", quant: "two" });
  assert.equal(engine.project.live.sceneQuant, "two");
  assert.deepEqual(await sceneState(page), { current: "verso", queued: "final", lanes: ["kick", "snare"] });
  assert.match(await sceneButton(page, "final").textContent(), /⏳ Cambio programado/);
  assert.equal(await page.textContent("#sceneClock"), "⏳ Próximo cambio: Final");
  assert.equal(await page.textContent("#stageNext"), "Final");
  assert.equal(await page.textContent("#stageQueue"), "Cambio preparado en 27 semicorcheas");
  assert.equal(await page.isDisabled("#sceneCancelQueue"), false);

  engine.performSwitch();
  await page.waitForFunction(() => queuedSceneId === null && lanes.length === 2 && lanes[0].inst === "tom");
  assert.deepEqual(await sceneState(page), { current: "final", queued: null, lanes: ["tom", "clave"] });
  assert.equal(await page.textContent("#stageCurrent"), "Final");
  assert.equal(await page.textContent("#stageNext"), "Sin cambio pendiente");
});

test("cancelling a queued section asks the engine and clears the queue; a refusal reaches the status bar", async (t) => {
  const engine = sceneEngine();
  engine.transport = { playing: true, ppq: 1, step: 4, queueApplied: 0 };
  const page = await openConnected(t, engine);
  await settled(engine);
  await sceneButton(page, "intro").click();
  await page.waitForFunction(() => queuedSceneId === "intro");

  await page.click("#sceneCancelQueue");
  await page.waitForFunction(() => queuedSceneId === null);
  assert.equal(requestsOf(engine, "cancelScene").length, 1);
  assert.equal(await page.isDisabled("#sceneCancelQueue"), true);
  assert.equal(await page.textContent("#sceneClock"), "● DIRECTO · compás 1");

  await page.evaluate(() => {
    scenes[2].stamp = snapshotCurrent();
  });
  engine.handlers.queueScene = () => {
    throw new Error("Escena sin guardar");
  };
  await sceneButton(page, "pre").click();
  await page.waitForFunction(() => /Motor nativo: Escena sin guardar/.test(tembrelNativeStatus.textContent));
  assert.equal(await page.evaluate(() => queuedSceneId), null);
});

test("the expected switch tick follows the quantisation", async (t) => {
  const page = await openConnected(t, scriptedEngine());
  const cases = [
    // [quant, absoluteStep, seqPosition, stepCount, sixteenths to the switch]
    ["bar", 37, 5, 16, 11],
    ["bar", 32, 0, 16, 16],
    ["two", 37, 5, 16, 27],
    ["pattern", 37, 5, 32, 27],
    ["pattern", 40, 15, 16, 1],
  ];
  for (const [quant, abs, pos, n, expected] of cases) {
    const got = await page.evaluate(
      ([q, a, p, s]) => {
        sceneQuant = q;
        absoluteStep = a;
        seqPosition = p;
        stepCount = s;
        return getQueueTick() - absoluteStep;
      },
      [quant, abs, pos, n]
    );
    assert.equal(got, expected, `${quant} at ${abs}`);
  }
});

test("stepping skips sections without a rack and wraps around", async (t) => {
  const engine = sceneEngine();
  const page = await openConnected(t, engine);
  const cases = [
    // [start (current), queued, direction, queued section]
    ["verso", null, 1, "coro"],
    ["final", null, 1, "intro"],
    ["intro", null, -1, "final"],
    ["verso", "coro", 1, "final"],
  ];
  for (const [current, queued, direction, expected] of cases) {
    const before = requestsOf(engine, "queueScene").length;
    await page.evaluate(
      ([c, q, d]) => {
        currentSceneId = c;
        queuedSceneId = q;
        stepScene(d);
      },
      [current, queued, direction]
    );
    await engine.backend.waitFor((r) => r.command === "queueScene" && requestsOf(engine, "queueScene").length > before);
    assert.equal(requestsOf(engine, "queueScene").at(-1).data.sceneId, expected, `${current} ${direction}`);
    await page.waitForFunction(() => window.tembrelNative.pending === 0);
  }
  const before = requestsOf(engine, "queueScene").length;
  await page.evaluate(() => {
    for (const scene of scenes) scene.stamp = null;
    stepScene(1);
  });
  await settled(engine);
  assert.equal(requestsOf(engine, "queueScene").length, before);
});

test("stage mode: opening, the section keys, the transport and the lanes' mute", async (t) => {
  const engine = sceneEngine();
  const page = await openConnected(t, engine);
  await page.click("#stageToggle");
  assert.equal(await page.isVisible("#stageOverlay"), true);
  assert.equal(await page.evaluate(() => document.activeElement.id), "stageNextButton");
  assert.deepEqual(await page.locator("#stageScenes button").evaluateAll((b) => b.map((x) => [x.textContent, x.disabled])), [
    ["01Intro1 ruedas", false],
    ["02Verso● Sonando", true],
    ["03Pre-coroSin guardar", true],
    ["04Coro3 ruedas", false],
    ["05Final2 ruedas", false],
  ]);

  await page.keyboard.press("7");
  await page.keyboard.press("4");
  await page.waitForFunction(() => currentSceneId === "coro");
  await page.keyboard.press("ArrowRight");
  await page.waitForFunction(() => currentSceneId === "final");
  assert.deepEqual(requestsOf(engine, "queueScene").map((r) => r.data.sceneId), ["coro", "final"]);
  assert.equal(await page.textContent("#stageCurrent"), "Final");

  await page.locator("#stageLanes button").first().click();
  assert.equal(await page.evaluate(() => lanes[0].mute), true);
  assert.match(await page.locator("#stageLanes button").first().textContent(), /🔇 SILENCIO · Pop · Radio/);
  await settled(engine);
  assert.equal(engine.project.lanes[0].mute, true);

  await page.click("#stagePlay");
  await engine.backend.waitFor((r) => r.command === "transport" && r.data.playing === true);

  await page.keyboard.press("Escape");
  assert.equal(await page.isVisible("#stageOverlay"), false);
  assert.equal(await page.evaluate(() => document.activeElement.id), "stageToggle");
});

test("capturing and adding sections store the rack", async (t) => {
  const engine = sceneEngine();
  const page = await openConnected(t, engine);
  await sceneButton(page, "pre").click();
  await page.click("#sceneCapture");
  assert.equal(await page.textContent("#toast"), "Guardadas 2 ruedas en Pre-coro");
  assert.match(await sceneButton(page, "pre").textContent(), /● En edición/);

  await page.click("#sceneAdd");
  await page.fill(".tembrel-native-dialog input", "  Solo <b>2</b>  ");
  await page.click(".tembrel-native-dialog .tnd-accept");
  await page.waitForFunction(() => scenes.length === 6);
  const added = await page.evaluate(() => ({ scene: scenes[5], current: currentSceneId }));
  assert.equal(added.scene.id, "personal1");
  assert.equal(added.scene.name, "Solo <b>2</b>");
  assert.deepEqual(added.scene.stamp.lanes.map((l) => l.inst), ["kick", "snare"]);
  assert.equal(added.current, "personal1");
  await settled(engine);
  assert.equal(engine.project.scenes[5].name, "Solo <b>2</b>");
  assert.equal(engine.project.scenes[2].stamp.lanes.length, 2);

  await page.click("#sceneAdd");
  await page.click(".tembrel-native-dialog .tnd-cancel");
  assert.equal(await page.evaluate(() => scenes.length), 6);
});

test("the pedal map is cleaned on load, described in the status line and cleared", async (t) => {
  const pedals = { next: { type: "cc", number: 64, channel: 0 }, prev: { type: "note", number: 60, channel: 16 } };
  const engine = scriptedEngine({ project: webProject(["kick"], { live: { sceneQuant: "pattern", pedalMap: pedals } }) });
  const page = await openConnected(t, engine);
  assert.deepEqual(await page.evaluate(() => pedalMap), { next: pedals.next, prev: null });
  assert.equal(await page.inputValue("#sceneQuant"), "pattern");
  assert.equal(
    await page.textContent("#pedalStatus"),
    "Pedales: siguiente CC 64 · canal 1 · anterior Sin asignar. Conecta MIDI primero para usar un pedal."
  );
  assert.equal(await page.isDisabled("#pedalLearnNext"), true);
  await page.click("#pedalClear");
  assert.equal(await page.textContent("#toast"), "Pedales borrados");
  await settled(engine);
  assert.deepEqual(engine.project.live.pedalMap, { next: null, prev: null });
});
