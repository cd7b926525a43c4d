"use strict";
// A PCM WAV file (16-bit integer or 32-bit float) as the web platform's decoded audio: sampleRate,
// numberOfChannels, length, duration and getChannelData.

const fs = require("node:fs");

function readWav(file) {
  const bytes = fs.readFileSync(file);
  if (bytes.toString("ascii", 0, 4) !== "RIFF" || bytes.toString("ascii", 8, 12) !== "WAVE") throw new Error(`${file}: not a WAV file`);
  let format = null;
  for (let at = 12; at + 8 <= bytes.length; ) {
    const id = bytes.toString("ascii", at, at + 4);
    const size = bytes.readUInt32LE(at + 4);
    const body = at + 8;
    if (id === "fmt ") {
      format = {
        code: bytes.readUInt16LE(body),
        channels: bytes.readUInt16LE(body + 2),
        rate: bytes.readUInt32LE(body + 4),
        bits: bytes.readUInt16LE(body + 14),
      };
    } else if (id === "data" && format) {
      const { channels, rate, bits } = format;
      const float = format.code === 3 || (format.code === 0xfffe && bits === 32);
      if (!(bits === 16 || (bits === 32 && float))) throw new Error(`${file}: ${bits}-bit samples are not read here`);
      const frameBytes = channels * (bits / 8);
      const frames = Math.floor(Math.min(size, bytes.length - body) / frameBytes);
      const data = Array.from({ length: channels }, () => new Float32Array(frames));
      for (let i = 0; i < frames; ++i)
        for (let c = 0; c < channels; ++c) {
          const p = body + i * frameBytes + (c * bits) / 8;
          data[c][i] = bits === 16 ? bytes.readInt16LE(p) / 32768 : bytes.readFloatLE(p);
        }
      return { sampleRate: rate, numberOfChannels: channels, length: frames, duration: frames / rate, getChannelData: (c) => data[c] };
    }
    at = body + size + (size & 1);
  }
  throw new Error(`${file}: no audio data`);
}

module.exports = { readWav };
