"use strict";
// The sound library against the real engine: an imported WAV lands in the engine's bank, lists, and plays on
// a wheel; the engine's refusal of a file that is no audio reaches the dialog with its text; a file the engine
// takes after the page stopped waiting reads as imported. The window is modal: it holds the focus and the
// keys while it is shown and gives the focus back when it closes.
const test = require("node:test");
const assert = require("node:assert/strict");
const path = require("node:path");
const { REPO_ROOT, launchBrowser, openPage } = require("./support/pageRig");
const { engineHostBuilt, startEngineHost, engineTests } = require("./support/engineHost");

const skip = engineHostBuilt() ? false : "build/bin/tembrel-engine-host is not built (scripts/build builds it)";

function wavBytes(frames) {
  const data = frames * 2;
  const out = Buffer.alloc(44 + data);
  out.write("RIFF", 0, "ascii");
  out.writeUInt32LE(36 + data, 4);
  out.write("WAVEfmt ", 8, "ascii");
  out.writeUInt32LE(16, 16);
  out.writeUInt16LE(1, 20);
  out.writeUInt16LE(1, 22);
  out.writeUInt32LE(44100, 24);
  out.writeUInt32LE(88200, 28);
  out.writeUInt16LE(2, 32);
  out.writeUInt16LE(16, 34);
  out.write("data", 36, "ascii");
  out.writeUInt32LE(data, 40);
  for (let i = 0; i < frames; i++) out.writeInt16LE(Math.round(12000 * Math.sin(i / 5) * Math.exp(-i / 400)), 44 + 2 * i);
  return out;
}

test("an imported WAV reaches the engine's bank, lists, and is assigned to a wheel", { skip }, async (t) => {
  const host = startEngineHost();
  t.after(() => host.stop());
  const browser = await launchBrowser();
  t.after(() => browser.close());
  const page = await openPage(browser, { backend: host.backend });
  await page.waitForFunction(() => window.tembrelNative && window.tembrelNative.ready);

  const laneId = await page.evaluate(() => lanes.find((lane) => lane.inst === "kick").id);
  await page.evaluate((id) => window.tembrelOpenSoundLibrary(id), laneId);
  await page.setInputFiles("#slFiles", [
    { name: "bombo_sala.wav", mimeType: "audio/wav", buffer: wavBytes(2000) },
    { name: "kick_texto.wav", mimeType: "audio/wav", buffer: Buffer.from("esto no es audio ".repeat(10)) },
  ]);
  await page.waitForFunction(() => document.getElementById("slStatus").textContent.includes("muestra(s) importadas"));
  assert.equal(
    await page.textContent("#slStatus"),
    "✓ 1 muestra(s) importadas y guardadas localmente. Selecciona «Asignar» para cambiar el audio de la rueda. " +
      "1 archivo(s) rechazado(s): No se pudo guardar kick_texto.wav: Audio no admitido: máximo 30 segundos, WAV/AIFF/FLAC/Ogg/MP3"
  );

  const listed = await host.command("bankList");
  assert.deepEqual(listed.map((entry) => [entry.name, entry.targetInst]), [["bombo_sala.wav", "kick"]]);
  assert.deepEqual(await page.$$eval("#slList .tmSoundRow strong", (items) => items.map((item) => item.textContent)), ["bombo_sala.wav"]);

  await page.click('#slList [data-sl-action="assign"]');
  await page.waitForSelector("#slList .tmSoundRow.tmCurrent");
  await page.evaluate(() => window.tembrelNative.sync());
  const lane = (await host.command("state")).project.lanes.find((item) => item.id === laneId);
  assert.equal(lane.sampleBankId, listed[0].id);
});

const engine = engineTests(test);

test("every refused file of an import is counted and named; a long name is cut once, to the song's 70", { skip }, async (t) => {
  const { host, page } = await engine.open(t);
  const laneId = await page.evaluate(() => lanes.find((lane) => lane.inst === "kick").id);
  await page.evaluate((id) => window.tembrelOpenSoundLibrary(id), laneId);
  const longName = "bombo_" + "sala_grande_".repeat(8) + ".wav";
  const bad = ["kick_a.wav", "kick_b.wav", "kick_c.wav", "kick_d.wav", "kick_e.wav"];
  await page.setInputFiles("#slFiles", [
    ...bad.map((name) => ({ name, mimeType: "audio/wav", buffer: Buffer.from("esto no es audio ".repeat(10)) })),
    { name: longName, mimeType: "audio/wav", buffer: wavBytes(2000) },
  ]);
  await page.waitForFunction(() => document.getElementById("slStatus").textContent.includes("rechazado"));
  const refusal = "Audio no admitido: máximo 30 segundos, WAV/AIFF/FLAC/Ogg/MP3";
  assert.equal(
    await page.textContent("#slStatus"),
    "✓ 1 muestra(s) importadas y guardadas localmente. Selecciona «Asignar» para cambiar el audio de la rueda. " +
      "5 archivo(s) rechazado(s): " +
      bad.map((name) => "No se pudo guardar " + name + ": " + refusal).join(" · ")
  );
  assert.equal(await page.getAttribute("#slStatus", "class"), "bad");
  // The library keeps file names to 90 characters, the song a lane's sample name to 70.
  assert.deepEqual((await host.command("bankList")).map((entry) => entry.name), [longName.slice(0, 90)]);

  // Nothing imported is no success: no "✓", in the error colour.
  await page.setInputFiles("#slFiles", [{ name: "kick_f.wav", mimeType: "audio/wav", buffer: Buffer.from("nada ".repeat(30)) }]);
  await page.waitForFunction(() => document.getElementById("slStatus").textContent.startsWith("Ninguna"));
  assert.equal(await page.textContent("#slStatus"), "Ninguna muestra importada. 1 archivo(s) rechazado(s): No se pudo guardar kick_f.wav: " + refusal);

  await page.click('#slList [data-sl-action="assign"]');
  await page.waitForSelector("#slList .tmSoundRow.tmCurrent");
  await page.evaluate(() => window.tembrelNative.sync());
  const engineLane = (await host.command("state")).project.lanes.find((item) => item.id === laneId);
  const pageName = await page.evaluate((id) => lanes.find((lane) => lane.id === id).sampleName, laneId);
  assert.equal(engineLane.sampleName, longName.slice(0, 70));
  assert.equal(pageName, longName.slice(0, 70));
});

test("an import the engine confirms only after the page stopped waiting reads as imported, as the bank lists it", { skip }, async (t) => {
  // The engine takes the file after the page's wait (15 s) has run out: the relay holds "bankPut" back
  // until the page sends its next request, then hands both to the engine in order, as a busy engine would
  // answer them.
  const host = startEngineHost();
  t.after(() => host.stop());
  let held = null;
  const backend = {
    attach: (fn) => host.backend.attach(fn),
    receive(eventId, payload) {
      if (eventId === "tembrelCommand" && payload.command === "bankPut" && !held) {
        held = payload;
        return;
      }
      if (held && eventId === "tembrelCommand") {
        host.backend.receive(eventId, held);
        held = { done: true };
      }
      host.backend.receive(eventId, payload);
    },
  };
  const browser = await launchBrowser();
  t.after(() => browser.close());
  const page = await openPage(browser, { backend });
  await page.waitForFunction(() => window.tembrelNative && window.tembrelNative.ready);
  // Only the import talks to the engine meanwhile: the link's own polls would end the hold early.
  await page.evaluate(() => window.tembrelNative.setVisible(false));

  await page.evaluate((id) => window.tembrelOpenSoundLibrary(id), await page.evaluate(() => lanes[0].id));
  await page.setInputFiles("#slFiles", [{ name: "conga_tarde.wav", mimeType: "audio/wav", buffer: wavBytes(2000) }]);
  await page.waitForFunction(() => document.getElementById("slStatus").textContent.includes("importada"), null, { timeout: 60000 });
  assert.equal(
    await page.textContent("#slStatus"),
    "✓ 1 muestra(s) importadas y guardadas localmente. Selecciona «Asignar» para cambiar el audio de la rueda."
  );
  assert.deepEqual((await host.command("bankList")).map((entry) => entry.name), ["conga_tarde.wav"]);
  assert.deepEqual(await page.$$eval("#slList .tmSoundRow strong", (items) => items.map((item) => item.textContent)), ["conga_tarde.wav"]);
});

test("the sound window takes the focus, keeps Tab and the page's keys inside, and gives the focus back", { skip }, async (t) => {
  const { host, page } = await engine.open(t);
  await page.setViewportSize({ width: 700, height: 900 });
  const laneId = await page.evaluate(() => lanes.find((lane) => lane.inst === "kick").id);
  await page.evaluate((id) => window.tembrelOpenSoundLibrary(id), laneId);
  await page.setInputFiles("#slFiles", [{ name: "bombo_sala.wav", mimeType: "audio/wav", buffer: wavBytes(2000) }]);
  await page.waitForSelector('#slList [data-sl-action="assign"]');
  await page.keyboard.press("Escape");
  await page.click("#pPanel-repertoire > .panelHead .foldButton");

  const focused = () =>
    page.evaluate(() => {
      const node = document.activeElement;
      return { inside: document.getElementById("tmSoundBrowser").contains(node), id: node.id, text: node.textContent.trim() };
    });
  const focusIs = (selector) => page.evaluate((s) => document.activeElement === document.querySelector(s), selector);
  const engineLane = async () => (await host.command("state")).project.lanes.find((lane) => lane.id === laneId);
  const engineMutes = async () => (await host.command("state")).project.lanes.map((lane) => lane.mute);
  const rowSound = `#pSeqRows [data-sound-lane="${laneId}"]`;

  // [how it opens, what has the focus to give back, how it closes, what the window does meanwhile]
  const ways = [
    ["a double-click on a mixer strip's name", () => page.dblclick(`#pMixer [data-sound-lane="${laneId}"]`), "#pPanel-mixer", "Escape", null],
    ["Enter on a row's ♫", () => page.focus(rowSound).then(() => page.keyboard.press("Enter")), rowSound, "✕", "assign"],
  ];
  for (const [way, open, opener, closing, action] of ways) {
    await open();
    await page.waitForSelector("#tmSoundBrowser:not(.tmSoundHidden)");
    assert.deepEqual(await focused(), { inside: true, id: "slSearch", text: "" }, way);
    if (action === null) await page.screenshot({ path: path.join(REPO_ROOT, "build", "sound-window-focus.png") });

    // Tab goes round the window's own controls, forwards and back.
    const round = [];
    for (let presses = 0; presses < 60; presses++) {
      await page.keyboard.press("Tab");
      const now = await focused();
      assert.equal(now.inside, true, way + ": Tab " + (presses + 1) + " left the window for " + JSON.stringify(now));
      if (now.id === "slSearch") break;
      round.push(now.id || now.text);
    }
    for (const stop of ["slShowAll", "slBackToInternal", "slClose", "slTargetInst", "slFilesButton", "▶ Escuchar", "✓ Asignar", "×"])
      assert.ok(round.includes(stop), way + ": Tab passes " + stop + " in " + JSON.stringify(round));
    await page.keyboard.press("Shift+Tab");
    assert.equal((await focused()).id || (await focused()).text, round.at(-1), way + ": Shift+Tab");

    // The page's own keys stay out while the window is shown: "m" on one of its buttons mutes no lane.
    const mutes = await engineMutes();
    await page.focus("#slBackToInternal");
    await page.keyboard.press("m");
    await page.evaluate(() => window.tembrelNative.sync());
    assert.deepEqual(await engineMutes(), mutes, way + ": m");

    if (action === "assign") {
      // The rack is drawn anew under the window: the focus goes back to the ♫ drawn in the old one's place.
      await page.focus('#slList [data-sl-action="assign"]');
      await page.keyboard.press("Enter");
      await page.waitForSelector("#slList .tmSoundRow.tmCurrent");
      await page.evaluate(() => window.tembrelNative.sync());
      assert.equal((await engineLane()).sampleName, "bombo_sala.wav");
    }
    if (closing === "Escape") await page.keyboard.press("Escape");
    else {
      await page.focus("#slClose");
      await page.keyboard.press("Enter");
    }
    await page.waitForSelector("#tmSoundBrowser.tmSoundHidden", { state: "attached" });
    assert.equal(await focusIs(opener), true, way + ": the focus is back on " + opener);
  }
});

test("an import fetches back only samples stored by other means, shows its progress, and assigns from the page's copy", { skip }, async (t) => {
  const { host, page, sent } = await engine.open(t);
  const stored = (assetId, name, frames) => host.command("bankPut", { assetId, name, targetInst: "kick", base64: wavBytes(frames).toString("base64") });
  await stored("stored-1", "guardado_1.wav", 1800);
  await stored("stored-2", "guardado_2.wav", 1900);
  const laneId = await page.evaluate(() => lanes.find((lane) => lane.inst === "kick").id);
  await page.evaluate((id) => window.tembrelOpenSoundLibrary(id), laneId);
  await page.waitForFunction(() => document.querySelectorAll("#slList .tmSoundRow").length === 2);
  // Every text the status line shows from here on, however briefly.
  await page.evaluate(() => {
    window.statusTexts = [];
    new MutationObserver((records) => {
      for (const record of records) for (const node of record.addedNodes) window.statusTexts.push(node.textContent);
    }).observe(E("slStatus"), { childList: true });
  });
  // A sample the engine took meanwhile from elsewhere (the inspector's file field, say).
  await stored("file-elsewhere", "otra_via.wav", 2100);

  const from = sent.length;
  const files = [
    { name: "bombo_a.wav", mimeType: "audio/wav", buffer: wavBytes(1500) },
    { name: "bombo_b.wav", mimeType: "audio/wav", buffer: wavBytes(1600) },
  ];
  await page.setInputFiles("#slFiles", files);
  await page.waitForFunction(() => E("slStatus").textContent.startsWith("✓ "));
  const fetched = sent.slice(from).filter((request) => request.command === "bankGet").map((request) => request.data.assetId);
  assert.deepEqual(fetched, ["file-elsewhere"]);
  assert.deepEqual(await page.evaluate(() => window.statusTexts), [
    "Importando 1 de 2: bombo_a.wav…",
    "Importando 2 de 2: bombo_b.wav…",
    "✓ 2 muestra(s) importadas y guardadas localmente. Selecciona «Asignar» para cambiar el audio de la rueda.",
  ]);
  const names = await page.$$eval("#slList .tmSoundRow strong", (items) => items.map((item) => item.textContent).sort());
  assert.deepEqual(names, ["bombo_a.wav", "bombo_b.wav", "guardado_1.wav", "guardado_2.wav", "otra_via.wav"]);
  assert.equal((await host.command("bankList")).length, 5);

  // The page assigns an imported sample from the copy it kept: the engine gets the file's own audio.
  const assigning = sent.length;
  await page.click('#slList .tmSoundRow:has(strong:text-is("bombo_b.wav")) [data-sl-action="assign"]');
  await page.waitForSelector("#slList .tmSoundRow.tmCurrent");
  const sample = sent.slice(assigning).find((request) => request.command === "sample");
  assert.equal(sample.data.base64, files[1].buffer.toString("base64"));
  await page.evaluate(() => window.tembrelNative.sync());
  const lane = (await host.command("state")).project.lanes.find((item) => item.id === laneId);
  const imported = (await host.command("bankList")).find((entry) => entry.name === "bombo_b.wav");
  assert.equal(lane.sampleBankId, imported.id);
  assert.equal(sent.slice(from).filter((request) => request.command === "bankGet").length, 1, "nothing fetched back to assign");
});

// The web view's own limit on a body's size is tested with the web view (WebBrowserComponentTests), where a body
// of 27 MB takes a moment; through this rig's interception it would take many seconds.
test("an imported file reaches the engine's bank as the body of a request, byte for byte; a refused one leaves nothing", { skip }, async (t) => {
  const { host, page, sent, posted } = await engine.open(t);
  const laneId = await page.evaluate(() => lanes.find((lane) => lane.inst === "kick").id);
  await page.evaluate((id) => window.tembrelOpenSoundLibrary(id), laneId);
  const refusedAs = "Audio no admitido: máximo 30 segundos, WAV/AIFF/FLAC/Ogg/MP3";

  // [file, bytes, what the page says]
  const cases = [
    ["bombo ñ+1 & sala.wav", wavBytes(2000), "✓ 1 muestra(s) importadas y guardadas localmente. Selecciona «Asignar» para cambiar el audio de la rueda."],
    ["junk.wav", Buffer.from("esto no es audio ".repeat(10)), "Ninguna muestra importada. 1 archivo(s) rechazado(s): No se pudo guardar junk.wav: " + refusedAs],
  ];
  for (const [name, bytes, says] of cases) {
    const before = await host.command("bankList");
    const postsBefore = posted.length;
    await page.evaluate(() => (E("slStatus").textContent = ""));
    await page.setInputFiles("#slFiles", [{ name, mimeType: "audio/wav", buffer: bytes }]);
    await page.waitForFunction(() => /^(✓|Ninguna)/.test(E("slStatus").textContent));
    assert.equal(await page.textContent("#slStatus"), says, name);
    assert.equal(posted.length, postsBefore + 1, name + ": sent as a request's body");
    assert.match(posted.at(-1), /^\/import\?assetId=/, name);

    const after = await host.command("bankList");
    if (says.startsWith("✓")) {
      const added = after.filter((entry) => !before.some((old) => old.id === entry.id));
      assert.deepEqual(added.map((entry) => [entry.name, entry.targetInst]), [[name, "kick"]]);
      const stored = await host.command("bankGet", { assetId: added[0].id });
      assert.equal(stored.base64, bytes.toString("base64"), name + ": the bank holds the file as it was");
    } else {
      assert.deepEqual(after, before, name + ": nothing stored");
    }
  }
  assert.deepEqual(sent.filter((request) => request.command === "bankPut"), [], "no file went as text");
});

test("an import whose body channel gives no answer goes once more as text, lands in the engine's bank, and the status line says so", { skip }, async (t) => {
  const host = startEngineHost();
  t.after(() => host.stop());
  const browser = await launchBrowser();
  t.after(() => browser.close());
  const bytes = wavBytes(2100);
  const summary =
    "✓ 1 muestra(s) importadas y guardadas localmente. Selecciona «Asignar» para cambiar el audio de la rueda. " +
    "1 archivo(s) enviado(s) como texto porque el canal directo de archivos no respondió: ";

  // [what the channel does with the request, the file]
  const cases = [
    ["never answers", () => new Promise(() => {}), "conga_sin_respuesta.wav"],
    ["answers with a status of its own, not the engine's", async () => ({ status: 503, text: "" }), "conga_ocupado.wav"],
  ];
  for (const [way, answer, name] of cases) {
    const sent = [];
    const posted = [];
    const backend = {
      attach: (fn) => host.backend.attach(fn),
      receive(eventId, payload) {
        if (eventId === "tembrelCommand") sent.push(payload);
        host.backend.receive(eventId, payload);
      },
      post(requestPath) {
        posted.push(requestPath);
        return answer();
      },
    };
    const page = await openPage(browser, { backend });
    await page.waitForFunction(() => window.tembrelNative && window.tembrelNative.ready);
    await page.evaluate((id) => window.tembrelOpenSoundLibrary(id), await page.evaluate(() => lanes[0].id));
    await page.evaluate(() => {
      window.statusTexts = [];
      new MutationObserver((records) => {
        for (const record of records) for (const node of record.addedNodes) window.statusTexts.push(node.textContent);
      }).observe(E("slStatus"), { childList: true });
    });

    await page.setInputFiles("#slFiles", [{ name, mimeType: "audio/wav", buffer: bytes }]);
    await page.waitForFunction(() => /^(✓|Ninguna)/.test(E("slStatus").textContent), null, { timeout: 60000 });
    assert.equal(await page.textContent("#slStatus"), summary + name, way);
    assert.equal(await page.evaluate(() => E("slStatus").classList.contains("bad")), false, way + ": no error");
    assert.deepEqual(await page.evaluate(() => window.statusTexts.slice(0, 2)), [
      "Importando 1 de 1: " + name + "…",
      "Importando 1 de 1: " + name + " (el canal directo de archivos no respondió; se envía como texto)…",
    ], way);
    assert.equal(posted.length, 1, way + ": the body went once");
    assert.equal(sent.filter((request) => request.command === "bankPut").length, 1, way + ": and once as text");

    const entry = (await host.command("bankList")).find((item) => item.name === name);
    assert.ok(entry, way + ": the engine's bank lists the file");
    assert.equal((await host.command("bankGet", { assetId: entry.id })).base64, bytes.toString("base64"), way + ": as it was");
    await page.close();
  }
});
