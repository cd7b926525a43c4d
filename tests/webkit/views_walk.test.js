"use strict";
// A walk through every view, panel and dialog of the page in the program's own web view: each one opened as its
// button opens it, photographed (build/webkit-lane/walk-*.png), and looked over: no page script error, and no
// control on screen with an empty box (shown, but drawn as nothing: no width or no height).
// Run alone: node --test tests/webkit/views_walk.test.js
const test = require("node:test");
const assert = require("node:assert/strict");
const { startProgram, skipWithoutProgram } = require("./support/program");
const { sleep } = require("./support/inspector");

// In the page: pressing a control by its id or by the start of its text, and the controls on screen whose box
// is empty.
const WALKER = `(() => {
  const shown = (e) => {
    if (!e.getClientRects().length) return false;
    for (let n = e; n && n.nodeType === 1; n = n.parentElement) {
      const s = getComputedStyle(n);
      if (s.display === "none" || s.visibility === "hidden" || Number(s.opacity) === 0) return false;
    }
    return true;
  };
  const describe = (e) => e.localName + (e.id ? "#" + e.id : "") + (e.textContent.trim() ? ' "' + e.textContent.trim().slice(0, 24) + '"' : "") +
    (e.getAttribute("aria-label") ? " [" + e.getAttribute("aria-label") + "]" : "");
  window.__walk = {
    press(what) {
      const byId = document.getElementById(what);
      const target = byId && shown(byId) ? byId :
        [...document.querySelectorAll("button, [role=button], [role=tab], a")].find((e) => shown(e) && e.textContent.trim().startsWith(what));
      if (!target) return "nothing to press: " + what;
      target.click();
      return "";
    },
    emptyBoxes() {
      const controls = document.querySelectorAll("button, input:not([type=hidden]), select, textarea, a[href], [role=button], [role=slider], [role=tab]");
      const empty = [];
      for (const e of controls) {
        if (!shown(e)) continue;
        const r = e.getBoundingClientRect();
        if (r.bottom <= 0 || r.right <= 0 || r.top >= innerHeight || r.left >= innerWidth) continue;
        if (r.width < 1 || r.height < 1) empty.push(describe(e) + " " + Math.round(r.width) + "x" + Math.round(r.height));
      }
      return empty;
    },
  };
  return true;
})()`;

// Each step: what the user opens, the presses that open it (ids, or the start of a control's text), and the
// presses that close it again where it would cover the next step.
const WALK = [
  { name: "workspace", open: [] },
  { name: "workspace-stage", open: ["✦ Escenario"], close: ["stageClose"] },
  { name: "workspace-mixer", open: ["◫ Mixer"] },
  { name: "workspace-instruments", open: ["♫ Instrumentos"] },
  { name: "workspace-sequencer", open: ["▦ Secuenciador"] },
  { name: "workspace-live-lite", open: ["pLiveLite"], close: ["pLiveLite"] },
  { name: "workspace-lite-picture", open: ["pViewMode"], close: ["pViewMode"] },
  { name: "workspace-theme-circo", open: ["Circo vintage"] },
  { name: "workspace-theme-candy", open: ["Candy"] },
  { name: "workspace-theme-celestial", open: ["Velmora Worship"] },
  { name: "workspace-theme-clasico", open: ["Clásico"] },
  { name: "samples-and-analysis", open: ["pAiNav"], close: "escape" },
  { name: "sound-library", script: "window.tembrelOpenSoundLibrary(activeId)", close: "escape" },
  { name: "academy", open: ["? Academia"], close: "escape" },
  { name: "full-editor", open: ["pClassic"] },
  { name: "full-editor-live-lite", open: ["liveLiteToggle"], close: ["liveLiteToggle"] },
  { name: "full-editor-midi-only", open: ["midiOnlyToggle"], close: ["midiOnlyToggle"] },
  { name: "full-editor-tutorials", open: ["helpOpen"], close: "escape" },
  { name: "full-editor-stage", open: ["stageToggle"], close: ["stageClose"] },
];

test("every view, panel and dialog draws in WebKit without a script error or an empty control", { skip: skipWithoutProgram(), timeout: 300000 }, async (t) => {
  const program = await startProgram(t);
  const problems = [];
  let errorsSeen = 0;

  for (const step of WALK) {
    // Long limits: a drawing page on a busy machine can take seconds to answer.
    assert.equal(await program.page.evaluate(WALKER, 15000), true, `${step.name}: the page did not answer`);
    for (const what of step.open || []) {
      const missed = await program.page.evaluate(`window.__walk.press(${JSON.stringify(what)})`, 15000);
      if (missed) problems.push(`${step.name}: ${missed}`);
      await sleep(250);
    }
    if (step.script) await program.page.evaluate(step.script, 15000);
    await sleep(700);
    program.shot(`walk-${step.name}`);

    const empty = await program.page.evaluate("window.__walk.emptyBoxes()", 15000);
    if (!Array.isArray(empty)) problems.push(`${step.name}: the page did not answer (${JSON.stringify(empty)})`);
    else for (const e of empty) problems.push(`${step.name}: empty box: ${e}`);
    const errors = program.consoleErrors();
    for (const e of errors.slice(errorsSeen)) problems.push(`${step.name}: script error: ${e.text} (${e.url}:${e.line})`);
    errorsSeen = errors.length;

    if (step.close === "escape") program.key("Escape");
    else for (const what of step.close || []) await program.page.evaluate(`window.__walk.press(${JSON.stringify(what)})`, 15000);
    await sleep(300);
  }

  assert.deepEqual(problems, []);
});
