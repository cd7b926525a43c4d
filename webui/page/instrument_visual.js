// The aerial drawing of the open wheel's instrument (or its pair or kit), with a ring of the lane's steps
// laid over the piece being edited.
"use strict";

const VISUAL_HINT = "La rueda corre encima del instrumento activo y resalta el paso que va sonando.";
const VISUAL_DEFAULT_TITLE = "Instrumento · vista aérea";

const VISUAL_TITLES = {
  congalow: "Congas · rueda sobre la conga grave",
  congahigh: "Congas · rueda sobre la conga aguda",
  bongolow: "Bongós · rueda sobre la hembra",
  bongohigh: "Bongós · rueda sobre el macho",
  timbaleow: "Timbales · rueda sobre el grave",
  timbalhigh: "Timbales · rueda sobre el agudo",
  kick: "Drum kit · rueda sobre el bombo",
  snare: "Drum kit · rueda sobre la caja",
  hihat: "Drum kit · rueda sobre el charles",
  tom: "Drum kit · rueda sobre el tom",
  tambora: "Merengue · tambora dominicana",
  guira: "Merengue / Bachata · güira",
  guacharaca: "Cumbia / Vallenato · guacharaca",
  shaker: "Percusión menor · shaker",
  cowbell: "Percusión menor · cencerro",
  clave: "Percusión menor · claves",
};

// Where the ring of steps lies for each instrument: centre and radius in the 440 x 440 drawing.
const VISUAL_RINGS = {
  congalow: [150, 238, 96],
  congahigh: [295, 222, 84],
  bongolow: [180, 230, 74],
  bongohigh: [270, 220, 74],
  timbaleow: [168, 225, 84],
  timbalhigh: [272, 216, 84],
  kick: [220, 284, 102],
  snare: [220, 162, 60],
  hihat: [128, 146, 60],
  tom: [312, 260, 60],
  tambora: [220, 224, 104],
  guira: [220, 212, 126],
  guacharaca: [220, 212, 126],
  shaker: [220, 225, 132],
  cowbell: [220, 220, 128],
  clave: [220, 224, 128],
};

function visualTitle(inst) {
  return Object.hasOwn(VISUAL_TITLES, inst) ? VISUAL_TITLES[inst] : VISUAL_DEFAULT_TITLE;
}

function visualRing(inst) {
  const [x, y, r] = Object.hasOwn(VISUAL_RINGS, inst) ? VISUAL_RINGS[inst] : [220, 220, 120];
  return { x, y, r };
}

function visualLabel(svg, x, y, text) {
  const label = svgElement("text", { x, y, "text-anchor": "middle", class: "visual-label" });
  label.textContent = text;
  svg.appendChild(label);
}

// A drum head seen from above: shell, head and a few tension rods.
function drumFromAbove(svg, piece, cx, cy, r, open) {
  const group = svgElement("g", { "data-piece": piece, class: "visual-piece" + (piece === open ? " active" : "") });
  group.append(
    svgElement("circle", { cx, cy, r, class: "visual-shell" }),
    svgElement("circle", { cx, cy, r: r * 0.86, class: "visual-head" })
  );
  for (let k = 0; k < 8; k++) {
    const a = (Math.PI * 2 * k) / 8;
    group.appendChild(svgElement("circle", { cx: fixed(cx + r * 0.94 * Math.cos(a)), cy: fixed(cy + r * 0.94 * Math.sin(a)), r: 2.4, class: "visual-rod" }));
  }
  svg.appendChild(group);
  return group;
}

function cymbalFromAbove(svg, piece, cx, cy, r) {
  const group = svgElement("g", { "data-piece": piece, class: "visual-piece visual-cymbal" });
  group.append(
    svgElement("circle", { cx, cy, r, class: "visual-metal" }),
    svgElement("circle", { cx, cy, r: r * 0.55, class: "visual-metal-groove" }),
    svgElement("circle", { cx, cy, r: r * 0.16, class: "visual-bell" })
  );
  svg.appendChild(group);
}

function pieceGroup(piece, open) {
  return svgElement("g", { "data-piece": piece, class: "visual-piece" + (piece === open ? " active" : "") });
}

function drawCongas(svg, open) {
  drumFromAbove(svg, "congalow", 150, 238, 84, open);
  drumFromAbove(svg, "congahigh", 295, 222, 72, open);
  visualLabel(svg, 150, 352, "CONGA GRAVE");
  visualLabel(svg, 295, 324, "CONGA AGUDA");
}

function drawBongos(svg, open) {
  svg.appendChild(svgElement("rect", { x: 200, y: 214, width: 50, height: 24, rx: 6, class: "visual-wood" }));
  drumFromAbove(svg, "bongolow", 180, 230, 62, open);
  drumFromAbove(svg, "bongohigh", 270, 220, 50, open);
  visualLabel(svg, 180, 322, "HEMBRA");
  visualLabel(svg, 270, 300, "MACHO");
}

function drawTimbales(svg, open) {
  const block = pieceGroup("block", open);
  block.appendChild(svgElement("rect", { x: 196, y: 96, width: 48, height: 30, rx: 5, class: "visual-wood" }));
  svg.appendChild(block);
  drumFromAbove(svg, "timbaleow", 168, 225, 74, open);
  drumFromAbove(svg, "timbalhigh", 272, 216, 66, open);
  visualLabel(svg, 168, 328, "TIMBAL GRAVE");
  visualLabel(svg, 272, 318, "TIMBAL AGUDO");
}

function drawKit(svg, open) {
  cymbalFromAbove(svg, "crash", 96, 300, 56);
  cymbalFromAbove(svg, "ride", 346, 128, 54);
  const kick = pieceGroup("kick", open);
  kick.append(
    svgElement("rect", { x: 150, y: 224, width: 140, height: 124, rx: 18, class: "visual-shell" }),
    svgElement("rect", { x: 160, y: 236, width: 120, height: 100, rx: 12, class: "visual-head" })
  );
  svg.appendChild(kick);
  drumFromAbove(svg, "snare", 220, 162, 50, open);
  drumFromAbove(svg, "tom", 312, 260, 46, open);
  const hihat = pieceGroup("hihat", open);
  hihat.append(
    svgElement("circle", { cx: 128, cy: 146, r: 50, class: "visual-metal" }),
    svgElement("circle", { cx: 128, cy: 146, r: 9, class: "visual-bell" })
  );
  svg.appendChild(hihat);
  visualLabel(svg, 220, 368, "KICK");
  visualLabel(svg, 220, 100, "SNARE");
  visualLabel(svg, 128, 84, "HH");
  visualLabel(svg, 312, 322, "TOM");
}

function drawTambora(svg, open) {
  const drum = pieceGroup("tambora", open);
  drum.append(
    svgElement("rect", { x: 110, y: 150, width: 220, height: 148, rx: 30, class: "visual-shell" }),
    svgElement("ellipse", { cx: 220, cy: 224, rx: 96, ry: 62, class: "visual-head" }),
    svgElement("path", { d: "M 300 120 L 372 70", class: "visual-stick" })
  );
  svg.appendChild(drum);
  visualLabel(svg, 220, 348, "TAMBORA DOMINICANA");
}

function drawScraper(svg, inst, open) {
  const scraper = pieceGroup(inst, open);
  scraper.appendChild(svgElement("rect", { x: 170, y: 110, width: 100, height: 204, rx: 40, class: inst === "guira" ? "visual-metal" : "visual-wood" }));
  for (let y = 126; y < 300; y += 10) scraper.appendChild(svgElement("path", { d: "M 180 " + y + " L 260 " + y, class: "visual-groove" }));
  scraper.appendChild(svgElement("path", { d: "M 300 150 L 352 300", class: "visual-stick" }));
  svg.appendChild(scraper);
  visualLabel(svg, 220, 362, inst === "guira" ? "GÜIRA" : "GUACHARACA / GÜIRO");
}

function drawShaker(svg, open) {
  const shaker = pieceGroup("shaker", open);
  shaker.append(
    svgElement("rect", { x: 180, y: 130, width: 80, height: 190, rx: 40, class: "visual-shell" }),
    svgElement("path", { d: "M 190 170 L 250 170 M 190 280 L 250 280", class: "visual-groove" })
  );
  svg.appendChild(shaker);
  visualLabel(svg, 220, 372, "SHAKER / MARACAS");
}

function drawCowbell(svg, open) {
  const bell = pieceGroup("cowbell", open);
  bell.append(
    svgElement("path", { d: "M 180 150 L 260 150 L 290 300 L 150 300 Z", class: "visual-metal" }),
    svgElement("rect", { x: 205, y: 128, width: 30, height: 24, rx: 4, class: "visual-wood" })
  );
  svg.appendChild(bell);
  visualLabel(svg, 220, 372, "CENCERRO");
}

function drawClaves(svg, open) {
  const sticks = pieceGroup("clave", open);
  sticks.append(
    svgElement("rect", { x: 120, y: 190, width: 200, height: 26, rx: 13, transform: "rotate(-18 220 203)", class: "visual-wood" }),
    svgElement("rect", { x: 120, y: 236, width: 200, height: 26, rx: 13, transform: "rotate(14 220 249)", class: "visual-wood" })
  );
  svg.appendChild(sticks);
  visualLabel(svg, 220, 372, "CLAVES");
}

function drawOther(svg, inst, open) {
  const disc = pieceGroup(inst, open);
  disc.appendChild(svgElement("circle", { cx: 220, cy: 220, r: 88, class: "visual-shell" }));
  svg.appendChild(disc);
  const name = isInstrument(inst) ? instrumentOf(inst).name : "Instrumento";
  visualLabel(svg, 220, 225, name.toUpperCase());
}

function drawInstrumentPieces(svg, inst) {
  if (inst === "congalow" || inst === "congahigh") drawCongas(svg, inst);
  else if (inst === "bongolow" || inst === "bongohigh") drawBongos(svg, inst);
  else if (inst === "timbaleow" || inst === "timbalhigh") drawTimbales(svg, inst);
  else if (inst === "kick" || inst === "snare" || inst === "hihat" || inst === "tom") drawKit(svg, inst);
  else if (inst === "tambora") drawTambora(svg, inst);
  else if (inst === "guira" || inst === "guacharaca") drawScraper(svg, inst, inst);
  else if (inst === "shaker") drawShaker(svg, inst);
  else if (inst === "cowbell") drawCowbell(svg, inst);
  else if (inst === "clave") drawClaves(svg, inst);
  else drawOther(svg, inst, inst);
}

// The lane's steps around the piece: each at its offset-shifted angle, sounding steps larger and glowing.
function drawStepRing(svg, lane, ring) {
  const n = lane.events.length || stepCount;
  const group = svgElement("g", { class: "visual-ring", "data-cx": ring.x, "data-cy": ring.y, "data-r": ring.r });
  group.appendChild(svgElement("circle", { cx: ring.x, cy: ring.y, r: ring.r, class: "visual-ring-path" }));
  const dense = n === 32;
  for (let i = 0; i < n; i++) {
    const event = lane.events[i] || { on: false, offset: 0 };
    const angle = ((-90 + (360 * (i + offsetInSteps(event.offset))) / n) * Math.PI) / 180;
    const x = fixed(ring.x + ring.r * Math.cos(angle));
    const y = fixed(ring.y + ring.r * Math.sin(angle));
    const radius = event.on ? (dense ? 5 : 6.5) : dense ? 2.4 : 3;
    group.appendChild(svgElement("circle", { cx: x, cy: y, r: radius, class: "visual-step" + (event.on ? " on" : ""), "data-step": i }));
    if (playing && i === displayStep) group.appendChild(svgElement("circle", { cx: x, cy: y, r: radius + 6, class: "visual-now" }));
  }
  svg.appendChild(group);
}

// The playing position on the instrument drawing, moved without drawing it again.
function followInstrumentStep() {
  const ring = document.querySelector("#instrumentDrawing .visual-ring");
  if (!ring || !inSight(E("instrumentDrawing"))) return;
  let marker = ring.querySelector(".visual-now");
  const step = playing ? ring.querySelector('.visual-step[data-step="' + displayStep + '"]') : null;
  if (!step) {
    if (marker) marker.remove();
    return;
  }
  if (!marker) marker = svgElement("circle", { class: "visual-now" });
  marker.setAttribute("cx", step.getAttribute("cx"));
  marker.setAttribute("cy", step.getAttribute("cy"));
  marker.setAttribute("r", fixed(Number(step.getAttribute("r")) + 6));
  step.after(marker);
}

watchSight(E("instrumentDrawing"), () => followInstrumentStep());

function renderInstrumentVisual() {
  const holder = E("instrumentDrawing");
  // Only the full editor view shows it; the telemetry asks for it every 100 ms in either view.
  if (!holder || document.body.classList.contains("premium-mode")) return;
  const lane = active();
  setText("visualTitle", lane ? visualTitle(lane.inst) : VISUAL_DEFAULT_TITLE);
  setText("visualHint", VISUAL_HINT);
  if (!lane) {
    holder.replaceChildren();
    return;
  }
  const svg = svgElement("svg", { viewBox: "0 0 440 440", width: 440, height: 440, class: "instrumentVisual", role: "img", "aria-label": visualTitle(lane.inst) });
  svg.appendChild(svgElement("rect", { x: 0, y: 0, width: 440, height: 440, rx: 26, class: "visual-background" }));
  drawInstrumentPieces(svg, lane.inst);
  drawStepRing(svg, lane, visualRing(lane.inst));
  holder.replaceChildren(svg);
}
