"use strict";
// The loudness panel against a scripted engine: the profiles, the custom target and the master trim live in
// the panel's controls and travel in the song document; the panel measures nothing and shows the engine's peak.
const test = require("node:test");
const assert = require("node:assert/strict");
const { launchBrowser, openPage, showFullEditor, NO_REPLY } = require("./support/pageRig");
const { scriptedEngine, webProject, connected, settled } = require("./support/scriptedEngine");

let browser;
test.before(async () => {
  browser = await launchBrowser();
});
test.after(() => browser.close());

async function openPanel(t, project = webProject(["kick", "snare"]), options = {}) {
  const engine = scriptedEngine({ project, ...options });
  const page = await openPage(browser, { backend: engine.backend });
  t.after(() => page.close());
  await connected(page);
  await page.evaluate(() => document.body.classList.remove("premium-mode"));
  await settled(engine);
  return { engine, page };
}

async function sentMastering(engine) {
  await settled(engine);
  return engine.project.mastering;
}

const panelText = (page) =>
  page.evaluate(() => ({
    description: document.getElementById("loudnessDescription").textContent,
    customShown: !document.getElementById("customTargetField").hidden,
    scaleOpacity: document.getElementById("loudnessScale").style.opacity,
    trim: document.getElementById("masterTrimValue").textContent,
  }));

test("each profile shows its description and visual target, and the choice reaches the engine", async (t) => {
  const { engine, page } = await openPanel(t);
  const options = await page.$$eval("#loudnessProfile option", (list) => list.map((o) => [o.value, o.textContent]));
  assert.deepEqual(options, [
    ["spotify", "Spotify · Normal"],
    ["youtube", "YouTube · Orientativo"],
    ["apple", "Apple Music · Orientativo"],
    ["amazon", "Amazon Music · Orientativo"],
    ["social", "Instagram / TikTok · Pico"],
    ["custom", "Personalizado"],
  ]);
  const target = (n) => " Objetivo visual: " + n + " LUFS · margen orientativo ±1,5 LU.";
  const cases = [
    // [profile, description line, custom field shown, scale opacity]
    ["youtube", "Referencia de trabajo aproximadamente −14 LUFS. YouTube no fija este valor como requisito oficial de entrega." + target(-14), false, "1"],
    ["apple", "Referencia aproximada de −16 LUFS usada por ingenieros; Apple no establece un objetivo público único de LUFS." + target(-16), false, "1"],
    ["amazon", "Referencia de trabajo aproximadamente −14 LUFS; no es una especificación de entrega publicada." + target(-14), false, "1"],
    ["social", "No hay objetivo LUFS público único. Este perfil solo advierte sobre picos de muestra altos.", false, "0.25"],
    ["custom", "Referencia elegida por ti, no certificación de plataforma." + target(-14), true, "1"],
    ["spotify", "Normalización publicada a −14 LUFS; master recomendado por debajo de −1 dBTP (o −2 dBTP en masters más fuertes)." + target(-14), false, "1"],
  ];
  for (const [profile, description, customShown, scaleOpacity] of cases) {
    await page.selectOption("#loudnessProfile", profile);
    const shown = await panelText(page);
    assert.deepEqual([shown.description, shown.customShown, shown.scaleOpacity], [description, customShown, scaleOpacity], profile);
    assert.equal((await sentMastering(engine)).profile, profile, profile);
  }

  // The workspace view sets the selector and dispatches a change; a key the table lacks means Spotify.
  for (const [value, expected] of [["apple", "apple"], ["tidal", "spotify"]]) {
    await page.evaluate((key) => {
      const select = document.getElementById("loudnessProfile");
      select.value = key;
      select.dispatchEvent(new Event("change", { bubbles: true }));
    }, value);
    assert.equal((await sentMastering(engine)).profile, expected, value);
    assert.equal(await page.inputValue("#loudnessProfile"), expected);
  }
});

test("the custom target and the trim are read from their controls, in range, into the song", async (t) => {
  const { engine, page } = await openPanel(t);
  await page.selectOption("#loudnessProfile", "custom");
  const cases = [
    // [typed custom target, visual target and document value]
    ["-18.5", -18.5],
    ["", -14],
    ["0", -14],
    ["-30", -24],
    ["-2", -8],
  ];
  for (const [typed, expected] of cases) {
    await page.fill("#customTarget", typed);
    assert.match((await panelText(page)).description, new RegExp("Objetivo visual: " + expected + " LUFS"), typed);
    assert.deepEqual(await sentMastering(engine), { profile: "custom", trim: 0, customTarget: expected }, typed);
  }

  const trims = [
    // [slider value, label]
    ["12", "+12.0 dB"],
    ["1.5", "+1.5 dB"],
    ["0", "0.0 dB"],
    ["-3", "-3.0 dB"],
  ];
  for (const [value, label] of trims) {
    await page.fill("#masterTrim", value);
    assert.equal((await panelText(page)).trim, label, value);
    assert.equal((await sentMastering(engine)).trim, Number(value), value);
  }
});

// The controls show the numbers cleaned; the song document gives the engine back its own numbers, which the
// user has not touched.
test("a loaded song's mastering settings fill the controls, cleaned, and the song document reads them back", async (t) => {
  const { engine, page } = await openPanel(t);
  const cases = [
    // [mastering of the installed song, profile, custom target field, trim label, document mastering]
    [{ profile: "apple", trim: -6, customTarget: -20 }, "apple", "-20", "-6.0 dB", { profile: "apple", trim: -6, customTarget: -20 }],
    [{ profile: "<b>x</b>", trim: 40, customTarget: 0 }, "spotify", "-14", "+12.0 dB", { profile: "spotify", trim: 40, customTarget: 0 }],
    [{ profile: "custom", trim: "alto", customTarget: -30 }, "custom", "-24", "0.0 dB", { profile: "custom", trim: 0, customTarget: -30 }],
    [undefined, "spotify", "-14", "0.0 dB", { profile: "spotify", trim: 0, customTarget: -14 }],
  ];
  for (const [mastering, profile, customTarget, trim, sent] of cases) {
    const what = JSON.stringify(mastering);
    engine.replace(webProject(["kick"], mastering === undefined ? {} : { mastering }));
    await page.waitForFunction((epoch) => window.tembrelNative.epoch === epoch, engine.epoch);
    assert.equal(await page.inputValue("#loudnessProfile"), profile, what);
    assert.equal(await page.inputValue("#customTarget"), customTarget, what);
    assert.equal((await panelText(page)).trim, trim, what);
    assert.deepEqual(await page.evaluate(() => serializeProject().mastering), sent, what);
  }
  // An empty rack from the engine sets them too.
  engine.replace(webProject([], { mastering: { profile: "social", trim: 2.5, customTarget: -9 } }));
  await page.waitForFunction((epoch) => window.tembrelNative.epoch === epoch, engine.epoch);
  assert.deepEqual(await page.evaluate(() => serializeProject().mastering), { profile: "social", trim: 2.5, customTarget: -9 });
  assert.equal((await panelText(page)).scaleOpacity, "0.25");
});

test("the panel shows the engine's peak, no loudness figures, and a state chosen from the transport", async (t) => {
  let reply = { peak: 1, playing: false };
  const engine = scriptedEngine();
  engine.handlers.state = (request) => {
    const answer = engine.answer(request);
    return answer === NO_REPLY ? answer : { ...answer, ...reply };
  };
  const page = await openPage(browser, { backend: engine.backend });
  t.after(() => page.close());
  await connected(page);
  await showFullEditor(page);
  // The peak figure is written while it can be seen, and as it comes back into sight.
  const scrollFigure = (away) =>
    page.evaluate((away) => (away ? window.scrollTo(0, document.body.scrollHeight) : document.getElementById("peakValue").scrollIntoView({ block: "center" })), away);
  await scrollFigure(false);

  const figures = () =>
    page.$$eval("#lufsShort, #lufsMomentary, #lufsIntegrated, #peakValue, #peakMaximum", (list) => list.map((n) => n.textContent));
  const peaks = [
    // [engine peak, sample peak figure]
    [1, "0.0 dBFS"],
    [0.5, "-6.0 dBFS"],
    [0, "—"],
  ];
  for (const [peak, text] of peaks) {
    reply = { peak, playing: false };
    await settled(engine);
    assert.deepEqual(await figures(), ["—", "—", "—", text, "—"], String(peak));
  }
  await scrollFigure(true);
  reply = { peak: 0.5, playing: false };
  await settled(engine);
  await scrollFigure(false);
  await page.waitForFunction(() => document.getElementById("peakValue").textContent === "-6.0 dBFS", null, { timeout: 5000 });
  assert.equal(await page.textContent("#loudnessState"), "▶ Reproduce el patrón para comenzar a medir");
  assert.equal(await page.textContent("#lufsShort + .nativeLoudnessBadge"), "Motor JUCE: pico de salida nativo · LUFS pendiente");
  assert.equal(await page.getAttribute("#loudnessState", "class"), "loudnessState levelNeutral");
  assert.deepEqual(
    await page.evaluate(() => [loudnessApproach.disabled, loudnessApproach.title]),
    [true, "Ajuste LUFS pendiente de medición nativa; usa Master trim manual"]
  );

  reply = { peak: 0.25, playing: true };
  await settled(engine);
  assert.equal(await page.textContent("#loudnessState"), "Midiendo… esperando una señal suficiente");

  // Once a poll goes unanswered no reply writes the peak again: a reset leaves it empty.
  const seen = engine.backend.requests.length;
  engine.holdState = true;
  await engine.backend.waitFor((r) => engine.backend.requests.indexOf(r) >= seen && r.command === "state");
  await page.evaluate(() => {
    midiOnly = true;
    stageLevel.textContent = "-3 LUFS";
  });
  await page.click("#loudnessReset");
  assert.deepEqual(await figures(), ["—", "—", "—", "—", "—"]);
  assert.equal(await page.textContent("#loudnessState"), "MODO SOLO MIDI · No hay audio interno que medir");
  assert.equal(await page.textContent("#toast"), "Lectura LUFS reiniciada: mide la canción o bucle desde el principio");
  assert.deepEqual(await page.evaluate(() => [stageLevel.textContent, stageLevel.className]), ["Sin lectura", "levelNeutral"]);
});
