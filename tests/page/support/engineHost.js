"use strict";
/*
 * The real engine behind the page: build/bin/tembrel-engine-host (one JSON request per line on stdin,
 * one reply per line on stdout) wired in as the page's backend.
 *
 *   const host = startEngineHost();
 *   const page = await openPage(browser, { backend: host.backend });   // with the request-body channel
 *   await host.command("host.render", { seconds: 1 });   // the test's own requests, answered here
 *   host.stop();
 *
 * Or, with a browser from pageRig's launchBrowser, inside a test:
 *   const { host, page, sent } = await openOnEngine(browser, t);
 */

const { spawn } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const readline = require("node:readline");
const { REPO_ROOT, openPage, launchBrowser } = require("./pageRig");

const ENGINE_HOST = path.join(REPO_ROOT, "build", "bin", "tembrel-engine-host");
// The test's own request ids start far above any id the page will use.
const FIRST_TEST_ID = 1000000000;

function engineHostBuilt() {
  try {
    fs.accessSync(ENGINE_HOST, fs.constants.X_OK);
    return true;
  } catch {
    return false;
  }
}

function startEngineHost() {
  const child = spawn(ENGINE_HOST, [], { stdio: ["pipe", "pipe", "inherit"] });
  const own = new Map();
  let nextId = FIRST_TEST_ID;
  let sendToPage = null;

  readline.createInterface({ input: child.stdout }).on("line", (line) => {
    if (!line.trim()) return;
    const reply = JSON.parse(line);
    const waiter = own.get(reply.id);
    if (waiter) {
      own.delete(reply.id);
      if (reply.ok) waiter.resolve(reply.value);
      else waiter.reject(new Error(reply.error));
    } else if (sendToPage) {
      sendToPage("tembrelReply", reply);
    }
  });

  // A page still polling after stop() must not write into the closed pipe.
  let stopped = false;
  const write = (request) => {
    if (!stopped && child.stdin.writable) child.stdin.write(JSON.stringify(request) + "\n");
  };

  return {
    backend: {
      attach(fn) {
        sendToPage = fn;
      },
      receive(eventId, payload) {
        if (eventId === "tembrelCommand") write(payload);
      },
      // A POST request of the page, answered as the editor answers it: {status, mimeType, text}.
      post(requestPath, body) {
        const id = nextId++;
        return new Promise((resolve, reject) => {
          own.set(id, { resolve, reject });
          if (stopped || !child.stdin.writable) return;
          child.stdin.write(`POST ${id} ${body.length} ${requestPath}\n`);
          child.stdin.write(body);
        });
      },
    },
    command(command, data = {}) {
      const id = nextId++;
      return new Promise((resolve, reject) => {
        own.set(id, { resolve, reject });
        write({ id, command, data, epoch: -1 });
      });
    },
    stop() {
      stopped = true;
      child.stdin.end();
      child.kill();
    },
  };
}

// A page on a fresh engine host, both closed when the test ends; resolves once the page shows the engine's
// song. `sent` holds every command the page has sent to the engine, in order, `posted` the address of every
// request the page sent through the request-body channel. `rewrite`, when given, turns each
// command into the one the engine gets (a file dialog's answer put in, say).
async function openOnEngine(browser, t, { rewrite = (command) => command } = {}) {
  const host = startEngineHost();
  const sent = [];
  const posted = [];
  const backend = {
    attach: (fn) => host.backend.attach(fn),
    receive(eventId, payload) {
      if (eventId === "tembrelCommand") {
        sent.push(payload);
        payload = rewrite(payload);
      }
      host.backend.receive(eventId, payload);
    },
    post(requestPath, body) {
      posted.push(requestPath);
      return host.backend.post(requestPath, body);
    },
  };
  const page = await openPage(browser, { backend });
  t.after(async () => {
    await page.close();
    host.stop();
  });
  await page.waitForFunction(() => window.tembrelNative && window.tembrelNative.ready && lanes.length > 0);
  return { host, page, sent, posted };
}

// Runs the engine's audio in short steps, as a sound device calls it, until the page shows what `shown` (run in the
// page with `arg`) says. A click's play or stop request reaches the engine after the page's own round trips: a
// single render right after the click may come before it, and then no block would ever take the request. The
// blocks run whatever the page is doing, as a device's do: a page busy drawing for a while after a play must
// still see blocks that ran meanwhile, or it takes the engine for one without a sound device and stops it.
async function renderUntil(page, host, shown, arg, { seconds = 0.05, withinMs = 60000 } = {}) {
  if (await page.evaluate(shown, arg)) return;
  const until = Date.now() + withinMs;
  let done = false;
  const device = (async () => {
    while (!done) {
      await host.command("host.render", { seconds });
      await new Promise((resolve) => setTimeout(resolve, 10));
    }
  })();
  try {
    while (!(await page.evaluate(shown, arg))) {
      if (Date.now() > until) {
        const engine = await host.command("state");
        const status = await page.evaluate(() => (document.getElementById("tembrelNativeStatus") || {}).textContent);
        throw new Error(
          `the page did not show ${shown} (${JSON.stringify(arg)}) within ${withinMs} ms of rendering; the engine: ` +
            JSON.stringify({ playing: engine.playing, blocks: engine.blocks }) + `; the status line: ${status}`
        );
      }
      await new Promise((resolve) => setTimeout(resolve, 20));
    }
  } finally {
    done = true;
    await device;
  }
}

// Stores a rack with a quiet first lane (volume 11) in the current section, puts the mix back, and waits for
// the engine to hold both; returns the section's id. A switch to it shows in the engine's first lane.
function storeQuietSection(page) {
  return page.evaluate(async () => {
    lanes[0].volume = 11;
    captureScene();
    lanes[0].volume = 80;
    await window.tembrelNative.sync();
    return currentSceneId;
  });
}

// Opens a song document as a project file, as the editor's "open" does: the engine replaces its song and raises
// its epoch. The file goes when the test ends.
async function openSongFile(host, t, doc) {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "engine-song-"));
  t.after(() => fs.rmSync(folder, { recursive: true, force: true }));
  const file = path.join(folder, "song.json");
  fs.writeFileSync(file, JSON.stringify(doc));
  await host.command("open", { path: file });
}

// For a test file whose tests all run on the engine host: one browser for the file, and the reason to skip
// when the engine host is not built.
//   const engine = engineTests(test);
//   test("...", { skip: engine.skip }, async (t) => { const { host, page, sent } = await engine.open(t); });
// engine.open(t, { rewrite }) passes its options on to openOnEngine.
function engineTests(test) {
  const skip = engineHostBuilt() ? false : "build/bin/tembrel-engine-host is not built (scripts/build builds it)";
  let browser = null;
  test.before(async () => {
    if (!skip) browser = await launchBrowser();
  });
  test.after(() => browser && browser.close());
  return { skip, open: (t, options) => openOnEngine(browser, t, options) };
}

module.exports = {
  ENGINE_HOST,
  engineHostBuilt,
  startEngineHost,
  openOnEngine,
  engineTests,
  storeQuietSection,
  openSongFile,
  renderUntil,
};
