"use strict";
// The sound library browser against a scripted engine with a sample bank: imports, listing, previews,
// assignment, deletion, the ways in, and the refusals with their texts.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { launchBrowser, openPage, showFullEditor } = require("./support/pageRig");
const { scriptedEngine, webProject, connected, settled } = require("./support/scriptedEngine");

let browser;
test.before(async () => {
  browser = await launchBrowser();
});
test.after(() => browser.close());

// A mono 16-bit WAV of `frames` samples: 44 header bytes and the data.
function wavBytes(frames = 64) {
  const data = frames * 2;
  const out = Buffer.alloc(44 + data);
  out.write("RIFF", 0, "ascii");
  out.writeUInt32LE(36 + data, 4);
  out.write("WAVEfmt ", 8, "ascii");
  out.writeUInt32LE(16, 16);
  out.writeUInt16LE(1, 20);
  out.writeUInt16LE(1, 22);
  out.writeUInt32LE(44100, 24);
  out.writeUInt32LE(88200, 28);
  out.writeUInt16LE(2, 32);
  out.writeUInt16LE(16, 34);
  out.write("data", 36, "ascii");
  out.writeUInt32LE(data, 40);
  for (let i = 0; i < frames; i++) out.writeInt16LE(Math.round(8000 * Math.sin(i / 3)), 44 + 2 * i);
  return out;
}

const wavFile = (name, frames) => ({ name, mimeType: "audio/wav", buffer: wavBytes(frames) });

// The engine's bank verbs over an in-memory list (unlisting keeps the entry, as the engine does).
function withBank(engine, seed = []) {
  const bank = seed.map((entry) => ({ listed: true, ...entry }));
  const find = (assetId) => bank.find((entry) => entry.assetId === assetId);
  Object.assign(engine.handlers, {
    bankPut: ({ data }) => {
      if (engine.refusePut) throw new Error(engine.refusePut);
      if (!find(data.assetId)) bank.push({ ...data, listed: true });
      return { assetId: data.assetId };
    },
    bankList: () => bank.filter((entry) => entry.listed).map((entry) => ({ id: entry.assetId, name: entry.name, targetInst: entry.targetInst })),
    bankGet: ({ data }) => {
      const entry = find(data.assetId);
      if (!entry) throw new Error("Muestra no encontrada");
      return { id: entry.assetId, name: entry.name, targetInst: entry.targetInst, base64: entry.base64, created: 0 };
    },
    bankRemove: ({ data }) => {
      find(data.assetId).listed = false;
      return true;
    },
    sample: ({ data }) => {
      if (!find(data.assetId)) bank.push({ ...data, listed: true });
      return { laneId: data.laneId };
    },
    previewAsset: ({ data }) => {
      if (data.laneId === null || data.laneId === undefined) throw new Error("Selecciona una rueda para escuchar");
      return { duration: 0.01 };
    },
    stopPreview: () => true,
  });
  return bank;
}

async function openLibrary(t, { instruments = ["kick", "snare", "congalow"], seed = [], lanes: extra } = {}) {
  const project = webProject(instruments);
  if (extra) project.lanes.forEach((lane, n) => Object.assign(lane, extra[n] || {}));
  const engine = scriptedEngine({ project });
  const bank = withBank(engine, seed);
  const page = await openPage(browser, { backend: engine.backend });
  t.after(() => page.close());
  await connected(page);
  await showFullEditor(page);
  return { engine, bank, page };
}

const status = (page) => page.evaluate(() => [document.getElementById("slStatus").textContent, document.getElementById("slStatus").classList.contains("bad")]);
const rowNames = (page) => page.$$eval("#slList .tmSoundRow strong", (items) => items.map((item) => item.textContent));
const shown = (page) => page.evaluate(() => !document.getElementById("tmSoundBrowser").classList.contains("tmSoundHidden"));
const requestsOf = (engine, command) => engine.backend.requests.filter((r) => r.command === command);

async function openFor(page, laneId) {
  await page.evaluate((id) => window.tembrelOpenSoundLibrary(id), laneId);
  await page.waitForFunction(() => !document.getElementById("slList").textContent.includes("Cargando"));
}

async function importFiles(page, files, field = "#slFiles") {
  await page.evaluate(() => (document.getElementById("slStatus").textContent = ""));
  await page.setInputFiles(field, files);
  // The dialog empties its file fields once an import has ended, whatever its outcome.
  await page.waitForFunction((id) => document.querySelector(id).files.length === 0, field);
}

test("imports reach the engine's bank with the instrument guessed from the file name, and list under it", async (t) => {
  const { engine, page } = await openLibrary(t);
  await openFor(page, 1);
  const files = [
    ["Kick_Snare_01.wav", "kick"],
    ["floor-tom.wav", "tom"],
    ["tomato.wav", "kick"], // no guess: the target selector, which the dialog set to the lane's instrument
    ["conga_low.wav", "congalow"],
    ["quinto.wav", "congahigh"],
    ["macho.wav", "bongohigh"],
    ["timbal.wav", "kick"],
    ["güiro.wav", "guacharaca"],
    ["maraca.wav", "maracas"],
  ];
  await importFiles(page, files.map(([name]) => wavFile(name)));

  const puts = requestsOf(engine, "bankPut");
  assert.deepEqual(puts.map((r) => [r.data.name, r.data.targetInst]), files);
  for (const put of puts) {
    assert.match(put.data.assetId, /^user-[0-9a-f-]{36}$/);
    assert.equal(Buffer.from(put.data.base64, "base64").compare(wavBytes()), 0);
  }
  assert.deepEqual(await status(page), [
    "✓ 9 muestra(s) importadas y guardadas localmente. Selecciona «Asignar» para cambiar el audio de la rueda.",
    false,
  ]);
  assert.deepEqual((await rowNames(page)).sort(), ["Kick_Snare_01.wav", "timbal.wav", "tomato.wav"]);
  assert.match(await page.textContent("#slList .tmSoundRow small"), /^Bombo · 1 KB · Archivo importado$/);

  // Auto-detection off: every file takes the selector's instrument.
  await page.uncheck("#slAutoClass");
  await page.selectOption("#slTargetInst", "djembe");
  await importFiles(page, [wavFile("kick_hard.wav"), wavFile("bombo.wav")]);
  assert.deepEqual(requestsOf(engine, "bankPut").slice(9).map((r) => r.data.targetInst), ["djembe", "djembe"]);
});

test("a batch is refused as a whole beyond 150 files or without audio; small and large files are skipped", async (t) => {
  const { engine, page } = await openLibrary(t);
  await openFor(page, 1);

  await importFiles(page, Array.from({ length: 151 }, (_, n) => wavFile("kick" + n + ".wav", 1)));
  assert.deepEqual(await status(page), ["Máximo 150 archivos por lote", true]);
  await importFiles(page, [{ name: "notas.txt", mimeType: "text/plain", buffer: Buffer.from("hola") }]);
  assert.deepEqual(await status(page), ["No se encontraron archivos de audio válidos", true]);
  assert.equal(requestsOf(engine, "bankPut").length, 0);

  // 99 bytes: skipped silently. 25 MiB exactly: imported. One byte more: skipped with its message.
  // The bank's put is held in the page here: the dialog's limits are under test, not 35 MB of base64.
  await page.evaluate(() => {
    const api = window.tembrelSampleBankApi;
    const put = api.put;
    window.__puts = [];
    api.put = async (entry) => (entry.size > 1000 ? window.__puts.push(entry.name + ":" + entry.size) : put(entry));
  });
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "tembrel-library-"));
  t.after(() => fs.rmSync(folder, { recursive: true, force: true }));
  const sized = (name, size) => {
    const file = path.join(folder, name);
    fs.writeFileSync(file, Buffer.alloc(size, 1));
    return file;
  };
  await importFiles(page, [sized("tiny.wav", 99), sized("kick_big.wav", 26214400), sized("kick_huge.wav", 26214401)]);
  assert.deepEqual(await page.evaluate(() => window.__puts), ["kick_big.wav:26214400"]);
  assert.equal(requestsOf(engine, "bankPut").length, 0);
  const [text, bad] = await status(page);
  assert.match(text, /^✓ 1 muestra\(s\) importadas.* Omitido kick_huge\.wav: supera 25 MB por archivo$/);
  assert.equal(bad, true);

  // The engine's refusal of a file is shown with the file's name; the next file still goes in.
  engine.refusePut = "Audio no admitido: máximo 30 segundos, WAV/AIFF/FLAC";
  await importFiles(page, [wavFile("kick_long.wav")]);
  assert.deepEqual(await status(page), [
    "Ninguna muestra importada. 1 archivo(s) rechazado(s): No se pudo guardar kick_long.wav: Audio no admitido: máximo 30 segundos, WAV/AIFF/FLAC",
    true,
  ]);
});

test("the list shows the engine's bank by category, searches names and keeps entry texts as text", async (t) => {
  const base64 = wavBytes().toString("base64");
  const seed = [
    { assetId: "a1", name: "conga_low_<b>x</b>.wav", targetInst: "not-an-instrument", base64 },
    { assetId: "a2", name: "weird.wav", targetInst: "zzz", base64 },
    { assetId: "a3", name: "tumba suave.wav", targetInst: "congalow", base64 },
  ];
  const { page } = await openLibrary(t, { seed });
  await openFor(page, 3);
  assert.equal(await page.textContent("#slTitle"), "Sonidos · Conga grave");
  assert.equal(await page.textContent("#slCurrent"), "Rueda 3 · Sonido interno activo");
  assert.deepEqual(await rowNames(page), ["conga_low_<b>x</b>.wav", "tumba suave.wav"]);
  assert.equal(await page.locator("#slList b").count(), 0);

  await page.fill("#slSearch", "  TUMBA ");
  assert.deepEqual(await rowNames(page), ["tumba suave.wav"]);
  await page.fill("#slSearch", "");
  await page.check("#slShowAll");
  assert.deepEqual(await rowNames(page), ["conga_low_<b>x</b>.wav", "weird.wav", "tumba suave.wav"]);
  assert.match(await page.textContent('#slList [data-id="a2"] small'), /^Sin clasificar · /);

  await openFor(page, 1);
  assert.equal(await page.isChecked("#slShowAll"), false);
  assert.match(await page.textContent("#slList"), /^No hay muestras para Bombo\.Importa WAV o MP3/);
});

test("preview and assignment go through the engine; a MIDI-only wheel warns; the wheel can go back", async (t) => {
  const seed = [{ assetId: "k1", name: "kick_room.wav", targetInst: "kick", base64: wavBytes().toString("base64") }];
  const { engine, page } = await openLibrary(t, { seed, lanes: [{}, { route: "midi" }] });
  await openFor(page, 1);

  await page.click('#slList [data-id="k1"] [data-sl-action="preview"]');
  const preview = await engine.backend.waitFor((r) => r.command === "previewAsset");
  assert.equal(preview.data.base64, seed[0].base64);
  assert.match(preview.data.assetId, /^preview-[0-9a-f]{64}$/);

  await page.click('#slList [data-id="k1"] [data-sl-action="assign"]');
  await page.waitForSelector("#slList .tmSoundRow.tmCurrent");
  const sample = requestsOf(engine, "sample")[0].data;
  assert.deepEqual([sample.laneId, sample.assetId, sample.name, sample.targetInst], [1, "k1", "kick_room.wav", "kick"]);
  assert.equal(sample.base64, seed[0].base64);
  assert.deepEqual(await status(page), ["✓ kick_room.wav reemplaza ahora el sonido interno de Bombo. No se reproducen ambos sonidos.", false]);
  assert.equal(await page.textContent("#slAssigned"), "✓ Muestra: kick_room.wav");
  assert.equal(await page.textContent('#slList [data-id="k1"] [data-sl-action="assign"]'), "✓ Asignado");
  await settled(engine);
  assert.equal(engine.project.lanes[0].sampleBankId, "k1");

  await page.click("#slBackToInternal");
  assert.deepEqual(await status(page), ["✓ Esta rueda vuelve a utilizar su sonido sintetizado original.", false]);
  await settled(engine);
  assert.ok(!engine.project.lanes[0].sampleBankId);

  await openFor(page, 2);
  await page.check("#slShowAll");
  await page.click('#slList [data-id="k1"] [data-sl-action="assign"]');
  await page.waitForFunction(() => document.getElementById("slStatus").textContent.startsWith("Muestra asignada"));
  assert.deepEqual(await status(page), [
    "Muestra asignada, pero esta rueda tiene salida «solo MIDI»; cambia a salida interna/ambas para escucharla.",
    false,
  ]);
});

test("refusals: a preview with no open wheel, a wheel removed meanwhile, an unknown lane", async (t) => {
  const seed = [{ assetId: "k1", name: "kick_room.wav", targetInst: "kick", base64: wavBytes().toString("base64") }];
  const { page } = await openLibrary(t, { seed });
  await openFor(page, 1);

  await page.evaluate(() => (activeId = null));
  await page.click('#slList [data-id="k1"] [data-sl-action="preview"]');
  await page.waitForFunction(() => document.getElementById("slStatus").classList.contains("bad"));
  assert.deepEqual(await status(page), ["Selecciona una rueda para escuchar", true]);

  await page.evaluate(() => removeRackLane(1));
  await page.click('#slList [data-id="k1"] [data-sl-action="assign"]');
  assert.deepEqual(await status(page), ["Selecciona primero una rueda", true]);

  await page.keyboard.press("Escape");
  assert.equal(await shown(page), false);
  await page.evaluate(() => window.tembrelOpenSoundLibrary(99));
  assert.equal(await shown(page), false);
  assert.deepEqual(await status(page), ["El instrumento ya no está en el rack", true]);
});

test("deleting asks first, unlists the entry and leaves the wheel's sample in place", async (t) => {
  const seed = [{ assetId: "k1", name: "kick_room.wav", targetInst: "kick", base64: wavBytes().toString("base64") }];
  const { engine, bank, page } = await openLibrary(t, { seed, lanes: [{ sampleBankId: "k1", sampleName: "kick_room.wav" }] });
  await openFor(page, 1);
  assert.equal(await page.textContent("#slCurrent"), "Rueda 1 · Muestra asignada: kick_room.wav");

  for (const answer of [".tnd-cancel", ".tnd-accept"]) {
    await page.click('#slList [data-id="k1"] [data-sl-action="delete"]');
    await page.click(".tembrel-native-dialog " + answer);
  }
  await page.waitForFunction(() => document.getElementById("slStatus").textContent === "Muestra borrada de la biblioteca.");
  assert.equal(requestsOf(engine, "bankRemove").length, 1);
  assert.equal(bank[0].listed, false);
  assert.deepEqual(await rowNames(page), []);
  assert.equal(await page.evaluate(() => lanes[0].sampleBankId), "k1");
});

test("two presses on one lane name within 650 ms open the dialog; other pairs do not", async (t) => {
  const { page } = await openLibrary(t);
  const cases = [
    [[1, 0, 0], [1, 0, 649], true],
    [[1, 0, 0], [1, 0, 650], false],
    [[1, 0, 0], [2, 0, 100], false],
    [[1, 2, 0], [1, 2, 100], false],
  ];
  for (const [index, [first, second, opens]] of cases.entries()) {
    const result = await page.evaluate(
      ([presses, index]) => {
        document.getElementById("tmSoundBrowser").classList.add("tmSoundHidden");
        const realNow = Date.now;
        // Each case an hour after the last, so no press pairs with an earlier case's.
        const start = realNow() + 3600000 * (index + 1);
        try {
          for (const [lane, button, at] of presses) {
            Date.now = () => start + at;
            const name = document.querySelector('#lanes [data-lane-id="' + lane + '"] .laneName');
            name.dispatchEvent(new PointerEvent("pointerdown", { bubbles: true, button, isPrimary: true }));
          }
        } finally {
          Date.now = realNow;
        }
        return !document.getElementById("tmSoundBrowser").classList.contains("tmSoundHidden");
      },
      [[first, second], index]
    );
    assert.equal(result, opens, JSON.stringify([first, second]));
  }
  await page.dblclick('#lanes [data-lane-id="2"] .laneName');
  assert.equal(await page.textContent("#slTitle"), "Sonidos · Caja de batería");
});
