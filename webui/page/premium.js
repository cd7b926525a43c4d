// The workspace view: the page's default view. A studio screen with an instrument gallery, a large
// photograph of the chosen instrument with the open wheel drawn on it, an analogue rack around a
// multitrack step sequencer, a small wheel editor, an inspector, a loudness tile and a mixer of the
// first five lanes. It owns no song data: it reads the shared song state at every redraw and edits
// that state, or clicks the full editor's own controls so that their handlers (and the engine link's
// replacements of them) do the work.
"use strict";

// An element with its attributes ("class", "text" as text content, "dataset", true as an empty attribute;
// false, null and undefined are left out) and children (null and undefined are left out). Page global: the
// analyser panel builds its controls with it too.
function makeElement(tag, attributes, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(attributes || {})) {
    if (value === undefined || value === null || value === false) continue;
    if (key === "class") node.className = value;
    else if (key === "text") node.textContent = String(value);
    else if (key === "dataset") Object.assign(node.dataset, value);
    else node.setAttribute(key, value === true ? "" : String(value));
  }
  for (const child of children) if (child !== null && child !== undefined) node.append(child);
  return node;
}

(function () {
  const FOLDS_KEY = "cadro-tembrel-folds";
  const GRAPHICS_KEY = "cadro-tembrel-graphics";
  const DEFAULT_FOLDS = ["pPanel-repertoire", "pPanel-lufs"];
  const GRAPHICS_LEVELS = [
    ["balanced", "Equilibrado"],
    ["live", "Directo rápido"],
    ["quality", "Máxima calidad"],
  ];
  // Shortest time between two moves of the playing position, per graphics level.
  const POSITION_INTERVAL_MS = { live: 290, balanced: 135, quality: 65 };
  const MIXER_STRIPS = 5;

  // key, name, subtitle, photo kind, preview name, hero title
  const GALLERY = [
    ["cajavallenata", "Caja vallenata", "Paseo · son · puya", "tambora", "Caja vallenata", "Caja vallenata"],
    ["maracas", "Maracas", "Latino · joropo", "shaker", "Maracas", "Maracas"],
    ["lluvia", "Palo de lluvia", "Efecto largo", "shaker", "Palo de lluvia", "Palo de lluvia"],
    ["djembe", "Djembe", "Bass · tone · slap", "congas", "Djembe", "Djembe"],
    ["congas", "Congas", "Aguda y grave", "congas", "Congas · pareja", "Congas · grave y aguda"],
    ["drumkit", "Batería completa", "Bombo · caja · platos", "drumkit", "Batería completa", "Batería acústica completa"],
    ["bongos", "Bongós", "Macho y hembra", "bongos", "Bongós · pareja", "Bongós · macho y hembra"],
    ["timbales", "Timbales", "Agudo y grave", "timbales", "Timbales · pareja", "Timbales · agudo y grave"],
    ["snare", "Caja", "Batería / acústica", "snare", "Caja", "Caja acústica"],
    ["hihat", "Hi-hat", "Batería", "hihat", "Hi-hat", "Charles / hi-hat"],
    ["shaker", "Shaker", "Percusión menor", "shaker", "Shaker", "Maracas y shaker"],
    ["kick", "Bombo", "Batería acústica", "drumkit", "Bombo", "Bombo acústico"],
    ["tom", "Tom", "Batería acústica", "drumkit", "Tom", "Tom acústico"],
    ["guira", "Güira", "Merengue · bachata", "shaker", "Güira", "Güira"],
    ["guacharaca", "Guacharaca", "Cumbia · vallenato", "shaker", "Guacharaca", "Guacharaca"],
    ["clave", "Claves", "Salsa y son", "clave", "Claves", "Claves de madera"],
    ["cowbell", "Cencerro", "Percusión latina", "cowbell", "Cencerro", "Cencerro"],
    ["tambora", "Tambora", "Merengue dominicano", "tambora", "Tambora", "Tambora dominicana"],
  ].map(([key, name, subtitle, kind, preview, hero]) => ({ key, name, subtitle, kind, preview, hero }));
  const GALLERY_BY_KEY = new Map(GALLERY.map((entry) => [entry.key, entry]));
  const DRUM_KEYS = new Set(["drumkit", "snare", "hihat", "kick", "tom"]);
  const PAIR_KINDS = {
    congalow: "congas",
    congahigh: "congas",
    bongolow: "bongos",
    bongohigh: "bongos",
    timbalhigh: "timbales",
    timbaleow: "timbales",
  };
  const FILTERS = [
    ["all", "Todos"],
    ["perc", "Percusión"],
    ["drum", "Batería"],
    ["fav", "Favoritos"],
  ];

  const VIEW_THEMES = [
    { id: "celestial", name: "Velmora Worship", subtitle: "Adoración", plaque: "VELMORA WORSHIP" },
    { id: "circo", name: "Circo vintage", subtitle: "Carpa y luces", plaque: "CIRCO VINTAGE" },
    { id: "clasico", name: "Clásico", subtitle: "Estudio", plaque: "CLASSIC RECORDING" },
    { id: "candy", name: "Candy", subtitle: "Caramelo y neón", plaque: "CANDY SOUND" },
  ];
  const VIEW_THEME_BY_ID = new Map(VIEW_THEMES.map((theme) => [theme.id, theme]));

  const LANGUAGE_NAMES = [
    ["es", "Español"],
    ["en", "English"],
    ["fr", "Français"],
    ["de", "Deutsch"],
    ["pt", "Português"],
    ["it", "Italiano"],
    ["zh", "中文"],
    ["ja", "日本語"],
  ];

  // A slider's range and step, from the one table of lane values every view shares.
  const rangeOf = (key) => {
    const { min, max, step } = laneValueControl(key);
    return { min, max, step };
  };
  const signed = (key) => (value) => (value > 0 ? "+" : "") + laneValueText(key, value);
  const plain = (key) => (value) => laneValueText(key, value);
  // The ratio dial keeps its decimal: "3.0:1".
  const ratio = (value) => {
    const number = laneValueNumber(value);
    return (number.includes(".") ? number : number + ".0") + ":1";
  };
  // The rack's hardware controls: module, lane value, title, initial value, read-out; range and step are
  // the lane value's.
  const HARDWARE = [
    { module: "01", key: "volume", title: "LEVEL", label: "Nivel de instrumento", initial: 80, text: plain("volume") },
    { module: "02", key: "comp.threshold", title: "THRESH", initial: -20, text: plain("comp.threshold") },
    { module: "02", key: "comp.ratio", title: "RATIO", initial: 3, text: ratio },
    { module: "02", key: "comp.attack", title: "ATTACK", initial: 10, text: plain("comp.attack") },
    { module: "02", key: "comp.release", title: "RELEASE", initial: 120, text: plain("comp.release") },
    { module: "03", key: "eq.low", title: "LOW", initial: 0, text: signed("eq.low") },
    { module: "03", key: "eq.mid", title: "MID", initial: 0, text: signed("eq.mid") },
    { module: "03", key: "eq.high", title: "HIGH", initial: 0, text: signed("eq.high") },
    { module: "04", key: "sendRev", title: "REVERB", initial: 55, text: plain("sendRev") },
    { module: "04", key: "sendDelay", title: "DELAY", initial: 35, text: plain("sendDelay") },
  ].map((control) => Object.assign(control, rangeOf(control.key)));
  const HARDWARE_BY_KEY = new Map(HARDWARE.map((control) => [control.key, control]));

  // The inspector's effect panels show the same lane values as the rack's dials and the full editor.
  const effectSlider = (field, label, record) => Object.assign({ field, label }, rangeOf(record + "." + field));
  const EFFECT_PANELS = {
    eq: {
      title: "EQ de la rueda · ",
      sliders: [effectSlider("low", "Graves", "eq"), effectSlider("mid", "Medios", "eq"), effectSlider("high", "Agudos", "eq")],
    },
    comp: {
      title: "Compresor · ",
      sliders: [
        effectSlider("threshold", "Umbral", "comp"),
        effectSlider("ratio", "Ratio", "comp"),
        effectSlider("attack", "Ataque ms", "comp"),
        effectSlider("release", "Release ms", "comp"),
      ],
    },
  };
  const effectText = (record, field, value) => laneValueText(record + "." + field, value);

  const LOUDNESS_PROFILES = [
    ["spotify", "Spotify"],
    ["youtube", "YouTube orientativo"],
    ["apple", "Apple orientativo"],
  ];

  const ACTIONS_WITHOUT_REDRAW = new Set(["play", "stop", "save", "open", "export", "help", "classic", "prevLane", "nextLane"]);

  // ---------------------------------------------------------------------------------------------------
  // View state

  const view = {
    selectedFamily: "all",
    instType: "congas",
    favorite: new Set(["congas"]),
    selectedGenre: "Worship · Verso",
    heroFocus: "drumkit",
    heroPreviewOnly: false,
    show3D: true,
    modPanel: null,
    perfMode: readGraphicsLevel(),
  };
  let lastDrawnStep = null;
  let lastPositionMove = 0;
  let redrawQueued = false;

  // ---------------------------------------------------------------------------------------------------
  // Small helpers

  const el = makeElement;

  function button(text, attributes) {
    return el("button", Object.assign({ type: "button", class: "pbtn" }, attributes, { text }));
  }

  function svg(tag, attributes) {
    const node = document.createElementNS("http://www.w3.org/2000/svg", tag);
    for (const [key, value] of Object.entries(attributes || {})) node.setAttribute(key, String(value));
    return node;
  }

  function $(selector) {
    return root.querySelector(selector);
  }

  function writeText(node, text) {
    if (node.textContent !== text) node.textContent = text;
  }

  function fire(control, type) {
    control.dispatchEvent(new Event(type, { bubbles: true }));
  }

  // Sets a full editor field and runs its change handler, as if the user had changed it there.
  function setEditorField(id, value) {
    const field = E(id);
    if (!field) return;
    field.value = String(value);
    fire(field, "change");
  }

  function clickEditor(id) {
    const control = E(id);
    if (control) control.click();
  }

  function scheduleEngineSend() {
    if (typeof window.updateChannel === "function") window.updateChannel();
  }

  function laneName(lane) {
    const info = instrumentOf(lane.inst);
    return info ? info.name : lane.inst;
  }

  function laneIcon(lane) {
    const info = instrumentOf(lane.inst);
    return info ? info.icon : "•";
  }

  function numberIn(value, fallback) {
    return typeof value === "number" && Number.isFinite(value) ? value : fallback;
  }

  function isStyle(name) {
    return typeof name === "string" && genres.includes(name);
  }

  function firstWorshipStyle() {
    return genres.find((name) => name.startsWith("Worship")) || genres[0];
  }

  function shownTheme() {
    return VIEW_THEME_BY_ID.has(currentTheme) ? currentTheme : "celestial";
  }

  // Gallery key of an instrument: the pairs show their pair, every other instrument itself.
  function heroKeyOf(inst) {
    const pair = PAIR_KINDS[inst];
    return pair || inst;
  }

  function photoKind(key) {
    const entry = GALLERY_BY_KEY.get(key);
    if (entry) return entry.kind;
    return PAIR_KINDS[key] || "shaker";
  }

  function heroTitle(key) {
    const entry = GALLERY_BY_KEY.get(key);
    if (entry) return entry.hero;
    const info = isInstrument(key) ? instrumentOf(key) : null;
    return info ? info.name : "Percusión";
  }

  function photoPath(key, small) {
    return "assets/" + shownTheme() + "-" + photoKind(key) + (small ? "-small" : "") + ".webp";
  }

  // ---------------------------------------------------------------------------------------------------
  // Local preferences

  function readGraphicsLevel() {
    try {
      const stored = localStorage.getItem(GRAPHICS_KEY);
      return GRAPHICS_LEVELS.some(([id]) => id === stored) ? stored : "balanced";
    } catch (error) {
      return "balanced";
    }
  }

  function applyGraphicsLevel(level) {
    view.perfMode = GRAPHICS_LEVELS.some(([id]) => id === level) ? level : "balanced";
    document.body.dataset.graphics = view.perfMode;
    const select = $("#pGraphics");
    if (select) select.value = view.perfMode;
    try {
      localStorage.setItem(GRAPHICS_KEY, view.perfMode);
    } catch (error) {
      // Without storage the level lasts for this page only.
    }
  }

  function readFolds() {
    try {
      const parsed = JSON.parse(localStorage.getItem(FOLDS_KEY));
      if (Array.isArray(parsed)) return parsed.filter((id) => typeof id === "string");
    } catch (error) {
      // Unreadable or damaged: the defaults below.
    }
    return DEFAULT_FOLDS.slice();
  }

  function saveFolds() {
    const folded = [...root.querySelectorAll(".panel.folded[id]")].map((panel) => panel.id);
    try {
      localStorage.setItem(FOLDS_KEY, JSON.stringify(folded));
    } catch (error) {
      // Without storage the folds last for this page only.
    }
  }

  function setFolded(panel, folded) {
    panel.classList.toggle("folded", folded);
    const fold = panel.querySelector(":scope > .panelHead .foldButton");
    if (fold) {
      fold.textContent = folded ? "▸" : "⌄";
      fold.setAttribute("aria-expanded", String(!folded));
    }
  }

  function restoreFolds() {
    const folded = new Set(readFolds());
    for (const panel of root.querySelectorAll(".panel[id]")) if (panel.querySelector(":scope > .panelHead .foldButton")) setFolded(panel, folded.has(panel.id));
  }

  // ---------------------------------------------------------------------------------------------------
  // Building the view

  function panel(id, title, className, ...body) {
    const head = el(
      "header",
      { class: "panelHead" },
      el("h2", { text: title }),
      button("⌄", { class: "foldButton", "data-fold": id, "aria-label": "Contraer o desplegar " + title, title: "Contraer / desplegar", "aria-expanded": "true" })
    );
    return el("section", { id, class: "panel " + (className || ""), tabindex: "-1", "aria-label": title }, head, el("div", { class: "panelBody" }, ...body));
  }

  function selectOf(attributes, options) {
    const select = el("select", attributes);
    for (const [value, text] of options) select.append(el("option", { value, text }));
    return select;
  }

  function buildTop() {
    const brand = el(
      "div",
      { class: "brand" },
      el("span", { class: "brandMark", text: "◎", "aria-hidden": "true" }),
      el(
        "div",
        { class: "brandText" },
        el("h1", {}, document.createTextNode("CADRO TEMBREL LAB "), el("small", { text: "V6.2" })),
        el("p", { class: "brandSub", text: "SECUENCIADOR DE RITMOS · WORSHIP · MULTINSTRUMENTOS · MIDI" })
      )
    );
    const transport = el(
      "div",
      { class: "transportRow" },
      el("label", {}, document.createTextNode("BPM "), el("input", { id: "premiumBpm", type: "number", min: 40, max: 240, step: 1, value: 74, "data-field": "bpm" })),
      el(
        "label",
        {},
        document.createTextNode("Pasos "),
        selectOf({ id: "pSteps", "data-field": "steps" }, [
          ["16", "16 · 1 compás"],
          ["32", "32 · 2 compases"],
        ])
      ),
      el("label", {}, document.createTextNode("Idioma "), selectOf({ id: "pLanguage", "data-field": "language" }, LANGUAGE_NAMES)),
      el("label", {}, document.createTextNode("Tema "), selectOf({ id: "pTheme", "data-field": "theme" }, VIEW_THEMES.map((t) => [t.id, t.name]))),
      button("▶ Reproducir", { id: "pPlay", class: "pbtn gold", "data-action": "play" }),
      button("■", { id: "pStop", title: "Detener", "data-action": "stop" }),
      el("label", {}, document.createTextNode("Fluidez "), selectOf({ id: "pGraphics", "data-field": "graphics", "aria-label": "Calidad de los gráficos" }, GRAPHICS_LEVELS)),
      button("⚡ LIVE LITE", { id: "pLiveLite", "data-action": "live", title: "LIVE LITE también desactiva efectos de audio; usa Fluidez para mantenerlos" })
    );
    const toolbar = el(
      "nav",
      { class: "toolbar" },
      button("✦ Escenario", { class: "pbtn selected", "data-action": "stage" }),
      button("◫ Mixer", { "data-scroll": "mixer" }),
      button("♫ Instrumentos", { "data-scroll": "library" }),
      button("▦ Secuenciador", { "data-scroll": "sequencer" }),
      button("? Academia", { "data-action": "help" }),
      el("span", { class: "toolbarGap" }),
      button("▣ Guardar proyecto", { "data-action": "save" }),
      button("⇩ Exportar MIDI", { "data-action": "export" }),
      button("▤ Abrir proyecto", { "data-action": "open" }),
      button("⚙ Editor completo", { id: "pClassic", "data-action": "classic" })
    );
    const themeBar = el(
      "div",
      { class: "themeBar" },
      el(
        "div",
        { class: "themeIntro" },
        el("strong", { text: "✦ TEMA VISUAL DEL PLUGIN" }),
        el("span", { text: "Cuatro ambientes para transformar el escenario. El sonido y las ruedas se mantienen al cambiar de tema." })
      ),
      ...VIEW_THEMES.map((theme) =>
        el(
          "button",
          { type: "button", class: "themeCard", "data-theme-card": theme.id },
          el("img", { src: "assets/" + theme.id + "-thumb.webp", alt: "", loading: "lazy" }),
          el("strong", { text: theme.name }),
          el("span", { text: theme.subtitle })
        )
      )
    );
    return el("div", { class: "topBar" }, el("div", { class: "topRow" }, brand, transport), toolbar, themeBar);
  }

  function buildGallery() {
    const filters = el("div", { class: "galleryFilters" }, ...FILTERS.map(([id, text]) => button(text, { "data-filter": id })));
    const genre = el("select", { id: "pGenre", "data-field": "genre", "aria-label": "Estilo musical" });
    return panel(
      "pPanel-library",
      "☷ Biblioteca de instrumentos",
      "galleryPanel",
      el("input", { id: "pSearch", type: "search", placeholder: "Buscar instrumento...", "aria-label": "Buscar instrumentos", "data-field": "search" }),
      filters,
      el("div", { id: "pGallery", class: "gallery" }),
      el("label", { class: "fieldLabel", for: "pGenre", text: "Estilo musical" }),
      genre,
      button("＋ Añadir al rack", { class: "pbtn gold wide", "data-action": "add" }),
      el("p", { id: "pGalleryStatus", class: "statusLine", text: "Un clic solo previsualiza. Doble clic añade el instrumento al rack." }),
      el("p", { class: "note", text: "Doble clic añade una pista o pareja con su patrón. Cambiar de género NO añade ni silencia pistas. Deshacer con Ctrl+Z." })
    );
  }

  function buildRepertoire() {
    return panel(
      "pPanel-repertoire",
      "▤ Repertorio y canciones",
      "",
      el("label", { class: "fieldLabel", for: "pSongName", text: "Nombre de la canción" }),
      el("input", { id: "pSongName", type: "text", maxlength: 60, value: "Mi canción", "data-field": "songName" }),
      el("div", { class: "buttonRow" }, button("Guardar canción", { "data-action": "saveSong" }), button("Modo escenario", { "data-action": "stage" })),
      el("p", { class: "note", text: "Escenas para directo · cambios sincronizados" }),
      el("div", { id: "pScenes", class: "sceneButtons" })
    );
  }

  function buildHero() {
    return el(
      "section",
      { id: "pHero", class: "hero" },
      el("img", { id: "pHeroPhoto", class: "heroPhoto", src: "assets/velmora-congas.webp", alt: "" }),
      el(
        "div",
        { class: "heroTop" },
        el("div", {}, el("h2", { id: "pHeroTitle" }), el("p", { id: "pHeroLine" })),
        el(
          "div",
          { class: "buttonRow" },
          button("◉ REALISTA", { id: "pViewMode", "data-action": "viewMode" }),
          button("⚡ Lite", { "data-action": "live" })
        )
      ),
      el("div", { id: "pHeroWheel", class: "heroWheel" }),
      el(
        "div",
        { class: "heroBottom" },
        el("span", { id: "pHeroStatus" }),
        el(
          "div",
          { class: "buttonRow" },
          button("◀", { "data-action": "prevLane", title: "Rueda anterior" }),
          button("▶", { "data-action": "nextLane", title: "Rueda siguiente" }),
          button("⌖ Centrar", { "data-action": "center", "data-needs-wheel": "true" })
        )
      )
    );
  }

  function hardwareControl(control) {
    const id = "pHw-" + control.key.replace(".", "-");
    return el(
      "div",
      { class: "hwControl", "data-hw-key": control.key },
      el("span", { class: "hwTitle", text: control.title }),
      el("div", { class: "pDial", "data-dial-for": id, "aria-hidden": "true" }, el("span", { class: "pDialPointer" })),
      el("input", {
        id,
        type: "range",
        class: "hwSlider",
        min: control.min,
        max: control.max,
        step: control.step,
        value: control.initial,
        "data-hw": control.key,
        "aria-label": control.label || control.title,
      }),
      el("output", { class: "hwValue", for: id, text: control.text(control.initial) })
    );
  }

  function rackModule(number, title, subtitle, power, ...body) {
    const head = el(
      "div",
      { class: "moduleHead" },
      el("span", { class: "moduleNumber", text: number }),
      el("div", {}, el("strong", { text: title }), el("small", { text: subtitle })),
      power ? button("● ON", { class: "pbtn powerButton", "data-power": power, "aria-pressed": "true" }) : null
    );
    return el("div", { class: "rackModule module" + number }, head, el("div", { class: "moduleBody" }, ...body));
  }

  function controlsOf(module) {
    return HARDWARE.filter((control) => control.module === module).map(hardwareControl);
  }

  function buildRack() {
    const meter = el(
      "div",
      { class: "needleMeter" },
      el("span", { class: "meterTitle", text: "ACTIVIDAD MIDI" }),
      el(
        "div",
        { class: "meterFace" },
        el("span", { class: "meterScale" }, ...["−20", "−10", "0", "+3"].map((mark) => el("i", { text: mark }))),
        el("canvas", { id: "pNeedle", class: "needle" })
      ),
      el("small", { text: "Respuesta de golpes" })
    );
    const sequencer = el(
      "div",
      { class: "seqSlot" },
      el("div", { class: "seqHead" }, el("strong", { text: "STEP SEQUENCER · MIDI / AUDIO" }), el("span", { id: "pSeqLight", class: "activityLight" })),
      el("div", { class: "seqInfo" }, el("span", { id: "pSeqSteps" }), el("span", { class: "note", text: "Clic para activar un golpe" })),
      el(
        "div",
        { class: "buttonRow" },
        button("✦ Humanizar", { "data-action": "humanize", "data-needs-wheel": "true" }),
        button("🧲 Cuantizar", { "data-action": "quantize", "data-needs-wheel": "true" }),
        button("⌫ Limpiar rueda", { "data-action": "clear", "data-needs-wheel": "true" })
      ),
      el(
        "div",
        { class: "seqBar" },
        el("strong", { id: "pRackCount" }),
        el("span", { id: "pRackActive" }),
        button("↶ Ctrl+Z", { "data-action": "undo" }),
        button("− Eliminar rueda activa", { "data-action": "removeCurrent", "data-needs-wheel": "true" }),
        button("✕ Vaciar rack", { "data-action": "clearRack" })
      ),
      el("div", { id: "pSeqRows", class: "seqRows" }),
      el("p", { class: "note", text: "Doble clic en el nombre de una pista → biblioteca acústica. Cada instrumento mantiene sus muestras y procesadores." })
    );
    const status = el(
      "div",
      { class: "channelStatus" },
      el("span", { class: "tag", text: "MIDI" }),
      el("span", { id: "pChannelSummary" }),
      el("div", { class: "levelBar" }, el("span", { id: "pRackLevel" })),
      el(
        "div",
        { class: "buttonRow" },
        button("MUTE", { id: "pRackMute", "data-action": "mute", "data-needs-wheel": "true" }),
        button("SOLO", { id: "pRackSolo", "data-action": "solo", "data-needs-wheel": "true" }),
        button("↶ DESHACER", { "data-action": "undo" })
      )
    );
    const chassis = el(
      "div",
      { id: "pRack", class: "rackChassis" },
      el(
        "div",
        { class: "rackPlate top" },
        el("div", { class: "plaque" }, el("strong", { id: "pRackPlaque" }), el("span", { text: "CADRO TEMBREL · ANALOG RACK 6.2" })),
        el("span", { id: "pRackLed", class: "led" }),
        el("strong", { id: "pRackLane", class: "rackLane" })
      ),
      el(
        "div",
        { class: "rackRow upper" },
        rackModule("01", "PREAMP", "INPUT / OUTPUT", null, ...controlsOf("01"), meter),
        rackModule("02", "DYNAMICS", "STUDIO COMPRESSOR", "comp", ...controlsOf("02")),
        rackModule("03", "PARAMETRIC EQ", "THREE BAND", "eq", ...controlsOf("03"))
      ),
      sequencer,
      el(
        "div",
        { class: "rackRow lower" },
        rackModule("04", "WORSHIP SPACE", "FX SENDS", null, ...controlsOf("04"), el("div", { class: "sendNote" }, el("span", { text: "ENVÍOS" }), el("span", { text: "AL BUS" }), el("span", { text: "GLOBAL" }))),
        rackModule("05", "CHANNEL STATUS", "SELECTED TRACK", null, status)
      ),
      el("div", { class: "rackPlate bottom" }, el("span", { id: "pRackFoot" }))
    );
    return panel("pPanel-sequencer", "▦ Rack analógico · Secuenciador multipista", "rackPanel", chassis);
  }

  function buildWheelPanel() {
    return panel(
      "pPanel-wheel",
      "◎ Editor de ritmo tembrelal",
      "",
      el("select", { id: "pLaneSelect", "data-field": "lane", "aria-label": "Rueda abierta" }),
      el("span", { id: "pWheelSteps", class: "note" }),
      el("div", { id: "pWheelHolder", class: "smallWheel" }),
      el("div", { class: "buttonRow" }, el("span", { id: "pStepInfo" }), button("🧲 Imán ON", { id: "pMagnet", "data-action": "magnet" }))
    );
  }

  function inspectorSlider(id, label, key, value) {
    const { min, max, step } = rangeOf(key);
    return el(
      "div",
      { class: "pSlider" },
      el("label", { for: id, text: label }),
      el("output", { id: id + "Value", for: id }),
      el("input", { id, type: "range", min, max, step, value, "data-field": id, "data-needs-wheel": "true", "aria-label": label })
    );
  }

  function buildInspector() {
    return panel(
      "pPanel-inspector",
      "☷ Inspector del instrumento",
      "",
      el("div", { class: "inspectorHead" }, el("strong", { id: "pInspectorLane" }), el("span", { class: "tag", text: "MIDI + AUDIO" })),
      inspectorSlider("pVel", "Intensidad MIDI", "step.vel", 100),
      inspectorSlider("pOffset", "Desplazamiento", "step.offset", 0),
      inspectorSlider("pVolume", "Volumen de rueda", "volume", 80),
      el("label", { class: "fieldLabel", for: "pArt", text: "Articulación" }),
      el("select", { id: "pArt", "data-field": "art", "data-needs-wheel": "true", "aria-label": "Articulación" }),
      el(
        "div",
        { class: "buttonRow" },
        button("◉ Silenciar", { id: "pMute", "data-action": "mute", "data-needs-wheel": "true" }),
        button("S · Solo", { id: "pSolo", "data-action": "solo", "data-needs-wheel": "true" })
      ),
      el(
        "div",
        { class: "buttonRow" },
        button("EQ", { "data-fx-panel": "eq", "data-needs-wheel": "true" }),
        button("Compresor", { "data-fx-panel": "comp", "data-needs-wheel": "true" }),
        button("FX completos", { "data-action": "fx", "data-needs-wheel": "true" })
      ),
      el("div", { id: "pFxPanel", class: "fxPanel" })
    );
  }

  function buildLoudness() {
    return panel(
      "pPanel-lufs",
      "◫ Medición de sonoridad",
      "",
      el("div", { class: "lufsFigure" }, el("strong", { id: "pLufsValue", text: "—" }), el("span", { id: "pLufsCaption", text: "LUFS" })),
      el("label", { class: "fieldLabel", for: "pProfile", text: "Perfil" }),
      selectOf({ id: "pProfile", "data-field": "profile", "aria-label": "Perfil" }, LOUDNESS_PROFILES),
      el("div", { class: "levelBar" }, el("span", { id: "pLufsBar" })),
      el("p", { class: "note", text: "La medición profesional de la canción completa requiere medir el máster del DAW." })
    );
  }

  function buildMixer() {
    return panel("pPanel-mixer", "♬ Mixer — canales separados", "", el("div", { id: "pMixer", class: "mixerStrips" }));
  }

  function buildView() {
    const app = el("div", { id: "premiumApp", "data-scene": "celestial" });
    const grid = el(
      "main",
      { class: "panelGrid" },
      el("div", { class: "column left" }, buildGallery(), buildRepertoire()),
      el("div", { class: "column centre" }, buildHero(), buildRack()),
      el("div", { class: "column right" }, buildWheelPanel(), buildInspector(), buildLoudness(), buildMixer())
    );
    const hint = el(
      "footer",
      { class: "hintBar" },
      el("span", { class: "hintText", text: "Clic: previsualizar · Doble clic: añadir al rack · Ctrl+Z: deshacer · Espacio: reproducir" })
    );
    app.append(buildTop(), grid, hint);
    return app;
  }

  const root = buildView();
  document.body.appendChild(root);
  watchPositionMarks();
  const backButton = el("button", {
    type: "button",
    id: "premiumBack",
    class: "premiumBack",
    title: "Volver a Cadro Tembrel 5.6",
    text: "✦ Volver a interfaz premium",
  });
  backButton.hidden = true;
  document.body.appendChild(backButton);

  // ---------------------------------------------------------------------------------------------------
  // Redraw

  function renderThemes() {
    const theme = shownTheme();
    root.dataset.scene = theme;
    for (const card of root.querySelectorAll("[data-theme-card]")) card.classList.toggle("current", card.dataset.themeCard === theme);
    $("#pTheme").value = theme;
    renderHeroPhoto();
  }

  function renderHeroPhoto() {
    const photo = $("#pHeroPhoto");
    const path = photoPath(view.heroFocus, false);
    if (photo.getAttribute("src") !== path) photo.setAttribute("src", path);
  }

  function galleryEntries() {
    const search = $("#pSearch").value.trim().toLowerCase();
    return GALLERY.filter((entry) => {
      if (view.selectedFamily === "fav" && !view.favorite.has(entry.key)) return false;
      if (view.selectedFamily === "drum" && !DRUM_KEYS.has(entry.key)) return false;
      if (view.selectedFamily === "perc" && DRUM_KEYS.has(entry.key)) return false;
      return !search || entry.name.toLowerCase().includes(search) || entry.subtitle.toLowerCase().includes(search);
    });
  }

  function renderGallery() {
    for (const filter of root.querySelectorAll("[data-filter]")) filter.classList.toggle("selected", filter.dataset.filter === view.selectedFamily);
    $("#pGallery").replaceChildren(
      ...galleryEntries().map((entry) =>
        el(
          "button",
          {
            type: "button",
            class: "galleryEntry" + (entry.key === view.instType ? " selected" : ""),
            "data-gallery": entry.key,
            title: "Clic: previsualizar. Doble clic: añadir al rack",
          },
          el("img", { src: photoPath(entry.key, true), alt: "", loading: "lazy" }),
          el("span", { class: "entryText" }, el("strong", { text: entry.name }), el("small", { text: entry.subtitle })),
          el("span", { class: "star" + (view.favorite.has(entry.key) ? " fav" : ""), text: "★", "aria-hidden": "true" })
        )
      )
    );
  }

  function markGallery() {
    for (const entry of root.querySelectorAll("[data-gallery]")) entry.classList.toggle("selected", entry.dataset.gallery === view.instType);
  }

  function fillGenres() {
    const select = $("#pGenre");
    const families = [];
    for (const style of MODERN_STYLES) if (!families.includes(style.family)) families.push(style.family);
    const groups = families.map((family) => {
      const group = el("optgroup", { label: family });
      for (const style of MODERN_STYLES) if (style.family === family) group.append(el("option", { value: style.name, text: style.name }));
      return group;
    });
    const latin = el("optgroup", { label: "LATINO · Salsa, merengue, bachata, cumbia, reguetón y más" });
    for (const name of LATIN_LIST) latin.append(el("option", { value: name, text: name }));
    select.replaceChildren(...groups, latin);
    select.value = isStyle(view.selectedGenre) ? view.selectedGenre : firstWorshipStyle();
  }

  function renderScenesRow() {
    replaceKeepingFocus(
      $("#pScenes"),
      ...scenes.map((scene) =>
        button(String(scene.name), {
          class: "pbtn sceneButton" + (scene.id === currentSceneId ? " selected" : "") + (scene.id === queuedSceneId ? " queued" : ""),
          "data-scene-button": String(scene.id),
          translate: "no",
        })
      )
    );
  }

  function renderLanePanel() {
    const lane = active();
    const select = $("#pLaneSelect");
    if (lanes.length)
      select.replaceChildren(...lanes.map((item) => el("option", { value: item.id, text: laneName(item) + " · " + item.genre })));
    else select.replaceChildren(el("option", { value: "", text: "Rack vacío" }));
    select.value = lane ? String(lane.id) : lanes.length ? String(lanes[0].id) : "";
    select.disabled = !lanes.length;
    $("#pWheelSteps").textContent = stepCount + " pasos";
    const event = chosen();
    $("#pStepInfo").textContent = "Golpe " + String(selectedStep + 1).padStart(2, "0") + " · " + (!lane ? "Vacío" : event && event.on ? "Activado" : "Silencio");
    $("#pMagnet").textContent = "🧲 " + (magnetMode ? "Imán ON" : "Libre");
    $("#pMagnet").classList.toggle("selected", magnetMode);
  }

  function renderInspectorPanel() {
    const lane = active();
    const event = chosen();
    $("#pInspectorLane").textContent = lane ? laneName(lane) + " · " + lane.genre : "Sin instrumento seleccionado";
    const art = $("#pArt");
    const names = lane && instrumentOf(lane.inst) ? instrumentOf(lane.inst).articulations : ["Normal"];
    art.replaceChildren(...names.map((name, index) => el("option", { value: index, text: name })));
    art.value = String(event ? clamp(numberIn(event.art, 0), 0, names.length - 1) : 0);
    const mute = $("#pMute");
    mute.textContent = lane && lane.mute ? "◉ Activar" : "◉ Silenciar";
    mute.classList.toggle("selected", !!(lane && lane.mute));
    $("#pSolo").classList.toggle("selected", !!(lane && lane.solo));
    for (const toggle of root.querySelectorAll("[data-fx-panel]")) toggle.classList.toggle("selected", toggle.dataset.fxPanel === view.modPanel);
    renderEffectPanel();
  }

  function renderEffectPanel() {
    const holder = $("#pFxPanel");
    const lane = active();
    const spec = view.modPanel && EFFECT_PANELS[view.modPanel];
    if (!lane || !spec) {
      holder.replaceChildren();
      holder.hidden = true;
      return;
    }
    holder.hidden = false;
    const record = isObject(lane[view.modPanel]) ? lane[view.modPanel] : {};
    holder.replaceChildren(
      el("strong", { text: spec.title + laneName(lane) }),
      ...spec.sliders.map(({ field, label, min, max, step }) => {
        const value = numberIn(record[field], 0);
        const id = "pFx-" + field;
        return el(
          "div",
          { class: "pSlider" },
          el("label", { for: id, text: label }),
          el("output", { for: id, text: effectText(view.modPanel, field, value) }),
          el("input", { id, type: "range", min, max, step, value, "data-fx": view.modPanel + "." + field, "data-needs-wheel": "true", "aria-label": label })
        );
      })
    );
  }

  // Every control that shows a value of the open lane or of a mixer strip's lane, set from the song in
  // place (nothing is rebuilt, so a slider being dragged keeps its drag): after an edit on any of them
  // the others show what it set, and the next edit on another starts from there.
  function showLaneValues() {
    const lane = active();
    const event = chosen();
    const vel = event ? numberIn(event.vel, 100) : 100;
    const offset = event ? numberIn(event.offset, 0) : 0;
    const volume = lane ? numberIn(lane.volume, 80) : 80;
    $("#pVel").value = String(vel);
    $("#pVelValue").textContent = String(vel);
    $("#pOffset").value = String(offset);
    $("#pOffsetValue").textContent = (offset > 0 ? "+" : "") + offset + " ms";
    $("#pVolume").value = String(volume);
    $("#pVolumeValue").textContent = laneValueText("volume", volume);
    for (const slider of root.querySelectorAll("[data-mix-lane]")) {
      const item = laneById(slider.dataset.mixLane);
      if (!item) continue;
      const value = numberIn(item.volume, 80);
      slider.value = String(value);
      const readOut = slider.parentElement.querySelector(".mixValue");
      if (readOut) readOut.textContent = laneValueText("volume", value);
    }
    for (const slider of root.querySelectorAll("[data-fx]")) {
      const [record, field] = slider.dataset.fx.split(".");
      const value = lane && isObject(lane[record]) ? numberIn(lane[record][field], 0) : 0;
      slider.value = String(value);
      const readOut = slider.parentElement.querySelector("output");
      if (readOut) readOut.textContent = effectText(record, field, value);
    }
    renderRack();
  }

  // One wheel drawing: ring, spokes, centre disc with the lane's name, one dot per step.
  function drawWheel(id, width, height, cx, cy, radius, hubRadius) {
    const lane = active();
    const drawing = svg("svg", { id, viewBox: "0 0 " + width + " " + height, class: "pWheelSvg", role: "img" });
    if (!lane) return drawing;
    const n = lane.events.length || stepCount;
    drawing.setAttribute("aria-label", laneName(lane) + " · " + n + " pasos");
    drawing.append(
      svg("circle", { cx, cy, r: radius + 15, class: "wheelRing" }),
      svg("circle", { cx, cy, r: radius - 38, class: "wheelInner" })
    );
    const at = (i, r) => {
      const angle = ((-90 + (i / n) * 360) * Math.PI) / 180;
      return { x: cx + r * Math.cos(angle), y: cy + r * Math.sin(angle) };
    };
    for (let i = 0; i < n; i++) {
      const from = at(i, 0.68 * radius);
      const to = at(i, radius);
      drawing.append(svg("line", { x1: from.x.toFixed(2), y1: from.y.toFixed(2), x2: to.x.toFixed(2), y2: to.y.toFixed(2), class: "wheelSpoke" + (i % 4 === 0 ? " beat" : "") }));
    }
    drawing.append(svg("circle", { cx, cy, r: hubRadius, class: "wheelHub" }));
    const name = svg("text", { x: cx, y: cy - 4, "text-anchor": "middle", class: "wheelName" });
    name.textContent = laneName(lane).slice(0, 23);
    const steps = svg("text", { x: cx, y: cy + 16, "text-anchor": "middle", class: "wheelSteps" });
    steps.textContent = n + " PASOS";
    drawing.append(name, steps);
    for (let i = 0; i < n; i++) {
      const event = lane.events[i] || { on: false };
      const p = at(i, radius);
      const selected = i === selectedStep;
      const r = event.on ? (selected ? 9 : 6) : 4.5;
      const tone = event.on ? (i % 2 === 0 ? " gold" : " blue") : " off";
      const dot = svg("circle", {
        cx: p.x.toFixed(2),
        cy: p.y.toFixed(2),
        r,
        class: "wheelDot" + tone + (selected ? " selectedDot" : "") + (playing && i === displayStep ? " orb-now" : ""),
        "data-step": i,
      });
      drawing.append(dot);
    }
    if (playing) {
      const p = at(displayStep % n, radius);
      drawing.append(svg("circle", { cx: p.x.toFixed(2), cy: p.y.toFixed(2), r: 13, class: "orbRing" }));
    }
    return drawing;
  }

  function renderWheels() {
    $("#pWheelHolder").replaceChildren(drawWheel("pWheel", 320, 320, 160, 160, 122, 49));
    const hero = $("#pHeroWheel");
    hero.replaceChildren(drawWheel("pHeroTembrel", 760, 500, 380, 256, 124, 67));
    hero.hidden = view.heroPreviewOnly || !active();
  }

  function renderHero() {
    const theme = VIEW_THEME_BY_ID.get(shownTheme());
    $("#pHeroTitle").textContent = heroTitle(view.heroFocus) + " — " + theme.name;
    $("#pHeroLine").textContent = view.heroPreviewOnly ? "REFERENCIA VISUAL · Haz doble clic para añadir" : "Instrumento seleccionado · Rueda MIDI editable";
    const lane = active();
    $("#pHeroStatus").textContent = view.heroPreviewOnly
      ? "PREVISUALIZACIÓN · No está añadido al rack"
      : (lane ? lane.genre : view.selectedGenre) + " · " + (lane && lane.mute ? "Silenciada" : "Lista / sonando con las demás");
    $("#pViewMode").textContent = "◉ " + (view.show3D ? "REALISTA" : "LITE");
    root.classList.toggle("lite-visual", !view.show3D);
    renderHeroPhoto();
  }

  function renderSequencer() {
    const lane = active();
    $("#pSeqSteps").textContent = stepCountLabel(stepCount);
    $("#pRackCount").textContent = "RACK · " + lanes.length + " rueda" + (lanes.length === 1 ? "" : "s");
    $("#pRackActive").textContent = "Rueda activa: " + (lane ? laneName(lane) : "ninguna");
    const rows = $("#pSeqRows");
    const focusPath = pathWithin(rows, document.activeElement);
    if (!lanes.length) {
      rows.replaceChildren(el("p", { class: "seqEmpty", text: "Rack vacío · Selecciona un instrumento y haz doble clic para añadirlo." }));
      if (focusPath) rows.closest(".panel").focus({ preventScroll: true });
      return;
    }
    const gridHadFocus = isGridCell(document.activeElement);
    // A row's control pressed from the keyboard keeps the focus; the "✕" of a removed row hands it to the
    // "✕" of the row drawn in its place (the last row's when it was the last).
    const kept = replaceKeepingFocus(
      rows,
      ...lanes.map((item, index) => {
        const name = laneName(item);
        const cells = el("div", { class: "seqCells" });
        item.events.forEach((event, step) => {
          cells.append(
            el("button", {
              type: "button",
              class: "seqCell" + (event.on ? " on" : "") + (playing && step === displayStep ? " current" : "") + (step % 4 === 0 ? " beat" : ""),
              "data-cell-lane": item.id,
              "data-step": step,
              "aria-label": name + ", golpe " + (step + 1),
              tabindex: "-1",
            })
          );
        });
        return el(
          "div",
          { class: "seqRow row" + (index % 3) + (item.id === activeId ? " open" : "") + (item.mute ? " muted" : "") },
          el(
            "div",
            { class: "seqLabel" },
            el("div", { class: "seqName", "data-lane": item.id }, button(laneIcon(item) + " " + name, { class: "seqLaneName", "data-lane": item.id, title: "Seleccionar rueda" })),
            el(
              "div",
              { class: "seqTools" },
              button("♫", { class: "seqSound", "data-sound-lane": item.id, title: "Abrir biblioteca de sonidos para esta rueda" }),
              button(item.mute ? "×" : "M", { class: "pbtn seqMute" + (item.mute ? " selected" : ""), "data-mute-lane": item.id, title: "Silenciar" }),
              button("✕", { class: "pbtn seqRemove", "data-seq-remove": item.id, title: "Eliminar solo " + name })
            )
          ),
          cells
        );
      })
    );
    if (!kept) {
      const [row, ...inside] = focusPath;
      const successor = nodeAtPath(rows, [Math.min(row, rows.children.length - 1), ...inside]);
      if (successor) successor.focus();
    }
    placeGridTabStop(gridHadFocus);
  }

  // The child positions that lead from `holder` down to `node`; null when `node` is not inside it.
  function pathWithin(holder, node) {
    if (!node || node === holder || !holder.contains(node)) return null;
    const path = [];
    for (let item = node; item !== holder; item = item.parentElement)
      path.unshift(Array.prototype.indexOf.call(item.parentElement.children, item));
    return path;
  }

  function nodeAtPath(holder, path) {
    let node = holder;
    for (const index of path) node = node ? node.children[index] : null;
    return node || null;
  }

  // The step grid is one tab stop: one cell takes the focus from Tab (the cell last focused, else the open
  // lane's selected step, else the first), and the arrow keys, Home and End move within the grid.
  let gridFocus = null;

  function isGridCell(node) {
    return node instanceof HTMLElement && node.classList.contains("seqCell") && root.contains(node);
  }

  function gridCell(laneId, step) {
    return root.querySelector('.seqCell[data-cell-lane="' + laneId + '"][data-step="' + step + '"]');
  }

  function placeGridTabStop(focus) {
    const cells = root.querySelectorAll(".seqCell");
    if (!cells.length) return;
    const stop = (gridFocus && gridCell(gridFocus.lane, gridFocus.step)) || (active() && gridCell(activeId, selectedStep)) || cells[0];
    for (const cell of cells) cell.tabIndex = cell === stop ? 0 : -1;
    if (focus) stop.focus();
  }

  function moveInGrid(cell, key) {
    const index = lanes.findIndex((lane) => lane.id === Number(cell.dataset.cellLane));
    if (index < 0) return false;
    let row = index;
    let step = Number(cell.dataset.step);
    if (key === "ArrowLeft") step -= 1;
    else if (key === "ArrowRight") step += 1;
    else if (key === "ArrowUp") row -= 1;
    else if (key === "ArrowDown") row += 1;
    else if (key === "Home") step = 0;
    else if (key === "End") step = lanes[row].events.length - 1;
    else return false;
    row = clamp(row, 0, lanes.length - 1);
    step = clamp(step, 0, lanes[row].events.length - 1);
    gridFocus = { lane: lanes[row].id, step };
    placeGridTabStop(true);
    return true;
  }

  function renderMixerStrips() {
    replaceKeepingFocus(
      $("#pMixer"),
      ...lanes.slice(0, MIXER_STRIPS).map((item) => {
        const name = laneName(item);
        const volume = numberIn(item.volume, 80);
        return el(
          "div",
          { class: "mixStrip" + (item.id === activeId ? " open" : "") },
          el("span", { class: "mixName", "data-sound-lane": item.id, title: "Doble clic: sonidos para " + name, text: name }),
          el("input", Object.assign({ type: "range", class: "mixSlider" }, rangeOf("volume"), { value: volume, "data-mix-lane": item.id, "data-fader": "", title: "Volumen de " + name, "aria-label": "Volumen de " + name })),
          el("output", { class: "mixValue", text: laneValueText("volume", volume) }),
          button(item.mute ? "ON" : "M", { class: "pbtn mixMute" + (item.mute ? " selected" : ""), "data-mute-lane": item.id })
        );
      })
    );
  }

  function hardwareValue(lane, key) {
    if (!lane) return undefined;
    const [record, field] = key.includes(".") ? key.split(".") : [null, key];
    if (!record) return lane[field];
    return isObject(lane[record]) ? lane[record][field] : undefined;
  }

  function showHardware(container, control, value) {
    const slider = container.querySelector("input");
    slider.value = String(value);
    container.querySelector(".hwValue").textContent = control.text(value);
    const turn = ((value - control.min) / (control.max - control.min)) * 270 - 135;
    container.querySelector(".pDialPointer").style.transform = "rotate(" + turn.toFixed(1) + "deg)";
  }

  function renderRack() {
    const lane = active();
    const theme = VIEW_THEME_BY_ID.get(shownTheme());
    $("#pRackPlaque").textContent = theme.plaque;
    $("#pRackFoot").textContent = theme.plaque + " • 19” RACK · AUDIO DIGITAL / DISEÑO ANALÓGICO";
    $("#pRackLed").classList.toggle("lit", !!lane && !lane.mute);
    $("#pRackLane").textContent = lane ? laneName(lane).toUpperCase() : "SIN RUEDA ACTIVA";
    $("#pRack").classList.toggle("noLane", !lane);
    for (const container of root.querySelectorAll("[data-hw-key]")) {
      const control = HARDWARE_BY_KEY.get(container.dataset.hwKey);
      const value = hardwareValue(lane, control.key);
      showHardware(container, control, typeof value === "number" && Number.isFinite(value) ? value : control.initial);
      container.querySelector("input").disabled = !lane;
    }
    for (const power of root.querySelectorAll("[data-power]")) {
      const record = lane ? lane[power.dataset.power] : null;
      const on = !!record && record.enabled !== false;
      power.textContent = on ? "● ON" : "○ OFF";
      power.setAttribute("aria-pressed", String(on));
      power.classList.toggle("selected", on);
      power.disabled = !lane;
    }
    $("#pChannelSummary").textContent = lane
      ? laneName(lane) + " · " + (lane.mute ? "SILENCIADA" : lane.solo ? "SOLO" : "ACTIVA")
      : "Añade un instrumento con doble clic";
    $("#pRackMute").classList.toggle("selected", !!(lane && lane.mute));
    $("#pRackSolo").classList.toggle("selected", !!(lane && lane.solo));
  }

  function renderTransportLabels() {
    const play = $("#pPlay");
    writeText(play, playing ? "■ Detener" : "▶ Reproducir");
    play.classList.toggle("gold", !playing);
    play.classList.toggle("selected", playing);
    writeText($("#pSeqSteps"), stepCountLabel(stepCount));
    writeText($("#pWheelSteps"), stepCount + " pasos");
    writeText($("#pMagnet"), "🧲 " + (magnetMode ? "Imán ON" : "Libre"));
    $("#pLiveLite").classList.toggle("selected", liteMode);
  }

  // The view's song fields follow the song unless the user is typing into them. A selector takes no
  // typing and keeps the focus after a choice, so it always follows.
  function fillSongFields() {
    const focused = document.activeElement;
    const follow = (id, value) => {
      const field = $("#" + id);
      if (field && (field !== focused || field.tagName === "SELECT")) field.value = String(value);
    };
    follow("premiumBpm", committedBpm);
    follow("pSteps", stepCount);
    const songName = E("songName");
    follow("pSongName", songName ? songName.value : "Mi canción");
    follow("pLanguage", currentLanguage);
    const profile = E("loudnessProfile");
    if (profile && LOUDNESS_PROFILES.some(([id]) => id === profile.value)) follow("pProfile", profile.value);
  }

  function renderAvailability() {
    const none = !active();
    for (const control of root.querySelectorAll("[data-needs-wheel]")) control.disabled = none;
  }

  function premiumRender() {
    redrawQueued = false;
    if (!document.body.classList.contains("premium-mode")) return;
    renderThemes();
    renderGallery();
    renderScenesRow();
    renderLanePanel();
    renderInspectorPanel();
    renderWheels();
    renderHero();
    renderSequencer();
    renderMixerStrips();
    showLaneValues();
    renderActivity(true);
    renderTransportLabels();
    fillSongFields();
    renderAvailability();
  }

  // ---------------------------------------------------------------------------------------------------
  // Transport: labels, the rack's meter and the playing position, moved without redraws whenever the
  // engine reports a new step or a start or stop (see renderTransport).

  // The cells and each wheel show a new position each in a frame of its own, the first in the frame after the
  // reply's. Each lays out its own box; WebKit lays out the whole page, and at times repaints all of the window,
  // when two boxes need it in one frame. A newer position (or a stop) drops what is left of an older one.
  let positionTurn = 0;

  function renderActivity(force) {
    // The stage covers the whole window with its own ground: what would move under it waits, and is brought to
    // the playing step as the stage closes.
    if (playing && typeof stageIsOpen === "function" && stageIsOpen()) {
      lastDrawnStep = null;
      lastPositionMove = 0;
      return;
    }
    const lane = active();
    let hit = 0;
    if (playing && lane && !lane.mute) {
      const event = lane.events[displayStep];
      if (event && event.on) hit = numberIn(event.vel, 85) / 127;
    }
    swingNeedle(-50 + 95 * hit);
    $("#pRackLevel").style.backgroundSize = (100 * hit).toFixed(1) + "% 100%";
    $("#pSeqLight").classList.toggle("on", hit > 0);
    if (!playing) {
      lastDrawnStep = null;
      positionTurn++;
      for (const mark of root.querySelectorAll(".seqCell.current, .pWheelSvg .orb-now")) mark.classList.remove("current", "orb-now");
      for (const ring of root.querySelectorAll(".pWheelSvg .orbRing")) ring.remove();
      return;
    }
    if (force || document.hidden) return;
    const now = performance.now();
    if (displayStep === lastDrawnStep || now - lastPositionMove < POSITION_INTERVAL_MS[view.perfMode]) return;
    lastDrawnStep = displayStep;
    lastPositionMove = now;
    const step = displayStep;
    const turn = ++positionTurn;
    // Only what can be seen moves; the rest follows as it comes into sight (see watchPositionMarks).
    const moves = [];
    if (inSight($("#pSeqRows"))) moves.push(() => moveCells(step));
    for (const wheel of root.querySelectorAll(".pWheelSvg")) if (inSight(wheel.parentElement)) moves.push(() => moveWheelMark(wheel, step));
    if (!moves.length) return;
    const next = (i) => {
      if (turn !== positionTurn) return;
      moves[i]();
      if (i + 1 < moves.length) requestAnimationFrame(() => next(i + 1));
    };
    requestAnimationFrame(() => next(0));
  }

  // The rack's needle is drawn (see painted_marks.js): it swings to a new angle over NEEDLE_SWING_MS as an eased
  // transition would, drawn at three points of the way: the first in the next frame's callbacks, with the figure
  // and the step's first mark, the others when their time comes (no frame is asked for in between).
  const NEEDLE_SWING_MS = 120;
  const NEEDLE_DRAWINGS = 3;
  const NEEDLE_FACE = { width: 90, height: 50, pivotX: 45, pivotY: 48, length: 26 };
  const needle = { canvas: null, shown: -50, from: -50, to: -50, drawn: 0, frame: 0, timers: [] };

  function drawNeedle(angle) {
    const canvas = $("#pNeedle");
    if (!canvas) return;
    const g = paintedCanvas(canvas, NEEDLE_FACE.width, NEEDLE_FACE.height);
    const turn = (angle * Math.PI) / 180;
    g.strokeStyle = "#b3261e";
    g.lineWidth = 2;
    g.beginPath();
    g.moveTo(NEEDLE_FACE.pivotX, NEEDLE_FACE.pivotY);
    g.lineTo(NEEDLE_FACE.pivotX + NEEDLE_FACE.length * Math.sin(turn), NEEDLE_FACE.pivotY - NEEDLE_FACE.length * Math.cos(turn));
    g.stroke();
    needle.canvas = canvas;
    needle.shown = angle;
  }

  // CSS's `ease`, near enough for a swing of a tenth of a second.
  function easeOut(t) {
    return 1 - (1 - t) * (1 - t) * (1 - t);
  }

  function stopSwing() {
    if (needle.frame) cancelAnimationFrame(needle.frame);
    for (const timer of needle.timers) clearTimeout(timer);
    needle.frame = 0;
    needle.timers = [];
  }

  // The needle at the angle at once, any swing on its way dropped.
  function showNeedleAt(angle) {
    stopSwing();
    drawNeedle(angle);
    needle.drawn = NEEDLE_DRAWINGS;
  }

  function drawSwing(point) {
    if (point <= needle.drawn) return;
    needle.drawn = point;
    drawNeedle(needle.from + (needle.to - needle.from) * easeOut(point / NEEDLE_DRAWINGS));
  }

  function swingNeedle(angle) {
    const face = $("#pNeedle");
    if (!inSight(face)) {
      // Out of sight it rests at the angle, drawn there as it comes back (see watchPositionMarks).
      stopSwing();
      Object.assign(needle, { canvas: null, shown: angle, to: angle });
      return;
    }
    const fresh = needle.canvas !== face;
    if (angle === needle.to && !fresh) return;
    needle.to = angle;
    // A face not drawn yet shows the angle at once; so does a hidden page, whose frames wait.
    if (fresh || document.hidden) {
      showNeedleAt(angle);
      return;
    }
    stopSwing();
    needle.from = needle.shown;
    needle.drawn = 0;
    needle.frame = requestAnimationFrame(() => {
      needle.frame = 0;
      drawSwing(1);
    });
    for (let point = 2; point <= NEEDLE_DRAWINGS; point++)
      needle.timers.push(setTimeout(() => drawSwing(point), (NEEDLE_SWING_MS * point) / NEEDLE_DRAWINGS));
  }

  // The needle, the cells (a row of marks per lane: with many lanes most of them lie out of sight) and each wheel
  // are brought to what they would show as they come into sight.
  function watchPositionMarks() {
    watchSight($("#pNeedle"), () => showNeedleAt(needle.to));
    watchSight($("#pSeqRows"), () => {
      if (playing && lastDrawnStep !== null) moveCells(lastDrawnStep);
    });
    for (const holder of [$("#pHeroWheel"), $("#pWheelHolder")])
      watchSight(holder, () => {
        const wheel = holder.querySelector(".pWheelSvg");
        if (wheel && playing && lastDrawnStep !== null) moveWheelMark(wheel, lastDrawnStep);
      });
  }

  function moveCells(step) {
    for (const cell of root.querySelectorAll(".seqCell.current")) cell.classList.remove("current");
    for (const cell of root.querySelectorAll('.seqCell[data-step="' + step + '"]')) cell.classList.add("current");
  }

  function moveWheelMark(wheel, step) {
    for (const dot of wheel.querySelectorAll(".orb-now")) dot.classList.remove("orb-now");
    const dot = wheel.querySelector('.wheelDot[data-step="' + step + '"]');
    if (!dot) return;
    dot.classList.add("orb-now");
    let ring = wheel.querySelector(".orbRing");
    if (!ring) {
      ring = svg("circle", { r: 13, class: "orbRing" });
      wheel.append(ring);
    }
    ring.setAttribute("cx", dot.getAttribute("cx"));
    ring.setAttribute("cy", dot.getAttribute("cy"));
  }

  // The song's sections are redrawn as the engine answers (a queued switch, a switch dropped by a stop,
  // a section chosen by a key): the scene row follows.
  window.tembrelWorkspaceScenes = function () {
    if (document.body.classList.contains("premium-mode")) renderScenesRow();
  };

  window.tembrelPremiumTransport = function () {
    if (!document.body.classList.contains("premium-mode")) return;
    renderTransportLabels();
    renderActivity(false);
  };

  // A change of the song made through the full editor's functions while this view shows (the "m" key,
  // a wheel action clicked for this view): one redraw once the change is complete.
  window.tembrelWorkspaceChanged = function () {
    if (redrawQueued) return;
    redrawQueued = true;
    queueMicrotask(() => {
      if (redrawQueued) premiumRender();
    });
  };

  // ---------------------------------------------------------------------------------------------------
  // Lanes, previews and adding

  function openLane(id, step) {
    const lane = lanes.find((item) => item.id === id);
    if (!lane) return;
    activeId = lane.id;
    if (step === undefined) {
      const first = lane.events.findIndex((event) => event.on);
      selectedStep = first < 0 ? 0 : first;
    } else {
      selectedStep = step;
    }
    libraryInstrument = lane.inst;
    view.heroFocus = heroKeyOf(lane.inst);
    view.heroPreviewOnly = false;
    render();
    premiumRender();
  }

  function setStatus(text) {
    $("#pGalleryStatus").textContent = text;
  }

  function preview(key) {
    const entry = GALLERY_BY_KEY.get(key);
    if (!entry) return;
    view.instType = key;
    view.heroFocus = key;
    view.heroPreviewOnly = true;
    markGallery();
    renderHero();
    renderWheels();
    setStatus("Vista previa: " + entry.preview + " · " + view.selectedGenre + ". Haz doble clic en el instrumento o pulsa «Añadir al rack».");
  }

  function addToRack(key) {
    if (typeof window.addPreset !== "function") return;
    view.instType = key;
    const before = lanes.length;
    window.addPreset(key, view.selectedGenre);
    view.heroFocus = key;
    view.heroPreviewOnly = false;
    if (lanes.length > before) setStatus("Añadido al rack · " + view.selectedGenre + " · Ctrl+Z para deshacer");
  }

  function toggleOpenLaneFlag(flag) {
    const lane = active();
    if (!lane) return;
    lane[flag] = !lane[flag];
    render();
  }

  function stepLane(direction) {
    if (!lanes.length) return;
    const index = lanes.findIndex((lane) => lane.id === activeId);
    const next = index < 0 ? 0 : (index + direction + lanes.length) % lanes.length;
    openLane(lanes[next].id);
  }

  // ---------------------------------------------------------------------------------------------------
  // Views

  function showFullEditor() {
    document.body.classList.remove("premium-mode");
    document.body.classList.add("legacy-mode");
    if (playing && !liteMode && typeof window.startEditorAnimation === "function") window.startEditorAnimation();
    window.scrollTo(0, 0);
  }

  function showWorkspace() {
    document.body.classList.add("premium-mode");
    document.body.classList.remove("legacy-mode");
    backButton.hidden = true;
    heroFollowsOpenLane();
    premiumRender();
    window.scrollTo(0, 0);
  }

  new MutationObserver(() => {
    backButton.hidden = !document.body.classList.contains("legacy-mode");
  }).observe(document.body, { attributes: true, attributeFilter: ["class"] });
  backButton.addEventListener("click", showWorkspace);

  // ---------------------------------------------------------------------------------------------------
  // Actions

  const ACTIONS = {
    // Starting or stopping changes no lane: the engine's next reply moves the labels and the position; a
    // switch that the stop drops leaves the scene row through the song's scene redraw.
    play: () => clickEditor("play"),
    stop: () => clickEditor("stop"),
    save: () => clickEditor("save"),
    open: () => clickEditor("openProject"),
    export: () => clickEditor("exportMidi"),
    help: () => clickEditor("helpOpen"),
    stage: () => clickEditor("stageToggle"),
    live: () => clickEditor("liveLiteToggle"),
    classic: () => showFullEditor(),
    add: () => addToRack(view.instType),
    undo: () => undoRackChange(),
    removeCurrent: () => (active() ? removeRackLane(activeId) : toast("El rack está vacío")),
    clearRack: () => clearRackAll(),
    prevLane: () => stepLane(-1),
    nextLane: () => stepLane(1),
    humanize: () => clickEditor("humanize"),
    quantize: () => clickEditor("quantize"),
    clear: () => clickEditor("clear"),
    magnet: () => clickEditor("magnetToggle"),
    center: () => clickEditor("centerStep"),
    mute: () => toggleOpenLaneFlag("mute"),
    solo: () => toggleOpenLaneFlag("solo"),
    fx: () => {
      view.modPanel = "eq";
    },
    viewMode: () => {
      view.show3D = !view.show3D;
    },
    saveSong: () => clickEditor("setlistStore"),
  };

  function actionFailed(name, error) {
    const text = "Error en " + name + ": " + errorText(error);
    if (window.tembrelDialogs && typeof window.tembrelDialogs.alert === "function") window.tembrelDialogs.alert(text);
    else toast(text);
    premiumRender();
  }

  function execAction(name) {
    const action = Object.hasOwn(ACTIONS, name) ? ACTIONS[name] : null;
    if (!action) return;
    try {
      const result = action();
      // Actions that ask first (emptying the rack) finish later: redraw again then.
      if (result && typeof result.then === "function")
        result.then(
          () => premiumRender(),
          (error) => actionFailed(name, error)
        );
      if (!ACTIONS_WITHOUT_REDRAW.has(name)) premiumRender();
    } catch (error) {
      actionFailed(name, error);
    }
  }

  // ---------------------------------------------------------------------------------------------------
  // Events on the view's root

  // The toolbar's panel buttons bring the panel into view and take the focus there, so the next Tab
  // continues inside it.
  function scrollToPanel(name) {
    const target = E("pPanel-" + name);
    if (!target) return;
    target.scrollIntoView({ behavior: "smooth", block: "center" });
    target.focus({ preventScroll: true });
  }

  function laneById(value) {
    const id = Number(value);
    return lanes.find((lane) => lane.id === id) || null;
  }

  root.addEventListener("click", (event) => {
    const target = event.target instanceof Element ? event.target : null;
    if (!target) return;
    let found;
    if ((found = target.closest("[data-power]"))) {
      const lane = active();
      if (!lane) return;
      const key = found.dataset.power;
      if (!isObject(lane[key])) lane[key] = key === "eq" ? defaultEQ(lane.inst) : defaultComp(lane.inst);
      lane[key].enabled = lane[key].enabled === false;
      scheduleEngineSend();
      renderRack();
    } else if ((found = target.closest("[data-action]"))) {
      execAction(found.dataset.action);
      renderEffectPanel();
    } else if ((found = target.closest("[data-scroll]"))) {
      scrollToPanel(found.dataset.scroll);
    } else if ((found = target.closest("[data-theme-card]"))) {
      applyTheme(found.dataset.themeCard);
      premiumRender();
    } else if ((found = target.closest("[data-fold]"))) {
      const holder = found.closest(".panel");
      setFolded(holder, !holder.classList.contains("folded"));
      saveFolds();
    } else if ((found = target.closest("[data-filter]"))) {
      view.selectedFamily = found.dataset.filter;
      renderGallery();
    } else if ((found = target.closest("[data-gallery]"))) {
      preview(found.dataset.gallery);
    } else if ((found = target.closest("[data-seq-remove]"))) {
      removeRackLane(Number(found.dataset.seqRemove));
    } else if ((found = target.closest(".seqLaneName"))) {
      openLane(Number(found.dataset.lane));
    } else if ((found = target.closest("[data-mute-lane]"))) {
      const lane = laneById(found.dataset.muteLane);
      if (!lane) return;
      lane.mute = !lane.mute;
      render();
      premiumRender();
    } else if ((found = target.closest("[data-cell-lane]"))) {
      const lane = laneById(found.dataset.cellLane);
      const step = Number(found.dataset.step);
      if (!lane || !lane.events[step]) return;
      lane.events[step].on = !lane.events[step].on;
      openLane(lane.id, step);
    } else if ((found = target.closest("[data-scene-button]"))) {
      const sceneButton = [...document.querySelectorAll("#sceneGrid [data-scene-id]")].find((item) => item.dataset.sceneId === found.dataset.sceneButton);
      if (sceneButton) sceneButton.click();
      premiumRender();
    } else if ((found = target.closest("[data-fx-panel]"))) {
      view.modPanel = view.modPanel === found.dataset.fxPanel ? null : found.dataset.fxPanel;
      renderInspectorPanel();
    }
  });

  root.addEventListener("focusin", (event) => {
    const cell = event.target;
    if (isGridCell(cell)) gridFocus = { lane: Number(cell.dataset.cellLane), step: Number(cell.dataset.step) };
  });

  root.addEventListener("keydown", (event) => {
    if (!isGridCell(event.target) || event.ctrlKey || event.metaKey || event.altKey || event.shiftKey) return;
    // The keys are the grid's own: they neither scroll the page nor step the song's sections.
    if (moveInGrid(event.target, event.key)) event.preventDefault();
  });

  root.addEventListener("dblclick", (event) => {
    const entry = event.target instanceof Element ? event.target.closest("[data-gallery]") : null;
    if (!entry) return;
    try {
      addToRack(entry.dataset.gallery);
    } catch (error) {
      actionFailed("add", error);
      return;
    }
    premiumRender();
  });

  function onHardwareInput(slider) {
    const lane = active();
    const control = HARDWARE_BY_KEY.get(slider.dataset.hw);
    if (!lane || !control) return;
    const value = Number(slider.value);
    const [record, field] = control.key.includes(".") ? control.key.split(".") : [null, control.key];
    if (!record) lane[field] = value;
    else if (isObject(lane[record])) lane[record][field] = value;
    scheduleEngineSend();
    showLaneValues();
  }

  // A step edit from the inspector turns the step on: every view of the step shows it.
  function showStepEdit() {
    showLaneValues();
    renderWheels();
    renderSequencer();
    renderLanePanel();
  }

  function onFieldInput(field) {
    const lane = active();
    const event = chosen();
    switch (field.dataset.field) {
      case "search":
        renderGallery();
        return;
      case "pVel":
        if (!event) return;
        event.vel = clamp(Math.round(Number(field.value)), 1, 127);
        event.on = true;
        showStepEdit();
        return;
      case "pOffset":
        if (!event) return;
        event.offset = clamp(Math.round(Number(field.value)), -80, 80);
        event.on = true;
        showStepEdit();
        return;
      case "pVolume":
        if (!lane) return;
        lane.volume = clamp(Number(field.value), 0, 100);
        scheduleEngineSend();
        showLaneValues();
        return;
    }
  }

  root.addEventListener("input", (event) => {
    const target = event.target;
    if (!(target instanceof HTMLElement)) return;
    if (target.dataset.hw) {
      onHardwareInput(target);
    } else if (target.dataset.mixLane) {
      const lane = laneById(target.dataset.mixLane);
      if (!lane) return;
      lane.volume = clamp(Number(target.value), 0, 100);
      scheduleEngineSend();
      showLaneValues();
    } else if (target.dataset.fx) {
      const lane = active();
      if (!lane) return;
      const [record, field] = target.dataset.fx.split(".");
      if (!isObject(lane[record])) lane[record] = record === "eq" ? defaultEQ(lane.inst) : defaultComp(lane.inst);
      lane[record][field] = Number(target.value);
      scheduleEngineSend();
      showLaneValues();
    } else if (target.dataset.field) {
      onFieldInput(target);
    }
  });

  root.addEventListener("change", (event) => {
    const target = event.target;
    if (!(target instanceof HTMLElement)) return;
    if (target.dataset.hw) {
      renderMixerStrips();
      return;
    }
    switch (target.dataset.field) {
      case "bpm":
        // Committed on Enter, on leaving the field and on the arrows, never keystroke by keystroke: typing
        // 120 must not send 40 (the clamped "1") to the engine on the way.
        setEditorField("bpm", target.value);
        target.value = String(committedBpm);
        return;
      case "graphics":
        applyGraphicsLevel(target.value);
        return;
      case "theme":
        applyTheme(target.value);
        premiumRender();
        return;
      case "lane":
        openLane(Number(target.value));
        return;
      case "genre":
        view.selectedGenre = isStyle(target.value) ? target.value : firstWorshipStyle();
        preview(view.instType);
        return;
      case "art": {
        const step = chosen();
        if (!step) return;
        step.art = clamp(Math.round(Number(target.value)) || 0, 0, 3);
        render();
        premiumRender();
        return;
      }
      case "steps":
        setEditorField("steps", target.value);
        premiumRender();
        return;
      case "songName": {
        const field = E("songName");
        if (field) field.value = target.value.slice(0, 60);
        return;
      }
      case "profile":
        setEditorField("loudnessProfile", target.value);
        return;
      case "language":
        setEditorField("languageSelect", target.value);
        return;
    }
  });

  // ---------------------------------------------------------------------------------------------------
  // Redraw hook and start

  // The hero follows the open lane unless it is previewing a gallery entry.
  function heroFollowsOpenLane() {
    const lane = active();
    if (lane && !view.heroPreviewOnly) view.heroFocus = heroKeyOf(lane.inst);
  }

  window.tembrelPremiumRefresh = function () {
    if (!lanes.length) {
      view.heroFocus = view.instType;
      view.heroPreviewOnly = true;
    }
    heroFollowsOpenLane();
    premiumRender();
  };
  window.premiumRender = premiumRender;
  window.execAction = execAction;

  function start() {
    applyGraphicsLevel(view.perfMode);
    restoreFolds();
    document.body.classList.add("premium-mode");
    applyTheme("celestial");
    setEditorField("bpm", 74);
    if (stepCount === 16) setEditorField("steps", 32);
    $("#premiumBpm").value = String(committedBpm);
    $("#pSteps").value = String(stepCount);
    $("#pTheme").value = shownTheme();
    const songName = E("songName");
    $("#pSongName").value = songName ? songName.value : "Mi canción";
    $("#pLanguage").value = currentLanguage;
    if (!isStyle(view.selectedGenre)) view.selectedGenre = MODERN_LIST[0] || "Worship · Verso";
    fillGenres();
    const lane = active();
    view.heroFocus = lane ? heroKeyOf(lane.inst) : "congas";
    view.heroPreviewOnly = false;
    premiumRender();
  }

  try {
    start();
  } catch (error) {
    document.body.classList.remove("premium-mode");
    document.body.classList.add("legacy-mode");
    const text = "El editor premium no se ha podido iniciar. El editor completo sigue disponible. " + errorText(error);
    if (window.tembrelDialogs && typeof window.tembrelDialogs.alert === "function") window.tembrelDialogs.alert(text);
  }
})();
