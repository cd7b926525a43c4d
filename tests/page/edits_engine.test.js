"use strict";
// Edits that must reach the real engine whole or not at all: the tempo fields commit a finished number
// only, and a slider's numeric entry that is cancelled or refused puts back the value (and the engine's
// song) from before the double click.
const test = require("node:test");
const assert = require("node:assert/strict");
const { showFullEditor } = require("./support/pageRig");
const { engineTests } = require("./support/engineHost");
const { scrollIntoSight } = require("./support/seenControl");

const engine = engineTests(test);
const skip = engine.skip;

const engineSong = async (host) => (await host.command("state")).project;
const sync = (page) => page.evaluate(() => window.tembrelNative.sync());

test("the tempo fields commit on Enter, on leaving them and on an empty entry (0 is 94); typing sends nothing", { skip }, async (t) => {
  const { host, page, sent } = await engine.open(t);
  // The engine host runs as a standalone program: it follows no host, so the tempo fields are the song's.
  assert.equal(await page.isChecked("#tembrelHostSync"), false);

  const retype = async (field, text) => {
    await page.focus(field);
    await page.keyboard.press("Control+A");
    if (text === "") await page.keyboard.press("Backspace");
    else await page.keyboard.type(text);
  };
  for (const [view, field] of [
    ["workspace", "#premiumBpm"],
    ["full editor", "#bpm"],
  ]) {
    if (view === "full editor") await showFullEditor(page);
    const before = (await engineSong(host)).bpm;
    const from = sent.length;
    await retype(field, "120");
    await sync(page);
    const typed = sent.slice(from).filter((request) => request.command === "project").map((request) => request.data.bpm);
    assert.ok(typed.every((bpm) => bpm === before), view + ": sent while typing " + typed);
    assert.equal((await engineSong(host)).bpm, before, view);

    for (const [text, key, tempo] of [
      ["120", "Enter", 120],
      ["96", "Tab", 96],
      ["", "Tab", 96],
      ["300", "Enter", 240],
      ["0", "Enter", 94],
      ["", "Enter", 94],
    ]) {
      await retype(field, text);
      await page.keyboard.press(key);
      await sync(page);
      assert.equal((await engineSong(host)).bpm, tempo, view + ": " + JSON.stringify(text) + " then " + key);
      assert.equal(await page.inputValue(field), String(tempo), view + ": " + JSON.stringify(text) + " then " + key);
    }
  }
});

test("a slider double click off the thumb: cancel and invalid entries put the value and the engine's song back", { skip }, async (t) => {
  const { host, page } = await engine.open(t);
  await showFullEditor(page);
  const laneId = await page.evaluate(() => activeId);
  const engineVolume = async () => (await engineSong(host)).lanes.find((lane) => lane.id === laneId).volume;
  await scrollIntoSight(page, "#laneVolume");
  const before = Number(await page.inputValue("#laneVolume"));
  assert.ok(before > 50, "the thumb starts on the right half: " + before);

  for (const [answer, message] of [
    [null, null],
    ["doce", "Introduce un número válido"],
  ]) {
    const box = await page.locator("#laneVolume").boundingBox();
    await page.mouse.dblclick(box.x + 6, box.y + box.height / 2);
    const dialog = page.locator(".tembrel-native-dialog");
    await dialog.waitFor();
    // The first click of the double click moved the slider and the song, as a click on a slider does.
    await sync(page);
    assert.ok((await engineVolume()) < 20, "moved by the first click");
    if (answer === null) await dialog.locator(".tnd-cancel").click();
    else {
      await dialog.locator("input").fill(answer);
      await dialog.locator(".tnd-accept").click();
    }
    await dialog.waitFor({ state: "detached" });
    await sync(page);
    assert.equal(Number(await page.inputValue("#laneVolume")), before, String(answer));
    assert.equal(await engineVolume(), before, String(answer));
    if (message) assert.equal(await page.textContent("#toast"), message);
  }

  const box = await page.locator("#laneVolume").boundingBox();
  await page.mouse.dblclick(box.x + 6, box.y + box.height / 2);
  await page.locator(".tembrel-native-dialog input").fill("33");
  await page.click(".tembrel-native-dialog .tnd-accept");
  await page.locator(".tembrel-native-dialog").waitFor({ state: "detached" });
  await sync(page);
  assert.equal(await engineVolume(), 33);
});
