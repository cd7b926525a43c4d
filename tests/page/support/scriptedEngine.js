"use strict";
/*
 * A scripted engine for the page's engine link: answers "hello", "state" and "project" the way the
 * engine does (epoch, staleness, the stored document), and lets a test change what it holds.
 *
 *   const engine = scriptedEngine({ project: webProject(["kick", "snare"]) });
 *   const page = await openPage(browser, { backend: engine.backend });
 *   await connected(page);
 *   engine.replace(otherProject);          // the engine installs a song by itself: the epoch rises
 *   engine.holdState = true;               // "state" requests stay unanswered (the page sees no poll)
 *   engine.handlers.open = () => ({...});  // answers a verb in place of the engine (engine.answer is its own)
 */

const { createFakeBackend, NO_REPLY } = require("./pageRig");

function webLane(inst, id, extra = {}) {
  const events = [];
  for (let k = 0; k < 16; k++) events.push({ on: k % 4 === 0, vel: 100, offset: 0, art: 0 });
  return { id, inst, genre: "Pop · Radio", volume: 80, pan: 0, route: "internal", events, ...extra };
}

function webProject(instruments, extra = {}) {
  return {
    app: "Cadro Tembrel Lab",
    version: "0.5.0",
    language: "es",
    theme: "circo",
    bpm: 108,
    stepCount: 16,
    lanes: instruments.map((inst, index) => webLane(inst, index + 1)),
    ...extra,
  };
}

function scriptedEngine({ project = webProject(["kick", "snare"]), epoch = 0, standalone = true } = {}) {
  const engine = {
    epoch,
    project,
    holdState: false,
    handlers: {},
    replace(doc) {
      engine.project = doc;
      engine.epoch += 1;
    },
    projectRequests() {
      return engine.backend.requests.filter((r) => r.command === "project");
    },
  };

  function staleReply() {
    return { stale: true, project: engine.project, epoch: engine.epoch };
  }

  // The engine's own answer; a handler of engine.handlers, where one is set for the verb, answers first.
  engine.answer = (request) => {
    const { command, data } = request;
    if (command === "hello")
      return { project: engine.project, hostSync: false, standalone, protocol: 2, epoch: engine.epoch };
    if (command === "state") {
      if (engine.holdState) return NO_REPLY;
      return { epoch: engine.epoch, playing: false, step: -1, ppq: 0, bpm: 108, peak: 0, queueApplied: 0, project: engine.project };
    }
    if (request.epoch >= 0 && request.epoch !== engine.epoch) return staleReply();
    if (command === "project") {
      engine.project = data;
      return true;
    }
    return true;
  };
  engine.backend = createFakeBackend((request) =>
    engine.handlers[request.command] ? engine.handlers[request.command](request) : engine.answer(request)
  );
  return engine;
}

// Resolves once the page has greeted the engine and sent its first song.
async function connected(page) {
  await page.waitForFunction(() => window.tembrelNative && window.tembrelNative.ready);
}

// Resolves once the page has polled the engine `count` more times: every scheduled send (20 ms) and
// every poll's own send that was due before then has run by that point.
async function settled(engine, count = 2) {
  const seen = engine.backend.requests.length;
  let polls = 0;
  await engine.backend.waitFor((r) => engine.backend.requests.indexOf(r) >= seen && r.command === "state" && ++polls >= count);
}

module.exports = { scriptedEngine, webProject, webLane, connected, settled };
