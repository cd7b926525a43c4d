"use strict";
// Standard MIDI files of one track (format 0) for the benchmark's renders: a tempo and timed notes on one
// channel, each held a short while.

const TICKS_PER_BEAT = 480;

function variableLength(value) {
  const bytes = [value & 0x7f];
  for (value >>>= 7; value > 0; value >>>= 7) bytes.unshift((value & 0x7f) | 0x80);
  return bytes;
}

// notes: [{time (seconds), note, velocity, length (seconds, optional)}]; programs: [channel, program] pairs sent
// first. Returns the file's bytes.
function midiFile({ bpm, notes, channel = 9, programs = [], length = 0.08 }) {
  const secondsPerTick = 60 / bpm / TICKS_PER_BEAT;
  const events = [];
  for (const n of notes) {
    const on = Math.round(n.time / secondsPerTick);
    const off = on + Math.max(1, Math.round((n.length ?? length) / secondsPerTick));
    const ch = n.channel ?? channel;
    events.push({ tick: on, order: 1, bytes: [0x90 | ch, n.note, Math.max(1, Math.min(127, n.velocity))] });
    events.push({ tick: off, order: 0, bytes: [0x80 | ch, n.note, 0] });
  }
  events.sort((a, b) => a.tick - b.tick || a.order - b.order);
  const microseconds = Math.round(60e6 / bpm);
  const body = [0, 0xff, 0x51, 3, (microseconds >> 16) & 0xff, (microseconds >> 8) & 0xff, microseconds & 0xff];
  for (const [ch, program] of programs) body.push(0, 0xc0 | ch, program);
  let last = 0;
  for (const e of events) {
    body.push(...variableLength(e.tick - last), ...e.bytes);
    last = e.tick;
  }
  body.push(...variableLength(Math.round(1 / secondsPerTick)), 0xff, 0x2f, 0);
  const header = Buffer.from([0x4d, 0x54, 0x68, 0x64, 0, 0, 0, 6, 0, 0, 0, 1, TICKS_PER_BEAT >> 8, TICKS_PER_BEAT & 0xff]);
  const track = Buffer.alloc(8);
  track.write("MTrk", 0, "ascii");
  track.writeUInt32BE(body.length, 4);
  return Buffer.concat([header, track, Buffer.from(body)]);
}

// The time a note lands at once placed on the file's tick grid.
function tickTime(time, bpm) {
  const secondsPerTick = 60 / bpm / TICKS_PER_BEAT;
  return Math.round(time / secondsPerTick) * secondsPerTick;
}

module.exports = { midiFile, tickTime };
