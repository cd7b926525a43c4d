// Drawing of the full editor view from the song state, and the bindings of its controls. Every text
// that comes from a document (style, scene, song and sample names) is set as text, never as mark-up.
"use strict";

const SVG_NS = "http://www.w3.org/2000/svg";

function svgElement(tag, attributes) {
  const node = document.createElementNS(SVG_NS, tag);
  for (const [key, value] of Object.entries(attributes || {})) node.setAttribute(key, String(value));
  return node;
}

function htmlElement(tag, className, text) {
  const node = document.createElement(tag);
  if (className) node.className = className;
  if (text !== undefined) node.textContent = String(text);
  return node;
}

function setText(id, text) {
  const node = E(id);
  if (node) node.textContent = String(text);
}

// ---------------------------------------------------------------------------------------------------
// Full redraw

function render() {
  renderInstruments();
  renderPresets();
  const lane = active();
  document.body.classList.toggle("rack-empty", !lane);
  if (!lane) {
    setText("wheelTitle", "Rack vacío · doble clic para añadir");
    setText("patternTag", "0 ruedas");
    tembrelSVG();
    const bar = E("stepBar");
    if (bar) bar.replaceChildren();
    renderLanes();
    return;
  }
  setText("wheelTitle", instrumentOf(lane.inst).name + " · " + lane.genre);
  setText("patternTag", stepCount + " pasos · " + stepCount / 16 + " compás" + (stepCount === 32 ? "es" : "") + " · 4/4");
  tembrelSVG();
  renderInstrumentVisual();
  renderSteps();
  renderLanes();
  renderInspector();
}

// Slots of the panels that draw the catalogue: the instrument list and the style library.
function renderInstruments() {}
function renderPresets() {}
function renderInstrumentVisual() {}
function renderRackMixer() {}
function renderStageCounters() {}
function renderStage() {}
function renderPedalStatus() {}

// ---------------------------------------------------------------------------------------------------
// The open wheel

function stepAngle(i, n) {
  return ((-90 + (360 * i) / n) * Math.PI) / 180;
}

function tembrelSVG() {
  const holder = E("tembrel");
  if (!holder) return;
  const lane = active();
  const svg = svgElement("svg", { viewBox: "0 0 440 440", width: 440, height: 440, class: "wheel" });
  svg.appendChild(svgElement("circle", { cx: 220, cy: 220, r: 164, class: "wheel-disc" }));
  if (!lane) {
    const empty = svgElement("text", { x: 220, y: 212, "text-anchor": "middle", class: "wheel-hub-title" });
    empty.textContent = "RACK VACÍO";
    const hint = svgElement("text", { x: 220, y: 236, "text-anchor": "middle", class: "wheel-hub-meta" });
    hint.textContent = "Doble clic en la biblioteca";
    svg.append(empty, hint);
    holder.replaceChildren(svg);
    return;
  }
  const n = lane.events.length;
  lane.events.forEach((event, i) => {
    const angle = stepAngle(i, n);
    const x = 220 + 156 * Math.cos(angle);
    const y = 220 + 156 * Math.sin(angle);
    const dot = svgElement("circle", {
      cx: x.toFixed(2),
      cy: y.toFixed(2),
      r: event.on ? 5 + (4 * event.vel) / 127 : 5,
      class: "wheel-step" + (event.on ? " on" : "") + (i === selectedStep ? " selected" : ""),
      "data-step": i,
    });
    const title = svgElement("title");
    title.textContent = "Paso " + (i + 1) + " · " + (event.on ? "Golpe" : "Silencio");
    dot.appendChild(title);
    svg.appendChild(dot);
    if (playing && i === displayStep)
      svg.appendChild(svgElement("circle", { cx: x.toFixed(2), cy: y.toFixed(2), r: 17, class: "wheel-now" }));
  });
  svg.appendChild(svgElement("circle", { cx: 220, cy: 220, r: 56, class: "wheel-hub" }));
  const name = svgElement("text", { x: 220, y: 206, "text-anchor": "middle", class: "wheel-hub-title" });
  name.textContent = instrumentOf(lane.inst).name.toUpperCase();
  const style = svgElement("text", { x: 220, y: 230, "text-anchor": "middle", class: "wheel-hub-style" });
  style.textContent = lane.genre;
  const count = svgElement("text", { x: 220, y: 250, "text-anchor": "middle", class: "wheel-hub-meta" });
  count.textContent = n + " PASOS";
  svg.append(name, style, count);
  holder.replaceChildren(svg);
}

// ---------------------------------------------------------------------------------------------------
// Step bar, lane bank and inspector

function renderSteps() {
  const bar = E("stepBar");
  if (!bar) return;
  const lane = active();
  if (!lane) {
    bar.replaceChildren();
    return;
  }
  bar.replaceChildren(
    ...lane.events.map((event, i) => {
      const cell = htmlElement("button", "step" + (event.on ? " on" : "") + (i === selectedStep ? " selected" : ""), i + 1);
      cell.type = "button";
      cell.dataset.step = String(i);
      if (playing && i === displayStep) cell.classList.add("now");
      return cell;
    })
  );
}

// Marks the sounding step in the step bar without rebuilding it.
function markPlayingStep() {
  const bar = E("stepBar");
  if (!bar) return;
  for (const cell of bar.children) cell.classList.toggle("now", playing && Number(cell.dataset.step) === displayStep);
  setText("playPosition", playing ? "Paso " + (displayStep + 1) + " / " + stepCount : "—");
}

function audible(lane) {
  const soloed = lanes.some((other) => other.solo);
  return !lane.mute && (!soloed || lane.solo);
}

function renderLanes() {
  setText("laneCount", lanes.length + (lanes.length === 1 ? " rueda" : " ruedas"));
  const bank = E("lanes");
  if (bank) {
    bank.replaceChildren(
      ...lanes.map((lane) => {
        const info = instrumentOf(lane.inst);
        const card = htmlElement("div", "laneCard" + (lane.id === activeId ? " active" : "") + (audible(lane) ? "" : " silent"));
        card.dataset.laneId = String(lane.id);
        const hand = htmlElement("span", "sweep");
        hand.style.transform = "rotate(" + (displayStep * 360) / stepCount + "deg)";
        const title = htmlElement("strong", "laneName", info.icon + " " + info.name);
        const style = htmlElement("span", "laneStyle", lane.genre);
        const sample = htmlElement("span", "laneSampleTag", lane.sampleName ? "♪ " + lane.sampleName : "");
        const remove = htmlElement("button", "laneRemove", "×");
        remove.type = "button";
        remove.title = "Eliminar rueda";
        remove.dataset.remove = String(lane.id);
        card.append(hand, title, style, sample, remove);
        return card;
      })
    );
  }
  renderRackMixer();
}

function turnSweepHands() {
  for (const hand of document.querySelectorAll("#lanes .sweep"))
    hand.style.transform = "rotate(" + (displayStep * 360) / stepCount + "deg)";
}

function focusWheelCard(id) {
  requestAnimationFrame(() => {
    const card = document.querySelector('#lanes .laneCard[data-lane-id="' + id + '"]');
    if (card && card.scrollIntoView) card.scrollIntoView({ behavior: "smooth", block: "nearest" });
  });
}


function selectWheel(id) {
  const lane = lanes.find((item) => item.id === id);
  if (!lane) return;
  activeId = lane.id;
  const first = lane.events.findIndex((event) => event.on);
  selectedStep = first < 0 ? 0 : first;
  libraryInstrument = lane.inst;
  render();
  focusWheelCard(lane.id);
}

function renderInspector() {
  const lane = active();
  const event = chosen();
  setText("inspectorStep", lane && event ? "Paso " + (selectedStep + 1) + " · " + (event.on ? "Golpe" : "Silencio") : "—");
  renderRoutingInspector();
}

function renderRoutingInspector() {
  const lane = active();
  setText("laneSampleName", lane && lane.sampleName ? lane.sampleName : "Sonido interno");
}

function renderMidiOutputs() {}

function renderListeningEffects() {
  for (const id of ["reverb", "delay", "depth"]) {
    const slider = E(id);
    if (slider) setText(id + "Value", slider.value + " %");
  }
  setText("fxState", dryMode || liteMode ? "Efectos de escucha desactivados" : "Efectos de escucha activos");
}

function renderMasteringControls() {
  const profile = E("loudnessProfile");
  if (profile) profile.value = masteringSettings.profile;
  const target = E("customTarget");
  if (target) target.value = String(masteringSettings.customTarget);
  const trim = E("masterTrim");
  if (trim) trim.value = String(masteringSettings.trim);
}

// ---------------------------------------------------------------------------------------------------
// Scene grid

function renderScenes() {
  const grid = E("sceneGrid");
  if (grid) {
    grid.replaceChildren(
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
          htmlElement("strong", "sceneName", scene.name),
          htmlElement("span", "sceneState", state)
        );
        return button;
      })
    );
  }
  const current = getScene(currentSceneId);
  setText("sceneTag", current ? String(current.name).toUpperCase() : "SECCIÓN");
  renderSceneClock();
  const cancel = E("sceneCancelQueue");
  if (cancel) cancel.disabled = !queuedSceneId;
  const quant = E("sceneQuant");
  if (quant) quant.value = sceneQuant;
  renderPedalStatus();
  renderStage();
}

function renderSceneClock() {
  const queued = getScene(queuedSceneId);
  setText(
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
  for (const id of ["reverb", "delay", "depth"]) E(id).oninput = () => renderListeningEffects();
  E("loudnessProfile").onchange = (event) => {
    masteringSettings.profile = LOUDNESS_PROFILE_KEYS.includes(event.target.value) ? event.target.value : "spotify";
  };
  E("customTarget").onchange = (event) => {
    masteringSettings.customTarget = clamp(nonZeroOr(event.target.value, -14), -24, -8);
    renderMasteringControls();
  };
  E("masterTrim").onchange = (event) => {
    masteringSettings.trim = clamp(numberOr(event.target.value, 0), -24, 12);
    renderMasteringControls();
  };

  E("stepBar").onclick = (event) => {
    const cell = event.target.closest("[data-step]");
    const lane = active();
    if (!cell || !lane) return;
    const step = Number(cell.dataset.step);
    if (selectedStep === step || !lane.events[step].on) lane.events[step].on = !lane.events[step].on;
    selectedStep = step;
    render();
  };
  E("lanes").onclick = (event) => {
    const remove = event.target.closest("[data-remove]");
    if (remove) {
      removeRackLane(Number(remove.dataset.remove));
      return;
    }
    const card = event.target.closest("[data-lane-id]");
    if (card) selectWheel(Number(card.dataset.laneId));
  };
  E("sceneGrid").onclick = (event) => {
    const button = event.target.closest("[data-scene-id]");
    if (button) queueScene(button.dataset.sceneId);
  };
}
