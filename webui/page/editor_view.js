// Drawing of the full editor view from the song state, and the bindings of its controls. Every text
// that comes from a document (style, scene, song and sample names) is set as text, never as mark-up.
"use strict";

const SVG_NS = "http://www.w3.org/2000/svg";

function svgElement(tag, attributes) {
  const node = document.createElementNS(SVG_NS, tag);
  for (const [key, value] of Object.entries(attributes || {})) node.setAttribute(key, String(value));
  return node;
}

// What tells a control of a drawn list from the others: its kind and data attributes and those of the
// elements around it, up to the list (a strip's mute button of lane 3, the button of section "coro").
function listPlaceOf(node, list) {
  const parts = [];
  for (let item = node; item && item !== list; item = item.parentElement)
    parts.push(item.tagName + JSON.stringify(Object.entries(item.dataset)));
  return parts.join("<");
}

// Draws a list anew and keeps the keyboard in it: the control that had the focus hands it to the one drawn
// in its place. False when the focus was in the list and has no enabled successor.
function replaceKeepingFocus(list, ...children) {
  const focused = document.activeElement;
  const place = focused && focused !== list && list.contains(focused) ? listPlaceOf(focused, list) : null;
  list.replaceChildren(...children);
  if (place === null) return true;
  const successor = nodeAtListPlace(list, place);
  if (!successor || successor.disabled) return false;
  successor.focus();
  return true;
}

function nodeAtListPlace(list, place) {
  const tag = place.slice(0, place.indexOf("["));
  return Array.from(list.querySelectorAll(tag)).find((node) => listPlaceOf(node, list) === place) || null;
}

// Notes the control that has the focus, for an overlay that opens over it; the function returned gives the
// focus back to it, or to the control drawn in its place while the overlay was open.
function focusToGiveBack() {
  const focused = document.activeElement;
  if (!focused || focused === document.body || !document.body.contains(focused)) return () => {};
  const place = listPlaceOf(focused, document.body);
  return () => {
    const back = focused.isConnected ? focused : nodeAtListPlace(document.body, place);
    if (back && !back.disabled) back.focus();
  };
}

// The controls of `container` that Tab reaches: shown, enabled and in the tab order, in document order.
function tabStopsIn(container) {
  return Array.from(container.querySelectorAll("button, input, select, textarea, a[href], [tabindex]")).filter(
    (node) => node.tabIndex >= 0 && !node.disabled && node.getClientRects().length > 0
  );
}

// Moves the focus to the next of `stops` (the previous one going backwards), round from the last to the first;
// from outside them, to the first (the last going backwards). For overlays that keep Tab inside themselves.
function focusAround(stops, backwards) {
  if (!stops.length) return;
  const step = backwards ? -1 : 1;
  const index = stops.indexOf(document.activeElement);
  const next = index < 0 ? (backwards ? stops.length - 1 : 0) : (index + step + stops.length) % stops.length;
  stops[next].focus();
}

function htmlElement(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = String(text);
  return node;
}

// Writes only a text that differs, so that a redraw of what did not change costs the page nothing.
function userTextElement(tag, className, text) {
  const node = htmlElement(tag, className, text);
  node.setAttribute("translate", "no");
  return node;
}

function setText(id, text) {
  const node = E(id);
  if (node && node.textContent !== String(text)) node.textContent = String(text);
}

// A text that changes while the song plays, in a box laid out on its own (#sceneClock): its one text node changes
// in place; a new node would have WebKit lay out the page around the box again.
function setLiveText(id, text) {
  const node = E(id);
  if (!node) return;
  const only = node.childNodes.length === 1 && node.firstChild.nodeType === Node.TEXT_NODE ? node.firstChild : null;
  if (only && typeof setTextSource === "function") setTextSource(only, String(text));
  else setText(id, text);
}

// What the user wrote (song, scene and sample names) shows as written in every interface language,
// even when it happens to read like one of the page's labels.
function setUserText(node, text) {
  if (!node) return;
  node.setAttribute("translate", "no");
  node.textContent = String(text);
}

// A text that is sometimes the user's (a scene name) and sometimes the page's own (a placeholder).
function setTextOf(id, text, userWritten) {
  const node = E(id);
  if (!node) return;
  if (userWritten) node.setAttribute("translate", "no");
  else node.removeAttribute("translate");
  node.textContent = String(text);
}

// ---------------------------------------------------------------------------------------------------
// Views. The workspace view (body class "premium-mode") and the full editor share the song; only the
// one that shows is drawn, and a view is drawn whole when it shows again.

function fullEditorShown() {
  return !document.body.classList.contains("premium-mode");
}

// The full editor as the song stands now, for the moment it shows.
function showSongInFullEditor() {
  render();
  renderScenes();
  markPlayingStep();
  renderLoudnessState();
}

// Whichever road shows the full editor, it shows the song as it stands at that moment. (The workspace
// view draws itself whole when it shows.)
let fullEditorWasShown = fullEditorShown();
new MutationObserver(() => {
  const shown = fullEditorShown();
  if (shown === fullEditorWasShown) return;
  fullEditorWasShown = shown;
  if (shown) showSongInFullEditor();
}).observe(document.body, { attributes: true, attributeFilter: ["class"] });

// ---------------------------------------------------------------------------------------------------
// Full redraw

function render() {
  const lane = active();
  document.body.classList.toggle("rack-empty", !lane);
  // Stage mode shows above either view, and its lane buttons show the mutes.
  renderStage();
  if (!fullEditorShown()) {
    // The change shows in the workspace view instead; the full editor is drawn when it shows.
    if (typeof window.tembrelWorkspaceChanged === "function") window.tembrelWorkspaceChanged();
    return;
  }
  renderInstruments();
  renderPresets();
  if (!lane) {
    setText("wheelTitle", "Rack vacío · doble clic para añadir");
    setText("patternTag", "0 ruedas");
    tembrelSVG();
    renderInstrumentVisual();
    const bar = E("stepBar");
    if (bar) bar.replaceChildren();
    renderLanes();
    return;
  }
  setText("wheelTitle", instrumentOf(lane.inst).name + " · " + lane.genre);
  setText("patternTag", stepCountLabel(stepCount) + " · 4/4");
  tembrelSVG();
  renderInstrumentVisual();
  renderSteps();
  renderLanes();
  renderInspector();
}

// The instrument list and the style library live in style_library.js, the instrument drawing in
// instrument_visual.js.
function renderRackMixer() {}
function renderStageCounters() {}
function renderStage() {}
function renderPedalStatus() {}

// The open wheel and its step bar live in wheel_editor.js, the lane bank in lane_bank.js and the
// inspector in inspector.js.

// The processing and routing sections of the inspector live in lane_processing.js, the loudness panel
// in loudness_panel.js. The engine link fills the MIDI output list.
function renderMidiOutputs() {}

// The labels of the listening effects.
function renderFX() {
  for (const id of ["reverb", "delay", "depth"]) {
    const slider = E(id);
    if (slider) setText(id + "Value", slider.value + "%");
  }
}

// ---------------------------------------------------------------------------------------------------
// Scene grid

function renderScenes() {
  const grid = E("sceneGrid");
  if (grid) {
    replaceKeepingFocus(
      grid,
      ...scenes.map((scene, index) => {
        const button = htmlElement("button", "sceneButton");
        button.type = "button";
        button.dataset.sceneId = scene.id;
        const state =
          scene.id === queuedSceneId
            ? "⏳ Cambio programado"
            : scene.id === currentSceneId
              ? "● En edición / sonando"
              : scene.stamp && Array.isArray(scene.stamp.lanes)
                ? scene.stamp.lanes.length + " ruedas guardadas"
                : "○ Sin asignar";
        button.classList.toggle("current", scene.id === currentSceneId);
        button.classList.toggle("queued", scene.id === queuedSceneId);
        button.classList.toggle("empty", !scene.stamp);
        button.append(
          htmlElement("span", "sceneIndex", String(index + 1).padStart(2, "0")),
          userTextElement("strong", "sceneName", scene.name),
          htmlElement("span", "sceneState", state)
        );
        return button;
      })
    );
  }
  const current = getScene(currentSceneId);
  setTextOf("sceneTag", current ? String(current.name).toUpperCase() : "SECCIÓN", !!current);
  renderSceneClock();
  const cancel = E("sceneCancelQueue");
  if (cancel) cancel.disabled = !queuedSceneId;
  const quant = E("sceneQuant");
  if (quant) quant.value = sceneQuant;
  renderPedalStatus();
  renderStage();
  if (typeof window.tembrelWorkspaceScenes === "function") window.tembrelWorkspaceScenes();
}

// ---------------------------------------------------------------------------------------------------
// The transport on screen. The engine link calls this after a "state" reply that started or stopped
// the transport or moved its step; a reply that changed nothing draws nothing. The open wheel is left
// alone while the user holds it (drawWheels false).

function renderTransport(startedOrStopped, drawWheels) {
  if (fullEditorShown()) {
    if (startedOrStopped) {
      renderLanes();
      renderLoudnessState();
    }
    if (drawWheels) {
      if (startedOrStopped) {
        tembrelSVG();
        renderInstrumentVisual();
        for (const mark of STEP_MARKS) mark();
      } else {
        moveStepMarksInTurns();
      }
    }
    renderSceneClock();
  }
  renderStageCounters();
  if (typeof window.tembrelPremiumTransport === "function") window.tembrelPremiumTransport(startedOrStopped);
}

// What follows the playing step in the full editor lies far apart: the mark on the open wheel, the instrument
// view, the step bar, the position under the wheel's title and the lane cards' sweep hands, with the status line
// at the window's foot. The web view paints in software and repaints the one box around all that a frame
// changes, so together they would repaint most of the window at every step. Each moves in a frame of its own,
// the first with the status line's figure; each brings itself to the step that plays when its turn comes, so a
// step that comes before the last one's turns are done leaves none behind.
const STEP_MARKS = [
  () => markWheelStep(),
  () => followInstrumentStep(),
  () => markStepBar(),
  () => showPlayPosition(),
  () => turnSweepHands(),
];
const owedStepMarks = new Set();
let stepMarkFrame = 0;

function moveStepMarksInTurns() {
  for (const mark of STEP_MARKS) owedStepMarks.add(mark);
  if (!stepMarkFrame) stepMarkFrame = requestAnimationFrame(nextStepMark);
}

function nextStepMark() {
  stepMarkFrame = 0;
  const [mark] = owedStepMarks;
  if (!mark) return;
  owedStepMarks.delete(mark);
  mark();
  if (owedStepMarks.size) stepMarkFrame = requestAnimationFrame(nextStepMark);
}

function renderSceneClock() {
  const queued = getScene(queuedSceneId);
  setLiveText(
    "sceneClock",
    queued ? "⏳ Próximo cambio: " + queued.name : playing ? "● DIRECTO · compás " + (Math.floor(displayStep / 16) + 1) : "● Preparado"
  );
}

// ---------------------------------------------------------------------------------------------------
// Control bindings. Handlers that the engine link takes over are bound as properties (onclick,
// onchange) so that it can bind its own in their place.

function bindEditorControls() {
  E("bpm").onchange = () => commitTempo();
  E("steps").onchange = (event) => changeStepCount(Number(event.target.value));
  E("languageSelect").onchange = (event) => applyLanguage(event.target.value);
  E("themeSelect").onchange = (event) => applyTheme(event.target.value);
  E("play").onclick = () => (playing ? stopPlayback() : startPlayback());
  E("stop").onclick = () => stopPlayback();
  E("liveLiteToggle").onclick = () => toggleLiteMode();
  E("midiOnlyToggle").onclick = () => toggleMidiOnly();
  E("dry").onclick = () => setDryMode(!dryMode);
  E("saveInBrowser").onclick = () => saveSongInBrowser();
  E("loadFromBrowser").onclick = () => loadSongFromBrowser();
  E("rackUndo").onclick = () => undoRackChange();
  E("rackDeleteOne").onclick = () => (active() ? removeRackLane(activeId) : toast("Primero selecciona una rueda del rack"));
  E("rackDeleteAll").onclick = () => clearRackAll();
  E("duplicate").onclick = () => duplicateActiveLane();
  E("sceneCapture").onclick = () => captureScene();
  for (const id of ["reverb", "delay", "depth"]) E(id).oninput = () => renderFX();

  E("sceneGrid").onclick = (event) => {
    const button = event.target.closest("[data-scene-id]");
    if (button) queueScene(button.dataset.sceneId);
  };
}
