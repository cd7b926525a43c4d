"use strict";
// A musician's ordinary session across the views, against the real engine: what one view left behind
// (the focus on a control, a song the engine replaced meanwhile) never makes another view show a song
// other than the engine's.
const test = require("node:test");
const assert = require("node:assert/strict");
const { engineTests, openSongFile } = require("./support/engineHost");

const engine = engineTests(test);
const skip = engine.skip;

test("the workspace's selectors show the song the engine opens while one of them keeps the focus", { skip }, async (t) => {
  const { host, page } = await engine.open(t);
  const original = (await host.command("state")).project;
  assert.equal(original.stepCount, 32);
  await page.click("#pPanel-lufs > .panelHead .foldButton");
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
