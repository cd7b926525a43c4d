"use strict";
// The mixer strips against a scripted engine: what a strip shows, and its edits reaching the song document.
const test = require("node:test");
const assert = require("node:assert/strict");
const { launchBrowser, openPage, showFullEditor } = require("./support/pageRig");
const { scriptedEngine, webProject, connected, settled } = require("./support/scriptedEngine");

let browser;
test.before(async () => {
  browser = await launchBrowser();
});
test.after(() => browser.close());

test("mixer strips show each lane as text and their edits reach the engine's document", async (t) => {
  const project = webProject(["kick", "guira", "tom"]);
  project.lanes[1].genre = "<img id=evilStrip src=x>";
  project.lanes[1].audioBus = "master";
  project.lanes[2].eq = { enabled: false };
  const engine = scriptedEngine({ project });
  const page = await openPage(browser, { backend: engine.backend });
  t.after(() => page.close());
  await connected(page);
  await showFullEditor(page);

  const strips = page.locator("#mixerStrips .mixerStrip");
  assert.deepEqual(await strips.locator(".stripStyle, .stripProcessing").allTextContents(), [
    "Pop · Radio · Bus Batería",
    "EQ ON · COMP ON",
    "<img id=evilStrip src=x> · Master",
    "EQ ON · COMP ON",
    "Pop · Radio · Bus Batería",
    "EQ OFF · COMP ON",
  ]);
  assert.equal(await page.locator("#evilStrip").count(), 0);
  assert.equal(await strips.nth(1).locator("input").getAttribute("aria-label"), "Volumen de " + (await page.evaluate(() => instruments.guira.name)));

  // The buttons and the slider do not open the lane; the strip does, by click or by Enter.
  await strips.nth(2).locator(".stripMute").click();
  await strips.nth(1).locator(".stripSolo").click();
  await strips.nth(1).locator("input").fill("33");
  assert.equal(await page.evaluate(() => activeId), 1);
  assert.equal(await strips.nth(2).locator(".stripMute").textContent(), "🔇");
  await settled(engine);
  assert.deepEqual(
    engine.project.lanes.map((lane) => [lane.mute, lane.solo, lane.volume]),
    [
      [false, false, 80],
      [false, true, 33],
      [true, false, 80],
    ]
  );

  await strips.nth(2).click();
  assert.equal(await page.evaluate(() => activeId), 3);
  await strips.nth(1).focus();
  await page.keyboard.press("Enter");
  assert.equal(await page.evaluate(() => activeId), 2);
  assert.equal(await page.locator("#mixerStrips .mixerStrip.open").getAttribute("data-lane-id"), "2");
});
