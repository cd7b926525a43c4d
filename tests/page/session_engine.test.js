"use strict";
// A musician's ordinary session across the views, against the real engine: what one view left behind
// (the focus on a control, a song the engine replaced meanwhile) never makes another view show a song
// other than the engine's.
const test = require("node:test");
const assert = require("node:assert/strict");
const { showFullEditor } = require("./support/pageRig");
const { engineTests, openSongFile, storeQuietSection, renderUntil } = require("./support/engineHost");
const { scrollIntoSight } = require("./support/seenControl");

const engine = engineTests(test);
const skip = engine.skip;

const engineSong = async (page, host) => {
  await page.evaluate(() => window.tembrelNative.sync());
  return (await host.command("state")).project;
};

// Unfolds a workspace panel (folds are kept in the browser's storage, shared by the tests of this file).
async function unfold(page, panel) {
  if (await page.$eval(panel, (node) => node.classList.contains("folded"))) await page.click(panel + " > .panelHead .foldButton");
}

// The song playing at 120 BPM (a bar is 2 s), with a section whose first lane is quiet (volume 11);
// resolves with the section's id.
async function playWithQuietSection(page, host) {
  const section = await storeQuietSection(page);
  await page.evaluate(() => {
    setTempo(120);
    return window.tembrelNative.sync();
  });
  await page.evaluate(() => E("play").click());
  await renderUntil(page, host, () => playing);
  return section;
}

// Queues the section while playing: the switch waits for the next bar.
async function queueSection(page, section) {
  await page.evaluate((id) => queueScene(id), section);
  await page.waitForFunction((id) => queuedSceneId === id, section);
}

// Plays past the bar: the engine switches and the page installs the section's song. Should either not happen,
// the failure says where the engine and the page stood.
async function switchLands(page, host) {
  const engineSide = ({ epoch, playing, ppq, bpm, queueApplied, blocks }) => ({ epoch, playing, ppq, bpm, queueApplied, blocks });
  const before = await host.command("state");
  await host.command("host.render", { seconds: 2.5 });
  const after = await host.command("state");
  const where = async () =>
    `\nengine before the bar ${JSON.stringify(engineSide(before))}, after ${JSON.stringify(engineSide(after))}` +
    `\npage ${JSON.stringify(
      await page.evaluate(() => ({
        queuedSceneId,
        playing,
        committedBpm,
        epoch: window.tembrelNative.epoch,
        pending: window.tembrelNative.pending,
        hidden: document.hidden,
        status: document.getElementById("tembrelNativeStatus").textContent,
        toast: document.getElementById("toast").textContent,
      }))
    )}`;
  assert.notEqual(after.queueApplied, before.queueApplied, "the engine has not switched" + (await where()));
  try {
    await page.waitForFunction(() => queuedSceneId === null, null, { timeout: 20000 });
  } catch (error) {
    error.message += await where();
    throw error;
  }
}

test("the workspace's selectors show the song the engine opens while one of them keeps the focus", { skip }, async (t) => {
  const { host, page } = await engine.open(t);
  const original = (await host.command("state")).project;
  assert.equal(original.stepCount, 32);
  await unfold(page, "#pPanel-lufs");
  // [selector the user chose from last, what the opened song holds, what the view must show]
  const cases = [
    ["#pSteps", { stepCount: 16, lanes: original.lanes.map((lane) => ({ ...lane, events: lane.events.slice(0, 16) })) }, "16"],
    ["#pLanguage", { language: "fr" }, "fr"],
    ["#pProfile", { mastering: { profile: "apple", trim: 0, customTarget: -14 } }, "apple"],
  ];
  let song = original;
  for (const [selector, change, shown] of cases) {
    // A selector keeps the focus after the user picks from it, until the next click elsewhere.
    await page.focus(selector);
    const epoch = await page.evaluate(() => window.tembrelNative.epoch);
    song = { ...song, ...change };
    await openSongFile(host, t, song);
    await page.waitForFunction((before) => window.tembrelNative.epoch > before, epoch);
    assert.equal(await page.evaluate(() => document.activeElement.id), selector.slice(1));
    assert.equal(await page.inputValue(selector), shown, selector);
  }
  assert.equal(await page.textContent("#pSeqSteps"), "16 pasos · 1 compás");
});

test("an answer that a section switch made void says so instead of vanishing", { skip }, async (t) => {
  const { host, page } = await engine.open(t);
  await showFullEditor(page);
  const section = await playWithQuietSection(page, host);

  // [button that asks, the answer the user gives]
  const cases = [
    ["#sceneAdd", "Coro 2"],
    ["#rackDeleteAll", null],
  ];
  for (const [button, typed] of cases) {
    const before = (await host.command("state")).project;
    await queueSection(page, section);
    await page.click(button);
    const dialog = page.locator(".tembrel-native-dialog");
    await dialog.waitFor();
    if (typed !== null) await dialog.locator("input").fill(typed);
    // The section switches while the question is open: the answer was given for the song before it.
    await switchLands(page, host);
    await dialog.locator(".tnd-accept").click();
    await dialog.waitFor({ state: "detached" });
    assert.equal(await page.textContent("#toast"), "El proyecto ha cambiado en el motor; vuelve a realizar la acción.", button);
    const after = await engineSong(page, host);
    assert.equal(after.scenes.length, before.scenes.length, button);
    assert.equal(after.lanes.length, before.lanes.length, button);
  }
});

test("a tempo, name or target the user is typing, not yet committed, outlives a section switch in either view", { skip }, async (t) => {
  const { host, page } = await engine.open(t);
  const section = await playWithQuietSection(page, host);
  await unfold(page, "#pPanel-repertoire");

  // [view, field, typed before the switch, typed after it, engine's song member, what the engine then holds]
  const cases = [
    ["workspace", "#premiumBpm", "13", "0", "bpm", 130],
    ["workspace", "#pSongName", "Ensa", "yo", "songName", "Ensayo"],
    ["full editor", "#bpm", "9", "6", "bpm", 96],
    // The loudness target is read from its field at every send: "-1" goes out as -8, the nearest target.
    ["full editor", "#customTarget", "-1", "2", "mastering.customTarget", -12],
  ];
  for (const [view, field, before, after, member, held] of cases) {
    if (view === "full editor" && !(await page.evaluate(() => document.body.classList.contains("legacy-mode")))) await showFullEditor(page);
    if (field === "#customTarget") await page.selectOption("#loudnessProfile", "custom");
    await queueSection(page, section);
    await page.focus(field);
    await page.keyboard.press("Control+A");
    await page.keyboard.type(before);
    // Whatever the page sends of the half-typed value has reached the engine when the bar comes.
    await page.evaluate(() => window.tembrelNative.sync());
    await switchLands(page, host);
    await page.keyboard.type(after);
    await page.keyboard.press("Enter");
    const song = await engineSong(page, host);
    assert.equal(member.split(".").reduce((value, key) => value[key], song), held, view + " " + field);
    assert.equal(await page.inputValue(field), String(held), view + " " + field);
  }
});

test("a slider drag that a section switch interrupts edits no lane of the new rack", { skip }, async (t) => {
  const { host, page } = await engine.open(t);
  const section = await playWithQuietSection(page, host);

  // [view, volume slider of the open lane]
  const cases = [
    ["workspace", "#pHw-volume"],
    ["workspace", "#pVolume"],
    ["full editor", "#laneVolume"],
  ];
  for (const [view, slider] of cases) {
    if (view === "full editor" && !(await page.evaluate(() => document.body.classList.contains("legacy-mode")))) await showFullEditor(page);
    // The user holds the fourth lane's volume; the section's first lane is quiet.
    const held = await page.evaluate(() => {
      selectWheel(lanes[3].id);
      return activeId;
    });
    await queueSection(page, section);
    const box = await scrollIntoSight(page, slider);
    const y = box.y + box.height / 2;
    await page.mouse.move(box.x + box.width * 0.8, y);
    await page.mouse.down();
    await page.mouse.move(box.x + box.width * 0.6, y, { steps: 3 });
    // The switch lands mid-drag: the first lane opens.
    await switchLands(page, host);
    assert.notEqual(await page.evaluate(() => activeId), held);
    await page.mouse.move(box.x + box.width * 0.3, y, { steps: 3 });
    await page.mouse.up();
    const song = await engineSong(page, host);
    assert.equal(song.lanes[0].volume, 11, view + " " + slider);
    assert.equal(await page.inputValue(slider), "11", view + " " + slider);
  }
});

test("an edit sent just as a section switch happens is kept; only the rack becomes the section's", { skip }, async (t) => {
  const { host, page } = await engine.open(t);
  const section = await playWithQuietSection(page, host);
  await unfold(page, "#pPanel-repertoire");

  // [view, field, what the user commits, engine's song member, what the engine then holds]
  const cases = [
    ["workspace", "#pSongName", "Coro final", "songName", "Coro final"],
    ["full editor", "#bpm", "96", "bpm", 96],
  ];
  for (const [view, field, typed, member, held] of cases) {
    if (view === "full editor") await showFullEditor(page);
    await queueSection(page, section);
    // The page has not looked at the engine since the switch: its polls are held while the view is hidden.
    await page.evaluate(() => window.tembrelNative.setVisible(false));
    await host.command("host.render", { seconds: 2.5 });
    await page.fill(field, typed);
    await page.press(field, "Enter");
    await page.evaluate(() => window.tembrelNative.setVisible(true));
    await page.waitForFunction(() => queuedSceneId === null);
    const song = await engineSong(page, host);
    assert.equal(song[member], held, view + " " + field);
    assert.equal(song.lanes[0].volume, 11, view + ": the section's rack");
    assert.equal(song.currentSceneId, section);
    assert.equal(await page.inputValue(field), String(held), view + " " + field);
  }
});

test("a lane added after an undo takes an id that no section's stored rack holds", { skip }, async (t) => {
  const { host, page } = await engine.open(t);
  await showFullEditor(page);
  // The fourth lane is copied, the mix with the copy is stored in the section, the copy is undone and
  // another lane is copied in its place.
  await page.evaluate(() => selectWheel(lanes[3].id));
  await page.click("#duplicate");
  await page.click("#sceneCapture");
  await page.keyboard.press("Control+Z");
  await page.evaluate(() => selectWheel(lanes[0].id));
  await page.click("#duplicate");

  const song = await engineSong(page, host);
  const stored = song.scenes.find((scene) => scene.id === song.currentSceneId).stamp.lanes;
  const copy = song.lanes[song.lanes.length - 1];
  assert.equal(copy.inst, song.lanes[0].inst);
  // The engine follows a lane's sound by its id: the new copy is none of the section's lanes.
  const sameId = stored.find((lane) => lane.id === copy.id);
  assert.equal(sameId, undefined, `lane ${copy.id} is ${copy.inst} in the song and ${sameId && sameId.inst} in the section`);
  assert.equal(new Set(song.lanes.map((lane) => lane.id)).size, song.lanes.length);
});
