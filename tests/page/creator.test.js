"use strict";
// The credit line: under every title block and in every footer, once each, in Spanish whatever the
// language; loaded last, with its version tag.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { launchBrowser, openPage, createFakeBackend, NO_REPLY, PAGE_ROOT } = require("./support/pageRig");

const CREDIT = "Creado por Velmora Sound Records";

test("creator.js is the page's last script and carries a version tag", () => {
  const index = fs.readFileSync(path.join(PAGE_ROOT, "index.html"), "utf8");
  const scripts = [...index.matchAll(/<script src="([^"]+)"/g)].map((m) => m[1]);
  assert.match(scripts[scripts.length - 1], /^creator\.js\?v=[0-9a-f]{16}$/);
});

test("the credit line: once per title block and footer, even when the script runs again", async () => {
  const browser = await launchBrowser();
  try {
    const page = await openPage(browser, { backend: createFakeBackend(() => NO_REPLY) });
    const credits = () =>
      page.evaluate(() =>
        [...document.querySelectorAll(".brand h1, .footer, #premiumApp .hintBar")].map((element) => {
          const holder = element.matches(".brand h1") ? element.parentElement : element;
          return [...holder.querySelectorAll("[data-creator-credit]")].map((credit) => ({
            text: credit.textContent,
            mark: credit.dataset.creatorCredit,
            label: credit.getAttribute("aria-label"),
          }));
        })
      );
    const one = [{ text: CREDIT, mark: "true", label: "Creador" }];
    const holders = (await credits()).length;
    assert.ok(holders >= 2);
    assert.deepEqual(await credits(), Array(holders).fill(one));
    assert.equal(await page.evaluate(() => window.cadroTembrelCreator), "Velmora Sound Records");

    const look = await page.evaluate(() => {
      const style = (selector) => {
        const s = getComputedStyle(document.querySelector(selector));
        return [s.display, s.marginTop, s.color, s.fontSize, s.fontWeight, s.letterSpacing, s.lineHeight];
      };
      return { title: style(".brand [data-creator-credit]"), footer: style(".footer [data-creator-credit]").slice(0, 2) };
    });
    assert.deepEqual(look.title, ["block", "5px", "rgb(241, 202, 120)", "12px", "600", "0.3px", "16.8px"]);
    assert.deepEqual(look.footer, ["block", "5px"]);

    // A workspace view built later and a second run of the script: every block gets its one line.
    await page.evaluate(() => {
      const app = document.createElement("div");
      app.id = "premiumApp";
      app.innerHTML = '<div class="brand"><div><h1>CADRO TEMBREL LAB</h1><p>x</p></div></div><footer class="hintBar"><span>Clic</span></footer>';
      document.body.appendChild(app);
      applyLanguage("en");
    });
    await page.addScriptTag({ url: "creator.js" });
    await page.addScriptTag({ url: "creator.js" });
    const after = await credits();
    assert.equal(after.length, holders + 2);
    assert.deepEqual(after, Array(holders + 2).fill(one));
  } finally {
    await browser.close();
  }
});
