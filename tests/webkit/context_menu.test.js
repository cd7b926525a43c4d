"use strict";
// A right-click in the program's page opens no browser menu (Back, Forward, Stop, Reload, "… in New Window",
// Save/Copy Image or Link, Inspect); in a text field only the edit items, in Spanish.
// Run alone: node --test tests/webkit/context_menu.test.js
const test = require("node:test");
const assert = require("node:assert/strict");
const { startProgram, skipWithoutProgram } = require("./support/program");
const { sleep } = require("./support/inspector");

// The first element on screen that a selector finds, marked so the test can find it again.
const FIND_SHOWN = (selector) => `(() => {
  for (const e of document.querySelectorAll(${JSON.stringify(selector)})) {
    const r = e.getBoundingClientRect();
    if (r.width < 4 || r.height < 4 || r.bottom < 0 || r.top > innerHeight || r.right < 0 || r.left > innerWidth) continue;
    const hit = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
    if (hit !== e && !e.contains(hit)) continue;
    e.setAttribute("data-webkit-lane", "target");
    return true;
  }
  return false;
})()`;

// Windows the right-click mapped: top-level windows on screen that were not there before (a menu is one).
async function windowsAfterRightClick(program, x, y) {
  const before = new Set(program.x.viewableTopWindows());
  await program.click(x, y, 3);
  let added = [];
  for (let waited = 0; waited < 1500 && added.length === 0; waited += 100) {
    await sleep(100);
    added = program.x.viewableTopWindows().filter((id) => !before.has(id));
  }
  return added;
}

async function closeMenus(program, before) {
  program.key("Escape");
  for (let waited = 0; waited < 3000; waited += 100) {
    if (program.x.viewableTopWindows().every((id) => before.has(id))) return;
    await sleep(100);
  }
  throw new Error("a menu stayed open after Escape");
}

test("a right-click maps no menu, except the edit items in a text field", { skip: skipWithoutProgram(), timeout: 180000 }, async (t) => {
  const program = await startProgram(t, { env: { TEMBREL_WEBVIEW_TRACE: "1" } });
  const shown = new Set(program.x.viewableTopWindows());

  const cases = [
    // where, the element, whether a menu may open
    { where: "a heading", selector: "h1, h2, h3", editItems: false },
    { where: "a button", selector: "button", editItems: false },
    { where: "a picture", selector: "img, svg, canvas", editItems: false },
    { where: "a link", selector: "a[href]", editItems: false },
    { where: "a text field", selector: "input[type=text], input[type=search], input:not([type])", editItems: true },
  ];

  for (const c of cases) {
    await program.page.evaluate(`document.querySelectorAll("[data-webkit-lane]").forEach((e) => e.removeAttribute("data-webkit-lane"))`);
    if (!(await program.page.evaluate(FIND_SHOWN(c.selector)))) {
      if (c.where === "a link") continue; // the first view may show none
      assert.fail(`${c.where}: none on screen`);
    }
    const at = await program.centreOf("[data-webkit-lane=target]");
    const traced = program.output().length;
    const added = await windowsAfterRightClick(program, at.x, at.y);
    // The helper names the menu's items before it shows it; its output may reach the test a moment later.
    for (let waited = 0; waited < 2000 && !/context menu:/.test(program.output().slice(traced)); waited += 50) await sleep(50);
    const said = program.output().slice(traced);
    const shot = program.shot(`context-menu-${c.where.replace(/\W+/g, "-")}`);
    if (added.length) program.x.screenshot("root", shot.replace(/\.png$/, "-screen.png")); // the menu is a window of its own
    if (added.length) await closeMenus(program, shown);

    if (!c.editItems) {
      assert.deepEqual(added, [], `${c.where}: a menu window opened (the helper said: ${JSON.stringify(said)})`);
    } else {
      assert.ok(added.length > 0, `${c.where}: no menu opened (the helper said: ${JSON.stringify(said)})`);
      const items = (said.match(/context menu: (.*)/) || [])[1];
      assert.ok(items, `${c.where}: the helper named no items: ${JSON.stringify(said)}`);
      for (const item of items.split("|")) assert.ok(["Cortar", "Copiar", "Pegar", "Eliminar", "Seleccionar todo"].includes(item), `${c.where}: "${item}"`);
      assert.ok(items.includes("Pegar"), `${c.where}: ${items}`);
    }
  }

  // No menu means nothing reloaded the page either: it is the same document, still linked.
  assert.equal(await program.page.evaluate("window.tembrelNative.ready"), true);
  assert.deepEqual(program.consoleErrors(), []);
});
