// Song state of the page: the shared globals, the lane model, the web project document and the rack
// operations. Classic script: its top-level functions are globals that later scripts may replace, and
// every call by name reaches the replacement.
"use strict";

// ---------------------------------------------------------------------------------------------------
// Shared state

let lanes = [];
let activeId = null;
let selectedStep = 4;
let nextId = 1;
let stepCount = 16;
let playing = false;
let displayStep = 0;
let seqPosition = 0;
let absoluteStep = 0;
let dryMode = false;
let magnetMode = true;
let midiOnly = false;
let liteMode = false;
let libraryInstrument = "drumkit";
let currentStyle = "Pop · Radio";
let useGenreTempo = true;
let scenes = builtInScenes();
let currentSceneId = "verso";
let queuedSceneId = null;
let queuedAtTick = null;
let nextSceneId = 7;
let sceneQuant = "bar";
let pedalMap = { next: null, prev: null };
let currentTheme = "celestial";
let currentLanguage = "es";
let rackHistory = [];

// The tempo the song holds: the tempo field's value as last committed and clamped. While the user is
// still typing into the field its raw text is not a tempo yet, so nothing reads the field directly.
let committedBpm = 94;

// The dry state that Live Lite remembers while it forces dry mode on.
let dryBeforeLite = false;

window.__tembrelBatchAdding = false;

const RACK_LIMIT = 80;
// The engine's own refusal of a larger rack.
const RACK_FULL = "El rack admite hasta 80 ruedas";
const SCENE_LIMIT = 50;
const HISTORY_LIMIT = 40;
const ROUTES = ["internal", "midi", "both"];
const AUDIO_BUSES = ["master", "drums", "perc"];
const SCENE_QUANTS = ["bar", "two", "pattern"];
const THEMES = ["clasico", "circo", "celestial", "candy"];
const LANGUAGES = ["es", "en", "fr", "de", "zh", "pt", "it", "ja"];
const SONG_KEY = "cadro-tembrel-v04-song";
const OLD_SONG_KEY = "cadro-tembrel-v03-song";
const LANGUAGE_KEY = "cadro-tembrel-language";

// ---------------------------------------------------------------------------------------------------
// Helpers used by every page script

function E(id) {
  return document.getElementById(id);
}

function clamp(v, a, b) {
  return Math.max(a, Math.min(b, v));
}

function escapeText(value) {
  return String(value)
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;")
    .replace(/'/g, "&#39;");
}

let toastTimer = null;

function toast(text) {
  const bubble = E("toast");
  if (!bubble) return;
  bubble.textContent = String(text);
  bubble.classList.add("show");
  clearTimeout(toastTimer);
  toastTimer = setTimeout(() => bubble.classList.remove("show"), 2500);
}

function active() {
  return lanes.find((lane) => lane.id === activeId) || null;
}

function chosen() {
  const lane = active();
  return lane ? lane.events[selectedStep] || null : null;
}

// A number read from a document: missing, empty, non-numeric and non-finite values all take the
// default, so a damaged value can never travel on as NaN (written as null, which silences a lane).
function numberOr(value, fallback) {
  if (typeof value === "string" && value.trim() === "") return fallback;
  if (typeof value !== "number" && typeof value !== "string") return fallback;
  const n = Number(value);
  return Number.isFinite(n) ? n : fallback;
}

// As numberOr, for fields where 0 means "not set".
function nonZeroOr(value, fallback) {
  const n = numberOr(value, fallback);
  return n === 0 ? fallback : n;
}

function isObject(value) {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

function deepCopy(value) {
  return JSON.parse(JSON.stringify(value));
}

function isInstrument(id) {
  return typeof id === "string" && Object.hasOwn(instruments, id);
}

function instrumentOf(id) {
  return instruments[id];
}

// ---------------------------------------------------------------------------------------------------
// Lane model

function createLane(inst, genre) {
  const lane = {
    id: nextId++,
    inst,
    genre,
    volume: 80,
    pan: 0,
    mute: false,
    solo: false,
    route: "internal",
    midiOut: "",
    midiChannel: 10,
    midiNote: instrumentOf(inst).note,
    artNoteMap: inst === "congahigh" || inst === "congalow",
    gate: 95,
    audioBus: defaultAudioBus(inst),
    eq: defaultEQ(),
    comp: defaultComp(),
    sendRev: 55,
    sendDelay: 35,
    events: buildEvents(inst, genre, stepCount),
  };
  lanes.push(lane);
  activeId = lane.id;
  const first = lane.events.findIndex((event) => event.on);
  selectedStep = first < 0 ? 0 : first;
  if (!window.__tembrelBatchAdding) {
    render();
    focusWheelCard(lane.id);
    toast("Nueva rueda abierta; las anteriores siguen sonando");
  }
  return lane;
}

function cleanEQ(raw) {
  const eq = isObject(raw) ? raw : {};
  return {
    enabled: eq.enabled !== false,
    low: clamp(numberOr(eq.low, 0), -18, 18),
    mid: clamp(numberOr(eq.mid, 0), -18, 18),
    midFreq: clamp(nonZeroOr(eq.midFreq, 800), 200, 4500),
    high: clamp(numberOr(eq.high, 0), -18, 18),
  };
}

function cleanComp(raw) {
  const comp = isObject(raw) ? raw : {};
  return {
    enabled: comp.enabled !== false,
    threshold: clamp(numberOr(comp.threshold, -20), -45, 0),
    ratio: clamp(nonZeroOr(comp.ratio, 3), 1, 12),
    attack: clamp(nonZeroOr(comp.attack, 10), 1, 100),
    release: clamp(nonZeroOr(comp.release, 120), 25, 500),
    makeup: clamp(nonZeroOr(comp.makeup, 0), -12, 12),
  };
}

function cleanEvent(raw) {
  return {
    on: !!raw.on,
    vel: clamp(Math.round(nonZeroOr(raw.vel, 90)), 1, 127),
    offset: clamp(Math.round(numberOr(raw.offset, 0)), -80, 80),
    art: clamp(Math.round(numberOr(raw.art, 0)), 0, 3),
  };
}

function sanitizeLane(lane, n, index) {
  if (!isObject(lane) || !isInstrument(lane.inst) || typeof lane.genre !== "string")
    throw new Error("Instrumento no reconocido");
  const inst = lane.inst;
  const pattern = buildEvents(inst, lane.genre, n);
  const source = Array.isArray(lane.events) ? lane.events : [];
  const events = [];
  for (let k = 0; k < n; k++) events.push(cleanEvent(isObject(source[k]) ? source[k] : pattern[k]));
  return {
    id: index + 1,
    inst,
    genre: lane.genre.slice(0, 48),
    volume: clamp(numberOr(lane.volume, 80), 0, 100),
    pan: clamp(numberOr(lane.pan, 0), -100, 100),
    mute: !!lane.mute,
    solo: !!lane.solo,
    route: ROUTES.includes(lane.route) ? lane.route : "internal",
    midiOut: typeof lane.midiOut === "string" ? lane.midiOut : "",
    midiChannel: clamp(Math.round(nonZeroOr(lane.midiChannel, 10)), 1, 16),
    midiNote: clamp(Math.round(numberOr(lane.midiNote, instrumentOf(inst).note)), 0, 127),
    artNoteMap: !!lane.artNoteMap,
    gate: clamp(Math.round(nonZeroOr(lane.gate, 95)), 30, 600),
    sampleBankId: typeof lane.sampleBankId === "string" ? lane.sampleBankId.slice(0, 100) : "",
    audioBus: AUDIO_BUSES.includes(lane.audioBus) ? lane.audioBus : defaultAudioBus(inst),
    eq: cleanEQ(lane.eq),
    comp: cleanComp(lane.comp),
    sendRev: clamp(numberOr(lane.sendRev, 55), 0, 100),
    sendDelay: clamp(numberOr(lane.sendDelay, 35), 0, 100),
    events,
  };
}

// ---------------------------------------------------------------------------------------------------
// Scenes (the data side; the scene grid draws them)

function builtInScenes() {
  return [
    ["intro", "Intro"],
    ["verso", "Verso"],
    ["pre", "Pre-coro"],
    ["coro", "Coro"],
    ["puente", "Puente"],
    ["final", "Final"],
  ].map(([id, name]) => ({ id, name, stamp: null }));
}

function getScene(id) {
  return scenes.find((scene) => scene.id === id) || null;
}

function snapshotCurrent() {
  return { stepCount, lanes: deepCopy(lanes) };
}

// A scene stamp as the page keeps it: its own step count and 1 to 80 clean lanes.
function validSnapshot(raw, fallbackSteps = stepCount) {
  if (!isObject(raw) || !Array.isArray(raw.lanes) || raw.lanes.length < 1 || raw.lanes.length > RACK_LIMIT)
    throw new Error("Escena inválida");
  const n = raw.stepCount === 16 || raw.stepCount === 32 ? raw.stepCount : fallbackSteps === 32 ? 32 : 16;
  try {
    return { stepCount: n, lanes: raw.lanes.map((lane, index) => sanitizeLane(lane, n, index)) };
  } catch (error) {
    throw new Error("Escena inválida");
  }
}

function cleanPedal(raw) {
  if (!isObject(raw) || (raw.type !== "cc" && raw.type !== "note")) return null;
  const number = Number(raw.number);
  const channel = Number(raw.channel);
  if (!Number.isInteger(number) || number < 0 || number > 127) return null;
  if (!Number.isInteger(channel) || channel < 0 || channel > 15) return null;
  return { type: raw.type, number, channel };
}

function cleanPedalMap(raw) {
  const map = isObject(raw) ? raw : {};
  return { next: cleanPedal(map.next), prev: cleanPedal(map.prev) };
}

function clearQueuedScene() {
  queuedSceneId = null;
  queuedAtTick = null;
}

// ---------------------------------------------------------------------------------------------------
// The web project document

function songNameValue() {
  const field = E("songName");
  return (field ? field.value : "Mi canción").slice(0, 60);
}

function serializeProject() {
  return {
    app: "Cadro Tembrel Lab",
    version: "0.5.0",
    language: currentLanguage,
    theme: currentTheme,
    editor: { magnetMode },
    mastering: masteringFromControls(),
    songName: songNameValue(),
    bpm: committedBpm,
    stepCount,
    lanes,
    scenes,
    currentSceneId,
    mode: { midiOnly, liteMode },
    live: { sceneQuant, pedalMap },
  };
}

function loadScenes(raw, n) {
  if (!Array.isArray(raw) || raw.length < 1 || raw.length > SCENE_LIMIT) return builtInScenes();
  return raw.map((entry, index) => {
    const scene = isObject(entry) ? entry : {};
    const name = scene.name === undefined || scene.name === null ? "Escena" : String(scene.name);
    return {
      id: typeof scene.id === "string" ? scene.id.slice(0, 36) : "escena" + index,
      name: name.slice(0, 36),
      stamp: scene.stamp ? validSnapshot(scene.stamp, n) : null,
    };
  });
}

function loadProject(doc) {
  if (!isObject(doc) || !Array.isArray(doc.lanes) || doc.lanes.length < 1 || doc.lanes.length > RACK_LIMIT)
    throw new Error("El proyecto no contiene ruedas válidas");
  const n = doc.stepCount === 16 || doc.stepCount === 32 ? doc.stepCount : 16;
  const loaded = doc.lanes.map((lane, index) => sanitizeLane(lane, n, index));
  const loadedScenes = loadScenes(doc.scenes, n);

  if (playing) stopPlayback();
  if (doc.language !== undefined) applyLanguage(doc.language);
  magnetMode = !(isObject(doc.editor) && doc.editor.magnetMode === false);

  lanes = loaded;
  stepCount = n;
  setStepSelector(n);
  setTempo(nonZeroOr(doc.bpm, 94));
  nextId = lanes.length + 1;
  activeId = lanes[0].id;
  selectedStep = 0;
  libraryInstrument = lanes[0].inst;
  seqPosition = 0;

  scenes = loadedScenes;
  currentSceneId = scenes.some((scene) => scene.id === doc.currentSceneId) ? doc.currentSceneId : scenes[0].id;
  clearQueuedScene();

  applyMastering(doc.mastering);

  setSongName(typeof doc.songName === "string" ? doc.songName : "Mi canción");
  applyTheme(THEMES.includes(doc.theme) ? doc.theme : "circo");
  const mode = isObject(doc.mode) ? doc.mode : {};
  midiOnly = !!mode.midiOnly;
  liteMode = !!mode.liteMode;
  updateModeButtons();

  setTimeout(() => {
    if (typeof window.tembrelRestoreSampleBank === "function") window.tembrelRestoreSampleBank();
  }, 20);

  const live = isObject(doc.live) ? doc.live : {};
  sceneQuant = SCENE_QUANTS.includes(live.sceneQuant) ? live.sceneQuant : "bar";
  pedalMap = cleanPedalMap(live.pedalMap);

  render();
  renderScenes();
}

// ---------------------------------------------------------------------------------------------------
// Field setters shared by the loader, undo and the engine link

function setStepSelector(n) {
  const select = E("steps");
  if (select) select.value = String(n);
}

// The song's length in words, as the step labels of both views read it.
function stepCountLabel(n) {
  return n + " pasos · " + (n === 32 ? "2 compases" : "1 compás");
}

// The tempo field shows the song's tempo, except while the user is typing a new one into it: a song the
// engine installs meanwhile (a section switch) leaves the typed digits alone, and the next commit takes
// them. The tempo itself is always the song's.
function setTempo(value) {
  const field = E("bpm");
  const typing = field === document.activeElement && field.value !== String(committedBpm);
  committedBpm = clamp(nonZeroOr(value, 94), 40, 240);
  if (field && !typing) field.value = String(committedBpm);
  return committedBpm;
}

function setSongName(name) {
  const field = E("songName");
  if (field) field.value = String(name).slice(0, 60);
}

function storedLanguage() {
  try {
    const code = localStorage.getItem(LANGUAGE_KEY);
    return LANGUAGES.includes(code) ? code : null;
  } catch (error) {
    return null;
  }
}

function applyTheme(theme) {
  currentTheme = THEMES.includes(theme) ? theme : "celestial";
  document.body.dataset.theme = currentTheme;
  const select = E("themeSelect");
  if (select) select.value = currentTheme;
}

// ---------------------------------------------------------------------------------------------------
// Rack operations and their undo history

function rememberRackChange() {
  rackHistory.push({
    lanes: deepCopy(lanes),
    activeId,
    selectedStep,
    nextId,
    stepCount,
    bpm: committedBpm,
  });
  while (rackHistory.length > HISTORY_LIMIT) rackHistory.shift();
}

function undoRackChange() {
  if (!rackHistory.length) {
    toast("No hay cambios del rack por deshacer");
    return;
  }
  const snap = rackHistory.pop();
  lanes = snap.lanes;
  activeId = snap.activeId;
  selectedStep = snap.selectedStep;
  // Ids are never given twice: a section's stored rack may still hold a lane the undo removed.
  nextId = Math.max(nextId, snap.nextId);
  stepCount = snap.stepCount;
  setStepSelector(stepCount);
  setTempo(snap.bpm);
  if (!active()) {
    activeId = lanes.length ? lanes[0].id : null;
    selectedStep = 0;
  }
  seqPosition = 0;
  refreshRackViews();
  toast("↶ Último cambio del rack deshecho");
}

function removeRackLane(id) {
  const index = lanes.findIndex((lane) => lane.id === id);
  if (index < 0) return;
  rememberRackChange();
  lanes.splice(index, 1);
  if (activeId === id) {
    activeId = lanes.length ? lanes[0].id : null;
    selectedStep = 0;
  }
  if (!lanes.length && playing) stopPlayback();
  refreshRackViews();
  toast("Rueda eliminada · Ctrl+Z para recuperar");
}

async function clearRackAll() {
  if (!lanes.length) {
    toast("El rack ya está vacío");
    return;
  }
  const ok = await tembrelDialogs.confirm(
    "¿Vaciar las " +
      lanes.length +
      " ruedas del rack actual? Las canciones y escenas guardadas se conservarán. Puedes pulsar Ctrl+Z para deshacer."
  );
  if (!ok) return;
  rememberRackChange();
  if (playing) stopPlayback();
  lanes = [];
  activeId = null;
  selectedStep = 0;
  refreshRackViews();
  toast("Rack vacío · Doble clic para añadir instrumento");
}

// How many lanes adding a style for an instrument or group creates.
function presetLaneCount(inst, style) {
  if (inst === "drumkit") return recommendedKit(style).length;
  if (inst === "congas" || inst === "bongos" || inst === "timbales") return 2;
  return 1;
}

function duplicateActiveLane() {
  const source = active();
  if (!source) return null;
  if (lanes.length >= RACK_LIMIT) {
    toast("El motor admite hasta 80 ruedas");
    return null;
  }
  rememberRackChange();
  window.__tembrelBatchAdding = true;
  let copy;
  try {
    copy = createLane(source.inst, source.genre);
  } finally {
    window.__tembrelBatchAdding = false;
  }
  copy.events = deepCopy(source.events);
  for (const key of ["volume", "pan", "route", "midiOut", "midiChannel", "midiNote", "artNoteMap", "gate", "audioBus", "sendRev", "sendDelay"])
    copy[key] = source[key];
  copy.eq = cleanEQ(source.eq);
  copy.comp = cleanComp(source.comp);
  for (const key of ["nativeLength", "sampleBankId", "sampleName"])
    if (source[key] !== undefined) copy[key] = source[key];
  render();
  focusWheelCard(copy.id);
  return copy;
}

function changeStepCount(n) {
  const target = n === 32 ? 32 : 16;
  for (const lane of lanes) {
    delete lane.nativeLength;
    if (target === 32 && stepCount === 16) lane.events = lane.events.concat(deepCopy(lane.events.slice(0, 16)));
    else if (target === 16) lane.events = lane.events.slice(0, 16);
  }
  stepCount = target;
  setStepSelector(target);
  selectedStep = 0;
  render();
  toast("Longitud cambiada sin borrar tus ediciones de los pasos conservados");
}

// The tempo field's value becomes the song's tempo (94 for 0, then clamped); an emptied field puts the
// song's tempo back in it.
function commitTempo() {
  const field = E("bpm");
  const typed = field ? String(field.value).trim() : "";
  setTempo(typed === "" ? committedBpm : typed);
  if (field) field.value = String(committedBpm);
  tembrelSVG();
  renderStageCounters();
}

function refreshRackViews() {
  render();
  renderScenes();
  if (typeof window.tembrelPremiumRefresh === "function") window.tembrelPremiumRefresh();
}

// ---------------------------------------------------------------------------------------------------
// The song API offered to the analyser and the sound library

// Throws the engine's own refusal when the rack has no room for one more lane.
function checkLaneRoom() {
  if (lanes.length >= RACK_LIMIT) throw new Error(RACK_FULL);
}

function createSampleLane(inst, isLoop) {
  const id = isInstrument(inst) ? inst : "shaker";
  checkLaneRoom();
  rememberRackChange();
  window.__tembrelBatchAdding = true;
  let lane;
  try {
    lane = createLane(id, "Sample externo");
  } finally {
    window.__tembrelBatchAdding = false;
  }
  if (isLoop) {
    lane.events = lane.events.map((event, k) => ({ on: k === 0, vel: k === 0 ? 112 : 90, offset: 0, art: 0 }));
    selectedStep = 0;
  }
  refreshRackViews();
  return lane.id;
}

window.tembrelAudioBridge = {
  getState() {
    return {
      bpm: committedBpm,
      steps: stepCount,
      playing,
      lanes: lanes.map((lane) => ({
        id: lane.id,
        inst: lane.inst,
        name: instrumentOf(lane.inst).name,
        sampleBankId: lane.sampleBankId || "",
        sampleName: lane.sampleName || "",
        route: lane.route,
      })),
      activeId,
    };
  },
  checkLaneRoom,
  createSampleLane,
  exportMidi() {
    E("exportMidi").click();
  },
  exportProject() {
    E("save").click();
  },
};

// ---------------------------------------------------------------------------------------------------
// The copy of the song in the web view's storage

function saveSongInBrowser() {
  try {
    localStorage.setItem(SONG_KEY, JSON.stringify(serializeProject()));
    toast("Set guardado en este navegador");
  } catch (error) {
    toast("El navegador bloquea el almacenamiento; utiliza «Guardar proyecto»");
  }
}

async function loadSongFromBrowser() {
  let text = null;
  try {
    text = localStorage.getItem(SONG_KEY) ?? localStorage.getItem(OLD_SONG_KEY);
  } catch (error) {
    text = null;
  }
  if (text === null) {
    toast("No existe ningún set guardado aquí");
    return;
  }
  try {
    await loadProject(JSON.parse(text));
    toast("Set recuperado");
  } catch (error) {
    toast("No se puede recuperar: " + errorText(error));
  }
}

// ---------------------------------------------------------------------------------------------------
// Playback and sound entry points. The page makes no sound itself: the engine link replaces these.

function startPlayback() {}

function stopPlayback() {
  playing = false;
}

function panicMidi() {}
function soundNote() {}
function playLaneAudio() {}
function ensureAudio() {}
function cleanupChannels() {}
function updateChannel() {}
function refreshAllChannels() {}

function stepMilliseconds() {
  return 60000 / clamp(committedBpm, 20, 400) / 4;
}

function queueScene(id) {
  const scene = getScene(id);
  if (!scene) return;
  currentSceneId = scene.id;
  renderScenes();
}

function captureScene() {
  const scene = getScene(currentSceneId);
  if (!scene) {
    toast("Elige una sección primero");
    return;
  }
  scene.stamp = snapshotCurrent();
  renderScenes();
  toast("Guardadas " + lanes.length + " ruedas en " + scene.name);
}

function download(data, name, mime) {
  const blob = data instanceof Blob ? data : new Blob([data], { type: mime });
  const link = document.createElement("a");
  link.href = URL.createObjectURL(blob);
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 1000);
}

// ---------------------------------------------------------------------------------------------------
// Modes

function setDryMode(on) {
  dryMode = !!on;
  const button = E("dry");
  if (button) {
    button.textContent = dryMode ? "✓ Sonido seco activado" : "◌ Modo seco (sin FX)";
    button.classList.toggle("active", dryMode);
    button.setAttribute("aria-pressed", String(dryMode));
  }
  renderFX();
}

function updateModeButtons() {
  const midiButton = E("midiOnlyToggle");
  if (midiButton) {
    midiButton.textContent = midiOnly ? "♫ SOLO MIDI · ON" : "♫ SOLO MIDI";
    midiButton.classList.toggle("active", midiOnly);
    midiButton.setAttribute("aria-pressed", String(midiOnly));
  }
  const liteButton = E("liveLiteToggle");
  if (liteButton) {
    liteButton.textContent = liteMode ? "⚡ LIVE LITE · ON" : "⚡ LIVE LITE";
    liteButton.classList.toggle("active", liteMode);
    liteButton.setAttribute("aria-pressed", String(liteMode));
  }
  document.body.classList.toggle("lite-mode", liteMode);
  setDryMode(liteMode ? true : dryMode);
}

function toggleLiteMode() {
  if (!liteMode) {
    dryBeforeLite = dryMode;
    liteMode = true;
    updateModeButtons();
    toast("Live Lite: menos animación y FX desactivados");
  } else {
    liteMode = false;
    dryMode = dryBeforeLite;
    updateModeButtons();
    toast("Animaciones normales activadas");
    if (playing) startEditorAnimation();
  }
}

function toggleMidiOnly() {
  midiOnly = !midiOnly;
  updateModeButtons();
  toast(midiOnly ? "Modo solo MIDI: conecte un dispositivo o exporte las pistas MIDI." : "Modo mixto: rutas por rueda activadas");
}

// While playing, the open wheel, the instrument view and the sweep hands of the lane cards follow the
// step of every "state" reply that moves it (renderTransport); starting the animation brings them to
// the playing step at once. Nothing runs between replies, and nothing while the page rests.
function startEditorAnimation() {
  if (playing && !liteMode && fullEditorShown()) renderTransport(false, true);
}

// ---------------------------------------------------------------------------------------------------
// Keys

function isTypingTarget(target) {
  if (!target || !target.tagName) return false;
  const tag = target.tagName.toLowerCase();
  return tag === "input" || tag === "textarea" || tag === "select" || target.isContentEditable;
}

// Inputs that take no typed text: sliders, check boxes, radio buttons, buttons, colour and file pickers.
const KEYLESS_INPUTS = new Set(["range", "checkbox", "radio", "button", "submit", "reset", "color", "file", "image"]);

// Where a key belongs to the control that has the focus: text fields, selectors, text areas and editable
// text. The shortcuts work everywhere else, a slider that has just been dragged included.
function isTextEntryTarget(target) {
  if (!target || !target.tagName) return false;
  const tag = target.tagName.toLowerCase();
  if (tag === "input") return !KEYLESS_INPUTS.has(String(target.type).toLowerCase());
  return tag === "textarea" || tag === "select" || target.isContentEditable;
}

document.addEventListener(
  "keydown",
  (event) => {
    const undoKey = (event.ctrlKey || event.metaKey) && !event.altKey && !event.shiftKey && (event.key === "z" || event.key === "Z");
    if (!undoKey || isTextEntryTarget(event.target)) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    undoRackChange();
  },
  true
);

function isSpaceKey(event) {
  return event.code === "Space" || event.key === " ";
}

// Space starts and stops the transport wherever the focus is outside text entry: on a slider, a check box
// and a button too (a focused button is pressed with Enter). Taken before any control sees it, so that no
// button is pressed and no box ticked by the key-up that follows.
let spaceTaken = false;
document.addEventListener(
  "keydown",
  (event) => {
    if (!isSpaceKey(event) || isTextEntryTarget(event.target) || event.ctrlKey || event.metaKey || event.altKey) return;
    event.preventDefault();
    event.stopImmediatePropagation();
    spaceTaken = true;
    if (!event.repeat) E("play").click();
  },
  true
);
document.addEventListener(
  "keyup",
  (event) => {
    if (!isSpaceKey(event) || !spaceTaken) return;
    spaceTaken = false;
    event.preventDefault();
  },
  true
);

document.addEventListener("keydown", (event) => {
  if (isTextEntryTarget(event.target) || event.ctrlKey || event.metaKey || event.altKey) return;
  if (event.key === "m" || event.key === "M") {
    const lane = active();
    if (!lane) return;
    lane.mute = !lane.mute;
    render();
  }
});
