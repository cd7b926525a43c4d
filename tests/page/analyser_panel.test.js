"use strict";
// The percussion analyser panel against the real engine: its controls, imports into the local bank,
// analyses of WAV files made here, lanes that reach the engine's song and one undo that brings the old
// song back, cuts and generated files, saved patterns, links, and the edge cases of each.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { launchBrowser, openPage, showFullEditor } = require("./support/pageRig");
const { engineHostBuilt, startEngineHost } = require("./support/engineHost");
const { webProject } = require("./support/scriptedEngine");
const { grooveWav, thumpWav, wavOfSize } = require("./support/grooveWav");
const { LOOP_DIR } = require("./support/recordedLoop");

const skip = engineHostBuilt() ? false : "build/bin/tembrel-engine-host is not built (scripts/build builds it)";
const ANALYSED = "Audio analizado · aproximado";
const GROOVE = grooveWav({ bpm: 100, seconds: 17 });

// A fresh engine host and a fresh browser (an empty local bank), both ended with the test.
async function freshEngineAndBrowser(t) {
  const host = startEngineHost();
  const browser = await launchBrowser();
  t.after(async () => {
    await browser.close();
    host.stop();
  });
  // Decoding minutes of audio on a busy machine is slow: the limit only ends a wait that would never end.
  browser.context.setDefaultTimeout(180000);
  return { host, browser };
}

// The page on a fresh engine holding `project` (the engine's own song when none), in a fresh browser (an
// empty local bank), its analyser panel open.
async function openOnEngine(t, project) {
  const { host, browser } = await freshEngineAndBrowser(t);
  if (project) await host.command("project", project);
  const page = await openPage(browser, { backend: host.backend });
  await page.waitForFunction(() => window.tembrelNative && window.tembrelNative.ready);
  await page.click("#pAiNav");
  await page.waitForFunction(() => !document.getElementById("aiBankList").textContent.startsWith("Cargando"));
  return { host, page };
}

const statusOf = (page) => page.textContent("#aiAnalysisStatus");

// Clicks a control and waits until the status line shows the outcome; returns [text, marked as error].
// The line is blanked first, so that an outcome equal to the last one is seen too. An action that reports
// several steps is waited for until the expected end.
async function act(page, selector, expected) {
  await blankStatus(page);
  await page.click(selector);
  if (expected) await page.waitForFunction((text) => document.getElementById("aiAnalysisStatus").textContent === text, expected);
  return settle(page);
}

const blankStatus = (page) => page.$eval("#aiAnalysisStatus", (line) => (line.textContent = ""));

async function settle(page) {
  await page.waitForFunction(() => {
    const text = document.getElementById("aiAnalysisStatus").textContent;
    return text !== "" && !["Importando", "Analizando", "Descargando"].some((start) => text.startsWith(start));
  });
  return page.$eval("#aiAnalysisStatus", (line) => [line.textContent, line.classList.contains("bad")]);
}

// Files go through a folder of their own: large buffers are slow to hand over directly.
async function importFiles(page, files, expected) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "tembrel-bank-"));
  try {
    const paths = files.map(([name, buffer]) => {
      const file = path.join(folder, name);
      fs.writeFileSync(file, buffer);
      return file;
    });
    await blankStatus(page);
    await page.setInputFiles("#aiBankFiles", paths);
    if (typeof expected === "string")
      await page.waitForFunction((text) => document.getElementById("aiAnalysisStatus").textContent === text, expected);
    return await settle(page);
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

const bankNames = (page) => page.$$eval("#aiBankList .aiBankEntry strong", (items) => items.map((item) => item.textContent));

// The engine's song, once the page's last edit has reached it.
async function engineSong(page, host) {
  await page.evaluate(() => window.tembrelNative.sync());
  return (await host.command("state")).project;
}

const onSteps = (lane) => lane.events.flatMap((event, k) => (event.on ? [k] : []));

// The groove's kick lane and snare lane: a kick every half bar, the snare a beat after each.
// The groove's lanes start on its first downbeat (its first kick, after half a second of silence).
function assertGroove(kick, snare) {
  assert.deepEqual(onSteps(kick), [0, 8, 16, 24]);
  assert.deepEqual(onSteps(snare), [4, 12, 20, 28]);
}

async function analyseGroove(page, name = "groove.wav") {
  await page.setInputFiles("#aiAnalyzeFile", { name, mimeType: "audio/wav", buffer: GROOVE });
  return act(page, "#aiStartAnalysis");
}

test("the toolbar button opens the panel with every control in order; it stays as left behind the full editor", { skip }, async (t) => {
  const { page } = await openOnEngine(t);
  const shape = await page.evaluate(() => {
    const panel = document.getElementById("pPanel-ai");
    const nav = document.getElementById("pAiNav");
    return {
      parent: panel.parentElement.id,
      classes: panel.className,
      nav: [nav.textContent, nav.className, nav.previousElementSibling.dataset.scroll],
      ids: [...panel.querySelectorAll("[id]")].map((node) => node.id),
      title: panel.querySelector("h2").textContent,
      close: [panel.querySelector(".aiClose").textContent, panel.querySelector(".aiClose").title],
      targets: [...document.querySelectorAll("#aiSampleTarget option")].map((option) => option.value + "=" + option.textContent),
      durations: [...document.querySelectorAll("#aiDuration option")].map((option) => option.value + "=" + option.textContent),
      defaults: ["aiSampleTarget", "aiStartSecond", "aiDuration", "aiManualBpm", "aiManualTime", "aiManualKind", "aiManualLength", "aiManualName"].map(
        (id) => document.getElementById(id).value
      ),
      files: ["aiBankFiles", "aiAnalyzeFile"].map((id) => [document.getElementById(id).accept, document.getElementById(id).multiple]),
      url: ["autocomplete", "spellcheck", "type"].map((name) => document.getElementById("aiAudioUrl").getAttribute(name)),
      ranges: ["aiStartSecond", "aiManualBpm", "aiManualTime", "aiManualLength"].map((id) => {
        const field = document.getElementById(id);
        return [field.min, field.max, field.step].join("/");
      }),
      nameLimit: document.getElementById("aiManualName").maxLength,
      strict: document.getElementById("aiRejectVox").checked,
      status: [document.getElementById("aiAnalysisStatus").getAttribute("role"), document.getElementById("aiAnalysisStatus").textContent],
      hidden: document.getElementById("aiResults").hidden,
      figures: ["aiBpmValue", "aiHitsValue", "aiConfValue"].map((id) => document.getElementById(id).textContent),
      link: (({ href, target, textContent }) => [href, target, textContent])(panel.querySelector("a")),
      bank: document.getElementById("aiBankList").textContent,
      patterns: document.getElementById("aiSavedPatterns").textContent,
    };
  });
  assert.deepEqual(shape, {
    parent: "premiumApp",
    classes: "panel aiModal",
    nav: ["♫ Samples + análisis", "pbtn selected", "library"],
    ids: [
      "pPanel-ai",
      ...["aiBankFiles", "aiRefreshBank", "aiAnalyzeChosen", "aiDownloadSample", "aiSampleTarget", "aiBankList", "aiAnalyzeFile", "aiAudioUrl"],
      ...["aiStartSecond", "aiDuration", "aiRejectVox", "aiFetchUrl", "aiStartAnalysis", "aiAnalysisStatus", "aiResults"],
      ...["aiBpmValue", "aiHitsValue", "aiConfValue", "aiManualBpm", "aiTracks", "aiSaveBestShots", "aiCandidates"],
      ...["aiManualTime", "aiManualKind", "aiManualLength", "aiManualName", "aiPreviewManual", "aiSaveManual"],
      ...["aiApplyRack", "aiReplaceRack", "aiSavePattern", "aiSaveLoop", "aiRenderGroove", "aiDownloadPattern", "aiExportMidi", "aiSavedPatterns"],
    ].slice(1),
    title: "✦ Sonidos externos y análisis de ritmos V6.0 EXPERIMENTAL",
    close: ["✕", "Cerrar biblioteca y analizador"],
    targets: [
      "auto=Detectar automáticamente (orientativo)",
      "cajavallenata=Caja vallenata",
      "maracas=Maracas",
      "lluvia=Palo de lluvia",
      "djembe=Djembe",
      "congahigh=Conga aguda",
      "congalow=Conga grave",
      "bongohigh=Bongó macho",
      "bongolow=Bongó hembra",
      "timbalhigh=Timbal agudo",
      "timbaleow=Timbal grave",
      "kick=Bombo",
      "snare=Caja de batería",
      "hihat=Charles",
      "shaker=Shaker",
      "guacharaca=Guacharaca",
      "guira=Güira",
      "tambora=Tambora",
    ],
    durations: ["8=8 segundos", "16=16 segundos", "30=30 segundos", "45=45 segundos"],
    defaults: ["auto", "0", "16", "100", "0", "original", "0.35", "Mi golpe"],
    files: [
      ["audio/*,.wav,.mp3,.ogg,.flac,.m4a,.aiff", true],
      ["audio/*,.wav,.mp3,.ogg,.flac,.m4a,.aiff", false],
    ],
    url: ["off", "false", "url"],
    ranges: ["0//1", "40/240/", "0//0.01", "0.08/2.5/0.05"],
    nameLimit: 60,
    strict: true,
    status: ["status", "Sube un loop o canción con permiso de uso. No admite extracción desde YouTube o Spotify."],
    hidden: true,
    figures: ["—", "—", "—"],
    link: ["https://freepats.zenvoid.org/Percussion/world-percussion.html", "_blank", "FreePats World Percussion"],
    bank: "Biblioteca vacía. Carga uno o varios WAV/MP3.",
    patterns: "Aún no has guardado ningún patrón.",
  });

  // Behind the full editor the panel hides with its view and comes back open; ✕ and the button close it.
  await showFullEditor(page);
  assert.equal(await page.isVisible("#pPanel-ai"), false);
  await page.click(".premiumBack");
  assert.equal(await page.isVisible("#pPanel-ai"), true);
  await page.click("#pPanel-ai .aiClose");
  assert.deepEqual(await page.$eval("#pAiNav", (nav) => [nav.className, document.getElementById("pPanel-ai").className]), ["pbtn", "panel aiModal aiClosed"]);
  await page.click("#pAiNav");
  await page.click("#pAiNav");
  assert.equal(await page.isVisible("#pPanel-ai"), false);

  // Opening moves the focus into the panel; Escape closes it, as the other panels, and gives the focus back.
  await page.click("#pAiNav");
  assert.equal(await page.evaluate(() => document.getElementById("pPanel-ai").contains(document.activeElement)), true);
  await page.keyboard.press("Escape");
  assert.deepEqual(await page.evaluate(() => [document.getElementById("pPanel-ai").className, document.activeElement.id]), [
    "panel aiModal aiClosed",
    "pAiNav",
  ]);
});

test("an imported groove is analysed; its lanes reach the engine at the detected tempo and one Ctrl+Z brings the old song back", { skip }, async (t) => {
  // A 16-step song whose first lane has an engine length of its own.
  const project = webProject(["clave", "shaker"], { bpm: 108, stepCount: 16 });
  project.lanes[0].nativeLength = 12;
  const { host, page } = await openOnEngine(t, project);
  const before = await engineSong(page, host);

  assert.deepEqual(await importFiles(page, [["groove.wav", GROOVE], ["golpe <b>.wav", thumpWav()], ["vacio.wav", Buffer.alloc(60)]]), [
    "2 sonido(s) guardado(s) en la biblioteca local.",
    false,
  ]);
  assert.deepEqual((await bankNames(page)).sort(), ["golpe _b_.wav", "groove.wav"]);
  await page.click("#aiBankList .aiBankEntry:has-text('groove.wav') strong");
  const [text, bad] = await act(page, "#aiAnalyzeChosen");
  assert.equal(bad, false, text);
  assert.match(text, /^⚠ Estimación \(no separación de voz\): tramo 0–16 s · \d+ ataques multibanda · 3 ruedas estimadas\./);
  const figures = await page.$$eval("#aiBpmValue, #aiHitsValue, #aiConfValue, #aiManualBpm", (nodes) => nodes.map((n) => n.textContent || n.value));
  assert.equal(figures[0], "100");
  assert.equal(figures[3], "100");
  assert.deepEqual(
    await page.$$eval("#aiTracks .aiTrack strong", (nodes) => nodes.map((n) => n.textContent)),
    ["Bombo", "Caja", "Charles / shaker"]
  );

  assert.match((await act(page, "#aiApplyRack"))[0], /^✓ Se han creado 3 rueda\(s\) con golpes MIDI estimados\./);
  const applied = await engineSong(page, host);
  assert.deepEqual([applied.bpm, applied.stepCount], [100, 32]);
  assert.deepEqual(applied.lanes.map((lane) => [lane.inst, lane.genre === ANALYSED]), [
    ["clave", false],
    ["shaker", false],
    ["kick", true],
    ["snare", true],
    ["hihat", true],
  ]);
  // The old lanes repeat their 16 steps and keep their engine lengths.
  assert.deepEqual(applied.lanes[0].events.slice(16), applied.lanes[0].events.slice(0, 16));
  assert.deepEqual(applied.lanes.slice(0, 2).map((lane) => lane.nativeLength), before.lanes.map((lane) => lane.nativeLength));
  assertGroove(applied.lanes[2], applied.lanes[3]);

  await page.locator("body").press("Control+z");
  assert.deepEqual(await engineSong(page, host), before);

  // Replacing asks first, then the rack holds the analysed lanes alone; one undo again restores everything.
  await page.click("#aiReplaceRack");
  await page.click(".tembrel-native-dialog .tnd-accept");
  await page.waitForFunction(() => document.getElementById("aiAnalysisStatus").textContent.startsWith("Rack sustituido"));
  assert.equal(await statusOf(page), "Rack sustituido por 3 rueda(s) analizadas.");
  const replaced = await engineSong(page, host);
  assert.deepEqual(replaced.lanes.map((lane) => lane.inst), ["kick", "snare", "hihat"]);
  await page.locator("body").press("Control+z");
  assert.deepEqual(await engineSong(page, host), before);
});

test("a drummer's one-bar loop, decoded by the page, reaches the engine as two bars of kick, snare and hi-hat", { skip }, async (t) => {
  const { host, page } = await openOnEngine(t);
  const loop = fs.readFileSync(path.join(LOOP_DIR, "break01.ogg"));
  await page.setInputFiles("#aiAnalyzeFile", { name: "break01.ogg", mimeType: "audio/ogg", buffer: loop });
  const [text, bad] = await act(page, "#aiStartAnalysis");
  assert.equal(bad, false, text);
  assert.match(text, /3 ruedas estimadas\./);
  assert.match((await act(page, "#aiApplyRack"))[0], /^✓ Se han creado 3 rueda\(s\)/);
  const song = await engineSong(page, host);
  assert.equal(song.bpm, 166);
  const lanes = Object.fromEntries(song.lanes.filter((lane) => lane.genre === ANALYSED).map((lane) => [lane.inst, onSteps(lane)]));
  assert.deepEqual(lanes.kick, [0, 10, 16, 26]);
  assert.deepEqual(lanes.snare, [4, 12, 20, 28]);
  assert.deepEqual(lanes.hihat.filter((s) => s >= 16).map((s) => s - 16), lanes.hihat.filter((s) => s < 16));
});

test("the local bank: size limits of imports, then listing, lanes by double-click, assignment, preview, export and deletion", { skip }, async (t) => {
  const { host, page } = await openOnEngine(t);
  const exact = wavOfSize(26214400);
  const cases = [
    // files, status, marked as error
    [[["exacto.wav", exact]], "1 sonido(s) guardado(s) en la biblioteca local.", false],
    [[["grande.wav", Buffer.concat([exact, Buffer.alloc(1)])]], "grande.wav supera 25 MB", true],
    [[["diminuto.wav", Buffer.alloc(99)]], "No se ha importado ningún sonido: los archivos de menos de 100 bytes no contienen audio.", true],
    [[["texto.wav", Buffer.from("esto no es audio ".repeat(10))]], /^No se puede importar texto\.wav: ./, true],
    // A later success replaces the report of a refused file.
    [[["grande.wav", Buffer.concat([exact, Buffer.alloc(1)])], ["golpe.wav", thumpWav()], ["charles.wav", thumpWav(3000)]], "2 sonido(s) guardado(s) en la biblioteca local.", false],
  ];
  for (const [files, expected, bad] of cases) {
    // A refused file's report may show before the next file is stored: wait for the expected end.
    const [text, marked] = await importFiles(page, files, expected);
    if (expected instanceof RegExp) assert.match(text, expected);
    else assert.equal(text, expected);
    assert.equal(marked, bad, text);
  }
  assert.deepEqual((await bankNames(page)).slice(2), ["exacto.wav"]);
  assert.match(await page.textContent("#aiBankList .aiBankEntry:has-text('golpe.wav') small"), /^Bombo · 16 KB · etiqueta estimada \d+%$/);
  assert.match(await page.textContent("#aiBankList .aiBankEntry:has-text('exacto.wav') small"), / · 25\.0 MB · /);
  assert.equal(await page.textContent("#aiBankList .aiBankEntry.selected strong"), "charles.wav");

  // A double-click makes a lane of the chosen instrument that plays the entry in the engine.
  const golpe = "#aiBankList .aiBankEntry:has-text('golpe.wav')";
  await page.selectOption("#aiSampleTarget", "congalow");
  await blankStatus(page);
  await page.dblclick(golpe + " strong");
  const [assigned] = await settle(page);
  const song = await engineSong(page, host);
  const lane = song.lanes.at(-1);
  assert.deepEqual([lane.inst, lane.genre, lane.sampleName], ["congalow", "Sample externo", "golpe.wav"]);
  assert.equal(assigned, "✓ golpe.wav asignado a la rueda " + lane.id + ". Pulsa Reproducir para escucharlo.");
  const listed = await host.command("bankList");
  assert.ok(listed.some((entry) => entry.id === lane.sampleBankId));

  // ↳ gives the active lane (the new one) another entry.
  const charles = "#aiBankList .aiBankEntry:has-text('charles.wav')";
  assert.equal((await act(page, charles + " [data-ai='assign']"))[0], "✓ charles.wav asignado a la rueda " + lane.id + ". Pulsa Reproducir para escucharlo.");
  assert.equal((await engineSong(page, host)).lanes.at(-1).sampleName, "charles.wav");

  // The selected entry downloads under its name.
  await page.click(golpe + " strong");
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#aiDownloadSample")]);
  assert.equal(download.suggestedFilename(), "golpe.wav");
  assert.equal(await statusOf(page), "Descarga de golpe.wav iniciada.");

  // Deleting asks first and clears the selection; without lanes a preview has nowhere to play.
  await page.click(golpe + " [data-ai='delete']");
  assert.equal(await page.textContent(".tembrel-native-dialog .tnd-message"), '¿Eliminar "golpe.wav" de la biblioteca? Las asignaciones en memoria seguirán hasta cerrar.');
  await page.click(".tembrel-native-dialog .tnd-accept");
  await page.waitForFunction(() => document.querySelectorAll("#aiBankList .aiBankEntry").length === 2);
  assert.deepEqual(await act(page, "#aiDownloadSample"), ["Selecciona primero un sample para descargarlo.", true]);
  await page.evaluate(() => {
    lanes = [];
    activeId = null;
    return window.tembrelNative.sync();
  });
  assert.deepEqual(await act(page, charles + " [data-ai='play']"), ["Activa el audio del navegador: Selecciona una rueda para escuchar", true]);
  assert.deepEqual(await act(page, charles + " [data-ai='assign']"), ["Selecciona una rueda activa en el secuenciador", true]);
});

test("a bank entry the engine refuses makes no lane: the refusal shows and the engine's song and bank keep what they had", { skip }, async (t) => {
  const { host, page } = await openOnEngine(t);
  // The engine takes at most 30 seconds of audio, counted in the file's own frames.
  const rate = 8000;
  const files = [
    ["cuarenta.wav", thumpWav(40 * rate, rate)],
    ["justo_pasado.wav", thumpWav(30 * rate + 1, rate)],
    ["justo.wav", thumpWav(30 * rate, rate)],
    ["lleno.wav", thumpWav(rate, rate)],
  ];
  assert.deepEqual(await importFiles(page, files, "4 sonido(s) guardado(s) en la biblioteca local."), ["4 sonido(s) guardado(s) en la biblioteca local.", false]);
  const refusal = "Audio no admitido: máximo 30 segundos, WAV/AIFF/FLAC/Ogg/MP3";

  // [entry, lanes in the rack first (none: as it is), the refusal (none: taken)]
  for (const [name, rack, refused] of [
    ["cuarenta.wav", null, refusal],
    ["justo_pasado.wav", null, refusal],
    ["justo.wav", null, null],
    ["lleno.wav", 80, "El rack admite hasta 80 ruedas"],
  ]) {
    if (rack !== null) {
      await page.evaluate((count) => {
        window.__tembrelBatchAdding = true;
        try {
          while (lanes.length < count) createLane("shaker", "Pop · Radio");
        } finally {
          window.__tembrelBatchAdding = false;
        }
        render();
        return window.tembrelNative.sync();
      }, rack);
    }
    const before = await engineSong(page, host);
    const bankBefore = await host.command("bankList");
    await blankStatus(page);
    await page.dblclick(`#aiBankList .aiBankEntry:has-text('${name}') strong`);
    const [text, bad] = await settle(page);
    const song = await engineSong(page, host);
    const pageLanes = await page.evaluate(() => lanes.map((lane) => lane.id));
    if (!refused) {
      const lane = song.lanes.at(-1);
      assert.deepEqual([text, bad], ["✓ " + name + " asignado a la rueda " + lane.id + ". Pulsa Reproducir para escucharlo.", false]);
      assert.deepEqual([lane.genre, lane.sampleName, song.lanes.length], ["Sample externo", name, before.lanes.length + 1]);
      assert.deepEqual(pageLanes, song.lanes.map((item) => item.id));
      assert.deepEqual((await host.command("bankList")).map((entry) => entry.name), [...bankBefore.map((entry) => entry.name), name]);
    } else {
      assert.deepEqual([text, bad], [refused, true], name);
      assert.deepEqual(song.lanes, before.lanes, name);
      assert.deepEqual(pageLanes, before.lanes.map((item) => item.id), name);
      assert.deepEqual(await host.command("bankList"), bankBefore, name + ": the engine's bank");
    }
  }
});

test("a bank entry's name is the user's: it reads the same in every interface language", { skip }, async (t) => {
  const { page } = await openOnEngine(t);
  // Named like one of the page's own labels ("Bombo" reads "Kick" in English).
  await importFiles(page, [["Bombo", thumpWav()]], "1 sonido(s) guardado(s) en la biblioteca local.");
  for (const language of ["en", "de", "es"]) {
    await page.selectOption("#pLanguage", language);
    assert.deepEqual(await bankNames(page), ["Bombo"], language);
  }
});

test("analysis and lanes: refusals before an analysis, the section start, and the tempo correction", { skip }, async (t) => {
  const { host, page } = await openOnEngine(t);
  assert.deepEqual(await act(page, "#aiAnalyzeChosen"), ["Selecciona primero un sonido de tu biblioteca.", true]);
  assert.deepEqual(await act(page, "#aiStartAnalysis"), ["Primero importa un audio o pega una URL directa.", true]);

  await page.fill("#aiStartSecond", "17");
  assert.deepEqual(await analyseGroove(page), ["El inicio del tramo debe ser menor que la duración de tu audio (17.0 s).", true]);
  assert.equal(await page.isVisible("#aiResults"), false);
  await page.fill("#aiStartSecond", "");
  assert.equal((await act(page, "#aiStartAnalysis"))[1], false);
  assert.equal(await page.isVisible("#aiResults"), true);

  // The tempo the lanes get: the corrected one within 40..240, the detected one for 0 or nothing.
  // The hits stay on their steps whatever the tempo.
  const song = await engineSong(page, host);
  for (const [typed, bpm] of [["0", 100], ["", 100], ["300", 240], ["150", 150], ["12", 40]]) {
    await page.fill("#aiManualBpm", typed);
    await act(page, "#aiApplyRack");
    const applied = await engineSong(page, host);
    assert.equal(applied.bpm, bpm, "typed " + JSON.stringify(typed));
    assertGroove(applied.lanes.at(-3), applied.lanes.at(-2));
    await page.locator("body").press("Control+z");
    assert.deepEqual(await engineSong(page, host), song);
  }
});

test("cuts, generated WAV files and saved patterns keep the source name within 70 characters; patterns outlive a reload", { skip }, async (t) => {
  const { host, page } = await openOnEngine(t);
  const source = "Ensayo del grupo de alabanza, toma final con todos los instrumentos y voces (2026).wav";
  const stem = "Ensayo del grupo de alabanza_ toma final con todos los instrumentos y voces _2026_";
  assert.equal((await analyseGroove(page, source))[1], false);
  const named = (suffix) => stem.slice(0, 70 - suffix.length) + suffix;

  const shots = "✓ 3 recorte(s) guardado(s) en la biblioteca: Bombo, Caja, Charles / shaker. Escúchalos: pueden contener sonido de fondo.";
  assert.deepEqual(await act(page, "#aiSaveBestShots", shots), [shots, false]);
  const cuts = await page.$$eval("#aiBankList .aiBankEntry", (rows) => rows.map((row) => [row.querySelector("strong").textContent, row.querySelector("small").textContent]));
  assert.deepEqual(
    cuts.map(([name]) => name.replace(/_\d+-\d\ds\.wav$/, "")),
    ["hihat", "snare", "kick"].map((kind) => named("_" + kind + "_0-00s.wav").replace(/_\d+-\d\ds\.wav$/, ""))
  );
  for (const [name, meta] of cuts) {
    assert.ok(name.length <= 70 && name.endsWith("s.wav"), name);
    assert.match(meta, /^(Bombo|Caja|Charles \/ shaker) · \d+ KB · recorte del audio$/);
  }

  // Manual cuts: the checks, then a cut saved under its own name.
  const duration = "Segundo fuera de la duración de la canción (17.00 s).";
  const length = "La muestra debe durar entre 0,08 y 2,5 segundos.";
  for (const [time, seconds, refusal] of [["17", "0.35", duration], ["-1", "0.35", duration], ["", "0.35", duration], ["2", "0.05", length], ["2", "3", length]]) {
    await page.fill("#aiManualTime", time);
    await page.fill("#aiManualLength", seconds);
    assert.deepEqual(await act(page, "#aiSaveManual"), [refusal, true], time + " s, " + seconds + " s");
  }
  await page.fill("#aiManualTime", "2");
  await page.fill("#aiManualLength", "0.35");
  await page.fill("#aiManualName", "<i>golpe</i>");
  await page.selectOption("#aiManualKind", "snare");
  assert.deepEqual(await act(page, "#aiSaveManual"), [
    "✓ Guardado _i_golpe__i__snare.wav como WAV de 30 KB. Escúchalo en la biblioteca y añádelo con doble clic.",
    false,
  ]);

  // Two bars at 100 bpm: 4.8 s of the source (44.1 kHz) and of the synthesised groove (22.05 kHz).
  assert.equal((await act(page, "#aiSaveLoop"))[0], "✓ Loop del audio original (primeros dos compases estimados) guardado como sample WAV de 413 KB. No es una pista de batería aislada.");
  assert.match((await act(page, "#aiRenderGroove"))[0], /^✓ Sample WAV creado con sonidos sintetizados de Cadro Tembrel y guardado en tu biblioteca \(207 KB\)\./);
  assert.deepEqual((await bankNames(page)).slice(0, 2), [named("_ritmo_generado_100bpm.wav"), named("_loop_100bpm.wav")]);

  // The pattern download keeps its extension; its keys come in their fixed order.
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#aiDownloadPattern")]);
  assert.equal(download.suggestedFilename(), named("_ritmo.json"));
  const doc = JSON.parse(fs.readFileSync(await download.path(), "utf8"));
  assert.deepEqual(Object.keys(doc), ["version", "source", "method", "bpm", "stepCount", "tracks", "hits", "confidence"]);
  assert.deepEqual([doc.version, doc.source, doc.method, doc.bpm, doc.stepCount], ["1.0", source, "análisis automático aproximado (no separación de pistas)", 100, 32]);

  assert.equal((await act(page, "#aiSavePattern"))[0], "Patrón de 100 BPM guardado localmente. Se puede recuperar para otra sesión.");
  // A stored pattern with a soft hit: after a reload both patterns are listed, newest first.
  await page.evaluate(() =>
    tembrelLocalBank.put("patterns", {
      id: "suave",
      name: "Suave <b>",
      created: Date.now() + 1000,
      data: { version: "1.0", bpm: 90, stepCount: 32, tracks: [{ inst: "snare", kind: "snare", hits: [{ step: 6, velocity: 67 }] }], hits: 1, confidence: 40 },
    })
  );
  await page.reload();
  await page.waitForFunction(() => window.tembrelNative && window.tembrelNative.ready);
  await page.click("#pAiNav");
  await page.waitForFunction(() => document.querySelectorAll("#aiSavedPatterns .aiBankEntry").length === 2);
  const rows = await page.$$eval("#aiSavedPatterns .aiBankEntry", (items) => items.map((row) => [row.querySelector("strong").textContent, row.querySelector("small").textContent]));
  assert.deepEqual(rows, [
    ["Suave <b>", "90 BPM · 1 ruedas"],
    [stem.slice(0, 70) + " · patrón", "100 BPM · 3 ruedas"],
  ]);
  assert.equal((await bankNames(page)).length, 6);

  assert.equal((await act(page, "#aiSavedPatterns .aiBankEntry:first-child [data-ai='apply']"))[0], "Patrón «Suave <b>» añadido al rack.");
  const song = await engineSong(page, host);
  assert.equal(song.bpm, 90);
  assert.deepEqual(song.lanes.at(-1).events.flatMap((event, k) => (event.on ? [[k, event.vel]] : [])), [[6, 90]]);

  await page.click("#aiSavedPatterns .aiBankEntry:first-child [data-ai='delete']");
  assert.equal(await page.textContent(".tembrel-native-dialog .tnd-message"), "¿Eliminar este patrón guardado?");
  await page.click(".tembrel-native-dialog .tnd-accept");
  await page.waitForFunction(() => document.querySelectorAll("#aiSavedPatterns .aiBankEntry").length === 1);
});

test("links: refused ones never reach the network; a direct link loads, names itself and is analysed", { skip }, async (t) => {
  const { page } = await openOnEngine(t);
  const asked = [];
  await page.route("https://audio.example/**", (route) => {
    const url = route.request().url();
    asked.push(url);
    if (url.includes("falta")) return route.fulfill({ status: 404, body: "no", headers: { "Access-Control-Allow-Origin": "*" } });
    return route.fulfill({ status: 200, body: GROOVE, headers: { "Content-Type": "audio/wav", "Access-Control-Allow-Origin": "*" } });
  });
  const CANNOT = "No se pudo leer el enlace (puede estar bloqueado por CORS o requerir acceso): ";
  const cases = [
    ["https://www.youtube.com/watch?v=a.mp3", "Ese enlace es una página/streaming, no un archivo de audio directo. Descarga legalmente tu archivo y súbelo aquí.", true],
    ["http://audio.example/a.wav", "Por seguridad, se necesita enlace HTTPS.", true],
    ["https://audio.example/falta.wav", CANNOT + "HTTP 404. Puedes subir tu WAV/MP3 directamente.", true],
    ["https://audio.example/descarga?archivo=ritmo.mp3", "Audio cargado: descarga (1.4 MB). Pulsa «Analizar ritmo».", false],
    ["https://audio.example/loops/mi%20loop.wav", "Audio cargado: mi_20loop.wav (1.4 MB). Pulsa «Analizar ritmo».", false],
  ];
  for (const [link, text, bad] of cases) {
    await page.fill("#aiAudioUrl", link);
    assert.deepEqual(await act(page, "#aiFetchUrl"), [text, bad], link);
  }
  assert.deepEqual(asked, cases.slice(2).map(([link]) => link));

  assert.equal((await act(page, "#aiStartAnalysis"))[1], false);
  assert.equal(await page.textContent("#aiBpmValue"), "100");
  // A link loaded after an analysis leaves the results shown; cuts need the new audio analysed first.
  await act(page, "#aiFetchUrl");
  assert.equal(await page.isVisible("#aiResults"), true);
  assert.deepEqual(await act(page, "#aiSaveManual"), ["Importa y analiza primero el audio para recortar sonidos", true]);
});

test("without the page's database the bank works for the session and says so", { skip }, async (t) => {
  const { host, browser } = await freshEngineAndBrowser(t);
  await browser.context.addInitScript(() => Object.defineProperty(window, "indexedDB", { value: undefined }));
  const page = await openPage(browser, { backend: host.backend });
  await page.waitForFunction(() => document.getElementById("aiAnalysisStatus").textContent.startsWith("Almacenamiento"));
  assert.deepEqual(await settle(page), [
    "Almacenamiento permanente bloqueado: la biblioteca solo durará esta sesión. Este navegador no ofrece IndexedDB",
    true,
  ]);
  await page.click("#pAiNav");
  assert.deepEqual(await importFiles(page, [["golpe.wav", thumpWav()]]), ["1 sonido(s) guardado(s) en la biblioteca local.", false]);
  assert.deepEqual(await bankNames(page), ["golpe.wav"]);
});
