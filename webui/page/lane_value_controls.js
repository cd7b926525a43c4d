// The range, step and read-out of every value of a lane that a control edits. The full editor's inspector,
// the mixer strips and the workspace's dials, sliders and effect panels all take them from here, so one
// value reads the same in every view and one nudge of any of its controls moves it by the same amount:
// the finest step any view offered, since the engine keeps whatever value it is sent.
"use strict";

// Lane value (a lane field, "section.field", or a step field) → range, step and unit of its read-out.
const LANE_VALUE_CONTROLS = {
  volume: { min: 0, max: 100, step: 1, unit: "%" },
  pan: { min: -100, max: 100, step: 1, unit: "" },
  "eq.low": { min: -18, max: 18, step: 0.5, unit: " dB" },
  "eq.mid": { min: -18, max: 18, step: 0.5, unit: " dB" },
  "eq.midFreq": { min: 200, max: 4500, step: 25, unit: " Hz" },
  "eq.high": { min: -18, max: 18, step: 0.5, unit: " dB" },
  "comp.threshold": { min: -45, max: 0, step: 1, unit: " dB" },
  "comp.ratio": { min: 1, max: 12, step: 0.5, unit: ":1" },
  "comp.attack": { min: 1, max: 100, step: 1, unit: " ms" },
  "comp.release": { min: 25, max: 500, step: 5, unit: " ms" },
  "comp.makeup": { min: -12, max: 12, step: 0.5, unit: " dB" },
  sendRev: { min: 0, max: 100, step: 1, unit: "%" },
  sendDelay: { min: 0, max: 100, step: 1, unit: "%" },
  gate: { min: 30, max: 600, step: 5, unit: " ms" },
  "step.vel": { min: 1, max: 127, step: 1, unit: "" },
  "step.offset": { min: -80, max: 80, step: 1, unit: " ms" },
};

function laneValueControl(key) {
  const control = LANE_VALUE_CONTROLS[key];
  if (!control) throw new Error("Valor de rueda desconocido: " + key);
  return control;
}

// The value itself, as a number: never rounded to a coarser grid than the finest step, and free of the
// float noise a value may carry from a file (69.99999 reads 70).
function laneValueNumber(value) {
  const number = Number(value);
  if (!Number.isFinite(number)) return "0";
  return String(Math.round(number * 100) / 100 || 0);
}

// The value and its unit: "2.5 dB", "3:1", "80%".
function laneValueText(key, value) {
  return laneValueNumber(value) + laneValueControl(key).unit;
}

// Range and step of a slider from the table; its value is set afterwards, so the browser does not clamp
// it to a range the slider did not have yet.
function setLaneValueRange(slider, key) {
  const { min, max, step } = laneValueControl(key);
  slider.min = String(min);
  slider.max = String(max);
  slider.step = String(step);
}

// The full editor's sliders name their lane value in "data-lane-value".
for (const slider of document.querySelectorAll("input[data-lane-value]")) setLaneValueRange(slider, slider.dataset.laneValue);
