"use strict";
// What request bodies held open cost the release standalone program. Another local process that knows the page's
// request-body address sends ten requests as the page would (its Origin, under that address), each announcing a
// 20 MB body, sends all of each body but its last byte and keeps them open; the resident memory of the program and
// of its web-view helper is read before, every 200 ms while they are held (the largest is given), and after they
// are let go. The page itself sends one import at a time.
//
// Usage: node held-bodies.js [--app <standalone program>] [--bodies <requests, 10>] [--mib <announced size, 20>]
//                            [--hold <seconds held, 10>] [--json <file>]

const fs = require("node:fs");
const net = require("node:net");
const { app, option, withProgram, groups, memoryKiB, sleep } = require("./editor-load");

const bodies = Number(option("--bodies", "10"));
const size = Number(option("--mib", "20")) * 1024 * 1024;
const holdSeconds = Number(option("--hold", "10"));
const jsonOut = option("--json", "");

const log = (text) => process.stderr.write(`held-bodies: ${text}\n`);

function residentMiB(programPid) {
  const g = groups(programPid);
  const sum = (pids) => pids.map(memoryKiB).reduce((total, m) => total + m.rss, 0) / 1024;
  return { program: sum(g.program), helper: sum(g.helper) };
}

// One request held open: its headers and all but the last byte of its body. Resolves to the socket once the body
// is written or the connection has ended.
function holdRequest(address, index) {
  return new Promise((resolve) => {
    const socket = net.connect(address.port, "127.0.0.1");
    socket.on("error", () => resolve(socket));
    socket.on("close", () => resolve(socket));
    socket.on("connect", () => {
      socket.write(
        `POST ${address.path}import?assetId=held-${index}&name=held&targetInst=kick&epoch=-1 HTTP/1.1\r\n` +
          `Host: 127.0.0.1:${address.port}\r\nOrigin: juce://juce.backend\r\nContent-Type: audio/wav\r\n` +
          `Content-Length: ${size}\r\n\r\n`
      );
      socket.write(Buffer.alloc(size - 1, index + 1), () => resolve(socket));
    });
  });
}

async function main() {
  const results = { app, bodies, announcedMiB: size / 1048576, holdSeconds };
  await withProgram(app, async ({ program, inspector }) => {
    const root = await inspector.evaluate("window.__JUCE__.requestBodyRoot");
    const parsed = new URL(root);
    const address = { port: Number(parsed.port), path: parsed.pathname };
    await sleep(3000);
    results.before = residentMiB(program.pid);
    log(`before: ${JSON.stringify(results.before)}`);

    const started = Date.now();
    const peak = { program: 0, helper: 0 };
    let sampling = true;
    const sampler = (async () => {
      while (sampling) {
        const now = residentMiB(program.pid);
        peak.program = Math.max(peak.program, now.program);
        peak.helper = Math.max(peak.helper, now.helper);
        await sleep(200);
      }
    })();
    const sockets = await Promise.all(Array.from({ length: bodies }, (_, i) => holdRequest(address, i)));
    results.writtenMs = Date.now() - started;
    await sleep(Math.max(0, holdSeconds * 1000 - (Date.now() - started)));
    results.stillOpen = sockets.filter((socket) => !socket.destroyed && !socket.readableEnded).length;
    results.held = residentMiB(program.pid);
    sampling = false;
    await sampler;
    results.peak = peak;
    log(`held (${results.stillOpen} of ${bodies} still open): ${JSON.stringify(results.held)}, peak ${JSON.stringify(peak)}`);

    for (const socket of sockets) socket.destroy();
    await sleep(3000);
    results.after = residentMiB(program.pid);
    log(`after: ${JSON.stringify(results.after)}`);
  });

  const f = (v) => v.toFixed(1);
  console.log(`| resident MiB | before | peak while held | held at ${holdSeconds} s | after |`);
  console.log("|---|---|---|---|---|");
  for (const part of ["program", "helper"])
    console.log(`| ${part} | ${f(results.before[part])} | ${f(results.peak[part])} | ${f(results.held[part])} | ${f(results.after[part])} |`);
  console.log(`${results.stillOpen} of ${bodies} requests still open after ${holdSeconds} s`);
  if (jsonOut) fs.writeFileSync(jsonOut, JSON.stringify(results, null, 2));
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
