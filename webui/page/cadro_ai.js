// The percussion analyser: turns an analysis of recorded audio (percussion_analysis.js, loaded just before)
// into lanes of the rack, through the song API. Its panel lives in the workspace view and is built only
// where that view's root exists.
"use strict";

(function () {
  const song = window.tembrelAudioBridge;
  if (!song) return;

  const ANALYSED_STYLE = "Audio analizado · aproximado";
  const ANALYSIS_STEPS = 32;

  // Lanes from an analysis result; one undo step reverts all of it. Returns the ids of the new lanes. A result
  // that would take the rack past the engine's limit is refused before anything changes.
  song.applyAnalysis = function (data, overwrite) {
    const tracks = data && Array.isArray(data.tracks) ? data.tracks : [];
    if (!tracks.length) throw new Error("El audio no contiene golpes detectables");
    const adding = tracks.filter((track) => track && isInstrument(track.inst)).length;
    if ((overwrite ? 0 : lanes.length) + adding > RACK_LIMIT) throw new Error(RACK_FULL);
    if (playing) window.stopPlayback();
    rememberRackChange();
    if (overwrite) {
      lanes = [];
      activeId = null;
    }
    if (stepCount !== ANALYSIS_STEPS) {
      // The pattern repeats; each lane keeps the engine's own length.
      for (const lane of lanes) {
        const old = lane.events;
        lane.events = Array.from({ length: ANALYSIS_STEPS }, (_, k) => ({ ...old[k % old.length] }));
      }
      stepCount = ANALYSIS_STEPS;
      setStepSelector(ANALYSIS_STEPS);
    }
    const bpm = Math.round(Number(data.bpm));
    setTempo(Number.isFinite(bpm) ? clamp(bpm, 40, 240) : 94);

    const created = [];
    window.__tembrelBatchAdding = true;
    try {
      for (const track of tracks) {
        if (!track || !isInstrument(track.inst)) continue;
        const lane = createLane(track.inst, ANALYSED_STYLE);
        lane.events = Array.from({ length: ANALYSIS_STEPS }, () => ({ on: false, vel: 90, offset: 0, art: 0 }));
        for (const hit of Array.isArray(track.hits) ? track.hits : []) {
          const step = Math.round(Number(hit && hit.step));
          if (!(step >= 0)) continue;
          const event = lane.events[step % ANALYSIS_STEPS];
          const velocity = Math.round(Number(hit.velocity));
          event.on = true;
          event.vel = Math.max(event.vel, Number.isFinite(velocity) ? clamp(velocity, 1, 127) : 94);
        }
        created.push(lane);
      }
    } finally {
      window.__tembrelBatchAdding = false;
    }
    if (created.length) {
      activeId = created[0].id;
      selectedStep = Math.max(0, created[0].events.findIndex((event) => event.on));
    }
    refreshRackViews();
    return created.map((lane) => lane.id);
  };
})();
