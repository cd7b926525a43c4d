"use strict";
// Every control shows the engine's value, against the real engine: controls of one value follow each
// other, the scene row and stage mode show the engine's sections and mutes, a step turned on shows on
// everywhere, a view shown again asks the engine at once, and a page edit never rewrites a value of the
// engine's song that the user did not touch.
const test = require("node:test");
const assert = require("node:assert/strict");
const { setValue } = require("./support/pageRig");
const { engineTests, openSongFile, renderUntil } = require("./support/engineHost");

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

// A slider's value and the number its read-out shows ("+1.5 dB" reads 1.5); null where it has none.
const showing = (page, selectors) =>
  page.evaluate(
    (selectors) =>
      selectors.map((selector) => {
        const input = document.querySelector(selector);
        const readOut = input.parentElement.querySelector("output, span[id$='Value']");
        const number = readOut && readOut.textContent.match(/[+-]?\d+(?:\.\d+)?/);
        return [Number(input.value), readOut ? Number(number && number[0]) : null];
      }),
    selectors
  );

test("every control of a lane value moves it by one step, and every view reads what the engine holds", { skip }, async (t) => {
  const { host, page } = await engine.open(t);
  const laneId = await page.evaluate(() => activeId);
  assert.ok(await page.evaluate(() => lanes.findIndex((lane) => lane.id === activeId) < 5), "the open lane has a mixer strip");
  const fx = (panel, field) => ({ selector: "#pFx-" + field, panel });
  // lane value → its step, its controls in the full editor, and in the workspace view
  const values = {
    volume: { step: 1, editor: ["#laneVolume", '#mixerStrips [data-lane-id="' + laneId + '"] input'], workspace: ["#pVolume", "#pHw-volume", '[data-mix-lane="' + laneId + '"]'] },
    "eq.low": { step: 0.5, editor: ["#eqLow"], workspace: [fx("eq", "low"), "#pHw-eq-low"] },
    "eq.mid": { step: 0.5, editor: ["#eqMid"], workspace: [fx("eq", "mid"), "#pHw-eq-mid"] },
    "eq.high": { step: 0.5, editor: ["#eqHigh"], workspace: [fx("eq", "high"), "#pHw-eq-high"] },
    "comp.threshold": { step: 1, editor: ["#compThreshold"], workspace: [fx("comp", "threshold"), "#pHw-comp-threshold"] },
    "comp.ratio": { step: 0.5, editor: ["#compRatio"], workspace: [fx("comp", "ratio"), "#pHw-comp-ratio"] },
    "comp.attack": { step: 1, editor: ["#compAttack"], workspace: [fx("comp", "attack"), "#pHw-comp-attack"] },
    "comp.release": { step: 5, editor: ["#compRelease"], workspace: [fx("comp", "release"), "#pHw-comp-release"] },
    sendRev: { step: 1, editor: ["#laneSendRev"], workspace: ["#pHw-sendRev"] },
    sendDelay: { step: 1, editor: ["#laneSendDelay"], workspace: ["#pHw-sendDelay"] },
  };
  const selectorOf = (control) => control.selector || control;
  const reveal = async (control) => {
    if (control.panel && !(await page.isVisible(control.selector))) await page.click('[data-fx-panel="' + control.panel + '"]');
  };
  // Every control of the value, slider and read-out alike, shows what the engine holds.
  const agree = async (key, controls, what) => {
    const value = field(await openLane(page, host), key);
    for (const control of controls) await reveal(control);
    const shown = await showing(page, controls.map(selectorOf));
    shown.forEach(([slider, readOut], i) => {
      assert.equal(slider, value, what + ": " + selectorOf(controls[i]) + " of " + key);
      if (readOut !== null) assert.equal(readOut, value, what + ": the read-out of " + selectorOf(controls[i]));
    });
  };
  // Presses an arrow key on a control; the engine's value moves by that many steps.
  const nudge = async (key, control, arrow, presses) => {
    await reveal(control);
    const before = field(await openLane(page, host), key);
    await page.focus(selectorOf(control));
    for (let i = 0; i < presses; i++) await page.keyboard.press(arrow);
    const sign = arrow === "ArrowLeft" || arrow === "ArrowDown" ? -1 : 1;
    assert.equal(field(await openLane(page, host), key), before + sign * presses * values[key].step, selectorOf(control) + " " + arrow);
  };

  // Three presses in the full editor: a value off any coarser grid (2.5 dB from 1 dB steps would read 3).
  await page.click("#premiumApp [data-action='classic']");
  for (const [key, { editor }] of Object.entries(values)) {
    await nudge(key, editor[0], "ArrowRight", 3);
    await agree(key, editor, "full editor");
  }
  // The workspace view shows those values, and one press on any of its controls moves by one step; each
  // press starts from what the one before it set.
  await page.click(".premiumBack");
  for (const [key, { workspace }] of Object.entries(values)) {
    await agree(key, workspace, "workspace");
    for (const [i, control] of workspace.entries()) {
      await nudge(key, control, i % 2 ? "ArrowLeft" : "ArrowRight", 1);
      await agree(key, workspace, "workspace after " + selectorOf(control));
    }
  }
  // And the full editor shows what the workspace set.
  await page.click("#premiumApp [data-action='classic']");
  for (const [key, { editor }] of Object.entries(values)) await agree(key, editor, "full editor again");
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
    await renderUntil(page, host, () => playing);
    await page.click('#pScenes [data-scene-button="' + home + '"]');
    await page.waitForFunction((id) => queuedSceneId === id, home);
    assert.deepEqual(await row(), { current: [bare], queued: [home] }, name);
    await page.evaluate(() => document.activeElement && document.activeElement.blur());
    await stop();
    await renderUntil(page, host, () => !playing);
    assert.deepEqual(await row(), { current: [bare], queued: [] }, name);
  }
  // The dropped switch never happens: playing on past the next bars leaves the section as it was.
  await page.click("#pPlay");
  await renderUntil(page, host, () => playing);
  await host.command("host.render", { seconds: 6 });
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
