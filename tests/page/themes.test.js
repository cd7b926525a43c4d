"use strict";
// Themes: the song's theme reaching the engine, the palettes, the banner and the scenery gallery.
const test = require("node:test");
const assert = require("node:assert/strict");
const { launchBrowser, openPage, openStoredPage, showFullEditor } = require("./support/pageRig");
const { scriptedEngine, webProject, connected, settled } = require("./support/scriptedEngine");

let browser;
test.before(async () => {
  browser = await launchBrowser();
});
test.after(() => browser.close());

// A page whose engine never answers, reloaded once `storage` (key → text) is in local storage.
const openQuiet = (t, storage = {}) => openStoredPage(browser, t, { storage });

test("the song's theme: unknown names become circo and the engine receives what the page shows", async (t) => {
  const cases = [
    // [theme in the engine's document, theme the page shows and sends]
    ["neon", "circo"],
    [undefined, "circo"],
    ["candy", "candy"],
    ["clasico", "clasico"],
  ];
  for (const [given, expected] of cases) {
    const engine = scriptedEngine({ project: webProject(["kick"], { theme: given }) });
    const page = await openPage(browser, { backend: engine.backend });
    t.after(() => page.close());
    await connected(page);
    await page.waitForFunction((theme) => currentTheme === theme, expected);
    await settled(engine);
    const shown = await page.evaluate(() => ({
      body: document.body.getAttribute("data-theme"),
      select: E("themeSelect").value,
      label: document.querySelector("#themeBanner .themeChip").textContent,
    }));
    assert.deepEqual(shown, { body: expected, select: expected, label: { circo: "CIRCO VINTAGE", candy: "CANDY", clasico: "CLÁSICO" }[expected] }, String(given));
    assert.equal(engine.project.theme, expected, String(given));
  }
});

test("choosing a theme in the selector or the gallery redraws banner and gallery and says so", async (t) => {
  const engine = scriptedEngine({ project: webProject(["kick"], { theme: "circo" }) });
  const page = await openPage(browser, { backend: engine.backend });
  t.after(() => page.close());
  await connected(page);
  await showFullEditor(page);

  await page.selectOption("#themeSelect", "clasico");
  await settled(engine);
  assert.equal(engine.project.theme, "clasico");
  assert.equal(await page.textContent("#toast"), "Tema cambiado: Clásico");
  const banner = await page.evaluate(() => ({
    title: document.querySelector(".themeBannerTitle").textContent,
    text: document.querySelector(".themeBannerText").textContent,
    swatches: Array.from(document.querySelectorAll(".themeSwatch"), (s) => getComputedStyle(s).backgroundColor),
  }));
  assert.equal(banner.title, "Estética sobria con profundidad de estudio");
  assert.match(banner.text, /^Un tema elegante y serio para baterías clásicas/);
  assert.deepEqual(banner.swatches, ["rgb(217, 190, 123)", "rgb(138, 176, 212)", "rgb(239, 244, 251)", "rgb(77, 98, 120)"]);

  await page.click('.sceneryCard[data-theme="candy"]');
  await settled(engine);
  assert.equal(engine.project.theme, "candy");
  assert.equal(await page.textContent("#toast"), "Escenario activado: Candy");
  const gallery = await page.evaluate(() => ({
    order: Array.from(document.querySelectorAll(".sceneryCard"), (c) => c.dataset.theme + " " + c.querySelector(".sceneryMark").textContent),
    choice: localStorage.getItem("cadro-tembrel-scene-choice"),
    options: Array.from(E("themeSelect").options, (o) => o.value + " " + o.textContent),
  }));
  assert.deepEqual(gallery.order, ["celestial ○", "circo ○", "clasico ○", "candy ✓"]);
  assert.equal(gallery.choice, "candy");
  assert.deepEqual(gallery.options, ["circo Circo vintage", "clasico Clásico", "celestial Velmora Worship", "candy Candy"]);
});

test("each theme sets its palette on the body; without a theme the base palette holds", async (t) => {
  const page = await openQuiet(t);
  const palettes = await page.evaluate(() => {
    const read = () => {
      const style = getComputedStyle(document.body);
      return ["--bg", "--border", "--theme-accent", "--scene-edge", "--line"].map((name) => style.getPropertyValue(name).trim());
    };
    const result = {};
    for (const theme of ["circo", "clasico", "celestial", "candy"]) {
      document.body.setAttribute("data-theme", theme);
      result[theme] = read();
    }
    document.body.removeAttribute("data-theme");
    result.none = read();
    return result;
  });
  assert.deepEqual(palettes, {
    circo: ["#120d14", "#724253", "#ffbf3c", "#ffca72", "#724253"],
    clasico: ["#09111b", "#3c5168", "#d9be7b", "#d2ad70", "#3c5168"],
    celestial: ["#081224", "#365f91", "#f5df8e", "#f1c96d", "#365f91"],
    candy: ["#1a0c21", "#7e3987", "#ff77cc", "#ff86d2", "#7e3987"],
    none: ["#080d19", "#273854", "#f4c568", "#d6b970", "#273854"],
  });
});

test("the banner's hidden state is stored and restored; a stored value other than 1 shows it", async (t) => {
  const cases = [
    // [stored value or null, banner hidden, toggle text]
    ["1", true, "👁 Mostrar escenario"],
    ["0", false, "▴ Ocultar escenario"],
    ["sí", false, "▴ Ocultar escenario"],
    [null, false, "▴ Ocultar escenario"],
  ];
  for (const [stored, hidden, label] of cases) {
    const page = await openQuiet(t, stored === null ? {} : { "cadro-tembrel-theme-hero-hidden": stored });
    const shown = await page.evaluate(() => ({
      hidden: E("themeBanner").classList.contains("collapsed"),
      height: E("themeBanner").getBoundingClientRect().height,
      label: E("themeBannerToggle").textContent,
    }));
    assert.equal(shown.hidden, hidden, String(stored));
    assert.equal(shown.height === 0, hidden, String(stored));
    assert.equal(shown.label, label, String(stored));
  }

  const page = await openQuiet(t);
  await page.click(".themeBannerHide");
  assert.equal(await page.evaluate(() => localStorage.getItem("cadro-tembrel-theme-hero-hidden")), "1");
  await page.reload();
  await showFullEditor(page);
  assert.equal(await page.textContent("#themeBannerToggle"), "👁 Mostrar escenario");
  await page.click("#themeBannerToggle");
  assert.equal(await page.evaluate(() => [E("themeBanner").classList.contains("collapsed"), localStorage.getItem("cadro-tembrel-theme-hero-hidden")].join()), "false,0");
});
