// Stage mode: a full-window performance screen with large section buttons, the transport and the
// lanes' mute. Names from the song reach it as text only.
"use strict";

function stageIsOpen() {
  const overlay = E("stageOverlay");
  return !!overlay && !overlay.hidden;
}

// The button that opened stage mode: the workspace opens it with buttons of its own, and the full
// editor's button is hidden there.
let stageOpener = null;

function showStage(open) {
  const overlay = E("stageOverlay");
  if (!overlay) return;
  const wasOpen = !overlay.hidden;
  overlay.hidden = !open;
  document.body.classList.toggle("stage-open", !!open);
  if (open) {
    if (!wasOpen) stageOpener = document.activeElement;
    renderStage();
    E("stageNextButton").focus();
  } else {
    const opener = stageOpener;
    stageOpener = null;
    const shown = opener && opener !== document.body && opener.isConnected && opener.getClientRects().length > 0;
    (shown ? opener : E("stageToggle")).focus();
    // The workspace's marks rested under the stage.
    if (wasOpen && typeof window.tembrelPremiumTransport === "function") window.tembrelPremiumTransport(false);
  }
}

function stageSceneButton(scene, index) {
  const button = htmlElement("button", "");
  button.type = "button";
  button.dataset.sceneId = scene.id;
  const state =
    scene.id === queuedSceneId
      ? "⏳ Preparada"
      : scene.id === currentSceneId
        ? "● Sonando"
        : scene.stamp && Array.isArray(scene.stamp.lanes)
          ? scene.stamp.lanes.length + " ruedas"
          : "Sin guardar";
  button.classList.toggle("current", scene.id === currentSceneId);
  button.classList.toggle("queued", scene.id === queuedSceneId);
  button.disabled = !scene.stamp;
  button.append(
    htmlElement("span", "sceneIndex", String(index + 1).padStart(2, "0")),
    userTextElement("strong", "", scene.name),
    htmlElement("span", "sceneState", state)
  );
  return button;
}

function stageLaneButton(lane) {
  const info = instrumentOf(lane.inst);
  const button = htmlElement(
    "button",
    lane.mute ? "muted-lane" : "",
    info.icon + " " + info.name + " · " + (lane.mute ? "🔇 SILENCIO" : "🔊 SONANDO") + " · " + lane.genre
  );
  button.type = "button";
  button.dataset.laneId = String(lane.id);
  button.setAttribute("aria-pressed", String(!!lane.mute));
  return button;
}

function renderStage() {
  if (!stageIsOpen()) return;
  const name = songNameValue().trim();
  setUserText(E("stageSong"), name || "Mi canción");
  const current = getScene(currentSceneId);
  const queued = getScene(queuedSceneId);
  setTextOf("stageCurrent", current ? current.name : "—", !!current);
  setTextOf("stageNext", queued ? queued.name : "Sin cambio pendiente", !!queued);
  // A button pressed from the keyboard, or one the song moved on under, hands the focus to its successor; a
  // section or lane that is gone hands it to "SIGUIENTE ▶", so the keyboard stays on the stage.
  const scenesKept = replaceKeepingFocus(E("stageScenes"), ...scenes.map(stageSceneButton));
  const lanesKept = replaceKeepingFocus(E("stageLanes"), ...lanes.map(stageLaneButton));
  if (!scenesKept || !lanesKept) E("stageNextButton").focus();
  renderStageCounters();
}

function renderStageCounters() {
  if (!stageIsOpen()) return;
  setText(
    "stageBar",
    playing ? "Compás " + (Math.floor(absoluteStep / 16) + 1) + " · pulso " + (Math.floor((displayStep % 16) / 4) + 1) : "Preparado · sin reproducción"
  );
  const tempo = E("bpm");
  setText("stageBpm", (tempo ? tempo.value : committedBpm) + " BPM");
  setText(
    "stageQueue",
    queuedSceneId && queuedAtTick !== null
      ? "Cambio preparado en " + Math.max(0, queuedAtTick - absoluteStep) + " semicorcheas"
      : "Cambios: " + SCENE_QUANT_NAMES[sceneQuant]
  );
  setText("stagePlay", playing ? "Ⅱ PAUSAR" : "▶ REPRODUCIR");
}

function toggleStageLaneMute(id) {
  const lane = lanes.find((item) => item.id === id);
  if (!lane) return;
  lane.mute = !lane.mute;
  render();
}

// Stage mode covers the whole window: Tab and Shift+Tab go round its own buttons and never reach the
// controls hidden behind it.
function keepTabOnStage(event) {
  if (event.key !== "Tab" || !stageIsOpen() || event.ctrlKey || event.metaKey || event.altKey) return;
  const stops = Array.from(E("stageOverlay").querySelectorAll("button")).filter((button) => !button.disabled);
  if (!stops.length) return;
  event.preventDefault();
  focusAround(stops, event.shiftKey);
}

function bindStageControls() {
  document.addEventListener("keydown", keepTabOnStage);
  E("stageToggle").onclick = () => showStage(true);
  E("stageClose").onclick = () => showStage(false);
  E("stagePrev").onclick = () => stepScene(-1);
  E("stageNextButton").onclick = () => stepScene(1);
  E("stagePlay").onclick = () => E("play").click();
  E("stageStop").onclick = () => E("stop").click();
  E("stageScenes").onclick = (event) => {
    const button = event.target.closest("[data-scene-id]");
    if (button && !button.disabled) queueScene(button.dataset.sceneId);
  };
  E("stageLanes").onclick = (event) => {
    const button = event.target.closest("[data-lane-id]");
    if (button) toggleStageLaneMute(Number(button.dataset.laneId));
  };
}

bindStageControls();
