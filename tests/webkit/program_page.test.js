"use strict";
// The page in the program's own web view (WebKitGTK in tembrel-webview-helper), linked to the program's engine:
// the rig's first look. Run alone: node --test tests/webkit/program_page.test.js
const test = require("node:test");
const assert = require("node:assert/strict");
const { startProgram, skipWithoutProgram } = require("./support/program");

test("the program shows its page in WebKit, linked to its engine, with a clean console", { skip: skipWithoutProgram(), timeout: 120000 }, async (t) => {
  const program = await startProgram(t);

  const engine = await program.engine("state");
  assert.equal(engine.playing, false, "the engine plays before anything was pressed");
  assert.equal(await program.page.evaluate("navigator.userAgent.includes('AppleWebKit') && !navigator.userAgent.includes('Chrome')"), true);

  // The page fills the program's window (the editor's minimum is 900 x 650), in the window manager's frame.
  const window = program.window();
  const page = program.pageWindow();
  assert.ok(window && page, `windows on screen: program ${window}, page ${page}`);
  const outer = program.x.geometry(window);
  const inner = program.x.geometry(page);
  const inside = inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width && inner.y + inner.height <= outer.y + outer.height;
  assert.ok(inside && inner.width >= 900 && inner.height >= 600, `page ${JSON.stringify(inner)} in window ${JSON.stringify(outer)}`);
  program.shot("program-page");

  assert.deepEqual(program.consoleErrors(), []);
});
