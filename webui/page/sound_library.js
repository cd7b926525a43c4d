// The sound library browser: a modal dialog that imports recorded percussion sounds into the sample
// bank, sorts them by instrument, previews them and assigns one to a wheel in place of its synthesised
// sound. It keeps no samples itself: it works through the page's bank API and song API, holding the
// objects rather than their methods so that the engine link's later rebinding is what gets called.
"use strict";

(function () {
  const bank = window.tembrelSampleBankApi;
  const song = window.tembrelAudioBridge;
  if (!bank || !song) {
    console.warn("Biblioteca de sonidos: motor no disponible");
    return;
  }

  const SOUND_NAMES = [
    ["snare", "Caja de batería"],
    ["kick", "Bombo"],
    ["hihat", "Hi-hat / charles"],
    ["tom", "Tom"],
    ["congalow", "Conga grave"],
    ["congahigh", "Conga aguda"],
    ["bongohigh", "Bongó macho"],
    ["bongolow", "Bongó hembra"],
    ["timbalhigh", "Timbal agudo"],
    ["timbaleow", "Timbal grave"],
    ["cajavallenata", "Caja vallenata"],
    ["maracas", "Maracas"],
    ["lluvia", "Palo de lluvia"],
    ["djembe", "Djembe"],
    ["clave", "Claves"],
    ["cowbell", "Cencerro"],
    ["tambora", "Tambora dominicana"],
    ["guira", "Güira"],
    ["guacharaca", "Guacharaca"],
    ["shaker", "Shaker"],
  ];
  const soundName = new Map(SOUND_NAMES);

  // First match wins, so the order matters (a "kick_snare" file is a kick).
  const NAME_GUESSES = [
    [/kick|kickdrum|bombo|bass.?drum|bd[_-]/, "kick"],
    [/snare|caja.?bater|tarola|redoblante|sd[_-]/, "snare"],
    [/hi.?hat|hihat|charles|hat.?closed|hat.?open/, "hihat"],
    [/floor.?tom|\btom\b|rack.?tom/, "tom"],
    [/conga.?low|conga.?grave|tumba|tumbadora/, "congalow"],
    [/conga.?high|conga.?agud|quinto/, "congahigh"],
    [/bongo.?low|bongo.?grave|hembra/, "bongolow"],
    [/bongo.?high|bongo.?agudo|macho/, "bongohigh"],
    [/timbal.?low|timbal.?grave/, "timbaleow"],
    [/timbal.?high|timbal.?agudo/, "timbalhigh"],
    [/caja.?vallenata|vallenato.?caja/, "cajavallenata"],
    [/maracas?/, "maracas"],
    [/rain.?stick|palo.?de.?lluvia|rainmaker/, "lluvia"],
    [/djembe|djembé/, "djembe"],
    [/clave|claves/, "clave"],
    [/cowbell|cencerro|campana/, "cowbell"],
    [/tambora/, "tambora"],
    [/guacharaca|güiro|guiro/, "guacharaca"],
    [/guira|güira/, "guira"],
    [/shaker|egg.?shaker/, "shaker"],
  ];

  const AUDIO_SUFFIXES = [".wav", ".mp3", ".ogg", ".flac", ".aif", ".aiff", ".m4a"];
  const FILE_CAP = 26214400;
  const FILE_FLOOR = 100;
  const BATCH_CAP = 150;
  const DOUBLE_PRESS_MS = 650;

  function inferTarget(name) {
    const lower = String(name || "").toLowerCase();
    for (const [pattern, id] of NAME_GUESSES) if (pattern.test(lower)) return id;
    return "";
  }

  function categoryOf(entry) {
    if (soundName.has(entry.targetInst)) return entry.targetInst;
    if (soundName.has(entry.kind)) return entry.kind;
    return inferTarget(entry.name);
  }

  function sizeText(bytes) {
    if (bytes > 1048576) return (bytes / 1048576).toFixed(1) + " MB";
    return Math.ceil(bytes / 1024) + " KB";
  }

  function isAudioFile(file) {
    const name = String(file.name || "").toLowerCase();
    return AUDIO_SUFFIXES.some((suffix) => name.endsWith(suffix)) || String(file.type || "").startsWith("audio/");
  }

  function newAssetId() {
    if (window.crypto && typeof window.crypto.randomUUID === "function") return "user-" + window.crypto.randomUUID();
    return "user-" + Date.now() + "-" + Math.random().toString(36).slice(2);
  }

  // ---------------------------------------------------------------------------------------------------
  // Mark-up (constant texts only; entry and lane texts go in through textContent)

  // Below 720 px the window fills the view but leaves the engine status bar (30 px) its strip at the foot.
  const STYLE =
    "#tmSoundBrowser{position:fixed;inset:0;z-index:100000;font:13px/1.4 system-ui,sans-serif;color:#f4ead2}" +
    "#tmSoundBrowser.tmSoundHidden{display:none}" +
    "body.premium-mode #tmSoundBrowser:not(.tmSoundHidden){display:block!important;visibility:visible!important}" +
    ".tmSoundShade{position:absolute;inset:0;background:rgba(3,8,18,.72);backdrop-filter:blur(7px);-webkit-backdrop-filter:blur(7px)}" +
    // The program's view draws no blur (index.html): a denser shade keeps the page beneath it quiet.
    "html[data-paint=software] .tmSoundShade{background:rgba(3,8,18,.9)}" +
    ".tmSoundWindow{position:relative;margin:min(7vh,58px) auto 0;width:min(980px,calc(100vw - 30px));max-height:88vh;" +
    "overflow:auto;background:#0d1a33;border:1px solid #f4c568;border-radius:13px;display:grid;" +
    "grid-template-columns:265px 1fr;grid-template-areas:'head head' 'aside main' 'foot foot';box-shadow:0 20px 60px rgba(0,0,0,.6)}" +
    ".tmSoundHead{grid-area:head;display:flex;align-items:flex-start;gap:12px;padding:14px 18px;border-bottom:1px solid #2c446b}" +
    ".tmSoundHead>div{flex:1}.tmSoundKicker{font-size:10px;letter-spacing:.14em;color:#a9b6cc}" +
    ".tmSoundHead h2{margin:2px 0;font-size:19px;color:#f4c568}" +
    ".tmSoundAside{grid-area:aside;padding:14px 18px;border-right:1px solid #2c446b;display:flex;flex-direction:column;gap:9px}" +
    ".tmSoundMain{grid-area:main;padding:14px 18px;display:flex;flex-direction:column;gap:9px;min-width:0}" +
    ".tmSoundFoot{grid-area:foot;padding:10px 18px 14px;border-top:1px solid #2c446b;color:#a9b6cc;font-size:12px}" +
    "#tmSoundBrowser button{background:#1a2c4b;color:inherit;border:1px solid #2c446b;border-radius:7px;padding:5px 10px;cursor:pointer;font:inherit}" +
    "#tmSoundBrowser button:hover{border-color:#f4c568}" +
    "#tmSoundBrowser :focus-visible{outline:2px solid #f4c568;outline-offset:2px}" +
    "#tmSoundBrowser select,#tmSoundBrowser input[type=search]{background:#0a1424;color:inherit;border:1px solid #2c446b;border-radius:7px;padding:5px 7px;font:inherit}" +
    "#tmSoundBrowser a{color:#f4c568}.tmSoundHint{color:#a9b6cc;font-size:12px;margin:0}" +
    "#slStatus{margin:0;color:#6fd3a0}#slStatus.bad{color:#ff8a7a}" +
    "#slList{min-height:120px;max-height:44vh;overflow:auto;display:flex;flex-direction:column;gap:6px}" +
    ".tmSoundRow{display:flex;align-items:center;gap:8px;padding:7px 9px;background:#13213a;border:1px solid #2c446b;border-radius:9px}" +
    ".tmSoundRow.tmCurrent{border-color:#f4c568;box-shadow:0 0 0 1px #f4c568 inset}" +
    ".tmSoundName{flex:1;min-width:0}.tmSoundName strong{display:block;white-space:nowrap;overflow:hidden;text-overflow:ellipsis}" +
    ".tmSoundName small{color:#a9b6cc}#tmSoundBrowser button.tmSoundDelete{color:#ff9c8f;border-color:#6b2c2c}" +
    ".tmSoundEmpty{color:#a9b6cc;padding:10px}.tmSoundEmpty p{margin:4px 0}" +
    "#premiumApp button[data-sound-lane]{padding:1px 6px;font-size:11px;color:#f4c568;background:transparent;border:1px solid rgba(244,197,104,.5);border-radius:6px}" +
    "#premiumApp [data-sound-lane]:not(button){cursor:pointer}" +
    "@media (max-width:720px){.tmSoundWindow{grid-template-columns:1fr;grid-template-areas:'head' 'aside' 'main' 'foot';" +
    "width:calc(100vw - 12px);max-height:calc(100vh - 48px);margin-top:6px}.tmSoundAside{border-right:0}#slList{max-height:32vh}}";

  const MARKUP =
    '<div class="tmSoundShade"></div>' +
    '<div class="tmSoundWindow">' +
    '<header class="tmSoundHead"><div>' +
    '<div class="tmSoundKicker">CADRO TEMBREL 6.1 · REEMPLAZO DE SONIDO POR PISTA</div>' +
    '<h2 id="slTitle">Biblioteca acústica</h2>' +
    '<div id="slCurrent">Selecciona una rueda del rack</div>' +
    '</div><button type="button" id="slClose" aria-label="Cerrar">✕</button></header>' +
    '<aside class="tmSoundAside">' +
    '<label for="slTargetInst">Instrumento seleccionado</label>' +
    '<select id="slTargetInst" aria-label="Instrumento que tendrá los sonidos importados"></select>' +
    '<p class="tmSoundHint">Importa muestras reales WAV, MP3, OGG o FLAC de FL Studio, otros DAW o bancos autorizados. Puedes añadir varias a la vez.</p>' +
    '<button type="button" id="slFilesButton">＋ Importar sonidos</button>' +
    '<input type="file" id="slFiles" multiple hidden accept=".wav,.mp3,.ogg,.flac,.aif,.aiff,.m4a,audio/*">' +
    '<button type="button" id="slFolderButton">▤ Importar una carpeta de WAV</button>' +
    '<input type="file" id="slFolder" multiple hidden webkitdirectory>' +
    '<label><input type="checkbox" id="slAutoClass" checked> Detectar instrumento por nombre de archivo</label>' +
    '<div class="tmSoundLinks"><strong>Grabaciones libres recomendadas</strong>' +
    '<p class="tmSoundHint"><a href="https://freepats.zenvoid.org/Percussion/world-percussion.html" target="_blank" rel="noopener noreferrer">FreePats · Percusión mundial (CC0)</a></p>' +
    '<p class="tmSoundHint"><a href="https://freepats.zenvoid.org/Percussion/acoustic-drum-kit.html" target="_blank" rel="noopener noreferrer">FreePats · Batería acústica (CC BY 4.0)</a></p>' +
    '<p class="tmSoundHint">Descarga el banco en su web e importa sus WAV. Las grabaciones no se incluyen dentro de este ZIP.</p></div>' +
    "</aside>" +
    '<div class="tmSoundMain">' +
    '<input type="search" id="slSearch" placeholder="Buscar sonidos por nombre…" aria-label="Buscar sonidos">' +
    '<label><input type="checkbox" id="slShowAll"> Ver todos los instrumentos</label>' +
    '<p id="slStatus" role="status">Selecciona un sonido y pulsa «Asignar».</p>' +
    '<div id="slList"></div>' +
    '<div class="tmSoundAssigned"><span>Sonido de esta rueda</span> <strong id="slAssigned">Sonido interno sintetizado</strong> ' +
    '<button type="button" id="slBackToInternal">↶ Volver al sonido interno</button></div>' +
    "</div>" +
    '<footer class="tmSoundFoot">Asignar un sample sustituye el audio interno <strong>solo de esta rueda</strong>' +
    "; no mezcla los dos. No cambia los golpes MIDI ni modifica otras pistas. " +
    "Los sonidos importados se guardan en el banco de muestras del motor y viajan con el proyecto guardado.</footer>" +
    "</div>";

  const style = document.createElement("style");
  style.textContent = STYLE;
  document.head.appendChild(style);

  const root = document.createElement("section");
  root.id = "tmSoundBrowser";
  root.className = "tmSoundHidden";
  root.setAttribute("role", "dialog");
  root.setAttribute("aria-modal", "true");
  root.setAttribute("aria-label", "Biblioteca de sonidos por instrumento");
  root.innerHTML = MARKUP;
  document.body.appendChild(root);

  const el = (id) => root.querySelector("#" + id);
  const ui = {
    title: el("slTitle"),
    current: el("slCurrent"),
    target: el("slTargetInst"),
    files: el("slFiles"),
    folder: el("slFolder"),
    autoClass: el("slAutoClass"),
    search: el("slSearch"),
    showAll: el("slShowAll"),
    status: el("slStatus"),
    list: el("slList"),
    assigned: el("slAssigned"),
  };
  for (const [id, name] of SOUND_NAMES) {
    const option = document.createElement("option");
    option.value = id;
    option.textContent = name;
    ui.target.appendChild(option);
  }

  // ---------------------------------------------------------------------------------------------------
  // Dialog state

  let laneId = null;
  let entries = [];
  let busy = false;
  let preview = null;
  let previewUrl = null;
  let giveFocusBack = null;

  const isShown = () => !root.classList.contains("tmSoundHidden");
  const currentLane = () => song.getState().lanes.find((lane) => lane.id === laneId) || null;
  const laneSoundName = (lane) => soundName.get(lane.inst) || lane.name || String(lane.id);
  const searchText = () => ui.search.value.trim().toLowerCase();

  function setStatus(text, bad) {
    ui.status.textContent = String(text);
    ui.status.classList.toggle("bad", !!bad);
  }

  // ---------------------------------------------------------------------------------------------------
  // Opening, closing, listing

  function open(id) {
    laneId = id;
    const lane = currentLane();
    if (!lane) {
      setStatus("El instrumento ya no está en el rack", true);
      // The dialog stays hidden, so the bubble carries the message too.
      if (typeof toast === "function") toast("El instrumento ya no está en el rack");
      return;
    }
    ui.title.textContent = "Sonidos · " + laneSoundName(lane);
    ui.current.textContent =
      "Rueda " + lane.id + " · " + (lane.sampleName ? "Muestra asignada: " + lane.sampleName : "Sonido interno activo");
    if (soundName.has(lane.inst)) ui.target.value = lane.inst;
    ui.showAll.checked = false;
    ui.search.value = "";
    // The window is modal: it takes the focus from the control that opened it and gives it back on closing.
    if (!isShown()) giveFocusBack = focusToGiveBack();
    root.classList.remove("tmSoundHidden");
    ui.search.focus();
    setStatus("Escucha los sonidos y pulsa «Asignar»: reemplazará el sonido interno de esta rueda.");
    refresh();
  }

  function close() {
    stopPreview();
    root.classList.add("tmSoundHidden");
    const back = giveFocusBack;
    giveFocusBack = null;
    if (back) back();
  }

  async function refresh() {
    try {
      const listed = await bank.list();
      entries = (Array.isArray(listed) ? listed : []).slice().sort((a, b) => (Number(b.created) || 0) - (Number(a.created) || 0));
      draw();
    } catch (error) {
      setStatus("Error leyendo la biblioteca: " + errorText(error), true);
    }
  }

  function button(action, text, title) {
    const item = document.createElement("button");
    item.type = "button";
    item.dataset.slAction = action;
    item.textContent = text;
    item.title = title;
    return item;
  }

  function row(entry, lane) {
    const current = !!lane.sampleBankId && entry.id === lane.sampleBankId;
    const item = document.createElement("div");
    item.className = "tmSoundRow" + (current ? " tmCurrent" : "");
    item.dataset.id = entry.id;
    const label = document.createElement("div");
    label.className = "tmSoundName";
    const name = document.createElement("strong");
    name.textContent = entry.name;
    name.title = entry.name;
    name.setAttribute("translate", "no");
    const category = categoryOf(entry);
    const bytes = Number(entry.size) || (entry.blob && entry.blob.size) || 0;
    const small = document.createElement("small");
    small.textContent = (soundName.get(category) || "Sin clasificar") + " · " + sizeText(bytes) + " · Archivo importado";
    label.append(name, small);
    const remove = button("delete", "×", "Borrar de mi biblioteca");
    remove.classList.add("tmSoundDelete");
    item.append(
      label,
      button("preview", "▶ Escuchar", "Escuchar el sample"),
      button("assign", current ? "✓ Asignado" : "✓ Asignar", "Sustituir sonido de esta pista"),
      remove
    );
    return item;
  }

  function emptyNote(lane) {
    const note = document.createElement("div");
    note.className = "tmSoundEmpty";
    const head = document.createElement("p");
    const strong = document.createElement("strong");
    strong.textContent = "No hay muestras para " + laneSoundName(lane) + ".";
    head.appendChild(strong);
    const hint = document.createElement("p");
    hint.textContent =
      "Importa WAV o MP3 grabados de este instrumento. También puedes activar «Ver todos los instrumentos» y asignar uno de tus samples de otra categoría.";
    const links = document.createElement("p");
    links.textContent = "Para un banco acústico libre, abre los enlaces de FreePats de la columna izquierda.";
    note.append(head, hint, links);
    return note;
  }

  function draw() {
    const lane = currentLane();
    if (!lane) {
      ui.list.textContent = "Selecciona una rueda primero.";
      return;
    }
    ui.assigned.textContent = lane.sampleName ? "✓ Muestra: " + lane.sampleName : "Sonido de serie · síntesis interna";
    const query = searchText();
    const shown = entries.filter(
      (entry) =>
        (ui.showAll.checked || categoryOf(entry) === lane.inst) &&
        (query === "" || String(entry.name || "").toLowerCase().includes(query))
    );
    ui.list.replaceChildren(...(shown.length ? shown.map((entry) => row(entry, lane)) : [emptyNote(lane)]));
  }

  // ---------------------------------------------------------------------------------------------------
  // Previews and row actions

  function stopPreview() {
    if (preview) {
      const sounding = preview;
      preview = null;
      try {
        sounding.pause();
        sounding.src = "";
      } catch (error) {
        // A preview that cannot stop has nothing left to release but its address.
      }
    }
    if (previewUrl) {
      URL.revokeObjectURL(previewUrl);
      previewUrl = null;
    }
  }

  async function playPreview(entry) {
    stopPreview();
    if (!entry.blob) throw new Error("Este sonido no contiene audio");
    previewUrl = URL.createObjectURL(entry.blob);
    const audio = new Audio(previewUrl);
    audio.onended = () => {
      if (preview === audio) stopPreview();
    };
    preview = audio;
    await audio.play();
  }

  async function assign(entry) {
    const lane = currentLane();
    if (!lane) throw new Error("Selecciona primero una rueda");
    if (!entry.blob) throw new Error("Falta el archivo de sonido");
    const bytes = new Uint8Array(await entry.blob.arrayBuffer());
    await song.assignSample(lane.id, entry.id, entry.name, bytes);
    ui.assigned.textContent = "✓ " + entry.name;
    const now = currentLane() || lane;
    if (now.route === "midi")
      setStatus("Muestra asignada, pero esta rueda tiene salida «solo MIDI»; cambia a salida interna/ambas para escucharla.");
    else
      setStatus("✓ " + entry.name + " reemplaza ahora el sonido interno de " + laneSoundName(now) + ". No se reproducen ambos sonidos.");
    draw();
  }

  async function remove(entry) {
    const yes = await window.tembrelDialogs.confirm(
      "¿Borrar este sonido de la biblioteca local? Se conservará en las ruedas que ya lo tienen cargado, hasta cerrar."
    );
    if (!yes) return;
    await bank.remove(entry.id);
    await refresh();
    setStatus("Muestra borrada de la biblioteca.");
  }

  const ACTIONS = { preview: playPreview, assign, delete: remove };

  root.addEventListener("click", async (event) => {
    const target = event.target.closest("[data-sl-action]");
    if (!target) return;
    const item = target.closest("[data-id]");
    const entry = item && entries.find((candidate) => candidate.id === item.dataset.id);
    const action = ACTIONS[target.dataset.slAction];
    if (!entry || !action) return;
    try {
      await action(entry);
    } catch (error) {
      setStatus(errorText(error), true);
    }
  });

  // ---------------------------------------------------------------------------------------------------
  // Importing

  function leafName(file) {
    const name = String(file.name || "");
    return name.slice(Math.max(name.lastIndexOf("/"), name.lastIndexOf("\\")) + 1).slice(0, 90);
  }

  async function importFiles(chosen) {
    if (busy) return;
    busy = true;
    let count = 0;
    const problems = [];
    const asText = [];
    try {
      const files = Array.from(chosen || []).filter(isAudioFile);
      if (!files.length) throw new Error("No se encontraron archivos de audio válidos");
      if (files.length > BATCH_CAP) throw new Error("Máximo 150 archivos por lote");
      for (const [index, file] of files.entries()) {
        const name = leafName(file);
        if (file.size > FILE_CAP) {
          problems.push("Omitido " + name + ": supera 25 MB por archivo");
          setStatus(problems.at(-1), true);
          continue;
        }
        if (file.size < FILE_FLOOR) continue;
        const category = (ui.autoClass.checked && inferTarget(name)) || ui.target.value;
        const progress = "Importando " + (index + 1) + " de " + files.length + ": " + name;
        setStatus(progress + "…");
        // A file the direct channel did not answer for goes once more, as text, which takes longer.
        const onTextRoute = () => {
          asText.push(name);
          setStatus(progress + " (el canal directo de archivos no respondió; se envía como texto)…");
        };
        try {
          await bank.put(
            {
              id: newAssetId(),
              name,
              kind: "perc",
              targetInst: category,
              confidence: 100,
              size: file.size,
              created: Date.now(),
              blob: file,
              origin: "importado-por-usuario",
            },
            { onTextRoute }
          );
          count++;
        } catch (error) {
          problems.push("No se pudo guardar " + name + ": " + errorText(error));
          setStatus(problems.at(-1), true);
        }
      }
      // The bank keeps what it sent: the list fetches only samples stored meanwhile by other means.
      await refresh();
      // The summary counts and names every refused file, so that no refusal reads as a success.
      const imported = count
        ? "✓ " + count + " muestra(s) importadas y guardadas localmente. Selecciona «Asignar» para cambiar el audio de la rueda."
        : "Ninguna muestra importada.";
      const summary = asText.length
        ? imported + " " + asText.length + " archivo(s) enviado(s) como texto porque el canal directo de archivos no respondió: " + asText.join(" · ")
        : imported;
      if (problems.length) setStatus(summary + " " + problems.length + " archivo(s) rechazado(s): " + problems.join(" · "), true);
      else setStatus(summary, count === 0);
    } catch (error) {
      setStatus(errorText(error), true);
    } finally {
      busy = false;
      ui.files.value = "";
      ui.folder.value = "";
    }
  }

  // ---------------------------------------------------------------------------------------------------
  // Controls of the dialog

  el("slClose").addEventListener("click", close);
  root.querySelector(".tmSoundShade").addEventListener("click", close);
  el("slFilesButton").addEventListener("click", () => ui.files.click());
  el("slFolderButton").addEventListener("click", () => ui.folder.click());
  ui.files.addEventListener("change", () => importFiles(ui.files.files));
  ui.folder.addEventListener("change", () => importFiles(ui.folder.files));
  ui.search.addEventListener("input", draw);
  ui.showAll.addEventListener("change", draw);
  el("slBackToInternal").addEventListener("click", () => {
    const lane = currentLane();
    if (!lane) return;
    song.clearSample(lane.id);
    setStatus("✓ Esta rueda vuelve a utilizar su sonido sintetizado original.");
    draw();
  });

  // ---------------------------------------------------------------------------------------------------
  // Ways in: a double press or double-click on a lane name, the rack's "♫" buttons, and the window call.
  // All are caught on the document before the page's own handlers.

  const PRESS_TARGETS = "#premiumApp .seqName button[data-lane], #lanes [data-lane] .lane-head, #lanes [data-lane-id] .laneName";
  const DOUBLE_TARGETS =
    "#premiumApp .seqName, #premiumApp [data-sound-lane], #lanes [data-lane] .lane-head, #lanes [data-lane-id] .laneName, #loadedInstruments .inst-tab";

  function laneIdOf(element, attributes) {
    for (const attribute of attributes) {
      const holder = element.closest("[" + attribute + "]");
      if (!holder) continue;
      const id = Number(holder.getAttribute(attribute));
      return Number.isInteger(id) && id > 0 ? id : null;
    }
    return null;
  }

  let lastPress = null;
  document.addEventListener(
    "pointerdown",
    (event) => {
      if (event.button !== 0 || !(event.target instanceof Element)) return;
      const target = event.target.closest(PRESS_TARGETS);
      if (!target) return;
      const id = laneIdOf(target, ["data-lane", "data-lane-id"]);
      if (!id) return;
      const now = Date.now();
      if (lastPress && lastPress.id === id && now - lastPress.time < DOUBLE_PRESS_MS) {
        lastPress = null;
        event.stopPropagation();
        open(id);
      } else {
        lastPress = { id, time: now };
      }
    },
    true
  );

  document.addEventListener(
    "dblclick",
    (event) => {
      if (!(event.target instanceof Element)) return;
      const target = event.target.closest(DOUBLE_TARGETS);
      if (!target) return;
      let id = laneIdOf(target, ["data-sound-lane", "data-lane", "data-lane-id"]);
      if (!id && target.matches("#loadedInstruments .inst-tab")) {
        const inst = target.getAttribute("data-jump-inst");
        const lane = song.getState().lanes.find((item) => item.inst === inst);
        id = lane ? lane.id : null;
      }
      if (!id) return;
      event.stopPropagation();
      event.preventDefault();
      open(id);
    },
    true
  );

  document.addEventListener(
    "click",
    (event) => {
      if (!(event.target instanceof Element)) return;
      const target = event.target.closest("#premiumApp button[data-sound-lane]");
      if (!target) return;
      const id = laneIdOf(target, ["data-sound-lane"]);
      event.stopPropagation();
      if (id) open(id);
    },
    true
  );

  // While the window is shown no key reaches the page's shortcuts behind it (typing and button presses keep
  // their default actions): Escape closes it and Tab goes round its own controls. A question the window asks
  // takes the keys while it is open.
  window.addEventListener(
    "keydown",
    (event) => {
      if (!isShown() || (window.tembrelDialogs && window.tembrelDialogs.open)) return;
      event.stopImmediatePropagation();
      if (event.key === "Escape") {
        event.preventDefault();
        close();
      } else if (event.key === "Tab" && !event.ctrlKey && !event.metaKey && !event.altKey) {
        event.preventDefault();
        focusAround(tabStopsIn(root), event.shiftKey);
      }
    },
    true
  );

  window.tembrelOpenSoundLibrary = (id) => open(Number(id));
})();
