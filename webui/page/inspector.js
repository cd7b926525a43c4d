// The inspector: the selected step of the open wheel (velocity, timing offset, articulation, on/off) and
// the open lane's volume, pan, mute and solo. The routing and processing sections (lane_processing.js)
// follow it.
"use strict";

function panText(pan) {
  const amount = laneValueNumber(Math.abs(Number(pan) || 0));
  if (amount === "0") return "Centro";
  return (pan < 0 ? "Izq. " : "Dcha. ") + amount + "%";
}

function setControlValue(id, value) {
  const control = E(id);
  if (control) control.value = String(value);
}

function renderInspector() {
  const lane = active();
  const event = chosen();
  setText("inspectorStep", lane ? twoDigits(selectedStep + 1) : "—");
  if (lane && event) {
    setControlValue("stepVel", event.vel);
    setText("stepVelValue", event.vel);
    setControlValue("stepOffset", event.offset);
    setText("stepOffsetValue", signedMs(event.offset));
    const art = E("stepArt");
    if (art) {
      const names = instrumentOf(lane.inst).articulations;
      if (art.dataset.inst !== lane.inst) {
        art.replaceChildren(
          ...names.map((name, index) => {
            const option = document.createElement("option");
            option.value = String(index);
            option.textContent = name;
            return option;
          })
        );
        art.dataset.inst = lane.inst;
      }
      art.value = String(event.art);
    }
    const hit = E("stepOn");
    if (hit) {
      hit.textContent = event.on ? "× Apagar este golpe" : "＋ Encender este golpe";
      hit.classList.toggle("active", event.on);
    }
  }
  if (lane) {
    setControlValue("laneVolume", lane.volume);
    setText("laneVolumeValue", laneValueText("volume", lane.volume));
    setControlValue("lanePan", lane.pan);
    setText("lanePanValue", panText(lane.pan));
    const mute = E("laneMute");
    if (mute) {
      mute.textContent = lane.mute ? "M · Silenciado" : "M · Silenciar";
      mute.classList.toggle("active", lane.mute);
    }
    const solo = E("laneSolo");
    if (solo) {
      solo.textContent = lane.solo ? "S · Activado" : "S · Solo";
      solo.classList.toggle("active", lane.solo);
    }
  }
  renderRoutingInspector();
  renderProcessorInspector();
}

// Each move of the slider runs the action with its value and redraws the inspector; the step sliders
// also redraw the wheel.
function bindSlider(id, action) {
  const slider = E(id);
  if (!slider) return;
  slider.addEventListener("input", () => {
    if (!active()) return;
    action(Number(slider.value));
    renderInspector();
    if (id === "stepVel" || id === "stepOffset") {
      tembrelSVG();
      renderSteps();
    }
  });
}

function bindInspector() {
  bindSlider("stepVel", (value) => {
    const event = chosen();
    if (!event) return;
    event.vel = clamp(Math.round(value), 1, 127);
    event.on = true;
  });
  bindSlider("stepOffset", (value) => {
    const event = chosen();
    if (!event) return;
    event.offset = clamp(Math.round(value), -80, 80);
    event.on = true;
  });
  bindSlider("laneVolume", (value) => {
    active().volume = clamp(value, 0, 100);
    renderRackMixer();
  });
  bindSlider("lanePan", (value) => {
    active().pan = clamp(value, -100, 100);
  });
  E("stepArt").onchange = (change) => {
    const event = chosen();
    if (!event) return;
    event.art = clamp(Math.round(Number(change.target.value)) || 0, 0, 3);
    event.on = true;
    render();
  };
  E("stepOn").onclick = () => {
    const event = chosen();
    if (!event) return;
    event.on = !event.on;
    render();
  };
  E("laneMute").onclick = () => {
    const lane = active();
    if (!lane) return;
    lane.mute = !lane.mute;
    render();
  };
  E("laneSolo").onclick = () => {
    const lane = active();
    if (!lane) return;
    lane.solo = !lane.solo;
    render();
  };
}

bindInspector();
