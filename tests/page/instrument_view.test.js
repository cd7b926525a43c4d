"use strict";
// The instrument view: its three modes and their stored choice, the 3D rendering and turning it.
const test = require("node:test");
const assert = require("node:assert/strict");
const { launchBrowser, openStoredPage } = require("./support/pageRig");

let browser;
test.before(async () => {
  browser = await launchBrowser();
});
test.after(() => browser.close());

// The full editor of a page whose engine never answers, with `storage` in local storage, the view on screen.
async function openView(t, storage = {}) {
  const page = await openStoredPage(browser, t, { storage });
  // The scenery pictures are the 3D view's backgrounds; once they are in, a redraw paints the same image.
  await page.waitForFunction(() => ["circo", "clasico", "celestial", "candy"].every((theme) => sceneryPicture(theme).complete));
  await page.evaluate(() => {
    E("wheelEditor").scrollIntoView();
    renderInstrumentVisual();
  });
  await page.waitForFunction(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => resolve(true)))));
  return page;
}

// A digest of the canvas pixels (FNV-1a), so that images compare cheaply and failures print short.
const canvasImage = (page) =>
  page.evaluate(() => {
    const pixels = E("instrument3D").getContext("2d").getImageData(0, 0, 840, 660).data;
    let hash = 0x811c9dc5;
    let painted = 0;
    for (let i = 0; i < pixels.length; i++) {
      hash = Math.imul(hash ^ pixels[i], 16777619) >>> 0;
      if (pixels[i]) painted++;
    }
    return painted ? hash.toString(16) : "blank";
  });

// Resolves once an observer of the canvas has seen it out of sight, as the page's own observer then has too.
const canvasOutOfSight = (page) =>
  page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const watch = new IntersectionObserver((entries) => {
          if (entries[entries.length - 1].isIntersecting) return;
          watch.disconnect();
          clearTimeout(timer);
          resolve();
        });
        const timer = setTimeout(() => {
          watch.disconnect();
          reject(new Error("the canvas was still in sight after 30 s"));
        }, 30000);
        watch.observe(E("instrument3D"));
      })
  );

// The canvas digest once it is `expected`, or after `ms` the one it then held, with the paints made and where the
// canvas stood, so that a failure says what the page did.
async function canvasImageOnce(page, expected, ms) {
  const until = Date.now() + ms;
  let image = await canvasImage(page);
  while (image !== expected && Date.now() < until) {
    await new Promise((resolve) => setTimeout(resolve, 100));
    image = await canvasImage(page);
  }
  const state = await page.evaluate(() => {
    const box = E("instrument3D").getBoundingClientRect();
    return { paints: tembrelInstrumentView.paints, canvasTop: Math.round(box.top), canvasBottom: Math.round(box.bottom), windowHeight: innerHeight };
  });
  return { image, ...state };
}

test("view modes: the stored choice, the buttons, what is shown and the note", async (t) => {
  const cases = [
    // [stored mode or null, mode at start]
    [null, "3d"],
    ["dibujo", "dibujo"],
    ["realista", "realista"],
    ["3D", "3d"],
    ["", "3d"],
  ];
  for (const [stored, mode] of cases) {
    const page = await openView(t, stored === null ? {} : { "cadro-tembrel-visual-mode": stored });
    const start = await page.evaluate(() => ({
      mode: tembrelInstrumentView.mode,
      canvasHidden: E("instrument3D").hidden,
      flatHidden: E("instrumentDrawing").hidden,
      pressed: Array.from(document.querySelectorAll(".instrumentModes button[aria-pressed=true]"), (b) => b.textContent),
      note: document.querySelector(".instrumentModeNote").textContent,
    }));
    assert.deepEqual(
      start,
      {
        mode,
        canvasHidden: mode === "dibujo",
        flatHidden: mode !== "dibujo",
        pressed: [{ "3d": "◈ 3D", dibujo: "✎ Dibujo", realista: "✦ Realista*" }[mode]],
        note: "Arrastra para girar los instrumentos",
      },
      String(stored)
    );
  }

  const page = await openView(t);
  for (const [label, mode, note] of [
    ["✎ Dibujo", "dibujo", "Ilustración 2D · rueda superpuesta"],
    ["✦ Realista*", "realista", "3D con materiales detallados, aún no fotografía"],
    ["◈ 3D", "3d", "3D rotatorio · arrastra para girar"],
  ]) {
    await page.click(`.instrumentModes button:text-is("${label}")`);
    const shown = await page.evaluate(() => ({
      stored: localStorage.getItem("cadro-tembrel-visual-mode"),
      note: document.querySelector(".instrumentModeNote").textContent,
      canvasHidden: E("instrument3D").hidden,
    }));
    assert.deepEqual(shown, { stored: mode, note, canvasHidden: mode === "dibujo" }, label);
  }
});

test("in the flat mode a theme change redraws the flat drawing and leaves the canvas hidden and unpainted", async (t) => {
  const page = await openView(t, { "cadro-tembrel-visual-mode": "dibujo" });
  const result = await page.evaluate(() => {
    const before = tembrelInstrumentView.paints;
    const drawing = E("instrumentDrawing").firstElementChild;
    applyTheme("candy");
    applyTheme("clasico");
    return {
      painted: tembrelInstrumentView.paints - before,
      redrawn: E("instrumentDrawing").firstElementChild !== drawing && !!E("instrumentDrawing").querySelector("svg"),
      hidden: E("instrument3D").hidden,
      theme: currentTheme,
    };
  });
  assert.deepEqual(result, { painted: 0, redrawn: true, hidden: true, theme: "clasico" });
});

test("the 3D view follows the song: steps, themes and modes change it, timing offsets and the workspace view do not", async (t) => {
  const page = await openView(t);
  const base = await canvasImage(page);
  assert.notEqual(base, "blank", "the open wheel's instrument is drawn");

  await page.evaluate(() => {
    active().events.forEach((e) => (e.offset = 60));
    renderInstrumentVisual();
  });
  assert.equal(await canvasImage(page), base, "a timing offset does not move a dot");

  const changes = [
    ["a step turned on", () => (active().events[1].on = !active().events[1].on)],
    ["another theme", () => applyTheme("candy")],
    ["the detailed mode", () => tembrelInstrumentView.chooseMode("realista")],
    ["another instrument", () => (active().inst = "cowbell")],
  ];
  let previous = base;
  for (const [what, change] of changes) {
    await page.evaluate(`(${change})(); renderInstrumentVisual();`);
    const image = await canvasImage(page);
    assert.notEqual(image, previous, what);
    previous = image;
  }

  const skipped = await page.evaluate(() => {
    document.body.classList.add("premium-mode");
    const before = tembrelInstrumentView.paints;
    applyTheme("circo");
    renderInstrumentVisual();
    return tembrelInstrumentView.paints - before;
  });
  assert.equal(skipped, 0, "nothing is drawn while the workspace view is shown");
  // The page paints the canvas only while it is in sight, which its observer reports some frames after a change.
  // The test goes on once an observer has seen the hidden canvas, as a loaded machine's slow test steps did: the
  // redraws below then find the canvas out of sight and leave their paint for when it is seen again.
  await canvasOutOfSight(page);

  const paintsBefore = await page.evaluate(() => {
    const before = tembrelInstrumentView.paints;
    document.querySelector("#premiumApp [data-action='classic']").click();
    activeId = null;
    renderInstrumentVisual();
    return before;
  });
  // A paint left for later clears the canvas at once: scrolled to before the page's observer sees it, the canvas
  // shows nothing rather than the instrument of the test's last step.
  assert.equal(await canvasImage(page), "blank", "the canvas out of sight keeps no earlier instrument");
  // The full editor shows from its top, where the canvas is out of sight; it is painted once it is scrolled to.
  await page.evaluate(() => E("wheelEditor").scrollIntoView());
  const seen = await canvasImageOnce(page, "blank", 30000);
  assert.equal(seen.image, "blank", "without an open wheel nothing is drawn; the page showed " + JSON.stringify({ ...seen, paintsBefore }));
});

test("a new playing step repaints only its mark: the canvas then shows what a whole painting shows", async (t) => {
  const page = await openView(t);
  // Each row: the song's step count, then the steps played one after another (a stop as null); every picture
  // the steps leave is set against a whole painting of the same moment.
  const rows = [
    [16, [0, 1, 2, 3, 8, 12, 15, 0, null, 4]],
    [32, [0, 1, 17, 30, 31, 0, null]],
  ];
  const found = await page.evaluate((rows) => {
    const digest = () => {
      const pixels = E("instrument3D").getContext("2d").getImageData(0, 0, 840, 660).data;
      let hash = 0x811c9dc5;
      for (let i = 0; i < pixels.length; i++) hash = Math.imul(hash ^ pixels[i], 16777619) >>> 0;
      return hash.toString(16);
    };
    const at = (step) => {
      playing = step !== null;
      displayStep = step === null ? 0 : step;
    };
    const out = [];
    for (const [count, steps] of rows) {
      changeStepCount(count);
      at(null);
      renderInstrumentVisual();
      const stepped = [];
      const paintsBefore = tembrelInstrumentView.paints;
      for (const step of steps) {
        at(step);
        followInstrumentStep();
        stepped.push(digest());
      }
      const stepPaints = tembrelInstrumentView.paints - paintsBefore;
      steps.forEach((step, i) => {
        at(step);
        renderInstrumentVisual();
        out.push({ count, step, same: digest() === stepped[i] });
      });
      out.push({ count, stepPaints, distinct: new Set(stepped).size });
    }
    return out;
  }, rows);
  for (const row of found) {
    if ("same" in row) assert.equal(row.same, true, `${row.count} steps, step ${row.step}: the picture differs from a whole painting`);
  }
  const counted = found.filter((row) => "stepPaints" in row);
  assert.deepEqual(
    counted.map((row) => [row.count, row.stepPaints]),
    rows.map(([count, steps]) => [count, steps.length])
  );
  // The mark did move: the steps left different pictures.
  for (const row of counted) assert.ok(row.distinct > 3, `${row.count} steps: ${row.distinct} pictures`);
});

test("dragging turns the view; the elevation stops at its limits", async (t) => {
  const page = await openView(t);
  const box = await page.locator("#instrument3D").boundingBox();
  const x = box.x + box.width / 2;
  const y = box.y + box.height / 2;
  const drag = async (dx, dy) => {
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + dx, y + dy, { steps: 4 });
    await page.mouse.up();
    return page.evaluate(() => ({ yaw: tembrelInstrumentView.yaw, elevation: tembrelInstrumentView.elevation }));
  };
  const sideways = await drag(50, 0);
  assert.ok(Math.abs(sideways.yaw - (-0.32 + 50 * 0.008)) < 1e-9, "yaw " + sideways.yaw);
  assert.ok(Math.abs(sideways.elevation - 0.77) < 1e-9);
  assert.equal((await drag(0, -200)).elevation, 0.32);
  const down = await drag(0, 100);
  assert.ok(Math.abs(down.elevation - (0.32 + 100 * 0.004)) < 1e-9, "elevation " + down.elevation);
  assert.equal((await drag(0, 400)).elevation, 1.42);
});
