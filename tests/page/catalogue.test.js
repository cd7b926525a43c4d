"use strict";
const test = require("node:test");
const assert = require("node:assert/strict");
const { loadPageScripts, toPlain } = require("./support/pageRig");

const page = loadPageScripts(["instruments.js", "styles.js"]);
const call = (fn, ...args) => toPlain(page.context[fn](...args));
const value = (name) => toPlain(page.evaluate(name));

// Sounding steps as "step:velocity[art]@offset" (art and offset only when not 0), e.g. "4:105[2] 6:60@40".
function hits(events) {
  return events
    .map((e, step) => (e.on ? `${step}:${e.vel}${e.art ? `[${e.art}]` : ""}${e.offset ? `@${e.offset}` : ""}` : null))
    .filter(Boolean)
    .join(" ");
}

test("buildEvents: the worked patterns", () => {
  const cases = [
    ["kick", "Pop · Radio", 16, "0:105 6:105 8:105 14:105"],
    ["kick", "Pop · Radio", 32, "0:105 6:105 8:105 14:105 16:105 22:105 24:105 30:105"],
    ["clave", "Salsa · Son 3-2", 16, "0:102 6:94 12:100"],
    ["clave", "Salsa · Son 3-2", 32, "0:102 6:94 12:100 20:96 24:104"],
    ["clave", "Salsa · Son 2-3", 32, "4:98 8:102 16:104 22:94 28:101"],
    ["clave", "Guaguancó", 32, "0:104 6:92 14:100 20:95 24:105"],
    // The fill lies in the second bar: one bar falls back to the accompaniment, two bars play the fill alone.
    ["tom", "Pop · Indie", 16, "12:70 14:61"],
    ["tom", "Pop · Indie", 32, "24:54 26:63 28:71 29:77 30:86 31:99"],
    ["hihat", "Rock · Shuffle", 16, "0:74[3] 2:60@40 4:74[3] 6:60@40 8:74[3] 10:60@40 12:74[3] 14:60@40"],
    ["hihat", "Hip-Hop · Boom bap", 16, "0:60[3] 2:46@24 4:60[3] 6:46@24 8:60[3] 10:46@24 12:60[3] 14:46@24"],
    ["hihat", "Pop · Dance", 16, "0:76[3] 2:74[1] 4:76[3] 6:74[1] 8:76[3] 10:74[1] 12:76[3] 14:74[1]"],
    ["congahigh", "Salsa romántica", 16, "0:29[1] 2:23[3] 4:79[2] 6:26[3] 8:27[1] 10:23[3] 12:71"],
    ["congalow", "Salsa romántica", 16, "14:80"],
    ["congahigh", "Balada · Latino pop", 16, "4:34[1] 12:48"],
    ["congahigh", "Rock · Clásico", 16, "4:25[1] 12:40"],
    ["snare", "Rock · Medio tiempo", 16, "8:112"],
    ["snare", "Worship · Build", 32, "4:88 12:88 20:88 24:52[3] 26:60[3] 28:83 30:108"],
    ["kick", "Songo", 16, "0:102 6:72 10:91"],
    ["guira", "Merengue · Pambiche", 16, "0:55 2:55 3:35[1] 4:55 6:55 8:55 10:55 11:35[1] 12:55 14:55"],
    ["guira", "Bachata · Majao", 16, "0:96[2] 4:96[2] 8:96[2]"],
    ["hihat", "Dembow · Dominicano", 16, "0:59 1:59 2:59 3:59 4:59 5:59 6:59 7:59 8:59 9:59 10:59 11:59 12:59 13:59 14:59 15:59"],
    ["maracas", "Vallenato · Son", 16, "0:47 2:47 4:47 6:47 8:47 10:47 12:47 14:47"],
    ["maracas", "Salsa · Son 3-2", 16, "0:57 2:57 4:57 6:57 8:57 10:57 12:57 14:57"],
    ["maracas", "Bolero latino", 16, "0:42 2:42 4:42 6:42 8:42 10:42 12:42 14:42"],
    // Accompaniment for instruments a style leaves silent.
    ["lluvia", "Pop · Radio", 16, "0:69"],
    ["lluvia", "Pop · Radio", 32, "0:69 16:69"],
    ["lluvia", "Balada · Pop", 16, "0:49"],
    ["snare", "Reguetón · Dembow", 16, "3:113 6:113 11:113 14:113"],
    ["snare", "Hip-Hop · Boom bap", 16, "4:111 12:111"],
    ["clave", "Bachata · Derecho", 16, "0:66 4:66 8:66 12:66"],
    ["timbalhigh", "Rock · Hard rock", 16, "4:88[2] 8:88[2] 12:88[2] 14:79[2]"],
    ["djembe", "Balada · Íntima", 16, "0:52 3:43 4:52 8:52 11:43 12:52"],
    // Names that are no style: the old genre names, then the quarter notes.
    ["kick", "Rock", 16, "0:116 7:83 8:116 14:83"],
    ["kick", "Rock", 32, "0:116 7:83 8:116 14:83 16:116 23:83 24:116 30:83"],
    ["congahigh", "Tresillo", 16, "3:83 9:83 15:83"],
    ["shaker", "Sample externo", 16, "0:116 4:106 8:116 12:106"],
    ["kick", "constructor", 16, "0:116 4:106 8:116 12:106"],
    ["kick", "__proto__", 16, "0:116 4:106 8:116 12:106"],
  ];
  for (const [inst, style, n, expected] of cases) {
    const events = call("buildEvents", inst, style, n);
    assert.equal(events.length, n, `${inst} ${style} ${n}`);
    assert.equal(hits(events), expected, `${inst} ${style} ${n}`);
  }
});

test("buildEvents: every off step is the default step, every style sounds on every instrument", () => {
  const ids = value("Object.keys(instruments)");
  for (const style of value("genres")) {
    for (const inst of ids) {
      for (const n of [16, 32]) {
        const events = call("buildEvents", inst, style, n);
        assert.ok(events.some((e) => e.on), `${inst} ${style} ${n} is silent`);
        for (const e of events) {
          if (!e.on) assert.deepEqual(e, { on: false, vel: 90, offset: 0, art: 0 });
          else assert.ok(e.vel >= 1 && e.vel <= 127 && e.art >= 0 && e.art <= 3, `${inst} ${style}`);
        }
      }
    }
  }
});

test("basePattern: a style's own steps without fallback, else the old-name table", () => {
  const cases = [
    ["kick", "Pop · Radio", [0, 6, 8, 14]],
    ["tom", "Pop · Indie", []],
    ["lluvia", "Pop · Radio", []],
    ["clave", "Salsa · Son 2-3", [4, 8]],
    ["hihat", "Salsa", [0, 3, 6, 10, 12, 14]],
    ["cowbell", "Latino", [0, 4, 7, 8, 12, 15]],
    ["djembe", "Balada", [0, 4, 8, 12]],
    ["kick", "hasOwnProperty", [0, 4, 8, 12]],
  ];
  for (const [inst, style, expected] of cases) assert.deepEqual(call("basePattern", inst, style), expected, `${inst} ${style}`);
});

test("recommendedKit", () => {
  const cases = [
    ["Pop · Radio", ["kick", "snare", "hihat", "shaker"]],
    ["Balada · Latino pop", ["kick", "snare", "hihat", "congahigh", "congalow"]],
    ["Son montuno", ["congahigh", "congalow", "clave", "bongohigh", "bongolow", "cowbell"]],
    ["Vallenato · Merengue (guía 6/8)", ["guira", "tambora", "cowbell"]],
    ["Bachata · Mambo", ["bongohigh", "bongolow", "guira"]],
    ["Vallenato · Paseo", ["cajavallenata", "guacharaca", "maracas"]],
    ["Joropo · Maracas (guía)", ["maracas", "shaker"]],
    ["Afro · Djembe (guía)", ["djembe", "maracas"]],
    ["Cumbia · Sonidera", ["guacharaca", "tambora", "congahigh", "congalow"]],
    ["Dembow · Dominicano", ["kick", "snare", "hihat", "shaker"]],
    ["Samba", ["kick", "shaker", "congahigh", "congalow"]],
    ["Guaguancó", ["congahigh", "congalow", "clave", "shaker"]],
    ["Chachachá", ["congahigh", "congalow", "clave", "cowbell", "guacharaca", "timbalhigh", "timbaleow"]],
    ["Mambo", ["congahigh", "congalow", "clave", "cowbell", "guacharaca", "timbalhigh", "timbaleow"]],
    ["Bolero latino", ["congahigh", "congalow", "bongohigh", "bongolow", "shaker"]],
  ];
  for (const [style, kit] of cases) assert.deepEqual(call("recommendedKit", style), kit, style);
  // Every kit names catalogue instruments only.
  const ids = new Set(value("Object.keys(instruments)"));
  for (const style of value("genres")) for (const inst of call("recommendedKit", style)) assert.ok(ids.has(inst), `${style}: ${inst}`);
});

test("style lists", () => {
  const modern = value("MODERN_LIST");
  const latin = value("LATIN_LIST");
  const all = value("genres");
  assert.equal(modern.length, 29);
  assert.equal(latin.length, 27);
  assert.deepEqual(all, modern.concat(latin));
  assert.equal(new Set(all).size, 56);
  assert.deepEqual([all[0], all[28], all[29], all[55]], ["Pop · Radio", "Electrónica · Pop EDM", "Salsa · Son 3-2", "Samba"]);
  // The separator is a space, U+00B7 and a space; no name may carry mark-up characters.
  for (const name of all) {
    assert.ok(!/[<>&"]/.test(name) && name.length <= 48, name);
    if (name.includes("·")) assert.match(name, / \u00b7 /);
  }
  assert.deepEqual(
    value("MODERN_STYLES").map((s) => s.bpm).slice(0, 5),
    [108, 122, 102, 116, 92]
  );
  assert.deepEqual(value("LATIN_STYLES").find((s) => s.name === "Mambo"), {
    name: "Mambo",
    family: "Afrocubano",
    bpm: 170,
    clave: "Son 2-3",
    summary: "Timbales, cencerro y patrones cubanos de alta energía.",
  });
});

test("lane defaults by instrument", () => {
  const cases = [
    ["kick", "drums"],
    ["snare", "drums"],
    ["tom", "drums"],
    ["hihat", "drums"],
    ["congahigh", "perc"],
    ["lluvia", "perc"],
  ];
  for (const [inst, bus] of cases) assert.equal(call("defaultAudioBus", inst), bus, inst);
  assert.deepEqual(call("defaultEQ", "kick"), { enabled: true, low: 0, mid: 0, midFreq: 800, high: 0 });
  assert.deepEqual(call("defaultComp", "kick"), { enabled: true, threshold: -20, ratio: 3, attack: 10, release: 120, makeup: 0 });
  // Each lane gets its own record.
  assert.equal(page.evaluate("defaultEQ('kick') !== defaultEQ('kick')"), true);
  assert.deepEqual(value("instruments.djembe"), {
    name: "Djembe",
    icon: "🪘",
    family: "Africana · tambor de mano",
    note: 62,
    articulations: ["Bass · centro", "Tone · abierto", "Slap · acento", "Ghost · suave"],
  });
});
