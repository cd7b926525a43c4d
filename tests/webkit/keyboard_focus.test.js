"use strict";
// The page has the keyboard as soon as the program's window has it: a key pressed right after the start, with no
// click into the page, takes effect, and again once the web-view helper has come back from an end.
// Run alone: node --test tests/webkit/keyboard_focus.test.js
const test = require("node:test");
const assert = require("node:assert/strict");
const { startProgram, skipWithoutProgram } = require("./support/program");
const { sleep } = require("./support/inspector");

// Space starts or stops the song; the engine says whether it plays.
async function spaceTurnsTransport(program, when) {
  const before = (await program.engine("state")).playing;
  program.key("space");
  let now = before;
  for (let waited = 0; waited < 15000 && now === before; waited += 250) {
    await sleep(250);
    now = (await program.engine("state")).playing;
  }
  const focus = await program.page.evaluate("JSON.stringify({ hasFocus: document.hasFocus(), active: document.activeElement && document.activeElement.id })");
  assert.notEqual(now, before, `${when}: Space left the engine ${before ? "playing" : "stopped"} (page focus: ${focus})`);
}

// The program's window is the active one (the window manager gave it the focus at the start).
async function windowFocused(program) {
  const window = program.window();
  for (let waited = 0; waited < 10000; waited += 100) {
    if (program.x.activeWindow() === window) return;
    await sleep(100);
  }
  throw new Error(`the program's window ${window} never became active (active: ${program.x.activeWindow()})`);
}

test("keys reach the page right after the start and after the helper came back, with no click", { skip: skipWithoutProgram(), timeout: 240000 }, async (t) => {
  const program = await startProgram(t);
  await windowFocused(program);
  await program.waitFor(`document.getElementById("tembrelNativeStatus").textContent.startsWith("JUCE conectado")`, "telemetry line", 30000,
    `document.getElementById("tembrelNativeStatus").textContent`);
  await spaceTurnsTransport(program, "right after the start");

  // The helper ends (as a crash would end it); the program starts a new one, whose page takes the keyboard.
  const helper = program.helperPid();
  process.kill(helper, "SIGKILL");
  for (let waited = 0; waited < 30000 && [0, helper].includes(program.helperPid()); waited += 100) await sleep(100);
  assert.notEqual(program.helperPid(), helper, "no new helper within 30 s");
  await program.restartInspector();
  await windowFocused(program);
  await program.waitFor(`document.getElementById("tembrelNativeStatus").textContent.startsWith("JUCE conectado")`, "telemetry line after the restart", 30000,
    `document.getElementById("tembrelNativeStatus").textContent`);
  await spaceTurnsTransport(program, "after the helper came back");
  program.shot("keyboard-focus-after-restart");
});
