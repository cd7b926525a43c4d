"use strict";
// Keys against the real engine: Space, "m" and Ctrl+Z work wherever the focus is not in text entry (a
// slider just dragged, a button and a check box included: a button is pressed with Enter); the workspace's
// step grid is one tab stop with arrow keys inside, and its panel buttons take the focus to their panel; a
// control of a list that is drawn anew after its key keeps the focus, or hands it to its row's successor.
const test = require("node:test");
const assert = require("node:assert/strict");
const { engineTests, renderUntil } = require("./support/engineHost");
const { clickWhereSeen } = require("./support/seenControl");

const engine = engineTests(test);
const skip = engine.skip;

const engineState = (host) => host.command("state");
const sync = (page) => page.evaluate(() => window.tembrelNative.sync());

async function engineLane(host, page) {
  const id = await page.evaluate(() => activeId);
  return (await engineState(host)).project.lanes.find((lane) => lane.id === id);
}

// Space on the focused control, then the engine runs until the page shows the transport turned: the engine's transport.
async function spaceOn(host, page, selector) {
  const before = await page.evaluate(() => playing);
  await page.focus(selector);
  await page.keyboard.press("Space");
  await renderUntil(page, host, (was) => playing !== was, before);
  return (await engineState(host)).playing;
}

test("Space, m and Ctrl+Z act from a slider, a button and a check box, never from text entry", { skip }, async (t) => {
  const { host, page, sent } = await engine.open(t);
  // Editable text and a check box, which the workspace view itself does not offer.
  await page.evaluate(() => {
    const note = document.createElement("div");
    note.id = "editableFixture";
    note.contentEditable = "true";
    note.textContent = "notas";
    const box = document.createElement("input");
    box.type = "checkbox";
    box.id = "checkFixture";
    document.getElementById("premiumApp").prepend(note, box);
  });

  // Text fields, selectors and editable text keep every key.
  const lanesBefore = (await engineState(host)).project.lanes.length;
  await page.click("#premiumApp [data-seq-remove]");
  await sync(page);
  assert.equal((await engineState(host)).project.lanes.length, lanesBefore - 1);
  for (const field of ["#pSearch", "#pSongName", "#premiumBpm", "#pGenre", "#editableFixture"]) {
    const from = sent.length;
    await page.focus(field);
    for (const key of ["Space", "m", "Control+z"]) await page.keyboard.press(key);
    await sync(page);
    assert.deepEqual(sent.slice(from).filter((request) => request.command === "transport"), [], field);
    assert.equal((await engineState(host)).project.lanes.length, lanesBefore - 1, field);
    assert.equal((await engineLane(host, page)).mute, false, field);
  }

  // From a slider that has just been moved every shortcut works.
  await clickWhereSeen(page, "#pVolume", { at: [0.3, 0.5] });
  assert.equal(await page.evaluate(() => document.activeElement.id), "pVolume");
  await page.keyboard.press("m");
  await sync(page);
  assert.equal((await engineLane(host, page)).mute, true);
  await page.keyboard.press("Control+z");
  await sync(page);
  assert.equal((await engineState(host)).project.lanes.length, lanesBefore);
  // The engine's transport moves as its audio device calls it; the host renders a little after each key.
  await page.focus("#pVolume");
  await page.keyboard.press("Space");
  await renderUntil(page, host, () => playing);
  await page.keyboard.press("Space");
  await renderUntil(page, host, () => !playing);

  // On a button and a check box Space plays and stops too, and neither presses the button nor ticks the
  // box; Enter presses the button.
  for (const selector of ["#pSolo", "#checkFixture"]) {
    assert.equal(await spaceOn(host, page, selector), true, selector);
    assert.equal(await spaceOn(host, page, selector), false, selector);
  }
  assert.equal((await engineLane(host, page)).solo, false);
  assert.equal(await page.isChecked("#checkFixture"), false);
  await page.focus("#pSolo");
  await page.keyboard.press("Enter");
  await sync(page);
  assert.equal((await engineLane(host, page)).solo, true);
});

test("Space plays from stage mode's next-section button and after adding to the rack, changing no lane", { skip }, async (t) => {
  const { host, page } = await engine.open(t);
  const lanesOf = async () => (await engineState(host)).project.lanes.map((lane) => lane.id);
  // Stage mode gives the focus to "SIGUIENTE ▶"; "＋ Añadir al rack" keeps it after its click.
  const ways = [
    ["SIGUIENTE ▶", () => page.click("#premiumApp .toolbar [data-action='stage']"), "#stageNextButton"],
    ["＋ Añadir al rack", async () => {
      await page.click("#stageClose");
      await page.click("#premiumApp [data-action='add']");
    }, "#premiumApp [data-action='add']"],
  ];
  for (const [name, open, focused] of ways) {
    await open();
    await sync(page);
    assert.equal(await page.evaluate((selector) => document.activeElement === document.querySelector(selector), focused), true, name);
    const before = await lanesOf();
    const scene = (await engineState(host)).project.currentSceneId;
    for (const wanted of [true, false]) {
      await page.keyboard.press("Space");
      await renderUntil(page, host, (wanted) => playing === wanted, wanted);
    }
    const state = await engineState(host);
    assert.deepEqual(state.project.lanes.map((lane) => lane.id), before, name);
    assert.equal(state.project.currentSceneId, scene, name);
  }
});

test("the workspace's step grid is one tab stop with arrows inside; panel buttons move the focus", { skip }, async (t) => {
  const { host, page } = await engine.open(t);
  const focused = () =>
    page.evaluate(() => {
      const node = document.activeElement;
      return node.classList.contains("seqCell") ? { lane: Number(node.dataset.cellLane), step: Number(node.dataset.step) } : node.id || node.tagName;
    });
  const tabStops = await page.evaluate(() =>
    [...document.querySelectorAll("#premiumApp button, #premiumApp input, #premiumApp select")].filter((node) => node.tabIndex >= 0).length
  );
  const cells = await page.evaluate(() => [...document.querySelectorAll("#pSeqRows .seqCell")].map((cell) => cell.tabIndex));
  assert.equal(cells.filter((index) => index === 0).length, 1);
  assert.ok(cells.length > 500 && tabStops < 300, cells.length + " cells, " + tabStops + " tab stops");

  const [first, second, last] = await page.evaluate(() => [lanes[0].id, lanes[1].id, lanes[1].events.length - 1]);
  const sceneBefore = (await engineState(host)).project.currentSceneId;
  await page.focus("#pSeqRows .seqCell[tabindex='0']");
  for (const [key, at] of [
    ["Home", { lane: first, step: 0 }],
    ["ArrowRight", { lane: first, step: 1 }],
    ["ArrowDown", { lane: second, step: 1 }],
    ["ArrowLeft", { lane: second, step: 0 }],
    ["ArrowLeft", { lane: second, step: 0 }],
    ["End", { lane: second, step: last }],
    ["ArrowUp", { lane: first, step: last }],
  ]) {
    await page.keyboard.press(key);
    assert.deepEqual(await focused(), at, key);
  }
  // Enter presses the focused cell: the step turns over in the engine's song and the focus stays on it.
  const wasOn = (await engineState(host)).project.lanes.find((lane) => lane.id === first).events[last].on;
  await page.keyboard.press("Enter");
  await sync(page);
  const state = await engineState(host);
  assert.equal(state.project.lanes.find((lane) => lane.id === first).events[last].on, !wasOn);
  assert.equal(state.project.currentSceneId, sceneBefore, "the arrows did not step the song's sections");
  assert.equal(state.playing, false);
  assert.deepEqual(await focused(), { lane: first, step: last });
  await page.keyboard.press("Tab");
  assert.notEqual(typeof (await focused()), "object", "Tab leaves the grid");

  for (const [button, panel] of [
    ["◫ Mixer", "pPanel-mixer"],
    ["♫ Instrumentos", "pPanel-library"],
    ["▦ Secuenciador", "pPanel-sequencer"],
  ]) {
    await page.click("#premiumApp .toolbar button:text-is('" + button + "')");
    assert.equal(await focused(), panel, button);
    await page.keyboard.press("Tab");
    assert.equal(await page.evaluate((id) => document.getElementById(id).contains(document.activeElement), panel), true, button);
  }
});

test("a mixer strip, sequencer row or section button used from the keyboard keeps the focus when its list is drawn anew", { skip }, async (t) => {
  const { host, page } = await engine.open(t);
  // The sections' panel starts folded.
  await page.click("#pPanel-repertoire > .panelHead .foldButton");
  const count = (await engineState(host)).project.lanes.length;
  // [view, control, key, what the engine's song shows, after the first and the second press]; a row's "✕"
  // hands the focus to the "✕" of the row drawn in its place.
  const cases = [
    ["workspace", '#pMixer [data-mute-lane="1"]', "Enter", (song) => song.lanes[0].mute, [true, false]],
    ["workspace", '#pSeqRows [data-mute-lane="1"]', "Enter", (song) => song.lanes[0].mute, [true, false]],
    ["workspace", "#pSeqRows .seqRow:nth-child(3) [data-seq-remove]", "Enter", (song) => song.lanes.length, [count - 1, count - 2]],
    ["workspace", "#pSeqRows .seqRow:last-child [data-seq-remove]", "Enter", (song) => song.lanes.length, [count - 3, count - 4]],
    ["workspace", '#pScenes [data-scene-button="scene1"]', "Enter", (song) => song.currentSceneId, ["scene1", "scene1"]],
    ["full editor", '#mixerStrips [data-lane-id="2"] [data-strip-action="volume"]', "ArrowUp", (song) => song.lanes[1].volume, [71, 72]],
    ["full editor", '#mixerStrips [data-lane-id="2"] [data-strip-action="solo"]', "Enter", (song) => song.lanes[1].solo, [true, false]],
    ["full editor", '#sceneGrid [data-scene-id="scene2"]', "Enter", (song) => song.currentSceneId, ["scene2", "scene2"]],
  ];
  for (const [view, control, key, read, shown] of cases) {
    if (view === "full editor" && !(await page.evaluate(() => document.body.classList.contains("legacy-mode"))))
      await page.click("#premiumApp [data-action='classic']");
    await page.focus(control);
    for (const value of shown) {
      await page.keyboard.press(key);
      await sync(page);
      assert.deepEqual(read((await engineState(host)).project), value, `${view} ${control} ${key}`);
      assert.equal(await page.evaluate((s) => document.activeElement === document.querySelector(s), control), true, `${view} ${control}: the focus`);
    }
  }
});
