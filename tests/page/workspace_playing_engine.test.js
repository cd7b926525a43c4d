"use strict";
// The workspace while the song plays, against the real engine: the rack's needle and level show the active
// lane's hit at the step the engine plays; the needle and the cells rest while out of sight and show the engine's
// step as they come back into sight.
const test = require("node:test");
const assert = require("node:assert/strict");
const { engineTests, renderUntil } = require("./support/engineHost");

const engine = engineTests(test);
const skip = engine.skip;

// At 120 BPM a sixteenth lasts 0.125 s.
const SIXTEENTH = 0.125;
const REST_ANGLE = -50;
const FULL_HIT_ANGLE = 45;

// Whether the needle's canvas shows the needle at `angle` degrees (0 upwards, clockwise): red around a point at
// three quarters of its length, and not on the other angle's line.
async function needleShows(page, angle) {
  return page.evaluate((angle) => {
    const canvas = document.getElementById("pNeedle");
    const g = canvas.getContext("2d");
    const red = (degrees) => {
      const turn = (degrees * Math.PI) / 180;
      const x = ((45 + 19.5 * Math.sin(turn)) * canvas.width) / 90;
      const y = ((48 - 19.5 * Math.cos(turn)) * canvas.height) / 50;
      const data = g.getImageData(Math.round(x) - 1, Math.round(y) - 1, 3, 3).data;
      for (let i = 0; i < data.length; i += 4) if (data[i + 3] > 160 && data[i] > 120 && data[i + 1] < 90) return true;
      return false;
    };
    const other = angle === -50 ? 45 : -50;
    return red(angle) && !red(other);
  }, angle);
}

// Runs the engine into the middle of the next step for which `wanted(step)` holds and waits until the page
// shows that step; resolves with it.
async function playInto(page, host, wanted) {
  const steps = await page.evaluate(() => stepCount);
  const { ppq } = await host.command("state");
  const now = ppq * 4;
  let step = Math.floor(now) + 1;
  while (!wanted(step % steps)) step++;
  await host.command("host.render", { seconds: (step + 0.5 - now) * SIXTEENTH });
  await page.waitForFunction((shown) => displayStep === shown, step % steps);
  return step % steps;
}

// Whether `check` comes true within ten seconds (the needle swings over a few frames).
async function soon(check) {
  for (const until = Date.now() + 10000; Date.now() < until; await new Promise((resolve) => setTimeout(resolve, 50))) if (await check()) return true;
  return check();
}

async function settleFrames(page) {
  await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(resolve, 250)))));
}

const currentCells = (page) =>
  page.evaluate(() => [...document.querySelectorAll("#premiumApp .seqCell.current")].map((cell) => Number(cell.dataset.step)));

test("the rack's needle and level show the active lane's hits as the engine plays them; out of sight the needle and the cells rest and catch up as they come back", { skip }, async (t) => {
  const { host, page } = await engine.open(t);
  // The active lane hits at full strength on every fourth step and nowhere else.
  await page.evaluate(() => {
    const lane = active();
    lane.mute = false;
    lane.events.forEach((event, i) => {
      event.on = i % 4 === 0;
      event.vel = 127;
    });
    setTempo(120);
    render();
    return window.tembrelNative.sync();
  });
  await page.evaluate(() => document.getElementById("play").click());
  await renderUntil(page, host, () => playing);
  await page.evaluate(() => document.getElementById("pNeedle").scrollIntoView({ block: "center" }));

  // [the steps to land in, the needle's angle, the level's size]
  const cases = [
    [(step) => step % 4 === 0, FULL_HIT_ANGLE, "100% 100%"],
    [(step) => step % 4 === 2, REST_ANGLE, "0% 100%"],
  ];
  for (const [wanted, angle, level] of cases) {
    const step = await playInto(page, host, wanted);
    assert.ok(await soon(() => needleShows(page, angle)), `step ${step}: the needle at ${angle}°`);
    assert.equal(await page.evaluate(() => document.getElementById("pRackLevel").style.backgroundSize), level, `step ${step}: the level`);
  }

  // Out of sight (a low window scrolled to its top) the needle and the cells stay as they were.
  await page.setViewportSize({ width: 1440, height: 240 });
  await page.evaluate(() => window.scrollTo(0, 0));
  const outOfSight = () =>
    page.evaluate(() => ["pNeedle", "pSeqRows"].every((id) => document.getElementById(id).getBoundingClientRect().top > innerHeight));
  assert.ok(await outOfSight(), "the rack lies below the window");
  await settleFrames(page);
  const cellsBefore = await currentCells(page);
  const hit = await playInto(page, host, (step) => step % 4 === 0);
  await settleFrames(page);
  assert.ok(await needleShows(page, REST_ANGLE), "the needle out of sight stayed at rest");
  assert.deepEqual(await currentCells(page), cellsBefore, "the cells out of sight stayed");

  // Back in sight, each shows what the engine plays.
  await page.evaluate(() => document.getElementById("pNeedle").scrollIntoView({ block: "start" }));
  await page.waitForFunction(() => document.getElementById("pNeedle").getBoundingClientRect().top < innerHeight);
  await settleFrames(page);
  assert.ok(await soon(() => needleShows(page, FULL_HIT_ANGLE)), `step ${hit}: the needle shows the hit as it comes back`);
  await page.evaluate(() => document.getElementById("pSeqRows").scrollIntoView({ block: "start" }));
  await page.waitForFunction(
    (step) => {
      const cells = [...document.querySelectorAll("#premiumApp .seqCell.current")];
      return cells.length > 0 && cells.every((cell) => Number(cell.dataset.step) === step);
    },
    hit
  );
});
