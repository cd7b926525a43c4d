"use strict";
// The setlist against the real engine: a song the engine refuses is never shown as opened, the engine's
// song stays and later edits still reach it; the import refuses such songs up front with the engine's own
// words, and documents nested deeper than the engine reads; every export failure is reported.
const test = require("node:test");
const assert = require("node:assert/strict");
const { showFullEditor } = require("./support/pageRig");
const { engineTests } = require("./support/engineHost");

const engine = engineTests(test);
const skip = engine.skip;

async function openSetlist(t) {
  const opened = await engine.open(t);
  await showFullEditor(opened.page);
  return opened;
}

const engineSong = async (host) => (await host.command("state")).project;

// Songs the engine refuses, each as a change of the engine's own song, with the engine's words for it.
const REFUSED = [
  ["a scene id with a blank", (p) => (p.scenes[1].id = "a b"), "Identificador de escena inválido"],
  ["two scenes with one id", (p) => (p.scenes[2].id = p.scenes[0].id), "Identificador de escena inválido"],
  ["an empty rack without scenes", (p) => ((p.lanes = []), delete p.scenes), "Se requieren entre 1 y 50 escenas"],
  ["a style name with mark-up", (p) => (p.lanes[0].genre = "<b>Pop</b>"), "Nombre de estilo inválido"],
];

// A song nested `depth` levels deep in all (the song itself is level 1), the nesting in a member of its own.
function nestedSong(base, depth) {
  let inner = {};
  for (let level = 2; level < depth; level++) inner = { inner };
  return { ...base, extra: inner };
}

function depthOf(value) {
  return value !== null && typeof value === "object" ? 1 + Math.max(0, ...Object.values(value).map(depthOf)) : 0;
}

// Puts songs into the setlist as a stored setlist would; the setlist starts empty.
async function setSongs(page, songs) {
  await page.evaluate((list) => {
    setlist = list;
    currentSongId = null;
    songSerial = list.length + 1;
    renderSetlist();
    persistSetlist();
  }, songs);
}

async function pressAndRead(page, selector) {
  await page.evaluate(() => (document.getElementById("toast").textContent = ""));
  await page.click(selector);
  await page.waitForFunction(() => document.getElementById("toast").textContent !== "");
  return page.textContent("#toast");
}

test("a song the engine refuses is not opened: the engine's song stays, edits keep reaching it", { skip }, async (t) => {
  const { host, page } = await openSetlist(t);
  const base = await engineSong(host);
  const songs = REFUSED.map(([title, change], index) => {
    const project = structuredClone(base);
    change(project);
    return { id: "song" + (index + 1), title, project };
  });
  songs.push({ id: "song9", title: "Buena", project: { ...structuredClone(base), bpm: 131, songName: "Buena" } });
  await setSongs(page, songs);

  for (const [index, [title, , message]] of REFUSED.entries()) {
    await page.selectOption("#setlistSelect", "song" + (index + 1));
    assert.equal(await pressAndRead(page, "#setlistOpen"), "Error de canción: " + message, title);
    // The page shows the engine's song again, the setlist is as it was, and the next edit is taken.
    assert.equal(await page.evaluate(() => lanes.length), base.lanes.length, title);
    assert.equal(await page.evaluate(() => currentSongId), null, title);
    await page.evaluate((volume) => {
      lanes[0].volume = volume;
      return window.tembrelNative.sync();
    }, 20 + index);
    const now = await engineSong(host);
    assert.equal(now.lanes.length, base.lanes.length, title);
    assert.equal(now.lanes[0].volume, 20 + index, title);
  }
  assert.deepEqual(await page.evaluate(() => JSON.parse(localStorage.getItem("cadro-tembrel-v04-setlist")).songs.map((s) => s.id)), songs.map((s) => s.id));

  await page.selectOption("#setlistSelect", "song9");
  assert.equal(await pressAndRead(page, "#setlistOpen"), "Canción cargada: Buena");
  assert.equal((await engineSong(host)).bpm, 131);
  assert.equal(await page.evaluate(() => currentSongId), "song9");
});

test("the import refuses up front what the engine would refuse, and songs nested deeper than it reads", { skip }, async (t) => {
  const { host, page } = await openSetlist(t);
  const base = await engineSong(host);
  const kept = [{ id: "song1", title: "Guardada", project: base }];
  await setSongs(page, kept);
  const importSongs = (songs) =>
    page.setInputFiles("#setlistImport", {
      name: "r.json",
      mimeType: "application/json",
      buffer: Buffer.from(JSON.stringify({ type: "Cadro Tembrel Setlist", version: 4, songs })),
    });
  const importAndRead = async (songs) => {
    await page.evaluate(() => (document.getElementById("toast").textContent = ""));
    await importSongs(songs);
    await page.waitForFunction(() => document.getElementById("toast").textContent !== "");
    return page.textContent("#toast");
  };

  for (const [title, change, message] of REFUSED) {
    const project = structuredClone(base);
    change(project);
    const songs = [{ title: "Buena", project: base }, { title, project }];
    assert.equal(await importAndRead(songs), "No se pudo importar: " + message, title);
  }

  // The engine reads a command nested 256 levels deep, a song travels one level inside it: a song of 255
  // levels is taken by the engine and by the import, one of 256 by neither. (The engine cannot read the
  // deeper command's id, so its refusal answers no request: the song it keeps shows it.)
  await host.command("project", nestedSong(base, 255));
  host.command("project", nestedSong(base, 256));
  assert.equal(depthOf((await engineSong(host)).extra), 254);
  assert.equal(await importAndRead([{ title: "Honda", project: nestedSong(base, 256) }]), "No se pudo importar: Documento JSON demasiado anidado");
  assert.deepEqual(await page.evaluate(() => setlist.map((song) => song.title)), ["Guardada"]);
  assert.equal(await importAndRead([{ title: "Honda", project: nestedSong(base, 255) }]), "Repertorio importado: 1 canciones");
});

test("an export that fails says so", { skip }, async (t) => {
  const { host, page } = await openSetlist(t);
  const base = await engineSong(host);
  await setSongs(page, [{ id: "song1", title: "Una", project: base }]);
  // The engine host has no save dialog: it refuses the download verb, as an engine can refuse any file.
  await page.click("#setlistExport");
  await page.waitForFunction(() => document.getElementById("toast").textContent.startsWith("No se pudo exportar"));
  assert.equal(await page.textContent("#toast"), "No se pudo exportar el repertorio: Acción no reconocida: download");

  // A song too deep to write (as an older page could import) gives a message, not silence.
  await page.evaluate(() => {
    let inner = {};
    for (let level = 0; level < 20000; level++) inner = { inner };
    setlist[0].project.extra = inner;
  });
  assert.match(await pressAndRead(page, "#setlistExport"), /^No se pudo exportar el repertorio: .+/);
});
