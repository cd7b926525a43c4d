"use strict";
// The setlist in a musician's session against the real engine: songs stored, opened and opened from
// elsewhere in turn; the engine's song is the one shown and no song's edits land in another song.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { showFullEditor } = require("./support/pageRig");
const { engineTests } = require("./support/engineHost");

const engine = engineTests(test);
const skip = engine.skip;

// The full editor on a fresh engine host whose open dialog answers with `file`, as the user's choice would.
async function openWithChosenFile(t, file) {
  const rewrite = (command) => (command.command === "open" ? { ...command, data: { ...command.data, path: file } } : command);
  const { host, page } = await engine.open(t, { rewrite });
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
