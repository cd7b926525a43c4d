"use strict";
// Both views at a phone-like, a laptop and a desktop width, on the real engine's song: no control lies
// outside the page, the workspace's mixer, row of panels and meter fit, the back button stays under every
// overlay and keeps off the panel bar's buttons, the sound library leaves the engine status bar its strip, the
// full editor's mixer strips keep their width, and every symbol the page uses has a font. Screenshots of
// every size go to build/screenshots/ for a person to look at.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { showFullEditor, REPO_ROOT } = require("./support/pageRig");
const { engineTests } = require("./support/engineHost");

const engine = engineTests(test);
const skip = engine.skip;
const WIDTHS = [700, 1024, 1440];
const HEIGHT = 900;
const SHOTS = path.join(REPO_ROOT, "build", "screenshots");

// Every shown control that reaches past either edge of the page, unless a scrolling box inside the page
// holds it (the full editor's mixer strips, the sequencer rows); and whether the page itself scrolls sideways.
function controlsOutside(page, scope) {
  return page.evaluate((scopeSelector) => {
    const width = document.documentElement.clientWidth;
    const inside = (rect) => rect.left >= -0.5 && rect.right <= width + 0.5;
    const scrolledWithin = (node) => {
      for (let box = node.parentElement; box && box !== document.body; box = box.parentElement) {
        const overflow = getComputedStyle(box).overflowX;
        if ((overflow === "auto" || overflow === "scroll") && inside(box.getBoundingClientRect())) return true;
      }
      return false;
    };
    const outside = [];
    for (const control of document.querySelectorAll(scopeSelector)) {
      const rect = control.getBoundingClientRect();
      if (rect.width === 0 && rect.height === 0) continue;
      if (inside(rect) || scrolledWithin(control)) continue;
      outside.push((control.id || control.getAttribute("aria-label") || control.textContent.trim().slice(0, 24)) + " @" + Math.round(rect.left) + ".." + Math.round(rect.right));
    }
    return { outside, pageScrollsSideways: document.documentElement.scrollWidth > width };
  }, scope);
}

// A picture of the whole page: the window is made as tall as the page, so fixed bars sit at its foot.
async function screenshot(page, name, width) {
  const height = await page.evaluate(() => document.documentElement.scrollHeight);
  await page.setViewportSize({ width, height: Math.min(height, 16000) });
  // Two frames, so that every part of the taller window has been painted (a frame that never comes
  // does not hold the test).
  await page.evaluate(() => new Promise((resolve) => {
    requestAnimationFrame(() => requestAnimationFrame(resolve));
    setTimeout(resolve, 3000);
  }));
  fs.mkdirSync(SHOTS, { recursive: true });
  // A picture many thousand pixels tall takes a while on a busy machine.
  await page.screenshot({ path: path.join(SHOTS, name + "-" + width + ".png"), timeout: 300000 });
  await page.setViewportSize({ width, height: HEIGHT });
}

const WORKSPACE_CONTROLS = "#premiumApp button, #premiumApp input, #premiumApp select";
const EDITOR_CONTROLS = "body > :not(#premiumApp) button, body > :not(#premiumApp) input, body > :not(#premiumApp) select";

test("no control of either view lies outside the page at 700, 1024 and 1440 px; screenshots of each", { skip }, async (t) => {
  const { page } = await engine.open(t);
  for (const [view, controls] of [
    ["workspace", WORKSPACE_CONTROLS],
    ["editor", EDITOR_CONTROLS],
  ]) {
    if (view === "editor") await showFullEditor(page);
    for (const width of WIDTHS) {
      await page.setViewportSize({ width, height: HEIGHT });
      const found = await controlsOutside(page, controls);
      assert.deepEqual(found, { outside: [], pageScrollsSideways: false }, view + " at " + width + " px");
      await screenshot(page, view, width);
    }
  }
  // Below 730 px the full editor is one column as wide as the page, its panel buttons on screen.
  await page.setViewportSize({ width: 700, height: HEIGHT });
  const column = await page.evaluate(() => document.querySelector(".layout > .column").getBoundingClientRect().width);
  assert.ok(column <= 700, "column " + column);
  assert.equal((await controlsOutside(page, ".panelHandle button")).outside.length, 0);
});

test("the workspace's mixer, row of panels and meter fit their places", { skip }, async (t) => {
  const { page } = await engine.open(t);
  const mixerFits = () =>
    page.evaluate(() => {
      const mixer = document.getElementById("pMixer");
      const strips = [...mixer.querySelectorAll(".mixStrip")];
      const box = mixer.getBoundingClientRect();
      return { strips: strips.length, scrolls: mixer.scrollWidth > mixer.clientWidth, lastInside: strips.at(-1).getBoundingClientRect().right <= box.right + 0.5 };
    });
  for (const width of [1200, 1440, 1920]) {
    await page.setViewportSize({ width, height: HEIGHT });
    assert.deepEqual(await mixerFits(), { strips: 5, scrolls: false, lastInside: true }, "mixer at " + width + " px");
  }

  // Between 760 and 1180 px: three equal panels in a row; the folded loudness panel keeps its own height.
  for (const width of [800, 1024, 1170]) {
    await page.setViewportSize({ width, height: HEIGHT });
    const row = await page.evaluate(() => {
      const ids = ["pPanel-wheel", "pPanel-inspector", "pPanel-lufs"];
      const rects = ids.map((id) => document.getElementById(id).getBoundingClientRect());
      const lufs = document.getElementById("pPanel-lufs");
      const head = lufs.querySelector(".panelHead").getBoundingClientRect();
      return {
        folded: lufs.classList.contains("folded"),
        widths: rects.map((rect) => Math.round(rect.width)),
        oneRow: rects.every((rect) => Math.abs(rect.top - rects[0].top) < 1),
        spareHeight: Math.round(rects[2].height - head.height),
      };
    });
    assert.equal(row.folded, true);
    assert.equal(row.oneRow, true, "row at " + width + " px");
    assert.ok(Math.max(...row.widths) - Math.min(...row.widths) <= 1, "widths " + row.widths + " at " + width + " px");
    assert.ok(row.spareHeight < 30, "folded panel " + row.spareHeight + " px taller than its header at " + width + " px");
    assert.deepEqual(await mixerFits(), { strips: 5, scrolls: false, lastInside: true }, "mixer at " + width + " px");
  }

  // Every mark of the meter lies inside its rounded face (the face's top is a half disc).
  await page.setViewportSize({ width: 1440, height: HEIGHT });
  const clipped = await page.evaluate(() => {
    const face = document.querySelector("#premiumApp .meterFace").getBoundingClientRect();
    const radius = face.width / 2;
    const centre = { x: face.left + radius, y: face.top + radius };
    const out = [];
    for (const mark of document.querySelectorAll("#premiumApp .meterScale i")) {
      const r = mark.getBoundingClientRect();
      for (const [x, y] of [[r.left, r.top], [r.right, r.top], [r.left, r.bottom], [r.right, r.bottom]]) {
        const beyondArc = y < centre.y && Math.hypot(x - centre.x, y - centre.y) > radius;
        if (beyondArc || x < face.left || x > face.right || y > face.bottom) out.push(mark.textContent);
      }
    }
    return [...new Set(out)];
  });
  assert.deepEqual(clipped, []);
});

test("the back button stays under stage mode, the academy and an enlarged panel", { skip }, async (t) => {
  const { page } = await engine.open(t);
  await showFullEditor(page);
  const backOnTop = () =>
    page.evaluate(() => {
      const back = document.getElementById("premiumBack");
      const rect = back.getBoundingClientRect();
      return document.elementFromPoint(rect.left + rect.width / 2, rect.top + rect.height / 2) === back;
    });
  assert.equal(await backOnTop(), true);
  const overlays = [
    ["stage mode", () => page.click("#stageToggle"), () => page.keyboard.press("Escape")],
    ["academy", () => page.click("#helpOpen"), () => page.keyboard.press("Escape")],
    ["enlarged panel", () => page.click(".movablePanel .panelEnlarge"), () => page.keyboard.press("Escape")],
  ];
  for (const [name, open, close] of overlays) {
    await open();
    assert.equal(await backOnTop(), false, name);
    await close();
    assert.equal(await backOnTop(), true, "after " + name);
  }
});

test("below 720 px the engine status bar leaves the sound library's last line in sight", { skip }, async (t) => {
  const { page } = await engine.open(t);
  await page.setViewportSize({ width: 700, height: 640 });
  await page.evaluate(() => window.tembrelOpenSoundLibrary(lanes[0].id));
  const view = await page.evaluate(() => {
    const win = document.querySelector(".tmSoundWindow");
    win.scrollTop = win.scrollHeight;
    const bar = document.getElementById("tembrelNativeStatus").getBoundingClientRect();
    const last = document.querySelector(".tmSoundFoot").getBoundingClientRect();
    return { barTop: bar.top, windowBottom: win.getBoundingClientRect().bottom, lastBottom: last.bottom };
  });
  assert.ok(view.windowBottom <= view.barTop, JSON.stringify(view));
  assert.ok(view.lastBottom <= view.barTop, JSON.stringify(view));
});

test("the full editor's mixer strips are 150 px wide, 135 px up to 730 px, whatever their content", { skip }, async (t) => {
  const { page } = await engine.open(t);
  await showFullEditor(page);
  // A long name, as a translated or renamed instrument may have, must not widen its strip either.
  await page.evaluate(() => {
    lanes[1].genre = "Un estilo con un nombre larguísimo que no cabe";
    renderRackMixer();
  });
  for (const [width, wanted] of [[700, 135], [730, 135], [731, 150], [1024, 150]]) {
    await page.setViewportSize({ width, height: HEIGHT });
    const strips = await page.evaluate(() =>
      [...document.querySelectorAll("#mixerStrips .mixerStrip")].map((strip) => {
        const box = strip.getBoundingClientRect();
        const inner = box.right - parseFloat(getComputedStyle(strip).borderRightWidth);
        const poking = [...strip.children].filter((child) => child.getBoundingClientRect().right > inner + 0.5);
        return { width: Math.round(box.width * 100) / 100, poking: poking.map((child) => child.className || child.tagName) };
      })
    );
    assert.equal(strips.length, await page.evaluate(() => lanes.length));
    for (const [index, strip] of strips.entries()) assert.deepEqual(strip, { width: wanted, poking: [] }, "strip " + index + " at " + width + " px");
  }
});

test("at 700 px the floating back button covers none of the panel bar's buttons; screenshot", { skip }, async (t) => {
  const { page } = await engine.open(t);
  await showFullEditor(page);
  await page.setViewportSize({ width: 700, height: HEIGHT });
  // The button is fixed to the window: the bar passes under its column at some scroll position, so the
  // bar's buttons must stay out of that column, whatever the scroll.
  const overlaps = (scrollY) =>
    page.evaluate((y) => {
      window.scrollTo(0, y);
      const back = document.getElementById("premiumBack").getBoundingClientRect();
      return [...document.querySelectorAll(".panelWorkspaceBar button")]
        .filter((button) => {
          const box = button.getBoundingClientRect();
          return box.left < back.right && box.right > back.left && box.top < back.bottom && box.bottom > back.top;
        })
        .map((button) => button.textContent);
    }, scrollY);
  assert.deepEqual(await overlaps(0), []);
  // The bar's buttons right at the button's height, as the screenshot shows them.
  const backTop = await page.evaluate(() => document.getElementById("premiumBack").getBoundingClientRect().top);
  const buttonsTop = await page.evaluate(() => document.querySelector(".panelWorkspaceBar button").getBoundingClientRect().top + scrollY);
  assert.deepEqual(await overlaps(Math.max(0, buttonsTop - backTop)), []);
  fs.mkdirSync(SHOTS, { recursive: true });
  await page.screenshot({ path: path.join(SHOTS, "editor-back-button-700.png") });
});

// The fonts Chromium draws an element's text with, and the font families that hold a character.
async function fontsDrawing(page, selector) {
  const cdp = await page.context().newCDPSession(page);
  const { root } = await cdp.send("DOM.getDocument", { depth: 0 });
  const { nodeId } = await cdp.send("DOM.querySelector", { nodeId: root.nodeId, selector });
  await cdp.send("CSS.enable");
  const { fonts } = await cdp.send("CSS.getPlatformFontsForNode", { nodeId });
  await cdp.detach();
  return fonts.map((font) => font.familyName);
}

function familiesHolding(codePoint) {
  const { execFileSync } = require("node:child_process");
  const listed = execFileSync("fc-list", [":charset=" + codePoint.toString(16), "family"], { encoding: "utf8" });
  return new Set(listed.split("\n").flatMap((line) => line.split(",")).map((name) => name.trim()).filter(Boolean));
}

test("the panel handles' ⛶ and the workspace's ⌖ are drawn with a font that has them", { skip }, async (t) => {
  const { page } = await engine.open(t);
  for (const [selector, codePoint, view] of [
    ["#premiumApp [data-action='center']", 0x2316, "workspace"],
    [".panelHandle .panelEnlarge", 0x26f6, "editor"],
  ]) {
    if (view === "editor") await showFullEditor(page);
    const holding = familiesHolding(codePoint);
    const drawing = await fontsDrawing(page, selector);
    // A character no font has is drawn as a box from the text's own font, which does not hold it.
    assert.ok(drawing.some((family) => holding.has(family)), String.fromCodePoint(codePoint) + " drawn with " + drawing.join(", ") + "; fonts holding it: " + [...holding].join(", "));
  }
});
