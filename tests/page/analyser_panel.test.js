"use strict";
// The percussion analyser panel against the real engine: its controls, imports into the local bank,
// analyses of WAV files made here, lanes that reach the engine's song and one undo that brings the old
// song back, cuts and generated files, saved patterns, links, and the edge cases of each.
const test = require("node:test");
const assert = require("node:assert/strict");
const { launchBrowser, openPage, showFullEditor } = require("./support/pageRig");
const { engineHostBuilt, startEngineHost } = require("./support/engineHost");
const { webProject } = require("./support/scriptedEngine");
const { grooveWav, thumpWav, wavOfSize } = require("./support/grooveWav");

const skip = engineHostBuilt() ? false : "build/bin/tembrel-engine-host is not built (scripts/build builds it)";
const ANALYSED = "Audio analizado · aproximado";
const GROOVE = grooveWav({ bpm: 100, seconds: 17 });

let browser;
test.before(async () => {
  if (!skip) browser = await launchBrowser();
});
test.after(() => browser && browser.close());

// The page on a fresh engine holding `project` (the engine's own song when none), its analyser panel open.
async function openOnEngine(t, project) {
  const host = startEngineHost();
  let page = null;
  t.after(async () => {
    if (page) await page.close();
    host.stop();
  });
  if (project) await host.command("project", project);
  page = await openPage(browser, { backend: host.backend });
  await page.waitForFunction(() => window.tembrelNative && window.tembrelNative.ready);
  await page.click("#pAiNav");
  await page.waitForFunction(() => !document.getElementById("aiBankList").textContent.startsWith("Cargando"));
  return { host, page };
}

const statusOf = (page) => page.textContent("#aiAnalysisStatus");

// Clicks a control and waits until the status line leaves `busy` texts; returns [text, marked as error].
async function act(page, selector, ...busy) {
  const before = await statusOf(page);
  await page.click(selector);
  return settle(page, before, busy);
}

async function settle(page, before, busy = []) {
  await page.waitForFunction(
    ([old, waiting]) => {
      const text = document.getElementById("aiAnalysisStatus").textContent;
      return text !== old && !waiting.some((start) => text.startsWith(start));
    },
    [before, ["Importando", "Analizando", "Descargando", ...busy]]
  );
  return page.$eval("#aiAnalysisStatus", (line) => [line.textContent, line.classList.contains("bad")]);
}

async function importFiles(page, files) {
  const before = await statusOf(page);
  await page.setInputFiles("#aiBankFiles", files.map(([name, buffer]) => ({ name, mimeType: "audio/wav", buffer })));
  return settle(page, before);
}

const bankNames = (page) => page.$$eval("#aiBankList .aiBankEntry strong", (items) => items.map((item) => item.textContent));

// The engine's song, once the page's last edit has reached it.
async function engineSong(page, host) {
  await page.evaluate(() => window.tembrelNative.sync());
  return (await host.command("state")).project;
}

const onSteps = (lane) => lane.events.flatMap((event, k) => (event.on ? [k] : []));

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
  // Kick on the beats 1 and 3, snare on 2 and 4.
  assert.deepEqual(onSteps(applied.lanes[2]), [0, 8, 16, 24]);
  assert.deepEqual(onSteps(applied.lanes[3]), [4, 12, 20, 28]);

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
