"use strict";
// The standalone program's session in its settings file: it outlasts a kill, a damaged file is kept aside and its
// song brought back, and a settings folder that cannot be written is said in the page and at quit.
// Run alone: node --test tests/webkit/session_recovery.test.js
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { execFileSync } = require("node:child_process");
const { startProgram, skipWithoutProgram, SHOTS } = require("./support/program");
const { sleep } = require("./support/inspector");

const SETTINGS = "Cadro Tembrel 62 Web.settings";
const STATUS = "((document.getElementById('tembrelNativeStatus') || {}).textContent || '')";

// The song's tempo in the settings file: the state under "filterState" (JUCE's base64: "<size>.<6-bit digits>", the
// bits of each byte from the lowest up), whose XML root carries the tempo; null when there is none.
function savedTempo(file) {
  let text;
  try {
    text = fs.readFileSync(file, "latin1");
  } catch {
    return null;
  }
  const found = /name="filterState" val="(\d+)\.([^"]*)"/.exec(text);
  if (!found) return null;
  const DIGITS = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
  const bytes = Buffer.alloc(Number(found[1]));
  for (let i = 0; i < found[2].length; ++i) {
    const value = DIGITS.indexOf(found[2][i]);
    for (let b = 0; b < 6; ++b) {
      const bit = i * 6 + b;
      if (bit >> 3 < bytes.length && (value >> b) & 1) bytes[bit >> 3] |= 1 << (bit & 7);
    }
  }
  const tempo = /<CadroTembrelNext62 [^>]*bpm="([\d.]+)"/.exec(bytes.toString("latin1", 8, 8 + 4096));
  return tempo ? Number(tempo[1]) : null;
}

async function waitUntil(check, limitMs) {
  const until = Date.now() + limitMs;
  while (Date.now() < until) {
    if (check()) return true;
    await sleep(100);
  }
  return check();
}

// Ends the program at once, as a crash or the out-of-memory killer would; its display goes with the test.
async function kill(program, signal = "SIGKILL") {
  const ended = new Promise((resolve) => program.child.once("exit", (code, sig) => resolve({ code, sig })));
  program.child.kill(signal);
  const result = await Promise.race([ended, sleep(30000).then(() => null)]);
  await program.stop();
  return result;
}

async function tempoThroughThePage(program, bpm) {
  await program.page.evaluate(`(() => { const f = document.getElementById('bpm'); f.value = '${bpm}';
    f.dispatchEvent(new Event('input', { bubbles: true })); f.dispatchEvent(new Event('change', { bubbles: true })); })()`);
  const until = Date.now() + 15000;
  while (Date.now() < until && (await program.engine("state")).bpm !== bpm) await sleep(100);
}

test("the session outlasts a kill; a damaged settings file is kept and its song brought back", { skip: skipWithoutProgram(), timeout: 300000 }, async (t) => {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "webkit-lane-session-"));
  t.after(() => fs.rmSync(home, { recursive: true, force: true }));
  const settings = path.join(home, ".config", SETTINGS);

  // An edit, a few seconds, then the program is killed: the next start plays the edit.
  let program = await startProgram(t, { home });
  await tempoThroughThePage(program, 133);
  assert.equal((await program.engine("state")).bpm, 133, "the engine took the page's tempo");
  const written = await waitUntil(() => savedTempo(settings) === 133, 20000);
  await kill(program);
  assert.ok(written, `the edit in the settings file before the kill (tempo there: ${savedTempo(settings)})`);

  program = await startProgram(t, { home });
  assert.equal((await program.engine("state")).bpm, 133, "the tempo of the session killed");
  await kill(program);

  // The file's tail lost (the song inside whole): kept beside it under its own name, said, the song brought back.
  const whole = fs.readFileSync(settings, "latin1");
  const songEnd = whole.indexOf("/>", whole.indexOf('name="filterState"')) + 2;
  assert.ok(songEnd > 2, "the settings file holds the song");
  fs.writeFileSync(settings, whole.slice(0, songEnd), "latin1");
  program = await startProgram(t, { home });
  await program.waitFor(`${STATUS}.includes('estaba dañado')`, "the damaged file said in the page", 15000, STATUS);
  const status = await program.page.evaluate(STATUS);
  const kept = fs.readdirSync(path.join(home, ".config")).filter((name) => name.startsWith(SETTINGS + ".ilegible-"));
  assert.equal(kept.length, 1, `the damaged file kept: ${kept}`);
  assert.equal(fs.readFileSync(path.join(home, ".config", kept[0]), "latin1"), whole.slice(0, songEnd));
  assert.ok(status.includes(kept[0]) && status.includes("Se ha recuperado la canción"), status);
  assert.equal((await program.engine("state")).bpm, 133, "the song of the damaged file");
  program.shot("session-damaged-settings");

  // The window's menu (Opciones, in its title bar) in Spanish; resetting the song asks first, and keeps it meanwhile.
  const window = program.window();
  program.x.run("xdotool", "mousemove", "--window", window, "40", "12", "click", "1");
  await sleep(800);
  program.x.screenshot("root", path.join(SHOTS, "session-options-menu.png"));
  program.key("Up", "Return");
  const question = () => program.x.tryRun("xdotool", "search", "--onlyvisible", "--pid", String(program.pid), "--name", "Restablecer");
  assert.ok(await waitUntil(() => question() !== "", 10000), "the reset asks first");
  program.x.screenshot("root", path.join(SHOTS, "session-reset-question.png"));
  assert.equal((await program.engine("state")).bpm, 133, "the song kept while the reset asks");
  await kill(program);
});

function whyNoTmpfs() {
  if (process.getuid && process.getuid() !== 0) return "mounting a small tmpfs as a full disk needs root (CI runs as root)";
  return false;
}

test("a settings folder on a full disk is said in the page and at quit", { skip: skipWithoutProgram() || whyNoTmpfs(), timeout: 180000 }, async (t) => {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "webkit-lane-full-"));
  const config = path.join(home, ".config");
  fs.mkdirSync(config);
  try {
    execFileSync("mount", ["-t", "tmpfs", "-o", "size=64k", "tmpfs", config], { stdio: "pipe" });
  } catch (error) {
    fs.rmSync(home, { recursive: true, force: true });
    t.skip(`no tmpfs could be mounted: ${String(error.stderr || error.message).trim()}`);
    return;
  }
  t.after(() => {
    execFileSync("umount", ["-l", config], { stdio: "ignore" });
    fs.rmSync(home, { recursive: true, force: true });
  });
  // Filled to the last block.
  const fd = fs.openSync(path.join(config, "filler"), "w");
  try {
    for (;;) fs.writeSync(fd, Buffer.alloc(4096, 1));
  } catch (error) {
    if (error.code !== "ENOSPC") throw error;
  } finally {
    fs.closeSync(fd);
  }

  const program = await startProgram(t, { home });
  await program.waitFor(`${STATUS}.includes('No se pudo guardar la sesión')`, "the failed write said in the page", 20000, STATUS);
  const status = await program.page.evaluate(STATUS);
  assert.ok(status.includes(path.join(config, SETTINGS)) && status.includes("no queda espacio"), status);
  program.shot("session-full-disk");

  const ended = await kill(program, "SIGTERM");
  assert.deepEqual(ended, { code: 1, sig: null }, "the quit that could not write ends with a failure");
  assert.match(program.output(), /No se pudo guardar la sesión en .*no queda espacio en el disco/);
});
