// The lane bank: a card per lane with its mini wheel and buttons, tabs per instrument, wheel navigation,
// and opening a lane as the wheel being edited.
"use strict";

function audible(lane) {
  const soloed = lanes.some((other) => other.solo);
  return !lane.mute && (!soloed || lane.solo);
}

// Instruments of the rack in order of first appearance, each with its lane count and first lane.
function rackInstruments() {
  const found = new Map();
  for (const lane of lanes) {
    const entry = found.get(lane.inst);
    if (entry) entry.count += 1;
    else found.set(lane.inst, { inst: lane.inst, count: 1, first: lane });
  }
  return [...found.values()];
}

function miniWheel(lane) {
  const svg = svgElement("svg", { viewBox: "0 0 54 54", width: 54, height: 54, class: "miniWheel", "aria-hidden": "true" });
  svg.appendChild(svgElement("circle", { cx: 27, cy: 27, r: 22, class: "mini-disc" }));
  const points = [];
  const dots = [];
  for (let i = 0; i < 16; i++) {
    const event = lane.events[i];
    const angle = ((-90 + 22.5 * i) * Math.PI) / 180;
    const x = (27 + 22 * Math.cos(angle)).toFixed(2);
    const y = (27 + 22 * Math.sin(angle)).toFixed(2);
    const on = !!(event && event.on);
    if (on) points.push(x + "," + y);
    dots.push(svgElement("circle", { cx: x, cy: y, r: on ? 3 : 1.6, class: "mini-step" + (on ? " on" : "") }));
  }
  if (points.length > 1) svg.appendChild(svgElement("polygon", { points: points.join(" "), class: "mini-pattern" }));
  svg.append(...dots);
  const hand = svgElement("line", { x1: 27, y1: 27, x2: 27, y2: 7, class: "sweep" });
  hand.style.transformOrigin = "27px 27px";
  hand.style.transform = "rotate(" + (displayStep * 360) / stepCount + "deg)";
  svg.appendChild(hand);
  return svg;
}

function laneButton(text, className, attribute, lane, title) {
  const button = htmlElement("button", className, text);
  button.type = "button";
  button.dataset[attribute] = String(lane.id);
  if (title) button.title = title;
  return button;
}

function laneCard(lane, position, soloed) {
  const info = instrumentOf(lane.inst);
  const open = lane.id === activeId;
  const hears = audible(lane);
  const card = htmlElement("div", "laneCard");
  card.classList.toggle("active", open);
  card.classList.toggle("muted", lane.mute);
  card.classList.toggle("silent", !hears);
  card.classList.toggle("playing", playing && hears);
  card.dataset.laneId = String(lane.id);
  card.tabIndex = 0;
  card.setAttribute("role", "button");
  card.setAttribute("aria-label", "Abrir rueda " + info.name + " " + lane.genre);

  const state = lane.mute ? "APAGADA" : !hears && soloed ? "EN SOLO DE OTRA" : playing ? "SONANDO" : "LISTA";
  const tools = htmlElement("div", "laneTools");
  tools.append(
    laneButton(lane.mute ? "🔇 Apagada" : "🔊 Sonando", "laneSound" + (lane.mute ? "" : " active"), "sound", lane),
    laneButton("S", "laneSolo" + (lane.solo ? " active" : ""), "solo", lane, "Solo"),
    laneButton("↗", "laneOpen", "open", lane, "Abrir rueda"),
    laneButton("×", "laneRemove", "remove", lane, "Eliminar rueda")
  );
  card.append(
    miniWheel(lane),
    htmlElement("strong", "laneName", info.icon + " " + info.name),
    htmlElement("span", "laneStyle", lane.genre + " · rueda " + position),
    htmlElement("span", "laneSampleTag", lane.sampleName ? "♪ " + lane.sampleName : ""),
    htmlElement("span", "laneState", state + (open ? " · ABIERTA" : " · RECOGIDA")),
    tools
  );
  return card;
}

function renderLanes() {
  const total = lanes.length;
  const hearing = lanes.filter(audible).length;
  setText("laneCount", "(" + total + ")");
  setText("laneLive", playing ? "● Reproduciendo " + hearing + " de " + total + " juntas" : "▶ " + hearing + " de " + total + " listas para sonar");
  const position = lanes.findIndex((lane) => lane.id === activeId) + 1;
  setText("wheelPosition", position + " / " + total);
  const kinds = rackInstruments();
  for (const [id, disabled] of [
    ["wheelPrev", total < 2],
    ["wheelNext", total < 2],
    ["instrumentPrev", kinds.length < 2],
    ["instrumentNext", kinds.length < 2],
  ]) {
    const button = E(id);
    if (button) button.disabled = disabled;
  }

  const tabs = E("laneTabs");
  if (tabs) {
    const open = active();
    tabs.replaceChildren(
      ...kinds.map((kind) => {
        const info = instrumentOf(kind.inst);
        const tab = htmlElement("button", "laneTab" + (open && open.inst === kind.inst ? " active" : ""), info.icon + " " + info.name + " " + kind.count);
        tab.type = "button";
        tab.dataset.inst = kind.inst;
        return tab;
      })
    );
  }

  const bank = E("lanes");
  if (bank) {
    const soloed = lanes.some((lane) => lane.solo);
    for (const hand of bank.querySelectorAll(".sweep")) forgetSight(hand);
    if (total === 0) bank.replaceChildren(htmlElement("p", "muted laneEmpty", "Elige un patrón para comenzar."));
    else bank.replaceChildren(...lanes.map((lane, index) => laneCard(lane, index + 1, soloed)));
    for (const hand of bank.querySelectorAll(".sweep")) watchSight(hand, turnSweepHand);
  }
  renderRackMixer();
}

// Only the hands in sight turn (the bank scrolls, and the page around it); a hand turns to the step as it comes
// into sight.
function turnSweepHands() {
  for (const hand of document.querySelectorAll("#lanes .sweep")) if (inSight(hand)) turnSweepHand(hand);
}

function turnSweepHand(hand) {
  hand.style.transform = "rotate(" + (displayStep * 360) / stepCount + "deg)";
}

function focusWheelCard(id) {
  requestAnimationFrame(() => {
    const card = document.querySelector('#lanes .laneCard[data-lane-id="' + Number(id) + '"]');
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

function navigateWheel(direction) {
  const index = lanes.findIndex((lane) => lane.id === activeId);
  if (index < 0 || lanes.length === 0) return;
  const next = (index + direction + lanes.length) % lanes.length;
  selectWheel(lanes[next].id);
}

function navigateInstrument(direction) {
  const kinds = rackInstruments();
  if (kinds.length < 2) return;
  const lane = active();
  const index = lane ? kinds.findIndex((kind) => kind.inst === lane.inst) : -1;
  const next = index < 0 ? 0 : (index + direction + kinds.length) % kinds.length;
  selectWheel(kinds[next].first.id);
}

function toggleLaneMute(id) {
  const lane = lanes.find((item) => item.id === id);
  if (!lane) return;
  lane.mute = !lane.mute;
  renderLanes();
  renderInspector();
  renderScenes();
}

function toggleLaneSolo(id) {
  const lane = lanes.find((item) => item.id === id);
  if (!lane) return;
  lane.solo = !lane.solo;
  renderLanes();
  renderInspector();
}

function bindLaneBank() {
  const bank = E("lanes");
  bank.onclick = (event) => {
    const button = event.target.closest("button");
    if (button && button.dataset.remove) return removeRackLane(Number(button.dataset.remove));
    if (button && button.dataset.sound) return toggleLaneMute(Number(button.dataset.sound));
    if (button && button.dataset.solo) return toggleLaneSolo(Number(button.dataset.solo));
    if (button && button.dataset.open) {
      selectWheel(Number(button.dataset.open));
      const editor = E("wheelEditor");
      if (editor && editor.scrollIntoView) editor.scrollIntoView({ behavior: "smooth", block: "start" });
      return;
    }
    const card = event.target.closest("[data-lane-id]");
    if (card) selectWheel(Number(card.dataset.laneId));
  };
  bank.onkeydown = (event) => {
    if (event.key !== "Enter" || !event.target.matches || !event.target.matches(".laneCard")) return;
    event.preventDefault();
    selectWheel(Number(event.target.dataset.laneId));
  };
  E("laneTabs").onclick = (event) => {
    const tab = event.target.closest("[data-inst]");
    const lane = tab && lanes.find((item) => item.inst === tab.dataset.inst);
    if (lane) selectWheel(lane.id);
  };
  E("wheelPrev").onclick = () => navigateWheel(-1);
  E("wheelNext").onclick = () => navigateWheel(1);
  E("instrumentPrev").onclick = () => navigateInstrument(-1);
  E("instrumentNext").onclick = () => navigateInstrument(1);
}

bindLaneBank();
