"use strict";
// The instrument list and the style library: what they offer, and what adding from them does to the song
// that the engine receives.
const test = require("node:test");
const assert = require("node:assert/strict");
const { launchBrowser, openPage } = require("./support/pageRig");
const { scriptedEngine, webProject, connected, settled } = require("./support/scriptedEngine");

let browser;
test.before(async () => {
  browser = await launchBrowser();
});
test.after(() => browser.close());

async function openLibrary(t, instruments = ["kick", "snare"], extra = {}) {
  const engine = scriptedEngine({ project: webProject(instruments, extra) });
  const page = await openPage(browser, { backend: engine.backend });
  t.after(() => page.close());
  await connected(page);
  await page.evaluate(() => document.body.classList.remove("premium-mode"));
  await settled(engine);
  return { engine, page };
}

async function sent(engine) {
  await settled(engine);
  return engine.project;
}

const texts = (page, selector) => page.$$eval(selector, (nodes) => nodes.map((node) => node.textContent));
const transportStarts = (engine) => engine.backend.requests.filter((r) => r.command === "transport" && r.data.playing).length;

test("the instrument list and the family filters", async (t) => {
  const { engine, page } = await openLibrary(t);
  const entries = await page.$$eval("#instruments [data-library-inst]", (buttons) => buttons.map((b) => b.dataset.libraryInst));
  assert.equal(entries.length, 24);
  assert.deepEqual(entries.slice(0, 5), ["drumkit", "congas", "bongos", "timbales", "snare"]);
  // The engine's song opens its first lane, whose instrument the list selects.
  assert.deepEqual(await texts(page, "#instruments .selected .instrumentName"), ["Bombo"]);

  const cases = [
    // [family filter, pool size, first card, guide heading]
    ["pop", 5, "Pop · Radio", "🥁 Patrones diferenciados para POP"],
    ["hip-hop", 2, "Hip-Hop · Boom bap", "🥁 Patrones diferenciados para HIP-HOP"],
    ["electrónica", 2, "Electrónica · House", "🥁 Patrones diferenciados para ELECTRÓNICA"],
    ["latino", 27, "Salsa · Son 3-2", "🌎 Clave y patrones latinos"],
    ["todo", 56, "Pop · Radio", "🥁 Patrones diferenciados para todos los estilos"],
  ];
  for (const [family, size, first, guide] of cases) {
    await page.click(`#latinControls [data-family='${family}']`);
    assert.equal(await page.textContent("#latinControls .poolSize"), size + " variaciones", family);
    assert.equal(await page.$$eval("#presets .presetCard", (cards) => cards.length), size, family);
    assert.equal(await page.textContent("#presets .presetCard .presetName"), first, family);
    assert.equal(await page.textContent("#latinGuide h3"), guide, family);
    assert.deepEqual(await texts(page, "#latinControls .familyFilter.active"), [
      (await page.textContent(`#latinControls [data-family='${family}']`)),
    ]);
  }
  assert.equal(await page.textContent("#latinControls [data-family='latino']"), "🌎 Latino · 27");

  // A latin card: its clave guide and summary; a modern card says 4/4.
  await page.click("#latinControls [data-family='latino']");
  assert.equal(await page.textContent("#presets .presetCard .presetMeta"), "Salsa · 98 BPM · Son 3-2");
  await page.click("#latinControls [data-family='pop']");
  assert.equal(await page.textContent("#presets .presetCard .presetMeta"), "Pop · 108 BPM · 4/4");

  // A click selects without sound; the title and the add buttons follow; the kit button shows no "＋".
  await page.click("#instruments [data-library-inst='congas']");
  assert.equal(await page.textContent("#presetTitle"), "Biblioteca de estilos · congas (grave y aguda)");
  assert.equal(await page.textContent("#presets .presetAdd"), "＋ congas (grave y aguda)");
  await page.click("#instruments [data-library-inst='guira']");
  assert.equal(await page.textContent("#presetTitle"), "Biblioteca de estilos · güira");
  assert.deepEqual(await texts(page, "#instruments .selected .instrumentName"), ["Güira"]);
  await page.click("#selectCompleteKit");
  assert.equal(await page.textContent("#presetTitle"), "Biblioteca de estilos · kit completo");
  assert.equal(await page.$$eval("#presets .presetAdd", (buttons) => buttons.length), 0);
  assert.deepEqual(await texts(page, "#instruments .selected .instrumentName"), ["KIT COMPLETO · estilo elegido"]);
  await settled(engine);
  assert.equal(engine.backend.requests.filter((r) => r.command === "preview").length, 0);
  assert.equal((await sent(engine)).lanes.length, 2, "selecting adds nothing");
});

test("the full kit of a style: its lanes in order, the first one open, the style's tempo, one undo step", async (t) => {
  const { engine, page } = await openLibrary(t);
  await page.uncheck("#autoListen");
  await page.click("#presets .presetCard[data-style='Pop · Radio'] .presetKit");
  assert.equal(await page.textContent("#toast"), "Kit completo añadido: Bombo + Caja + Charles + Shaker");
  let song = await sent(engine);
  assert.deepEqual(song.lanes.map((l) => [l.inst, l.genre]).slice(2), [
    ["kick", "Pop · Radio"],
    ["snare", "Pop · Radio"],
    ["hihat", "Pop · Radio"],
    ["shaker", "Pop · Radio"],
  ]);
  assert.equal(song.bpm, 108);
  assert.equal(await page.evaluate(() => activeId), song.lanes[2].id);
  assert.equal(await page.evaluate(() => [currentStyle, libraryInstrument].join("|")), "Pop · Radio|kick");
  assert.equal(transportStarts(engine), 0);

  await page.click("#rackUndo");
  song = await sent(engine);
  assert.deepEqual(song.lanes.map((l) => l.inst), ["kick", "snare"]);
  assert.equal(song.bpm, 108);
});

test("a latin pair in a 16-step song doubles the song first; a double click adds in the current style", async (t) => {
  const { engine, page } = await openLibrary(t, ["kick", "snare"], { bpm: 100 });
  await page.uncheck("#autoListen");
  await page.evaluate(() => {
    lanes[0].events[3].on = true;
    lanes[0].nativeLength = 12;
  });
  await page.click("#instruments [data-library-inst='congas']");
  await page.click("#latinControls [data-family='latino']");
  await page.click("#presets .presetCard[data-style='Salsa · Son 3-2'] .presetAdd");
  assert.equal(await page.textContent("#toast"), "Pareja añadido: Conga aguda + Conga grave");
  let song = await sent(engine);
  assert.equal(song.stepCount, 32);
  assert.equal(await page.inputValue("#steps"), "32");
  assert.deepEqual(song.lanes.map((l) => l.inst), ["kick", "snare", "congahigh", "congalow"]);
  const kick = song.lanes[0];
  assert.equal(kick.events.length, 32);
  assert.deepEqual(kick.events.slice(16), kick.events.slice(0, 16), "the bar repeats");
  assert.ok(kick.events[19].on);
  assert.equal(kick.nativeLength, undefined);
  assert.equal(song.bpm, 98);

  // One undo step takes back the pair, the doubling and the tempo.
  await page.click("#rackUndo");
  song = await sent(engine);
  assert.equal(song.stepCount, 16);
  assert.deepEqual(song.lanes.map((l) => [l.inst, l.events.length]), [["kick", 16], ["snare", 16]]);
  assert.equal(song.bpm, 100);

  // A double click in the list adds that instrument in the current style; the tempo option off keeps the tempo.
  await page.uncheck("#latinTempoCheck");
  await page.dblclick("#instruments [data-library-inst='cowbell']");
  song = await sent(engine);
  assert.deepEqual(song.lanes.map((l) => [l.inst, l.genre]).pop(), ["cowbell", "Salsa · Son 3-2"]);
  assert.equal(song.stepCount, 32);
  assert.equal(song.bpm, 100);
  assert.equal(await page.textContent("#toast"), "Nueva rueda abierta; las anteriores siguen sonando");
});

test("the style's tempo and automatic listening apply only while stopped; the 80-lane limit adds nothing", async (t) => {
  const { engine, page } = await openLibrary(t);
  await page.click("#latinControls [data-family='latino']");
  await page.click("#instruments [data-library-inst='clave']");

  await page.click("#presets .presetCard[data-style='Mambo'] .presetAdd");
  assert.equal((await sent(engine)).bpm, 170);
  assert.equal(transportStarts(engine), 1, "automatic listening starts playback");

  let playingNow = true;
  engine.handlers.state = (request) => ({ ...engine.answer(request), playing: playingNow });
  await page.waitForFunction(() => playing);
  await page.evaluate(() => setTempo(120));
  await page.click("#presets .presetCard[data-style='Mambo'] .presetKit");
  const song = await sent(engine);
  assert.equal(song.bpm, 120);
  assert.equal(transportStarts(engine), 1);
  playingNow = false;

  // Rack of 79: one more lane fits, a pair does not.
  await page.evaluate(() => {
    window.__tembrelBatchAdding = true;
    while (lanes.length < 79) createLane("shaker", "Pop · Radio");
    window.__tembrelBatchAdding = false;
    render();
  });
  await page.click("#instruments [data-library-inst='congas']");
  await page.click("#presets .presetCard[data-style='Mambo'] .presetAdd");
  assert.equal(await page.textContent("#toast"), "El motor admite hasta 80 ruedas; no se ha añadido ninguna");
  assert.equal((await sent(engine)).lanes.length, 79);
  await page.click("#instruments [data-library-inst='tom']");
  await page.click("#presets .presetCard[data-style='Mambo'] .presetAdd");
  assert.equal((await sent(engine)).lanes.length, 80);
});
