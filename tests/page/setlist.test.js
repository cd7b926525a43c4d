"use strict";
// The setlist against a scripted engine: storing, opening, new copies, its local storage, the file
// export through the engine and the import's all-or-nothing checks.
const test = require("node:test");
const assert = require("node:assert/strict");
const { launchBrowser, openPage, showFullEditor } = require("./support/pageRig");
const { scriptedEngine, webProject, connected, settled } = require("./support/scriptedEngine");

const SETLIST_KEY = "cadro-tembrel-v04-setlist";

let browser;
test.before(async () => {
  browser = await launchBrowser();
});
test.after(() => browser.close());

// A page that starts with whatever the storage holds.
async function openStarted(t, engine) {
  const page = await openPage(browser, { backend: engine.backend });
  t.after(() => page.close());
  await connected(page);
  await showFullEditor(page);
  return page;
}

async function openConnected(t, engine) {
  const page = await openStarted(t, engine);
  // Pages of one browser share their storage: every test starts from an empty setlist.
  await page.evaluate((key) => {
    localStorage.removeItem(key);
    setlist = [];
    currentSongId = null;
    songSerial = 1;
    renderSetlist();
  }, SETLIST_KEY);
  return page;
}

const stored = (page) => page.evaluate((key) => JSON.parse(localStorage.getItem(key)), SETLIST_KEY);
const options = (page) => page.locator("#setlistSelect option").allTextContents();

test("storing, copying and opening songs; a new page starts with the stored setlist", async (t) => {
  const engine = scriptedEngine({ project: webProject(["kick", "snare"], { bpm: 120 }) });
  const page = await openConnected(t, engine);
  assert.deepEqual(await options(page), ["Sin canciones guardadas"]);
  await page.fill("#songName", " ");
  await page.click("#setlistStore");

  await page.fill("#songName", "  <b>Salsa</b>  ");
  await page.click("#setlistStore");
  assert.equal(await page.textContent("#toast"), "Canción guardada en repertorio: <b>Salsa</b>");

  await page.click("#setlistNew");
  await page.fill(".tembrel-native-dialog input", "Cumbia");
  await page.click(".tembrel-native-dialog .tnd-accept");
  await page.waitForFunction(() => setlist.length === 2);
  // Editing the rack after storing leaves the stored copy as it was.
  await page.evaluate(() => {
    lanes[0].volume = 12;
  });
  assert.deepEqual(await options(page), ["1. <b>Salsa</b> · 120 BPM", "2. Cumbia · 120 BPM"]);
  assert.equal(await page.inputValue("#setlistSelect"), "song2");
  const saved = await stored(page);
  assert.equal(saved.currentSongId, "song2");
  assert.equal(saved.songs[1].project.lanes[0].volume, 80);

  // A new page starts with the stored setlist; opening a song replaces the page's song and the engine's.
  saved.songs[0].project.lanes = [{ inst: "guira", genre: "Merengue", events: [] }];
  await page.evaluate(([key, value]) => localStorage.setItem(key, JSON.stringify(value)), [SETLIST_KEY, saved]);
  const engine2 = scriptedEngine();
  const again = await openStarted(t, engine2);
  assert.equal(await again.evaluate(() => [setlist.length, currentSongId, songSerial].join()), "2,song2,3");
  await again.selectOption("#setlistSelect", "song1");
  await again.click("#setlistOpen");
  assert.equal(await again.textContent("#toast"), "Canción cargada: <b>Salsa</b>");
  await settled(engine2);
  assert.deepEqual(engine2.project.lanes.map((lane) => lane.inst), ["guira"]);
  assert.equal((await stored(again)).currentSongId, "song1");
});

test("songs are not opened or copied while playing, and a refused song changes nothing", async (t) => {
  const engine = scriptedEngine();
  const page = await openConnected(t, engine);
  await page.evaluate(() => {
    setlist = [{ id: "song1", title: "Mala", project: { lanes: [{ inst: "gong", genre: "x" }] } }];
    renderSetlist();
  });
  await page.click("#setlistOpen");
  assert.equal(await page.textContent("#toast"), "Error de canción: Instrumento no reconocido");
  assert.deepEqual(await page.evaluate(() => [lanes.length, currentSongId]), [2, null]);

  engine.handlers.state = (request) => ({ ...engine.answer(request), playing: true });
  await page.waitForFunction(() => playing);
  for (const [button, message] of [
    ["#setlistOpen", "Detén la reproducción antes de cambiar de canción. Las escenas sí cambian en vivo."],
    ["#setlistNew", "Detén el transporte antes de preparar otra canción"],
  ]) {
    await page.click(button);
    assert.equal(await page.textContent("#toast"), message);
  }
});

test("a stored setlist with clashing or missing ids gets new numbers that clash with none", async (t) => {
  const page = await openConnected(t, scriptedEngine());
  const song = (id) => ({ id, title: "T", project: webProject(["kick"]) });
  await page.evaluate(
    ([key, value]) => localStorage.setItem(key, JSON.stringify(value)),
    [SETLIST_KEY, { songs: [song("song5"), song("song5"), song(7), { id: "x", title: "sin proyecto" }], currentSongId: "song5" }]
  );
  const again = await openStarted(t, scriptedEngine());
  await again.evaluate(() => {
    currentSongId = null;
    storeSong();
  });
  assert.deepEqual(await again.evaluate(() => setlist.map((s) => s.id)), ["song5", "song6", "song7", "song8"]);
});

test("the setlist file goes out through the engine's download and comes back whole", async (t) => {
  const engine = scriptedEngine({ project: webProject(["kick", "snare"], { bpm: 101, songName: "Son" }) });
  const page = await openConnected(t, engine);
  await page.click("#setlistExport");
  assert.equal(await page.textContent("#toast"), "Primero guarda una canción en el repertorio");

  await page.click("#setlistStore");
  await page.click("#setlistExport");
  const request = await engine.backend.waitFor((r) => r.command === "download");
  assert.equal(request.data.name, "Cadro_Tembrel_04_Repertorio.json");
  assert.equal(request.data.mime, "application/json");
  const text = Buffer.from(request.data.base64, "base64").toString("utf8");
  assert.match(text, /^\{\n {2}"type": "Cadro Tembrel Setlist",\n {2}"version": 4,/);
  const file = JSON.parse(text);
  assert.deepEqual(file.songs.map((s) => [s.id, s.title, s.project.bpm, s.project.lanes.length]), [["song1", "Son", 101, 2]]);
  assert.equal(await page.textContent("#toast"), "Repertorio exportado con 1 canciones");

  // Importing the file: fresh ids, documents exactly as in the file.
  file.songs.push({ id: "zz", title: "x".repeat(70), project: { ...webProject(["clave"]), extra: { keep: true } } });
  await page.setInputFiles("#setlistImport", { name: "r.json", mimeType: "application/json", buffer: Buffer.from(JSON.stringify(file)) });
  await page.waitForFunction(() => setlist.length === 2);
  const imported = await page.evaluate(() => setlist.map((s) => [s.id, s.title.length, s.project.extra || null]));
  assert.deepEqual(imported, [
    ["song1", 3, null],
    ["song2", 60, { keep: true }],
  ]);
  assert.equal(await page.textContent("#toast"), "Repertorio importado: 2 canciones");
  assert.equal((await stored(page)).songs.length, 2);
  assert.equal(await page.inputValue("#setlistImport"), "");
});

test("a bad setlist file is refused whole and the setlist stays", async (t) => {
  const page = await openConnected(t, scriptedEngine());
  await page.evaluate(() => storeSong());
  const good = { title: "Bien", project: webProject(["kick"]) };
  const setlistFile = (songs, extra = {}) => JSON.stringify({ type: "Cadro Tembrel Setlist", version: 4, songs, ...extra });
  const cases = [
    ["not JSON", "{", "Archivo de repertorio inválido"],
    ["wrong type", setlistFile([good], { type: "Otra cosa" }), "Archivo de repertorio inválido"],
    ["101 songs", setlistFile(Array.from({ length: 101 }, () => good)), "Archivo de repertorio inválido"],
    ["song without lanes", setlistFile([good, { title: "x", project: {} }]), "Canción inválida"],
    ["title not text", setlistFile([{ title: 3, project: webProject(["kick"]) }]), "Canción inválida"],
    ["unknown instrument", setlistFile([good, { title: "x", project: webProject(["gong"]) }]), "Instrumento no reconocido"],
    ["larger than 3 MB", " ".repeat(3000001), "El repertorio excede 3 MB"],
  ];
  for (const [what, text, message] of cases) {
    await page.setInputFiles("#setlistImport", { name: "r.json", mimeType: "application/json", buffer: Buffer.from(text) });
    await page.waitForFunction((m) => document.getElementById("toast").textContent === m, "No se pudo importar: " + message);
    assert.deepEqual(await page.evaluate(() => setlist.map((s) => s.id)), ["song1"], what);
    assert.equal((await stored(page)).songs.length, 1, what);
  }
});

test("a song the page's storage does not keep is not said to be stored, and stays in the setlist", async (t) => {
  const page = await openConnected(t, scriptedEngine({ project: webProject(["kick"], { songName: "Son" }) }));
  const notKept =
    "La canción «Son» está en el repertorio de esta sesión, pero no se ha guardado: el almacenamiento de la página está " +
    "lleno o bloqueado. Usa «Exportar repertorio .json» para conservarla.";
  // A storage past its quota: Chromium throws, WebKit keeps the old value without a word.
  const ways = [
    ["refuses with an error", () => (Storage.prototype.setItem = () => { throw new DOMException("full", "QuotaExceededError"); })],
    ["drops the write silently", () => (Storage.prototype.setItem = () => {})],
  ];
  for (const [way, breakStorage] of ways) {
    await page.evaluate(() => (window.__setItem = window.__setItem || Storage.prototype.setItem));
    await page.evaluate(`(${breakStorage})()`);
    await page.fill("#songName", "Son");
    await page.click("#setlistStore");
    assert.equal(await page.textContent("#toast"), notKept, way);
    assert.deepEqual(await page.evaluate(() => setlist.map((song) => song.title)), ["Son"], way);

    // Once the storage takes it again, the same song is stored and said to be.
    await page.evaluate(() => (Storage.prototype.setItem = window.__setItem));
    await page.click("#setlistStore");
    assert.equal(await page.textContent("#toast"), "Canción guardada en repertorio: Son", way);
    assert.deepEqual((await stored(page)).songs.map((song) => song.title), ["Son"], way);
    await page.evaluate((key) => {
      localStorage.removeItem(key);
      setlist = [];
      currentSongId = null;
    }, SETLIST_KEY);
  }
});

test("a cancelled setlist export is no export; one the engine writes is", async (t) => {
  const engine = scriptedEngine({ project: webProject(["kick"], { songName: "Son" }) });
  const page = await openConnected(t, engine);
  await page.click("#setlistStore");
  const answers = [
    [{ cancelled: true }, "Canción guardada en repertorio: Son"],
    [{ project: null, epoch: 0, file: "Cadro_Tembrel_04_Repertorio.json" }, "Repertorio exportado con 1 canciones"],
  ];
  for (const [answer, toast] of answers) {
    engine.handlers.download = () => answer;
    const before = engine.backend.requests.length;
    await page.click("#setlistExport");
    await engine.backend.waitFor((r) => engine.backend.requests.indexOf(r) >= before && r.command === "download");
    await page.waitForFunction(() => window.tembrelNative.pending === 0);
    assert.equal(await page.textContent("#toast"), toast, JSON.stringify(answer));
  }
});
