"use strict";
/*
 * Test rig for the page (webui/page/).
 *
 * Pure logic, no browser:
 *   const page = loadPageScripts(["instruments.js", "styles.js"]);
 *   page.evaluate("buildEvents('kick', 'Pop · Radio', 16)");   // any expression; top-level let/const are visible
 *   page.context                                               // the vm context (global functions are properties)
 *   Values cross the vm boundary: compare them with toPlain(value) or JSON, not deepStrictEqual on the raw value.
 *
 * In Debian's Chromium, served as the editor serves the page:
 *   const browser = await launchBrowser();           // fresh user-data dir; browser.context is a playwright BrowserContext
 *   const backend = createFakeBackend((request) => { ... });
 *   const page = await openPage(browser, { backend }); // PAGE_ORIGIN + "index.html", window.__JUCE__ wired to backend
 *   ...
 *   await browser.close();                           // also removes the user-data dir
 *
 *   openPage options: backend (required), path ("index.html"), query ("" or "?bundle=..."), root (served folder,
 *   default webui/page). Every request to PAGE_ORIGIN is answered from root (404 when missing); every other
 *   network request is aborted.
 *
 * The fake engine:
 *   createFakeBackend(handler): handler(request) gets every "tembrelCommand" payload {id, command, data, epoch}
 *   and answers it: return a value (a success reply with that value), throw an Error (a failed reply carrying its
 *   message), return a promise (the reply waits for it), or return NO_REPLY (no reply at all; send one later
 *   with backend.reply). A missing handler answers every command with null.
 *   backend.requests             every request received, in order
 *   backend.events               every event the page emitted: {eventId, payload}
 *   backend.reply(id, ok, valueOrError)   send a "tembrelReply" by hand
 *   backend.emit(eventId, object)         send any event to the page
 *   backend.waitFor(predicate)            resolves with the first request (past or future) that satisfies it
 *
 * Any object with attach(sendToPage) and receive(eventId, payload) can stand in for the fake (for instance one that
 * forwards to the engine host program).
 *
 * The page opens in its workspace view; tests of the full editor view switch to it as the user does:
 *   await showFullEditor(page);      // clicks "⚙ Editor completo"
 *   await setValue(page, selector, v); // moves a slider or field as a user would (input, then change)
 *
 * A page started on stored values, closed when the test ends:
 *   const page = await openStoredPage(browser, t, { storage: { key: "text" } });
 *   options: storage (key → text: local storage is cleared, filled with it and the page reloaded; none: no reload),
 *   backend (default: an engine that never answers), fullEditor (true: showFullEditor after the start).
 *   Pages of one browser share their local storage.
 */

const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const vm = require("node:vm");

const REPO_ROOT = path.resolve(__dirname, "..", "..", "..");
const PAGE_ROOT = path.join(REPO_ROOT, "webui", "page");
const PAGE_ORIGIN = "https://juce.backend/";
const CHROMIUM = "/usr/bin/chromium";
const CHROMIUM_ARGS = [
  "--no-sandbox",
  "--disable-gpu",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
  "--no-first-run",
  "--disable-quic",
];
const NO_REPLY = Symbol("no reply");

// ---- pure logic in a vm context ----------------------------------------------------------------------------

function loadPageScripts(files, { root = PAGE_ROOT, globals = {} } = {}) {
  const context = vm.createContext({ console, ...globals });
  for (const file of files) {
    const code = fs.readFileSync(path.join(root, file), "utf8");
    vm.runInContext(code, context, { filename: file });
  }
  return {
    context,
    evaluate: (expression) => vm.runInContext(expression, context),
  };
}

// Strips the vm realm from a value (arrays and objects of the context are not equal to this realm's).
function toPlain(value) {
  return value === undefined ? undefined : JSON.parse(JSON.stringify(value));
}

// ---- the browser ---------------------------------------------------------------------------------------------

async function launchBrowser({ headless = true } = {}) {
  const { chromium } = require("playwright-core");
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), "tembrel-page-"));
  let context;
  try {
    context = await chromium.launchPersistentContext(userDataDir, {
      executablePath: CHROMIUM,
      args: CHROMIUM_ARGS,
      headless,
      viewport: { width: 1440, height: 900 },
    });
  } catch (error) {
    fs.rmSync(userDataDir, { recursive: true, force: true });
    throw error;
  }
  // Waits, not measurements: a loaded machine (CI's two cores, or many test runs at once) may need longer
  // than playwright's 30 s to load the page or to reach a state a test waits for.
  context.setDefaultTimeout(90000);
  context.setDefaultNavigationTimeout(120000);
  return {
    context,
    async close() {
      try {
        await context.close();
      } finally {
        fs.rmSync(userDataDir, { recursive: true, force: true });
      }
    },
  };
}

const MIME_TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript; charset=utf-8",
  ".css": "text/css; charset=utf-8",
  ".json": "application/json; charset=utf-8",
  ".svg": "image/svg+xml",
  ".png": "image/png",
  ".jpg": "image/jpeg",
  ".jpeg": "image/jpeg",
  ".webp": "image/webp",
  ".gif": "image/gif",
  ".ico": "image/x-icon",
  ".wav": "audio/wav",
  ".woff2": "font/woff2",
};

// The file under root that a page address names, or null (outside root, missing, a folder).
function servedFile(root, address) {
  const url = new URL(address);
  let relative = decodeURIComponent(url.pathname).replace(/^\/+/, "");
  if (relative === "") relative = "index.html";
  const file = path.resolve(root, relative);
  if (file !== root && !file.startsWith(root + path.sep)) return null;
  try {
    return fs.statSync(file).isFile() ? file : null;
  } catch {
    return null;
  }
}

// Runs in the page before any page script: the integration object of the editor's web view.
function juceBackendShim() {
  const listeners = new Map();
  let nextToken = 1;
  const backend = {
    addEventListener(eventId, fn) {
      if (!listeners.has(eventId)) listeners.set(eventId, new Map());
      const token = nextToken++;
      listeners.get(eventId).set(token, fn);
      return [eventId, token];
    },
    removeEventListener(handle) {
      const [eventId, token] = handle || [];
      const set = listeners.get(eventId);
      if (set) set.delete(token);
    },
    emitEvent(eventId, payload) {
      window.__tembrelRigEmit(String(eventId), JSON.stringify(payload === undefined ? null : payload));
    },
    emitByBackend(eventId, jsonText) {
      const set = listeners.get(eventId);
      if (!set) return;
      const value = JSON.parse(jsonText);
      for (const fn of [...set.values()]) fn(value);
    },
  };
  window.__JUCE__ = { backend };
}

async function openPage(browser, { backend, path: pagePath = "index.html", query = "", root = PAGE_ROOT } = {}) {
  if (!backend) throw new Error("openPage needs a backend");
  const resolvedRoot = path.resolve(root);
  const { context } = browser;
  const page = await context.newPage();

  // Later routes win: everything outside the page origin is aborted.
  await page.route("**/*", (route) => route.abort("blockedbyclient"));
  await page.route(PAGE_ORIGIN + "**", (route) => {
    const file = servedFile(resolvedRoot, route.request().url());
    if (!file) return route.fulfill({ status: 404, contentType: "text/plain", body: "not found" });
    const type = MIME_TYPES[path.extname(file).toLowerCase()] || "application/octet-stream";
    return route.fulfill({ status: 200, contentType: type, body: fs.readFileSync(file) });
  });

  await page.exposeFunction("__tembrelRigEmit", (eventId, payloadText) => {
    backend.receive(eventId, JSON.parse(payloadText));
  });
  await page.addInitScript(juceBackendShim);

  // A backend that answers POST requests gets the web view's request-body channel: the page finds its address
  // in window.__JUCE__.requestBodyRoot, and each request's body reaches backend.post(path, bytes) as sent.
  if (typeof backend.post === "function") {
    const bodyRoot = PAGE_ORIGIN + "__body/";
    await page.route(bodyRoot + "**", async (route) => {
      const request = route.request();
      if (request.method() !== "POST") return route.fulfill({ status: 404, body: "" });
      const answer = await backend.post("/" + request.url().slice(bodyRoot.length), request.postDataBuffer() || Buffer.alloc(0));
      return route.fulfill({ status: answer.status, contentType: answer.mimeType || "text/plain", body: answer.text || "" });
    });
    await page.addInitScript((root) => {
      window.__JUCE__.requestBodyRoot = root;
    }, bodyRoot);
  }

  backend.attach((eventId, object) =>
    page
      .evaluate(([id, text]) => window.__JUCE__.backend.emitByBackend(id, text), [eventId, JSON.stringify(object)])
      .catch(() => {}) // the page may be closing
  );

  await page.goto(PAGE_ORIGIN + pagePath + query);
  return page;
}

// The full editor view, reached through the workspace view's own button.
async function showFullEditor(page) {
  await page.click("#premiumApp [data-action='classic']");
  await page.waitForFunction(() => document.body.classList.contains("legacy-mode"));
}

// A page opened on `backend` and, when `storage` is given, started again with only those entries in local storage;
// then the full editor view unless fullEditor is false. The page closes when test `t` ends.
async function openStoredPage(browser, t, { storage, backend = createFakeBackend(() => NO_REPLY), fullEditor = true } = {}) {
  const page = await openPage(browser, { backend });
  t.after(() => page.close());
  if (storage) {
    await page.evaluate((entries) => {
      localStorage.clear();
      for (const [key, value] of Object.entries(entries)) localStorage.setItem(key, value);
    }, storage);
    await page.reload();
  }
  if (fullEditor) await showFullEditor(page);
  return page;
}

// Sets a slider or field of the page as a user would move it, firing input and then change.
function setValue(page, selector, value) {
  return page.$eval(
    selector,
    (control, v) => {
      control.value = String(v);
      control.dispatchEvent(new Event("input", { bubbles: true }));
      control.dispatchEvent(new Event("change", { bubbles: true }));
    },
    value
  );
}

// ---- the scripted fake engine --------------------------------------------------------------------------------

function createFakeBackend(handler = () => null) {
  let send = null;
  const waiters = [];
  const backend = {
    requests: [],
    events: [],
    attach(sendToPage) {
      send = sendToPage;
    },
    emit(eventId, object) {
      if (!send) throw new Error("the fake backend is not attached to a page");
      return send(eventId, object);
    },
    reply(id, ok, valueOrError) {
      return backend.emit("tembrelReply", ok ? { id, ok: true, value: valueOrError } : { id, ok: false, error: String(valueOrError) });
    },
    waitFor(predicate) {
      const found = backend.requests.find(predicate);
      if (found) return Promise.resolve(found);
      return new Promise((resolve) => waiters.push({ predicate, resolve }));
    },
    receive(eventId, payload) {
      backend.events.push({ eventId, payload });
      if (eventId !== "tembrelCommand" || payload === null || typeof payload !== "object") return;
      backend.requests.push(payload);
      for (let i = waiters.length - 1; i >= 0; --i) {
        if (waiters[i].predicate(payload)) waiters.splice(i, 1)[0].resolve(payload);
      }
      answer(payload);
    },
  };

  async function answer(request) {
    let result;
    try {
      result = await handler(request);
    } catch (error) {
      return backend.reply(request.id, false, error && error.message !== undefined ? error.message : error);
    }
    if (result !== NO_REPLY) return backend.reply(request.id, true, result === undefined ? null : result);
  }

  return backend;
}

module.exports = {
  PAGE_ORIGIN,
  PAGE_ROOT,
  REPO_ROOT,
  NO_REPLY,
  loadPageScripts,
  toPlain,
  launchBrowser,
  openPage,
  showFullEditor,
  openStoredPage,
  setValue,
  createFakeBackend,
};
