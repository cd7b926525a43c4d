"use strict";
// The setlist in a musician's session against the real engine: songs stored, opened and opened from
// elsewhere in turn; the engine's song is the one shown and no song's edits land in another song.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { launchBrowser, openPage, showFullEditor } = require("./support/pageRig");
const { engineHostBuilt, startEngineHost } = require("./support/engineHost");

const skip = engineHostBuilt() ? false : "build/bin/tembrel-engine-host is not built (scripts/build builds it)";
let browser = null;
test.before(async () => {
  if (!skip) browser = await launchBrowser();
});
test.after(() => browser && browser.close());

// The full editor on a fresh engine host whose open dialog answers with `file`, as the user's choice would.
async function openWithChosenFile(t, file) {
  const host = startEngineHost();
  const backend = {
    attach: (fn) => host.backend.attach(fn),
    receive(eventId, payload) {
      if (eventId === "tembrelCommand" && payload.command === "open") payload = { ...payload, data: { ...payload.data, path: file } };
      host.backend.receive(eventId, payload);
    },
  };
  const page = await openPage(browser, { backend });
  t.after(async () => {
    await page.close();
    host.stop();
  });
  await page.waitForFunction(() => window.tembrelNative && window.tembrelNative.ready && lanes.length > 0);
  await showFullEditor(page);
  return { host, page };
}

const setlistSongs = (page) => page.evaluate(() => setlist.map((song) => [song.title, song.project.bpm]));

test("a project file opened after a setlist song is stored as a song of its own; the setlist song stays", { skip }, async (t) => {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "setlist-session-"));
  t.after(() => fs.rmSync(folder, { recursive: true, force: true }));
  const file = path.join(folder, "otra.json");
  const { host, page } = await openWithChosenFile(t, file);
  const base = (await host.command("state")).project;
  fs.writeFileSync(file, JSON.stringify({ ...base, songName: "Otra", bpm: 140 }));

  await page.evaluate(() => setSongName("Uno"));
  await page.click("#setlistStore");
  await page.click("#openProject");
  await page.waitForFunction(() => songNameValue() === "Otra");
  assert.equal((await host.command("state")).project.bpm, 140);
  await page.click("#setlistStore");
  assert.deepEqual(await setlistSongs(page), [
    ["Uno", base.bpm],
    ["Otra", 140],
  ]);
  assert.equal(await page.inputValue("#setlistSelect"), await page.evaluate(() => setlist[1].id));
});
