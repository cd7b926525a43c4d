"use strict";
// Movable panels: folding, enlarging, moving and dragging, and the stored layout.
const test = require("node:test");
const assert = require("node:assert/strict");
const { launchBrowser, openStoredPage, showFullEditor } = require("./support/pageRig");

const LAYOUT_KEY = "cadro-tembrel-v5-panel-layout";
const MARKUP_MAIN = ["panel_3", "wheelEditor", "wheelBank", "audioMixer"];

let browser;
test.before(async () => {
  browser = await launchBrowser();
});
test.after(() => browser.close());

const openPanels = (t, storage = {}) => openStoredPage(browser, t, { storage });

// The panel keys of each column in display order, folded ones marked with "-".
const columns = (page) =>
  page.evaluate(() =>
    Array.from(document.querySelectorAll("main.layout > .column"), (column) =>
      Array.from(column.querySelectorAll(":scope > .panel"), (p) => (p.classList.contains("panel-collapsed") ? "-" : "") + p.dataset.panelKey)
    )
  );
const stored = (page) => page.evaluate((key) => JSON.parse(localStorage.getItem(key)), LAYOUT_KEY);
// Drags a panel's handle onto another panel with the mouse (a tall window keeps both on screen).
async function dragPanel(page, fromKey, toKey) {
  await page.setViewportSize({ width: 1440, height: 4000 });
  const from = await page.locator(`.panel[data-panel-key="${fromKey}"] > .panelHandle > .panelGrip`).boundingBox();
  const to = await page.locator(`.panel[data-panel-key="${toKey}"]`).boundingBox();
  await page.mouse.move(from.x + 4, from.y + 4);
  await page.mouse.down();
  await page.mouse.move(from.x + 12, from.y + 12, { steps: 3 });
  await page.mouse.move(to.x + to.width / 2, to.y + to.height / 2, { steps: 6 });
  await page.mouse.up();
}
const handle = (key, button) => `.panel[data-panel-key="${key}"] > .panelHandle > ${button}`;

test("every panel gets a handle with its name; the style library is named after its title", async (t) => {
  const page = await openPanels(t);
  const names = await page.evaluate(() =>
    Array.from(document.querySelectorAll(".panel > .panelHandle"), (h) => [
      h.parentElement.dataset.panelKey,
      h.querySelector(".panelName").textContent,
      Array.from(h.querySelectorAll("button"), (b) => b.textContent + " " + b.title).join(" | "),
    ])
  );
  const libraryTitle = await page.evaluate(() => {
    const title = document.querySelector('.panel[data-panel-key="panel_3"] h2').textContent;
    return title.replace(/\s+/g, " ").trim().slice(0, 42);
  });
  assert.ok(libraryTitle.startsWith("03 · Biblioteca de ritmos"), libraryTitle);
  assert.deepEqual(
    names.map(([key, name]) => key + ": " + name),
    [
      "library: Biblioteca de instrumentos",
      "songSetlist: Repertorio y canciones",
      "songScenes: Escenas y directo",
      "panel_3: " + libraryTitle,
      "wheelEditor: Rueda e instrumentos 3D",
      "wheelBank: Banco de ruedas",
      "audioMixer: Mezclador",
      "loudnessMonitor: Medidor LUFS",
      "inspector: Inspector y efectos",
    ]
  );
  assert.equal(names[0][2], "↑ Subir panel | ↓ Bajar panel | ⛶ Ampliar panel | ▾ Contraer");
});

test("folding, moving and dragging are stored and come back after a reload", async (t) => {
  const page = await openPanels(t);
  await page.click(handle("wheelBank", ".panelFold"));
  assert.equal(await page.textContent(handle("wheelBank", ".panelFold")), "▸");
  assert.equal(await page.getAttribute(handle("wheelBank", ".panelFold"), "title"), "Desplegar");
  assert.equal(await page.isVisible("#lanes"), false, "a folded panel shows only its handle");

  await page.click(handle("audioMixer", ".panelUp"));
  await page.click(handle("panel_3", ".panelUp")); // already first: nothing moves
  await page.click(handle("songSetlist", ".panelDown")); // another column: its order is not stored
  assert.deepEqual(await columns(page), [
    ["library", "songScenes", "songSetlist"],
    ["panel_3", "wheelEditor", "audioMixer", "-wheelBank"],
    ["loudnessMonitor", "inspector"],
  ]);
  assert.deepEqual(await stored(page), { wheelBank: true, order: ["panel_3", "wheelEditor", "audioMixer", "wheelBank"] });

  await dragPanel(page, "wheelBank", "panel_3");
  assert.deepEqual((await columns(page))[1], ["-wheelBank", "panel_3", "wheelEditor", "audioMixer"]);
  await dragPanel(page, "inspector", "wheelEditor");
  assert.deepEqual((await columns(page))[1], ["-wheelBank", "panel_3", "wheelEditor", "audioMixer"], "no drop into another column");

  await page.reload();
  await showFullEditor(page);
  assert.deepEqual(await columns(page), [
    ["library", "songSetlist", "songScenes"],
    ["-wheelBank", "panel_3", "wheelEditor", "audioMixer"],
    ["loudnessMonitor", "inspector"],
  ]);

  await page.click(".panelReset");
  assert.deepEqual((await columns(page))[1], MARKUP_MAIN);
  assert.equal(await stored(page), null);
});

test("a malformed stored layout is applied as far as it makes sense", async (t) => {
  const cases = [
    // [stored text, main column, folded keys]
    ["no es JSON", MARKUP_MAIN, []],
    ["[1, 2]", MARKUP_MAIN, []],
    ['"wheelBank"', MARKUP_MAIN, []],
    ['{"order": "audioMixer", "audioMixer": "sí"}', MARKUP_MAIN, []],
    ['{"order": [null, 7, "audioMixer", "gone", "audioMixer", "inspector"], "library": true}', ["audioMixer", "panel_3", "wheelEditor", "wheelBank"], ["library"]],
    ['{"order": ["ghost", "wheelBank", "panel_3"], "wheelEditor": true, "ghost": true}', ["wheelBank", "panel_3", "wheelEditor", "audioMixer"], ["wheelEditor"]],
  ];
  for (const [text, main, folded] of cases) {
    const page = await openPanels(t, { [LAYOUT_KEY]: text });
    const shown = await columns(page);
    assert.deepEqual(shown[1].map((key) => key.replace("-", "")), main, text);
    assert.deepEqual(shown.flat().filter((key) => key.startsWith("-")).map((key) => key.slice(1)), folded, text);
    assert.equal(shown.flat().length, 9, text);
  }
});

test("enlarging: one panel at a time over a veil, opened; Escape and the button shrink it", async (t) => {
  const page = await openPanels(t, { [LAYOUT_KEY]: '{"audioMixer": true}' });
  const state = () =>
    page.evaluate(() => ({
      enlarged: Array.from(document.querySelectorAll(".panel-enlarged"), (p) => p.dataset.panelKey),
      veil: !document.querySelector(".panelVeil").hidden,
    }));
  await page.click(handle("wheelBank", ".panelEnlarge"));
  assert.deepEqual(await state(), { enlarged: ["wheelBank"], veil: true });
  assert.equal(await page.textContent(handle("wheelBank", ".panelEnlarge")), "⤫");
  // The veil covers the other handles; their buttons still answer a click from script or keyboard.
  await page.$eval(handle("audioMixer", ".panelEnlarge"), (button) => button.click());
  assert.deepEqual(await state(), { enlarged: ["audioMixer"], veil: true });
  assert.equal(await page.evaluate(() => E("audioMixer").classList.contains("panel-collapsed")), false, "an enlarged panel is open");
  await page.keyboard.press("Escape");
  assert.deepEqual(await state(), { enlarged: [], veil: false });
  await page.click(handle("wheelEditor", ".panelEnlarge"));
  await page.click(handle("wheelEditor", ".panelEnlarge"));
  assert.deepEqual(await state(), { enlarged: [], veil: false });
  assert.equal(await page.textContent(handle("wheelEditor", ".panelEnlarge")), "⛶");
});

test("the workspace bar folds and opens every panel", async (t) => {
  const page = await openPanels(t);
  await page.click(".panelFoldAll");
  assert.ok((await columns(page)).flat().every((key) => key.startsWith("-")));
  assert.equal(Object.keys(await stored(page)).length, 10);
  await page.click(".panelOpenAll");
  assert.ok((await columns(page)).flat().every((key) => !key.startsWith("-")));
  assert.deepEqual(await stored(page), { order: [] });
});
