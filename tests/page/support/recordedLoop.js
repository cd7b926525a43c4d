"use strict";
// The drum loops of Debian's lmms-common (recorded by drummers and drum machines), decoded as the page's
// decoder delivers them: GStreamer's decoder and resampler at 44,100 Hz, 32-bit float, the file's channels.

const { execFileSync } = require("node:child_process");
const fs = require("node:fs");
const os = require("node:os");
const path = require("node:path");
const { readWav } = require("./wavFile");

const LOOP_DIR = "/usr/share/lmms/samples/beats";
const DECODE_RATE = 44100;

// Decodes a loop file (a name in LOOP_DIR) into a WAV file.
function decodeLoop(file, wav) {
  const source = path.join(LOOP_DIR, file);
  if (!fs.existsSync(source)) throw new Error(`${source} is missing: install Debian's lmms-common`);
  execFileSync("gst-launch-1.0", ["-q", "filesrc", `location=${source}`, "!", "decodebin", "!", "audioconvert", "!", "audioresample", "!",
    `audio/x-raw,rate=${DECODE_RATE},format=F32LE`, "!", "wavenc", "!", "filesink", `location=${wav}`]);
}

// A loop file as decoded audio (sampleRate, numberOfChannels, length, duration, getChannelData).
function loopAudio(file) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "loop-"));
  try {
    const wav = path.join(dir, "loop.wav");
    decodeLoop(file, wav);
    return readWav(wav);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

module.exports = { LOOP_DIR, decodeLoop, loopAudio };
