// Song sections: quantisation of the next switch, stepping through the stored sections, adding one,
// the section keys and the pedal map. The grid itself is drawn by the editor view; the switch is
// requested through queueScene, which the engine link replaces.
"use strict";

const SCENE_QUANT_NAMES = { bar: "próximo compás", two: "cada 2 compases", pattern: "fin del patrón" };

// The sixteenth at which a section queued now should switch. Only the stage countdown reads it: the
// engine decides the real boundary.
function getQueueTick() {
  if (sceneQuant === "two") return Math.floor(absoluteStep / 32 + 1) * 32;
  if (sceneQuant === "pattern") return absoluteStep + (stepCount - (seqPosition % stepCount));
  return Math.floor(absoluteStep / 16 + 1) * 16;
}

function setSceneQuant(value) {
  sceneQuant = SCENE_QUANTS.includes(value) ? value : "bar";
  // An armed switch keeps the engine's boundary, and so does its countdown: the new value counts from the
  // next queued section on.
  renderScenes();
  renderStageCounters();
}

// Queues the next (+1) or previous (-1) section that holds a stored rack, wrapping around.
function stepScene(direction) {
  const from = scenes.findIndex((scene) => scene.id === (getScene(queuedSceneId) ? queuedSceneId : currentSceneId));
  if (from < 0) return;
  const step = direction < 0 ? -1 : 1;
  const count = scenes.length;
  for (let moves = 1; moves <= count; moves++) {
    const scene = scenes[(((from + step * moves) % count) + count) % count];
    if (scene.stamp) {
      queueScene(scene.id);
      return;
    }
  }
}

async function addScene() {
  if (scenes.length >= SCENE_LIMIT) {
    toast("El motor admite hasta 50 escenas");
    return;
  }
  const answer = await tembrelDialogs.prompt("Nombre de la sección (ej. Solo, Interludio, Coro 2):");
  const name = typeof answer === "string" ? answer.trim().slice(0, 36) : "";
  // A section must hold a rack; the button is off while the rack is empty, but the rack may have
  // been emptied while the question was open.
  if (!name || !lanes.length || scenes.length >= SCENE_LIMIT) return;
  const scene = { id: "personal" + nextSceneId++, name, stamp: snapshotCurrent() };
  scenes.push(scene);
  currentSceneId = scene.id;
  renderScenes();
  toast("Nueva sección " + name + " guardada");
  if (window.tembrelNative) window.tembrelNative.sync();
}

// ---------------------------------------------------------------------------------------------------
// Pedal map. MIDI input does not reach the page, so a stored map is only kept with the song.

function describePedal(pedal) {
  if (!pedal) return "Sin asignar";
  return (pedal.type === "cc" ? "CC" : "Nota") + " " + pedal.number + " · canal " + (pedal.channel + 1);
}

function renderPedalStatus() {
  const status = E("pedalStatus");
  if (!status) return;
  status.textContent =
    "Pedales: siguiente " +
    describePedal(pedalMap.next) +
    " · anterior " +
    describePedal(pedalMap.prev) +
    ". Conecta MIDI primero para usar un pedal.";
}

function clearPedals() {
  pedalMap = { next: null, prev: null };
  renderPedalStatus();
  toast("Pedales borrados");
}

// ---------------------------------------------------------------------------------------------------
// Keys: Escape closes stage mode, the arrows step, 1 to 9 queue a section by its position.

function onSceneKey(event) {
  // A control that used the key itself (the workspace's step grid moves its focus with the arrows) keeps it.
  if (event.defaultPrevented || isTypingTarget(event.target) || event.ctrlKey || event.metaKey || event.altKey) return;
  if (event.key === "Escape") {
    if (stageIsOpen()) {
      event.preventDefault();
      showStage(false);
    }
  } else if (event.key === "ArrowRight" || event.key === "ArrowLeft") {
    event.preventDefault();
    stepScene(event.key === "ArrowRight" ? 1 : -1);
  } else if (/^[1-9]$/.test(event.key)) {
    const scene = scenes[Number(event.key) - 1];
    if (scene) queueScene(scene.id);
  }
}

function bindSceneControls() {
  E("sceneQuant").onchange = (event) => setSceneQuant(event.target.value);
  E("scenePrev").onclick = () => stepScene(-1);
  E("sceneNext").onclick = () => stepScene(1);
  E("sceneAdd").onclick = () => addScene();
  E("pedalClear").onclick = () => clearPedals();
  for (const id of ["pedalLearnNext", "pedalLearnPrev"]) {
    const button = E(id);
    button.disabled = true;
    button.title = "Aprendizaje de pedal nativo pendiente; usa las teclas o botones de escena";
  }
  document.addEventListener("keydown", onSceneKey);
}

bindSceneControls();
