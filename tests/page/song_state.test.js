"use strict";
// The page's lane sanitiser, without a browser.
const test = require("node:test");
const assert = require("node:assert/strict");
const { loadPageScripts, toPlain } = require("./support/pageRig");

const page = loadPageScripts(["instruments.js", "styles.js", "song_state.js"], {
  globals: { window: {}, document: { addEventListener() {} } },
});

function sanitize(lane, n = 16, index = 0) {
  page.context.__lane = lane;
  return toPlain(page.evaluate(`sanitizeLane(__lane, ${n}, ${index})`));
}

function lane(extra = {}) {
  const events = [];
  for (let k = 0; k < 16; k++) events.push({ on: false, vel: 90, offset: 0, art: 0 });
  return { id: 40, inst: "kick", genre: "Pop · Radio", events, ...extra };
}

function at(object, path) {
  return path.split(".").reduce((value, key) => value[key], object);
}

test("sanitizeLane clamps, fills defaults and gives every non-finite value its default", () => {
  const step = (values) => ({ events: [{ on: true, ...values }] });
  const cases = [
    // [what, lane fields, path, expected]
    ["velocity 0", step({ vel: 0 }), "events.0.vel", 90],
    ["velocity 300", step({ vel: 300 }), "events.0.vel", 127],
    ["velocity text", step({ vel: "fuerte" }), "events.0.vel", 90],
    ["velocity rounded", step({ vel: 99.6 }), "events.0.vel", 100],
    ["offset 120", step({ offset: 120 }), "events.0.offset", 80],
    ["offset text", step({ offset: "x" }), "events.0.offset", 0],
    ["articulation 7", step({ art: 7 }), "events.0.art", 3],
    ["articulation null", step({ art: null }), "events.0.art", 0],
    ["volume missing", {}, "volume", 80],
    ["volume text", { volume: "alto" }, "volume", 80],
    ["volume null", { volume: null }, "volume", 80],
    ["volume numeric text", { volume: "55" }, "volume", 55],
    ["volume 140", { volume: 140 }, "volume", 100],
    ["pan object", { pan: {} }, "pan", 0],
    ["pan -300", { pan: -300 }, "pan", -100],
    ["midi channel 0", { midiChannel: 0 }, "midiChannel", 10],
    ["midi channel 17", { midiChannel: 17 }, "midiChannel", 16],
    ["midi note missing", {}, "midiNote", 36],
    ["midi note text", { midiNote: "do" }, "midiNote", 36],
    ["gate 0", { gate: 0 }, "gate", 95],
    ["gate 1000", { gate: 1000 }, "gate", 600],
    ["gate text", { gate: "largo" }, "gate", 95],
    ["reverb send text", { sendRev: "x" }, "sendRev", 55],
    ["delay send missing", {}, "sendDelay", 35],
    ["route in capitals", { route: "MIDI" }, "route", "internal"],
    ["unknown bus", { audioBus: "aux" }, "audioBus", "drums"],
    ["midi output not text", { midiOut: 3 }, "midiOut", ""],
    ["sample id cut", { sampleBankId: "a".repeat(150) }, "sampleBankId", "a".repeat(100)],
    ["sample id missing", {}, "sampleBankId", ""],
    ["style cut", { genre: "g".repeat(60) }, "genre", "g".repeat(48)],
    ["eq off stays off", { eq: { enabled: false } }, "eq.enabled", false],
    ["eq gain text", { eq: { low: "x" } }, "eq.low", 0],
    ["eq mid frequency 0", { eq: { midFreq: 0 } }, "eq.midFreq", 800],
    ["eq high 40", { eq: { high: 40 } }, "eq.high", 18],
    ["threshold 0 stays", { comp: { threshold: 0 } }, "comp.threshold", 0],
    ["threshold missing", { comp: {} }, "comp.threshold", -20],
    ["threshold text", { comp: { threshold: "x" } }, "comp.threshold", -20],
    ["ratio 0", { comp: { ratio: 0 } }, "comp.ratio", 3],
    ["release text", { comp: { release: "x" } }, "comp.release", 120],
    ["makeup 20", { comp: { makeup: 20 } }, "comp.makeup", 12],
    ["id from position", { id: 99 }, "id", 3],
  ];
  for (const [what, fields, path, expected] of cases) {
    const base = lane();
    const input = { ...base, ...fields };
    if (fields.events) input.events = fields.events.concat(base.events.slice(1));
    assert.deepEqual(at(sanitize(input, 16, 2), path), expected, what);
  }
});

test("sanitizeLane keeps exactly the step count, padding with the style's own pattern", () => {
  const short = sanitize(lane(), 32);
  assert.equal(short.events.length, 32);
  const pattern = toPlain(page.evaluate("buildEvents('kick', 'Pop · Radio', 32)"));
  assert.deepEqual(short.events.slice(16), pattern.slice(16));
  assert.ok(short.events.slice(0, 16).every((event) => !event.on));

  const long = lane({ events: Array.from({ length: 40 }, () => ({ on: true, vel: 90, offset: 0, art: 0 })) });
  assert.equal(sanitize(long, 32).events.length, 32);

  const dropped = sanitize(lane({ sampleName: "x.wav", nativeLength: 12, extra: 1 }));
  assert.deepEqual(["sampleName", "nativeLength", "extra"].filter((key) => key in dropped), []);
});

test("sanitizeLane refuses an unknown instrument or a style that is not text", () => {
  for (const bad of [lane({ inst: "Snare" }), lane({ inst: undefined }), lane({ genre: 5 }), null, "kick"])
    assert.throws(() => sanitize(bad), /Instrumento no reconocido/);
});
