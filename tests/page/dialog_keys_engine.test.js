"use strict";
// The page's questions answered from the keyboard, against the real engine: Enter answers for the control it
// is on. On "Cancelar" it cancels and nothing the question was about changes, in the engine's song, the
// engine's sample bank or the page's own stores; on the field or "Aceptar" it accepts.
const test = require("node:test");
const assert = require("node:assert/strict");
const { showFullEditor } = require("./support/pageRig");
const { engineTests } = require("./support/engineHost");
const { thumpWav } = require("./support/grooveWav");

const engine = engineTests(test);
const skip = engine.skip;

const engineSong = async (host) => (await host.command("state")).project;
const sync = (page) => page.evaluate(() => window.tembrelNative.sync());

// Keys from the control a question starts on (the field, else "Aceptar") to Enter on "Cancelar", on the field,
// on "Aceptar" reached with Tab, and on "Aceptar" where the focus starts.
const ON_CANCEL_FROM_FIELD = ["Tab", "Enter"];
const ON_CANCEL_FROM_ACCEPT = ["Shift+Tab", "Enter"];
const ON_FIELD = ["Enter"];
const ON_ACCEPT_FROM_FIELD = ["Tab", "Tab", "Enter"];
const ON_ACCEPT = ["Enter"];

test("Enter on a focused \"Cancelar\" cancels every question; on the field or \"Aceptar\" it accepts", { skip }, async (t) => {
  const { host, page } = await engine.open(t);

  // A sample in the analyser's local bank and one in the engine's bank, each with a "×" that asks first.
  await page.click("#pAiNav");
  await page.setInputFiles("#aiBankFiles", { name: "golpe.wav", mimeType: "audio/wav", buffer: thumpWav() });
  await page.waitForSelector("#aiBankList .aiBankEntry:has-text('golpe.wav')");
  const laneId = await page.evaluate(() => lanes.find((lane) => lane.inst === "kick").id);
  await page.evaluate((id) => window.tembrelOpenSoundLibrary(id), laneId);
  await page.setInputFiles("#slFiles", { name: "bombo_sala.wav", mimeType: "audio/wav", buffer: thumpWav() });
  await page.waitForSelector("#slList [data-sl-action='delete']");
  await page.keyboard.press("Escape");

  const inEngineBank = async () => (await host.command("bankList")).some((entry) => entry.name === "bombo_sala.wav");
  // [question, view, how it is asked, the text typed into its field, keys that cancel, keys that accept,
  // whether its change is there]
  const questions = [
    [
      "\"×\" in Samples + análisis",
      "workspace",
      () => page.click("#aiBankList .aiBankEntry:has-text('golpe.wav') [data-ai='delete']"),
      null,
      ON_CANCEL_FROM_ACCEPT,
      ON_ACCEPT,
      () => page.evaluate(async () => !(await tembrelLocalBank.all("samples")).some((entry) => entry.name === "golpe.wav")),
    ],
    [
      "\"×\" in the sound library",
      "workspace",
      async () => {
        await page.evaluate((id) => window.tembrelOpenSoundLibrary(id), laneId);
        await page.click("#slList [data-sl-action='delete']");
      },
      null,
      ON_CANCEL_FROM_ACCEPT,
      ON_ACCEPT,
      async () => !(await inEngineBank()),
    ],
    [
      "＋ Añadir sección",
      "full editor",
      () => page.click("#sceneAdd"),
      "Puente",
      ON_CANCEL_FROM_FIELD,
      ON_ACCEPT_FROM_FIELD,
      async () => (await engineSong(host)).scenes.some((scene) => scene.name === "Puente"),
    ],
    [
      "＋ Nueva canción",
      "full editor",
      () => page.click("#setlistNew"),
      "Cumbia nueva",
      ON_CANCEL_FROM_FIELD,
      ON_FIELD,
      async () =>
        (await engineSong(host)).songName === "Cumbia nueva" && (await page.evaluate(() => setlist.some((song) => song.title === "Cumbia nueva"))),
    ],
    [
      "✕ Vaciar todo el rack",
      "full editor",
      () => page.click("#rackDeleteAll"),
      null,
      ON_CANCEL_FROM_ACCEPT,
      ON_ACCEPT,
      async () => (await engineSong(host)).lanes.length === 0,
    ],
  ];

  const dialog = page.locator(".tembrel-native-dialog");
  async function answer(ask, typed, keys) {
    await ask();
    await dialog.waitFor();
    if (typed) await page.keyboard.type(typed);
    for (const key of keys) await page.keyboard.press(key);
    await dialog.waitFor({ state: "detached" });
    await sync(page);
  }

  for (const [name, view, ask, typed, cancelKeys, acceptKeys, changed] of questions) {
    if (view === "full editor" && !(await page.evaluate(() => document.body.classList.contains("legacy-mode")))) await showFullEditor(page);
    assert.equal(await changed(), false, name + ": before");
    await answer(ask, typed, cancelKeys);
    assert.equal(await changed(), false, name + ": " + cancelKeys.join(" "));
    await answer(ask, typed, acceptKeys);
    assert.equal(await changed(), true, name + ": " + acceptKeys.join(" "));
    // The sound library stays open after its question.
    if (await page.evaluate(() => !document.getElementById("tmSoundBrowser").classList.contains("tmSoundHidden")))
      await page.keyboard.press("Escape");
  }
});
