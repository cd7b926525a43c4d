"use strict";
// Every view shows the song as the engine holds it: at the moment a view becomes visible, after a key
// that edits the song, and as the transport starts and stops. What the user wrote (song and scene
// names) is never translated. Against the real engine.
const test = require("node:test");
const assert = require("node:assert/strict");
const { launchBrowser, openPage, showFullEditor, setValue } = require("./support/pageRig");
const { engineHostBuilt, startEngineHost } = require("./support/engineHost");

const skip = engineHostBuilt() ? false : "build/bin/tembrel-engine-host is not built (scripts/build builds it)";

let browser;
test.before(async () => {
  if (skip) return;
  browser = await launchBrowser();
});
test.after(() => browser && browser.close());

async function openOnEngine(t) {
  const host = startEngineHost();
  let page = null;
  t.after(async () => {
    if (page) await page.close();
    host.stop();
  });
  page = await openPage(browser, { backend: host.backend });
  await page.waitForFunction(() => window.tembrelNative && window.tembrelNative.ready);
  return { host, page };
}

// The engine's song once every edit of the page has reached it.
async function engineSong(page, host) {
  await page.evaluate(() => window.tembrelNative.sync());
  return (await host.command("state")).project;
}

test("the workspace view shows the mute that the \"m\" key sets in the song and the engine", { skip }, async (t) => {
  const { host, page } = await openOnEngine(t);
  const index = await page.evaluate(() => lanes.findIndex((lane) => lane.id === activeId));
  const shown = () =>
    page.evaluate((index) => ({
      inspector: E("pMute").textContent,
      led: E("pRackLed").classList.contains("lit"),
      row: document.querySelectorAll("#pSeqRows .seqMute")[index].textContent,
      summary: E("pChannelSummary").textContent.split(" · ").at(-1),
    }), index);
  // [engine's mute after the key, what the view shows]
  const cases = [
    [true, { inspector: "◉ Activar", led: false, row: "×", summary: "SILENCIADA" }],
    [false, { inspector: "◉ Silenciar", led: true, row: "M", summary: "ACTIVA" }],
  ];
  await page.evaluate(() => document.activeElement && document.activeElement.blur());
  for (const [mute, view] of cases) {
    await page.keyboard.press("m");
    assert.equal((await engineSong(page, host)).lanes[index].mute, mute);
    assert.deepEqual(await shown(), view, "mute " + mute);
  }
});

test("the full editor shows the workspace's rack edits when it opens, and its switches act on them", { skip }, async (t) => {
  const { host, page } = await openOnEngine(t);
  await setValue(page, '[data-hw="comp.threshold"]', -33);
  await page.click('[data-power="comp"]');
  await setValue(page, '[data-hw="volume"]', 30);
  const index = await page.evaluate(() => lanes.findIndex((lane) => lane.id === activeId));
  const before = (await engineSong(page, host)).lanes[index];
  assert.deepEqual([before.comp.threshold, before.comp.enabled, before.volume], [-33, false, 30]);

  await showFullEditor(page);
  assert.deepEqual(
    await page.evaluate(() => [E("compThreshold").value, E("compEnabled").textContent, E("laneVolume").value, E("laneVolumeValue").textContent]),
    ["-33", "COMP · OFF", "30", "30%"]
  );
  // The switch turns the compressor on, as its label says.
  await page.click("#compEnabled");
  assert.equal((await engineSong(page, host)).lanes[index].comp.enabled, true);
  assert.equal(await page.textContent("#compEnabled"), "COMP · ON");

  // Back in the workspace view, an edit made in the full editor shows there too.
  await page.click("#laneMute");
  await page.click(".premiumBack");
  assert.equal((await engineSong(page, host)).lanes[index].mute, true);
  assert.equal(await page.textContent("#pMute"), "◉ Activar");
});

test("the lane bank follows the engine's transport without any edit", { skip }, async (t) => {
  const { host, page } = await openOnEngine(t);
  await showFullEditor(page);
  const bank = () =>
    page.evaluate(() => ({
      live: E("laneLive").textContent.split(" ")[0],
      cards: [...new Set([...document.querySelectorAll("#lanes .laneState")].map((node) => node.textContent.split(" · ")[0]))],
    }));
  // [transport, what the bank shows]
  const cases = [
    [true, { live: "●", cards: ["SONANDO"] }],
    [false, { live: "▶", cards: ["LISTA"] }],
  ];
  for (const [playing, shown] of cases) {
    await host.command("transport", { playing });
    await host.command("host.render", { seconds: 0.1 });
    assert.equal((await host.command("state")).playing, playing);
    await page.waitForFunction((want) => playing === want, playing);
    assert.deepEqual(await bank(), shown, "playing " + playing);
  }
});

test("stage mode and the scene lists show song and scene names as written, in any language", { skip }, async (t) => {
  const { host, page } = await openOnEngine(t);
  await showFullEditor(page);
  await page.selectOption("#languageSelect", "en");
  await page.evaluate(() => {
    scenes[0].name = "Caja";
    renderScenes();
  });
  const sceneId = await page.evaluate(() => scenes[0].id);
  await page.click('#sceneGrid [data-scene-id="' + sceneId + '"]');
  await page.waitForFunction((id) => currentSceneId === id, sceneId);
  // The page's own labels still change language.
  assert.equal(await page.textContent("#stageToggle"), "🎤 STAGE");

  for (const name of ["Caja", "Mi canción"]) {
    await page.fill("#songName", name);
    await page.dispatchEvent("#songName", "change");
    assert.equal((await engineSong(page, host)).songName, name);
    await page.click("#stageToggle");
    assert.deepEqual(
      await page.evaluate(() => [E("stageSong").textContent, E("stageCurrent").textContent, document.querySelector("#stageScenes strong").textContent]),
      [name, "Caja", "Caja"],
      name
    );
    await page.click("#stageClose");
  }
  assert.equal(await page.textContent("#sceneGrid .sceneName"), "Caja");
  assert.equal(await page.textContent("#sceneTag"), "CAJA");
  await page.click(".premiumBack");
  assert.equal(await page.textContent("#pScenes .sceneButton"), "Caja");
});
