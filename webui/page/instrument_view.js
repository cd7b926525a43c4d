// The instrument view of the open wheel in three modes: a rotatable 3D rendering on a canvas, the flat
// aerial drawing, or a more detailed 3D rendering. The canvas is only painted while it can be seen; a
// redraw asked for while it is off screen is kept until it comes back.
"use strict";

(function () {
  const VIEW_MODE_KEY = "cadro-tembrel-visual-mode";
  const VIEW_MODES = ["3d", "dibujo", "realista"];
  const WIDTH = 840;
  const HEIGHT = 660;
  const UNIT = 94; // pixels per scene unit at zoom 1
  const FLOOR_Y = 0.63 * HEIGHT;
  const ELEVATION_MIN = 0.32;
  const ELEVATION_MAX = 1.42;
  const FACETS = 48;
  const RING_SEGMENTS = 64;

  const MODE_BUTTONS = [
    ["3d", "◈ 3D"],
    ["dibujo", "✎ Dibujo"],
    ["realista", "✦ Realista*"],
  ];
  const MODE_NOTES = {
    dibujo: "Ilustración 2D · rueda superpuesta",
    realista: "3D con materiales detallados, aún no fotografía",
    "3d": "3D rotatorio · arrastra para girar",
  };

  const PALETTES = {
    circo: { body: ["#a94f4e", "#f5a73d"], metal: "#f4da96", head: "#d4bb95", accent: "#54d3e1", floor: "#42252a" },
    clasico: { body: ["#503522", "#784c2b"], metal: "#aebcca", head: "#e2c5a0", accent: "#d8b56f", floor: "#1a2a34" },
    celestial: { body: ["#1c4774", "#245c8b"], metal: "#e9c66d", head: "#e8e6dd", accent: "#82eaf6", floor: "#112340" },
    candy: { body: ["#fa4cb9", "#55d9ae"], metal: "#ffc85f", head: "#ffe8ed", accent: "#93f5a4", floor: "#321a45" },
  };

  // Stripes painted on drum shells, per theme: colour, width.
  const STRIPES = {
    candy: ["rgba(255,255,255,.25)", 4],
    circo: ["rgba(255,211,109,.32)", 4],
    celestial: ["rgba(245,223,142,.18)", 2],
  };
  const PLAIN_STRIPE = ["rgba(226,197,160,.10)", 2];

  function piece(id, x, z, r, h, colour, kind = "drum") {
    return { id, x, z, r, h, colour, kind };
  }

  // The pieces drawn for the open lane's instrument.
  function piecesFor(inst) {
    switch (inst) {
      case "congalow":
      case "congahigh":
        return [piece("congalow", -1.0, 0, 0.72, 2.5, 0), piece("congahigh", 1, 0, 0.62, 2.28, 1)];
      case "bongolow":
      case "bongohigh":
        return [piece("bongolow", -0.75, 0, 0.6, 1.12, 0), piece("bongohigh", 0.7, 0, 0.49, 1.05, 1)];
      case "timbaleow":
      case "timbalhigh":
        return [piece("timbaleow", -0.77, 0, 0.78, 1.3, 0, "timbal"), piece("timbalhigh", 0.87, 0, 0.69, 1.45, 1, "timbal")];
      case "kick":
      case "snare":
      case "hihat":
      case "tom":
        return [
          piece("kick", -0.14, -0.84, 1.08, 1.15, 0),
          piece("snare", -0.95, 1, 0.61, 1.15, 1),
          piece("hihat", -2, 1.0, 0.64, 0.25, 1, "cymbal"),
          piece("tom", 1.42, 0.6, 0.69, 1.38, 1),
          piece("crash", 1.8, -1.06, 0.85, 0.19, 1, "cymbal"),
        ];
      case "shaker":
        return [piece("shaker", -0.3, 0, 0.55, 1.65, 0)];
      case "clave":
        return [piece("clave", -0.6, 0, 0.42, 0.42, 0), piece("clave2", 0.65, 0.2, 0.42, 0.48, 1)];
      default:
        return [piece(inst, 0, 0, 0.9, inst === "tambora" ? 1.4 : 1.75, 0, inst === "cowbell" ? "metal" : "drum")];
    }
  }

  function storedMode() {
    try {
      const mode = localStorage.getItem(VIEW_MODE_KEY);
      return VIEW_MODES.includes(mode) ? mode : "3d";
    } catch (error) {
      return "3d";
    }
  }

  const view = { mode: storedMode(), yaw: -0.32, elevation: 0.77, zoom: 1, paints: 0 };
  const flatDrawing = window.renderInstrumentVisual;
  const visual = E("instrumentVisual");

  // Without an instrument view the full editor keeps its flat drawing and there is nothing to build.
  if (!visual) return;

  // ---------------------------------------------------------------------------------------------------
  // Elements: the mode toolbar above the view, the canvas after the flat drawing, the wheel beside them

  const toolbar = document.createElement("div");
  toolbar.className = "instrumentModes";
  const modeButtons = MODE_BUTTONS.map(([mode, label]) => {
    const button = document.createElement("button");
    button.type = "button";
    button.dataset.viewMode = mode;
    button.textContent = label;
    button.onclick = () => chooseMode(mode);
    return button;
  });
  const note = document.createElement("span");
  note.className = "instrumentModeNote";
  note.textContent = "Arrastra para girar los instrumentos";
  toolbar.append(...modeButtons, note);

  const canvas = document.createElement("canvas");
  canvas.id = "instrument3D";
  canvas.width = WIDTH;
  canvas.height = HEIGHT;
  canvas.setAttribute("aria-label", "Vista 3D del instrumento");

  // The flat drawing is the aerial drawing's own holder inside the view (or the whole view without one).
  const flat = visual.querySelector("#instrumentDrawing") || visual;
  const stage = document.createElement("div");
  stage.className = "instrumentStage";
  visual.before(stage);
  stage.append(toolbar, visual);
  if (flat === visual) stage.append(canvas);
  else flat.after(canvas);

  const wheel = E("tembrel");
  if (wheel && wheel.parentElement === stage.parentElement) {
    const pair = document.createElement("div");
    pair.className = "wheelAndInstrument";
    wheel.before(pair);
    pair.append(wheel, stage);
  }

  function showMode() {
    const drawing = view.mode === "dibujo";
    flat.hidden = !drawing;
    canvas.hidden = drawing;
    for (const button of modeButtons) {
      const chosen = button.dataset.viewMode === view.mode;
      button.classList.toggle("active", chosen);
      button.setAttribute("aria-pressed", chosen ? "true" : "false");
    }
  }

  function chooseMode(mode) {
    view.mode = VIEW_MODES.includes(mode) ? mode : "3d";
    try {
      localStorage.setItem(VIEW_MODE_KEY, view.mode);
    } catch (error) {
      // A storage that refuses the write only loses the preference.
    }
    note.textContent = MODE_NOTES[view.mode];
    showMode();
    if (view.mode !== "dibujo") paintWhenVisible();
  }

  // ---------------------------------------------------------------------------------------------------
  // Painting only while the canvas can be seen

  // The scene without the step mark and the name above it, kept from the last whole painting: a new step
  // repaints only the mark's old and new places from it (the page paints in software, and a whole painting at
  // every step repainted the whole view).
  const still = { canvas: null, key: "", lane: null, points: [], small: false, palette: null, mark: null };
  const MARK_REACH = 48; // the glow's reach around the mark's centre, in canvas pixels
  const NAME_TOP = HEIGHT - 70; // above the instrument's name and its shadow

  function stillKey(lane) {
    const theme = bodyTheme();
    return [theme, !!loadedPicture(theme), view.mode, view.yaw, view.elevation, view.zoom, lane.inst, lane.genre, lane.events.map((e) => (e.on ? 1 : 0)).join("")].join("|");
  }

  let onScreen = true;
  let owed = false;

  function paintWhenVisible(stepOnly = false) {
    if (!onScreen || document.hidden || canvas.hidden) {
      // The observer tells of the canvas coming back some frames late: until the owed paint lands, it shows
      // nothing rather than an instrument the song no longer has.
      if (!owed) {
        still.key = "";
        const g = canvas.getContext("2d");
        g.setTransform(1, 0, 0, 1, 0, 0);
        g.clearRect(0, 0, WIDTH, HEIGHT);
      }
      owed = true;
      return;
    }
    owed = false;
    if (!stepOnly || !paintStep()) paint();
  }

  if (typeof IntersectionObserver === "function") {
    new IntersectionObserver((entries) => {
      onScreen = entries[entries.length - 1].isIntersecting;
      if (onScreen && owed) paintWhenVisible();
    }).observe(canvas);
  }
  document.addEventListener("visibilitychange", () => {
    if (!document.hidden && owed) paintWhenVisible();
  });

  window.renderInstrumentVisual = function () {
    if (document.body.classList.contains("premium-mode")) return;
    flatDrawing();
    showMode();
    if (view.mode !== "dibujo") paintWhenVisible();
  };

  // A new playing step: the mode that shows follows it.
  const followFlatStep = window.followInstrumentStep;
  window.followInstrumentStep = function () {
    if (document.body.classList.contains("premium-mode")) return;
    if (view.mode === "dibujo") followFlatStep();
    else paintWhenVisible(true);
  };

  // ---------------------------------------------------------------------------------------------------
  // Rendering

  function project(x, y, z) {
    const cos = Math.cos(view.yaw);
    const sin = Math.sin(view.yaw);
    const xr = x * cos - z * sin;
    const zr = x * sin + z * cos;
    const e = view.elevation;
    return {
      x: WIDTH / 2 + UNIT * view.zoom * xr,
      y: FLOOR_Y + UNIT * view.zoom * (zr * Math.sin(e) - y * Math.cos(e)),
      depth: zr * Math.cos(e) + y * Math.sin(e),
    };
  }

  function onPiece(p, radius, angle, y) {
    return project(p.x + radius * Math.sin(angle), y, p.z - radius * Math.cos(angle));
  }

  // A point at this angle on a piece's outline faces the viewer (its outward normal points nearer).
  function facing(angle, margin = 0) {
    return Math.cos(angle + view.yaw) < margin;
  }

  function rgb(hex) {
    const value = parseInt(hex.slice(1), 16);
    return [(value >> 16) & 255, (value >> 8) & 255, value & 255];
  }

  function shade(hex, factor) {
    return "rgb(" + rgb(hex).map((channel) => Math.min(255, Math.round(channel * factor))).join(",") + ")";
  }

  function radiusAt(p, y) {
    const bottom = p.kind === "drum" && p.h > 2 ? 0.79 * p.r : p.r;
    return bottom + (p.r - bottom) * clamp(y / p.h, 0, 1);
  }

  // The theme's scenery picture once it has loaded; null before (the background is then drawn without it).
  function loadedPicture(theme) {
    const picture = typeof sceneryPicture === "function" ? sceneryPicture(theme || "celestial") : null;
    return picture && picture.complete && picture.naturalWidth > 0 ? picture : null;
  }

  function paintBackground(g, palette, theme) {
    const picture = loadedPicture(theme);
    if (picture) {
      const scale = Math.max(WIDTH / picture.naturalWidth, HEIGHT / picture.naturalHeight);
      const w = picture.naturalWidth * scale;
      const h = picture.naturalHeight * scale;
      g.drawImage(picture, (WIDTH - w) / 2, (HEIGHT - h) / 2, w, h);
      g.fillStyle = "rgba(2,9,19,.47)";
      g.fillRect(0, 0, WIDTH, HEIGHT);
    } else {
      const floor = g.createRadialGradient(WIDTH / 2, FLOOR_Y, 20, WIDTH / 2, FLOOR_Y, WIDTH * 0.75);
      floor.addColorStop(0, shade(palette.floor, 1.3));
      floor.addColorStop(0.5, palette.floor);
      floor.addColorStop(1, "#050810");
      g.fillStyle = floor;
      g.fillRect(0, 0, WIDTH, HEIGHT);
    }
    const spot = g.createRadialGradient(WIDTH / 2, HEIGHT * 0.2, 10, WIDTH / 2, HEIGHT * 0.35, WIDTH * 0.55);
    spot.addColorStop(0, "rgba(255,222,160,.24)");
    spot.addColorStop(1, "rgba(255,222,160,0)");
    g.fillStyle = spot;
    g.fillRect(0, 0, WIDTH, HEIGHT);
  }

  function paintShadow(g, p) {
    const at = project(p.x, 0, p.z);
    const radius = p.r * 125;
    g.save();
    g.translate(at.x, at.y + 14);
    g.scale(1, 0.24);
    const soft = g.createRadialGradient(0, 0, 0, 0, 0, radius);
    soft.addColorStop(0, "rgba(0,0,0,.5)");
    soft.addColorStop(1, "rgba(0,0,0,0)");
    g.fillStyle = soft;
    g.beginPath();
    g.arc(0, 0, radius, 0, Math.PI * 2);
    g.fill();
    g.restore();
  }

  function paintSide(g, p, palette, realistic) {
    const colour = p.kind === "cymbal" ? palette.metal : p.kind === "timbal" ? "#9babbc" : palette.body[p.colour] || palette.body[0];
    const bottom = radiusAt(p, 0);
    const facets = [];
    for (let i = 0; i < FACETS; i++) {
      const a0 = (2 * Math.PI * i) / FACETS;
      const a1 = (2 * Math.PI * (i + 1)) / FACETS;
      const middle = (a0 + a1) / 2;
      // Facets turned away are covered by the ones in front; painting them would change nothing.
      if (!facing(middle, 0.2)) continue;
      facets.push({ a0, a1, middle, depth: onPiece(p, p.r, middle, p.h / 2).depth });
    }
    facets.sort((a, b) => a.depth - b.depth);
    g.lineWidth = 0.6;
    g.strokeStyle = "rgba(0,0,0,.14)";
    for (const facet of facets) {
      const light = clamp(0.94 + 0.29 * Math.cos(facet.middle - (view.yaw + 0.8)), 0.55, 1.4);
      const corners = [onPiece(p, bottom, facet.a0, 0), onPiece(p, bottom, facet.a1, 0), onPiece(p, p.r, facet.a1, p.h), onPiece(p, p.r, facet.a0, p.h)];
      g.beginPath();
      g.moveTo(corners[0].x, corners[0].y);
      for (let k = 1; k < 4; k++) g.lineTo(corners[k].x, corners[k].y);
      g.closePath();
      g.fillStyle = shade(colour, light);
      g.fill();
      // Neighbouring facets meet without a seam only when each is also outlined in its own colour.
      g.strokeStyle = realistic ? "rgba(0,0,0,.14)" : g.fillStyle;
      g.stroke();
    }
  }

  function strokeAlong(g, from, to) {
    g.beginPath();
    g.moveTo(from.x, from.y);
    g.lineTo(to.x, to.y);
    g.stroke();
  }

  function paintFinish(g, p, palette, theme) {
    const [stripe, width] = STRIPES[theme] || PLAIN_STRIPE;
    g.strokeStyle = stripe;
    g.lineWidth = width;
    for (let k = 0; k < 11; k++) {
      const angle = (2 * Math.PI * k) / 11;
      if (!facing(angle)) continue;
      const low = 0.12 * p.h;
      const high = 0.78 * p.h;
      strokeAlong(g, onPiece(p, 0.93 * radiusAt(p, low), angle, low), onPiece(p, 0.93 * radiusAt(p, high), angle, high));
    }
    g.strokeStyle = palette.metal;
    g.globalAlpha = 0.45;
    g.lineWidth = 3;
    for (let k = 0; k < 8; k++) {
      const angle = (2 * Math.PI * (k + 0.5)) / 8;
      if (!facing(angle)) continue;
      const low = 0.54 * p.h;
      const high = p.h - 0.16;
      strokeAlong(g, onPiece(p, 1.01 * radiusAt(p, low), angle, low), onPiece(p, 1.01 * radiusAt(p, high), angle, high));
    }
    g.globalAlpha = 1;
  }

  function paintRing(g, p, radius, y, width, colour) {
    g.strokeStyle = colour;
    g.lineWidth = width;
    g.lineCap = "round";
    g.beginPath();
    let open = false;
    for (let i = 0; i < RING_SEGMENTS; i++) {
      const a0 = (2 * Math.PI * i) / RING_SEGMENTS;
      const a1 = (2 * Math.PI * (i + 1)) / RING_SEGMENTS;
      if (!facing((a0 + a1) / 2)) {
        open = false;
        continue;
      }
      const from = onPiece(p, radius, a0, y);
      const to = onPiece(p, radius, a1, y);
      if (!open) g.moveTo(from.x, from.y);
      g.lineTo(to.x, to.y);
      open = true;
    }
    g.stroke();
    g.lineCap = "butt";
  }

  function paintHead(g, p, palette, realistic) {
    const centre = project(p.x, p.h, p.z);
    const radius = p.r * UNIT * view.zoom;
    const light = g.createRadialGradient(centre.x - radius * 0.4, centre.y - radius * 0.35, radius * 0.05, centre.x, centre.y, radius * 1.15);
    if (p.kind === "cymbal") {
      light.addColorStop(0, "#f7e9b1");
      light.addColorStop(0.55, palette.metal);
      light.addColorStop(1, "#8d6940");
    } else {
      light.addColorStop(0, realistic ? "#f6e7d2" : palette.head);
      if (realistic) light.addColorStop(0.45, palette.head);
      light.addColorStop(1, "#8e785e");
    }
    g.beginPath();
    for (let i = 0; i < RING_SEGMENTS; i++) {
      const at = onPiece(p, p.r, (2 * Math.PI * i) / RING_SEGMENTS, p.h);
      if (i === 0) g.moveTo(at.x, at.y);
      else g.lineTo(at.x, at.y);
    }
    g.closePath();
    g.fillStyle = light;
    g.fill();
    g.strokeStyle = palette.metal;
    g.lineWidth = p.kind === "cymbal" ? 5 : 7;
    g.stroke();

    if (realistic) {
      g.fillStyle = "rgba(255,255,255,.16)";
      for (let k = 0; k < 12; k++) {
        const at = onPiece(p, 0.83 * p.r, (2 * Math.PI * k) / 12, p.h);
        g.beginPath();
        g.arc(at.x, at.y, 1.6, 0, Math.PI * 2);
        g.fill();
      }
    }
    g.fillStyle = palette.metal;
    for (let k = 0; k < 8; k++) {
      const angle = (2 * Math.PI * k) / 8;
      if (!facing(angle)) continue;
      const at = onPiece(p, 0.95 * p.r, angle, p.h - 0.06);
      g.beginPath();
      g.arc(at.x, at.y, realistic ? 3 : 2.2, 0, Math.PI * 2);
      g.fill();
    }
  }

  function paintPiece(g, p, palette, theme, realistic) {
    paintSide(g, p, palette, realistic);
    if (p.kind === "drum" || p.kind === "timbal") paintFinish(g, p, palette, theme);
    paintRing(g, p, 1.035 * p.r, p.h - 0.05, 5, palette.metal);
    paintRing(g, p, 0.87 * p.r, 0.18, 3, palette.metal);
    paintHead(g, p, palette, realistic);
  }

  function paintWheel(g, p, lane, palette) {
    const n = lane.events.length;
    if (!n) return;
    const radius = 1.2 * p.r;
    const y = p.h + 0.12;
    const points = lane.events.map((_, i) => onPiece(p, radius, (2 * Math.PI * i) / n, y));
    g.beginPath();
    points.forEach((at, i) => (i ? g.lineTo(at.x, at.y) : g.moveTo(at.x, at.y)));
    g.closePath();
    g.strokeStyle = "rgba(255,255,255,.55)";
    g.lineWidth = 1.2;
    g.stroke();
    const small = n === 32;
    lane.events.forEach((event, i) => {
      g.beginPath();
      g.arc(points[i].x, points[i].y, event.on ? (small ? 4.3 : 6) : small ? 2.6 : 4, 0, Math.PI * 2);
      g.fillStyle = event.on ? palette.accent : "rgba(190,220,255,.28)";
      g.fill();
    });
    return { points, small };
  }

  // The mark of the playing step on the wheel: a glowing dot in a ring.
  function paintStepMark(g, at, small, palette) {
    g.save();
    g.shadowBlur = 24;
    g.shadowColor = "#fff6c5";
    g.fillStyle = "#fff6c5";
    g.beginPath();
    g.arc(at.x, at.y, small ? 4.3 : 6, 0, Math.PI * 2);
    g.fill();
    g.restore();
    g.strokeStyle = palette.metal;
    g.lineWidth = 2;
    g.beginPath();
    g.arc(at.x, at.y, 12, 0, Math.PI * 2);
    g.stroke();
  }

  function paintName(g, lane) {
    const name = Object.hasOwn(instruments, lane.inst) ? instruments[lane.inst].name : "Instrumento";
    g.font = "600 18px system-ui, 'Segoe UI', sans-serif";
    g.textAlign = "center";
    g.textBaseline = "alphabetic";
    g.fillStyle = "rgba(255,255,255,.94)";
    g.shadowColor = "rgba(0,0,0,.8)";
    g.shadowBlur = 6;
    g.fillText(name + " · " + lane.genre, WIDTH / 2, HEIGHT - 32);
    g.shadowBlur = 0;
  }

  function markBox(at) {
    const x = Math.floor(at.x - MARK_REACH);
    const y = Math.floor(at.y - MARK_REACH);
    return [x, y, Math.ceil(at.x + MARK_REACH) - x, Math.ceil(at.y + MARK_REACH) - y];
  }

  function playingPoint() {
    const n = still.points.length;
    return playing && n ? still.points[((displayStep % n) + n) % n] : null;
  }

  function paint() {
    const g = canvas.getContext("2d");
    g.setTransform(1, 0, 0, 1, 0, 0);
    g.clearRect(0, 0, WIDTH, HEIGHT);
    view.paints += 1;
    still.key = "";
    const lane = active();
    if (!lane) return;
    if (!still.canvas) {
      still.canvas = document.createElement("canvas");
      still.canvas.width = WIDTH;
      still.canvas.height = HEIGHT;
    }
    const s = still.canvas.getContext("2d");
    s.setTransform(1, 0, 0, 1, 0, 0);
    s.clearRect(0, 0, WIDTH, HEIGHT);
    const theme = bodyTheme();
    const palette = PALETTES[theme] || PALETTES.clasico;
    const realistic = view.mode === "realista";
    paintBackground(s, palette, theme);

    const pieces = piecesFor(lane.inst);
    for (const p of pieces) paintShadow(s, p);
    const order = pieces.map((p) => ({ p, depth: project(p.x, p.h, p.z).depth })).sort((a, b) => a.depth - b.depth);
    for (const { p } of order) paintPiece(s, p, palette, theme, realistic);
    const wheel = paintWheel(s, pieces.find((p) => p.id === lane.inst) || pieces[0], lane, palette);
    Object.assign(still, { key: stillKey(lane), lane, points: wheel ? wheel.points : [], small: !!wheel && wheel.small, palette });

    g.drawImage(still.canvas, 0, 0);
    const at = playingPoint();
    if (at) paintStepMark(g, at, still.small, palette);
    still.mark = at ? markBox(at) : null;
    paintName(g, lane);
  }

  // The step moved and nothing else changed: the mark's old and new places are painted again from the kept
  // scene, with the mark and the name over them as a whole painting lays them. False when the scene changed.
  function paintStep() {
    const lane = active();
    if (!lane || !still.key || still.lane !== lane || still.key !== stillKey(lane)) return false;
    const at = playingPoint();
    const boxes = [still.mark, at && markBox(at)].filter(Boolean);
    view.paints += 1;
    if (!boxes.length) return true;
    const g = canvas.getContext("2d");
    g.setTransform(1, 0, 0, 1, 0, 0);
    // Each place is copied on its own (WebKit repaints what a drawing call covers, whatever the clip); the mark
    // is drawn unclipped, as a whole painting draws it (a clip changes how its glow is blurred).
    for (const [x, y, w, h] of boxes) {
      const left = Math.max(0, x);
      const top = Math.max(0, y);
      const width = Math.min(WIDTH, x + w) - left;
      const height = Math.min(HEIGHT, y + h) - top;
      if (width <= 0 || height <= 0) continue;
      g.clearRect(left, top, width, height);
      g.drawImage(still.canvas, left, top, width, height, left, top, width, height);
    }
    if (at) paintStepMark(g, at, still.small, still.palette);
    if (boxes.some(([, y, , h]) => y + h > NAME_TOP)) {
      g.save();
      g.beginPath();
      for (const [x, y, w, h] of boxes) g.rect(x, y, w, h);
      g.clip();
      paintName(g, lane);
      g.restore();
    }
    still.mark = at ? markBox(at) : null;
    return true;
  }

  // ---------------------------------------------------------------------------------------------------
  // Turning the view with the pointer

  let drag = null;
  canvas.addEventListener("pointerdown", (event) => {
    drag = { id: event.pointerId, x: event.clientX, y: event.clientY };
    try {
      canvas.setPointerCapture(event.pointerId);
    } catch (error) {
      // A pointer that cannot be captured still turns the view while it stays over the canvas.
    }
    canvas.classList.add("turning");
  });
  canvas.addEventListener("pointermove", (event) => {
    if (!drag || event.pointerId !== drag.id) return;
    view.yaw += (event.clientX - drag.x) * 0.008;
    view.elevation = clamp(view.elevation + (event.clientY - drag.y) * 0.004, ELEVATION_MIN, ELEVATION_MAX);
    drag.x = event.clientX;
    drag.y = event.clientY;
    paintWhenVisible();
  });
  for (const type of ["pointerup", "pointercancel", "lostpointercapture"]) {
    canvas.addEventListener(type, (event) => {
      if (!drag || event.pointerId !== drag.id) return;
      drag = null;
      canvas.classList.remove("turning");
    });
  }

  // For the page's tests and for other views that want to know what is shown.
  window.tembrelInstrumentView = {
    get mode() {
      return view.mode;
    },
    get yaw() {
      return view.yaw;
    },
    get elevation() {
      return view.elevation;
    },
    get paints() {
      return view.paints;
    },
    chooseMode,
    piecesFor,
    project,
  };

  showMode();
})();
