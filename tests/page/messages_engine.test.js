"use strict";
// What the page says about bad input, against the real engine: a Spanish sentence that names the fault,
// the browser's own words at most in parentheses after it, and the engine's song as it was.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { showFullEditor } = require("./support/pageRig");
const { engineTests } = require("./support/engineHost");

const engine = engineTests(test);
const skip = engine.skip;

// Not audio, though named as audio and long enough to be decoded.
const JUNK = Buffer.from("esto no es audio ".repeat(20));
const UNDECODABLE = "El audio no se puede descodificar: formato no compatible o archivo dañado";

// The page's text once `done` holds for it, with the browser's words (in parentheses) taken out.
async function shownText(page, selector, done) {
  await page.waitForFunction(([where, pattern]) => new RegExp(pattern).test(document.querySelector(where).textContent), [selector, done.source]);
  const text = await page.textContent(selector);
  return { text, own: text.replace(/\([^)]*\)/g, "") };
}

test("a failure the browser reports reads as a Spanish sentence; its own words stay in parentheses", { skip }, async (t) => {
  const { host, page } = await engine.open(t);
  await page.route("https://audio.example/**", (route) => route.abort("connectionrefused"));
  await page.click("#pAiNav");
  const song = (await host.command("state")).project;

  const cases = [
    {
      what: "a file that does not decode, imported into the analyser's library",
      act: () => page.setInputFiles("#aiBankFiles", { name: "junk.wav", mimeType: "audio/wav", buffer: JUNK }),
      where: "#aiAnalysisStatus",
      shows: new RegExp("^No se puede importar junk\\.wav: " + UNDECODABLE + " \\(.+\\)$"),
    },
    {
      what: "a file that does not decode, analysed",
      act: async () => {
        await page.setInputFiles("#aiAnalyzeFile", { name: "junk.wav", mimeType: "audio/wav", buffer: JUNK });
        await page.click("#aiStartAnalysis");
      },
      where: "#aiAnalysisStatus",
      shows: new RegExp("^" + UNDECODABLE + " \\(.+\\)$"),
    },
    {
      what: "a link whose server does not answer",
      act: async () => {
        await page.fill("#aiAudioUrl", "https://audio.example/loops/ritmo.wav");
        await page.click("#aiFetchUrl");
      },
      where: "#aiAnalysisStatus",
      shows: /^No se pudo leer el enlace \(puede estar bloqueado por CORS o requerir acceso\): No hay respuesta del servidor \(.+\)\. Puedes subir tu WAV\/MP3 directamente\.$/,
    },
    {
      what: "a song kept in the browser that is no JSON",
      act: async () => {
        await page.evaluate(() => localStorage.setItem("cadro-tembrel-v04-song", "{roto"));
        await showFullEditor(page);
        await page.click("#loadFromBrowser");
      },
      where: "#toast",
      shows: /^No se puede recuperar: El texto no es JSON válido \(.+\)$/,
    },
  ];
  for (const { what, act, where, shows } of cases) {
    await page.$eval(where, (node) => (node.textContent = ""));
    await act();
    // Progress lines come and go before the outcome.
    const { text, own } = await shownText(page, where, /^(?!Importando|Analizando|Descargando)\S/);
    assert.match(text, shows, what);
    assert.doesNotMatch(own, /unable|decode|failed|fetch|unexpected|token|expected|position/i, what);
  }
  await page.evaluate(() => window.tembrelNative.sync());
  assert.deepEqual((await host.command("state")).project.lanes, song.lanes);
});

test("a project file the engine refuses says what is wrong with it, and the engine's song stays", { skip }, async (t) => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "refused-project-"));
  t.after(() => fs.rmSync(folder, { recursive: true, force: true }));
  const file = path.join(folder, "proyecto.json");
  const rewrite = (command) => (command.command === "open" ? { ...command, data: { ...command.data, path: file } } : command);
  const { host, page } = await engine.open(t, { rewrite });
  await showFullEditor(page);
  const song = (await host.command("state")).project;
  const native = (project) => ({ format: "CadroTembrelNative", version: 2, project });

  const cases = [
    [native({ lanes: "nope" }), "El proyecto no contiene una lista de ruedas"],
    [native({ stepCount: 16 }), "El proyecto no contiene una lista de ruedas"],
    [{ ...song, lanes: { 0: song.lanes[0] } }, "El proyecto no contiene una lista de ruedas"],
    [native({ ...song, lanes: Array.from({ length: 81 }, (_, k) => ({ ...song.lanes[0], id: k + 1 })) }), "El rack admite hasta 80 ruedas"],
  ];
  for (const [document, refusal] of cases) {
    fs.writeFileSync(file, JSON.stringify(document));
    await page.$eval("#tembrelNativeStatus", (bar) => (bar.textContent = ""));
    await page.click("#openProject");
    const { text } = await shownText(page, "#tembrelNativeStatus", /^Motor nativo: /);
    assert.equal(text, "Motor nativo: " + refusal, JSON.stringify(document).slice(0, 80));
  }
  const now = (await host.command("state")).project;
  assert.deepEqual([now.lanes, now.bpm], [song.lanes, song.bpm]);
});
