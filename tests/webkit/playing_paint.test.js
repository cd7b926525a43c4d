"use strict";
// What WebKit repaints while the song plays, view by view, read from its own timeline (the remote inspector's
// Timeline domain). WebKit paints this page in software; a frame in which two boxes need laying out (a text or a
// transform changed in each) lays out the whole page and at times repaints all of the window, and a step that
// changes things far apart in one frame repaints the box around them. What moves at every step stays in small
// areas, drawn or laid out one box a frame: in every view the user plays in (support/views.js) no paint record
// while playing may cover more than half of the page's view. Screenshots: build/webkit-lane/playing-<view>.png.
// Run alone: node --test tests/webkit/playing_paint.test.js
const test = require("node:test");
const assert = require("node:assert/strict");
const { startProgram, skipWithoutProgram } = require("./support/program");
const { sleep } = require("./support/inspector");
const { BACK_TO_WORKSPACE, PLAYING_VIEWS, SCROLLBARS_FADED_MS } = require("./support/views");

const RECORD_MS = 3000;

// The rectangles of every paint record in a timeline record and its children: { w, h } of the clip's bounds.
function paintsOf(record, out = []) {
  if (record.type === "Paint" && record.data && Array.isArray(record.data.clip)) {
    const q = record.data.clip;
    const xs = [q[0], q[2], q[4], q[6]];
    const ys = [q[1], q[3], q[5], q[7]];
    out.push({ w: Math.round(Math.max(...xs) - Math.min(...xs)), h: Math.round(Math.max(...ys) - Math.min(...ys)) });
  }
  for (const child of record.children || []) paintsOf(child, out);
  return out;
}

test("while the song plays, no view repaints more than half of the window at a time", { skip: skipWithoutProgram(), timeout: 480000 }, async (t) => {
  const program = await startProgram(t);
  const page = program.page;
  await program.waitFor(`document.getElementById("tembrelNativeStatus").textContent.startsWith("JUCE conectado")`, "telemetry line", 30000);
  await page.evaluate(`document.getElementById("play").click()`);
  await program.waitFor("playing === true", "playing song", 15000, "document.getElementById('tembrelNativeStatus').textContent");

  const paints = [];
  page.on("Timeline.eventRecorded", (params) => paintsOf(params.record, paints));
  const problems = [];
  for (const view of PLAYING_VIEWS) {
    assert.equal(await page.evaluate(BACK_TO_WORKSPACE, 15000), true, `${view.name}: the page did not answer`);
    await sleep(300);
    await page.evaluate(view.show, 15000);
    // A smooth scroll, the view's first whole drawing and the scroll bars' fading are over before the recording.
    await sleep(SCROLLBARS_FADED_MS);
    const view_ = await page.evaluate("({ w: innerWidth, h: innerHeight })", 15000);
    paints.length = 0;
    await page.command("Timeline.start", {}, 5000);
    const steps = new Set();
    for (let waited = 0; waited < RECORD_MS; waited += 500) {
      steps.add(await page.evaluate("displayStep", 5000));
      await sleep(500);
    }
    await page.command("Timeline.stop", {}, 5000);
    await sleep(300);
    program.shot(`playing-${view.name}`);

    const half = (view_.w * view_.h) / 2;
    const largest = paints.reduce((a, p) => (p.w * p.h > a.w * a.h ? p : a), { w: 0, h: 0 });
    const large = paints.filter((p) => p.w * p.h > half);
    t.diagnostic(`${view.name}: ${paints.length} paints, largest ${largest.w}×${largest.h} of ${view_.w}×${view_.h}, ${large.length} over half`);
    if (steps.size < 2) problems.push(`${view.name}: the song did not move (steps ${[...steps]})`);
    if (paints.length === 0) problems.push(`${view.name}: no paint recorded while playing`);
    if (large.length) problems.push(`${view.name}: ${large.length} of ${paints.length} paints over half the view, largest ${largest.w}×${largest.h} of ${view_.w}×${view_.h}`);
  }

  assert.deepEqual(problems, []);
  assert.deepEqual(program.consoleErrors(), []);
});
