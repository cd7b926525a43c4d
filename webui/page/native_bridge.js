// The engine link: sends the song to the native engine after every change, polls its transport and
// level, installs the engine's song whenever the engine replaces it, and routes sound, MIDI, samples
// and files through the engine. The only channel is the web view's integration object.
"use strict";

(function () {
  const NO_ENGINE_TEXT = "No se ha conectado el motor JUCE. No se activará el audio del navegador.";
  const CONNECTING_TEXT = "Conectando con el motor de audio JUCE…";
  const TELEMETRY_PREFIX = "JUCE conectado · ";
  const CONNECTED_TEXT = "Interfaz original conectada al motor JUCE";
  const STALE_TEXT = "El proyecto ha cambiado en el motor; vuelve a realizar la acción.";
  const NO_AUDIO_TEXT =
    "No hay audio: ningún dispositivo de sonido está en marcha. Elige uno en Opciones → Ajustes de audio y MIDI... de la ventana.";
  const FILE_VERBS = new Set(["save", "open", "exportMidi", "exportWav", "download"]);
  // The link's own traffic, as opposed to what the user asked for.
  const BACKGROUND_VERBS = new Set(["hello", "state", "project"]);
  const FILE_TIMEOUT_MS = 300000;
  const COMMAND_TIMEOUT_MS = 15000;
  const SEND_DELAY_MS = 20;
  const POLL_MS = 100;
  // Stopped and left alone, the link looks at the engine every fifth tick: the engine's state then changes only
  // on its own (a host restoring a song, MIDI input), and each look costs the web view a round trip.
  const IDLE_POLL_TICKS = 5;
  const ACTIVE_AFTER_INPUT_MS = 2000;
  const TRANSPORT_FOLLOW_MS = 500;
  // A running device calls the engine many times a second; this long without a block, it has none.
  const NO_AUDIO_DELAY_MS = 1500;
  const HELLO_RETRY_FIRST_MS = 1000;
  const HELLO_RETRY_MAX_MS = 10000;
  const BASE64_CHUNK = 16384;
  const SAMPLE_NAME_LIMIT = 70;

  const backend = window.__JUCE__ && window.__JUCE__.backend;
  if (!backend || typeof backend.emitEvent !== "function" || typeof backend.addEventListener !== "function") {
    installWithoutEngine();
    return;
  }

  // ---------------------------------------------------------------------------------------------------
  // Link state

  let knownEpoch = 0;
  let nextRequestId = 0;
  const pending = new Map();
  // File actions past their wait, by id: their reply is still taken.
  const overdue = new Map();
  let ready = false;
  let restoring = false;
  let lastSnapshot = "";
  let sendInFlight = null;
  let sendTimer = null;
  let nativeVisible = true;
  let telemetryBusy = false;
  let lastQueue = 0;
  // The engine epoch of the last section switch whose song the page has installed.
  let switchEpoch = null;
  let lastNativeBpm = 108;
  const assetCache = new Map();
  const HOST_OUTPUT = { id: "host", name: "Salida MIDI del plugin → DAW" };
  let midiOutputs = [HOST_OUTPUT];
  let statusShowsError = false;
  // Requests sent up to this id were already on their way when the error showed.
  let errorShownAfterRequest = 0;
  let errorFromBackground = false;
  let lastTelemetryLine = "";
  let lastPeakText = "—";
  let pollTimer = null;
  const wakeWaiters = [];
  let standaloneEngine = false;
  // The plug-in host the engine runs in, as the engine names it; empty in the standalone or when not known.
  let hostName = "";
  let pointerPressed = false;
  let lastActivity = 0;
  let idleTicks = 0;
  // The engine's count of audio blocks from the last "state" reply (null before one carried it), the play
  // request still waiting for its first block ({ since, blocks: the count when the engine took it }), and
  // whether the line says that no audio runs.
  let lastBlocks = null;
  let audioWait = null;
  let noAudio = false;

  const page = {
    serializeProject: window.serializeProject,
    loadProject: window.loadProject,
    render: window.render,
    renderInspector: window.renderInspector,
    refreshRackViews: window.refreshRackViews,
    applyTheme: window.applyTheme,
    captureScene: window.captureScene,
    undoRackChange: window.undoRackChange,
    renderRoutingInspector: window.renderRoutingInspector,
    addPreset: window.addPreset,
    showSongInFullEditor: window.showSongInFullEditor,
  };

  // ---------------------------------------------------------------------------------------------------
  // Elements the link adds

  const statusBar = document.createElement("div");
  statusBar.id = "tembrelNativeStatus";
  statusBar.setAttribute("role", "status");
  // The telemetry line's last part (the peak figure) changes at every reply while the song plays: it is drawn on
  // a small canvas of its own (see painted_marks.js), so a new figure repaints that box and lays nothing out.
  const statusHead = document.createElement("span");
  statusHead.append(document.createTextNode(""));
  const statusFigure = document.createElement("canvas");
  statusFigure.className = "tembrelStatusFigure";
  // Their texts stay and change (no translation of a line with figures takes them back to older words).
  for (const part of [statusHead, statusFigure]) part.setAttribute("translate", "no");
  const STATUS_LINE_PX = 16;
  let statusFigureWidth = 0;
  window.addEventListener("resize", () => {
    statusFigureWidth = 0;
    if (statusFigure.parentNode === statusBar) drawStatusFigure(statusFigure.textContent);
  });
  function drawStatusFigure(text) {
    // Its width (17 figures of the line's font) is read once, and again after the window changed.
    if (!statusFigureWidth) statusFigureWidth = statusFigure.clientWidth;
    paintCanvasText(statusFigure, text, statusBar, statusFigureWidth || 1, STATUS_LINE_PX);
  }
  // The figure's text changes at once; its drawing waits for the next frame's callbacks, where the marks of a new
  // step are drawn too: one repaint of a few small boxes instead of two.
  let statusFigureFrame = 0;
  function showStatusFigure(text) {
    setCanvasContent(statusFigure, text);
    if (document.hidden) {
      drawStatusFigure(text);
      return;
    }
    if (!statusFigureFrame)
      statusFigureFrame = requestAnimationFrame(() => {
        statusFigureFrame = 0;
        drawStatusFigure(statusFigure.textContent);
      });
  }
  setStatus(CONNECTING_TEXT);

  const hostSyncBox = document.createElement("input");
  hostSyncBox.type = "checkbox";
  hostSyncBox.id = "tembrelHostSync";
  hostSyncBox.checked = true;
  const hostSyncLabel = document.createElement("label");
  hostSyncLabel.className = "tembrelHostSyncLabel";
  hostSyncLabel.append(hostSyncBox, document.createTextNode(" Seguir transporte del DAW"));

  const wavButton = document.createElement("button");
  wavButton.type = "button";
  wavButton.id = "tembrelExportWav";
  wavButton.className = "pbtn";
  wavButton.textContent = "⇩ Exportar WAV";

  function addElements() {
    const style = document.createElement("style");
    style.textContent =
      "#tembrelNativeStatus{position:fixed;left:0;right:0;bottom:0;z-index:2147482000;height:30px;box-sizing:border-box;contain:strict;" +
      "padding:7px 14px;background:#0d1f3c;color:#f4c568;font:12px/16px system-ui,sans-serif;white-space:nowrap;" +
      "overflow:hidden;text-overflow:ellipsis}" +
      "#tembrelNativeStatus .tembrelStatusFigure{display:inline-block;vertical-align:top;width:17ch;height:16px}" +
      "#tmSoundBrowser.tmSoundHidden{display:none!important;pointer-events:none!important}";
    document.head.appendChild(style);
    document.body.appendChild(statusBar);
    const toolbar = document.querySelector("#premiumApp .toolbar");
    (toolbar || document.body).append(wavButton, hostSyncLabel);
    const hint = document.querySelector("#premiumApp .hintBar .hintText");
    if (hint)
      hint.textContent =
        "Cadro Tembrel Lab 6.2 · motor de audio nativo JUCE · instrumentos sintetizados o muestras importadas · las fotografías son recursos visuales.";
    const loudnessCaption = E("pLufsCaption");
    if (loudnessCaption) loudnessCaption.textContent = "LUFS nativo pendiente";
    const shortTerm = E("lufsShort");
    if (shortTerm) {
      shortTerm.title = "Medición LUFS nativa del motor JUCE pendiente";
      const badge = document.createElement("div");
      badge.className = "nativeLoudnessBadge";
      badge.textContent = "Motor JUCE: pico de salida nativo · LUFS pendiente";
      shortTerm.insertAdjacentElement("afterend", badge);
    }
    const approach = E("loudnessApproach");
    if (approach) {
      approach.disabled = true;
      approach.title = "Ajuste LUFS pendiente de medición nativa; usa Master trim manual";
    }
  }

  function setStatus(text) {
    const whole = String(text);
    if (statusBar.textContent === whole) return;
    if (!whole.startsWith(TELEMETRY_PREFIX)) {
      statusBar.textContent = whole;
      return;
    }
    // The head's own node changes (a node put in its place would lay the whole line out again).
    if (statusHead.parentNode !== statusBar || statusFigure.parentNode !== statusBar)
      statusBar.replaceChildren(statusHead, statusFigure);
    const cut = whole.lastIndexOf(" · ") + 3;
    const head = whole.slice(0, cut);
    if (statusHead.firstChild.data !== head) statusHead.firstChild.data = head;
    showStatusFigure(whole.slice(cut));
  }

  function reportError(error) {
    const message = errorText(error);
    statusShowsError = true;
    errorShownAfterRequest = nextRequestId;
    errorFromBackground = !!error && BACKGROUND_VERBS.has(error.command);
    noticeShown = false;
    statusBar.dataset.error = "true";
    setStatus("Motor nativo: " + message);
  }

  // A message the engine raised by itself (a session it could not write, a damaged settings file): shown once per
  // serial, as an error that the link's own traffic leaves in place; an empty text withdraws the one on show.
  let lastNoticeSerial = 0;
  let noticeShown = false;
  function showNotice(notice) {
    if (!isObject(notice)) return;
    const serial = epochNumber(notice.serial, 0);
    if (serial <= lastNoticeSerial) return;
    lastNoticeSerial = serial;
    const text = typeof notice.text === "string" ? notice.text : "";
    if (text === "") {
      if (noticeShown && statusShowsError) clearErrorAfter(Infinity, "notice");
      noticeShown = false;
      return;
    }
    statusShowsError = true;
    errorShownAfterRequest = nextRequestId;
    errorFromBackground = false;
    noticeShown = true;
    statusBar.dataset.error = "true";
    setStatus(text);
  }

  // A request sent after the error showed has succeeded: the link works again, so the error gives way
  // to the connection line. The link's own polls and sends replace only an error of the link's own
  // traffic; what the user asked for and failed stays until something the user asks for succeeds.
  function clearErrorAfter(requestId, command) {
    if (!statusShowsError || requestId <= errorShownAfterRequest) return;
    if (BACKGROUND_VERBS.has(command) && !errorFromBackground) return;
    statusShowsError = false;
    noticeShown = false;
    delete statusBar.dataset.error;
    setStatus(lastTelemetryLine || CONNECTED_TEXT);
  }

  // ---------------------------------------------------------------------------------------------------
  // Requests and replies

  function epochNumber(value, fallback) {
    const n = Number(value);
    return value !== null && value !== undefined && Number.isFinite(n) ? n : fallback;
  }

  function request(command, data) {
    const id = ++nextRequestId;
    if (!BACKGROUND_VERBS.has(command)) lastActivity = performance.now();
    return new Promise((resolve, reject) => {
      const entry = { resolve, reject, timer: null, command, data };
      pending.set(id, entry);
      startWait(id, entry);
      try {
        backend.emitEvent("tembrelCommand", { id, command, data: data === undefined || data === null ? {} : data, epoch: knownEpoch });
      } catch (error) {
        clearTimeout(entry.timer);
        pending.delete(id);
        reject(error);
      }
    });
  }

  // The wait for a reply. A file action that outlives it may still end (the user took long over the dialog
  // before the editor could say it was open): its error carries `lateReply`, a promise of that reply.
  function startWait(id, entry) {
    clearTimeout(entry.timer);
    entry.timer = setTimeout(() => {
      pending.delete(id);
      const error = timedOut(entry.command);
      if (FILE_VERBS.has(entry.command)) {
        error.lateReply = new Promise((resolve, reject) => overdue.set(id, { resolve, reject, timer: null, command: entry.command, data: entry.data }));
        error.lateReply.catch(() => {});
      }
      entry.reject(error);
    }, FILE_VERBS.has(entry.command) ? FILE_TIMEOUT_MS : COMMAND_TIMEOUT_MS);
  }

  // The editor says when a file action's dialog opens and closes: no wait runs while the user looks at the
  // dialog, and the action itself gets the whole wait once the dialog has closed.
  function onFileDialog(notice) {
    if (!isObject(notice)) return;
    const entry = pending.get(notice.id);
    if (!entry || !FILE_VERBS.has(entry.command)) return;
    if (notice.open === true) {
      clearTimeout(entry.timer);
      entry.timer = null;
    } else startWait(notice.id, entry);
  }

  function timedOut(command) {
    const error = new Error("El motor JUCE no ha confirmado la acción: " + command);
    error.timedOut = true;
    error.command = command;
    return error;
  }

  // The web view's channel for request bodies, where it has one: a file sent there reaches the engine as it
  // is, never read into the page nor written out as text.
  const bodyRoot = typeof window.__JUCE__.requestBodyRoot === "string" ? window.__JUCE__.requestBodyRoot : "";

  // "bankPut" with the file as the body of a request. Resolves to "sent" once the engine has taken it (its refusal
  // rejects, as the command's would), to "none" where there is no channel, and to "unanswered" where the channel
  // gave no answer of the engine's: no connection, an answer of its own (it takes a body or two at a time), or
  // none within the wait.
  async function putFileAsBody(data, file) {
    if (!bodyRoot) return "none";
    const id = ++nextRequestId;
    lastActivity = performance.now();
    const query = ["assetId", "name", "targetInst"].map((key) => key + "=" + encodeURIComponent(data[key]));
    query.push("epoch=" + encodeURIComponent(knownEpoch));
    const controller = new AbortController();
    const timer = setTimeout(() => controller.abort(), COMMAND_TIMEOUT_MS);
    let reply = null;
    try {
      const response = await fetch(bodyRoot + "import?" + query.join("&"), { method: "POST", body: file, signal: controller.signal });
      if (response.ok) reply = await response.json();
    } catch {
      // No connection, or no answer within the wait.
    } finally {
      clearTimeout(timer);
    }
    if (!isObject(reply)) return "unanswered";
    await new Promise((resolve, reject) => settle({ resolve, reject, command: "bankPut", data }, Object.assign({ id }, reply)));
    return "sent";
  }

  function onReply(reply) {
    if (!isObject(reply)) return;
    const entry = pending.get(reply.id) || overdue.get(reply.id);
    if (!entry) return;
    clearTimeout(entry.timer);
    pending.delete(reply.id);
    overdue.delete(reply.id);
    settle(entry, reply);
  }

  // Ends the request of `entry` ({resolve, reject, command, data}) as its reply says.
  function settle(entry, reply) {
    if (reply.ok === true) clearErrorAfter(reply.id, entry.command);
    if (reply.ok === true && isObject(reply.value) && reply.value.stale === true) {
      const switched = entry.command === "project" && isSectionSwitch(reply.value);
      knownEpoch = epochNumber(reply.value.epoch, knownEpoch);
      try {
        installProject(switched ? songAfterSwitch(entry.data, reply.value.project) : reply.value.project);
        if (switched) {
          switchEpoch = knownEpoch;
          // The user's edits are not the engine's yet: they go with the next send.
          lastSnapshot = "";
          scheduleSend();
        }
      } catch (error) {
        reportError(error);
      }
      if (entry.command === "project") entry.resolve({ applied: false });
      else entry.reject(new Error(STALE_TEXT));
      return;
    }
    if (reply.ok === true) entry.resolve(reply.value);
    else {
      const error = new Error(typeof reply.error === "string" && reply.error !== "" ? reply.error : "Acción rechazada");
      error.command = entry.command;
      entry.reject(error);
    }
  }

  backend.addEventListener("tembrelReply", onReply);
  backend.addEventListener("tembrelFileDialog", onFileDialog);

  // A file action's late reply: a success replaces the failure shown for its time-out, and `done` finishes
  // it as an answer in time would have; a late refusal is shown as any other.
  function followLateReply(error, done) {
    if (!error || !error.lateReply) return;
    const shown = "Motor nativo: " + errorText(error);
    error.lateReply.then((value) => {
      if (statusShowsError && statusBar.textContent === shown) {
        statusShowsError = false;
        delete statusBar.dataset.error;
        setStatus(lastTelemetryLine || CONNECTED_TEXT);
      }
      done(value);
    }, reportError);
  }

  // A song send that the engine found stale because a queued section switch had just happened: the engine
  // replaced only the rack, so what else the user changed in that moment still belongs to the song.
  function isSectionSwitch(value) {
    const project = value.project;
    if (!isObject(project)) return false;
    if (queuedSceneId !== null && project.currentSceneId === queuedSceneId) return true;
    return switchEpoch !== null && epochNumber(value.epoch, NaN) === switchEpoch;
  }

  // The song the page sent, with the section's rack as the engine switched to it.
  function songAfterSwitch(sent, project) {
    if (!isObject(sent)) return project;
    return Object.assign({}, sent, { lanes: project.lanes, stepCount: project.stepCount, currentSceneId: project.currentSceneId });
  }

  // ---------------------------------------------------------------------------------------------------
  // Song sends

  // Sends the song when it differs from what the engine last took. Resolves with the engine's refusal
  // (an Error, also shown in the status bar) or null; callers that only need the song sent ignore it.
  async function sync() {
    while (sendInFlight) {
      try {
        await sendInFlight;
      } catch (error) {
        // The send that owns the request reports its failure.
      }
    }
    if (restoring || !ready) return;
    const doc = serializeProject();
    const text = JSON.stringify(doc);
    if (text === lastSnapshot) return;
    const sending = request("project", doc);
    sendInFlight = sending;
    try {
      const value = await sending;
      // A stale send was dropped: the engine's newer song is installed in its place.
      if (isObject(value) && value.applied === false) return new Error(STALE_TEXT);
      lastSnapshot = text;
    } catch (error) {
      reportError(error);
      return error;
    } finally {
      if (sendInFlight === sending) sendInFlight = null;
    }
    return null;
  }

  function scheduleSend() {
    if (!ready || restoring) return;
    clearTimeout(sendTimer);
    sendTimer = setTimeout(() => {
      sendTimer = null;
      sync();
    }, SEND_DELAY_MS);
  }

  for (const type of ["input", "change", "click", "pointerup", "keyup"]) document.addEventListener(type, scheduleSend);
  document.addEventListener("pointerdown", () => (pointerPressed = true), true);
  for (const type of ["pointerdown", "keydown", "input", "wheel"])
    document.addEventListener(type, () => (lastActivity = performance.now()), { capture: true, passive: true });
  for (const type of ["pointerup", "pointercancel"]) document.addEventListener(type, () => (pointerPressed = false), true);

  // ---------------------------------------------------------------------------------------------------
  // Installing the engine's song

  function sliderValue(id, value) {
    const slider = E(id);
    if (!slider) return;
    const n = numberOr(value, Number(slider.value));
    slider.value = String(clamp(n, Number(slider.min || 0), Number(slider.max || 100)));
  }

  function installEmptyRack(doc) {
    lanes = [];
    activeId = null;
    scenes = Array.isArray(doc.scenes) ? doc.scenes.filter(isObject) : [];
    stepCount = doc.stepCount === 32 ? 32 : 16;
    currentSceneId =
      typeof doc.currentSceneId === "string" ? doc.currentSceneId : scenes.length && typeof scenes[0].id === "string" ? scenes[0].id : "verso";
    selectedStep = 0;
    nextId = 1;
    magnetMode = !(isObject(doc.editor) && doc.editor.magnetMode === false);
    const mode = isObject(doc.mode) ? doc.mode : {};
    midiOnly = !!mode.midiOnly;
    liteMode = !!mode.liteMode;
    setSongName(typeof doc.songName === "string" ? doc.songName : "Mi canción");
    setStepSelector(stepCount);
    setTempo(nonZeroOr(doc.bpm, 108));
    applyTheme(THEMES.includes(doc.theme) ? doc.theme : "circo");
    render();

    applyMastering(doc.mastering);
    const live = isObject(doc.live) ? doc.live : {};
    sceneQuant = SCENE_QUANTS.includes(live.sceneQuant) ? live.sceneQuant : "bar";
    pedalMap = cleanPedalMap(live.pedalMap);
    if (doc.language !== undefined) applyLanguage(doc.language);
    updateModeButtons();
    renderScenes();
  }

  // The engine's ids, only when they are usable as they stand: positive safe integers, all different.
  function engineIds(rawLanes) {
    const ids = rawLanes.map((raw) => (isObject(raw) && Number.isSafeInteger(raw.id) && raw.id > 0 ? raw.id : null));
    if (ids.includes(null) || new Set(ids).size !== ids.length) return null;
    return ids;
  }

  function putBackEngineData(target, rawLanes) {
    const ids = engineIds(rawLanes);
    target.forEach((lane, n) => {
      const raw = rawLanes[n];
      if (!isObject(raw)) return;
      if (ids) lane.id = ids[n];
      if (typeof raw.sampleName === "string") lane.sampleName = raw.sampleName.slice(0, SAMPLE_NAME_LIMIT);
      if (Number.isInteger(raw.nativeLength)) lane.nativeLength = raw.nativeLength;
    });
  }

  function largestLaneId() {
    let largest = 0;
    for (const lane of lanes) largest = Math.max(largest, lane.id);
    for (const scene of scenes)
      if (scene.stamp && Array.isArray(scene.stamp.lanes)) for (const lane of scene.stamp.lanes) largest = Math.max(largest, Number(lane.id) || 0);
    return largest;
  }

  function largestPersonalScene() {
    let largest = 0;
    for (const scene of scenes) {
      const match = /^personal(\d+)$/.exec(String(scene.id));
      if (match) largest = Math.max(largest, Number(match[1]));
    }
    return largest;
  }

  // ---------------------------------------------------------------------------------------------------
  // Values of the engine's song that the page cannot show. The page keeps its own ranges (a tempo of 40 to
  // 240, a compressor threshold down to -45 ...); the engine's are wider. Each number of an installed song
  // that the page brought into its range is remembered with the value it shows instead, and goes back to
  // the engine unchanged for as long as the page still holds the value it showed: an edit sends what the
  // user changed and nothing else. Once the user has changed such a value, it is the user's.
  // Lists of records with an "id" (lanes, scenes) are matched by id, other lists by position.

  let untouched = null;

  class KeptNumber {
    constructor(shown, raw) {
      this.shown = shown;
      this.raw = raw;
    }
  }

  function entryKey(value, index) {
    return isObject(value) && value.id !== undefined ? "#" + value.id : String(index);
  }

  function differences(shown, raw) {
    if (typeof shown === "number" && typeof raw === "number")
      return Number.isFinite(raw) && raw !== shown ? new KeptNumber(shown, raw) : null;
    if (!isObject(shown) && !Array.isArray(shown)) return null;
    if (Array.isArray(shown) !== Array.isArray(raw) || !(isObject(raw) || Array.isArray(raw))) return null;
    const found = {};
    // Ids are the page's to number: a renumbered lane keeps its new id.
    const keys = Array.isArray(shown)
      ? shown.map((value, index) => [entryKey(value, index), index])
      : Object.keys(shown).filter((key) => key !== "id").map((key) => [key, key]);
    for (const [key, at] of keys) {
      const inner = differences(shown[at], raw[at]);
      if (inner) found[key] = inner;
    }
    return Object.keys(found).length ? found : null;
  }

  // The document with the kept numbers in it; the song's own records (which the document may share) are
  // left as they are.
  function keepUntouched(value, kept) {
    if (kept instanceof KeptNumber) {
      if (value === kept.shown) return kept.raw;
      kept.shown = NaN;
      return value;
    }
    if (Array.isArray(value)) return value.map((item, index) => (kept[entryKey(item, index)] ? keepUntouched(item, kept[entryKey(item, index)]) : item));
    if (!isObject(value)) return value;
    const copy = Object.assign({}, value);
    for (const key of Object.keys(kept)) if (Object.hasOwn(copy, key)) copy[key] = keepUntouched(copy[key], kept[key]);
    return copy;
  }

  function installProject(doc) {
    if (doc === undefined || doc === null) return;
    untouched = null;
    assetCache.clear();
    rackHistory = [];
    clearQueuedScene();
    restoring = true;
    try {
      if (isObject(doc) && Array.isArray(doc.lanes) && doc.lanes.length === 0) {
        installEmptyRack(doc);
      } else {
        const wasPlaying = playing;
        playing = false;
        try {
          page.loadProject(doc);
        } finally {
          playing = wasPlaying;
        }
        putBackEngineData(lanes, doc.lanes);
        const rawScenes = Array.isArray(doc.scenes) ? doc.scenes : [];
        for (const scene of scenes) {
          if (!scene.stamp) continue;
          const raw = rawScenes.find((item) => isObject(item) && item.id === scene.id && isObject(item.stamp));
          if (raw && Array.isArray(raw.stamp.lanes)) putBackEngineData(scene.stamp.lanes, raw.stamp.lanes);
        }
        activeId = lanes[0].id;
        nextId = largestLaneId() + 1;
        nextSceneId = largestPersonalScene() + 1;
        render();
        renderScenes();
      }

      if (isObject(doc.native)) {
        // A standalone engine has no host to follow, whatever a song saved inside a host says.
        if (doc.native.hostSync !== undefined && !standaloneEngine) hostSyncBox.checked = !!doc.native.hostSync;
        setDryMode(liteMode ? true : !!doc.native.dry);
        for (const id of ["reverb", "delay", "depth"]) if (doc.native[id] !== undefined) sliderValue(id, doc.native[id]);
        renderFX();
      }

      refreshAvailability();
      untouched = differences(window.serializeProject(), doc);
      lastSnapshot = JSON.stringify(serializeProject());
      if (typeof window.tembrelPremiumRefresh === "function") window.tembrelPremiumRefresh();
    } finally {
      restoring = false;
    }
  }

  // ---------------------------------------------------------------------------------------------------
  // Availability of the controls

  const WHEEL_CONTROL_IDS = [
    "stepVel",
    "stepOffset",
    "stepArt",
    "stepOn",
    "laneVolume",
    "lanePan",
    "laneMute",
    "laneSolo",
    "eqEnabled",
    "compEnabled",
    "resetProcessing",
    "laneBus",
    "laneSendRev",
    "laneSendDelay",
    "laneRoute",
    "laneMidiOut",
    "laneMidiChannel",
    "laneMidiNote",
    "laneArtNoteMap",
    "laneGate",
    "laneSample",
    "quantize",
    "humanize",
    "rotate",
    "clear",
    "duplicate",
    "centerStep",
    "sceneCapture",
    "sceneAdd",
    "rackDeleteOne",
  ];

  function refreshAvailability() {
    const hostTempo = hostSyncBox.checked;
    for (const field of [E("bpm"), E("premiumBpm")]) {
      if (!field) continue;
      field.disabled = hostTempo;
      field.title = hostTempo ? "Tempo controlado por el DAW; se muestra en el estado nativo" : "Tempo local";
    }
    const noWheel = !active();
    for (const id of WHEEL_CONTROL_IDS) {
      const control = E(id);
      if (control) control.disabled = noWheel;
    }
    for (const control of document.querySelectorAll("[data-needs-wheel]")) control.disabled = noWheel;
    scheduleSend();
  }

  // ---------------------------------------------------------------------------------------------------
  // Telemetry

  function peakText(peak) {
    const value = Number(peak);
    if (!(value > 0)) return "—";
    return (20 * Math.log10(value)).toFixed(1) + " dBFS";
  }

  // The peak figure changes at every reply; scrolled out of sight it waits, and shows the last one as it comes back.
  watchSight(E("peakValue"), () => setText("peakValue", lastPeakText));

  async function telemetry() {
    if (!ready || telemetryBusy || document.hidden || !nativeVisible) return;
    telemetryBusy = true;
    try {
      // The engine leaves its song out of the reply while it is the one this page already holds.
      const askedAt = performance.now();
      const state = await request("state", { known: { epoch: knownEpoch, queueApplied: lastQueue } });
      if (!isObject(state)) return;
      const epoch = epochNumber(state.epoch, 0);
      if (epoch < knownEpoch) return;
      if (epoch > knownEpoch) {
        knownEpoch = epoch;
        installProject(state.project);
      }
      if (typeof state.bpm === "number" && Number.isFinite(state.bpm) && state.bpm !== 0) lastNativeBpm = state.bpm;
      followAudioBlocks(state.blocks, askedAt);
      showNotice(state.notice);
      const before = { playing, displayStep, absoluteStep };
      playing = !!state.playing && !noAudio;
      const step = Math.max(0, Math.floor(numberOr(state.step, 0)));
      displayStep = step % stepCount;
      seqPosition = displayStep;
      absoluteStep = Math.max(0, Math.floor(numberOr(state.ppq, 0) * 4));
      const startedOrStopped = playing !== before.playing;
      const moved = startedOrStopped || (playing && (displayStep !== before.displayStep || absoluteStep !== before.absoluteStep));

      const play = E("play");
      if (play && startedOrStopped) {
        play.textContent = playing ? "■ Detener" : "▶ Reproducir";
        play.classList.toggle("active", playing);
      }

      const applied = epochNumber(state.queueApplied, 0);
      if (applied !== 0 && applied !== lastQueue) {
        lastQueue = applied;
        clearQueuedScene();
        // A song send that came back stale may have installed this switch's song already, with the edits
        // the user made in that moment.
        if (switchEpoch !== knownEpoch) installProject(state.project);
        switchEpoch = knownEpoch;
      }

      const peak = peakText(state.peak);
      lastPeakText = peak;
      if (fullEditorShown() && inSight(E("peakValue"))) setText("peakValue", peak);
      lastTelemetryLine = noAudio
        ? NO_AUDIO_TEXT
        : TELEMETRY_PREFIX + (playing ? "Reproduciendo" : "Detenido") + " · " + lastNativeBpm.toFixed(1) + " BPM · pico " + peak;
      if (!statusShowsError) setStatus(lastTelemetryLine);

      // Only what moved is drawn: a reply that changed nothing draws nothing.
      if (moved) renderTransport(startedOrStopped, !pointerPressed);
    } catch (error) {
      reportError(error);
    } finally {
      telemetryBusy = false;
    }
  }

  // The standalone plays only while its sound device calls the engine. A play request that no audio block
  // follows says so, stops the transport (nothing starts by surprise once a device is chosen) and keeps
  // saying so until blocks run again. In a plug-in host the host decides when blocks run.
  // A reading tells what the engine had run when it was asked, not when the page got round to it: a page busy
  // for a while may take its reply long after, with the device running all along.
  function followAudioBlocks(blocks, askedAt) {
    if (typeof blocks !== "number") return;
    const ran = (lastBlocks !== null && blocks !== lastBlocks) || (audioWait !== null && audioWait.blocks !== null && blocks !== audioWait.blocks);
    lastBlocks = blocks;
    if (ran) {
      audioWait = null;
      noAudio = false;
    } else if (audioWait && askedAt - audioWait.since >= NO_AUDIO_DELAY_MS) {
      noAudio = true;
      window.stopPlayback();
    }
  }

  function poll() {
    if (resting()) return;
    if (!lively() && ++idleTicks < IDLE_POLL_TICKS) return;
    idleTicks = 0;
    sync();
    telemetry();
  }

  // Every tick looks while the engine plays, a scene waits for its switch, an error shows (a refused song is
  // offered again) or the user has just done something; otherwise the link looks at its idle pace.
  function lively() {
    return (
      playing || queuedSceneId !== null || statusShowsError || performance.now() - lastActivity < ACTIVE_AFTER_INPUT_MS
    );
  }

  // After a transport request the link looks at once, and again every few milliseconds until the audio thread
  // has taken it, so the play button follows the click instead of the next tick.
  async function followTransport(wanted) {
    const until = performance.now() + TRANSPORT_FOLLOW_MS;
    while (ready && playing !== wanted && performance.now() < until) {
      await telemetry();
      if (playing !== wanted) await new Promise((resolve) => setTimeout(resolve, 10));
    }
  }

  // While the editor is hidden or the document is, the link rests: no timer runs and nothing is sent.
  function resting() {
    return document.hidden || !nativeVisible;
  }

  function restOrWake(pollNow) {
    if (resting()) {
      clearInterval(pollTimer);
      pollTimer = null;
      return;
    }
    for (const wake of wakeWaiters.splice(0)) wake();
    if (!ready) return;
    if (!pollTimer) pollTimer = setInterval(poll, POLL_MS);
    if (pollNow) lookNow();
  }

  // A view shown again asks the engine at once, whatever the idle pace: the engine may have replaced the
  // song meanwhile (a host restoring its state), and an edit made on the old one would be refused.
  function lookNow() {
    idleTicks = 0;
    sync();
    telemetry();
  }

  document.addEventListener("visibilitychange", () => restOrWake(true));

  // ---------------------------------------------------------------------------------------------------
  // Base64 and bytes

  // The web view's own encoder where it has one: a 25 MiB sample takes it a tenth of the seconds that text made
  // in chunks takes.
  function bytesToBase64(bytes) {
    if (typeof bytes.toBase64 === "function") return bytes.toBase64();
    let binary = "";
    for (let i = 0; i < bytes.length; i += BASE64_CHUNK)
      binary += String.fromCharCode.apply(null, bytes.subarray(i, Math.min(bytes.length, i + BASE64_CHUNK)));
    return btoa(binary);
  }

  function base64ToBytes(text) {
    if (typeof Uint8Array.fromBase64 === "function") return Uint8Array.fromBase64(String(text));
    const binary = atob(String(text));
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  async function toBytes(data) {
    if (data instanceof Uint8Array) return data;
    if (data instanceof ArrayBuffer) return new Uint8Array(data);
    if (ArrayBuffer.isView(data)) return new Uint8Array(data.buffer, data.byteOffset, data.byteLength);
    if (data instanceof Blob) return new Uint8Array(await data.arrayBuffer());
    return new TextEncoder().encode(String(data));
  }

  function randomId() {
    if (window.crypto && typeof window.crypto.randomUUID === "function") return window.crypto.randomUUID();
    return Date.now() + "-" + Math.random().toString(36).slice(2);
  }

  async function previewAssetId(bytes) {
    if (window.crypto && window.crypto.subtle && typeof window.crypto.subtle.digest === "function") {
      const digest = new Uint8Array(await window.crypto.subtle.digest("SHA-256", bytes));
      return "preview-" + Array.from(digest, (b) => b.toString(16).padStart(2, "0")).join("");
    }
    const words = new Uint32Array(4);
    window.crypto.getRandomValues(words);
    return "preview-" + Date.now() + "-" + Array.from(words).join("-");
  }

  // ---------------------------------------------------------------------------------------------------
  // Replaced page functions

  window.serializeProject = function () {
    const doc = page.serializeProject();
    doc.native = {
      hostSync: hostSyncBox.checked,
      dry: dryMode,
      reverb: Number(E("reverb").value),
      delay: Number(E("delay").value),
      depth: Number(E("depth").value),
    };
    return untouched ? keepUntouched(doc, untouched) : doc;
  };

  // Installs a song in the page (a song the page itself refuses throws here and changes nothing) and
  // resolves once the engine has taken it. When the engine refuses it, the engine's own song goes back
  // into the page and the promise fails with the engine's text, so the page never keeps a song that the
  // engine will refuse at every later send.
  window.loadProject = function (doc) {
    installProject(doc);
    // A song loaded in the page (a stored set, a setlist song) is the user's choice as the page reads it.
    untouched = null;
    lastSnapshot = "";
    return engineVerdict();
  };

  async function engineVerdict() {
    const refusal = await sync();
    if (!refusal) return;
    try {
      const state = await request("state", {});
      if (isObject(state) && isObject(state.project)) installProject(state.project);
    } catch (error) {
      reportError(error);
    }
    throw refusal;
  }

  window.startPlayback = async function () {
    try {
      await sync();
      const value = await request("transport", { playing: true });
      // The engine's count of blocks when it took the request: any other count the page reads later means a
      // block has run since. Each play request gets its own wait: one pressed while an earlier request still waits
      // for its first block (adding to the rack plays, then Space) must not inherit the earlier one's time.
      const blocks = isObject(value) && typeof value.blocks === "number" ? value.blocks : null;
      if (standaloneEngine) audioWait = { since: performance.now(), blocks };
      if (isObject(value) && value.awaitingHost)
        toast("Transporte del DAW: pulsa Play en " + (hostName || "el DAW") + " o desactiva «Seguir transporte del DAW».");
      else await followTransport(true);
    } catch (error) {
      reportError(error);
    }
  };

  window.stopPlayback = function () {
    audioWait = null;
    clearQueuedScene();
    renderScenes();
    request("transport", { playing: false })
      .then(() => followTransport(false))
      .catch(reportError);
  };

  window.panicMidi = function () {
    request("panic", {}).catch(reportError);
  };

  async function previewLane(laneOrId, event) {
    const lane = typeof laneOrId === "number" ? lanes.find((item) => item.id === laneOrId) : laneOrId || active();
    const step = event || (lane ? lane.events[selectedStep] : null);
    try {
      await sync();
      await request("preview", {
        laneId: lane ? lane.id : activeId,
        velocity: step ? step.vel : 100,
        art: step ? step.art : 0,
      });
    } catch (error) {
      reportError(error);
    }
  }

  window.soundNote = previewLane;
  window.playLaneAudio = previewLane;
  window.ensureAudio = function () {};
  window.cleanupChannels = function () {};
  window.updateChannel = scheduleSend;
  window.refreshAllChannels = scheduleSend;

  window.stepMilliseconds = function () {
    const tempo = hostSyncBox.checked ? lastNativeBpm : committedBpm;
    return 60000 / clamp(nonZeroOr(tempo, 108), 20, 400) / 4;
  };

  if (typeof page.addPreset === "function") {
    window.addPreset = function (inst, style) {
      if (lanes.length + presetLaneCount(inst, style) > RACK_LIMIT) {
        toast("El motor admite hasta 80 ruedas; no se ha añadido ninguna");
        return;
      }
      if (LATIN_LIST.includes(style) && stepCount === 16) for (const lane of lanes) delete lane.nativeLength;
      return page.addPreset(inst, style);
    };
  }

  window.queueScene = async function (id) {
    const scene = getScene(id);
    if (!scene) return;
    if (!scene.stamp) {
      currentSceneId = scene.id;
      renderScenes();
      scheduleSend();
      return;
    }
    try {
      await sync();
      const value = await request("queueScene", { sceneId: scene.id, quant: sceneQuant });
      if (isObject(value) && value.project !== undefined && value.project !== null) {
        knownEpoch = epochNumber(value.epoch, knownEpoch);
        installProject(value.project);
      } else {
        queuedSceneId = scene.id;
        // The engine names the beat it armed; the page's own guess may start from a position a poll behind.
        queuedAtTick =
          isObject(value) && typeof value.atPpq === "number" && Number.isFinite(value.atPpq)
            ? Math.round(value.atPpq * 4)
            : typeof window.getQueueTick === "function"
              ? window.getQueueTick()
              : null;
        renderScenes();
      }
    } catch (error) {
      reportError(error);
    }
  };

  window.renderMidiOutputs = function () {
    const select = E("laneMidiOut");
    const lane = active();
    if (select) {
      select.replaceChildren(
        ...midiOutputs.map((output) => {
          const option = document.createElement("option");
          option.value = output.id;
          option.textContent = output.name;
          return option;
        })
      );
    }
    if (midiOutputs.length && lane) {
      lane.midiOut = "host";
      if (select) select.value = "host";
    }
    const status = E("midiStatus");
    if (status)
      status.textContent = midiOutputs.length
        ? "MIDI nativo hacia el DAW; configura allí el destino. Puertos físicos y aprendizaje de pedal pendientes."
        : "Standalone: salida MIDI física pendiente; el audio y las exportaciones están disponibles.";
  };

  window.renderRoutingInspector = function () {
    page.renderRoutingInspector();
    const lane = active();
    const label = E("laneSampleName");
    if (label && lane && lane.sampleName) label.textContent = "✓ " + lane.sampleName;
  };

  async function downloadFile(data, name, mime) {
    const bytes = await toBytes(data);
    return request("download", { base64: bytesToBase64(bytes), name: String(name), mime: String(mime || "") });
  }

  window.download = function (data, name, mime) {
    return downloadFile(data, name, mime).catch((error) => {
      reportError(error);
      followLateReply(error, () => {});
    });
  };

  for (const name of ["render", "renderInspector", "refreshRackViews", "applyTheme", "captureScene", "undoRackChange"]) {
    const original = page[name];
    window[name] = function (...args) {
      const result = original.apply(this, args);
      refreshAvailability();
      return result;
    };
  }

  window.showSongInFullEditor = function () {
    page.showSongInFullEditor();
    setText("peakValue", lastPeakText);
  };

  window.tembrelRestoreSampleBank = function () {};

  // ---------------------------------------------------------------------------------------------------
  // File actions

  const FILE_DONE = {
    save: "Proyecto guardado por el motor JUCE",
    open: "Proyecto abierto por el motor JUCE",
    exportMidi: "MIDI exportado por el motor JUCE",
    exportWav: "WAV exportado por el motor JUCE",
  };

  async function fileAction(verb) {
    const finish = (value) => {
      if (isObject(value) && value.cancelled) return;
      if (isObject(value) && value.project !== undefined && value.project !== null) {
        knownEpoch = epochNumber(value.epoch, knownEpoch);
        installProject(value.project);
        if (verb === "open" && typeof window.forgetCurrentSong === "function") window.forgetCurrentSong();
      }
      // What a project file could not hold (sounds the host's session plays from files) is said with it.
      const leftOut = isObject(value) && typeof value.leftOut === "string" ? value.leftOut : "";
      toast(leftOut ? FILE_DONE[verb] + ". " + leftOut : FILE_DONE[verb]);
    };
    try {
      await sync();
      finish(await request(verb, {}));
    } catch (error) {
      reportError(error);
      followLateReply(error, (value) => {
        try {
          finish(value);
        } catch (failure) {
          reportError(failure);
        }
      });
    }
  }

  // ---------------------------------------------------------------------------------------------------
  // Sample bank, sample assignment and previews

  // The entry as the library shows it, with its audio as a blob: the one the page sent, or the engine's text
  // decoded once. Its base64 text is not kept; a cached entry is never fetched again.
  function cacheEntry(entry, blob) {
    const cached = {
      id: entry.id,
      name: entry.name,
      targetInst: entry.targetInst,
      created: entry.created,
      blob: blob || new Blob([base64ToBytes(entry.base64)], { type: "audio/wav" }),
      kind: "perc",
      origin: "proyecto-nativo",
    };
    assetCache.set(entry.id, cached);
    return cached;
  }

  async function bankLists(assetId) {
    try {
      const listed = await request("bankList", {});
      return Array.isArray(listed) && listed.some((item) => isObject(item) && item.id === assetId);
    } catch (error) {
      return false;
    }
  }

  const sampleBank = window.tembrelSampleBankApi || (window.tembrelSampleBankApi = {});
  Object.assign(sampleBank, {
    async get(assetId) {
      if (assetCache.has(assetId)) return assetCache.get(assetId);
      return cacheEntry(await request("bankGet", { assetId }));
    },
    async list() {
      const listed = await request("bankList", {});
      const entries = [];
      for (const item of Array.isArray(listed) ? listed : []) entries.push(await sampleBank.get(item.id));
      return entries;
    },
    // `notices.onTextRoute`, when given, is called when a file that the body channel did not answer for goes
    // once more, as text.
    async put(entry, notices) {
      const source = entry && (entry.blob || entry.bytes || entry.data);
      if (!entry || (!source && !entry.base64)) throw new Error("Falta el audio de la muestra");
      const data = {
        assetId: entry.id,
        name: entry.name,
        targetInst: entry.targetInst || entry.kind || "shaker",
      };
      let bytes = null;
      try {
        const route = source instanceof Blob ? await putFileAsBody(data, source) : "none";
        // The engine may have taken a file whose answer was lost on the way: its list, asked for now (it answers
        // in order), says so. Otherwise the file goes as text.
        if (route !== "sent" && !(route === "unanswered" && (await bankLists(entry.id)))) {
          if (route === "unanswered" && notices && typeof notices.onTextRoute === "function") notices.onTextRoute();
          bytes = source ? await toBytes(source) : null;
          data.base64 = entry.base64 || bytesToBase64(bytes);
          await request("bankPut", data);
        }
      } catch (error) {
        // A large file can take the engine longer than the page waits, and the engine may still take it.
        // It answers in order, so its list, asked for now, says how the import ended.
        if (!error.timedOut || !(await bankLists(entry.id))) throw error;
      }
      const blob = source instanceof Blob ? source : bytes ? new Blob([bytes], { type: "audio/wav" }) : null;
      cacheEntry({ id: entry.id, name: entry.name, targetInst: data.targetInst, base64: data.base64, created: 0 }, blob);
      return entry.id;
    },
    async remove(assetId) {
      await request("bankRemove", { assetId });
      assetCache.delete(assetId);
    },
    async refresh() {
      assetCache.clear();
      return sampleBank.list();
    },
  });

  const audioBridge = window.tembrelAudioBridge || (window.tembrelAudioBridge = {});
  // Hands a sample to the engine's bank before anything uses it: the engine decodes it and refuses it by
  // its own rules (length, format, limits) with its own sentence. A sample it took is assigned later
  // without a second decoding.
  audioBridge.admitSample = async function (assetId, fullName, bytes, targetInst) {
    await request("bankPut", {
      assetId,
      name: String(fullName).slice(0, SAMPLE_NAME_LIMIT),
      targetInst: targetInst || "shaker",
      base64: bytesToBase64(await toBytes(bytes)),
    });
  };
  audioBridge.assignSample = async function (laneId, assetId, fullName, bytes) {
    // The song keeps a lane's sample name to 70 characters: cut once here, so the page and the engine's
    // song show the same name from the start.
    const name = String(fullName).slice(0, SAMPLE_NAME_LIMIT);
    await sync();
    const before = lanes.find((lane) => lane.id === laneId);
    await request("sample", {
      laneId,
      assetId,
      name,
      base64: bytesToBase64(await toBytes(bytes)),
      targetInst: before ? before.inst : "shaker",
    });
    const lane = lanes.find((item) => item.id === laneId);
    if (!lane) throw new Error("La rueda ya no existe");
    lane.sampleBankId = assetId;
    lane.sampleName = name;
    activeId = lane.id;
    render();
    if (typeof window.tembrelPremiumRefresh === "function") window.tembrelPremiumRefresh();
    lastSnapshot = "";
    await sync();
    return laneId;
  };
  audioBridge.clearSample = function (laneId) {
    const lane = lanes.find((item) => item.id === laneId);
    if (!lane) return;
    delete lane.sampleBankId;
    delete lane.sampleName;
    render();
    scheduleSend();
  };

  const PageAudio = window.Audio;
  class EnginePreviewAudio {
    constructor(src) {
      this.src = src === undefined ? "" : String(src);
      this.onended = null;
      this.paused = true;
      this.timer = null;
      this.fallback = null;
    }

    async play() {
      if (!this.src.startsWith("blob:")) {
        if (!this.fallback) {
          this.fallback = new PageAudio(this.src);
          this.fallback.onended = () => typeof this.onended === "function" && this.onended();
        }
        this.paused = false;
        return this.fallback.play();
      }
      const bytes = new Uint8Array(await (await fetch(this.src)).arrayBuffer());
      const assetId = await previewAssetId(bytes);
      await sync();
      const value = await request("previewAsset", {
        assetId,
        name: "Vista previa",
        base64: bytesToBase64(bytes),
        laneId: activeId,
      });
      const seconds = isObject(value) ? numberOr(value.duration, 0) : 0;
      this.paused = false;
      clearTimeout(this.timer);
      this.timer = setTimeout(() => {
        this.paused = true;
        if (typeof this.onended === "function") this.onended();
      }, seconds * 1000);
    }

    pause() {
      clearTimeout(this.timer);
      this.timer = null;
      this.paused = true;
      if (this.fallback) this.fallback.pause();
      request("stopPreview", {}).catch(reportError);
    }
  }
  window.Audio = EnginePreviewAudio;

  // ---------------------------------------------------------------------------------------------------
  // Handlers the link binds in place of the page's own

  function bindHandlers() {
    E("play").onclick = () => (playing ? window.stopPlayback() : window.startPlayback());
    E("stop").onclick = () => window.stopPlayback();
    E("steps").onchange = (event) => {
      for (const lane of lanes) delete lane.nativeLength;
      changeStepCount(Number(event.target.value));
    };
    E("duplicate").onclick = () => {
      if (duplicateActiveLane()) sync();
    };
    E("save").onclick = () => fileAction("save");
    E("openProject").onclick = () => fileAction("open");
    E("exportMidi").onclick = () => fileAction("exportMidi");
    wavButton.onclick = () => fileAction("exportWav");
    hostSyncBox.onchange = () => refreshAvailability();
    const sceneAdd = E("sceneAdd");
    if (sceneAdd) {
      const pageAdd = sceneAdd.onclick;
      sceneAdd.onclick = (event) => {
        if (scenes.length >= SCENE_LIMIT) {
          toast("El motor admite hasta 50 escenas");
          return;
        }
        if (typeof pageAdd === "function") pageAdd.call(sceneAdd, event);
      };
    }
    const cancel = E("sceneCancelQueue");
    if (cancel)
      cancel.onclick = async () => {
        try {
          await request("cancelScene", {});
          clearQueuedScene();
          renderScenes();
        } catch (error) {
          reportError(error);
        }
      };
    const connectMidi = E("connectMidi");
    if (connectMidi)
      connectMidi.onclick = async () => {
        try {
          const value = await request("midiDevices", {});
          midiOutputs = isObject(value) && Array.isArray(value.outputs) ? value.outputs.filter(isObject) : [];
          window.renderMidiOutputs();
        } catch (error) {
          reportError(error);
        }
      };
    const laneSample = E("laneSample");
    if (laneSample)
      laneSample.onchange = async () => {
        const file = laneSample.files && laneSample.files[0];
        const lane = active();
        try {
          if (file && lane) {
            await audioBridge.assignSample(lane.id, "file-" + randomId(), file.name, new Uint8Array(await file.arrayBuffer()));
            toast("Muestra cargada en el motor JUCE");
          }
        } catch (error) {
          reportError(error);
        } finally {
          laneSample.value = "";
        }
      };
  }

  // ---------------------------------------------------------------------------------------------------
  // Start

  function connect(hello) {
    const value = isObject(hello) ? hello : {};
    knownEpoch = epochNumber(value.epoch, 0);
    standaloneEngine = value.standalone === true;
    hostName = !standaloneEngine && typeof value.host === "string" ? value.host.trim() : "";
    hostSyncBox.checked = standaloneEngine ? false : !!value.hostSync;
    // The interface language is the user's own choice: a stored choice outlives the document the
    // engine starts with (a fresh engine always says "es").
    const language = storedLanguage();
    const project = isObject(value.project) && language ? Object.assign({}, value.project, { language }) : value.project;
    installProject(project);
    if (standaloneEngine) {
      hostSyncBox.checked = false;
      hostSyncBox.disabled = true;
      midiOutputs = [];
      window.renderMidiOutputs();
      const midiOnlyButton = E("midiOnlyToggle");
      if (midiOnlyButton) {
        midiOnlyButton.disabled = true;
        midiOnlyButton.title = "Salida MIDI física de Standalone pendiente; usa VST3/AU dentro del DAW";
      }
    }
    refreshAvailability();
    ready = true;
    lastSnapshot = "";
    sync();
    setStatus(CONNECTED_TEXT);
    restOrWake(false);
  }

  function waitVisible() {
    return resting() ? new Promise((resolve) => wakeWaiters.push(resolve)) : Promise.resolve();
  }

  // The engine may not be listening yet when the page starts, or may be busy: keep greeting it, with a
  // growing pause, until it answers. Every greeting stays open for the usual time-out, so a slow answer
  // to an earlier one still counts.
  async function greet() {
    let settled = false;
    let pause = HELLO_RETRY_FIRST_MS;
    let endPause = () => {};
    const settle = () => {
      settled = true;
      endPause();
    };
    while (!settled) {
      await waitVisible();
      request("hello", {}).then(
        (hello) => {
          if (settled) return;
          settle();
          try {
            connect(hello);
          } catch (error) {
            reportError(error);
          }
        },
        (error) => {
          if (settled || (error && error.timedOut)) return;
          settle();
          reportError(error);
        }
      );
      // An answer ends the pause at once, so no timer outlives the greeting.
      await new Promise((resolve) => {
        const timer = setTimeout(resolve, pause);
        endPause = () => {
          clearTimeout(timer);
          resolve();
        };
      });
      pause = Math.min(HELLO_RETRY_MAX_MS, pause * 2);
    }
  }

  window.tembrelNative = {
    request,
    sync,
    download: downloadFile,
    installProject,
    staleText: STALE_TEXT,
    setVisible(visible) {
      nativeVisible = !!visible;
      restOrWake(true);
    },
    get epoch() {
      return knownEpoch;
    },
    get ready() {
      return ready;
    },
    get pending() {
      return pending.size;
    },
  };

  addElements();
  bindHandlers();
  window.renderMidiOutputs();
  greet();

  // ---------------------------------------------------------------------------------------------------
  // Without the integration object (the page opened outside the editor) nothing can sound.

  function installWithoutEngine() {
    const bar = document.createElement("div");
    bar.id = "tembrelNativeStatus";
    bar.setAttribute("role", "status");
    bar.dataset.error = "true";
    bar.textContent = NO_ENGINE_TEXT;
    bar.style.cssText =
      "position:fixed;left:0;right:0;bottom:0;z-index:2147482000;padding:7px 14px;background:#8b1111;color:#fff;" +
      "font:12px/16px system-ui,sans-serif";
    document.body.appendChild(bar);
    const refuse = function () {
      throw new Error(NO_ENGINE_TEXT);
    };
    for (const name of ["startPlayback", "soundNote", "playLaneAudio", "ensureAudio"]) window[name] = refuse;
    const play = document.getElementById("play");
    if (play) play.onclick = () => toast(NO_ENGINE_TEXT);
  }
})();
