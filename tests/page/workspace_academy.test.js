"use strict";
// The academy, the languages and the credit line as the workspace view reaches them.
const test = require("node:test");
const assert = require("node:assert/strict");
const { launchBrowser, openPage, createFakeBackend, NO_REPLY } = require("./support/pageRig");

test("the workspace view: its credit lines, its academy button and its language list", async () => {
  const browser = await launchBrowser();
  try {
    const page = await openPage(browser, { backend: createFakeBackend(() => NO_REPLY) });
    await page.evaluate(() => applyLanguage("es"));
    const credits = await page.evaluate(() =>
      ["#premiumApp .brand", "#premiumApp .hintBar"].map((selector) =>
        [...document.querySelector(selector).querySelectorAll("[data-creator-credit]")].map((credit) => credit.textContent)
      )
    );
    assert.deepEqual(credits, [["Creado por Velmora Sound Records"], ["Creado por Velmora Sound Records"]]);

    const academyButton = page.locator("#premiumApp button", { hasText: "? Academia" });
    await academyButton.focus();
    await academyButton.click();
    assert.deepEqual(
      await page.evaluate(() => [document.body.classList.contains("premium-mode"), getComputedStyle(E("helpOverlay")).display, document.activeElement.id]),
      [true, "flex", "helpClose"]
    );
    await page.keyboard.press("Escape");
    assert.equal(await page.evaluate(() => [E("helpOverlay").hidden, document.activeElement.textContent].join("|")), "true|? Academia");

    const cases = [
      // [language name in the workspace list, code, document language, play button of the full editor]
      ["Português", "pt", "pt", "▶ Reproduzir"],
      ["中文", "zh", "zh-CN", "▶ 播放"],
      ["Español", "es", "es", "▶ Reproducir"],
    ];
    const list = page.locator("#premiumApp select[data-field='language']");
    for (const [name, code, lang, play] of cases) {
      await list.selectOption({ label: name });
      const got = await page.evaluate(() => [currentLanguage, document.documentElement.lang, E("play").textContent]);
      assert.deepEqual(got, [code, lang, play], name);
    }
  } finally {
    await browser.close();
  }
});
