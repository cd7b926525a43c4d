"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const { launchBrowser, openPage, createFakeBackend, NO_REPLY, PAGE_ORIGIN } = require("./support/pageRig");

const ECHO_ROOT = path.join(__dirname, "fixtures", "echo");

test("the rig serves the page, wires the integration object both ways and blocks the network", async (t) => {
  const browser = await launchBrowser();
  t.after(() => browser.close());

  const backend = createFakeBackend((request) => {
    if (request.command === "fails") throw new Error("Orden desconocida");
    if (request.command === "later") return NO_REPLY;
    return { echo: request.data };
  });
  const page = await openPage(browser, { backend, root: ECHO_ROOT, query: "?bundle=abc" });

  const hello = await backend.waitFor((r) => r.command === "hello");
  assert.deepEqual(hello, { id: 1, command: "hello", data: { texto: "Güira · ñ" }, epoch: -1 });
  await page.waitForFunction(() => window.echoReplies.length === 1);

  await page.evaluate(() => {
    window.sendCommand(2, "fails", null);
    window.sendCommand(3, "later", null);
  });
  await page.waitForFunction(() => window.echoReplies.length === 2);
  await backend.reply(3, true, 7);
  await backend.emit("tembrelReply", { id: 4, ok: true, value: "<b>texto</b>" });
  await page.waitForFunction(() => window.echoReplies.length === 4);

  assert.deepEqual(await page.evaluate(() => window.echoReplies), [
    { id: 1, ok: true, value: { echo: { texto: "Güira · ñ" } } },
    { id: 2, ok: false, error: "Orden desconocida" },
    { id: 3, ok: true, value: 7 },
    { id: 4, ok: true, value: "<b>texto</b>" },
  ]);
  assert.deepEqual(backend.requests.map((r) => r.id), [1, 2, 3]);

  const status = await page.evaluate(async (origin) => {
    const ok = await fetch(origin + "echo.js?v=1");
    const missing = await fetch(origin + "nada.js");
    const escape = await fetch(origin + "..%2F..%2Frig.test.js");
    let outside = "served";
    try {
      await fetch("https://example.com/");
    } catch {
      outside = "blocked";
    }
    return [ok.status, ok.headers.get("content-type"), missing.status, escape.status, outside];
  }, PAGE_ORIGIN);
  assert.deepEqual(status, [200, "text/javascript; charset=utf-8", 404, 404, "blocked"]);
});
