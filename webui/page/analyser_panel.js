// The percussion analyser panel of the workspace view: a local sample bank (imports, cuts and generated
// loops kept in the page's own database), the analysis of a chosen audio section, lanes from the result,
// and saved patterns. It floats over the workspace view and is opened by the toolbar's
// "♫ Samples + análisis" button. It reaches the song only through the song API (tembrelAudioBridge), the
// preview player (the page's Audio, which the engine link replaces) and the page's confirm dialog.
"use strict";

(function () {
  const root = document.getElementById("premiumApp");
  const song = window.tembrelAudioBridge;
  if (!root || !song) return;

  const BYTES_CAP = 26214400;
  const SMALLEST_IMPORT = 100;
  const DECODE_RATE = 44100;
  const BEST_SHOT_KINDS = ["kick", "snare", "hihat"];
  const PATTERN_METHOD = "análisis automático aproximado (no separación de pistas)";
  const bank = tembrelLocalBank;

  const panel = buildAnalyserPanel();
  root.append(panel);
  const opener = document.createElement("button");
  opener.type = "button";
  opener.id = "pAiNav";
  opener.className = "pbtn";
  opener.textContent = "♫ Samples + análisis";
  const libraryButton = root.querySelector('[data-scroll="library"]');
  if (libraryButton) libraryButton.after(opener);

  const $ = (id) => document.getElementById(id);
  const statusLine = $("aiAnalysisStatus");
  const bankList = $("aiBankList");
  const patternList = $("aiSavedPatterns");
  const resultsBlock = $("aiResults");

  // Module state
  let selectedSampleId = null;
  let currentAudio = null;
  let currentLabel = "";
  let decodedAudio = null;
  let lastResult = null;
  let bankCache = [];
  let previewAudio = null;
  let audioContext = null;

  // ---------------------------------------------------------------------------------------------------
  // Small helpers

  function status(text, bad) {
    statusLine.textContent = text;
    statusLine.classList.toggle("bad", Boolean(bad));
  }

  function newId() {
    if (window.crypto && typeof window.crypto.randomUUID === "function") return window.crypto.randomUUID();
    return "tm-" + Date.now() + "-" + Math.random().toString(36).slice(2);
  }

  function child(tag, className, text) {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function rowButton(text, action, extra) {
    const node = child("button", "pbtn" + (extra && extra.className ? " " + extra.className : ""), text);
    node.type = "button";
    node.dataset.ai = action;
    if (extra && extra.title) node.title = extra.title;
    return node;
  }

  // A text field as a number: empty text is not a number.
  function fieldNumber(id) {
    const text = $(id).value.trim();
    return text === "" ? NaN : Number(text);
  }

  // The decoder only: decoding needs no running context and no output device, which belongs to the engine.
  function decoder() {
    if (!audioContext) {
      const Offline = window.OfflineAudioContext || window.webkitOfflineAudioContext;
      audioContext = new Offline(1, 1, DECODE_RATE);
    }
    return audioContext;
  }

  async function decode(blob) {
    const bytes = await blob.arrayBuffer();
    const context = decoder();
    return new Promise((resolve, reject) => {
      const pending = context.decodeAudioData(bytes, resolve, reject);
      if (pending && typeof pending.then === "function") pending.then(resolve, reject);
    });
  }

  // A download through a temporary link; the web view handles it as any browser download.
  function dl(blob, name) {
    const url = URL.createObjectURL(blob);
    const link = document.createElement("a");
    link.href = url;
    link.download = filename(name);
    link.hidden = true;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(url), 3000);
  }

  // ---------------------------------------------------------------------------------------------------
  // Previews: one at a time, each object URL released when it ends, is replaced or fails to start

  function stopPreview() {
    if (!previewAudio) return;
    const sounding = previewAudio;
    previewAudio = null;
    sounding.pause();
    URL.revokeObjectURL(sounding.src);
  }

  async function preview(blob, refusedPrefix) {
    stopPreview();
    const url = URL.createObjectURL(blob);
    const player = new Audio(url);
    player.onended = () => {
      URL.revokeObjectURL(url);
      if (previewAudio === player) previewAudio = null;
    };
    previewAudio = player;
    try {
      await player.play();
      return true;
    } catch (error) {
      URL.revokeObjectURL(url);
      if (previewAudio === player) previewAudio = null;
      status(refusedPrefix + errorText(error), true);
      return false;
    }
  }

  // ---------------------------------------------------------------------------------------------------
  // Local bank

  async function storeSample(record) {
    const full = Object.assign({ id: newId(), created: Date.now(), size: record.blob.size }, record);
    await bank.put("samples", full);
    selectedSampleId = full.id;
    return full;
  }

  function sampleRow(entry) {
    const row = child("div", "aiBankEntry" + (entry.id === selectedSampleId ? " selected" : ""));
    row.title = "Un clic: seleccionar · doble clic: crear rueda";
    row.dataset.id = entry.id;
    const text = child("div", "aiEntryText");
    // The sample's name is the user's: it reads the same in every interface language.
    const name = child("strong", "", entry.name);
    name.setAttribute("translate", "no");
    text.append(name);
    const origin = entry.extracted ? "recorte del audio" : "etiqueta estimada " + entry.confidence + "%";
    text.append(child("small", "", (entry.isLoop ? "Loop · " : "") + stepClass(entry.kind) + " · " + readable(entry.size) + " · " + origin));
    row.append(
      text,
      rowButton("▶", "play", { title: "Escuchar" }),
      rowButton("↳", "assign", { title: "Asignar a rueda activa" }),
      rowButton("×", "delete", { title: "Borrar del banco", className: "rackDanger" })
    );
    return row;
  }

  async function renderBank() {
    try {
      bankCache = await bank.all("samples");
    } catch (error) {
      bankList.textContent = "No se puede leer la biblioteca: " + errorText(error);
      return;
    }
    if (!bankCache.length) {
      bankList.textContent = "Biblioteca vacía. Carga uno o varios WAV/MP3.";
      return;
    }
    bankList.replaceChildren(...bankCache.map(sampleRow));
  }

  function cachedEntry(id) {
    return bankCache.find((entry) => entry.id === id) || null;
  }

  function select(id) {
    selectedSampleId = id;
    for (const row of bankList.querySelectorAll(".aiBankEntry")) row.classList.toggle("selected", row.dataset.id === id);
  }

  async function assign(entry, laneId, bytes) {
    if (!bytes) bytes = new Uint8Array(await entry.blob.arrayBuffer());
    await song.assignSample(laneId, entry.id, entry.name, bytes);
    status("✓ " + entry.name + " asignado a la rueda " + laneId + ". Pulsa Reproducir para escucharlo.");
  }

  async function saveSamples() {
    const input = $("aiBankFiles");
    const files = Array.from(input.files || []);
    input.value = "";
    if (!files.length) return;
    status("Importando " + files.length + " sonidos…");
    let saved = 0;
    let reported = false;
    for (const file of files) {
      const name = filename(file.name);
      if (file.size > BYTES_CAP) {
        status(name + " supera 25 MB", true);
        reported = true;
        continue;
      }
      if (file.size < SMALLEST_IMPORT) continue;
      try {
        const label = classification(await decode(file));
        await storeSample({ name, kind: label.kind, confidence: label.confidence, size: file.size, blob: file });
        saved += 1;
      } catch (error) {
        status("No se puede importar " + name + ": " + errorText(error), true);
        reported = true;
      }
    }
    await renderBank();
    if (saved) status(saved + " sonido(s) guardado(s) en la biblioteca local.");
    else if (!reported) status("No se ha importado ningún sonido: los archivos de menos de 100 bytes no contienen audio.", true);
  }

  async function onBankAction(action, entry) {
    if (action === "play") {
      await preview(entry.blob, "Activa el audio del navegador: ");
    } else if (action === "assign") {
      const state = song.getState();
      const lane = state.lanes.find((item) => item.id === state.activeId);
      if (!lane) throw new Error("Selecciona una rueda activa en el secuenciador");
      await assign(entry, lane.id);
    } else if (action === "delete") {
      const asked = "¿Eliminar \"" + entry.name + "\" de la biblioteca? Las asignaciones en memoria seguirán hasta cerrar.";
      if (!(await window.tembrelDialogs.confirm(asked))) return;
      await bank.remove("samples", entry.id);
      if (selectedSampleId === entry.id) selectedSampleId = null;
      await renderBank();
    }
  }

  async function laneFromEntry(entry) {
    const chosen = $("aiSampleTarget").value;
    const inst = chosen === "auto" ? defaultInst(entry.kind) : chosen;
    // A full rack refuses before the engine's bank hears of the sample; the engine takes or refuses the audio
    // before the lane exists, so a refused sample leaves no lane behind.
    song.checkLaneRoom();
    const bytes = new Uint8Array(await entry.blob.arrayBuffer());
    await song.admitSample(entry.id, entry.name, bytes, inst);
    const laneId = song.createSampleLane(inst, Boolean(entry.isLoop));
    await assign(entry, laneId, bytes);
  }

  function exportSample() {
    const entry = selectedSampleId && cachedEntry(selectedSampleId);
    if (!entry) throw new Error("Selecciona primero un sample para descargarlo.");
    dl(entry.blob, entry.name);
    status("Descarga de " + entry.name + " iniciada.");
  }

  // ---------------------------------------------------------------------------------------------------
  // The audio to analyse, and its analysis

  function useAudio(blob, label) {
    currentAudio = blob;
    currentLabel = label;
    decodedAudio = null;
  }

  function hideResults() {
    lastResult = null;
    resultsBlock.hidden = true;
  }

  function analyseChosen() {
    const entry = selectedSampleId && cachedEntry(selectedSampleId);
    if (!entry) throw new Error("Selecciona primero un sonido de tu biblioteca.");
    useAudio(entry.blob, entry.name);
    return analyzeCurrent();
  }

  function chooseFile() {
    const input = $("aiAnalyzeFile");
    const file = input.files && input.files[0];
    if (!file) return;
    if (file.size > ANALYSIS_CAP) {
      input.value = "";
      throw new Error("El audio de análisis no debe superar 60 MB. Exporta un fragmento desde tu DAW.");
    }
    useAudio(file, file.name);
    hideResults();
    status("Listo para analizar: " + filename(file.name));
  }

  async function loadLink() {
    const url = checkedAudioLink($("aiAudioUrl").value);
    status("Descargando audio autorizado…");
    let blob;
    try {
      blob = await fetchAudioLink(url);
    } catch (error) {
      throw new Error(
        "No se pudo leer el enlace (puede estar bloqueado por CORS o requerir acceso): " + errorText(error) + ". Puedes subir tu WAV/MP3 directamente."
      );
    }
    const name = filename(audioLinkName(url));
    useAudio(blob, name);
    status("Audio cargado: " + name + " (" + readable(blob.size) + "). Pulsa «Analizar ritmo».");
  }

  const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

  async function analyzeCurrent() {
    if (!currentAudio) throw new Error("Primero importa un audio o pega una URL directa.");
    status("Analizando espectro y suprimiendo componentes vocales sostenidos…");
    await pause(60);
    try {
      const source = currentAudio;
      let audio = decodedAudio;
      if (!audio) {
        audio = await decode(source);
        if (currentAudio === source) decodedAudio = audio;
      }
      const start = Math.max(0, Number($("aiStartSecond").value) || 0);
      const asked = Number($("aiDuration").value);
      const duration = Number.isFinite(asked) ? asked : 16;
      if (start >= audio.duration)
        throw new Error("El inicio del tramo debe ser menor que la duración de tu audio (" + audio.duration.toFixed(1) + " s).");
      const strictBox = $("aiRejectVox");
      const result = analyzeBuffer(audio, start, duration, strictBox ? strictBox.checked : true);
      showResult(result, start);
    } catch (error) {
      hideResults();
      status(errorText(error), true);
    }
  }

  function showResult(result, start) {
    lastResult = result;
    const first = result.candidates[0];
    $("aiManualTime").value = (first ? first.time : start).toFixed(2);
    $("aiBpmValue").textContent = String(result.bpm);
    $("aiHitsValue").textContent = String(result.hits);
    $("aiConfValue").textContent = result.confidence + "%";
    $("aiManualBpm").value = String(result.bpm);
    $("aiTracks").replaceChildren(
      ...result.tracks.map((track) => {
        const box = child("div", "aiTrack");
        box.append(child("strong", "", stepClass(track.kind)), child("span", "", track.hits.length + " pasos detectados"));
        return box;
      })
    );
    const candidates = $("aiCandidates");
    if (!result.candidates.length) candidates.textContent = "No hay golpes candidatos en este tramo.";
    else
      candidates.replaceChildren(
        ...result.candidates.map((candidate, index) => {
          const row = child("div", "aiBankEntry");
          row.dataset.candidate = String(index);
          const text = child("div", "aiEntryText");
          text.append(
            child("strong", "", stepClass(candidate.kind) + " · " + candidate.time.toFixed(2) + " s"),
            child("small", "", "Recorte de mezcla, filtrado por banda")
          );
          row.append(text, rowButton("▶", "play"), rowButton("▣ Guardar", "save"));
          return row;
        })
      );
    resultsBlock.hidden = false;
    status(
      "⚠ Estimación (no separación de voz): tramo " +
        Math.round(result.sourceStart) +
        "–" +
        Math.round(result.sourceStart + result.seconds) +
        " s · " +
        result.sourcePeaks +
        " ataques multibanda · " +
        result.tracks.length +
        " ruedas estimadas. Comprueba la caja y el charles y corrige golpes antes de exportar."
    );
  }

  // The last result at the corrected tempo (the detected one when the field is empty or 0); the hits stay.
  function currentResult() {
    if (!lastResult) throw new Error("Analiza primero un audio");
    const manual = fieldNumber("aiManualBpm");
    const bpm = Number.isFinite(manual) && manual !== 0 ? Math.max(40, Math.min(240, manual)) : lastResult.bpm;
    return Object.assign({}, lastResult, { bpm });
  }

  // ---------------------------------------------------------------------------------------------------
  // Lanes from a result

  function applyToRack() {
    const ids = song.applyAnalysis(currentResult(), false);
    status("✓ Se han creado " + ids.length + " rueda(s) con golpes MIDI estimados. Puedes editarlas libremente, deshacer con Ctrl+Z o exportar MIDI.");
  }

  async function replaceRack() {
    const data = currentResult();
    const asked = "¿Sustituir todas las ruedas del rack por las detectadas? Se podrá deshacer con Ctrl+Z.";
    if (!(await window.tembrelDialogs.confirm(asked))) return;
    const ids = song.applyAnalysis(data, true);
    status("Rack sustituido por " + ids.length + " rueda(s) analizadas.");
  }

  // ---------------------------------------------------------------------------------------------------
  // Cuts

  function extractCandidate(candidate) {
    if (!decodedAudio) throw new Error("Analiza primero el archivo");
    const cut = cutAudio(decodedAudio, candidate);
    return wavEncode(cut, cut.duration);
  }

  async function saveCandidate(candidate) {
    const blob = extractCandidate(candidate);
    const name = derivedName(currentLabel, "_" + candidate.kind + "_" + candidate.time.toFixed(2).replace(".", "-") + "s.wav");
    await storeSample({
      name,
      kind: candidate.kind,
      confidence: Math.min(70, lastResult ? lastResult.confidence : 35),
      blob,
      extracted: true,
      sourceTime: candidate.time,
    });
    await renderBank();
    status("✓ Muestra recortada guardada: " + name + " (puedes escucharla y añadirla con doble clic).");
  }

  async function onCandidateAction(action, candidate) {
    if (action === "play") await preview(extractCandidate(candidate), "");
    else if (action === "save") await saveCandidate(candidate);
  }

  async function saveBestShots() {
    const candidates = lastResult ? lastResult.candidates : [];
    if (!candidates.length) throw new Error("Analiza primero un audio con golpes detectables");
    const saved = [];
    for (const kind of BEST_SHOT_KINDS) {
      const best = candidates.find((candidate) => candidate.kind === kind);
      if (!best) continue;
      await saveCandidate(best);
      saved.push(stepClass(kind));
    }
    status("✓ " + saved.length + " recorte(s) guardado(s) en la biblioteca: " + saved.join(", ") + ". Escúchalos: pueden contener sonido de fondo.");
  }

  // The manual cut the fields describe, checked against the decoded audio.
  function manualCut() {
    if (!decodedAudio) throw new Error("Importa y analiza primero el audio para recortar sonidos");
    const time = fieldNumber("aiManualTime");
    if (!(Number.isFinite(time) && time >= 0 && time < decodedAudio.duration))
      throw new Error("Segundo fuera de la duración de la canción (" + decodedAudio.duration.toFixed(2) + " s).");
    const seconds = fieldNumber("aiManualLength");
    if (!(Number.isFinite(seconds) && seconds >= 0.08 && seconds <= 2.5)) throw new Error("La muestra debe durar entre 0,08 y 2,5 segundos.");
    return { time, seconds, kind: $("aiManualKind").value, manual: true };
  }

  async function previewManual() {
    const cut = manualCut();
    if (await preview(extractCandidate(cut), "")) status("Reproduciendo recorte manual. Comprueba que has seleccionado el golpe correcto.");
  }

  async function saveManual() {
    const cut = manualCut();
    const blob = extractCandidate(cut);
    const name = derivedName($("aiManualName").value.trim() || "Mi golpe", "_" + cut.kind + ".wav");
    await storeSample({ name, kind: cut.kind === "original" ? "perc" : cut.kind, confidence: 0, blob, extracted: true, sourceTime: cut.time });
    await renderBank();
    status("✓ Guardado " + name + " como WAV de " + readable(blob.size) + ". Escúchalo en la biblioteca y añádelo con doble clic.");
  }

  // ---------------------------------------------------------------------------------------------------
  // Generated files

  async function saveLoop() {
    const data = currentResult();
    if (!currentAudio) throw new Error("No hay audio original");
    if (!decodedAudio) decodedAudio = await decode(currentAudio);
    const audio = decodedAudio;
    const blob = wavEncode(audio, Math.min(audio.duration, 480 / data.bpm));
    const label = classification(audio);
    const name = derivedName(currentLabel, "_loop_" + data.bpm + "bpm.wav");
    await storeSample({ name, kind: label.kind, confidence: label.confidence, blob, isLoop: true });
    await renderBank();
    status("✓ Loop del audio original (primeros dos compases estimados) guardado como sample WAV de " + readable(blob.size) + ". No es una pista de batería aislada.");
  }

  async function renderGroove() {
    const data = currentResult();
    const groove = renderDetectedBeat(data);
    const blob = wavEncode(groove, groove.duration);
    const name = derivedName(currentLabel, "_ritmo_generado_" + data.bpm + "bpm.wav");
    await storeSample({ name, kind: "perc", confidence: 100, blob, isLoop: true });
    await renderBank();
    status(
      "✓ Sample WAV creado con sonidos sintetizados de Cadro Tembrel y guardado en tu biblioteca (" + readable(blob.size) + "). Doble clic para añadirlo como loop al rack."
    );
  }

  // ---------------------------------------------------------------------------------------------------
  // Patterns

  function patternDocument(data) {
    return {
      version: "1.0",
      source: currentLabel,
      method: PATTERN_METHOD,
      bpm: data.bpm,
      stepCount: 32,
      tracks: data.tracks,
      hits: data.hits,
      confidence: data.confidence,
    };
  }

  async function savePattern() {
    const data = currentResult();
    const record = { id: newId(), name: filename(withoutExtension(currentLabel)) + " · patrón", data: patternDocument(data), created: Date.now() };
    await bank.put("patterns", record);
    await renderPatterns();
    status("Patrón de " + data.bpm + " BPM guardado localmente. Se puede recuperar para otra sesión.");
  }

  let patternCache = [];

  async function renderPatterns() {
    try {
      patternCache = await bank.all("patterns");
    } catch (error) {
      patternList.textContent = errorText(error);
      return;
    }
    if (!patternCache.length) {
      patternList.textContent = "Aún no has guardado ningún patrón.";
      return;
    }
    patternList.replaceChildren(
      ...patternCache.map((record) => {
        const data = record.data || {};
        const row = child("div", "aiBankEntry");
        row.dataset.id = record.id;
        const text = child("div", "aiEntryText");
        const tracks = Array.isArray(data.tracks) ? data.tracks.length : 0;
        text.append(child("strong", "", record.name), child("small", "", data.bpm + " BPM · " + tracks + " ruedas"));
        row.append(text, rowButton("＋", "apply"), rowButton("×", "delete", { className: "rackDanger" }));
        return row;
      })
    );
  }

  async function onPatternAction(action, record) {
    if (action === "apply") {
      song.applyAnalysis(record.data, false);
      status("Patrón «" + record.name + "» añadido al rack.");
    } else if (action === "delete") {
      if (!(await window.tembrelDialogs.confirm("¿Eliminar este patrón guardado?"))) return;
      await bank.remove("patterns", record.id);
      await renderPatterns();
    }
  }

  function downloadPattern() {
    const text = JSON.stringify(patternDocument(currentResult()), null, 2);
    dl(new Blob([text], { type: "application/json" }), derivedName(currentLabel, "_ritmo.json"));
  }

  // ---------------------------------------------------------------------------------------------------
  // Events

  // Runs an action; any failure ends as an error in the status line.
  function guarded(action) {
    return (...args) => {
      try {
        const pending = action(...args);
        if (pending && typeof pending.then === "function") pending.catch((error) => status(errorText(error), true));
      } catch (error) {
        status(errorText(error), true);
      }
    };
  }

  // Opening moves the focus into the panel (its "✕" first); closing gives it back to the control that had it,
  // when the focus was still inside the panel.
  let giveFocusBack = null;
  function setOpen(open) {
    const wasOpen = !panel.classList.contains("aiClosed");
    panel.classList.toggle("aiClosed", !open);
    opener.classList.toggle("selected", open);
    if (open && !wasOpen) {
      giveFocusBack = focusToGiveBack();
      panel.querySelector(".aiClose").focus();
    } else if (!open && wasOpen) {
      const back = giveFocusBack;
      giveFocusBack = null;
      if (back && (panel.contains(document.activeElement) || document.activeElement === document.body)) back();
    }
  }
  opener.addEventListener("click", () => setOpen(panel.classList.contains("aiClosed")));
  panel.querySelector(".aiClose").addEventListener("click", () => setOpen(false));
  // Escape closes the panel while it is shown, after the windows above it (which take the key first) and any
  // control that used the key itself.
  document.addEventListener("keydown", (event) => {
    if (event.key !== "Escape" || event.defaultPrevented || panel.classList.contains("aiClosed")) return;
    if (!panel.getClientRects().length) return;
    event.preventDefault();
    setOpen(false);
  });

  const clicks = {
    aiRefreshBank: renderBank,
    aiAnalyzeChosen: analyseChosen,
    aiDownloadSample: exportSample,
    aiFetchUrl: loadLink,
    aiStartAnalysis: analyzeCurrent,
    aiApplyRack: applyToRack,
    aiReplaceRack: replaceRack,
    aiSaveBestShots: saveBestShots,
    aiPreviewManual: previewManual,
    aiSaveManual: saveManual,
    aiSavePattern: savePattern,
    aiSaveLoop: saveLoop,
    aiRenderGroove: renderGroove,
    aiDownloadPattern: downloadPattern,
    aiExportMidi: () => song.exportMidi(),
  };
  for (const [id, action] of Object.entries(clicks)) $(id).addEventListener("click", guarded(action));
  $("aiBankFiles").addEventListener("change", guarded(saveSamples));
  $("aiAnalyzeFile").addEventListener("change", guarded(chooseFile));

  bankList.addEventListener(
    "click",
    guarded((event) => {
      const row = event.target.closest(".aiBankEntry");
      const entry = row && cachedEntry(row.dataset.id);
      if (!entry) return undefined;
      const action = event.target.closest("[data-ai]");
      if (action) return onBankAction(action.dataset.ai, entry);
      select(entry.id);
      return undefined;
    })
  );
  bankList.addEventListener(
    "dblclick",
    guarded((event) => {
      if (event.target.closest("button")) return undefined;
      const row = event.target.closest(".aiBankEntry");
      const entry = row && cachedEntry(row.dataset.id);
      return entry ? laneFromEntry(entry) : undefined;
    })
  );
  $("aiCandidates").addEventListener(
    "click",
    guarded((event) => {
      const action = event.target.closest("[data-ai]");
      const row = event.target.closest("[data-candidate]");
      const candidate = row && lastResult && lastResult.candidates[Number(row.dataset.candidate)];
      return action && candidate ? onCandidateAction(action.dataset.ai, candidate) : undefined;
    })
  );
  patternList.addEventListener(
    "click",
    guarded((event) => {
      const action = event.target.closest("[data-ai]");
      const row = event.target.closest(".aiBankEntry");
      const record = row && patternCache.find((item) => item.id === row.dataset.id);
      return action && record ? onPatternAction(action.dataset.ai, record) : undefined;
    })
  );

  // ---------------------------------------------------------------------------------------------------
  // Start: open the database and list what it holds

  bank.ready().then(() => {
    if (bank.failure) status("Almacenamiento permanente bloqueado: la biblioteca solo durará esta sesión. " + errorText(bank.failure), true);
  });
  renderBank();
  renderPatterns();
})();
