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

  // A folder as users bring them: sounds beside other files, subfolders with more sounds. Its path is typed, so it
  // is plain ASCII: xdotool types other characters through a key it remaps for the moment, which a loaded machine
  // was seen to drop ("percusión" arrived as "percusin").
  const folder = path.join(program.home, "Muestras de percusion");
  for (const sub of ["toms", "platos"]) fs.mkdirSync(path.join(folder, sub), { recursive: true });
  const sounds = ["kick_01.wav", "snare_02.wav", path.join("toms", "floor-tom_03.wav"), path.join("platos", "ride_04.wav")];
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
  // The chooser is the helper's new window with a title; GTK maps helper windows of its own before it.
  let chooser = null;
  let title = "";
  for (let waited = 0; !chooser && waited < 15000; waited += 100) {
    for (const id of program.x.windowsOf(helper).filter((w) => !before.has(w))) {
      title = program.x.tryRun("xdotool", "getwindowname", id).trim();
      if (title) {
        chooser = id;
        break;
      }
    }
    if (!chooser) await sleep(100);
  }
  assert.ok(chooser, "no chooser opened");
  program.x.run("xdotool", "windowactivate", "--sync", chooser);
  let active = "";
  for (let waited = 0; active !== chooser && waited < 10000; waited += 100) {
    await sleep(100);
    active = program.x.tryRun("xdotool", "getactivewindow").trim();
  }
  assert.equal(active, chooser, `the chooser "${title}" never had the focus`);
  await sleep(500);
  program.x.screenshot(chooser, path.join(path.dirname(program.shot("folder-import-program")), "folder-import-chooser.png"));
  program.key("ctrl+l");
  await sleep(300);
  program.x.run("xdotool", "type", "--delay", "5", folder);
  // GTK completes a typed folder inline with a "/", selected, once it has listed the folder above; Return would
  // take the completion instead of the folder. Delete drops it, a second time for a completion that came late (a
  // Delete at the end of the text removes nothing, and GTK completes only what is typed).
  for (let i = 0; i < 2; i++) {
    await sleep(1000);
    program.key("Delete");
  }
  await sleep(300);
  program.key("Return");

  const shownText = `document.getElementById("slStatus").textContent`;
  await program.waitFor(`${shownText}.startsWith("✓ 4 muestra(s) importadas")`, `import of the folder (chooser "${title}")`, 30000, shownText);
  assert.equal(program.x.windowsOf(helper).includes(chooser), false, "the chooser stayed open");

  const names = (list) => list.map((e) => e.name).sort();
  const expected = ["floor-tom_03.wav", "kick_01.wav", "ride_04.wav", "snare_02.wav"];
  assert.deepEqual(names(await program.engine("bankList")), expected, "the engine's bank");
  const rows = await program.page.evaluate(`[...document.querySelectorAll("#slList .tmSoundRow .tmSoundName strong")].map((n) => n.textContent).sort()`);
  assert.deepEqual(rows, expected, "the library's rows");
  assert.deepEqual(program.consoleErrors(), []);
});
