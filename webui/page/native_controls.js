// Numeric entry and vertical dragging for the page's sliders, the workspace view's dials and mixer faders, and drag
// editing of the workspace view's small wheels. Every change goes through the slider's own input and
// change events (or the song state for the wheels), so the usual handlers and the engine link do the rest.
"use strict";

(function () {
  const link = window.tembrelNative;
  if (!link || !window.tembrelDialogs) return;

  const DIAL_SWEEP_PX = 180;
  const DIAL_FINE_SWEEP_PX = 1200;
  const WHEEL_CLICK_SWALLOW_MS = 250;
  const DIAL_TITLE = "Arrastra verticalmente para ajustar; doble clic para introducir valor";
  const INVALID_NUMBER = "Introduce un número válido";

  // Centres of the workspace wheels in their drawings' coordinates.
  const WORKSPACE_WHEELS = {
    pWheel: { x: 160, y: 160 },
    pHeroTembrel: { x: 380, y: 256 },
  };

  // ---------------------------------------------------------------------------------------------------
  // A slider's range and step grid

  function attributeNumber(slider, name, fallback) {
    const text = slider.getAttribute(name);
    if (text === null || text.trim() === "") return fallback;
    const n = Number(text);
    return Number.isFinite(n) ? n : fallback;
  }

  function decimals(n) {
    const text = String(n);
    const exponent = text.match(/e-(\d+)$/);
    if (exponent) return Number(exponent[1]);
    const point = text.indexOf(".");
    return point < 0 ? 0 : text.length - point - 1;
  }

  function sliderRange(slider) {
    const min = attributeNumber(slider, "min", 0);
    const max = Math.max(min, attributeNumber(slider, "max", 100));
    const stepText = (slider.getAttribute("step") || "").trim().toLowerCase();
    let step = null;
    if (stepText !== "any") {
      const n = attributeNumber(slider, "step", 1);
      step = n > 0 ? n : 1;
    }
    return { min, max, step };
  }

  // The value clamped to the range and put on the grid min + k x step (never past the maximum).
  function fitToSlider(slider, value) {
    const { min, max, step } = sliderRange(slider);
    let v = clamp(value, min, max);
    if (step === null) return v;
    let k = Math.round((v - min) / step);
    if (min + k * step > max) k = Math.floor((max - min) / step);
    v = min + Math.max(0, k) * step;
    return Number(v.toFixed(Math.min(12, Math.max(decimals(step), decimals(min)))));
  }

  function setSliderValue(slider, value) {
    slider.value = String(value);
    slider.dispatchEvent(new Event("input", { bubbles: true }));
  }

  function commitSlider(slider) {
    slider.dispatchEvent(new Event("change", { bubbles: true }));
  }

  function sliderLabel(slider) {
    const aria = slider.getAttribute("aria-label");
    if (aria && aria.trim()) return aria.trim();
    const label = slider.labels && slider.labels[0] ? slider.labels[0].textContent.trim() : "";
    return label || slider.id;
  }

  // ---------------------------------------------------------------------------------------------------
  // Numeric entry

  const DECIMAL_NUMBER = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;

  // The decimal number a user typed, with a decimal comma accepted; null when it is not one (Number alone
  // would also take "0x10" or "Infinity").
  function parseEntry(text) {
    const cleaned = String(text).trim().replace(",", ".");
    if (!DECIMAL_NUMBER.test(cleaned)) return null;
    const n = Number(cleaned);
    return Number.isFinite(n) ? n : null;
  }

  // The value a slider had before the press that began a double click: a first click off the thumb
  // moves the slider (and the song) at once, and a cancelled or invalid entry must undo that move.
  let pressedSlider = null;

  document.addEventListener(
    "mousedown",
    (event) => {
      if (!isSlider(event.target) || event.button !== 0) return;
      if (event.detail <= 1 || !pressedSlider || pressedSlider.slider !== event.target)
        pressedSlider = { slider: event.target, value: event.target.value, laneId: activeId, epoch: link.epoch };
    },
    true
  );

  function valueBeforeDoubleClick(slider) {
    const pressed = pressedSlider;
    pressedSlider = null;
    return pressed && pressed.slider === slider && pressed.laneId === activeId && pressed.epoch === link.epoch ? pressed.value : null;
  }

  async function numericEntry(slider, before = null) {
    if (!slider || slider.disabled) return;
    const { min, max } = sliderRange(slider);
    const laneAtOpen = activeId;
    const epochAtOpen = link.epoch;
    const answer = await tembrelDialogs.prompt(sliderLabel(slider) + " (" + min + " … " + max + ")", before === null ? slider.value : before);
    if (activeId !== laneAtOpen || link.epoch !== epochAtOpen || slider.disabled || !slider.isConnected) return;
    const value = answer === null || answer === undefined ? null : parseEntry(answer);
    if (value === null) {
      if (answer !== null && answer !== undefined) toast(INVALID_NUMBER);
      if (before !== null && before !== slider.value) {
        setSliderValue(slider, before);
        commitSlider(slider);
      }
      return;
    }
    setSliderValue(slider, fitToSlider(slider, value));
    commitSlider(slider);
  }

  function isSlider(node) {
    return node instanceof HTMLInputElement && node.type === "range";
  }

  document.addEventListener("dblclick", (event) => {
    const target = event.target instanceof Element ? event.target : null;
    if (!target) return;
    if (isSlider(target)) {
      numericEntry(target, valueBeforeDoubleClick(target));
      return;
    }
    const dial = target.closest("[data-dial-for]");
    if (dial) numericEntry(dialSlider(dial));
  });

  // ---------------------------------------------------------------------------------------------------
  // Slider drags

  // A slider dragged with the pointer edits the song that was shown when the press began. Once the engine
  // replaces the song (a section switch opens another lane), the rest of the drag is dropped, as a dial's
  // drag is: it would land on a lane or value the user never took hold of. Its release redraws the views.
  let heldSlider = null;

  document.addEventListener(
    "pointerdown",
    (event) => {
      heldSlider = isSlider(event.target) ? { slider: event.target, epoch: link.epoch } : null;
    },
    true
  );
  document.addEventListener(
    "pointerup",
    () => {
      const held = heldSlider;
      // The slider's change event follows the release; the drag ends after it.
      setTimeout(() => {
        if (heldSlider === held) heldSlider = null;
      }, 0);
    },
    true
  );
  for (const type of ["input", "change"]) {
    document.addEventListener(
      type,
      (event) => {
        const held = heldSlider;
        if (!held || held.slider !== event.target || held.epoch === link.epoch) return;
        event.stopImmediatePropagation();
        if (type === "change") {
          heldSlider = null;
          refreshRackViews();
        }
      },
      true
    );
  }

  // ---------------------------------------------------------------------------------------------------
  // Workspace dials: the "✎" button, its disabled state, and vertical dragging

  function dialSlider(dial) {
    const slider = document.getElementById(dial.dataset.dialFor);
    return isSlider(slider) ? slider : null;
  }

  const disabledWatch = new MutationObserver((records) => {
    for (const record of records) followDisabled(record.target);
  });

  function followDisabled(slider) {
    for (const button of document.querySelectorAll(".numericEntryButton")) {
      if (button.dataset.entryFor === slider.id) button.disabled = slider.disabled;
    }
  }

  function equipDial(dial) {
    const slider = dialSlider(dial);
    if (!slider) return;
    dial.dataset.dragReady = "true";
    dial.style.cursor = "ns-resize";
    dial.style.touchAction = "none";
    dial.title = DIAL_TITLE;
    const button = document.createElement("button");
    button.type = "button";
    button.className = "pbtn tiny numericEntryButton";
    button.textContent = "✎";
    button.title = "Introducir valor numérico";
    button.setAttribute("aria-label", "Introducir valor: " + sliderLabel(slider));
    button.dataset.entryFor = slider.id;
    button.disabled = slider.disabled;
    button.addEventListener("click", () => numericEntry(slider));
    dial.insertAdjacentElement("afterend", button);
    disabledWatch.observe(slider, { attributes: true, attributeFilter: ["disabled"] });
  }

  function equipDials() {
    for (const dial of document.querySelectorAll("[data-dial-for]:not([data-drag-ready])")) equipDial(dial);
  }

  // A drag that moves a slider by the pointer's vertical travel: up raises it, `sweep` px cover its range.
  // It is dropped once `stillValid` says the slider no longer stands for what the press took hold of.
  let valueDrag = null;

  function startValueDrag(event, holder, slider, sweep, stillValid) {
    event.preventDefault();
    valueDrag = {
      pointerId: event.pointerId,
      holder,
      slider,
      sweep,
      stillValid,
      startY: event.clientY,
      startValue: Number(slider.value),
      changed: false,
      following: true,
    };
    try {
      holder.setPointerCapture(event.pointerId);
    } catch {
      // The pointer may already be gone.
    }
  }

  document.addEventListener("pointerdown", (event) => {
    const target = event.target instanceof Element ? event.target : null;
    const dial = target && target.closest("[data-dial-for]");
    if (!dial || event.button !== 0 || !event.isPrimary) return;
    const slider = dialSlider(dial);
    if (!slider || slider.disabled) return;
    const laneId = activeId;
    const epoch = link.epoch;
    startValueDrag(
      event,
      dial,
      slider,
      (move) => (move.shiftKey ? DIAL_FINE_SWEEP_PX : DIAL_SWEEP_PX),
      () => activeId === laneId && link.epoch === epoch && !slider.disabled && slider.isConnected
    );
  });

  document.addEventListener("pointermove", (event) => {
    const drag = valueDrag;
    if (!drag || drag.pointerId !== event.pointerId || !drag.following) return;
    if (!drag.stillValid()) {
      drag.following = false;
      return;
    }
    const { min, max } = sliderRange(drag.slider);
    const value = fitToSlider(drag.slider, drag.startValue + ((drag.startY - event.clientY) * (max - min)) / drag.sweep(event));
    if (String(value) === drag.slider.value) return;
    drag.changed = true;
    setSliderValue(drag.slider, value);
  });

  function endValueDrag(event) {
    const drag = valueDrag;
    if (!drag || drag.pointerId !== event.pointerId) return;
    valueDrag = null;
    try {
      if (drag.holder.hasPointerCapture(event.pointerId)) drag.holder.releasePointerCapture(event.pointerId);
    } catch {
      // Already released.
    }
    if (drag.changed && drag.following && drag.stillValid()) commitSlider(drag.slider);
  }

  document.addEventListener("pointerup", endValueDrag);
  document.addEventListener("pointercancel", endValueDrag);

  // ---------------------------------------------------------------------------------------------------
  // Workspace mixer faders: sliders drawn upright (premium.css), moved by the page in every engine, as WebKit's
  // own drag of a turned slider does not follow the pointer. A press on the knob drags it by the pointer's own
  // travel, so a drag rises by the same amount wherever on the knob it begins; a press on the track beside the
  // knob brings the knob's centre there first, as a slider does.

  // The knob's length along the track, as both engines draw it.
  const FADER_KNOB_PX = 16;

  document.addEventListener("pointerdown", (event) => {
    const slider = event.target;
    if (!isSlider(slider) || !slider.hasAttribute("data-fader") || slider.disabled || event.button !== 0 || !event.isPrimary) return;
    const { min, max } = sliderRange(slider);
    const box = slider.getBoundingClientRect();
    const travel = Math.max(1, box.height - FADER_KNOB_PX);
    const lowest = box.bottom - FADER_KNOB_PX / 2;
    const knobCentre = lowest - (max > min ? (Number(slider.value) - min) / (max - min) : 0) * travel;
    const epoch = link.epoch;
    startValueDrag(event, slider, slider, () => travel, () => link.epoch === epoch && !slider.disabled && slider.isConnected);
    slider.focus({ preventScroll: true });
    if (Math.abs(event.clientY - knobCentre) <= FADER_KNOB_PX / 2 + 2) return;
    const value = fitToSlider(slider, min + ((lowest - event.clientY) / travel) * (max - min));
    valueDrag.startValue = value;
    if (String(value) === slider.value) return;
    valueDrag.changed = true;
    setSliderValue(slider, value);
  });

  // ---------------------------------------------------------------------------------------------------
  // Workspace wheels: a click toggles a step, a drag moves a hit (magnet) or shifts its timing (free)

  let workspaceDrag = null;
  let swallowClick = null;

  function workspaceWheelOf(target) {
    const drawing = target && target.closest("svg");
    return drawing && Object.hasOwn(WORKSPACE_WHEELS, drawing.id) ? drawing : null;
  }

  function redrawBothViews() {
    render();
    if (typeof window.premiumRender === "function") window.premiumRender();
    else if (typeof window.tembrelPremiumRefresh === "function") window.tembrelPremiumRefresh();
  }

  document.addEventListener(
    "pointerdown",
    (event) => {
      const target = event.target instanceof Element ? event.target : null;
      const dot = target && target.closest("[data-step]");
      const drawing = dot && workspaceWheelOf(dot);
      const lane = active();
      if (!drawing || !lane || event.button !== 0 || !event.isPrimary) return;
      const index = Number(dot.dataset.step);
      if (!Number.isInteger(index) || !lane.events[index]) return;
      event.preventDefault();
      workspaceDrag = {
        pointerId: event.pointerId,
        wheelId: drawing.id,
        drawing,
        holder: drawing.parentElement,
        laneId: lane.id,
        epoch: link.epoch,
        index,
        x: event.clientX,
        y: event.clientY,
        moved: false,
        wasOn: lane.events[index].on,
      };
      selectedStep = index;
    },
    true
  );

  function followWorkspacePointer(event) {
    const drag = workspaceDrag;
    const lane = active();
    if (!lane || lane.id !== drag.laneId || link.epoch !== drag.epoch) return;
    if (!drag.moved) {
      if (Math.hypot(event.clientX - drag.x, event.clientY - drag.y) < DRAG_THRESHOLD_PX) return;
      drag.moved = true;
    }
    if (!drag.wasOn) return;
    const centre = WORKSPACE_WHEELS[drag.wheelId];
    const r = wheelStepAt(drag.drawing, event.clientX, event.clientY, lane.events.length, centre.x, centre.y);
    if (r === null) return;
    drag.index = dragHitTo(lane, drag.index, r);
    selectedStep = drag.index;
  }

  document.addEventListener(
    "pointermove",
    (event) => {
      if (workspaceDrag && workspaceDrag.pointerId === event.pointerId) followWorkspacePointer(event);
    },
    true
  );

  document.addEventListener(
    "pointerup",
    (event) => {
      const drag = workspaceDrag;
      if (!drag || drag.pointerId !== event.pointerId) return;
      followWorkspacePointer(event);
      workspaceDrag = null;
      swallowClick = { wheelId: drag.wheelId, holder: drag.holder, until: performance.now() + WHEEL_CLICK_SWALLOW_MS };
      const lane = active();
      if (!lane || lane.id !== drag.laneId || link.epoch !== drag.epoch) return;
      if (!drag.moved) {
        selectedStep = drag.index;
        lane.events[drag.index].on = !lane.events[drag.index].on;
      }
      redrawBothViews();
    },
    true
  );

  document.addEventListener(
    "pointercancel",
    (event) => {
      if (!workspaceDrag || workspaceDrag.pointerId !== event.pointerId) return;
      workspaceDrag = null;
      redrawBothViews();
    },
    true
  );

  document.addEventListener(
    "click",
    (event) => {
      const swallow = swallowClick;
      if (!swallow) return;
      if (performance.now() > swallow.until) {
        swallowClick = null;
        return;
      }
      // The drawing is redrawn on release, so the click may land on the wheel's holder instead.
      const target = event.target instanceof Element ? event.target : null;
      const drawing = workspaceWheelOf(target);
      const onWheel = drawing ? drawing.id === swallow.wheelId : !!target && !!swallow.holder && swallow.holder.contains(target);
      if (!onWheel) return;
      swallowClick = null;
      event.preventDefault();
      event.stopImmediatePropagation();
    },
    true
  );

  // ---------------------------------------------------------------------------------------------------
  // Dials that the workspace view adds later are equipped as they appear.

  equipDials();
  new MutationObserver(() => equipDials()).observe(document.body, { childList: true, subtree: true });
})();
