"use strict";
// A file action whose dialog stays open longer than the page waits for a reply, on the real engine: the test holds
// the request as the editor's open dialog would, tells the page what the editor tells it, moves the page's clock
// past the wait, and then lets the engine carry the action out. The page shows the action as it ended.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { launchBrowser, openPage, showFullEditor } = require("./support/pageRig");
const { engineHostBuilt, startEngineHost } = require("./support/engineHost");

const skip = engineHostBuilt() ? false : "build/bin/tembrel-engine-host is not built (scripts/build builds it)";
const WAIT_MS = 300000;
const TIMED_OUT = "Motor nativo: El motor JUCE no ha confirmado la acción: save";

test("a file dialog left open past the page's wait ends as the action ended", { skip }, async (t) => {
  // A browser of its own: the test moves the page's clock.
  const own = await launchBrowser();
  t.after(() => own.close());
  await own.context.clock.install();
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "dialog-wait-"));
  t.after(() => fs.rmSync(folder, { recursive: true, force: true }));

  const host = startEngineHost();
  const held = [];
  let toPage = null;
  // The editor's dialog: a "save" stays with the test until it is answered.
  const backend = {
    attach(send) {
      toPage = send;
      host.backend.attach(send);
    },
    receive(eventId, payload) {
      if (eventId === "tembrelCommand" && payload.command === "save") held.push(payload);
      else host.backend.receive(eventId, payload);
    },
  };
  const page = await openPage(own, { backend });
  t.after(async () => {
    await page.close();
    host.stop();
  });
  await page.waitForFunction(() => window.tembrelNative && window.tembrelNative.ready);
  await showFullEditor(page);
  const bar = () => page.evaluate(() => ({ text: E("tembrelNativeStatus").textContent, error: E("tembrelNativeStatus").dataset.error === "true" }));

  const cases = [
    { what: "saved after the dialog was open past the wait", file: "a.json", told: true, saved: true },
    {
      what: "a write that failed after the dialog was open past the wait",
      file: path.join("missing", "b.json"),
      told: true,
      saved: false,
      shows: `Motor nativo: No se pudo completar la operación: no se pudo escribir «b.json» en ${path.join(folder, "missing")}: ` +
        "la carpeta no existe; no se ha creado ningún archivo",
    },
    // An editor that said nothing of its dialog: the wait ends first, and the late success replaces its failure.
    { what: "saved after the wait ran out", file: "c.json", told: false, saved: true },
  ];
  for (const c of cases) {
    await page.evaluate(() => (E("toast").textContent = ""));
    await page.click("#save");
    for (let tries = 0; !held.length; tries++) {
      assert.ok(tries < 3000, "the page sent no save");
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
    const request = held.pop();
    if (c.told) toPage("tembrelFileDialog", { id: request.id, open: true });
    // The link rests meanwhile (as while the window is minimised), so only the save waits through the jump.
    await page.evaluate(() => window.tembrelNative.setVisible(false));
    await page.waitForFunction(() => window.tembrelNative.pending === 1);
    await own.context.clock.fastForward(WAIT_MS + 1000);
    await page.evaluate(() => window.tembrelNative.setVisible(true));
    if (c.told) {
      assert.equal(await page.evaluate(() => window.tembrelNative.pending > 0), true, c.what);
      assert.notEqual((await bar()).text, TIMED_OUT, c.what);
      toPage("tembrelFileDialog", { id: request.id, open: false });
    } else {
      await page.waitForFunction((text) => E("tembrelNativeStatus").textContent === text, TIMED_OUT);
    }

    const target = path.join(folder, c.file);
    host.backend.receive("tembrelCommand", { ...request, data: { path: target } });
    if (c.saved) {
      await page.waitForFunction(() => E("toast").textContent === "Proyecto guardado por el motor JUCE");
      await page.waitForFunction(() => E("tembrelNativeStatus").dataset.error !== "true");
      const written = JSON.parse(fs.readFileSync(target, "utf8"));
      assert.deepEqual(written.project.lanes, (await host.command("state")).project.lanes, c.what);
    } else {
      await page.waitForFunction((text) => E("tembrelNativeStatus").textContent === text, c.shows);
      assert.equal((await bar()).error, true, c.what);
      assert.equal(await page.textContent("#toast"), "", c.what);
    }
  }
});
