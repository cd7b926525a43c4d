// The open wheel: its drawing, pointer editing (drag to move a hit or shift its timing), swipes between
// wheels, the snap controls, the step bar and the wheel actions.
"use strict";

const WHEEL_CENTRE = 220;
const WHEEL_RADIUS = 156;
const DRAG_THRESHOLD_PX = 5;
const OFFSET_LIMIT_MS = 80;

let wheelDrag = null;
let wheelSwipe = null;
let wheelLastClick = null;
const DOUBLE_CLICK_MS = 500;

function twoDigits(n) {
  return String(n).padStart(2, "0");
}

function signedMs(value) {
  const rounded = Math.round(Number(value) || 0);
  return (rounded > 0 ? "+" : "") + rounded + " ms";
}

// Offset of a step in fractions of a step, at the tempo of the tempo field.
function offsetInSteps(offsetMs) {
  const tempo = nonZeroOr(committedBpm, 94);
  return (Number(offsetMs) || 0) / (60000 / tempo / 4);
}

function wheelPoint(position, n, radius) {
  const angle = ((-90 + (360 * position) / n) * Math.PI) / 180;
  return { x: WHEEL_CENTRE + radius * Math.cos(angle), y: WHEEL_CENTRE + radius * Math.sin(angle) };
}

function fixed(value) {
  return value.toFixed(2);
}

function wheelGradient(svg) {
  const defs = svgElement("defs");
  const gradient = svgElement("radialGradient", { id: "wheelDiscFill", cx: "50%", cy: "45%", r: "60%" });
  gradient.append(svgElement("stop", { offset: "0%", "stop-color": "#233953" }), svgElement("stop", { offset: "100%", "stop-color": "#0e192a" }));
  defs.appendChild(gradient);
  svg.appendChild(defs);
}

function tembrelSVG() {
  const holder = E("tembrel");
  if (!holder) return;
  const lane = active();
  const svg = svgElement("svg", { viewBox: "0 0 440 440", width: 440, height: 440, class: "wheel" });
  wheelGradient(svg);
  svg.appendChild(svgElement("circle", { cx: WHEEL_CENTRE, cy: WHEEL_CENTRE, r: 164, fill: "url(#wheelDiscFill)", stroke: "#f4c568", "stroke-width": 3, class: "wheel-disc" }));
  if (!lane) {
    const empty = svgElement("text", { x: 220, y: 212, "text-anchor": "middle", class: "wheel-hub-title" });
    empty.textContent = "RACK VACÍO";
    const hint = svgElement("text", { x: 220, y: 236, "text-anchor": "middle", class: "wheel-hub-meta" });
    hint.textContent = "Doble clic en la biblioteca";
    svg.append(empty, hint);
    holder.replaceChildren(svg);
    updateSnapControls();
    return;
  }
  const n = stepCount;
  const dense = n === 32;
  const events = lane.events;
  svg.appendChild(svgElement("circle", { cx: WHEEL_CENTRE, cy: WHEEL_CENTRE, r: 120, class: "wheel-inner" }));

  for (let i = 0; i < n; i++) {
    const inner = wheelPoint(i, n, 135);
    const outer = wheelPoint(i, n, 145);
    const beat = i % 4 === 0;
    svg.appendChild(
      svgElement("line", {
        x1: fixed(inner.x), y1: fixed(inner.y), x2: fixed(outer.x), y2: fixed(outer.y),
        class: "wheel-tick" + (beat ? " beat" : ""),
        "stroke-width": beat ? 2 : 1,
      })
    );
  }

  const shifted = [];
  for (let i = 0; i < n; i++) shifted.push(wheelPoint(i + offsetInSteps(events[i] ? events[i].offset : 0), n, WHEEL_RADIUS));

  const sounding = [];
  for (let i = 0; i < n; i++) if (events[i] && events[i].on) sounding.push(shifted[i]);
  if (sounding.length > 1)
    svg.appendChild(svgElement("polygon", { points: sounding.map((p) => fixed(p.x) + "," + fixed(p.y)).join(" "), class: "wheel-pattern" }));

  for (let i = 0; i < n; i++) {
    const event = events[i] || { on: false, vel: 100, offset: 0 };
    const grid = wheelPoint(i, n, WHEEL_RADIUS);
    const at = shifted[i];
    svg.appendChild(svgElement("circle", { cx: fixed(grid.x), cy: fixed(grid.y), r: dense ? 2 : 2.6, class: "wheel-grid" }));
    const radius = event.on ? (dense ? 4.5 + (3 * event.vel) / 127 : 5 + (4 * event.vel) / 127) : dense ? 4 : 5;
    svg.appendChild(svgElement("circle", { cx: fixed(at.x), cy: fixed(at.y), r: fixed(radius), class: "wheel-step" + (event.on ? " on" : "") }));
    if (i === selectedStep) {
      svg.appendChild(svgElement("circle", { cx: fixed(at.x), cy: fixed(at.y), r: event.on ? 14 : 11, class: "wheel-selection" }));
      if (Math.round(event.offset) !== 0) {
        svg.appendChild(svgElement("line", { x1: fixed(grid.x), y1: fixed(grid.y), x2: fixed(at.x), y2: fixed(at.y), class: "wheel-shift" }));
        svg.appendChild(svgElement("circle", { cx: fixed(grid.x), cy: fixed(grid.y), r: 5, class: "wheel-shift" }));
      }
    }
    if (playing && i === displayStep) svg.appendChild(svgElement("circle", { cx: fixed(at.x), cy: fixed(at.y), r: 17, class: "wheel-now" }));
  }

  for (let i = 0; i < n; i++) {
    if (dense && i % 2 === 1) continue;
    const p = wheelPoint(i, n, 185);
    const label = svgElement("text", {
      x: fixed(p.x), y: fixed(p.y + (dense ? 3 : 3.5)), "text-anchor": "middle", "font-size": dense ? 8 : 10,
      class: "wheel-number" + (i % 4 === 0 ? " beat" : ""),
    });
    label.textContent = String(i + 1);
    svg.appendChild(label);
  }

  svg.appendChild(svgElement("circle", { cx: WHEEL_CENTRE, cy: WHEEL_CENTRE, r: 56, class: "wheel-hub" }));
  const name = svgElement("text", { x: 220, y: 204, "text-anchor": "middle", class: "wheel-hub-title" });
  name.textContent = instrumentOf(lane.inst).name.toUpperCase();
  const style = svgElement("text", { x: 220, y: 229, "text-anchor": "middle", class: "wheel-hub-style" });
  style.textContent = lane.genre;
  const count = svgElement("text", { x: 220, y: 248, "text-anchor": "middle", class: "wheel-hub-meta" });
  count.textContent = n + " PASOS";
  svg.append(name, style, count);

  // Only the tap targets take pointer input; they sit above everything else.
  for (let i = 0; i < n; i++) {
    const event = events[i] || { on: false };
    const target = svgElement("circle", { cx: fixed(shifted[i].x), cy: fixed(shifted[i].y), r: dense ? 11 : 16, class: "wheel-tap", "data-step": i });
    const title = svgElement("title");
    title.textContent = "Paso " + (i + 1) + " · " + (event.on ? "Golpe" : "Silencio");
    target.appendChild(title);
    svg.appendChild(target);
  }
  holder.replaceChildren(svg);
  updateSnapControls();
}

function updateSnapControls() {
  const magnet = E("magnetToggle");
  if (magnet) {
    magnet.textContent = magnetMode ? "🧲 IMÁN ACTIVADO" : "✋ MOVIMIENTO LIBRE";
    magnet.classList.toggle("active", magnetMode);
    magnet.setAttribute("aria-pressed", String(magnetMode));
  }
  setText(
    "snapDescription",
    magnetMode
      ? "Arrastra un golpe: se ajusta a la posición exacta del paso."
      : "Arrastra un golpe en el círculo para adelantarlo o retrasarlo hasta 80 ms."
  );
  const event = chosen();
  setText("snapReadout", "Golpe " + twoDigits(selectedStep + 1) + " · " + signedMs(event ? event.offset : 0));
}

// ---------------------------------------------------------------------------------------------------
// Pointer editing of the open wheel

// The fractional step (0 to n) under a pointer position, or null when it cannot be placed on the drawing.
function wheelStepAt(svg, clientX, clientY, n, centreX = WHEEL_CENTRE, centreY = WHEEL_CENTRE) {
  const matrix = svg && svg.getScreenCTM ? svg.getScreenCTM() : null;
  if (!matrix) return null;
  const point = new DOMPoint(clientX, clientY).matrixTransform(matrix.inverse());
  if (!Number.isFinite(point.x) || !Number.isFinite(point.y)) return null;
  const turn = Math.atan2(point.x - centreX, centreY - point.y) / (2 * Math.PI);
  return (((turn % 1) + 1) % 1) * n;
}

// Moves the dragged hit to the pointer: with the magnet it trades places with the step it reaches,
// without it only its timing offset follows. Returns the dragged hit's index.
function dragHitTo(lane, index, r) {
  const n = lane.events.length;
  if (magnetMode) {
    const target = Math.round(r) % n;
    if (target !== index) {
      const moved = lane.events[index];
      lane.events[index] = lane.events[target];
      lane.events[target] = moved;
      index = target;
    }
    lane.events[index].offset = 0;
    return index;
  }
  let d = r - index;
  if (d > n / 2) d -= n;
  if (d < -n / 2) d += n;
  lane.events[index].offset = clamp(Math.round(d * stepMilliseconds()), -OFFSET_LIMIT_MS, OFFSET_LIMIT_MS);
  return index;
}

function showDraggedOffset(event) {
  const slider = E("stepOffset");
  if (slider) slider.value = String(event.offset);
  setText("stepOffsetValue", signedMs(event.offset));
}

function bindWheelPointer(holder) {
  holder.addEventListener("pointerdown", (event) => {
    const tap = event.target.closest && event.target.closest("[data-step]");
    const lane = active();
    if (!tap || !lane || event.button !== 0 || !event.isPrimary) return;
    const index = Number(tap.dataset.step);
    if (!lane.events[index]) return;
    wheelDrag = {
      pointerId: event.pointerId,
      laneId: lane.id,
      index,
      startIndex: index,
      x: event.clientX,
      y: event.clientY,
      moved: false,
      wasOn: lane.events[index].on,
    };
    selectedStep = index;
    // No text selection and no native drag: either would cancel the pointer in the middle of the drag.
    event.preventDefault();
    try {
      holder.setPointerCapture(event.pointerId);
    } catch {
      // The pointer may already be gone.
    }
    updateSnapControls();
  });

  // A move, and the release too: the last position counts even when its move event was merged away.
  function followPointer(event) {
    const drag = wheelDrag;
    const lane = active();
    if (!lane || lane.id !== drag.laneId) return;
    if (!drag.moved) {
      if (Math.hypot(event.clientX - drag.x, event.clientY - drag.y) < DRAG_THRESHOLD_PX) return;
      drag.moved = true;
    }
    if (!drag.wasOn) return;
    const r = wheelStepAt(holder.querySelector("svg"), event.clientX, event.clientY, lane.events.length);
    if (r === null) return;
    drag.index = dragHitTo(lane, drag.index, r);
    selectedStep = drag.index;
    tembrelSVG();
    showDraggedOffset(lane.events[drag.index]);
  }

  holder.addEventListener("pointermove", (event) => {
    if (wheelDrag && wheelDrag.pointerId === event.pointerId) followPointer(event);
  });

  holder.addEventListener("pointerup", (event) => {
    const drag = wheelDrag;
    if (!drag || drag.pointerId !== event.pointerId) return;
    followPointer(event);
    wheelDrag = null;
    if (holder.hasPointerCapture && holder.hasPointerCapture(event.pointerId)) holder.releasePointerCapture(event.pointerId);
    const lane = active();
    if (!lane || lane.id !== drag.laneId) return;
    if (!drag.moved) {
      // The drawing is rebuilt after every click, so the browser sees no double click on it: a second
      // click on the same step soon after the first is one.
      const last = wheelLastClick;
      const double = !!last && last.laneId === lane.id && last.index === drag.index && event.timeStamp - last.time < DOUBLE_CLICK_MS;
      wheelLastClick = double ? null : { laneId: lane.id, index: drag.index, time: event.timeStamp };
      selectedStep = drag.index;
      lane.events[drag.index].on = !double;
    } else {
      wheelLastClick = null;
    }
    render();
  });

  holder.addEventListener("pointercancel", (event) => {
    if (!wheelDrag || wheelDrag.pointerId !== event.pointerId) return;
    wheelDrag = null;
    render();
  });

  holder.addEventListener(
    "touchstart",
    (event) => {
      const onStep = event.target.closest && event.target.closest("[data-step]");
      wheelSwipe = event.touches.length === 1 && !onStep ? { x: event.touches[0].clientX, y: event.touches[0].clientY } : null;
    },
    { passive: true }
  );
  holder.addEventListener("touchend", (event) => {
    const origin = wheelSwipe;
    wheelSwipe = null;
    const touch = event.changedTouches && event.changedTouches[0];
    if (!origin || !touch) return;
    const dx = touch.clientX - origin.x;
    const dy = touch.clientY - origin.y;
    if (Math.abs(dx) <= 58 || Math.abs(dx) <= 1.45 * Math.abs(dy)) return;
    event.preventDefault();
    navigateWheel(dx < 0 ? 1 : -1);
  });
}

// ---------------------------------------------------------------------------------------------------
// Step bar

function renderSteps() {
  const bar = E("stepBar");
  if (!bar) return;
  const lane = active();
  if (!lane) {
    bar.replaceChildren();
    return;
  }
  bar.replaceChildren(
    ...lane.events.map((event, i) => {
      const cell = htmlElement("button", "step" + (event.on ? " on" : "") + (i === selectedStep ? " selected" : ""), i + 1);
      cell.type = "button";
      cell.title = "Paso " + (i + 1);
      cell.dataset.step = String(i);
      if (playing && i === displayStep) cell.classList.add("now");
      return cell;
    })
  );
}

// Marks the sounding step in the step bar without rebuilding it.
// The playing position on the open wheel, moved without drawing the wheel again.
function markWheelStep() {
  const wheel = document.querySelector("#tembrel svg.wheel");
  if (!wheel || !inSight(E("tembrel"))) return;
  let marker = wheel.querySelector(".wheel-now");
  const step = playing ? wheel.querySelector('.wheel-tap[data-step="' + displayStep + '"]') : null;
  if (!step) {
    if (marker) marker.remove();
    return;
  }
  if (!marker) {
    marker = svgElement("circle", { r: 17, class: "wheel-now" });
    wheel.insertBefore(marker, wheel.querySelector(".wheel-number"));
  }
  marker.setAttribute("cx", step.getAttribute("cx"));
  marker.setAttribute("cy", step.getAttribute("cy"));
}

function markPlayingStep() {
  markStepBar();
  showPlayPosition();
}

// The step bar and the position text are written only while they can be seen, and as they come into sight.
function markStepBar() {
  const bar = E("stepBar");
  if (!bar || !inSight(bar)) return;
  for (const cell of bar.children) cell.classList.toggle("now", playing && Number(cell.dataset.step) === displayStep);
}

function showPlayPosition() {
  const node = E("playPosition");
  if (!node || !inSight(node) || underTopBar(node)) return;
  setText("playPosition", playing ? "Paso " + (displayStep + 1) + " / " + stepCount : "—");
}

updateOnScroll(showPlayPosition);

watchSight(E("tembrel"), markWheelStep);
watchSight(E("stepBar"), markStepBar);
watchSight(E("playPosition"), showPlayPosition);

// ---------------------------------------------------------------------------------------------------
// Wheel actions

function quantizeActiveLane() {
  const lane = active();
  if (!lane) return;
  for (const event of lane.events) event.offset = 0;
  render();
  toast("Golpes ajustados a la rejilla");
}

function humanizeActiveLane() {
  const lane = active();
  if (!lane) return;
  for (const event of lane.events) {
    if (!event.on) continue;
    event.offset = clamp(event.offset + Math.round((Math.random() - 0.5) * 25), -OFFSET_LIMIT_MS, OFFSET_LIMIT_MS);
    event.vel = clamp(event.vel + Math.round((Math.random() - 0.5) * 17), 1, 127);
  }
  render();
  toast("Pequeñas variaciones de tiempo y velocidad");
}

function rotateActiveLane() {
  const lane = active();
  if (!lane || lane.events.length === 0) return;
  lane.events.unshift(lane.events.pop());
  selectedStep = (selectedStep + 1) % lane.events.length;
  render();
}

function clearActiveLane() {
  const lane = active();
  if (!lane) return;
  for (const event of lane.events) event.on = false;
  render();
}

function centreSelectedStep() {
  const event = chosen();
  if (!event) return;
  event.offset = 0;
  render();
  toast("Golpe " + (selectedStep + 1) + " centrado exactamente en el tiempo");
}

function toggleMagnet() {
  magnetMode = !magnetMode;
  updateSnapControls();
  toast(magnetMode ? "Imán activado: ahora los golpes se ajustan a la rejilla." : "Modo libre: desliza los puntos para ajustar el microtiming a mano.");
}

function bindWheelEditor() {
  const holder = E("tembrel");
  if (holder) bindWheelPointer(holder);
  E("stepBar").onclick = (event) => {
    const cell = event.target.closest("[data-step]");
    const lane = active();
    if (!cell || !lane) return;
    const step = Number(cell.dataset.step);
    if (!lane.events[step]) return;
    selectedStep = step;
    lane.events[step].on = true;
    render();
  };
  E("magnetToggle").onclick = () => toggleMagnet();
  E("centerStep").onclick = () => centreSelectedStep();
  E("quantize").onclick = () => quantizeActiveLane();
  E("humanize").onclick = () => humanizeActiveLane();
  E("rotate").onclick = () => rotateActiveLane();
  E("clear").onclick = () => clearActiveLane();
}

bindWheelEditor();
