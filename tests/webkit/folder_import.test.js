"use strict";
// "▤ Importar una carpeta de WAV" in the program: the desktop's folder chooser opens, the folder is chosen with
// the keyboard as a user does (its path typed, Return), and the folder's sound files, those of its subfolders
// too, land in the sound library and in the engine's sample bank.
// Run alone: node --test tests/webkit/folder_import.test.js
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { startProgram, skipWithoutProgram } = require("./support/program");
const { sleep } = require("./support/inspector");
const { thumpWav } = require("../page/support/grooveWav");

test("a folder chosen in the folder chooser lands in the library and the engine's bank", { skip: skipWithoutProgram(), timeout: 240000 }, async (t) => {
  const program = await startProgram(t);

  // A folder as users bring them: sounds beside other files, a subfolder with more sounds.
  const folder = path.join(program.home, "Muestras de percusión");
  fs.mkdirSync(path.join(folder, "toms"), { recursive: true });
  const sounds = ["kick_01.wav", "snare_02.wav", path.join("toms", "floor-tom_03.wav")];
  for (const name of sounds) fs.writeFileSync(path.join(folder, name), thumpWav(6000, 44100));
  fs.writeFileSync(path.join(folder, "léeme.txt"), "notas del banco\n");

  await program.page.evaluate(`(() => {
    window.tembrelOpenSoundLibrary(activeId);
    const all = document.getElementById("slShowAll");
    all.checked = true;
    all.dispatchEvent(new Event("change"));
  })()`);
  await program.waitFor(`!document.getElementById("tmSoundBrowser").classList.contains("tmSoundHidden")`, "sound library");

  const helper = program.helperPid();
  const before = new Set(program.x.windowsOf(helper));
  const button = await program.centreOf("#slFolderButton");
  await program.click(button.x, button.y);
  let chooser = null;
  for (let waited = 0; !chooser && waited < 15000; waited += 100) {
    chooser = program.x.windowsOf(helper).find((id) => !before.has(id)) || null;
    if (!chooser) await sleep(100);
  }
  assert.ok(chooser, "no chooser opened");
  const title = program.x.tryRun("xdotool", "getwindowname", chooser);
  program.x.run("xdotool", "windowactivate", "--sync", chooser);
  await sleep(500);
  program.x.screenshot(chooser, path.join(path.dirname(program.shot("folder-import-program")), "folder-import-chooser.png"));
  program.key("ctrl+l");
  await sleep(300);
  program.x.run("xdotool", "type", "--delay", "5", folder);
  await sleep(500);
  // GTK completes a typed folder inline with the only folder inside it ("toms"), selected; Delete drops it.
  program.key("Delete");
  await sleep(200);
  program.key("Return");

  const shownText = `document.getElementById("slStatus").textContent`;
  await program.waitFor(`${shownText}.startsWith("✓ 3 muestra(s) importadas")`, `import of the folder (chooser "${title}")`, 30000, shownText);
  assert.equal(program.x.windowsOf(helper).includes(chooser), false, "the chooser stayed open");

  const names = (list) => list.map((e) => e.name).sort();
  const expected = ["floor-tom_03.wav", "kick_01.wav", "snare_02.wav"];
  assert.deepEqual(names(await program.engine("bankList")), expected, "the engine's bank");
  const rows = await program.page.evaluate(`[...document.querySelectorAll("#slList .tmSoundRow .tmSoundName strong")].map((n) => n.textContent).sort()`);
  assert.deepEqual(rows, expected, "the library's rows");
  assert.deepEqual(program.consoleErrors(), []);
});
