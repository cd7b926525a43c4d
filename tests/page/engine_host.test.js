"use strict";
// The whole road: the page against the real engine (engine, bridge and command handler in the engine host).
const test = require("node:test");
const assert = require("node:assert/strict");
const { launchBrowser, openPage, showFullEditor } = require("./support/pageRig");
const { engineHostBuilt, startEngineHost, storeQuietSection, openSongFile, renderUntil } = require("./support/engineHost");

const skip = engineHostBuilt() ? false : "build/bin/tembrel-engine-host is not built (scripts/build builds it)";

let browser;
test.before(async () => {
  if (skip) return;
  browser = await launchBrowser();
  // Every text the engine status bar shows, in order, so that a short-lived one can be checked too.
  await browser.context.addInitScript(() => {
    window.__statusTexts = [];
    new MutationObserver(() => {
      const bar = document.getElementById("tembrelNativeStatus");
      if (bar && window.__statusTexts.at(-1) !== bar.textContent) window.__statusTexts.push(bar.textContent);
    }).observe(document, { subtree: true, childList: true, characterData: true });
  });
});
test.after(() => browser && browser.close());

// A page on `host` through `backend` (the host's own, or a stand-in that holds back some of the traffic), ready;
// page and host are closed when the test ends.
async function openThrough(t, host, backend) {
  let page = null;
  t.after(async () => {
    if (page) await page.close();
    host.stop();
  });
  page = await openPage(browser, { backend });
  await page.waitForFunction(() => window.tembrelNative && window.tembrelNative.ready);
  return page;
}

async function openOnEngine(t) {
  const host = startEngineHost();
  const page = await openThrough(t, host, host.backend);
  await showFullEditor(page);
  return { host, page };
}

test("the page connects to the engine and shows the engine's lanes", { skip }, async (t) => {
  const { host, page } = await openOnEngine(t);
  const texts = await page.evaluate(() => window.__statusTexts);
  assert.ok(texts.includes("Interfaz original conectada al motor JUCE"), texts.join(" | "));

  const engineLanes = (await host.command("state")).project.lanes;
  assert.equal(engineLanes.length, 20);
  assert.deepEqual(
    await page.evaluate(() => lanes.map((lane) => lane.inst)),
    engineLanes.map((lane) => lane.inst)
  );
  assert.equal(await page.locator("#lanes .laneCard").count(), 20);
});

test("an edit in the page reaches the engine", { skip }, async (t) => {
  const { host, page } = await openOnEngine(t);
  await page.evaluate(() => {
    lanes[2].volume = 37;
    lanes[2].events[5].on = true;
    document.body.dispatchEvent(new Event("input", { bubbles: true }));
  });
  // Whichever send carries the edit, it has been answered once a send of the unchanged song returns.
  await page.evaluate(() => window.tembrelNative.sync());
  const engineLane = (await host.command("state")).project.lanes[2];
  assert.equal(engineLane.volume, 37);
  assert.equal(engineLane.events[5].on, true);
});

test("playing advances the page's step display as the engine renders", { skip }, async (t) => {
  const { host, page } = await openOnEngine(t);
  // The step bar and the position are drawn while they can be seen.
  await page.evaluate(() => document.getElementById("stepBar").scrollIntoView({ block: "center" }));
  await page.click("#play");
  const readStep = () => page.evaluate(() => [playing, displayStep, document.getElementById("playPosition").textContent]);

  // The step bar's mark and the position are drawn in frames of their own, one after the other.
  await renderUntil(
    page,
    host,
    () => playing && document.querySelector("#stepBar .step.now") && document.getElementById("playPosition").textContent !== "—"
  );
  const [, first, shown] = await readStep();
  assert.match(shown, /^Paso \d+ \/ \d+$/);

  await host.command("host.render", { seconds: 0.5 });
  await page.waitForFunction((step) => displayStep !== step, first);
  const [stillPlaying, second] = await readStep();
  assert.equal(stillPlaying, true);
  assert.notEqual(second, first);
  assert.equal(await page.textContent("#play"), "■ Detener");
});

test("a section queued while playing switches in the engine at the bar and the page adopts it", { skip }, async (t) => {
  const { host, page } = await openOnEngine(t);
  // Store a rack with a quiet first lane in the current section, then put the mix back.
  const section = await storeQuietSection(page);
  await page.click("#play");
  await renderUntil(page, host, () => playing);

  await page.evaluate((id) => queueScene(id), section);
  await page.waitForFunction((id) => queuedSceneId === id, section);
  assert.equal((await host.command("state")).project.lanes[0].volume, 80);

  await host.command("host.render", { seconds: 5 });
  await page.waitForFunction(() => queuedSceneId === null && lanes[0].volume === 11);
  assert.equal(await page.evaluate(() => currentSceneId), section);
  assert.equal((await host.command("state")).project.lanes[0].volume, 11);
});

test("play without a running sound device says where to choose one, stops, and clears once blocks run", { skip }, async (t) => {
  const NO_AUDIO = "No hay audio: ningún dispositivo de sonido está en marcha. Elige uno en Opciones → Ajustes de audio y MIDI... de la ventana.";
  const { host, page } = await openOnEngine(t);
  const playButton = () => page.evaluate(() => [E("play").textContent, E("play").classList.contains("active"), playing]);

  // The engine host runs audio blocks only when asked to, like a standalone without a device.
  const blocksBefore = (await host.command("state")).blocks;
  await page.click("#play");
  await page.waitForFunction((text) => document.getElementById("tembrelNativeStatus").textContent === text, NO_AUDIO);
  assert.deepEqual(await playButton(), ["▶ Reproducir", false, false]);
  const stateWithout = await host.command("state");
  assert.equal(stateWithout.blocks, blocksBefore);
  assert.equal(stateWithout.playing, false);

  // A device starts: the line gives way to the transport, and the request that found no device does not
  // start playback by itself.
  await host.command("host.render", { seconds: 0.2 });
  await page.waitForFunction(() => document.getElementById("tembrelNativeStatus").textContent.startsWith("JUCE conectado · Detenido"));
  assert.equal((await host.command("state")).playing, false);
  assert.deepEqual(await playButton(), ["▶ Reproducir", false, false]);

  // With blocks running, play plays and the message stays away, also well after the wait it allows.
  const shownFrom = await page.evaluate(() => window.__statusTexts.length);
  await page.click("#play");
  await renderUntil(page, host, () => playing);
  await page.waitForTimeout(2500);
  await host.command("host.render", { seconds: 0.2 });
  await page.waitForFunction(() => document.getElementById("tembrelNativeStatus").textContent.startsWith("JUCE conectado · Reproduciendo"));
  assert.deepEqual(await playButton(), ["■ Detener", true, true]);
  const texts = (await page.evaluate(() => window.__statusTexts)).slice(shownFrom);
  assert.ok(!texts.includes(NO_AUDIO), texts.join(" | "));
});

test("a play pressed before the page has once looked at the engine's blocks is not taken for one without a device", { skip }, async (t) => {
  // The page's looks at the engine ("state") are held back from the moment it is ready: the first of them
  // reaches the engine only after the blocks that started the transport, or, should the page wait for it
  // before it asks to play, after a second.
  const host = startEngineHost();
  let holding = true;
  const held = [];
  let transportSent = null;
  const transport = new Promise((resolve) => (transportSent = resolve));
  const release = () => {
    holding = false;
    for (const payload of held.splice(0)) host.backend.receive("tembrelCommand", payload);
  };
  const backend = {
    attach: (fn) => host.backend.attach(fn),
    receive(eventId, payload) {
      if (eventId === "tembrelCommand" && payload.command === "transport") transportSent();
      if (eventId === "tembrelCommand" && payload.command === "state" && holding) held.push(payload);
      else host.backend.receive(eventId, payload);
    },
    post: (requestPath, body) => host.backend.post(requestPath, body),
  };
  const page = await openThrough(t, host, backend);
  await page.evaluate(() => E("play").click());
  const sentFirst = await Promise.race([transport.then(() => true), new Promise((resolve) => setTimeout(() => resolve(false), 1000))]);
  if (!sentFirst) {
    release();
    await transport;
  }
  await host.command("host.render", { seconds: 0.1 });
  release();
  await page.waitForFunction(() => playing);
  // Well past the wait the page allows for a first block; the device runs on.
  await page.waitForTimeout(2500);
  await host.command("host.render", { seconds: 0.1 });
  assert.equal((await host.command("state")).playing, true);
  await page.waitForFunction(() => document.getElementById("tembrelNativeStatus").textContent.startsWith("JUCE conectado · Reproduciendo"));
});

test("a look at the engine taken just after a play and read after the page was busy for two seconds does not stop the song", { skip }, async (t) => {
  // The page's first look at the engine after its play is answered before any block runs; the page gets the
  // answer only after two seconds of drawing, while the device runs on.
  const host = startEngineHost();
  let page = null;
  let transportId = null;
  let answered = false;
  let heldId = null;
  let heldAnswered = null;
  const answeredHeld = new Promise((resolve) => (heldAnswered = resolve));
  const backend = {
    attach: (fn) =>
      host.backend.attach((eventId, reply) => {
        if (reply.id === transportId) answered = true;
        if (reply.id !== heldId) return fn(eventId, reply);
        heldAnswered();
        page
          .evaluate(() =>
            setTimeout(() => {
              const end = performance.now() + 2000;
              while (performance.now() < end);
            })
          )
          .then(() => fn(eventId, reply));
      }),
    receive(eventId, payload) {
      if (eventId === "tembrelCommand" && payload.command === "transport") transportId = payload.id;
      if (eventId === "tembrelCommand" && payload.command === "state" && answered && heldId === null) heldId = payload.id;
      host.backend.receive(eventId, payload);
    },
    post: (requestPath, body) => host.backend.post(requestPath, body),
  };
  page = await openThrough(t, host, backend);
  await page.evaluate(() => E("play").click());
  // The device starts once the engine has answered that look, and runs while the page is busy.
  await answeredHeld;
  await renderUntil(page, host, () => playing);
  await host.command("host.render", { seconds: 0.1 });
  assert.equal((await host.command("state")).playing, true);
});

test("a second play pressed while the first still waits for its first block gets a wait of its own", { skip }, async (t) => {
  // The first play finds no device running, and the page's look after it is answered only once a second play,
  // two seconds later, has been. The device starts once the engine has answered the page's first look after the
  // second play: the page must judge that look by the second play, not by the first.
  const host = startEngineHost();
  const transports = [];
  const answeredTransports = new Set();
  let heldId = null;
  let releaseHeld = null;
  let lookAfterSecond = null;
  let deviceMayStart = null;
  const lookedAfterSecond = new Promise((resolve) => (deviceMayStart = resolve));
  let heldAsked = null;
  const asked = new Promise((resolve) => (heldAsked = resolve));
  const backend = {
    attach: (fn) =>
      host.backend.attach(async (eventId, reply) => {
        if (reply.id === heldId) {
          releaseHeld = () => fn(eventId, reply);
          return;
        }
        if (reply.id === lookAfterSecond) deviceMayStart();
        if (transports.includes(reply.id)) answeredTransports.add(reply.id);
        await fn(eventId, reply);
        if (reply.id === transports[1]) releaseHeld();
      }),
    receive(eventId, payload) {
      if (eventId === "tembrelCommand" && payload.command === "transport") transports.push(payload.id);
      if (eventId === "tembrelCommand" && payload.command === "state") {
        if (transports.length === 1 && answeredTransports.has(transports[0]) && heldId === null) {
          heldId = payload.id;
          heldAsked();
        } else if (transports.length === 2 && answeredTransports.has(transports[1]) && lookAfterSecond === null) {
          lookAfterSecond = payload.id;
        }
      }
      host.backend.receive(eventId, payload);
    },
    post: (requestPath, body) => host.backend.post(requestPath, body),
  };
  const page = await openThrough(t, host, backend);
  await page.evaluate(() => E("play").click());
  await asked;
  await page.waitForTimeout(2000);
  await page.evaluate(() => E("play").click());
  await lookedAfterSecond;
  await renderUntil(page, host, () => playing, undefined, { withinMs: 20000 });
  await host.command("host.render", { seconds: 0.1 });
  assert.equal((await host.command("state")).playing, true);
});

test("without a running sound device the status line gives the tempo of the engine's song", { skip }, async (t) => {
  const { host, page } = await openOnEngine(t);
  const line = (bpm) => `JUCE conectado · Detenido · ${bpm} BPM · pico —`;
  const showsLine = async (bpm) => {
    await page
      .waitForFunction((text) => document.getElementById("tembrelNativeStatus").textContent === text, line(bpm), {
        timeout: 5000,
      })
      .catch(() => {});
    assert.equal(await page.textContent("#tembrelNativeStatus"), line(bpm));
  };
  const blocks = (await host.command("state")).blocks;

  // A song opened from a file.
  const doc = (await host.command("state")).project;
  doc.bpm = 97;
  await openSongFile(host, t, doc);
  await page.waitForFunction(() => committedBpm === 97);
  await showsLine("97.0");

  // A tempo typed in the page.
  await page.fill("#bpm", "120");
  await page.locator("#bpm").dispatchEvent("change");
  await showsLine("120.0");

  const state = await host.command("state");
  assert.equal(state.bpm, 120);
  assert.equal(state.blocks, blocks);
});
