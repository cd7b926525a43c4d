// The controls of the percussion analyser panel, top to bottom. Built from elements and text nodes only;
// the panel's behaviour is in analyser_panel.js.
// Classic script: `buildAnalyserPanel` is a page global; elements come from premium.js's `makeElement`.
"use strict";

const ANALYSER_ACCEPT = "audio/*,.wav,.mp3,.ogg,.flac,.m4a,.aiff";
const ANALYSER_LIBRARY_LINK = "https://freepats.zenvoid.org/Percussion/world-percussion.html";
const ANALYSER_TARGETS = [
  ["auto", "Detectar automáticamente (orientativo)"],
  ["cajavallenata", "Caja vallenata"],
  ["maracas", "Maracas"],
  ["lluvia", "Palo de lluvia"],
  ["djembe", "Djembe"],
  ["congahigh", "Conga aguda"],
  ["congalow", "Conga grave"],
  ["bongohigh", "Bongó macho"],
  ["bongolow", "Bongó hembra"],
  ["timbalhigh", "Timbal agudo"],
  ["timbaleow", "Timbal grave"],
  ["kick", "Bombo"],
  ["snare", "Caja de batería"],
  ["hihat", "Charles"],
  ["shaker", "Shaker"],
  ["guacharaca", "Guacharaca"],
  ["guira", "Güira"],
  ["tambora", "Tambora"],
];

function buildAnalyserPanel() {
  const el = makeElement;
  const button = (id, text, extra) => el("button", Object.assign({ type: "button", class: "pbtn", id, text }, extra));
  const caption = (target, text) => el("label", { class: "fieldLabel", for: target, text });
  const select = (id, options, chosen) => {
    const node = el("select", { id });
    for (const [value, text] of options) node.append(el("option", { value, text, selected: value === chosen }));
    return node;
  };
  const note = (...parts) => el("p", { class: "note" }, ...parts);
  const row = (...children) => el("div", { class: "buttonRow" }, ...children);
  const figure = (id, text) => el("div", { class: "aiFigure" }, el("span", { text }), el("strong", { id, text: "—" }));

  const library = el("a", { href: ANALYSER_LIBRARY_LINK, target: "_blank", rel: "noopener noreferrer", text: "FreePats World Percussion" });

  const results = el(
    "div",
    { id: "aiResults", hidden: true },
    el("div", { class: "aiFigures" }, figure("aiBpmValue", "BPM estimado"), figure("aiHitsValue", "Golpes detectados"), figure("aiConfValue", "Confianza orientativa")),
    caption("aiManualBpm", "Corregir BPM si hace falta"),
    el("input", { id: "aiManualBpm", type: "number", min: 40, max: 240, value: 100 }),
    el("div", { id: "aiTracks", class: "aiTracks" }),
    el("h3", { text: "Golpes detectados que puedes recortar del audio" }),
    note(
      "Escucha los candidatos antes de guardarlos. Son recortes filtrados de la ",
      el("strong", { text: "mezcla original" }),
      ", no instrumentos separados limpiamente; puede escucharse música de fondo."
    ),
    button("aiSaveBestShots", "▣ Guardar mejores golpes en biblioteca"),
    el("div", { id: "aiCandidates", class: "aiList" }),
    el("h3", { text: "Recortar una muestra manualmente de cualquier momento de tu canción" }),
    caption("aiManualTime", "Segundo exacto"),
    el("input", { id: "aiManualTime", type: "number", min: 0, step: 0.01, value: 0 }),
    caption("aiManualKind", "Tratamiento"),
    select(
      "aiManualKind",
      [
        ["original", "Original (sin filtrar)"],
        ["kick", "Bombo · graves"],
        ["snare", "Caja · medios"],
        ["hihat", "Charles · agudos"],
      ],
      "original"
    ),
    caption("aiManualLength", "Duración de la muestra (s)"),
    el("input", { id: "aiManualLength", type: "number", min: 0.08, max: 2.5, step: 0.05, value: 0.35 }),
    caption("aiManualName", "Nombre"),
    el("input", { id: "aiManualName", type: "text", maxlength: 60, value: "Mi golpe" }),
    row(button("aiPreviewManual", "▶ Escuchar recorte"), button("aiSaveManual", "▣ Guardar recorte en biblioteca")),
    row(
      button("aiApplyRack", "＋ Crear ruedas en rack", { class: "pbtn gold" }),
      button("aiReplaceRack", "↻ Sustituir rack"),
      button("aiSavePattern", "▣ Guardar patrón"),
      button("aiSaveLoop", "▣ Guardar audio original (WAV)"),
      button("aiRenderGroove", "♫ Crear sample del ritmo (WAV)"),
      button("aiDownloadPattern", "⇩ Patrón JSON"),
      button("aiExportMidi", "⇩ MIDI del rack")
    ),
    note(
      "Analiza bandas independientemente, pero no separa fielmente cada instrumento de una mezcla musical. " +
        "Un patrón MIDI y un sample WAV son archivos diferentes. No extrae voz, ni garantiza aislamiento profesional. " +
        "Usa audios que tengas derecho a copiar."
    )
  );

  return el(
    "section",
    { id: "pPanel-ai", class: "panel aiModal aiClosed", "aria-label": "Sonidos externos y análisis de ritmos" },
    el(
      "header",
      { class: "aiHead" },
      el("h2", {}, "✦ Sonidos externos y análisis de ritmos ", el("span", { class: "tag", text: "V6.0 EXPERIMENTAL" })),
      el("button", { type: "button", class: "pbtn aiClose", title: "Cerrar biblioteca y analizador", text: "✕" })
    ),
    el(
      "p",
      { class: "aiLead" },
      "Importa samples de FL Studio, Logic, Ableton u otro DAW. Un clic selecciona; ▶ escucha; doble clic crea una rueda. " +
        "Analiza ataques percutivos y atenúa componentes sostenidos de la voz, propone muestras recortadas y permite editar los resultados. ",
      el("strong", { text: "No separa instrumentos de mezclas completas con IA neuronal." })
    ),
    caption("aiBankFiles", "Añadir sonidos a mi biblioteca"),
    el("input", { id: "aiBankFiles", type: "file", multiple: true, accept: ANALYSER_ACCEPT }),
    row(
      button("aiRefreshBank", "↻ Biblioteca"),
      button("aiAnalyzeChosen", "♫ Analizar seleccionado"),
      button("aiDownloadSample", "⇩ Exportar sample")
    ),
    note(
      "Banco acústico CC0 recomendado: ",
      library,
      " (grabaciones reales de conga, bongó, maracas, cajón, etc.). Descarga muestras WAV allí e impórtalas aquí; " +
        "esta versión no las incluye y no etiqueta la síntesis como acústica."
    ),
    caption("aiSampleTarget", "Instrumento MIDI para el sample (antes del doble clic)"),
    select("aiSampleTarget", ANALYSER_TARGETS, "auto"),
    el("div", { id: "aiBankList", class: "aiList", text: "Cargando biblioteca local…" }),
    caption("aiAnalyzeFile", "Reconocer el ritmo de un audio propio"),
    el("input", { id: "aiAnalyzeFile", type: "file", accept: ANALYSER_ACCEPT }),
    caption("aiAudioUrl", "O enlace directo a un archivo de audio autorizado"),
    el("input", {
      id: "aiAudioUrl",
      type: "url",
      autocomplete: "off",
      spellcheck: "false",
      placeholder: "https://ejemplo.com/audio/mi-groove.wav",
    }),
    caption("aiStartSecond", "Inicio del tramo (segundos)"),
    el("input", { id: "aiStartSecond", type: "number", min: 0, step: 1, value: 0 }),
    caption("aiDuration", "Duración del tramo"),
    select(
      "aiDuration",
      [
        ["8", "8 segundos"],
        ["16", "16 segundos"],
        ["30", "30 segundos"],
        ["45", "45 segundos"],
      ],
      "16"
    ),
    el("label", { class: "aiCheck" }, el("input", { id: "aiRejectVox", type: "checkbox", checked: true }), " Modo estricto anti-voz (puede omitir golpes débiles)"),
    note(
      "Una canción con voz no puede separarse de forma fiable sin un modelo de separación de fuentes: el programa no creará ruedas " +
        "si la percusión es insuficiente. Para mejores resultados importa la pista DRUMS desde FL Studio."
    ),
    row(button("aiFetchUrl", "↧ Cargar enlace"), button("aiStartAnalysis", "✦ Analizar tramo", { class: "pbtn gold" })),
    el("p", {
      id: "aiAnalysisStatus",
      class: "statusLine",
      role: "status",
      text: "Sube un loop o canción con permiso de uso. No admite extracción desde YouTube o Spotify.",
    }),
    results,
    el("h3", { text: "Mis patrones reconocidos" }),
    el("div", { id: "aiSavedPatterns", class: "aiList" })
  );
}
