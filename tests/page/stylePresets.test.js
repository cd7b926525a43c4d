"use strict";
// The engine's built-in presets and instrument table against the page's catalogue and pattern builder.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { loadPageScripts, toPlain, REPO_ROOT } = require("./support/pageRig");
const { renderStylePresetTable, TABLE_FILE } = require("../../tools/generate-style-presets");

const page = loadPageScripts(["instruments.js", "styles.js"]);
const value = (expression) => toPlain(page.evaluate(expression));

// The bytes of a C++ string literal (plain characters and \x, \" and \\ escapes), as UTF-8 text.
function decodeCString(body) {
  const bytes = [];
  for (let i = 0; i < body.length; ++i) {
    if (body[i] !== "\\") {
      bytes.push(...Buffer.from(body[i], "utf8"));
    } else if (body[i + 1] === "x") {
      const digits = /^[0-9a-fA-F]+/.exec(body.slice(i + 2))[0];
      bytes.push(parseInt(digits, 16));
      i += 1 + digits.length;
    } else {
      bytes.push(body.charCodeAt(i + 1));
      i += 1;
    }
  }
  return Buffer.from(bytes).toString("utf8");
}

// A small reader for the braced initialiser of the generated table: nested lists, adjacent string literals,
// numbers, {} (the default step) and hit (velocity[, art[, offset]]).
function parseInitialiser(text) {
  const tokens = text.match(/"(?:[^"\\]|\\.)*"|hit|[{}(),]|-?\d+(?:\.\d+)?f?/g);
  let at = 0;
  const expect = (token) => {
    assert.equal(tokens[at], token, `expected ${token} at token ${at}`);
    at += 1;
  };
  function item() {
    const token = tokens[at];
    if (token === "{") {
      at += 1;
      const list = [];
      while (tokens[at] !== "}") {
        list.push(item());
        if (tokens[at] === ",") at += 1;
      }
      expect("}");
      return list.length === 0 ? { on: false, vel: 90, offset: 0, art: 0 } : list;
    }
    if (token === "hit") {
      at += 1;
      expect("(");
      const args = [];
      while (tokens[at] !== ")") {
        args.push(parseFloat(tokens[at]));
        at += 1;
        if (tokens[at] === ",") at += 1;
      }
      expect(")");
      return { on: true, vel: args[0], offset: args[2] || 0, art: args[1] || 0 };
    }
    if (token.startsWith('"')) {
      let text = "";
      while (tokens[at] && tokens[at].startsWith('"')) text += decodeCString(tokens[at++].slice(1, -1));
      return text;
    }
    at += 1;
    return parseFloat(token);
  }
  const result = item();
  assert.equal(at, tokens.length, "trailing tokens after the table");
  return result;
}

function withoutComments(source) {
  return source.replace(/\/\*[\s\S]*?\*\//g, "").replace(/\/\/[^\n]*/g, "");
}

function engineInstrumentTable() {
  const source = withoutComments(fs.readFileSync(path.join(REPO_ROOT, "engine", "Project.cpp"), "utf8"));
  const body = /instrumentTable\[numInstruments\]\s*=\s*\{([\s\S]*?)\};/.exec(source)[1];
  return [...body.matchAll(/\{\s*"([^"]*)",\s*"((?:[^"\\]|\\.)*)",\s*(\d+)\s*\}/g)].map((m) => ({
    id: m[1],
    name: decodeCString(m[2]),
    note: Number(m[3]),
  }));
}

function enginePresetTable() {
  const source = withoutComments(fs.readFileSync(TABLE_FILE, "utf8"));
  const start = source.indexOf("stylePresets[numStylePresets] =");
  const end = source.indexOf("};", start);
  return parseInitialiser(source.slice(source.indexOf("{", start), end + 1)).map(([name, bpm, lanes]) => ({ name, bpm, lanes }));
}

test("the page's catalogue has the engine's instrument table: ids, names and notes in the same order", () => {
  const engine = engineInstrumentTable();
  const pageTable = Object.entries(value("instruments")).map(([id, entry]) => ({ id, name: entry.name, note: entry.note }));
  assert.equal(engine.length, 20);
  assert.deepEqual(pageTable, engine);
});

test("the engine's preset table is what the generator makes from the page today", () => {
  assert.ok(
    fs.readFileSync(TABLE_FILE, "utf8") === renderStylePresetTable(),
    "engine/StylePresetTable.cpp is out of date: run node tools/generate-style-presets.js"
  );
});

test("every preset equals buildEvents at 32 steps: 56 styles by 20 instruments by 32 steps", () => {
  const presets = enginePresetTable();
  const ids = engineInstrumentTable().map((entry) => entry.id);
  const styles = value("MODERN_STYLES.concat(LATIN_STYLES)");
  assert.equal(presets.length, 56);
  assert.deepEqual(presets.map((p) => p.name), styles.map((s) => s.name));
  assert.deepEqual(presets.map((p) => p.bpm), styles.map((s) => s.bpm));

  let compared = 0;
  presets.forEach((preset) => {
    assert.equal(preset.lanes.length, 20, preset.name);
    ids.forEach((id, k) => {
      const expected = toPlain(page.context.buildEvents(id, preset.name, 32));
      assert.deepEqual(preset.lanes[k], expected, `${preset.name} · ${id}`);
      compared += expected.length;
    });
  });
  assert.equal(compared, 56 * 20 * 32);
});
