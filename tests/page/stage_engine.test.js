"use strict";
// Stage mode against the real engine: what it counts down to is where the engine switches, its buttons keep
// the keyboard on the stage, and leaving it puts the focus back where the user opened it.
const test = require("node:test");
const assert = require("node:assert/strict");
const { engineTests, storeQuietSection, renderUntil } = require("./support/engineHost");

const engine = engineTests(test);
const skip = engine.skip;

// At 120 BPM a sixteenth lasts 0.125 s.
const SIXTEENTH = 0.125;

// The stage's countdown once the page shows the engine's position: [sixteenths to the switch, engine state].
async function countdown(page, host) {
  const state = await host.command("state");
  await page.waitForFunction((step) => absoluteStep === step, Math.floor(state.ppq * 4));
  const text = await page.textContent("#stageQueue");
  const match = /^Cambio preparado en (\d+) semicorcheas$/.exec(text);
  assert.ok(match, text);
  return [Number(match[1]), state];
}

// A song playing at 120 BPM on the stage, started with the stage's own button, with a section whose first lane
// is quiet (volume 11); resolves with the section's id too.
async function playOnStage(t) {
  const { host, page } = await engine.open(t);
  const section = await storeQuietSection(page);
  await page.evaluate(() => {
    setTempo(120);
    return window.tembrelNative.sync();
  });
  await page.locator("#premiumApp .toolbar [data-action='stage']").click();
  await page.click("#stagePlay");
  await renderUntil(page, host, () => playing);
  return { host, page, section };
}

test("the stage counts down to the sixteenth at which the engine switches, also when the quantisation changes while the switch waits", { skip }, async (t) => {
  const { host, page, section } = await playOnStage(t);

  // [quantisation when the section is queued, quantisation chosen while the switch waits, whether the page
  // last looked at the engine a bar earlier]
  const cases = [
    ["bar", "bar", false],
    ["two", "two", false],
    ["bar", "two", false],
    ["two", "bar", false],
    ["bar", "bar", true],
  ];
  for (const [queued, chosen, behind] of cases) {
    // Into the fourth sixteenth of a two-bar span: the next bar and the next two bars are different sixteenths.
    const { ppq } = await host.command("state");
    await host.command("host.render", { seconds: ((3.5 - ((ppq * 4) % 32) + 32) % 32) * SIXTEENTH });
    await page.evaluate((quant) => setSceneQuant(quant), queued);
    // A hidden view does not look at the engine.
    if (behind) {
      await page.evaluate(() => window.tembrelNative.setVisible(false));
      await host.command("host.render", { seconds: 16 * SIXTEENTH });
    }
    await page.evaluate((id) => queueScene(id), section);
    await page.waitForFunction((id) => queuedSceneId === id, section);
    if (behind) await page.evaluate(() => window.tembrelNative.setVisible(true));
    await page.evaluate((quant) => setSceneQuant(quant), chosen);
    const [left, state] = await countdown(page, host);
    // Up to the counted sixteenth the engine has not switched; just past it, it has.
    const label = `${queued} → ${chosen}${behind ? ", page behind" : ""}`;
    const seconds = ((Math.floor(state.ppq * 4) + left) / 4 - state.ppq) * 4 * SIXTEENTH;
    assert.ok(seconds > 0.03, `${label}: the countdown reads ${left} while the switch still waits`);
    await host.command("host.render", { seconds: seconds - 0.03 });
    assert.equal((await host.command("state")).queueApplied, state.queueApplied, `${label}: switched before the countdown's end`);
    await host.command("host.render", { seconds: 0.06 });
    assert.notEqual((await host.command("state")).queueApplied, state.queueApplied, `${label}: no switch at the countdown's end`);
    await page.waitForFunction(() => queuedSceneId === null);
  }
});

test("leaving stage mode gives the focus back to the button that opened it, in either view", { skip }, async (t) => {
  const { page } = await engine.open(t);
  // [view, the button that opens stage mode, how the user leaves it]
  const cases = [
    ["workspace", "#premiumApp .toolbar [data-action='stage']", "Escape"],
    ["workspace", "#premiumApp .toolbar [data-action='stage']", "#stageClose"],
    ["full editor", "#stageToggle", "Escape"],
  ];
  for (const [view, opener, leave] of cases) {
    if (view === "full editor") await page.click("#premiumApp [data-action='classic']");
    await page.focus(opener);
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => stageIsOpen());
    if (leave === "Escape") await page.keyboard.press("Escape");
    else await page.click(leave);
    assert.equal(await page.evaluate(() => stageIsOpen()), false);
    assert.equal(await page.evaluate((selector) => document.activeElement === document.querySelector(selector), opener), true, `${view}, ${leave}`);
  }
});

test("a stage button pressed from the keyboard keeps the focus while the stage is drawn anew", { skip }, async (t) => {
  const { host, page, section } = await playOnStage(t);
  const focusedOn = (selector) => page.evaluate((s) => document.activeElement === document.querySelector(s), selector);

  // The first lane's button, pressed twice: muted, then sounding again.
  const laneButton = '#stageLanes [data-lane-id="1"]';
  await page.focus(laneButton);
  for (const muted of [true, false]) {
    await page.keyboard.press("Enter");
    await page.evaluate(() => window.tembrelNative.sync());
    assert.equal((await host.command("state")).project.lanes[0].mute, muted);
    assert.equal(await focusedOn(laneButton), true, `lane button after ${muted ? "muting" : "unmuting"}`);
  }

  // The section's button: queued, then switched by the engine at the bar.
  const sceneButton = `#stageScenes [data-scene-id="${section}"]`;
  await page.focus(sceneButton);
  await page.keyboard.press("Enter");
  await page.waitForFunction((id) => queuedSceneId === id, section);
  assert.equal(await focusedOn(sceneButton), true, "section button once queued");
  await host.command("host.render", { seconds: 2.5 });
  await page.waitForFunction(() => queuedSceneId === null);
  assert.equal((await host.command("state")).project.lanes[0].volume, 11);
  assert.equal(await focusedOn(sceneButton), true, "section button after the switch");
});

test("Tab and Shift+Tab go round stage mode's buttons and never reach the controls behind it", { skip }, async (t) => {
  const { page } = await engine.open(t);
  await page.locator("#premiumApp .toolbar [data-action='stage']").click();
  const stops = await page.$$eval("#stageOverlay button", (buttons) => buttons.filter((button) => !button.disabled).length);
  const onStage = () => page.evaluate(() => document.getElementById("stageOverlay").contains(document.activeElement));
  for (const key of ["Tab", "Shift+Tab"]) {
    for (let press = 0; press < stops + 2; press++) {
      await page.keyboard.press(key);
      assert.equal(await onStage(), true, `${key} ${press + 1}`);
    }
  }
  // Backwards from the first button comes the last one.
  await page.focus("#stageClose");
  await page.keyboard.press("Shift+Tab");
  assert.equal(await page.evaluate(() => document.activeElement === document.querySelector("#stageLanes button:last-child")), true);
});

test("the workspace's playing marks rest under the stage and show the engine's step as it closes", { skip }, async (t) => {
  const { host, page } = await playOnStage(t);
  // The cells lie in sight under the stage (out of sight they rest anyway).
  await page.evaluate(() => document.getElementById("pSeqRows").scrollIntoView({ block: "center" }));
  const marks = () =>
    page.evaluate(() => ({
      step: displayStep,
      cells: [...document.querySelectorAll("#premiumApp .seqCell.current")].map((cell) => Number(cell.dataset.step)),
    }));
  const before = await marks();
  await host.command("host.render", { seconds: 5 * SIXTEENTH });
  await page.waitForFunction((step) => displayStep !== step, before.step);
  assert.deepEqual((await marks()).cells, before.cells, "the marks under the stage stayed");

  await page.click("#stageClose");
  await page.waitForFunction(() => {
    const cells = [...document.querySelectorAll("#premiumApp .seqCell.current")];
    return cells.length > 0 && cells.every((cell) => Number(cell.dataset.step) === displayStep);
  });
  const after = await marks();
  assert.notDeepEqual(after.cells, before.cells);
  assert.ok(after.cells.every((step) => step === after.step), JSON.stringify(after));
});
