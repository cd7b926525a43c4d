// The loudness panel: reference profile, custom target, master trim and the meter figures. The page
// measures nothing: the engine link writes the engine's output peak into the peak figure, and the trim
// travels in the song document, which the engine applies to its output. The controls are the only
// store of these settings; the song document reads them back from here.
"use strict";

// In selector order. `target` is in LUFS (null: the profile only watches peaks), `peak` in dBFS.
const LOUDNESS_PROFILES = {
  spotify: {
    name: "Spotify Normal",
    label: "Spotify · Normal",
    target: -14,
    peak: -1,
    description:
      "Normalización publicada a −14 LUFS; master recomendado por debajo de −1 dBTP (o −2 dBTP en masters más fuertes).",
  },
  youtube: {
    name: "YouTube",
    label: "YouTube · Orientativo",
    target: -14,
    peak: -1,
    description:
      "Referencia de trabajo aproximadamente −14 LUFS. YouTube no fija este valor como requisito oficial de entrega.",
  },
  apple: {
    name: "Apple Music",
    label: "Apple Music · Orientativo",
    target: -16,
    peak: -1,
    description:
      "Referencia aproximada de −16 LUFS usada por ingenieros; Apple no establece un objetivo público único de LUFS.",
  },
  amazon: {
    name: "Amazon Music",
    label: "Amazon Music · Orientativo",
    target: -14,
    peak: -1,
    description: "Referencia de trabajo aproximadamente −14 LUFS; no es una especificación de entrega publicada.",
  },
  social: {
    name: "Instagram / TikTok",
    label: "Instagram / TikTok · Pico",
    target: null,
    peak: -1,
    description: "No hay objetivo LUFS público único. Este perfil solo advierte sobre picos de muestra altos.",
  },
  custom: {
    name: "Personalizado",
    label: "Personalizado",
    target: -14,
    peak: -1,
    description: "Referencia elegida por ti, no certificación de plataforma.",
  },
};

const LOUDNESS_FIGURE_IDS = ["lufsShort", "lufsMomentary", "lufsIntegrated", "peakValue", "peakMaximum"];

function isLoudnessProfile(key) {
  return typeof key === "string" && Object.hasOwn(LOUDNESS_PROFILES, key);
}

// The custom target as the song uses it: 0, empty or not a number mean the usual -14.
function customTargetValue(value) {
  return clamp(nonZeroOr(value, -14), -24, -8);
}

function masterTrimValue(value) {
  return clamp(numberOr(value, 0), -24, 12);
}

function currentTarget() {
  const select = E("loudnessProfile");
  const key = select && isLoudnessProfile(select.value) ? select.value : "spotify";
  const profile = Object.assign({ key }, LOUDNESS_PROFILES[key]);
  if (key === "custom") {
    const field = E("customTarget");
    profile.target = customTargetValue(field ? field.value : -14);
  }
  return profile;
}

// The "mastering" member of the song document.
function masteringFromControls() {
  const trim = E("masterTrim");
  const target = E("customTarget");
  return {
    profile: currentTarget().key,
    trim: masterTrimValue(trim ? trim.value : 0),
    customTarget: customTargetValue(target ? target.value : -14),
  };
}

// A document's "mastering" member into the controls (document loads and empty-rack installs).
function applyMastering(raw) {
  const mastering = isObject(raw) ? raw : {};
  const select = E("loudnessProfile");
  if (select) select.value = isLoudnessProfile(mastering.profile) ? mastering.profile : "spotify";
  const target = E("customTarget");
  // A target half typed into its field ("-1" on the way to "-12") is not a target yet: a song installed meanwhile
  // (a section switch) leaves it as typed, and the next send takes the finished value.
  const typing = target === document.activeElement && target.value !== String(customTargetValue(target.value));
  if (target && !typing) target.value = String(customTargetValue(mastering.customTarget));
  const trim = E("masterTrim");
  if (trim) trim.value = String(masterTrimValue(mastering.trim));
  applyMasterTrim();
  resetLoudnessState();
  renderLoudnessProfile();
}

function renderLoudnessProfile() {
  const profile = currentTarget();
  const field = E("customTargetField");
  if (field) field.hidden = profile.key !== "custom";
  setText(
    "loudnessDescription",
    profile.description +
      (profile.target === null ? "" : " Objetivo visual: " + profile.target + " LUFS · margen orientativo ±1,5 LU.")
  );
  renderLoudness();
}

function renderLoudnessState() {
  const box = E("loudnessState");
  if (!box) return;
  box.className = "loudnessState levelNeutral";
  box.textContent = !playing
    ? "▶ Reproduce el patrón para comenzar a medir"
    : midiOnly
      ? "MODO SOLO MIDI · No hay audio interno que medir"
      : "Midiendo… esperando una señal suficiente";
}

function renderLoudness() {
  renderLoudnessState();
  // The scale spans 24 LU around the target; with nothing measured its cursor rests at the left end.
  const scale = E("loudnessScale");
  if (scale) scale.style.opacity = currentTarget().target === null ? "0.25" : "1";
  const cursor = E("loudnessCursor");
  if (cursor) cursor.style.left = "0%";
  for (const id of LOUDNESS_FIGURE_IDS) setText(id, "—");
  const stage = E("stageLevel");
  if (stage) {
    stage.textContent = "Sin lectura";
    stage.className = "levelNeutral";
  }
}

function applyMasterTrim() {
  const slider = E("masterTrim");
  const value = masterTrimValue(slider ? slider.value : 0);
  setText("masterTrimValue", (value > 0 ? "+" : "") + value.toFixed(1) + " dB");
}

// There is no measurement to clear in this build; the panel goes back to its empty reading.
function resetLoudnessState() {
  renderLoudness();
}

function bindLoudnessControls() {
  const select = E("loudnessProfile");
  select.onchange = () => {
    if (!isLoudnessProfile(select.value)) select.value = "spotify";
    renderLoudnessProfile();
  };
  const target = E("customTarget");
  target.oninput = () => renderLoudnessProfile();
  target.onchange = () => renderLoudnessProfile();
  E("masterTrim").oninput = () => applyMasterTrim();
  E("loudnessReset").onclick = () => {
    resetLoudnessState();
    toast("Lectura LUFS reiniciada: mide la canción o bucle desde el principio");
  };
}

bindLoudnessControls();
