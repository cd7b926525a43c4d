"use strict";
// Keys against the real engine: Space, "m" and Ctrl+Z work wherever the focus is not in text entry (a
// slider just dragged included), Space keeps its own meaning on buttons and check boxes; the workspace's
// step grid is one tab stop with arrow keys inside, and its panel buttons take the focus to their panel.
const test = require("node:test");
const assert = require("node:assert/strict");
const { engineTests } = require("./support/engineHost");

const engine = engineTests(test);
const skip = engine.skip;

const engineState = (host) => host.command("state");
const sync = (page) => page.evaluate(() => window.tembrelNative.sync());

async function engineLane(host, page) {
  const id = await page.evaluate(() => activeId);
  return (await engineState(host)).project.lanes.find((lane) => lane.id === id);
}

test("Space, m and Ctrl+Z act from a slider and a button, never from text entry", { skip }, async (t) => {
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
  await page.locator("#pVolume").scrollIntoViewIfNeeded();
  const slider = await page.locator("#pVolume").boundingBox();
  await page.mouse.click(slider.x + slider.width * 0.3, slider.y + slider.height / 2);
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
  await sync(page);
  await host.command("host.render", { seconds: 0.1 });
  await page.waitForFunction(() => playing);
  await page.keyboard.press("Space");
  await sync(page);
  await host.command("host.render", { seconds: 0.1 });
  await page.waitForFunction(() => !playing);

  // On a button Space presses the button; on a check box it ticks the box. Neither starts the transport.
  await page.focus("#pSolo");
  const beforeSolo = sent.length;
  await page.keyboard.press("Space");
  await sync(page);
  assert.equal((await engineLane(host, page)).solo, true);
  assert.deepEqual(sent.slice(beforeSolo).filter((request) => request.command === "transport"), []);
  const from = sent.length;
  await page.focus("#checkFixture");
  await page.keyboard.press("Space");
  assert.equal(await page.isChecked("#checkFixture"), true);
  await sync(page);
  assert.deepEqual(sent.slice(from).filter((request) => request.command === "transport"), []);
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
  // Space presses the focused cell: the step turns over in the engine's song and the focus stays on it.
  const wasOn = (await engineState(host)).project.lanes.find((lane) => lane.id === first).events[last].on;
  await page.keyboard.press("Space");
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
