// The song the page shows before the engine answers, and the first drawing of the editor.
"use strict";

function buildDemonstrationSong() {
  lanes = [];
  nextId = 1;
  stepCount = 32;
  setStepSelector(32);
  setTempo(74);
  window.__tembrelBatchAdding = true;
  try {
    for (const inst of ["kick", "snare", "hihat", "shaker"]) createLane(inst, "Worship · Verso");
  } finally {
    window.__tembrelBatchAdding = false;
  }
  activeId = 2;
  selectedStep = 4;

  const verse = snapshotCurrent();
  const intro = snapshotCurrent();
  intro.lanes[1].mute = true;
  intro.lanes[2].mute = true;
  const chorus = snapshotCurrent();
  for (const lane of chorus.lanes) {
    lane.genre = "Worship · Coro";
    lane.events = buildEvents(lane.inst, lane.genre, 32);
    lane.volume = 90;
  }
  getScene("verso").stamp = verse;
  getScene("intro").stamp = intro;
  getScene("coro").stamp = chorus;
  currentSceneId = "verso";
}

bindEditorControls();
buildDemonstrationSong();
applyLanguage(storedLanguage() || "es");
applyTheme(currentTheme);
updateModeButtons();
renderFX();
renderLoudnessProfile();
applyMasterTrim();
render();
renderScenes();
