// The instrument list and the style library: picking an instrument, a pair or a whole kit, filtering the
// styles by family, and adding lanes to the rack from a style (addPreset).
"use strict";

// Entries of the instrument list that add several lanes at once.
const INSTRUMENT_GROUPS = [
  { id: "drumkit", name: "KIT COMPLETO · estilo elegido", icon: "🥁", subtitle: "Crea todas las ruedas del ritmo" },
  { id: "congas", name: "Congas · pareja completa", icon: "🪘", subtitle: "Aguda + grave simultáneas" },
  { id: "bongos", name: "Bongós · pareja completa", icon: "🪘", subtitle: "Macho + hembra simultáneos" },
  { id: "timbales", name: "Timbales · pareja completa", icon: "🥁", subtitle: "Agudo + grave simultáneos" },
];

// The instruments of each pair, in the order they are added.
const INSTRUMENT_PAIRS = {
  congas: ["congahigh", "congalow"],
  bongos: ["bongohigh", "bongolow"],
  timbales: ["timbalhigh", "timbaleow"],
};

const STYLE_FAMILIES = [
  ["pop", "🎵 Pop"],
  ["rock", "🎸 Rock"],
  ["balada", "🎹 Balada"],
  ["worship", "✨ Worship"],
  ["funk", "🪩 Funk"],
  ["gospel", "🙌 Gospel"],
  ["hip-hop", "🎤 Hip-Hop"],
  ["electrónica", "🎛️ Electrónica"],
  ["latino", "🌎 Latino"],
  ["todo", "📚 Todos"],
];

let genreFilter = "pop";

const CATALOG_GROUP_NAMES = {
  drumkit: "kit completo",
  congas: "congas (grave y aguda)",
  bongos: "bongós (macho y hembra)",
  timbales: "timbales (grave y agudo)",
};

function catalogName(id) {
  if (Object.hasOwn(CATALOG_GROUP_NAMES, id)) return CATALOG_GROUP_NAMES[id];
  if (isInstrument(id)) return instrumentOf(id).name.toLowerCase();
  return "instrumento";
}

function isLibraryGroup(id) {
  return id === "drumkit" || Object.hasOwn(INSTRUMENT_PAIRS, id);
}

function findStyle(name) {
  return findModernStyle(name) || findLatinStyle(name);
}

// ---------------------------------------------------------------------------------------------------
// Adding from the library

function doubleSongToTwoBars() {
  for (const lane of lanes) lane.events = lane.events.concat(deepCopy(lane.events.slice(0, 16)));
  stepCount = 32;
  setStepSelector(32);
  seqPosition = 0;
}

function autoListenChecked() {
  const box = E("autoListen");
  return !!box && box.checked;
}

// Adds the instrument, pair or kit `id` in `style` to the rack as one undoable change; returns the new lanes.
function addPreset(id, style) {
  const group = isLibraryGroup(id);
  if (!group && !isInstrument(id)) return [];
  rememberRackChange();
  if (LATIN_LIST.includes(style) && stepCount === 16) doubleSongToTwoBars();

  const made = [];
  if (group) {
    const kit = id === "drumkit" ? recommendedKit(style) : INSTRUMENT_PAIRS[id];
    window.__tembrelBatchAdding = true;
    try {
      for (const inst of kit) made.push(createLane(inst, style));
    } finally {
      window.__tembrelBatchAdding = false;
    }
    if (made.length) {
      const first = made[0];
      activeId = first.id;
      const sounding = first.events.findIndex((event) => event.on);
      selectedStep = sounding < 0 ? 0 : sounding;
      render();
      focusWheelCard(first.id);
    }
    toast((id === "drumkit" ? "Kit completo" : "Pareja") + " añadido: " + made.map((lane) => instrumentOf(lane.inst).name).join(" + "));
  } else {
    made.push(createLane(id, style));
  }

  const known = findStyle(style);
  if (known && useGenreTempo && !playing) {
    setTempo(known.bpm);
    tembrelSVG();
  }
  if (autoListenChecked() && !playing) startPlayback();
  return made;
}

// ---------------------------------------------------------------------------------------------------
// Instrument list

function instrumentEntries() {
  return INSTRUMENT_GROUPS.concat(
    Object.keys(instruments).map((id) => ({ id, name: instrumentOf(id).name, icon: instrumentOf(id).icon, subtitle: instrumentOf(id).family }))
  );
}

function renderInstruments() {
  const list = E("instruments");
  if (!list) return;
  list.replaceChildren(
    ...instrumentEntries().map((entry) => {
      const button = htmlElement("button", "instrumentEntry" + (entry.id === libraryInstrument ? " selected" : ""));
      button.type = "button";
      button.dataset.libraryInst = entry.id;
      button.title = "Clic: previsualizar. Doble clic: añadir al rack";
      button.append(
        htmlElement("span", "instrumentIcon", entry.icon),
        htmlElement("strong", "instrumentName", entry.name),
        htmlElement("small", "instrumentFamily", entry.subtitle)
      );
      return button;
    })
  );
}

function markLibraryInstrument() {
  for (const button of document.querySelectorAll("#instruments [data-library-inst]"))
    button.classList.toggle("selected", button.dataset.libraryInst === libraryInstrument);
}

// ---------------------------------------------------------------------------------------------------
// Style library

function stylePool() {
  if (genreFilter === "todo") return genres.slice();
  if (genreFilter === "latino") return LATIN_LIST.slice();
  return MODERN_STYLES.filter((style) => style.family.toLowerCase() === genreFilter).map((style) => style.name);
}

function libraryReference(id) {
  if (id === "drumkit") return "kick";
  if (Object.hasOwn(INSTRUMENT_PAIRS, id)) return INSTRUMENT_PAIRS[id][0];
  return id;
}

// The mini wheel of a style card: the sounding steps of the reference instrument's 16-step pattern.
function styleMiniWheel(reference, style) {
  const on = new Set(isInstrument(reference) ? basePattern(reference, style) : []);
  const svg = miniWheel({ events: Array.from({ length: 16 }, (unused, i) => ({ on: on.has(i) })) });
  const hand = svg.querySelector(".sweep");
  if (hand) hand.remove();
  return svg;
}

function libraryButton(text, className, data) {
  const button = htmlElement("button", className, text);
  button.type = "button";
  Object.assign(button.dataset, data);
  return button;
}

function renderLibraryControls(pool) {
  const controls = E("latinControls");
  if (!controls) return;
  const families = htmlElement("div", "row familyFilters");
  families.append(
    ...STYLE_FAMILIES.map(([filter, title]) =>
      libraryButton(filter === "latino" ? title + " · " + LATIN_LIST.length : title, "familyFilter" + (filter === genreFilter ? " active" : ""), { family: filter })
    )
  );
  const first = htmlElement("h3", "libraryStep", "1 · Elige género ");
  first.appendChild(htmlElement("span", "poolSize", pool.length + " variaciones"));

  const tempo = document.createElement("input");
  tempo.type = "checkbox";
  tempo.id = "latinTempoCheck";
  tempo.checked = useGenreTempo;
  const tempoLabel = htmlElement("label", "muted");
  tempoLabel.append(tempo, document.createTextNode(" Ajustar BPM sugeridos si está parado"));

  const banner = htmlElement("p", "libraryBanner");
  banner.append(
    htmlElement("strong", "", "Un ritmo, varias ruedas."),
    document.createTextNode(
      " Puedes abrir todo el kit de golpe, o añadir solo congas, caja, bombo o tom. Las ruedas siguen sonando juntas. Congas siempre añade la aguda + grave. Los patrones aquí son guías editables en "
    ),
    htmlElement("strong", "", "4/4"),
    document.createTextNode("; los géneros en 6/8 necesitan otra rejilla.")
  );

  const kit = libraryButton("🥁 Seleccionar KIT COMPLETO", "", {});
  kit.id = "selectCompleteKit";
  controls.replaceChildren(
    first,
    families,
    htmlElement("h3", "libraryStep", "2 · Elige instrumento arriba o pulsa «Kit completo» abajo"),
    kit,
    tempoLabel,
    banner
  );
}

function renderLibraryGuide() {
  const guide = E("latinGuide");
  if (!guide) return;
  if (genreFilter === "latino") {
    guide.replaceChildren(
      htmlElement("h3", "", "🌎 Clave y patrones latinos"),
      htmlElement(
        "p",
        "muted",
        "Son y salsa: clave 3-2 o 2-3 en dos compases. Bachata: bongó y güira. Merengue: tambora y güira. Dembow: célula urbana propia. El ritmo final depende también del fraseo, acentos y sonidos reales."
      )
    );
  } else {
    guide.replaceChildren(
      htmlElement("h3", "", "🥁 Patrones diferenciados para " + (genreFilter === "todo" ? "todos los estilos" : genreFilter.toUpperCase())),
      htmlElement(
        "p",
        "muted",
        "Pop: backbeat; Rock: acentos y toms; Balada: menos golpes y más espacio; Worship: verso, coro, subida y final con intensidades diferentes. No son transcripciones de canciones. Son puntos de partida MIDI para editar con imán y humanización."
      )
    );
  }
}

function presetCard(name, reference) {
  const style = findStyle(name);
  const card = htmlElement("div", "presetCard");
  card.dataset.style = name;
  const modern = findModernStyle(name);
  const clave = modern ? "4/4" : style.clave;
  const buttons = htmlElement("div", "row presetButtons");
  buttons.appendChild(libraryButton("🥁 Kit completo", "presetKit", { kitStyle: name }));
  if (libraryInstrument !== "drumkit") buttons.appendChild(libraryButton("＋ " + catalogName(libraryInstrument), "presetAdd", { addStyle: name }));
  card.append(
    styleMiniWheel(reference, name),
    htmlElement("strong", "presetName", name),
    htmlElement("span", "presetMeta", style.family + " · " + style.bpm + " BPM · " + clave),
    htmlElement("p", "presetText", modern ? modern.description : style.summary),
    buttons
  );
  return card;
}

function renderPresets() {
  setText("presetTitle", "Biblioteca de estilos · " + catalogName(libraryInstrument));
  const pool = stylePool();
  renderLibraryControls(pool);
  renderLibraryGuide();
  const list = E("presets");
  if (!list) return;
  const reference = libraryReference(libraryInstrument);
  list.replaceChildren(...pool.map((name) => presetCard(name, reference)));
}

// ---------------------------------------------------------------------------------------------------
// Handlers (delegated, so that they survive every redraw)

function bindStyleLibrary() {
  const list = E("instruments");
  if (list) {
    list.addEventListener("click", (event) => {
      const entry = event.target.closest("[data-library-inst]");
      if (!entry) return;
      libraryInstrument = entry.dataset.libraryInst;
      markLibraryInstrument();
      renderPresets();
    });
    list.addEventListener("dblclick", (event) => {
      const entry = event.target.closest("[data-library-inst]");
      if (!entry) return;
      libraryInstrument = entry.dataset.libraryInst;
      addPreset(libraryInstrument, currentStyle);
    });
  }

  const controls = E("latinControls");
  if (controls) {
    controls.addEventListener("click", (event) => {
      const filter = event.target.closest("[data-family]");
      if (filter) {
        genreFilter = filter.dataset.family;
        renderPresets();
      } else if (event.target.closest("#selectCompleteKit")) {
        libraryInstrument = "drumkit";
        renderInstruments();
        renderPresets();
      }
    });
    controls.addEventListener("change", (event) => {
      if (event.target.id === "latinTempoCheck") useGenreTempo = event.target.checked;
    });
  }

  const presets = E("presets");
  if (presets) {
    presets.addEventListener("click", (event) => {
      const add = event.target.closest("[data-add-style]");
      const kit = event.target.closest("[data-kit-style]");
      if (add) {
        currentStyle = add.dataset.addStyle;
        addPreset(libraryInstrument, currentStyle);
      } else if (kit) {
        currentStyle = kit.dataset.kitStyle;
        addPreset("drumkit", currentStyle);
      }
    });
  }
}

bindStyleLibrary();
