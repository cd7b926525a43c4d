"use strict";
// The academy: the video link check, the window and its keys, links and completion marks in the
// browser's storage, the links file and the video script (both leave through the engine's download).
const test = require("node:test");
const assert = require("node:assert/strict");
const { launchBrowser, openPage, showFullEditor } = require("./support/pageRig");
const { scriptedEngine, connected } = require("./support/scriptedEngine");

const HELP_KEY = "cadro-tembrel-academy-v045";

let browser;
test.before(async () => {
  browser = await launchBrowser();
});
test.after(() => browser.close());

// A connected page with an empty academy (pages of one browser share their storage).
async function openAcademyPage(t, engine = scriptedEngine()) {
  const page = await openPage(browser, { backend: engine.backend });
  t.after(() => page.close());
  await connected(page);
  await showFullEditor(page);
  await page.evaluate((key) => {
    localStorage.removeItem(key);
    loadHelpLocal();
    selectHelp(0);
  }, HELP_KEY);
  return page;
}

const academy = (page) =>
  page.evaluate(() => ({
    index: helpIndex,
    links: { ...helpLinks },
    done: { ...helpDone },
    status: E("helpVideoStatus").textContent,
    statusKind: E("helpVideoStatus").className,
  }));
const navEntries = (page) => page.locator("#helpNav > *").allTextContents();
const stored = (page) => page.evaluate((key) => JSON.parse(localStorage.getItem(key)), HELP_KEY);

test("video links: the addresses the check takes, in their normalised form", async (t) => {
  const page = await openAcademyPage(t);
  const cases = [
    // [input, expected: the normalised address, "" for no link, null for refused]
    ["", ""],
    ["   ", ""],
    ["https://www.youtube.com/watch?v=abcde", null],
    ["https://www.youtube.com/watch?v=abcdef", "https://www.youtube.com/watch?v=abcdef"],
    ["  https://YouTube.COM/watch?t=4&v=a_b-C9  ", "https://youtube.com/watch?t=4&v=a_b-C9"],
    ["https://www.youtube.com/watch?v=abc%20def", null],
    ["https://www.youtube.com/watch", null],
    ["https://m.youtube.com/shorts/abcdef/", "https://m.youtube.com/shorts/abcdef/"],
    ["https://music.youtube.com/live/abcdef", "https://music.youtube.com/live/abcdef"],
    ["https://www.youtube.com/embed/abcde", null],
    ["https://www.youtube.com/embed/abcdef/more", null],
    ["https://www.youtube.com/playlist?list=", "https://www.youtube.com/playlist?list="],
    ["https://www.youtube.com/playlist?lista=PL1", null],
    ["https://youtu.be/abcdef", "https://youtu.be/abcdef"],
    ["https://youtu.be/abcdef/", "https://youtu.be/abcdef/"],
    ["https://youtu.be/abcde", null],
    ["https://youtu.be/abcdef/x", null],
    ["http://www.youtube.com/watch?v=abcdef", null],
    ["https://user@www.youtube.com/watch?v=abcdef", null],
    ["https://:secret@youtu.be/abcdef", null],
    ["https://gaming.youtube.com/watch?v=abcdef", null],
    ["https://www.youtube.com.example.org/watch?v=abcdef", null],
    ["https://example.org/watch?v=abcdef", null],
    ["www.youtube.com/watch?v=abcdef", null],
    ["javascript:alert(1)", null],
  ];
  const got = await page.evaluate((inputs) => inputs.map((input) => validatedYouTubeLink(input)), cases.map((c) => c[0]));
  cases.forEach(([input, expected], i) => assert.equal(got[i], expected, JSON.stringify(input)));
});

test("the academy window: lessons, their ends, the search, keys and closing", async (t) => {
  const page = await openAcademyPage(t);
  await page.evaluate(() => {
    E("helpSearch").value = "zz";
    lanes[0].mute = false;
  });
  await page.focus("#helpOpen");
  await page.click("#helpOpen");
  const opened = await page.evaluate(() => ({
    hidden: E("helpOverlay").hidden,
    bodyLocked: getComputedStyle(document.body).overflow,
    focused: document.activeElement.id,
    search: E("helpSearch").value,
  }));
  assert.deepEqual(opened, { hidden: false, bodyLocked: "hidden", focused: "helpClose", search: "" });

  const article = () =>
    page.evaluate(() => ({
      chapter: E("helpChapter").textContent,
      title: E("helpTitle").textContent,
      steps: [...E("helpSteps").children].map((li) => li.textContent),
      tip: E("helpTip").textContent,
      prev: E("helpPrev").disabled,
      next: E("helpNext").disabled,
      current: [...document.querySelectorAll("#helpNav [aria-current='true']")].map((b) => b.dataset.helpIndex),
    }));
  const first = await article();
  assert.equal(first.chapter, "CAPÍTULO 01 DE 11");
  assert.equal(first.title, "Primeros pasos");
  assert.equal(first.steps.length, 4);
  assert.match(first.tip, /^💡 \S/);
  assert.deepEqual([first.prev, first.next, first.current], [true, false, ["0"]]);
  assert.equal(await page.textContent("#helpProgress"), "0 de 11 lecciones completadas");
  assert.equal((await navEntries(page)).length, 11);
  assert.equal((await navEntries(page))[0], "○ Primeros pasos01 · Guía escrita");

  await page.click("#helpNav [data-help-index='10']");
  const last = await article();
  assert.deepEqual([last.chapter, last.title, last.prev, last.next, last.current], ["CAPÍTULO 11 DE 11", "Guardar proyectos y repertorio", false, true, ["10"]]);
  await page.evaluate(() => E("helpNext").click());
  assert.equal((await academy(page)).index, 10);
  await page.click("#helpPrev");
  assert.equal((await academy(page)).index, 9);
  assert.deepEqual(await page.evaluate(() => [-1, 11, 25, -12].map((i) => (selectHelp(i), helpIndex))), [10, 0, 3, 10]);

  // The search: lower-cased with Spanish rules, over title, lead and steps; rebuilt on every keystroke.
  await page.fill("#helpSearch", "IMÁN");
  assert.deepEqual(await navEntries(page), ["○ Imán y humanización manual04 · Guía escrita"]);
  await page.fill("#helpSearch", "spotify");
  assert.deepEqual(await navEntries(page), ["○ Medidor LUFS y publicación09 · Guía escrita"]);
  await page.fill("#helpSearch", "xylófono");
  assert.deepEqual(await navEntries(page), ["No hay lecciones con esa búsqueda."]);

  // Keys: Tab wraps inside the dialog, no key reaches the editor behind it, Escape closes.
  await page.evaluate(() => selectHelp(0));
  await page.focus("#helpImportButton");
  await page.keyboard.press("Tab");
  assert.equal(await page.evaluate(() => document.activeElement.id), "helpClose");
  await page.keyboard.press("Shift+Tab");
  assert.equal(await page.evaluate(() => document.activeElement.id), "helpImportButton");
  await page.keyboard.press("Shift+Tab");
  assert.equal(await page.evaluate(() => document.activeElement.id), "helpExport");
  await page.keyboard.press("m");
  assert.equal(await page.evaluate(() => lanes[0].mute), false);
  await page.keyboard.press("Escape");
  assert.deepEqual(
    await page.evaluate(() => [E("helpOverlay").hidden, document.body.classList.contains("help-open"), document.activeElement.id]),
    [true, false, "helpOpen"]
  );

  // Reopening keeps the lesson; a click on the backdrop closes, a click inside the dialog does not.
  await page.evaluate(() => selectHelp(5));
  await page.click("#helpOpen");
  assert.equal((await article()).title, "MIDI externo y exportación");
  await page.click("#helpTitle");
  assert.equal(await page.evaluate(() => E("helpOverlay").hidden), false);
  await page.mouse.click(3, 3);
  assert.equal(await page.evaluate(() => E("helpOverlay").hidden), true);
  await page.evaluate(() => openHelp(2));
  assert.equal((await article()).title, "Editar golpes y articulaciones");
});

test("links and completion marks: checked, kept in the browser, restored on the next start", async (t) => {
  const page = await openAcademyPage(t);
  await page.click("#helpOpen");
  await page.fill("#helpVideoUrl", " https://youtu.be/Abc_123 ");
  await page.click("#helpSaveLink");
  let state = await academy(page);
  assert.deepEqual(state.links, { inicio: "https://youtu.be/Abc_123" });
  assert.deepEqual([state.status, state.statusKind], ["Enlace guardado en este navegador.", "ok"]);
  assert.equal(await page.inputValue("#helpVideoUrl"), "https://youtu.be/Abc_123");
  const anchor = await page.evaluate(() => {
    const a = E("helpVideoLink");
    return { hidden: a.hidden, href: a.href, target: a.target, rel: a.rel };
  });
  assert.deepEqual(anchor, { hidden: false, href: "https://youtu.be/Abc_123", target: "_blank", rel: "noopener noreferrer" });
  assert.equal((await navEntries(page))[0], "○ Primeros pasos01 · Vídeo publicado");

  // Blank or refused input keeps the stored link.
  for (const input of ["   ", "https://vimeo.com/123456"]) {
    await page.fill("#helpVideoUrl", input);
    await page.click("#helpSaveLink");
    state = await academy(page);
    assert.deepEqual([state.status, state.statusKind], ["Introduce una dirección HTTPS válida de vídeo o lista de YouTube.", "error"]);
    assert.deepEqual(state.links, { inicio: "https://youtu.be/Abc_123" });
  }

  await page.click("#helpComplete");
  assert.equal(await page.textContent("#helpComplete"), "✓ Completado · Desmarcar");
  assert.equal(await page.textContent("#helpProgress"), "1 de 11 lecciones completadas");
  assert.equal((await navEntries(page))[0], "✓ Primeros pasos01 · Vídeo publicado");
  await page.click("#helpNext");
  await page.click("#helpComplete");
  await page.click("#helpComplete");
  assert.deepEqual(await stored(page), { version: 1, links: { inicio: "https://youtu.be/Abc_123" }, done: { inicio: true } });

  // A new start reads the storage: only lesson ids, checked links and true-like marks count.
  await page.evaluate((key) => {
    const state = {
      links: { inicio: "https://youtu.be/Abc_123", golpes: "http://youtu.be/abcdef", midi: "https://www.youtube.com/shorts/xyz123", nada: "https://youtu.be/abcdef" },
      done: { inicio: 1, golpes: false, temas: "sí", otra: true },
    };
    localStorage.setItem(key, JSON.stringify(state));
  }, HELP_KEY);
  await page.reload();
  await connected(page);
  state = await academy(page);
  assert.deepEqual(state.links, { inicio: "https://youtu.be/Abc_123", midi: "https://www.youtube.com/shorts/xyz123" });
  assert.deepEqual(state.done, { inicio: true, temas: true });
  assert.equal(state.index, 0);
  for (const broken of ["{", "null", '{"links": [1], "done": "x"}']) {
    const got = await page.evaluate(
      ([key, text]) => {
        localStorage.setItem(key, text);
        loadHelpLocal();
        return [helpLinks, helpDone];
      },
      [HELP_KEY, broken]
    );
    assert.deepEqual(got, [{}, {}], broken);
  }

  // "Quitar" forgets the link; a storage that refuses writes keeps the link for the session and says so.
  await page.evaluate(() => {
    helpLinks = { inicio: "https://youtu.be/Abc_123" };
    openHelp(0);
  });
  await page.click("#helpRemoveLink");
  state = await academy(page);
  assert.deepEqual([state.links, state.status, await page.evaluate(() => E("helpVideoLink").hidden)], [
    {},
    "Pendiente de publicar · Puedes consultar la guía sin vídeo.",
    true,
  ]);
  await page.evaluate(() => {
    Storage.prototype.setItem = () => {
      throw new DOMException("refused", "QuotaExceededError");
    };
  });
  await page.fill("#helpVideoUrl", "https://www.youtube.com/playlist?list=PL9");
  await page.click("#helpSaveLink");
  state = await academy(page);
  assert.deepEqual([state.links, state.status, state.statusKind], [
    { inicio: "https://www.youtube.com/playlist?list=PL9" },
    "Enlace activo en esta sesión. Exporta enlaces para conservarlo.",
    "ok",
  ]);
});

test("the links file and the video script leave through the engine's download", async (t) => {
  const engine = scriptedEngine();
  const page = await openAcademyPage(t, engine);
  await page.evaluate(() => {
    helpLinks = { golpes: "https://youtu.be/abcdef", inicio: "https://www.youtube.com/watch?v=zzzzzz" };
    helpDone = { mezcla: true };
    openHelp(0);
  });
  const downloaded = async (name) => {
    const request = await engine.backend.waitFor((r) => r.command === "download" && r.data.name === name);
    return { mime: request.data.mime, text: Buffer.from(request.data.base64, "base64").toString("utf8") };
  };

  await page.click("#helpExport");
  const links = await downloaded("Cadro_Tembrel_Academia_Enlaces.json");
  assert.equal(links.mime, "application/json");
  assert.equal(
    links.text,
    JSON.stringify(
      { app: "Cadro Tembrel Academia", version: 1, links: { inicio: "https://www.youtube.com/watch?v=zzzzzz", golpes: "https://youtu.be/abcdef" }, done: { mezcla: true } },
      null,
      2
    )
  );

  await page.evaluate(() => selectHelp(6));
  await page.click("#helpScript");
  const script = await downloaded("Guion_Cadro_Tembrel_directo.txt");
  assert.equal(script.mime, "text/plain;charset=utf-8");
  const lesson = await page.evaluate(() => TEMBREL_LESSONS[6]);
  const expected = [
    "CADRO TEMBREL · GUION TUTORIAL",
    "",
    "Título: Escenas y modo escenario",
    "",
    "Objetivo: Prepara Intro, Verso, Coro y Puente y cambia de ritmo sin detener la canción.",
    "",
    "ESCENAS A MOSTRAR:",
    ...lesson.steps.map((step, i) => i + 1 + ". " + step),
    "",
    "PLAN DE VÍDEO:",
    lesson.plan,
    "",
    "CONSEJO QUE DEBE EXPLICAR LA VOZ:",
    lesson.tip,
    "",
    "Formato sugerido: captura de pantalla real, voz clara en español, subtítulos, ampliaciones de controles y música original con licencia de uso.",
    "",
  ].join("\n");
  assert.equal(script.text, expected);
});

test("importing a links file: all or nothing, and its text never becomes mark-up", async (t) => {
  const page = await openAcademyPage(t);
  const before = { links: { inicio: "https://youtu.be/keep01" }, done: { temas: true } };
  await page.evaluate((state) => {
    helpLinks = { ...state.links };
    helpDone = { ...state.done };
    openHelp(0);
  }, before);
  const file = (data) => (typeof data === "string" ? data : JSON.stringify(data));
  const importFile = async (text) => {
    await page.evaluate(() => showHelpStatus("", ""));
    await page.setInputFiles("#helpImport", { name: "enlaces.json", mimeType: "application/json", buffer: Buffer.from(text) });
    await page.waitForFunction(() => E("helpVideoStatus").textContent !== "");
    assert.equal(await page.inputValue("#helpImport"), "");
    return academy(page);
  };

  const parserMessage = await page.evaluate(() => {
    try {
      JSON.parse("<img id=evilImport src=x>");
    } catch (error) {
      return error.message;
    }
  });
  const valid = { app: "Cadro Tembrel Academia", version: 1 };
  const refused = [
    // [what, file text, reason shown after "No se pudo importar: "]
    ["over 180 KB", " ".repeat(180001), "Archivo demasiado grande (máximo 180 KB)"],
    ["not JSON", "<img id=evilImport src=x>", "El texto no es JSON válido (" + parserMessage + ")"],
    ["another app", file({ ...valid, app: "Otra", links: {} }), "Formato de videoteca incorrecto"],
    ["links not an object", file({ ...valid, links: ["https://youtu.be/abcdef"] }), "Formato de videoteca incorrecto"],
    ["one refused link", file({ ...valid, links: { inicio: "https://youtu.be/abcdef", instrumentos: "https://vimeo.com/1" } }), "URL no válida en Instrumentos y géneros"],
    ["a link that is not text", file({ ...valid, links: { golpes: 42 } }), "URL no válida en Editar golpes y articulaciones"],
  ];
  for (const [what, text, reason] of refused) {
    const state = await importFile(text);
    assert.deepEqual([state.status, state.statusKind], ["No se pudo importar: " + reason, "error"], what);
    assert.deepEqual({ links: state.links, done: state.done }, before, what);
  }
  assert.equal(await page.locator("#evilImport").count(), 0);

  // 180,000 bytes pass; ids that are not lessons and false-like links are skipped; the marks are replaced
  // even when the file has none.
  const accepted = file({ ...valid, links: { inicio: "https://youtu.be/abcdef?x=<b>", nada: "https://youtu.be/zzzzzz", golpes: "" } });
  let state = await importFile(accepted + " ".repeat(180000 - Buffer.byteLength(accepted)));
  assert.deepEqual([state.status, state.statusKind], ["Videoteca importada: 1 enlaces.", "ok"]);
  assert.deepEqual([state.links, state.done], [{ inicio: "https://youtu.be/abcdef?x=%3Cb%3E" }, {}]);
  assert.deepEqual(await stored(page), { version: 1, links: state.links, done: {} });

  state = await importFile(file({ ...valid, links: {}, done: { inicio: true, iman: 0, lufs: "x", otra: true } }));
  assert.deepEqual([state.status, state.links, state.done], ["Videoteca importada: 0 enlaces.", {}, { inicio: true, lufs: true }]);
});
