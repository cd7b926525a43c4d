// Movable panels of the full editor view: every panel gets a handle to fold it, enlarge it, move it up or
// down its column or drag it onto another panel of the same column. Folded panels and the order of the
// main column are remembered in local storage.
"use strict";

(function () {
  const LAYOUT_KEY = "cadro-tembrel-v5-panel-layout";
  const NAMES = {
    songSetlist: "Repertorio y canciones",
    songScenes: "Escenas y directo",
    wheelBank: "Banco de ruedas",
    audioMixer: "Mezclador",
    wheelEditor: "Rueda e instrumentos 3D",
    loudnessMonitor: "Medidor LUFS",
    library: "Biblioteca de instrumentos",
    inspector: "Inspector y efectos",
  };
  const NAME_LIMIT = 42;

  const layoutRoot = document.querySelector("main.layout");
  if (!E("instrumentVisual") || !layoutRoot) return;

  const columns = Array.from(layoutRoot.querySelectorAll(":scope > .column"));
  const panels = columns.flatMap((column) => Array.from(column.querySelectorAll(":scope > .panel")));
  if (!panels.length) return;
  const editorPanel = E("wheelEditor");
  const mainColumn = (editorPanel && columns.find((column) => column.contains(editorPanel))) || columns[1] || columns[0];

  function panelKey(panel, index) {
    if (panel.id) return panel.id;
    if (panel.querySelector("#inspectorStep")) return "inspector";
    if (panel.querySelector("#instruments")) return "library";
    return "panel_" + index;
  }

  const keyOf = new Map(panels.map((panel, index) => [panel, panelKey(panel, index)]));
  const markupOrder = new Map(columns.map((column) => [column, panelsOf(column)]));

  function panelsOf(column) {
    return Array.from(column.children).filter((child) => keyOf.has(child));
  }

  // ---------------------------------------------------------------------------------------------------
  // Stored layout: { <panel key>: true for a folded panel, order: [main column keys] }

  function readLayout() {
    let raw = null;
    try {
      raw = JSON.parse(localStorage.getItem(LAYOUT_KEY) || "null");
    } catch (error) {
      raw = null;
    }
    const layout = { order: [] };
    if (!raw || typeof raw !== "object" || Array.isArray(raw)) return layout;
    for (const key of keyOf.values()) if (raw[key] === true) layout[key] = true;
    if (Array.isArray(raw.order)) layout.order = raw.order.filter((key) => typeof key === "string");
    return layout;
  }

  let layout = readLayout();

  function storeLayout() {
    try {
      localStorage.setItem(LAYOUT_KEY, JSON.stringify(layout));
    } catch (error) {
      // A storage that refuses the write only loses the layout.
    }
  }

  function storeMainOrder() {
    layout.order = panelsOf(mainColumn).map((panel) => keyOf.get(panel));
    storeLayout();
  }

  // ---------------------------------------------------------------------------------------------------
  // Handles

  function panelName(panel, key) {
    if (Object.hasOwn(NAMES, key)) return NAMES[key];
    const title = panel.querySelector("h2");
    const text = title ? title.textContent.replace(/\s+/g, " ").trim() : "";
    return text ? text.slice(0, NAME_LIMIT) : key;
  }

  function handleButton(className, text, title, action) {
    const button = document.createElement("button");
    button.type = "button";
    button.className = className;
    button.textContent = text;
    button.title = title;
    button.setAttribute("aria-label", title);
    button.onclick = (event) => {
      event.stopPropagation();
      action();
    };
    return button;
  }

  function wrap(panel) {
    const key = keyOf.get(panel);
    const title = panelName(panel, key);
    const body = document.createElement("div");
    body.className = "panelBody";
    body.append(...panel.childNodes);
    const handle = document.createElement("div");
    handle.className = "panelHandle";
    handle.draggable = true;
    const grip = document.createElement("span");
    grip.className = "panelGrip";
    grip.textContent = "⋮⋮";
    const name = document.createElement("span");
    name.className = "panelName";
    name.textContent = title;
    handle.append(
      grip,
      name,
      handleButton("panelUp", "↑", "Subir panel", () => movePanel(panel, -1)),
      handleButton("panelDown", "↓", "Bajar panel", () => movePanel(panel, 1)),
      handleButton("panelEnlarge", "⛶", "Ampliar panel", () => setEnlarged(panel, !panel.classList.contains("panel-enlarged"))),
      handleButton("panelFold", "▾", "Contraer", () => setFolded(panel, !panel.classList.contains("panel-collapsed")))
    );
    panel.dataset.panelKey = key;
    panel.classList.add("movablePanel");
    panel.append(handle, body);

    handle.addEventListener("dragstart", (event) => {
      dragged = panel;
      panel.classList.add("panel-dragging");
      event.dataTransfer.effectAllowed = "move";
      event.dataTransfer.setData("text/plain", key);
    });
    handle.addEventListener("dragend", endDrag);
    panel.addEventListener("dragover", (event) => {
      if (!canDropOn(panel)) return;
      event.preventDefault();
      event.dataTransfer.dropEffect = "move";
      panel.classList.add("panel-drop-target");
    });
    panel.addEventListener("dragleave", (event) => {
      if (!panel.contains(event.relatedTarget)) panel.classList.remove("panel-drop-target");
    });
    panel.addEventListener("drop", (event) => {
      if (!canDropOn(panel)) return;
      event.preventDefault();
      panel.before(dragged);
      endDrag();
      storeMainOrder();
    });
  }

  function setFolded(panel, folded, { store = true } = {}) {
    panel.classList.toggle("panel-collapsed", folded);
    const button = panel.querySelector(":scope > .panelHandle > .panelFold");
    button.textContent = folded ? "▸" : "▾";
    button.title = folded ? "Desplegar" : "Contraer";
    button.setAttribute("aria-label", button.title);
    button.setAttribute("aria-expanded", folded ? "false" : "true");
    if (!store) return;
    const key = keyOf.get(panel);
    if (folded) layout[key] = true;
    else delete layout[key];
    storeLayout();
  }

  const veil = document.createElement("div");
  veil.className = "panelVeil";
  veil.hidden = true;
  veil.onclick = () => shrinkAll();
  document.body.append(veil);

  function setEnlarged(panel, enlarged) {
    if (enlarged) {
      for (const other of panels) if (other !== panel) setEnlarged(other, false);
      if (panel.classList.contains("panel-collapsed")) setFolded(panel, false);
    }
    panel.classList.toggle("panel-enlarged", enlarged);
    const button = panel.querySelector(":scope > .panelHandle > .panelEnlarge");
    button.textContent = enlarged ? "⤫" : "⛶";
    button.title = enlarged ? "Reducir panel" : "Ampliar panel";
    button.setAttribute("aria-label", button.title);
    veil.hidden = !panels.some((other) => other.classList.contains("panel-enlarged"));
    document.body.classList.toggle("panel-enlarged-open", !veil.hidden);
    // The instrument view may have been skipped while hidden or small.
    if (enlarged && panel.contains(E("instrument3D"))) renderInstrumentVisual();
  }

  function shrinkAll() {
    for (const panel of panels) if (panel.classList.contains("panel-enlarged")) setEnlarged(panel, false);
  }

  function movePanel(panel, direction) {
    const siblings = panelsOf(panel.parentElement);
    const index = siblings.indexOf(panel);
    const neighbour = siblings[index + direction];
    if (!neighbour) return;
    if (direction < 0) neighbour.before(panel);
    else neighbour.after(panel);
    storeMainOrder();
  }

  let dragged = null;

  function canDropOn(panel) {
    return dragged !== null && dragged !== panel && dragged.parentElement === panel.parentElement;
  }

  function endDrag() {
    if (dragged) dragged.classList.remove("panel-dragging");
    dragged = null;
    for (const panel of panels) panel.classList.remove("panel-drop-target");
  }

  // ---------------------------------------------------------------------------------------------------
  // The workspace bar above the columns

  function setAllFolded(folded) {
    for (const panel of panels) setFolded(panel, folded, { store: false });
    for (const panel of panels) {
      if (folded) layout[keyOf.get(panel)] = true;
      else delete layout[keyOf.get(panel)];
    }
    storeLayout();
  }

  function resetLayout() {
    try {
      localStorage.removeItem(LAYOUT_KEY);
    } catch (error) {
      // Nothing stored that can be removed.
    }
    layout = { order: [] };
    shrinkAll();
    for (const panel of panels) setFolded(panel, false, { store: false });
    for (const [column, order] of markupOrder) for (const panel of order) column.append(panel);
  }

  const bar = document.createElement("div");
  bar.className = "panelWorkspaceBar";
  const barTitle = document.createElement("span");
  barTitle.className = "panelWorkspaceTitle";
  barTitle.textContent = "🎛 ESPACIO DE TRABAJO · Paneles libres";
  const openAll = handleButton("panelOpenAll", "▾ Abrir todos", "Abrir todos los paneles", () => setAllFolded(false));
  const foldAll = handleButton("panelFoldAll", "▸ Contraer todos", "Contraer todos los paneles", () => setAllFolded(true));
  const reset = handleButton("panelReset", "↺ Restablecer", "Restablecer la disposición de los paneles", resetLayout);
  bar.append(barTitle, openAll, foldAll, reset);
  layoutRoot.before(bar);

  document.addEventListener("keydown", (event) => {
    if (event.key === "Escape" && !veil.hidden) shrinkAll();
  });

  // ---------------------------------------------------------------------------------------------------
  // Start: wrap, fold what was folded, put the main column in its stored order

  panels.forEach(wrap);
  for (const panel of panels) if (layout[keyOf.get(panel)] === true) setFolded(panel, true, { store: false });
  const byKey = new Map(panelsOf(mainColumn).map((panel) => [keyOf.get(panel), panel]));
  const ordered = [];
  for (const key of layout.order) {
    const panel = byKey.get(key);
    if (panel && !ordered.includes(panel)) ordered.push(panel);
  }
  if (ordered.length) {
    for (const panel of panelsOf(mainColumn)) if (!ordered.includes(panel)) ordered.push(panel);
    for (const panel of ordered) mainColumn.append(panel);
  }
})();
