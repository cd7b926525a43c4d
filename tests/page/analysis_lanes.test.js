"use strict";
// An analysed groove becomes lanes of the rack: step count, tempo, velocities, replacement, one undo step,
// and the song that reaches the engine.
const test = require("node:test");
const assert = require("node:assert/strict");
const { launchBrowser, openPage, loadPageScripts, toPlain } = require("./support/pageRig");
const { scriptedEngine, webProject, connected, settled } = require("./support/scriptedEngine");
const { engineHostBuilt, startEngineHost } = require("./support/engineHost");
const { grooveSamples } = require("./support/grooveWav");

const skipWithoutEngine = engineHostBuilt() ? false : "build/bin/tembrel-engine-host is not built (scripts/build builds it)";

let browser;
test.before(async () => {
  browser = await launchBrowser();
});
test.after(() => browser.close());

// A 100 bpm groove (kick, snare, closed hat) at 44.1 kHz, analysed as the analyser panel does.
function analysedGroove() {
  const rate = 44100;
  const seconds = 17;
  const data = grooveSamples({ bpm: 100, seconds, rate, level: 1 });
  const audio = { sampleRate: rate, numberOfChannels: 1, length: data.length, duration: seconds, getChannelData: () => data };
  return toPlain(loadPageScripts(["percussion_analysis.js"]).context.analyzeBuffer(audio, 0, 16, true));
}

test("an analysed groove adds 32-step lanes; a 16-step song doubles; one undo reverts it all", async (t) => {
  const result = analysedGroove();
  assert.deepEqual(result.tracks.map((track) => track.inst), ["kick", "snare", "hihat"]);

  const project = webProject(["clave", "shaker"]);
  project.lanes[0].nativeLength = 12;
  const engine = scriptedEngine({ project });
  const page = await openPage(browser, { backend: engine.backend });
  t.after(() => page.close());
  await connected(page);

  const before = await page.evaluate(() => JSON.stringify({ lanes, stepCount, bpm: committedBpm }));
  const ids = await page.evaluate((data) => window.tembrelAudioBridge.applyAnalysis(data, false), result);
  const state = await page.evaluate(() => ({ lanes, stepCount, activeId, selectedStep, bpm: committedBpm, steps: E("steps").value }));

  assert.deepEqual([state.stepCount, state.steps, state.bpm], [32, "32", result.bpm]);
  assert.deepEqual(state.lanes.map((lane) => lane.inst), ["clave", "shaker", "kick", "snare", "hihat"]);
  assert.deepEqual(ids, state.lanes.slice(2).map((lane) => lane.id));
  // The old lanes repeat their pattern and keep the engine's own length.
  const clave = state.lanes[0];
  assert.deepEqual(clave.events.slice(16), clave.events.slice(0, 16));
  assert.equal(clave.nativeLength, 12);
  // Hits land on their steps at no less than velocity 90; the first new lane opens on its first hit.
  result.tracks.forEach((track, n) => {
    const lane = state.lanes[2 + n];
    assert.equal(lane.genre, "Audio analizado · aproximado");
    assert.deepEqual(lane.events.flatMap((event, k) => (event.on ? [k] : [])), track.hits.map((hit) => hit.step));
    for (const hit of track.hits) assert.equal(lane.events[hit.step].vel, Math.max(90, hit.velocity));
  });
  assert.equal(state.activeId, ids[0]);
  assert.equal(state.selectedStep, result.tracks[0].hits[0].step);

  await settled(engine);
  assert.deepEqual(engine.project.lanes.map((lane) => lane.inst), ["clave", "shaker", "kick", "snare", "hihat"]);

  await page.evaluate(() => undoRackChange());
  assert.equal(await page.evaluate(() => JSON.stringify({ lanes, stepCount, bpm: committedBpm })), before);
});

test("replacing empties the rack first; a result without tracks is refused and changes nothing", async (t) => {
  const engine = scriptedEngine({ project: webProject(["clave", "shaker"]) });
  const page = await openPage(browser, { backend: engine.backend });
  t.after(() => page.close());
  await connected(page);

  // Velocity 67 plays at 90; step 37 folds onto step 5; a negative step is dropped.
  const data = { bpm: 300, tracks: [{ inst: "kick", hits: [{ step: 3, velocity: 67 }, { step: 37, velocity: 127 }, { step: -1 }] }, { inst: "nada", hits: [] }] };
  await page.evaluate((d) => window.tembrelAudioBridge.applyAnalysis(d, true), data);
  const state = await page.evaluate(() => ({ lanes, bpm: committedBpm, history: rackHistory.length }));
  assert.deepEqual(state.lanes.map((lane) => lane.inst), ["kick"]);
  assert.equal(state.bpm, 240);
  assert.deepEqual(state.lanes[0].events.flatMap((event, k) => (event.on ? [[k, event.vel]] : [])), [[3, 90], [5, 127]]);

  const refused = await page.evaluate(() => {
    try {
      window.tembrelAudioBridge.applyAnalysis({ bpm: 100, tracks: [] }, true);
      return "accepted";
    } catch (error) {
      return error.message;
    }
  });
  assert.equal(refused, "El audio no contiene golpes detectables");
  assert.equal(await page.evaluate(() => rackHistory.length), state.history);
});

test("lanes past the engine's 80 are refused with its text; the rack stays as it was, in the page and in the engine", { skip: skipWithoutEngine }, async (t) => {
  const host = startEngineHost();
  t.after(() => host.stop());
  const page = await openPage(browser, { backend: host.backend });
  t.after(() => page.close());
  await page.waitForFunction(() => window.tembrelNative && window.tembrelNative.ready);

  await page.evaluate(async () => {
    window.__tembrelBatchAdding = true;
    while (lanes.length < 78) createLane("clave", lanes[0].genre);
    window.__tembrelBatchAdding = false;
    refreshRackViews();
  });
  const pageSong = () => page.evaluate(() => JSON.stringify({ lanes, stepCount, bpm: committedBpm, activeId, undo: rackHistory.length }));
  const engineSong = async () => {
    await page.evaluate(() => window.tembrelNative.sync());
    const { project } = await host.command("state");
    return { ids: project.lanes.map((lane) => lane.id), stepCount: project.stepCount, bpm: project.bpm };
  };
  const hits = [{ step: 0, velocity: 100 }];
  const kit = (...insts) => ({ bpm: 150, tracks: insts.map((inst) => ({ inst, kind: inst, hits })) });

  const steps = [
    { name: "three analysed lanes onto 78", call: ["applyAnalysis", kit("kick", "snare", "hihat"), false], refused: true },
    { name: "two analysed lanes onto 78", call: ["applyAnalysis", kit("kick", "snare"), false], lanes: 80 },
    { name: "a sample lane onto 80", call: ["createSampleLane", "kick", false], refused: true },
    { name: "one analysed lane onto 80", call: ["applyAnalysis", kit("hihat"), false], refused: true },
    { name: "three analysed lanes replacing 80", call: ["applyAnalysis", kit("kick", "snare", "hihat"), true], lanes: 3 },
  ];
  for (const step of steps) {
    const before = { page: await pageSong(), engine: await engineSong() };
    const outcome = await page.evaluate(([name, ...args]) => {
      try {
        window.tembrelAudioBridge[name](...args);
        return "accepted";
      } catch (error) {
        return error.message;
      }
    }, step.call);
    const after = { page: await pageSong(), engine: await engineSong() };
    if (step.refused) {
      assert.equal(outcome, "El rack admite hasta 80 ruedas", step.name);
      assert.deepEqual(after, before, step.name);
    } else {
      assert.equal(outcome, "accepted", step.name);
      assert.equal(after.engine.ids.length, step.lanes, step.name);
      assert.deepEqual([after.engine.stepCount, after.engine.bpm], [32, 150], step.name);
    }
  }
});
