"use strict";
// Reading Hydrogen song files (.h2song, XML) for the accuracy benchmark: the tempo, the instruments and every
// note of the song in playing order, as seconds from the start of the render. Also writes the copy of a song
// at another tempo, swing and kit that the corpus renders. The swing is written into the notes themselves
// (h2cli's own swing setting does not play as documented): an off-beat sixteenth is moved late by swing × a
// 32nd, so a swing of 2/3 puts it on the sixteenth-triplet grid; the copy's swing setting is 0.

const fs = require("node:fs");
const path = require("node:path");

// Ticks per quarter note in Hydrogen's patterns.
const TICKS_PER_BEAT = 48;

const tagText = (xml, tag) => {
  const match = new RegExp(`<${tag}>([^<]*)</${tag}>`).exec(xml);
  return match ? match[1] : "";
};
const blocks = (xml, tag) => xml.match(new RegExp(`<${tag}>[\\s\\S]*?</${tag}>`, "g")) || [];
const unescapeXml = (s) => s.replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&quot;/g, '"').replace(/&apos;/g, "'").replace(/&amp;/g, "&");

// The analyser's lane for an instrument name; null for pieces that have none (toms, crashes, cowbell...). The
// ride takes the hi-hat lane: it plays the same part of a groove. Kits name open and closed hats "OHH", "CHH".
function laneOfName(name) {
  const n = name.toLowerCase();
  if (/kick|bass ?drum|bassdrum/.test(n)) return "kick";
  if (/snare|clap|rim|stick/.test(n)) return "snare";
  if (/hat|\b[oc]?hh\b|ride/.test(n)) return "hihat";
  return null;
}

// The instruments of a drum kit by id: {name, layers [{file (absolute), min, max, gain}]}. Kits of the old format
// name one sample per instrument, without layers.
function readKit(kitDir) {
  const xml = fs.readFileSync(path.join(kitDir, "drumkit.xml"), "utf8");
  const kit = new Map();
  for (const block of blocks(xml.slice(xml.indexOf("<instrumentList>")), "instrument")) {
    const layerBlocks = blocks(block, "layer");
    const layers = (layerBlocks.length ? layerBlocks : [block])
      .filter((layer) => tagText(layer, "filename") !== "")
      .map((layer) => ({
        file: path.join(kitDir, unescapeXml(tagText(layer, "filename"))),
        min: layerBlocks.length ? Number(tagText(layer, "min")) : 0,
        max: layerBlocks.length ? Number(tagText(layer, "max")) : 1,
        gain: Number(tagText(layer, "gain") || 1),
      }));
    kit.set(tagText(block, "id"), { name: unescapeXml(tagText(block, "name")), layers });
  }
  return kit;
}

const escapeXml = (s) => s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");

// The song's instruments played by another kit, as Hydrogen maps a kit onto a song: the kit's instrument of the
// same id takes each instrument's place (name and samples); instruments the kit lacks are muted.
function withKit(instrumentList, kitName, kit) {
  return instrumentList.replace(/<instrument>[\s\S]*?<\/instrument>/g, (block) => {
    const own = kit.get(tagText(block, "id"));
    if (!own || !own.layers.length) return block.replace(/<isMuted>[^<]*<\/isMuted>/, "<isMuted>true</isMuted>");
    const layers = own.layers
      .map((l) => `<layer><filename>${escapeXml(l.file)}</filename><min>${l.min}</min><max>${l.max}</max><gain>${l.gain}</gain><pitch>0</pitch></layer>`)
      .join("");
    const first = block.indexOf("<instrumentComponent>");
    const last = block.lastIndexOf("</instrumentComponent>") + "</instrumentComponent>".length;
    return (block.slice(0, first) + `<instrumentComponent><component_id>0</component_id><gain>1</gain>${layers}</instrumentComponent>` + block.slice(last))
      .replace(/<name>[^<]*<\/name>/, `<name>${escapeXml(own.name)}</name>`)
      .replace(/<drumkit>[^<]*<\/drumkit>/, `<drumkit>${escapeXml(kitName)}</drumkit>`);
  });
}

// The song's tempo and the notes of its sounding (not muted) instruments {time, ticks, instrument,
// name, lane, velocity}, in time order.
function readSong(file) {
  const xml = fs.readFileSync(file, "utf8");
  const head = xml.slice(0, xml.indexOf("<instrumentList>"));
  const bpm = Number(tagText(head, "bpm"));
  const nameOf = new Map();
  const instrumentList = xml.slice(xml.indexOf("<instrumentList>"), xml.indexOf("</instrumentList>"));
  for (const block of instrumentList.split("<instrument>").slice(1))
    if (tagText(block, "isMuted") !== "true") nameOf.set(tagText(block, "id"), unescapeXml(tagText(block, "name")));

  const patterns = new Map();
  for (const block of blocks(xml.slice(xml.indexOf("<patternList>")), "pattern")) {
    const name = unescapeXml(tagText(block, "name"));
    const notes = blocks(block, "note").map((n) => ({
      position: Number(tagText(n, "position")),
      instrument: tagText(n, "instrument"),
      velocity: Number(tagText(n, "velocity")),
    }));
    patterns.set(name, { size: Number(tagText(block, "size")), notes });
  }

  const tick = 60 / bpm / TICKS_PER_BEAT;
  const notes = [];
  let groupStart = 0;
  const sequence = xml.slice(xml.indexOf("<patternSequence>"), xml.indexOf("</patternSequence>"));
  for (const group of blocks(sequence, "group")) {
    const ids = (group.match(/<patternID>[^<]*<\/patternID>/g) || []).map((s) => unescapeXml(s.slice(11, -12)));
    let length = 0;
    for (const id of ids) {
      const pattern = patterns.get(id);
      if (!pattern) continue;
      length = Math.max(length, pattern.size);
      for (const n of pattern.notes) {
        if (!nameOf.has(n.instrument) || !(n.velocity > 0)) continue;
        const ticks = groupStart + n.position;
        const name = nameOf.get(n.instrument);
        notes.push({ time: ticks * tick, ticks, instrument: n.instrument, name, lane: laneOfName(name), velocity: n.velocity });
      }
    }
    groupStart += length;
  }
  notes.sort((a, b) => a.time - b.time);
  return { bpm, notes, beat: 60 / bpm, ticksPerBeat: TICKS_PER_BEAT };
}

// A copy of the song at another tempo and swing, on another kit when kitDir is given.
function writeSongVariant(from, to, { bpm, swing, kitDir = null }) {
  const xml = fs.readFileSync(from, "utf8");
  const cut = xml.indexOf("<instrumentList>");
  const end = xml.indexOf("</instrumentList>");
  const head = xml
    .slice(0, cut)
    .replace(/<bpm>[^<]*<\/bpm>/, `<bpm>${bpm}</bpm>`)
    .replace(/<swing_factor>[^<]*<\/swing_factor>/, "<swing_factor>0</swing_factor>");
  let instruments = xml.slice(cut, end);
  if (kitDir) instruments = withKit(instruments, path.basename(kitDir), readKit(kitDir));
  const sixteenth = TICKS_PER_BEAT / 4;
  const late = Math.round((swing * sixteenth) / 2);
  const notes = xml.slice(end).replace(/<position>(\d+)<\/position>/g, (tag, text) => {
    const position = Number(text);
    const offBeat = position % sixteenth === 0 && position % (2 * sixteenth) !== 0;
    return offBeat ? `<position>${position + late}</position>` : tag;
  });
  fs.writeFileSync(to, head + instruments + notes);
}

// A song of its own notes on a kit: the head and the instrument settings of a template song, the kit's
// instruments (those the notes use), and the notes cut into patterns of one 4/4 bar each. notes: [{ticks,
// instrument (the kit's id), velocity 0..1}]; humanize: Hydrogen's own timing and velocity randomisation, 0..1.
function writeKitSong(template, to, { bpm, kitDir, notes, humanize = 0 }) {
  const xml = fs.readFileSync(template, "utf8");
  const cut = xml.indexOf("<instrumentList>");
  const head = xml
    .slice(0, cut)
    .replace(/<bpm>[^<]*<\/bpm>/, `<bpm>${bpm}</bpm>`)
    .replace(/<swing_factor>[^<]*<\/swing_factor>/, "<swing_factor>0</swing_factor>")
    .replace(/<humanize_time>[^<]*<\/humanize_time>/, `<humanize_time>${humanize}</humanize_time>`)
    .replace(/<humanize_velocity>[^<]*<\/humanize_velocity>/, `<humanize_velocity>${humanize}</humanize_velocity>`);
  const block = blocks(xml.slice(cut), "instrument")[0];
  const ids = [...new Set(notes.map((n) => n.instrument))].sort((a, b) => a - b);
  const instruments = ids
    .map((id) => block.replace(/<id>[^<]*<\/id>/, `<id>${id}</id>`).replace(/<midiOutNote>[^<]*<\/midiOutNote>/, `<midiOutNote>${36 + Number(id)}</midiOutNote>`))
    .join("\n");
  const kitName = path.basename(kitDir);
  const list = withKit(`<instrumentList>\n${instruments}\n</instrumentList>`, kitName, readKit(kitDir));
  const bar = 4 * TICKS_PER_BEAT;
  const patterns = [];
  for (const n of notes) {
    const index = Math.floor(n.ticks / bar);
    while (patterns.length <= index) patterns.push([]);
    patterns[index].push(
      `<note><position>${n.ticks - index * bar}</position><leadlag>0</leadlag><velocity>${n.velocity.toFixed(3)}</velocity><pan>0</pan><pitch>0</pitch><probability>1</probability><key>C0</key><length>-1</length><instrument>${n.instrument}</instrument><note_off>false</note_off></note>`
    );
  }
  const patternList = patterns
    .map((p, i) => `<pattern><name>bar ${i}</name><category></category><size>${bar}</size><denominator>4</denominator><info></info><noteList>${p.join("")}</noteList></pattern>`)
    .join("\n");
  const sequence = patterns.map((_, i) => `<group><patternID>bar ${i}</patternID></group>`).join("");
  fs.writeFileSync(
    to,
    `${head}${list}\n<patternList>\n${patternList}\n</patternList>\n<virtualPatternList/>\n<patternSequence>${sequence}</patternSequence>\n</song>\n`
  );
}

module.exports = { readSong, writeSongVariant, writeKitSong, readKit, laneOfName, TICKS_PER_BEAT };
