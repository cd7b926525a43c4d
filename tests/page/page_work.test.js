"use strict";
// The page's work follows what changed, against the real engine: polls that bring nothing new write
// nothing into the page, a hidden view is not drawn, the link rests (no timer at all) while the editor
// or the document is hidden, and an error in the status bar gives way once a later request succeeds.
const test = require("node:test");
const assert = require("node:assert/strict");
const { launchBrowser, openPage, showFullEditor } = require("./support/pageRig");
const { engineHostBuilt, startEngineHost, openSongFile } = require("./support/engineHost");

const skip = engineHostBuilt() ? false : "build/bin/tembrel-engine-host is not built (scripts/build builds it)";

// Before any page script: counts the page's live timers and the "state" replies that reached it.
function pageProbes() {
  const live = new Set();
  const { setTimeout: later, clearTimeout: cancel, setInterval: every, clearInterval: stop } = window;
  window.setTimeout = (fn, ms, ...args) => {
    const id = later(
      (...a) => {
        live.delete("t" + id);
        if (typeof fn === "function") fn(...a);
      },
      ms,
      ...args
    );
    live.add("t" + id);
    return id;
  };
  window.clearTimeout = (id) => {
    live.delete("t" + id);
    cancel(id);
  };
  window.setInterval = (...args) => {
    const id = every(...args);
    live.add("i" + id);
    return id;
  };
  window.clearInterval = (id) => {
    live.delete("i" + id);
    stop(id);
  };
  window.__liveTimers = () => live.size;
  window.__stateReplies = 0;
  window.__stateIds = new Set();
  window.__sent = {};
  document.addEventListener("DOMContentLoaded", () => {
    const backend = window.__JUCE__.backend;
    const emit = backend.emitEvent.bind(backend);
    backend.emitEvent = (eventId, payload) => {
      if (payload && payload.command === "state") window.__stateIds.add(payload.id);
      if (payload) window.__sent[payload.command] = (window.__sent[payload.command] || 0) + 1;
      return emit(eventId, payload);
    };
    backend.addEventListener("tembrelReply", (reply) => {
      if (reply && window.__stateIds.has(reply.id)) window.__stateReplies += 1;
    });
  });
}

let browser;
test.before(async () => {
  if (skip) return;
  browser = await launchBrowser();
  await browser.context.addInitScript(pageProbes);
});
test.after(() => browser && browser.close());

async function openOnEngine(t, backendOf = (host) => host.backend) {
  const host = startEngineHost();
  let page = null;
  t.after(async () => {
    if (page) await page.close();
    host.stop();
  });
  page = await openPage(browser, { backend: backendOf(host) });
  await page.waitForFunction(() => window.tembrelNative && window.tembrelNative.ready && window.__stateReplies > 1);
  return { host, page };
}

// Waits for `polls` more "state" replies; each one has been handled once the next has arrived.
async function afterPolls(page, polls) {
  const start = await page.evaluate(() => window.__stateReplies);
  await page.waitForFunction((n) => window.__stateReplies >= n, start + polls + 1);
}

// Records every change made to the page's DOM until the returned function is called; it answers the
// changed elements (id, else class) with their counts.
async function watchWrites(page) {
  await page.evaluate(() => {
    window.__writes = [];
    window.__watch = new MutationObserver((records) => {
      for (const record of records) {
        const node = record.target.nodeType === Node.ELEMENT_NODE ? record.target : record.target.parentElement;
        const owner = node && node.closest("[id]");
        window.__writes.push(owner ? owner.id : "?");
      }
    });
    window.__watch.observe(document, { subtree: true, childList: true, attributes: true, characterData: true });
  });
  return () =>
    page.evaluate(() => {
      window.__watch.disconnect();
      const counts = {};
      for (const id of window.__writes) counts[id] = (counts[id] || 0) + 1;
      return counts;
    });
}

// The written elements that lie inside (or, with outside true, outside) what the selector names.
const writtenIn = (page, counts, selector, outside = false) =>
  page.evaluate(
    ([ids, selector, outside]) =>
      ids.filter((id) => {
        const node = document.getElementById(id);
        return !!node && !!node.closest(selector) !== outside;
      }),
    [Object.keys(counts), selector, outside]
  );
const sentCount = (page, verb) => page.evaluate((verb) => window.__sent[verb] || 0, verb);

test("idle polls write nothing and send no song, in either view", { skip }, async (t) => {
  const { host, page } = await openOnEngine(t);
  for (const view of ["workspace", "full editor"]) {
    if (view === "full editor") await showFullEditor(page);
    await afterPolls(page, 1);
    const stop = await watchWrites(page);
    const songs = await sentCount(page, "project");
    await afterPolls(page, 6);
    assert.deepEqual(await stop(), {}, view);
    assert.equal(await sentCount(page, "project"), songs, view);
  }
  // The engine holds the song the page shows.
  const engine = (await host.command("state")).project;
  const shown = (doc) => doc.lanes.map((lane) => [lane.id, lane.inst, lane.volume, lane.mute]);
  assert.deepEqual(await page.evaluate(() => lanes.map((lane) => [lane.id, lane.inst, lane.volume, lane.mute])), shown(engine));
});

test("while playing only the shown view follows the step; the hidden one is drawn when it shows", { skip }, async (t) => {
  const { host, page } = await openOnEngine(t);
  // The engine's transport moves as its audio callback runs.
  await host.command("transport", { playing: true });
  await host.command("host.render", { seconds: 0.1 });
  await page.waitForFunction(() => playing);

  const playFor = async (polls) => {
    for (let i = 0; i < polls; i++) {
      await host.command("host.render", { seconds: 0.3 });
      await afterPolls(page, 1);
    }
  };
  const stop = await watchWrites(page);
  await playFor(4);
  const counts = await stop();
  assert.deepEqual(await writtenIn(page, counts, "#premiumApp, #tembrelNativeStatus", true), [], "the hidden full editor stays untouched");
  assert.ok((await writtenIn(page, counts, "#premiumApp")).length > 0, "the workspace follows the step");

  // Shown now, the full editor draws the transport as the engine has it, and follows it from then on.
  await showFullEditor(page);
  // The position is written once it can be seen (a frame after it comes into sight).
  await page.evaluate(() => document.getElementById("playPosition").scrollIntoView({ block: "center" }));
  const step = await page.evaluate(() => displayStep);
  assert.match(await page.textContent("#laneLive"), /^● Reproduciendo \d+ de \d+ juntas$/);
  await page.waitForFunction(() => document.getElementById("playPosition").textContent === "Paso " + (displayStep + 1) + " / " + stepCount, null, { timeout: 5000 });
  await playFor(2);
  assert.notEqual(await page.evaluate(() => displayStep), step);
  // Each mark of a step is drawn in a frame of its own: the position follows within a few frames.
  await page.waitForFunction(() => document.getElementById("playPosition").textContent === "Paso " + (displayStep + 1) + " / " + stepCount, null, { timeout: 5000 });

  // Stopped in the engine: the page follows, then rests.
  await host.command("transport", { playing: false });
  await host.command("host.render", { seconds: 0.1 });
  await page.waitForFunction(() => !playing);
  await afterPolls(page, 1);
  assert.equal((await host.command("state")).playing, false);
  assert.match(await page.textContent("#laneLive"), /^▶ \d+ de \d+ listas para sonar$/);
  // (the first replies after the stop may still carry the last output peak)
  await afterPolls(page, 2);
  const still = await watchWrites(page);
  await afterPolls(page, 4);
  assert.deepEqual(await still(), {});
});

test("stopped and left alone the link looks at the engine less often, and the song stays out of the reply", { skip }, async (t) => {
  const { host, page } = await openOnEngine(t);
  await page.evaluate(() => {
    window.__songInReply = [];
    window.__JUCE__.backend.addEventListener("tembrelReply", (reply) => {
      if (reply && window.__stateIds.has(reply.id) && reply.value) window.__songInReply.push("project" in reply.value);
    });
  });
  const statesIn = async (ms) => {
    const before = await sentCount(page, "state");
    await page.waitForTimeout(ms);
    return (await sentCount(page, "state")) - before;
  };
  // What the page did at start-up (its first requests) counts as activity for two seconds.
  await page.waitForTimeout(2500);
  const idle = await statesIn(1500);
  assert.ok(idle >= 1 && idle <= 5, `idle: ${idle} looks in 1.5 s`);
  await page.evaluate(() => document.body.dispatchEvent(new KeyboardEvent("keydown", { bubbles: true })));
  const active = await statesIn(1500);
  assert.ok(active > idle + 3, `after a key: ${active} looks in 1.5 s (idle ${idle})`);
  // The song came with the first reply only; the engine's own song is the page's.
  const songs = await page.evaluate(() => window.__songInReply);
  assert.ok(songs.length > 3 && !songs.includes(true), JSON.stringify(songs));

  // A song the engine replaces (as a file open does) reaches the page with the next look.
  const doc = (await host.command("state")).project;
  doc.bpm = 131;
  await openSongFile(host, t, doc);
  await page.waitForFunction(() => committedBpm === 131);
  assert.ok((await page.evaluate(() => window.__songInReply)).includes(true));
});

test("the link rests while the editor or the document is hidden and polls at once when shown", { skip }, async (t) => {
  const { page } = await openOnEngine(t);
  const ways = [
    ["visibility notice", (hidden) => window.tembrelNative.setVisible(!hidden)],
    [
      "hidden document",
      (hidden) => {
        Object.defineProperty(document, "hidden", { configurable: true, get: () => hidden });
        document.dispatchEvent(new Event("visibilitychange"));
      },
    ],
  ];
  for (const [way, hide] of ways) {
    await page.evaluate(`(${hide})(true)`);
    // Once the last request is answered, no timer is left that could wake the page.
    await page.waitForFunction(() => window.tembrelNative.pending === 0);
    assert.equal(await page.evaluate(() => window.__liveTimers()), 0, way);
    const replies = await page.evaluate(() => window.__stateReplies);
    await page.evaluate(`(${hide})(false)`);
    await page.waitForFunction((n) => window.__stateReplies > n, replies);
    assert.ok((await page.evaluate(() => window.__liveTimers())) > 0, way);
  }
});

test("an error in the status bar gives way once a later request succeeds; a refused song stays reported", { skip }, async (t) => {
  // A browser of its own: the test moves the page's clock past the request time-out.
  const own = await launchBrowser();
  t.after(() => own.close());
  await own.context.clock.install();
  const host = startEngineHost();
  let holding = false;
  const held = [];
  let page = null;
  t.after(async () => {
    if (page) await page.close();
    host.stop();
  });
  // As the editor does while its window is hidden, replies wait until it shows again.
  const backend = {
    attach(send) {
      host.backend.attach((eventId, object) => (holding ? held.push(() => send(eventId, object)) : send(eventId, object)));
    },
    receive: (eventId, payload) => host.backend.receive(eventId, payload),
  };
  page = await openPage(own, { backend });
  await page.waitForFunction(() => window.tembrelNative && window.tembrelNative.ready);
  const bar = () => page.evaluate(() => ({ text: E("tembrelNativeStatus").textContent, error: E("tembrelNativeStatus").dataset.error === "true" }));

  // Minimised with a "state" request on its way, for longer than the time-out.
  holding = true;
  await page.waitForFunction(() => window.tembrelNative.pending > 0);
  await page.evaluate(() => window.tembrelNative.setVisible(false));
  await own.context.clock.fastForward(16000);
  await page.waitForFunction(() => window.tembrelNative.pending === 0);
  assert.deepEqual(await bar(), { text: "Motor nativo: El motor JUCE no ha confirmado la acción: state", error: true });

  // Shown again: the late replies are dropped, the next poll succeeds and the error gives way.
  holding = false;
  for (const deliver of held.splice(0)) await deliver();
  await page.evaluate(() => window.tembrelNative.setVisible(true));
  await page.waitForFunction(() => E("tembrelNativeStatus").textContent.startsWith("JUCE conectado"));
  assert.deepEqual(await bar(), { text: "JUCE conectado · Detenido · 108.0 BPM · pico —", error: false });
  // The line's figure, put back after the error, is drawn again on its canvas.
  const figureDrawn = () =>
    page.evaluate(() => {
      const figure = document.querySelector("#tembrelNativeStatus canvas");
      const pixels = figure.getContext("2d").getImageData(0, 0, figure.width, figure.height).data;
      return pixels.some((value, i) => i % 4 === 3 && value > 0);
    });
  assert.ok(await figureDrawn(), "the peak figure is drawn");

  // A song the engine refuses is offered again at every poll; its refusal stays in the bar while the
  // polls in between succeed, and gives way once the engine takes the song.
  const count = (await host.command("state")).project.lanes.length;
  await page.evaluate(() => {
    window.__tembrelBatchAdding = true;
    try {
      while (lanes.length <= RACK_LIMIT) createLane("shaker", "Pop · Radio");
    } finally {
      window.__tembrelBatchAdding = false;
    }
    render();
  });
  await page.waitForFunction(() => E("tembrelNativeStatus").dataset.error === "true");
  const refusal = (await bar()).text;
  await page.evaluate(() => {
    window.__stateRepliesSeen = 0;
    window.__JUCE__.backend.addEventListener("tembrelReply", () => (window.__stateRepliesSeen += 1));
  });
  await page.waitForFunction(() => window.__stateRepliesSeen > 8);
  assert.deepEqual(await bar(), { text: refusal, error: true });
  assert.equal((await host.command("state")).project.lanes.length, count);

  await page.evaluate(() => {
    lanes.splice(RACK_LIMIT);
    render();
  });
  await page.waitForFunction(() => E("tembrelNativeStatus").dataset.error !== "true");
  await page.evaluate(() => window.tembrelNative.sync());
  assert.equal((await host.command("state")).project.lanes.length, 80);
  assert.match((await bar()).text, /^JUCE conectado · Detenido/);
});
