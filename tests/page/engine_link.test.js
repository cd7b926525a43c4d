"use strict";
// The page's engine link against a scripted engine: song sends, installs, staleness, dialogs, start-up.
const test = require("node:test");
const assert = require("node:assert/strict");
const { launchBrowser, openPage, showFullEditor, createFakeBackend, NO_REPLY } = require("./support/pageRig");
const { scriptedEngine, webProject, connected, settled } = require("./support/scriptedEngine");

const NO_ENGINE_TEXT = "No se ha conectado el motor JUCE. No se activará el audio del navegador.";

let browser;
test.before(async () => {
  browser = await launchBrowser();
});
test.after(() => browser.close());

async function openConnected(t, engine) {
  const page = await openPage(browser, { backend: engine.backend });
  t.after(() => page.close());
  await connected(page);
  await showFullEditor(page);
  return page;
}

const pageLanes = (page) => page.evaluate(() => lanes.map((lane) => ({ id: lane.id, inst: lane.inst })));
const statusText = (page) => page.evaluate(() => document.getElementById("tembrelNativeStatus").textContent);

test("edits reach the engine as one coalesced song send; an unchanged song is not sent", async (t) => {
  const engine = scriptedEngine();
  const page = await openConnected(t, engine);
  await settled(engine);
  const before = engine.projectRequests().length;

  await page.evaluate(() => {
    lanes[0].volume = 50;
    document.body.dispatchEvent(new Event("input", { bubbles: true }));
    lanes[0].volume = 61;
    document.body.dispatchEvent(new Event("input", { bubbles: true }));
  });
  await settled(engine);
  const sent = engine.projectRequests().slice(before);
  assert.equal(sent.length, 1);
  assert.equal(sent[0].data.lanes[0].volume, 61);
  assert.equal(engine.project.lanes[0].volume, 61);

  await page.evaluate(() => document.body.dispatchEvent(new Event("change", { bubbles: true })));
  await settled(engine);
  assert.equal(engine.projectRequests().length, before + 1);
});

test("the tempo reaches the engine only once committed, clamped to the page's range", async (t) => {
  const engine = scriptedEngine();
  const page = await openConnected(t, engine);
  await settled(engine);

  await page.fill("#bpm", "1");
  await settled(engine);
  assert.equal(engine.project.bpm, 108);

  await page.press("#bpm", "Enter");
  await page.evaluate(() => document.getElementById("bpm").blur());
  await settled(engine);
  assert.equal(engine.project.bpm, 40);
  assert.equal(await page.inputValue("#bpm"), "40");
});

test("a higher epoch in a state reply installs the engine's song; its ids come back", async (t) => {
  const engine = scriptedEngine();
  const page = await openConnected(t, engine);
  await page.evaluate(() => rememberRackChange());

  const replaced = webProject(["tom", "clave", "djembe"]);
  replaced.lanes[0].id = 7;
  replaced.lanes[1].id = 9;
  replaced.lanes[2].id = 12;
  replaced.lanes[1].sampleName = "golpe.wav";
  engine.replace(replaced);
  await page.waitForFunction(() => window.tembrelNative.epoch === 1);

  assert.deepEqual(await pageLanes(page), [
    { id: 7, inst: "tom" },
    { id: 9, inst: "clave" },
    { id: 12, inst: "djembe" },
  ]);
  assert.deepEqual(await page.evaluate(() => [nextId, activeId, rackHistory.length, lanes[1].sampleName]), [13, 7, 0, "golpe.wav"]);
});

test("a standalone engine keeps host sync off, whatever an installed song says", async (t) => {
  const engine = scriptedEngine({ standalone: true });
  const page = await openConnected(t, engine);
  engine.replace(webProject(["kick"], { native: { hostSync: true, dry: false, reverb: 30, delay: 10, depth: 5 } }));
  await page.waitForFunction(() => window.tembrelNative.epoch === 1);

  const controls = await page.evaluate(() => ({
    hostSync: [tembrelHostSync.checked, tembrelHostSync.disabled],
    tempoDisabled: document.getElementById("bpm").disabled,
    midiOnlyDisabled: document.getElementById("midiOnlyToggle").disabled,
    midiOutputs: document.getElementById("laneMidiOut").options.length,
    reverb: document.getElementById("reverb").value,
  }));
  assert.deepEqual(controls, { hostSync: [false, true], tempoDisabled: false, midiOnlyDisabled: true, midiOutputs: 0, reverb: "30" });
});

test("inside a plug-in host a play request that no audio block follows waits for the host without a message", async (t) => {
  // A host may run no blocks while its own transport rests; the page has no device window to point at.
  const engine = scriptedEngine({ standalone: false });
  engine.handlers.state = () => ({ ...engine.answer({ command: "state" }), blocks: 40 });
  const page = await openConnected(t, engine);
  await settled(engine);
  await page.click("#play");
  await engine.backend.waitFor((r) => r.command === "transport" && r.data.playing === true);
  await page.waitForTimeout(2000);
  await settled(engine);
  assert.match(await statusText(page), /^JUCE conectado · Detenido/);
  assert.equal(engine.backend.requests.filter((r) => r.command === "transport").length, 1);
});

test("a play request that waits for the host's transport names the host the engine runs in", async (t) => {
  // [host in the engine's greeting, the host the hint names]; an unknown host is no name.
  const cases = [
    ["Ardour", "Ardour"],
    ["", "el DAW"],
    [undefined, "el DAW"],
  ];
  for (const [host, named] of cases) {
    const engine = scriptedEngine({ standalone: false });
    engine.handlers.hello = (r) => ({ ...engine.answer(r), hostSync: true, ...(host === undefined ? {} : { host }) });
    engine.handlers.transport = () => ({ playing: false, awaitingHost: true, blocks: 0 });
    const page = await openConnected(t, engine);
    await settled(engine);
    await page.click("#play");
    await page.waitForFunction(() => document.getElementById("toast").textContent.startsWith("Transporte del DAW"));
    assert.equal(
      await page.textContent("#toast"),
      `Transporte del DAW: pulsa Play en ${named} o desactiva «Seguir transporte del DAW».`,
      String(host)
    );
  }
});

test("a song send that comes back stale installs the engine's song without a message", async (t) => {
  const engine = scriptedEngine();
  const page = await openConnected(t, engine);
  await settled(engine);
  engine.holdState = true;
  engine.replace(webProject(["guira", "tambora"]));

  await page.evaluate(() => {
    lanes[0].mute = true;
    document.body.dispatchEvent(new Event("input", { bubbles: true }));
  });
  await page.waitForFunction(() => window.tembrelNative.epoch === 1);

  assert.deepEqual((await pageLanes(page)).map((lane) => lane.inst), ["guira", "tambora"]);
  const stale = engine.projectRequests().at(-1);
  assert.equal(stale.epoch, 0);
  assert.doesNotMatch(await statusText(page), /Motor nativo/);
  await page.evaluate(() => window.tembrelNative.sync());
  assert.equal(engine.projectRequests().at(-1), stale);
});

test("opening a file installs the song of the reply and adopts its epoch", async (t) => {
  const engine = scriptedEngine();
  const page = await openConnected(t, engine);
  await settled(engine);
  engine.holdState = true;
  engine.handlers.open = () => {
    engine.replace(webProject(["maracas", "lluvia", "shaker"], { bpm: 132, stepCount: 32 }));
    return { project: engine.project, epoch: engine.epoch, file: "groove.json" };
  };

  await page.click("#openProject");
  await page.waitForFunction(() => window.tembrelNative.epoch === 1);
  assert.deepEqual((await pageLanes(page)).map((lane) => lane.inst), ["maracas", "lluvia", "shaker"]);
  assert.deepEqual(await page.evaluate(() => [stepCount, committedBpm, lanes[0].events.length]), [32, 132, 32]);
});

test("a confirmation answered after the engine replaced the song answers false", async (t) => {
  const engine = scriptedEngine();
  const page = await openConnected(t, engine);
  const cases = [
    { name: "same song", replace: false, expected: true },
    { name: "song replaced while open", replace: true, expected: false },
  ];
  for (const { name, replace, expected } of cases) {
    await page.evaluate(() => {
      window.answer = undefined;
      tembrelDialogs.confirm("¿Seguro?").then((value) => (window.answer = value));
    });
    await page.waitForSelector(".tembrel-native-dialog .tnd-accept");
    if (replace) {
      const epoch = engine.epoch + 1;
      engine.replace(webProject(["cowbell"]));
      await page.waitForFunction((e) => window.tembrelNative.epoch === e, epoch);
    }
    await page.click(".tembrel-native-dialog .tnd-accept");
    await page.waitForFunction(() => window.answer !== undefined);
    assert.equal(await page.evaluate(() => window.answer), expected, name);
  }
});

test("the greeting is repeated until the engine answers; a late answer to an earlier one counts", async (t) => {
  const cases = [
    // Which greeting the engine answers, and how: the first is lost, or answered only after the second went out.
    { name: "first lost", answer: (engine, request, count) => (count === 1 ? NO_REPLY : engine.answer(request)) },
    {
      name: "first answered late",
      answer: (engine, request, count) => {
        if (count === 1)
          engine.backend
            .waitFor((r) => r.command === "hello" && r !== request)
            .then(() => engine.backend.reply(request.id, true, engine.answer(request)));
        return NO_REPLY;
      },
    },
  ];
  for (const { name, answer } of cases) {
    const engine = scriptedEngine();
    let greetings = 0;
    engine.handlers.hello = (request) => answer(engine, request, ++greetings);
    const page = await openConnected(t, engine);
    assert.equal(greetings, 2, name);
    assert.equal(await page.evaluate(() => lanes.length), 2, name);
  }
});

test("the user's interface language outlives a restart of the engine", async (t) => {
  const engine = scriptedEngine();
  const page = await openConnected(t, engine);
  await page.selectOption("#languageSelect", "fr");
  await settled(engine);
  assert.equal(engine.project.language, "fr");

  const restarted = scriptedEngine();
  const again = await openConnected(t, restarted);
  await settled(restarted);
  assert.equal(await again.evaluate(() => currentLanguage), "fr");
  assert.equal(restarted.project.language, "fr");
});

test("names from stored songs are shown as text, never as mark-up", async (t) => {
  const engine = scriptedEngine();
  const page = await openConnected(t, engine);
  const stored = webProject(["kick"], {
    songName: "<img id=evilSong src=x>",
    scenes: [{ id: "verso", name: "<b id=evilScene>Verso</b>", stamp: null }],
  });
  stored.lanes[0].genre = "<img id=evilStyle src=x>";
  await page.evaluate((doc) => localStorage.setItem("cadro-tembrel-v04-song", JSON.stringify(doc)), stored);

  await page.click("#loadFromBrowser");
  await page.waitForFunction(() => lanes.length === 1);
  await page.evaluate(() => toast("<img id=evilToast src=x>"));
  assert.equal(await page.locator("#evilSong, #evilScene, #evilStyle, #evilToast").count(), 0);
  assert.match(await page.textContent("#lanes"), /<img id=evilStyle src=x>/);
  assert.match(await page.textContent("#sceneGrid"), /<b id=evilScene>Verso<\/b>/);
  assert.equal(await page.textContent("#toast"), "<img id=evilToast src=x>");
});

test("without the integration object the page says so in red and refuses to sound", async (t) => {
  const page = await openPage(browser, { backend: createFakeBackend() });
  t.after(() => page.close());
  await page.addInitScript(() => delete window.__JUCE__);
  await page.reload();
  await showFullEditor(page);

  assert.equal(await statusText(page), NO_ENGINE_TEXT);
  const colour = await page.evaluate(() => getComputedStyle(document.getElementById("tembrelNativeStatus")).backgroundColor);
  assert.equal(colour, "rgb(139, 17, 17)");
  await page.click("#play");
  assert.equal(await page.textContent("#toast"), NO_ENGINE_TEXT);
  await assert.rejects(page.evaluate(() => startPlayback()), /No se ha conectado el motor JUCE/);
});

test("every verb's request carries the envelope the editor reads", async (t) => {
  const engine = scriptedEngine({ epoch: 4 });
  const page = await openConnected(t, engine);
  await settled(engine);
  const ids = engine.backend.requests.map((r) => r.id);
  assert.deepEqual(ids, ids.map((_, i) => i + 1));
  for (const request of engine.backend.requests) {
    assert.deepEqual(Object.keys(request), ["id", "command", "data", "epoch"]);
    assert.equal(typeof request.data, "object");
  }
  assert.equal(engine.backend.requests[0].epoch, 0);
  assert.equal(engine.projectRequests()[0].epoch, 4);
  assert.deepEqual(Object.keys(engine.projectRequests()[0].data.native), ["hostSync", "dry", "reverb", "delay", "depth"]);
});
