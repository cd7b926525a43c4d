"use strict";
// Every control shows the engine's value, against the real engine: controls of one value follow each
// other, the scene row and stage mode show the engine's sections and mutes, a step turned on shows on
// everywhere, a view shown again asks the engine at once, and a page edit never rewrites a value of the
// engine's song that the user did not touch.
const test = require("node:test");
const assert = require("node:assert/strict");
const { setValue } = require("./support/pageRig");
const { engineTests, openSongFile } = require("./support/engineHost");

const engine = engineTests(test);
const skip = engine.skip;

const sync = (page) => page.evaluate(() => window.tembrelNative.sync());
const engineSong = async (page, host) => {
  await sync(page);
  return (await host.command("state")).project;
};
const openLane = async (page, host) => {
  const id = await page.evaluate(() => activeId);
  return (await engineSong(page, host)).lanes.find((lane) => lane.id === id);
};
const field = (lane, key) => key.split(".").reduce((record, name) => record[name], lane);

test("controls of one value show what an edit on any of them set, and the next edit starts there", { skip }, async (t) => {
  const { host, page } = await engine.open(t);
  const laneId = await page.evaluate(() => activeId);
  assert.ok(await page.evaluate(() => lanes.findIndex((lane) => lane.id === activeId) < 5), "the open lane has a mixer strip");
  const mixer = '[data-mix-lane="' + laneId + '"]';
  // value → every control that shows it (a slider with its read-out beside it)
  const controls = {
    volume: ["#pVolume", "#pHw-volume", mixer],
    "eq.low": ["#pFx-low", "#pHw-eq-low"],
    "comp.threshold": ["#pFx-threshold", "#pHw-comp-threshold"],
  };
  const shown = (key) =>
    page.evaluate(
      (sliders) =>
        sliders.map((selector) => {
          const input = document.querySelector(selector);
          return [Number(input.value), Number(input.parentElement.querySelector("output").textContent.replace(/[^0-9+-]/g, ""))];
        }),
      controls[key]
    );
  // [control, value, arrow key, presses]: each edit starts from what the one before it set.
  const cases = [
    ["#pVolume", "volume", "ArrowLeft", 5],
    ["#pHw-volume", "volume", "ArrowRight", 2],
    [mixer, "volume", "ArrowDown", 3],
    ["#pFx-low", "eq.low", "ArrowRight", 3],
    ["#pHw-eq-low", "eq.low", "ArrowRight", 2],
    ["#pFx-low", "eq.low", "ArrowLeft", 1],
    ["#pFx-threshold", "comp.threshold", "ArrowLeft", 4],
    ["#pHw-comp-threshold", "comp.threshold", "ArrowRight", 1],
  ];
  for (const [control, key, arrow, presses] of cases) {
    const panel = control.startsWith("#pFx-") ? (key.startsWith("eq") ? "eq" : "comp") : null;
    if (panel && !(await page.isVisible(control))) await page.click('[data-fx-panel="' + panel + '"]');
    const before = field(await openLane(page, host), key);
    await page.focus(control);
    for (let i = 0; i < presses; i++) await page.keyboard.press(arrow);
    const value = field(await openLane(page, host), key);
    const sign = arrow === "ArrowLeft" || arrow === "ArrowDown" ? -1 : 1;
    assert.equal(value, before + sign * presses, control + " " + arrow);
    for (const [slider, readOut] of await shown(key)) {
      assert.equal(slider, value, control + ": a control of " + key);
      assert.equal(readOut, value, control + ": a read-out of " + key);
    }
  }
});

test("a step edit in the inspector turns the step on in every view that shows it", { skip }, async (t) => {
  const { host, page } = await engine.open(t);
  for (const [slider, value] of [
    ["#pOffset", 12],
    ["#pVel", 70],
  ]) {
    // A silent step of the open lane, selected.
    const step = await page.evaluate(() => {
      const lane = active();
      selectedStep = lane.events.findIndex((event) => !event.on);
      render();
      return selectedStep;
    });
    assert.ok(step >= 0);
    await setValue(page, slider, value);
    const event = (await openLane(page, host)).events[step];
    assert.equal(event.on, true, slider);
    assert.equal(slider === "#pOffset" ? event.offset : event.vel, value, slider);
    const views = await page.evaluate(
      (step) => ({
        cell: document.querySelector('.seqCell[data-cell-lane="' + activeId + '"][data-step="' + step + '"]').classList.contains("on"),
        line: E("pStepInfo").textContent.split(" · ")[1],
        dot: !document.querySelector('#pWheel .wheelDot[data-step="' + step + '"]').classList.contains("off"),
      }),
      step
    );
    assert.deepEqual(views, { cell: true, line: "Activado", dot: true }, slider);
  }
});

test("stage mode's lane button shows every mute change, from any view", { skip }, async (t) => {
  const { host, page } = await engine.open(t);
  await page.click("#premiumApp .toolbar [data-action='stage']");
  const laneId = await page.evaluate(() => activeId);
  const stageButton = () => page.textContent('#stageLanes [data-lane-id="' + laneId + '"]');
  // The stage covers the views: their controls are pressed from the page.
  const ways = [
    ['"m" key', () => page.keyboard.press("m")],
    ["workspace inspector", () => page.evaluate(() => E("pMute").click())],
    ["workspace sequencer", () => page.evaluate((id) => document.querySelector('[data-mute-lane="' + id + '"]').click(), laneId)],
    ["full editor inspector", () => page.evaluate(() => E("laneMute").click())],
  ];
  for (const [way, mute] of ways) {
    const before = (await openLane(page, host)).mute;
    await mute();
    assert.equal((await openLane(page, host)).mute, !before, way);
    assert.match(await stageButton(), before ? / · 🔊 SONANDO · / : / · 🔇 SILENCIO · /, way);
  }
});

test("the workspace's scene row shows the engine's current and queued section", { skip }, async (t) => {
  const { host, page } = await engine.open(t);
  const row = () =>
    page.evaluate(() => ({
      current: [...document.querySelectorAll("#pScenes .selected")].map((button) => button.dataset.sceneButton),
      queued: [...document.querySelectorAll("#pScenes .queued")].map((button) => button.dataset.sceneButton),
    }));
  if (await page.isHidden("#pScenes")) await page.click('[data-fold="pPanel-repertoire"]');
  // The section that sounds holds the rack; a digit moves to one without a stored rack.
  const home = await page.evaluate(async () => {
    captureScene();
    await window.tembrelNative.sync();
    return currentSceneId;
  });
  const [digit, bare] = await page.evaluate(() => {
    const index = scenes.findIndex((scene) => !scene.stamp);
    return [String(index + 1), scenes[index].id];
  });
  await page.evaluate(() => document.activeElement && document.activeElement.blur());
  await page.keyboard.press(digit);
  assert.equal((await engineSong(page, host)).currentSceneId, bare);
  assert.deepEqual(await row(), { current: [bare], queued: [] });

  // Playing, the stored section is queued: the row marks it once the engine has armed the switch. A stop
  // (the workspace's, stage mode's "■ DETENER", Space) drops the switch in the engine and the mark.
  const stops = [
    ["■", () => page.click("#pStop")],
    ["■ DETENER", () => page.evaluate(() => E("stageStop").click())],
    ["Space", () => page.keyboard.press("Space")],
  ];
  for (const [name, stop] of stops) {
    await page.click("#pPlay");
    await host.command("host.render", { seconds: 0.2 });
    await page.waitForFunction(() => playing);
    await page.click('#pScenes [data-scene-button="' + home + '"]');
    await page.waitForFunction((id) => queuedSceneId === id, home);
    assert.deepEqual(await row(), { current: [bare], queued: [home] }, name);
    await page.evaluate(() => document.activeElement && document.activeElement.blur());
    await stop();
    await host.command("host.render", { seconds: 0.1 });
    await page.waitForFunction(() => !playing);
    assert.deepEqual(await row(), { current: [bare], queued: [] }, name);
  }
  // The dropped switch never happens: playing on past the next bars leaves the section as it was.
  await page.click("#pPlay");
  await host.command("host.render", { seconds: 6 });
  await page.waitForFunction(() => playing);
  assert.equal((await engineSong(page, host)).currentSceneId, bare);
  assert.deepEqual(await row(), { current: [bare], queued: [] });
});

test("a view shown again asks the engine at once, whatever the idle pace", { skip }, async (t) => {
  const { page } = await engine.open(t);
  await page.evaluate(() => {
    const backend = window.__JUCE__.backend;
    const emit = backend.emitEvent.bind(backend);
    window.__states = 0;
    backend.emitEvent = (eventId, payload) => {
      if (payload && payload.command === "state") window.__states += 1;
      return emit(eventId, payload);
    };
  });
  // Left alone past the lively time after start-up, the link looks at its idle pace.
  await page.waitForTimeout(2500);
  for (let round = 0; round < 4; round++) {
    await page.evaluate(() => window.tembrelNative.setVisible(false));
    await page.waitForFunction(() => window.tembrelNative.pending === 0);
    const asked = await page.evaluate(() => {
      const before = window.__states;
      window.tembrelNative.setVisible(true);
      return window.__states - before;
    });
    assert.equal(asked, 1, "round " + round);
  }
});

test("values the page cannot show stay as the engine has them unless the user changes them", { skip }, async (t) => {
  const { host, page } = await engine.open(t);
  // The engine opens a song beyond the page's ranges.
  const doc = (await host.command("state")).project;
  doc.bpm = 290;
  const [first, second] = doc.lanes;
  first.comp.threshold = -48;
  first.gate = 10;
  first.events[3].offset = 95;
  first.events[3].on = true;
  await openSongFile(host, t, doc);
  await page.waitForFunction(() => committedBpm === 240);
  const kept = (song) => {
    const lane = song.lanes.find((item) => item.id === first.id);
    return { bpm: song.bpm, threshold: lane.comp.threshold, gate: lane.gate, offset: lane.events[3].offset };
  };
  const engineValues = { bpm: 290, threshold: -48, gate: 10, offset: 95 };
  assert.deepEqual(kept((await host.command("state")).project), engineValues);

  // Muting another lane sends the song: the engine keeps its values.
  await page.click('#pSeqRows [data-mute-lane="' + second.id + '"]');
  let song = await engineSong(page, host);
  assert.equal(song.lanes.find((lane) => lane.id === second.id).mute, !second.mute);
  assert.deepEqual(kept(song), engineValues);

  // A value the user changes is the user's, also when it comes back to what the page showed.
  await page.click('#pSeqRows .seqLaneName[data-lane="' + first.id + '"]');
  await page.focus("#pHw-comp-threshold");
  await page.keyboard.press("ArrowRight");
  assert.equal(kept(await engineSong(page, host)).threshold, -44);
  await page.keyboard.press("ArrowLeft");
  song = await engineSong(page, host);
  assert.deepEqual(kept(song), { bpm: 290, threshold: -45, gate: 10, offset: 95 });
});
