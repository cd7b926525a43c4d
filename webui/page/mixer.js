// The multichannel mixer: one strip per lane with its bus, processing state, mute, solo and volume.
// It only edits the lane records; the engine link sends the song after each change.
"use strict";

const BUS_NAMES = { drums: "Bus Batería", perc: "Bus Percusión", master: "Master" };

function mixerStrip(lane) {
  const info = instrumentOf(lane.inst);
  const strip = htmlElement("div", "mixerStrip" + (lane.id === activeId ? " open" : ""));
  strip.dataset.laneId = String(lane.id);
  strip.tabIndex = 0;
  const onOff = (section) => (isObject(section) && section.enabled === false ? "OFF" : "ON");
  const mute = htmlElement("button", "stripMute" + (lane.mute ? " active" : ""), lane.mute ? "🔇" : "M");
  mute.type = "button";
  mute.dataset.stripAction = "mute";
  mute.setAttribute("aria-pressed", String(!!lane.mute));
  const solo = htmlElement("button", "stripSolo" + (lane.solo ? " active" : ""), "S");
  solo.type = "button";
  solo.dataset.stripAction = "solo";
  solo.setAttribute("aria-pressed", String(!!lane.solo));
  const volume = document.createElement("input");
  volume.type = "range";
  setLaneValueRange(volume, "volume");
  volume.value = String(lane.volume);
  volume.title = "Volumen de este canal";
  volume.setAttribute("aria-label", "Volumen de " + info.name);
  volume.dataset.stripAction = "volume";
  const buttons = htmlElement("div", "stripButtons");
  buttons.append(mute, solo);
  strip.append(
    htmlElement("strong", "stripName", info.icon + " " + info.name),
    htmlElement("span", "stripStyle", lane.genre + " · " + (BUS_NAMES[lane.audioBus] || BUS_NAMES.perc)),
    htmlElement("span", "stripProcessing", "EQ " + onOff(lane.eq) + " · COMP " + onOff(lane.comp)),
    buttons,
    volume
  );
  return strip;
}

function renderRackMixer() {
  const row = E("mixerStrips");
  if (row) replaceKeepingFocus(row, ...lanes.map(mixerStrip));
}

function stripLane(node) {
  const strip = node.closest("[data-lane-id]");
  return strip ? lanes.find((lane) => lane.id === Number(strip.dataset.laneId)) || null : null;
}

function toggleStripFlag(lane, flag) {
  lane[flag] = !lane[flag];
  renderLanes();
  renderInspector();
  if (flag === "mute") renderStage();
}

function bindMixerControls() {
  const row = E("mixerStrips");
  row.onclick = (event) => {
    const lane = stripLane(event.target);
    if (!lane) return;
    const action = event.target.closest("[data-strip-action]");
    if (!action) selectWheel(lane.id);
    else if (action.dataset.stripAction === "mute") toggleStripFlag(lane, "mute");
    else if (action.dataset.stripAction === "solo") toggleStripFlag(lane, "solo");
  };
  row.onkeydown = (event) => {
    if (event.key !== "Enter" || !event.target.classList.contains("mixerStrip")) return;
    const lane = stripLane(event.target);
    if (lane) selectWheel(lane.id);
  };
  row.oninput = (event) => {
    const lane = stripLane(event.target);
    if (!lane || event.target.dataset.stripAction !== "volume") return;
    lane.volume = clamp(numberOr(event.target.value, lane.volume), 0, 100);
    if (lane.id === activeId) renderInspector();
  };
  row.onchange = (event) => {
    if (event.target.dataset.stripAction === "volume") renderRackMixer();
  };
}

bindMixerControls();
