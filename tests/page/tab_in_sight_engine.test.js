"use strict";
// Every control a user reaches with Tab is on screen: in both views (workspace and full editor), in a narrow and a
// wide window, on the real engine's song, each control that takes the focus is fully inside the window and
// nothing (the status line, the editor's header, the button back to the workspace) lies over it.
const test = require("node:test");
const assert = require("node:assert/strict");
const { showFullEditor } = require("./support/pageRig");
const { engineTests } = require("./support/engineHost");
const { whereNotSeen } = require("./support/seenControl");

const engine = engineTests(test);

const WINDOW_HEIGHT = 900;
const VIEWS = {
  workspace: async () => {},
  "full editor": showFullEditor,
};

// In the page, after one Tab: which element has the focus (a number of its own per element) and why it is not
// seen, if it is not.
const FOCUSED = `(() => {
  const element = document.activeElement;
  if (!element || element === document.body || element === document.documentElement) return { id: 0 };
  window.__tabIds = window.__tabIds || new WeakMap();
  if (!window.__tabIds.has(element)) window.__tabIds.set(element, (window.__tabCount = (window.__tabCount || 0) + 1));
  return { id: window.__tabIds.get(element), why: (${whereNotSeen})(element) };
})()`;

// Tabs from the top of the page until the focus comes back to the first control it reached, or for at most
// `limit` presses; the faults found on the way.
async function tabThrough(page, limit) {
  await page.evaluate(() => {
    if (document.activeElement) document.activeElement.blur();
    window.scrollTo(0, 0);
  });
  let first = 0;
  let controls = 0;
  const faults = [];
  for (let press = 0; press < limit; press++) {
    await page.keyboard.press("Tab");
    const focused = await page.evaluate(FOCUSED);
    if (focused.id === 0) continue; // past the last control, before the first
    if (focused.id === first) return { controls, faults, cameBack: true };
    if (first === 0) first = focused.id;
    controls++;
    if (focused.why) faults.push(focused.why);
  }
  return { controls, faults, cameBack: false };
}

for (const width of [700, 1440]) {
  for (const [view, show] of Object.entries(VIEWS)) {
    test(`every control Tab reaches in the ${view} at ${width} px is fully on screen and uncovered`, { skip: engine.skip }, async (t) => {
      const { page } = await engine.open(t);
      await page.setViewportSize({ width, height: WINDOW_HEIGHT });
      await show(page);
      const focusable = await page.evaluate(
        () => document.querySelectorAll("a[href], button, input, select, textarea, [tabindex], [contenteditable]").length
      );
      const walk = await tabThrough(page, focusable + 50);
      assert.ok(walk.cameBack, `the focus did not come back to the first control within ${focusable + 50} presses`);
      assert.ok(walk.controls > 20, `only ${walk.controls} controls reached`);
      assert.deepEqual(walk.faults, [], `${walk.faults.length} of ${walk.controls} controls not seen`);
    });
  }
}
