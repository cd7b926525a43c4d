"use strict";
// Section switches against the real engine, with the engine host rendering audio as a sound device would:
// what the page sends while a switch waits for its boundary (a new section, the tempo) is still the song's
// after the switch, in the engine and in the page; only the rack becomes the section's.
const test = require("node:test");
const assert = require("node:assert/strict");
const { showFullEditor, setValue } = require("./support/pageRig");
const { engineTests, storeQuietSection, renderUntil } = require("./support/engineHost");

const engine = engineTests(test);
const skip = engine.skip;

const engineSong = async (host) => (await host.command("state")).project;

test("a section added and a tempo changed while a switch waits survive the switch", { skip }, async (t) => {
  const { host, page } = await engine.open(t);
  await showFullEditor(page);

  // A section whose stored rack has a quiet first lane; the song plays at 40 BPM, switching every two bars.
  const section = await storeQuietSection(page);
  await setValue(page, "#bpm", 40);
  await page.selectOption("#sceneQuant", "two");
  await page.evaluate(() => window.tembrelNative.sync());
  assert.equal((await engineSong(host)).bpm, 40);

  // The device runs while the page starts playing (a page that sees no audio blocks stops again).
  await page.click("#play");
  await renderUntil(page, host, () => playing);
  await page.click(`#sceneGrid [data-scene-id="${section}"]`);
  await page.waitForFunction((id) => queuedSceneId === id, section);

  // Two bars at 40 BPM are 12 s: everything below happens while the switch waits.
  await page.click("#sceneAdd");
  await page.fill(".tembrel-native-dialog input", "Solo de congas");
  await page.click(".tembrel-native-dialog .tnd-accept");
  await page.waitForFunction(() => document.getElementById("toast").textContent === "Nueva sección Solo de congas guardada");
  await setValue(page, "#bpm", 52);
  await page.evaluate(() => window.tembrelNative.sync());
  const armed = await engineSong(host);
  assert.ok(armed.scenes.some((scene) => scene.name === "Solo de congas"));
  assert.equal(armed.bpm, 52);
  assert.equal(armed.lanes[0].volume, 80);
  assert.equal(await page.evaluate(() => queuedSceneId), section, "the switch still waits");

  await host.command("host.render", { seconds: 12 });
  await page.waitForFunction((id) => queuedSceneId === null && currentSceneId === id, section);

  const after = await engineSong(host);
  assert.equal(after.lanes[0].volume, 11, "the rack is the section's");
  assert.equal(after.currentSceneId, section);
  assert.deepEqual(after.scenes.map((scene) => scene.name).slice(-1), ["Solo de congas"]);
  assert.equal(after.bpm, 52);
  assert.equal((await host.command("state")).bpm, 52);
  const shown = await page.evaluate(() => ({
    volume: lanes[0].volume,
    sections: scenes.map((scene) => scene.name),
    button: [...document.querySelectorAll("#sceneGrid [data-scene-id]")].some((b) => b.textContent.includes("Solo de congas")),
    bpm: document.getElementById("bpm").value,
  }));
  assert.equal(shown.volume, 11);
  assert.equal(shown.sections.at(-1), "Solo de congas");
  assert.equal(shown.button, true);
  assert.equal(shown.bpm, "52");
});
