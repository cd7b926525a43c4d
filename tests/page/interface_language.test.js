"use strict";
// Interface languages: the tables, switching the whole page and back, content added later, the stored
// choice at start and the language a song carries.
const test = require("node:test");
const assert = require("node:assert/strict");
const { launchBrowser, openStoredPage, loadPageScripts, toPlain } = require("./support/pageRig");
const { webProject } = require("./support/scriptedEngine");

const LANGUAGE_KEY = "cadro-tembrel-language";
const CODES = ["en", "fr", "de", "zh", "pt", "it", "ja"];

// Telling rows: [source, en, fr, de, zh, pt, it, ja].
const ROWS = [
  ["Idioma", "Language", "Langue", "Sprache", "语言", "Idioma", "Lingua", "言語"],
  ["▶ Reproducir", "▶ Play", "▶ Lecture", "▶ Abspielen", "▶ 播放", "▶ Reproduzir", "▶ Riproduci", "▶ 再生"],
  ["■ DETENER / PANIC MIDI", "■ STOP / MIDI PANIC", "■ ARRÊT / PANIC MIDI", "■ STOPP / MIDI PANIC", "■ 停止 / MIDI 紧急关闭", "■ PARAR / PANIC MIDI", "■ STOP / MIDI PANIC", "■ 停止 / MIDI PANIC"],
  ["Charles", "Hi-hat", "Charleston", "Hi-Hat", "踩镲", "Chimbal", "Charleston", "ハイハット"],
  ["🎓 Academia Cadro Tembrel", "🎓 Cadro Tembrel Academy", "🎓 Académie Cadro Tembrel", "🎓 Cadro Tembrel Akademie", "🎓 Cadro Tembrel 学院", "🎓 Academia Cadro Tembrel", "🎓 Accademia Cadro Tembrel", "🎓 Cadro Tembrel アカデミー"],
  ["⚡ LIVE LITE", "⚡ LIVE LITE", "⚡ LIVE LITE", "⚡ LIVE LITE", "⚡ 轻量现场", "⚡ LIVE LITE", "⚡ LIVE LITE", "⚡ 軽量ライブ"],
  ["Buscar tema…", "Search topics…", "Rechercher…", "Thema suchen…", "搜索教程…", "Pesquisar…", "Cerca…", "検索…"],
  ["No hay lecciones con esa búsqueda.", "No matching lessons.", "Aucune leçon trouvée.", "Keine Lektion gefunden.", "没有匹配的教程。", "Nenhuma lição encontrada.", "Nessuna lezione trovata.", "レッスンが見つかりません。"],
];

test("every language translates the same 83 labels; the telling rows are exact", () => {
  const page = loadPageScripts(["ui_languages.js"]);
  const sources = toPlain(page.evaluate("UI_SOURCE_TEXTS"));
  assert.equal(sources.length, 83);
  assert.equal(new Set(sources).size, 83);
  assert.deepEqual(toPlain(page.evaluate("Object.keys(UI_LANGUAGES)")), CODES);
  for (const code of CODES) {
    const map = toPlain(page.evaluate(`UI_LANGUAGES[${JSON.stringify(code)}]`));
    assert.deepEqual(Object.keys(map), sources, code);
    for (const text of Object.values(map)) assert.ok(typeof text === "string" && text.trim() === text && text !== "", code + ": " + text);
  }
  for (const [source, ...texts] of ROWS) {
    CODES.forEach((code, i) => assert.equal(page.evaluate(`UI_LANGUAGES.${code}[${JSON.stringify(source)}]`), texts[i], code + ": " + source));
  }
});

let browser;
test.before(async () => {
  browser = await launchBrowser();
});
test.after(() => browser.close());

// A page whose engine never answers: only the page's own start runs.
const openQuietPage = (t) => openStoredPage(browser, t);

test("switching applies every label of a language, and Spanish restores every text", async (t) => {
  const page = await openQuietPage(t);
  await page.evaluate(() => applyLanguage("es"));
  await page.selectOption("#languageSelect", "de");
  assert.deepEqual(
    await page.evaluate((key) => [currentLanguage, document.documentElement.lang, localStorage.getItem(key), E("play").textContent], LANGUAGE_KEY),
    ["de", "de", "de", "▶ Abspielen"]
  );

  // One synchronous run, so nothing else on the page changes text in between.
  const result = await page.evaluate((codes) => {
    const texts = () => {
      const out = [];
      const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
      for (let node = walker.nextNode(); node; node = walker.nextNode()) {
        if (!node.parentElement.closest("script, style")) out.push(node.data);
      }
      for (const input of document.querySelectorAll("input[placeholder]")) out.push("placeholder:" + input.placeholder);
      return out;
    };
    applyLanguage("es");
    const spanish = texts();
    const perLanguage = {};
    for (const code of codes) {
      applyLanguage(code);
      const map = UI_LANGUAGES[code];
      // A label still in Spanish although the language translates it differently.
      const untranslated = texts().filter((text) => {
        const label = text.replace(/^placeholder:/, "").trim();
        return label in map && map[label] !== label;
      });
      perLanguage[code] = {
        untranslated,
        lang: document.documentElement.lang,
        select: E("languageSelect").value,
        search: E("helpSearch").placeholder,
        remembered: E("helpSearch").dataset.originalPlaceholder,
        articleTitle: E("helpTitle").textContent,
        listTitle: document.querySelector("#helpNav .helpLesson span").textContent,
        steps: E("steps").options[0].textContent,
      };
    }
    applyLanguage("es");
    return { spanish, restored: texts(), perLanguage, title: E("helpTitle").textContent };
  }, CODES);

  assert.ok(result.spanish.some((text) => text.trim() === "🎤 ESCENARIO"));
  assert.deepEqual(result.restored, result.spanish);
  const titles = { en: "First steps", fr: "Premiers pas", de: "Erste Schritte", zh: "入门", pt: "Primeiros passos", it: "Primi passi", ja: "はじめの一歩" };
  for (const code of CODES) {
    const got = result.perLanguage[code];
    const search = ROWS.find((row) => row[0] === "Buscar tema…")[CODES.indexOf(code) + 1];
    assert.deepEqual(got.untranslated, [], code);
    assert.deepEqual(
      [got.lang, got.select, got.search, got.remembered, got.articleTitle, got.listTitle],
      [code === "zh" ? "zh-CN" : code, code, search, "Buscar tema…", titles[code], "○ Primeros pasos"],
      code
    );
  }
  assert.equal(result.perLanguage.en.steps, "16 · 1 bar");
  assert.equal(result.title, "Primeros pasos");
});

test("content added later shows the current language; near-labels, text areas and editable text stay", async (t) => {
  const page = await openQuietPage(t);
  const added = await page.evaluate(async () => {
    applyLanguage("fr");
    const box = document.createElement("div");
    box.id = "laterContent";
    box.innerHTML =
      '<button id="l1">Quitar</button><span id="l2">\n  Quitar  </span><span id="l3">Quitar ya</span><span id="l4">2 Quitar</span>' +
      '<textarea id="l5">Quitar</textarea><div id="l6" contenteditable="true">Quitar</div>' +
      '<button id="l7" title="Quitar" aria-label="Quitar">x</button><input id="l8" placeholder="Buscar tema…">';
    document.body.appendChild(box);
    toast("Guardar enlace");
    openHelp(0);
    E("helpComplete").click();
    await new Promise((resolve) => setTimeout(resolve, 0));
    const read = () => ({
      texts: ["l1", "l2", "l3", "l4", "l6"].map((id) => E(id).textContent),
      area: E("l5").value,
      title: E("l7").title,
      label: E("l7").getAttribute("aria-label"),
      placeholder: E("l8").placeholder,
      toast: E("toast").textContent,
      complete: E("helpComplete").textContent,
    });
    const french = read();
    applyLanguage("es");
    const spanish = read();
    E("helpComplete").click();
    closeHelp();
    return { french, spanish };
  });
  assert.deepEqual(added.french, {
    texts: ["Retirer", "\n  Retirer  ", "Quitar ya", "2 Quitar", "Quitar"],
    area: "Quitar",
    title: "Quitar",
    label: "Quitar",
    placeholder: "Rechercher…",
    toast: "Enregistrer le lien",
    complete: "✓ Terminé · Décocher",
  });
  assert.deepEqual(added.spanish, {
    texts: ["Quitar", "\n  Quitar  ", "Quitar ya", "2 Quitar", "Quitar"],
    area: "Quitar",
    title: "Quitar",
    label: "Quitar",
    placeholder: "Buscar tema…",
    toast: "Guardar enlace",
    complete: "✓ Completado · Desmarcar",
  });
});

test("the stored choice is applied at start; an unknown code gives Spanish and is stored as es", async (t) => {
  const page = await openQuietPage(t);
  const cases = [
    // [stored value, language at start, play button]
    ["ja", "ja", "▶ 再生"],
    ["zh", "zh", "▶ 播放"],
    ["ru", "es", "▶ Reproducir"],
    ["constructor", "es", "▶ Reproducir"],
    [null, "es", "▶ Reproducir"],
  ];
  for (const [value, language, play] of cases) {
    await page.evaluate(([key, v]) => (v === null ? localStorage.removeItem(key) : localStorage.setItem(key, v)), [LANGUAGE_KEY, value]);
    await page.reload();
    const got = await page.evaluate((key) => [currentLanguage, E("play").textContent, localStorage.getItem(key)], LANGUAGE_KEY);
    assert.deepEqual(got, [language, play, language], String(value));
  }
});

test("a song's language switches the page; a language without a map falls back to Spanish", async (t) => {
  const page = await openQuietPage(t);
  const cases = [
    // [document language, page language after loading]
    ["it", "it"],
    ["__proto__", "es"],
    [["pt"], "es"],
    ["pt", "pt"],
    [undefined, "pt"],
    ["", "es"],
  ];
  for (const [language, expected] of cases) {
    const got = await page.evaluate(
      ([doc, lang]) => {
        if (lang !== undefined) doc.language = lang;
        else delete doc.language;
        loadProject(doc);
        return [currentLanguage, document.documentElement.lang];
      },
      [webProject(["kick"]), language]
    );
    assert.deepEqual(got, [expected, expected], JSON.stringify(language));
  }
  assert.equal(await page.evaluate(() => serializeProject().language), "es");
});
