// The open lane's processing (three-band EQ, compressor, bus and effect sends) and its routing (internal
// sound or MIDI, channel, note, note length, own sample). Both sections only edit the lane record; the
// engine link sends the song after each change, and the engine does all processing and MIDI output.
"use strict";

// Slider id, lane section, field.
const PROCESSING_SLIDERS = [
  ["eqLow", "eq", "low"],
  ["eqMid", "eq", "mid"],
  ["eqMidFreq", "eq", "midFreq"],
  ["eqHigh", "eq", "high"],
  ["compThreshold", "comp", "threshold"],
  ["compRatio", "comp", "ratio"],
  ["compAttack", "comp", "attack"],
  ["compRelease", "comp", "release"],
  ["compMakeup", "comp", "makeup"],
];

const PROCESSING_SENDS = [
  ["laneSendRev", "sendRev"],
  ["laneSendDelay", "sendDelay"],
];

function renderSwitch(id, name, on) {
  const button = E(id);
  if (!button) return;
  button.textContent = name + (on ? " · ON" : " · OFF");
  button.classList.toggle("active", on);
  button.setAttribute("aria-pressed", String(on));
}

const SECTION_CLEANERS = { eq: cleanEQ, comp: cleanComp };

// The lane's EQ or compressor record, cleaned in place: missing or invalid values take their defaults
// and every value is brought into range (a lane may come from an old song, a scene or another script).
function laneSection(lane, section) {
  const clean = SECTION_CLEANERS[section](lane[section]);
  if (isObject(lane[section])) Object.assign(lane[section], clean);
  else lane[section] = clean;
  return lane[section];
}

function renderProcessorInspector() {
  const lane = active();
  if (!lane) return;
  laneSection(lane, "eq");
  laneSection(lane, "comp");

  const info = E("processingInfo");
  if (info) {
    info.replaceChildren(
      document.createTextNode(instrumentOf(lane.inst).name + " · "),
      htmlElement("strong", "", lane.genre),
      document.createTextNode(
        " · EQ → compresor → volumen/pan → bus. Cambiar de rueda cambia estos controles, sin afectar a las demás."
      )
    );
  }
  for (const [id, section, field] of PROCESSING_SLIDERS) {
    setControlValue(id, lane[section][field]);
    setText(id + "Value", laneValueText(section + "." + field, lane[section][field]));
  }
  renderSwitch("eqEnabled", "EQ", lane.eq.enabled);
  renderSwitch("compEnabled", "COMP", lane.comp.enabled);
  setText("compReduction", "—");
  setControlValue("laneBus", lane.audioBus);
  for (const [id, field] of PROCESSING_SENDS) {
    setControlValue(id, lane[field]);
    setText(id + "Value", laneValueText(field, lane[field]));
  }
}

function midiChannelText(channel) {
  return "Canal " + channel + (channel === 10 ? " · GM percusión" : "");
}

function renderRoutingInspector() {
  const lane = active();
  if (!lane) return;
  setControlValue("laneRoute", ROUTES.includes(lane.route) ? lane.route : "internal");
  renderMidiOutputs();
  setControlValue("laneMidiChannel", lane.midiChannel || 10);
  setControlValue("laneMidiNote", Number.isFinite(lane.midiNote) ? lane.midiNote : instrumentOf(lane.inst).note);
  const noteMap = E("laneArtNoteMap");
  if (noteMap) noteMap.checked = !!lane.artNoteMap;
  const gate = lane.gate || 95;
  setControlValue("laneGate", gate);
  setText("laneGateValue", laneValueText("gate", gate));
  setText("laneSampleName", lane.sampleName ? "✓ " + lane.sampleName : "Sin muestra externa (se usa sonido de serie)");
}

function resetLaneProcessing() {
  const lane = active();
  if (!lane) return;
  lane.eq = defaultEQ(lane.inst);
  lane.comp = defaultComp(lane.inst);
  lane.audioBus = defaultAudioBus(lane.inst);
  lane.sendRev = 55;
  lane.sendDelay = 35;
  renderProcessorInspector();
  renderRackMixer();
  toast("EQ, compresor y envíos reiniciados solo para " + instrumentOf(lane.inst).name);
}

function removeLaneSample() {
  const lane = active();
  if (lane) {
    delete lane.sampleBankId;
    delete lane.sampleName;
    renderRoutingInspector();
    if (typeof window.tembrelPremiumRefresh === "function") window.tembrelPremiumRefresh();
  }
  toast("Muestra quitada de esta rueda");
}

function fillMidiChannels() {
  const select = E("laneMidiChannel");
  if (!select) return;
  const options = [];
  for (let channel = 1; channel <= 16; channel++) {
    const option = document.createElement("option");
    option.value = String(channel);
    option.textContent = midiChannelText(channel);
    options.push(option);
  }
  select.replaceChildren(...options);
}

// Binds a control of the open lane: the handler runs only while a lane is open.
function onLaneControl(id, type, handler) {
  const control = E(id);
  if (!control) return;
  control.addEventListener(type, () => {
    const lane = active();
    if (lane) handler(lane, control);
  });
}

function bindLaneProcessing() {
  for (const [id, section, field] of PROCESSING_SLIDERS) {
    onLaneControl(id, "input", (lane, slider) => {
      laneSection(lane, section)[field] = Number(slider.value);
      renderProcessorInspector();
    });
  }
  for (const [id, section] of [
    ["eqEnabled", "eq"],
    ["compEnabled", "comp"],
  ]) {
    onLaneControl(id, "click", (lane) => {
      const record = laneSection(lane, section);
      record.enabled = !record.enabled;
      renderProcessorInspector();
      renderRackMixer();
    });
  }
  onLaneControl("laneBus", "change", (lane, select) => {
    if (AUDIO_BUSES.includes(select.value)) lane.audioBus = select.value;
    renderRackMixer();
  });
  for (const [id, field] of PROCESSING_SENDS) {
    onLaneControl(id, "input", (lane, slider) => {
      lane[field] = clamp(numberOr(slider.value, lane[field]), 0, 100);
      renderProcessorInspector();
    });
  }
  E("resetProcessing").onclick = () => resetLaneProcessing();

  onLaneControl("laneRoute", "change", (lane, select) => {
    if (!ROUTES.includes(select.value)) return;
    lane.route = select.value;
    toast("Ruta actualizada para esta rueda");
    renderLanes();
  });
  onLaneControl("laneMidiOut", "change", (lane, select) => {
    lane.midiOut = select.value;
    toast("Destino MIDI de esta rueda actualizado");
  });
  onLaneControl("laneMidiChannel", "change", (lane, select) => {
    lane.midiChannel = clamp(Math.round(nonZeroOr(select.value, 10)), 1, 16);
  });
  onLaneControl("laneMidiNote", "change", (lane, field) => {
    lane.midiNote = clamp(Math.round(numberOr(field.value, 0)), 0, 127);
    renderRoutingInspector();
  });
  onLaneControl("laneArtNoteMap", "change", (lane, box) => {
    lane.artNoteMap = box.checked;
  });
  onLaneControl("laneGate", "input", (lane, slider) => {
    lane.gate = clamp(Math.round(nonZeroOr(slider.value, 95)), 30, 600);
    setText("laneGateValue", laneValueText("gate", lane.gate));
  });
  E("laneSampleClear").onclick = () => removeLaneSample();
}

fillMidiChannels();
bindLaneProcessing();
