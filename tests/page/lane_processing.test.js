"use strict";
// The inspector's processing, routing and listening-effect sections against a scripted engine: what they
// show for the open lane, and every edit reaching the song document that the engine receives.
const test = require("node:test");
const assert = require("node:assert/strict");
const { launchBrowser, openPage } = require("./support/pageRig");
const { scriptedEngine, webProject, connected, settled } = require("./support/scriptedEngine");

let browser;
test.before(async () => {
  browser = await launchBrowser();
});
test.after(() => browser.close());

async function openInspector(t, project, options = {}) {
  const engine = scriptedEngine({ project, ...options });
  const page = await openPage(browser, { backend: engine.backend });
  t.after(() => page.close());
  await connected(page);
  await page.evaluate(() => document.body.classList.remove("premium-mode"));
  await settled(engine);
  return { engine, page };
}

async function sentLane(engine, index = 0) {
  await settled(engine);
  return engine.project.lanes[index];
}

const texts = (page, ids) => page.evaluate((list) => list.map((id) => document.getElementById(id).textContent), ids);

test("the processing section shows the open lane in range, and its edits reach the engine", async (t) => {
  const project = webProject(["kick", "guira"]);
  project.lanes[0].genre = "<i id=evilInfo>Pop</i>";
  const { engine, page } = await openInspector(t, project);

  // Values that went out of range behind the section's back are brought in at its redraw.
  await page.evaluate(() => {
    lanes[0].eq = { low: 40, mid: "x", midFreq: 0, high: -3.5 };
    lanes[0].comp = { enabled: false, threshold: 5, ratio: 0, release: 9000 };
    renderInspector();
  });
  assert.equal(
    await page.textContent("#processingInfo"),
    "Bombo · <i id=evilInfo>Pop</i> · EQ → compresor → volumen/pan → bus. Cambiar de rueda cambia estos controles, sin afectar a las demás."
  );
  assert.equal(await page.locator("#evilInfo").count(), 0);
  const labels = ["eqLowValue", "eqMidValue", "eqMidFreqValue", "eqHighValue", "compThresholdValue", "compRatioValue"];
  labels.push("compAttackValue", "compReleaseValue", "compMakeupValue", "laneSendRevValue", "laneSendDelayValue", "eqEnabled", "compEnabled", "compReduction");
  assert.deepEqual(await texts(page, labels), [
    "18 dB", "0 dB", "800 Hz", "-3.5 dB", "0 dB", "3:1", "10 ms", "500 ms", "0 dB", "55%", "35%", "EQ · ON", "COMP · OFF", "—",
  ]);
  assert.deepEqual(await page.evaluate(() => [eqEnabled.getAttribute("aria-pressed"), compEnabled.className]), ["true", ""]);
  assert.deepEqual((await sentLane(engine)).comp, { enabled: false, threshold: 0, ratio: 3, attack: 10, release: 500, makeup: 0 });

  const cases = [
    // [what, action, check of the sent lane]
    ["EQ low", () => page.fill("#eqLow", "-6.5"), (lane) => assert.equal(lane.eq.low, -6.5)],
    ["mid frequency", () => page.fill("#eqMidFreq", "2500"), (lane) => assert.equal(lane.eq.midFreq, 2500)],
    ["ratio", () => page.fill("#compRatio", "4.5"), (lane) => assert.equal(lane.comp.ratio, 4.5)],
    ["makeup", () => page.fill("#compMakeup", "-2.5"), (lane) => assert.equal(lane.comp.makeup, -2.5)],
    ["reverb send", () => page.fill("#laneSendRev", "20"), (lane) => assert.equal(lane.sendRev, 20)],
    ["delay send", () => page.fill("#laneSendDelay", "0"), (lane) => assert.equal(lane.sendDelay, 0)],
    ["bus", () => page.selectOption("#laneBus", "master"), (lane) => assert.equal(lane.audioBus, "master")],
    // Switched off, the EQ keeps its values in the document; switched on again they are all back.
    ["EQ off", () => page.click("#eqEnabled"), (lane) => assert.deepEqual(lane.eq, { enabled: false, low: -6.5, mid: 0, midFreq: 2500, high: -3.5 })],
    ["EQ on", () => page.click("#eqEnabled"), (lane) => assert.deepEqual(lane.eq, { enabled: true, low: -6.5, mid: 0, midFreq: 2500, high: -3.5 })],
    ["compressor on", () => page.click("#compEnabled"), (lane) => assert.deepEqual([lane.comp.enabled, lane.comp.ratio], [true, 4.5])],
  ];
  for (const [what, action, check] of cases) {
    await action();
    check(await sentLane(engine));
    assert.equal((await sentLane(engine, 1)).eq.low, 0, what + " leaves the other lane alone");
  }
  assert.deepEqual(await texts(page, ["eqLowValue", "compRatioValue", "laneSendRevValue", "compEnabled"]), ["-6.5 dB", "4.5:1", "20%", "COMP · ON"]);
  assert.equal(await page.textContent("#mixerStrips .mixerStrip:first-child .stripStyle"), "<i id=evilInfo>Pop</i> · Master");

  await page.click("#eqEnabled");
  assert.equal(await page.textContent("#mixerStrips .mixerStrip:first-child .stripProcessing"), "EQ OFF · COMP ON");
  await page.click("#resetProcessing");
  assert.equal(await page.textContent("#toast"), "EQ, compresor y envíos reiniciados solo para Bombo");
  const reset = await sentLane(engine);
  assert.deepEqual(
    [reset.eq, reset.comp, reset.audioBus, reset.sendRev, reset.sendDelay],
    [
      { enabled: true, low: 0, mid: 0, midFreq: 800, high: 0 },
      { enabled: true, threshold: -20, ratio: 3, attack: 10, release: 120, makeup: 0 },
      "drums",
      55,
      35,
    ]
  );
  assert.equal(await page.textContent("#mixerStrips .mixerStrip:first-child .stripProcessing"), "EQ ON · COMP ON");
  assert.equal(await page.inputValue("#eqLow"), "0");
});

test("the routing section edits the open lane's route and MIDI settings", async (t) => {
  const { engine, page } = await openInspector(t, webProject(["congalow", "snare"]));
  const channels = await page.$$eval("#laneMidiChannel option", (list) => list.map((o) => o.textContent));
  assert.equal(channels.length, 16);
  assert.deepEqual([channels[0], channels[9], channels[15]], ["Canal 1", "Canal 10 · GM percusión", "Canal 16"]);
  assert.deepEqual(await page.evaluate(() => [laneMidiChannel.value, laneMidiNote.value, laneGateValue.textContent]), ["10", "64", "95 ms"]);

  await page.selectOption("#laneRoute", "midi");
  assert.equal(await page.textContent("#toast"), "Ruta actualizada para esta rueda");
  assert.equal((await sentLane(engine)).route, "midi");

  const cases = [
    // [what, action, field of the sent lane, expected]
    ["channel", () => page.selectOption("#laneMidiChannel", "3"), "midiChannel", 3],
    ["note", () => page.fill("#laneMidiNote", "70"), "midiNote", 70],
    ["note above range", () => page.fill("#laneMidiNote", "200"), "midiNote", 127],
    ["note below range", () => page.fill("#laneMidiNote", "-4"), "midiNote", 0],
    ["empty note", () => page.fill("#laneMidiNote", ""), "midiNote", 0],
    ["note map", () => page.check("#laneArtNoteMap"), "artNoteMap", true],
    ["gate", () => page.fill("#laneGate", "300"), "gate", 300],
  ];
  for (const [what, action, field, expected] of cases) {
    await action();
    await page.locator("#laneMidiNote").blur();
    assert.equal((await sentLane(engine))[field], expected, what);
  }
  assert.deepEqual(await page.evaluate(() => [laneMidiNote.value, laneGateValue.textContent]), ["0", "300 ms"]);

  // Another lane shows its own settings; the first keeps its edits.
  await page.click("#mixerStrips .mixerStrip:nth-child(2)");
  assert.deepEqual(
    await page.evaluate(() => [laneRoute.value, laneMidiChannel.value, laneMidiNote.value, laneArtNoteMap.checked, laneGate.value]),
    ["internal", "10", "38", false, "95"]
  );
  assert.equal((await sentLane(engine)).midiChannel, 3);
});

test("the MIDI output list: empty for a standalone engine, the plug-in's output inside a host", async (t) => {
  const standalone = await openInspector(t, webProject(["kick"]), { standalone: true });
  await standalone.page.evaluate(() => {
    lanes[0].midiOut = "mine";
    renderInspector();
  });
  assert.deepEqual(await standalone.page.evaluate(() => [laneMidiOut.options.length, midiStatus.textContent]), [
    0,
    "Standalone: salida MIDI física pendiente; el audio y las exportaciones están disponibles.",
  ]);
  assert.equal((await sentLane(standalone.engine)).midiOut, "mine");

  const hosted = await openInspector(t, webProject(["kick", "snare"]), { standalone: false });
  await hosted.page.click("#mixerStrips .mixerStrip:nth-child(2)");
  assert.deepEqual(await hosted.page.$$eval("#laneMidiOut option", (list) => list.map((o) => [o.value, o.textContent])), [
    ["host", "Salida MIDI del plugin → DAW"],
  ]);
  assert.equal((await sentLane(hosted.engine, 1)).midiOut, "host");
});

test("the lane's own sample: its label, and removing it sends the lane back to its synthesised sound", async (t) => {
  const project = webProject(["kick", "snare"]);
  Object.assign(project.lanes[0], { sampleBankId: "s-1", sampleName: "golpe <b>.wav" });
  const { engine, page } = await openInspector(t, project);
  assert.equal(await page.textContent("#laneSampleName"), "✓ golpe <b>.wav");

  await page.click("#laneSampleClear");
  assert.equal(await page.textContent("#toast"), "Muestra quitada de esta rueda");
  assert.equal(await page.textContent("#laneSampleName"), "Sin muestra externa (se usa sonido de serie)");
  const lane = await sentLane(engine);
  assert.equal(lane.sampleBankId, undefined);
  assert.equal(lane.sampleName, undefined);

  // With no open lane the lane controls are disabled and the button only shows its message.
  engine.replace(webProject([]));
  await page.waitForFunction(() => window.tembrelNative.epoch === 1);
  const ids = ["eqEnabled", "eqLow", "compMakeup", "resetProcessing", "laneBus", "laneSendRev", "laneRoute", "laneMidiNote", "laneGate"];
  assert.deepEqual(await page.evaluate((list) => list.filter((id) => !document.getElementById(id).disabled), ids), []);
  await page.evaluate(() => toast(""));
  await page.click("#laneSampleClear");
  assert.equal(await page.textContent("#toast"), "Muestra quitada de esta rueda");
});

test("the listening effects show their values and the dry state, also after an install", async (t) => {
  const { engine, page } = await openInspector(t, webProject(["kick"]));
  await page.fill("#reverb", "40");
  await page.fill("#delay", "75");
  await page.click("#dry");
  assert.deepEqual(await texts(page, ["reverbValue", "delayValue", "depthValue", "dry"]), ["40%", "75%", "20%", "✓ Sonido seco activado"]);
  await settled(engine);
  assert.deepEqual(engine.project.native, { hostSync: false, dry: true, reverb: 40, delay: 75, depth: 20 });

  engine.replace(webProject(["kick"], { native: { dry: false, reverb: 5, delay: 0, depth: 60 } }));
  await page.waitForFunction(() => window.tembrelNative.epoch === 1);
  assert.deepEqual(await texts(page, ["reverbValue", "depthValue", "dry"]), ["5%", "60%", "◌ Modo seco (sin FX)"]);
  engine.replace(webProject(["kick"], { native: { dry: true } }));
  await page.waitForFunction(() => window.tembrelNative.epoch === 2);
  assert.deepEqual(await texts(page, ["reverbValue", "dry"]), ["5%", "✓ Sonido seco activado"]);
});
