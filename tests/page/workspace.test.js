"use strict";
// The workspace view: the page's default view. It owns no song data, so every edit made in it must
// show up in the song state and in the document the engine receives.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { launchBrowser, openStoredPage, setValue, REPO_ROOT } = require("./support/pageRig");
const { scriptedEngine, webProject, connected, settled } = require("./support/scriptedEngine");

let browser;
test.before(async () => {
  browser = await launchBrowser();
});
test.after(() => browser.close());

async function openWorkspace(t, instruments = ["kick", "snare", "congahigh"], extra = {}, { storage } = {}) {
  const engine = scriptedEngine({ project: webProject(instruments, extra) });
  const page = await openStoredPage(browser, t, { storage, backend: engine.backend, fullEditor: false });
  await connected(page);
  await settled(engine);
  return { engine, page };
}

async function sent(engine) {
  await settled(engine);
  return engine.project;
}

const texts = (page, selector) => page.locator(selector).allTextContents();
const onSteps = (lane) => lane.events.flatMap((e, i) => (e.on ? [i] : []));

test("the workspace view is the default view and draws the engine's song", async (t) => {
  const seven = ["kick", "snare", "hihat", "congahigh", "congalow", "shaker", "clave"];
  const { page } = await openWorkspace(t, seven, { theme: "candy" });

  assert.equal(await page.evaluate(() => document.body.classList.contains("premium-mode")), true);
  assert.equal(await page.isVisible("#premiumApp"), true);
  for (const hidden of ["header.header", "main.layout", "footer.footer", "#premiumBack"])
    assert.equal(await page.isVisible(hidden), false, hidden);
  assert.equal(await page.isVisible("#tembrelNativeStatus"), true);

  // Seven lanes: seven sequencer rows, five mixer strips, the open lane outlined in both.
  assert.equal(await page.locator("#pSeqRows .seqRow").count(), 7);
  assert.deepEqual(await texts(page, "#pMixer .mixName"), ["Bombo", "Caja", "Charles", "Conga aguda", "Conga grave"]);
  assert.equal(await page.textContent("#pRackCount"), "RACK · 7 ruedas");
  assert.equal(await page.textContent("#pRackActive"), "Rueda activa: Bombo");
  assert.equal(await page.getAttribute("#pSeqRows .seqRow.open [data-lane]", "data-lane"), "1");

  // The song's theme, the open lane in the hero, the rack and the engine link's texts.
  assert.equal(await page.getAttribute("#premiumApp", "data-scene"), "candy");
  assert.equal(await page.inputValue("#pTheme"), "candy");
  assert.equal(await page.textContent("#pHeroTitle"), "Bombo acústico — Candy");
  assert.equal(await page.getAttribute("#pHeroPhoto", "src"), "assets/candy-drumkit.webp");
  assert.equal(await page.textContent("#pHeroStatus"), "Pop · Radio · Lista / sonando con las demás");
  assert.equal(await page.locator("#pHeroTembrel .wheelDot").count(), 16);
  assert.equal(await page.textContent("#pRackPlaque"), "CANDY SOUND");
  assert.equal(await page.textContent("#pRackLane"), "BOMBO");
  assert.equal(await page.textContent("#pSeqSteps"), "16 pasos · 1 compás");
  assert.equal(await page.textContent("#pLufsCaption"), "LUFS nativo pendiente");
  assert.match(await page.textContent("#premiumApp .hintBar"), /motor de audio nativo JUCE/);
  assert.deepEqual(await texts(page, "#premiumApp .toolbar #tembrelExportWav"), ["⇩ Exportar WAV"]);
  assert.equal(await page.locator("#premiumApp .toolbar #tembrelHostSync").count(), 1);
  assert.equal(await page.inputValue("#premiumBpm"), "108");

  fs.mkdirSync(path.join(REPO_ROOT, "build"), { recursive: true });
  await page.screenshot({ path: path.join(REPO_ROOT, "build", "workspace-view.png"), fullPage: true });
});

test("gallery filters, search and previews; the hero previews the chosen entry", async (t) => {
  const { page } = await openWorkspace(t);
  const shown = () => page.$$eval("#pGallery [data-gallery]", (entries) => entries.map((entry) => entry.dataset.gallery));

  const cases = [
    // [filter button, search text, expected entries]
    ["Favoritos", "", ["congas"]],
    ["Batería", "", ["drumkit", "snare", "hihat", "kick", "tom"]],
    ["Percusión", "merengue", ["guira", "tambora"]],
    ["Todos", "BATERÍA", ["drumkit", "snare", "hihat", "kick", "tom"]],
    ["Todos", "", null],
  ];
  for (const [filter, search, expected] of cases) {
    await page.click(`#premiumApp [data-filter] >> text="${filter}"`);
    await page.fill("#pSearch", search);
    const entries = await shown();
    if (expected) assert.deepEqual(entries, expected, filter + " / " + search);
    else assert.equal(entries.length, 18);
  }

  // A click only previews: no lane is added and the hero hides the wheel.
  await page.click('#pGallery [data-gallery="timbales"]');
  assert.equal(await page.textContent("#pHeroTitle"), "Timbales · agudo y grave — Circo vintage");
  assert.equal(await page.textContent("#pHeroLine"), "REFERENCIA VISUAL · Haz doble clic para añadir");
  assert.equal(await page.textContent("#pHeroStatus"), "PREVISUALIZACIÓN · No está añadido al rack");
  assert.equal(await page.isVisible("#pHeroWheel"), false);
  assert.equal(await page.getAttribute("#pHeroPhoto", "src"), "assets/circo-timbales.webp");
  assert.deepEqual(await page.$$eval("#pGallery .selected", (entries) => entries.map((entry) => entry.dataset.gallery)), ["timbales"]);
  assert.equal(
    await page.textContent("#pGalleryStatus"),
    "Vista previa: Timbales · pareja · Worship · Verso. Haz doble clic en el instrumento o pulsa «Añadir al rack»."
  );
  assert.equal(await page.evaluate(() => lanes.length), 3);

  // A new style previews the same entry in that style.
  await page.selectOption("#pGenre", "Rock · Shuffle");
  assert.match(await page.textContent("#pGalleryStatus"), /^Vista previa: Timbales · pareja · Rock · Shuffle\./);

  // Opening a lane from the sequencer ends the preview.
  await page.click('#pSeqRows .seqLaneName[data-lane="3"]');
  assert.equal(await page.textContent("#pHeroTitle"), "Congas · grave y aguda — Circo vintage");
  assert.equal(await page.isVisible("#pHeroWheel"), true);
  assert.equal(await page.evaluate(() => activeId), 3);
});

test("adding from the gallery goes through the style library with the chosen style", async (t) => {
  const { engine, page } = await openWorkspace(t);
  // The style library's add function, spied on; where the page has none yet, one lane per entry.
  await page.evaluate(() => {
    window.__added = [];
    const library = window.addPreset;
    window.addPreset = function (inst, style) {
      window.__added.push([inst, style]);
      if (typeof library === "function") return library(inst, style);
      rememberRackChange();
      createLane(isInstrument(inst) ? inst : "congahigh", style);
    };
  });

  await page.click('#pGallery [data-gallery="djembe"]');
  await page.selectOption("#pGenre", "Pop · Indie");
  await page.click('#premiumApp [data-action="add"]');
  await page.dblclick('#pGallery [data-gallery="guira"]');
  assert.deepEqual(await page.evaluate(() => window.__added), [
    ["djembe", "Pop · Indie"],
    ["guira", "Pop · Indie"],
  ]);
  assert.equal(await page.textContent("#pGalleryStatus"), "Añadido al rack · Pop · Indie · Ctrl+Z para deshacer");
  assert.equal(await page.textContent("#pHeroTitle"), "Güira — Circo vintage");
  assert.equal(await page.isVisible("#pHeroWheel"), true);

  const doc = await sent(engine);
  const added = doc.lanes.slice(3);
  assert.ok(added.some((lane) => lane.inst === "djembe" && lane.genre === "Pop · Indie"));
  assert.equal(added[added.length - 1].inst, "guira");
  assert.equal(await page.textContent("#pRackActive"), "Rueda activa: Güira");

  // The undo of the rack takes the last addition back.
  await page.click('#premiumApp [data-action="undo"] >> nth=0');
  assert.equal((await sent(engine)).lanes.length, doc.lanes.length - 1);
});

test("edits in the rack, sequencer, inspector and mixer reach the song and the engine", async (t) => {
  const { engine, page } = await openWorkspace(t);
  const cases = [
    // [what, action, check of the engine's document]
    ["a sequencer cell turns a step on and opens its lane", () => page.click('#pSeqRows [data-cell-lane="2"][data-step="3"]'), (doc) => {
      assert.deepEqual(onSteps(doc.lanes[1]), [0, 3, 4, 8, 12]);
    }],
    ["the same cell turns it off", () => page.click('#pSeqRows [data-cell-lane="2"][data-step="3"]'), (doc) => {
      assert.deepEqual(onSteps(doc.lanes[1]), [0, 4, 8, 12]);
    }],
    ["the velocity slider sets the selected step", () => setValue(page, "#pVel", 33), (doc) => {
      assert.deepEqual(doc.lanes[1].events[3], { on: true, vel: 33, offset: 0, art: 0 });
    }],
    ["the offset slider", () => setValue(page, "#pOffset", -12), (doc) => assert.equal(doc.lanes[1].events[3].offset, -12)],
    ["the articulation", () => page.selectOption("#pArt", "2"), (doc) => assert.equal(doc.lanes[1].events[3].art, 2)],
    ["the rack's threshold dial", () => setValue(page, '[data-hw="comp.threshold"]', -31), (doc) => assert.equal(doc.lanes[1].comp.threshold, -31)],
    ["the rack's low band", () => setValue(page, '[data-hw="eq.low"]', 7), (doc) => assert.equal(doc.lanes[1].eq.low, 7)],
    ["the reverb send", () => setValue(page, '[data-hw="sendRev"]', 12), (doc) => assert.equal(doc.lanes[1].sendRev, 12)],
    ["the level dial", () => setValue(page, '[data-hw="volume"]', 64), (doc) => assert.equal(doc.lanes[1].volume, 64)],
    ["the compressor's power", () => page.click('[data-power="comp"]'), (doc) => assert.equal(doc.lanes[1].comp.enabled, false)],
    ["the mixer strip of the third lane", () => setValue(page, '[data-mix-lane="3"]', 22), (doc) => assert.equal(doc.lanes[2].volume, 22)],
    ["the sequencer mute of the first lane", () => page.click('#pSeqRows [data-mute-lane="1"]'), (doc) => assert.equal(doc.lanes[0].mute, true)],
    ["the rack's solo of the open lane", () => page.click("#pRackSolo"), (doc) => assert.equal(doc.lanes[1].solo, true)],
    ["the effect panel's threshold, within the rack's range", async () => {
      await page.click('#premiumApp [data-fx-panel="comp"]');
      await setValue(page, '[data-fx="comp.threshold"]', -50);
    }, (doc) => assert.equal(doc.lanes[1].comp.threshold, -45)],
    ["the tempo field of the view commits the full editor's tempo", () => setValue(page, "#premiumBpm", 250), (doc) => assert.equal(doc.bpm, 240)],
    ["32 steps through the view's step selector", () => page.selectOption("#pSteps", "32"), (doc) => assert.equal(doc.stepCount, 32)],
  ];
  for (const [what, action, check] of cases) {
    await action();
    check(await sent(engine), what);
  }

  // The view shows what the song holds.
  assert.equal(await page.textContent('[data-hw-key="volume"] .hwValue'), "64%");
  assert.equal(await page.inputValue("#pVolume"), "64");
  assert.equal(await page.textContent('[data-hw-key="comp.ratio"] .hwValue'), "3.0:1");
  assert.equal(await page.textContent('[data-power="comp"]'), "○ OFF");
  assert.equal(await page.textContent("#pChannelSummary"), "Caja · SOLO");
  assert.equal(await page.textContent("#pSeqSteps"), "32 pasos · 2 compases");
  assert.deepEqual(await texts(page, "#pSeqRows .seqMute"), ["×", "M", "M"]);
  const pointer = await page.$eval('[data-hw-key="eq.low"] .pDialPointer', (node) => node.style.transform);
  assert.equal(pointer, "rotate(52.5deg)");

  // "✕" on a row removes only that lane.
  await page.click('#pSeqRows [data-seq-remove="1"]');
  assert.deepEqual((await sent(engine)).lanes.map((lane) => lane.inst), ["snare", "congahigh"]);
});

test("an empty rack: the hero previews, controls are disabled, search and tempo still work", async (t) => {
  const { engine, page } = await openWorkspace(t);
  await page.click('#premiumApp [data-action="clearRack"]');
  await page.click(".tembrel-native-dialog button >> text=Aceptar");
  await page.waitForFunction(() => lanes.length === 0);
  await settled(engine);

  assert.equal(await page.textContent("#pRackCount"), "RACK · 0 ruedas");
  assert.equal(await page.textContent("#pRackLane"), "SIN RUEDA ACTIVA");
  assert.equal(await page.textContent("#pSeqRows"), "Rack vacío · Selecciona un instrumento y haz doble clic para añadirlo.");
  assert.equal(await page.textContent("#pStepInfo"), "Golpe 01 · Vacío");
  assert.equal(await page.locator("#pWheel .wheelDot").count(), 0);
  assert.equal(await page.textContent("#pHeroStatus"), "PREVISUALIZACIÓN · No está añadido al rack");
  assert.equal(await page.textContent("#pHeroTitle"), "Congas · grave y aguda — Circo vintage");
  for (const selector of ['[data-hw="volume"]', '[data-power="eq"]', "#pVel", "#pMute", '[data-action="humanize"]', '[data-action="removeCurrent"]'])
    assert.equal(await page.isDisabled(selector), true, selector);

  await page.fill("#pSearch", "clave");
  assert.deepEqual(await page.$$eval("#pGallery [data-gallery]", (entries) => entries.map((entry) => entry.dataset.gallery)), ["clave"]);
  await setValue(page, "#premiumBpm", 90);
  assert.equal((await sent(engine)).bpm, 90);
});

test("folded panels and the graphics level persist, and damaged stored values fall back", async (t) => {
  const cases = [
    // [stored folds, stored graphics, expected folded panels, expected level]
    [null, null, ["pPanel-repertoire", "pPanel-lufs"], "balanced"],
    ["{not json", "turbo", ["pPanel-repertoire", "pPanel-lufs"], "balanced"],
    ['{"pPanel-mixer":true}', "quality", ["pPanel-repertoire", "pPanel-lufs"], "quality"],
    ['["pPanel-mixer", 7, "pPanel-unknown"]', "live", ["pPanel-mixer"], "live"],
  ];
  for (const [folds, graphics, expectedFolds, level] of cases) {
    const storage = {};
    if (folds !== null) storage["cadro-tembrel-folds"] = folds;
    if (graphics !== null) storage["cadro-tembrel-graphics"] = graphics;
    const { page } = await openWorkspace(t, undefined, {}, { storage });
    const what = folds + " / " + graphics;
    assert.deepEqual(await page.$$eval("#premiumApp .panel.folded", (panels) => panels.map((panel) => panel.id)), expectedFolds, what);
    assert.equal(await page.evaluate(() => document.body.dataset.graphics), level, what);
    assert.equal(await page.inputValue("#pGraphics"), level, what);
    await page.close();
  }

  const { page } = await openWorkspace(t, undefined, {}, { storage: {} });
  await page.click("#pPanel-lufs .foldButton");
  await page.click("#pPanel-mixer .foldButton");
  assert.equal(await page.textContent("#pPanel-mixer .foldButton"), "▸");
  assert.equal(await page.isVisible("#pMixer"), false);
  await page.selectOption("#pGraphics", "live");
  assert.deepEqual(
    await page.evaluate(() => [JSON.parse(localStorage.getItem("cadro-tembrel-folds")), localStorage.getItem("cadro-tembrel-graphics")]),
    [["pPanel-repertoire", "pPanel-mixer"], "live"]
  );
  assert.equal(await page.isVisible("#premiumApp .themeBar"), false);
});

test("switching to the full editor and back keeps the lanes, the open lane and the selected step", async (t) => {
  const { engine, page } = await openWorkspace(t);
  await page.click('#pSeqRows [data-cell-lane="3"][data-step="6"]');
  await page.click('#premiumApp [data-action="classic"]');
  assert.equal(await page.isVisible("#premiumApp"), false);
  assert.equal(await page.isVisible("main.layout"), true);
  assert.equal(await page.isVisible("#premiumBack"), true);
  assert.equal(await page.textContent("#premiumBack"), "✦ Volver a interfaz premium");

  // An edit in the full editor is in the workspace view on the way back.
  await page.click("#lanes [data-lane-id='1'] .laneSound");
  await page.click("#premiumBack");
  assert.equal(await page.isVisible("#premiumApp"), true);
  assert.equal(await page.isVisible("#premiumBack"), false);
  assert.equal(await page.isVisible("main.layout"), false);
  assert.deepEqual(await page.evaluate(() => [lanes.length, activeId, selectedStep]), [3, 3, 6]);
  assert.equal(await page.textContent("#pStepInfo"), "Golpe 07 · Activado");
  assert.deepEqual(await texts(page, "#pSeqRows .seqMute"), ["×", "M", "M"]);
  assert.equal((await sent(engine)).lanes[0].mute, true);
});

test("the view's buttons drive the full editor's controls; a failing action is reported in the page", async (t) => {
  const { engine, page } = await openWorkspace(t, undefined, {}, { storage: {} });
  await page.click('#premiumApp [data-action="play"]');
  await engine.backend.waitFor((r) => r.command === "transport" && r.data.playing === true);
  await page.click('#premiumApp [data-action="stage"] >> nth=0');
  assert.equal(await page.isVisible("#stageOverlay"), true);
  await page.click("#stageClose");

  await page.click("#pPanel-repertoire .foldButton");
  // A scene button of the view is the full editor's scene button: a section without a stored rack
  // becomes current at once.
  await page.click('#pScenes [data-scene-button="puente"]');
  assert.equal(await page.evaluate(() => currentSceneId), "puente");
  assert.deepEqual(await texts(page, "#pScenes .selected"), ["Puente"]);

  await page.selectOption("#pLanguage", "pt");
  assert.equal(await page.evaluate(() => currentLanguage), "pt");
  await page.click("#pPanel-lufs .foldButton");
  await page.selectOption("#pProfile", "youtube");
  assert.equal((await sent(engine)).mastering.profile, "youtube");

  await page.fill("#pSongName", "Himno");
  await page.press("#pSongName", "Tab");
  await page.click('#premiumApp [data-action="saveSong"]');
  assert.equal(await page.evaluate(() => setlist.some((song) => song.title === "Himno")), true);

  await page.evaluate(() => {
    window.undoRackChange = () => {
      throw new Error("sin historia");
    };
  });
  await page.click('#premiumApp [data-action="undo"] >> nth=0');
  assert.equal(await page.textContent(".tembrel-native-dialog .tnd-message"), "Error en undo: sin historia");
});
