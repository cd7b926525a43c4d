// The academy: an in-page guide of the lessons in TEMBREL_LESSONS, with a video link per lesson
// that the user adds, completion marks, a links file to carry both to another machine, and a
// video-script download per lesson. Everything stays in the browser; files leave through download().
"use strict";

const HELP_STORAGE = "cadro-tembrel-academy-v045";
const HELP_LINKS_APP = "Cadro Tembrel Academia";
const HELP_LINKS_FILE = "Cadro_Tembrel_Academia_Enlaces.json";
const HELP_IMPORT_LIMIT = 180000;

// The video service whose addresses a lesson may link to.
const VIDEO_MAIN_HOSTS = ["youtube.com", "www.youtube.com", "m.youtube.com", "music.youtube.com"];
const VIDEO_SHORT_HOST = "youtu.be";
const VIDEO_LINK_EXAMPLE = "https://www.youtube.com/watch?v=…";
const VIDEO_ID = /^[A-Za-z0-9_-]{6,}$/;
const VIDEO_SHORT_PATH = /^\/[A-Za-z0-9_-]{6,}\/?$/;
const VIDEO_KIND_PATH = /^\/(shorts|live|embed)\/[A-Za-z0-9_-]{6,}\/?$/;

const HELP_PENDING_TEXT = "Pendiente de publicar · Puedes consultar la guía sin vídeo.";
const HELP_LINKED_TEXT = "Vídeo enlazado. Puedes abrirlo en otra pestaña.";

let helpIndex = 0;
let helpLinks = {};
let helpDone = {};
let helpReturnFocus = null;

function helpEscape(text) {
  return String(text)
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;")
    .replace(/'/g, "&#39;");
}

// The normalised address of a video, a short, a live stream, an embed or a playlist of the video
// service; the empty text for empty input; null for anything else.
function validatedYouTubeLink(text) {
  const trimmed = String(text === undefined || text === null ? "" : text).trim();
  if (trimmed === "") return "";
  let url;
  try {
    url = new URL(trimmed);
  } catch (error) {
    return null;
  }
  if (url.protocol !== "https:" || url.username !== "" || url.password !== "") return null;
  const host = url.hostname.toLowerCase();
  if (host === VIDEO_SHORT_HOST) return VIDEO_SHORT_PATH.test(url.pathname) ? url.href : null;
  if (!VIDEO_MAIN_HOSTS.includes(host)) return null;
  if (url.pathname === "/watch") return VIDEO_ID.test(url.searchParams.get("v") || "") ? url.href : null;
  if (VIDEO_KIND_PATH.test(url.pathname)) return url.href;
  if (url.pathname === "/playlist") return url.searchParams.has("list") ? url.href : null;
  return null;
}

function currentLesson() {
  return TEMBREL_LESSONS[helpIndex];
}

function twoDigits(n) {
  return String(n).padStart(2, "0");
}

// ---------------------------------------------------------------------------------------------------
// Storage

// Links that pass the check and true-like completion marks, for lesson ids only.
function cleanHelpLinks(raw) {
  const links = {};
  if (!isObject(raw)) return links;
  for (const lesson of TEMBREL_LESSONS) {
    if (!Object.hasOwn(raw, lesson.id)) continue;
    const link = validatedYouTubeLink(String(raw[lesson.id]));
    if (link) links[lesson.id] = link;
  }
  return links;
}

function cleanHelpDone(raw) {
  const done = {};
  if (!isObject(raw)) return done;
  for (const lesson of TEMBREL_LESSONS) if (Object.hasOwn(raw, lesson.id) && raw[lesson.id]) done[lesson.id] = true;
  return done;
}

function loadHelpLocal() {
  try {
    const text = localStorage.getItem(HELP_STORAGE);
    const stored = text === null ? {} : JSON.parse(text);
    const state = isObject(stored) ? stored : {};
    helpLinks = cleanHelpLinks(state.links);
    helpDone = cleanHelpDone(state.done);
  } catch (error) {
    helpLinks = {};
    helpDone = {};
  }
}

function saveHelpLocal() {
  try {
    localStorage.setItem(HELP_STORAGE, JSON.stringify({ version: 1, links: helpLinks, done: helpDone }));
    return true;
  } catch (error) {
    return false;
  }
}

// ---------------------------------------------------------------------------------------------------
// The window

const ACADEMY_STYLE = `
#helpOverlay { position: fixed; inset: 0; z-index: 2147480500; display: flex; align-items: center; justify-content: center;
  padding: 24px; background: rgba(3, 8, 18, .78); }
#helpOverlay[hidden] { display: none; }
body.help-open { overflow: hidden; }
#helpDialog { display: flex; flex-direction: column; width: min(1040px, 100%); max-height: 100%; background: var(--panel, #13213a);
  color: var(--text, #f4ead2); border: 1px solid var(--gold, #f4c568); border-radius: 14px; box-shadow: 0 24px 60px rgba(0, 0, 0, .55); }
#helpDialog .helpHead { display: flex; justify-content: space-between; align-items: flex-start; gap: 12px; padding: 16px 20px 10px;
  border-bottom: 1px solid var(--line, #2c446b); }
#helpDialog .helpHead h2 { margin: 0; font-size: 20px; color: var(--gold, #f4c568); }
#helpDialog .helpHead p { margin: 4px 0 0; font-size: 12px; color: var(--muted, #a9b6cc); }
#helpDialog .helpBody { display: grid; grid-template-columns: 280px 1fr; gap: 16px; padding: 14px 20px; min-height: 0; overflow: hidden; }
#helpDialog .helpSide { display: flex; flex-direction: column; gap: 8px; min-height: 0; overflow: auto; }
#helpDialog #helpSearch { width: 100%; }
#helpDialog #helpProgress { margin: 0; font-size: 12px; color: var(--muted, #a9b6cc); }
#helpNav { display: flex; flex-direction: column; gap: 6px; }
#helpNav .helpLesson { display: flex; flex-direction: column; align-items: flex-start; gap: 2px; text-align: left; }
#helpNav .helpLesson small { font-size: 11px; color: var(--muted, #a9b6cc); }
#helpNav .helpLesson.active { border-color: var(--gold, #f4c568); box-shadow: 0 0 0 1px var(--gold, #f4c568) inset; }
#helpNav .helpLesson.active small { color: inherit; }
#helpNav .helpEmpty { margin: 6px 0; font-size: 12px; color: var(--muted, #a9b6cc); }
#helpArticle { min-height: 0; overflow: auto; padding-right: 6px; }
#helpArticle .helpChapter { margin: 0; font-size: 11px; letter-spacing: .14em; color: var(--muted, #a9b6cc); }
#helpArticle h3 { margin: 4px 0 6px; font-size: 22px; }
#helpArticle .helpLead { margin: 0 0 10px; color: var(--muted, #a9b6cc); }
#helpArticle ol { margin: 0 0 10px; padding-left: 22px; line-height: 1.6; }
#helpArticle .helpTip { margin: 0 0 12px; padding: 8px 10px; border-left: 3px solid var(--gold, #f4c568); background: rgba(244, 197, 104, .08); }
#helpArticle .helpVideo { padding: 10px 12px; border: 1px solid var(--line, #2c446b); border-radius: 10px; }
#helpArticle .helpVideo h4 { margin: 0 0 6px; font-size: 14px; color: var(--gold, #f4c568); }
#helpArticle .helpVideo p { margin: 0 0 8px; font-size: 12px; }
#helpArticle #helpVideoUrl { flex: 1 1 260px; min-width: 0; }
#helpVideoStatus.ok { color: var(--ok, #6fd3a0); }
#helpVideoStatus.error { color: var(--accent, #e46f4f); }
#helpVideoLink { color: var(--gold, #f4c568); }
#helpVideoLink[hidden] { display: none; }
#helpDialog .helpFoot { display: flex; flex-wrap: wrap; gap: 8px; padding: 10px 20px 16px; border-top: 1px solid var(--line, #2c446b); }
@media (max-width: 760px) { #helpDialog .helpBody { grid-template-columns: 1fr; overflow: auto; } }
`;

// Static mark-up only: every lesson text is put in with textContent.
const ACADEMY_MARKUP = `
<div id="helpDialog" role="dialog" aria-modal="true" aria-labelledby="helpHeading">
  <div class="helpHead">
    <div>
      <h2 id="helpHeading">🎓 Academia Cadro Tembrel</h2>
      <p>Guía dentro de la app · Biblioteca de vídeos de YouTube</p>
    </div>
    <button id="helpClose" type="button" aria-label="Cerrar academia">✕</button>
  </div>
  <div class="helpBody">
    <div class="helpSide">
      <input id="helpSearch" type="text" placeholder="Buscar tema…" aria-label="Buscar lección" autocomplete="off">
      <p id="helpProgress"></p>
      <div id="helpNav"></div>
    </div>
    <article id="helpArticle">
      <p id="helpChapter" class="helpChapter"></p>
      <h3 id="helpTitle"></h3>
      <p id="helpLead" class="helpLead"></p>
      <ol id="helpSteps"></ol>
      <p id="helpTip" class="helpTip"></p>
      <section class="helpVideo">
        <h4>▶ Videotutorial de YouTube</h4>
        <p>Cuando publiquemos el vídeo de este capítulo, pega aquí su enlace. No es necesario para leer esta guía ni para usar el secuenciador.</p>
        <div class="row">
          <input id="helpVideoUrl" type="text" inputmode="url" autocomplete="off" aria-label="Enlace del vídeo">
          <button id="helpSaveLink" type="button">Guardar enlace</button>
          <button id="helpRemoveLink" type="button">Quitar</button>
        </div>
        <p id="helpVideoStatus" role="status"></p>
        <a id="helpVideoLink" target="_blank" rel="noopener noreferrer" referrerpolicy="no-referrer" hidden>▶ Abrir tutorial publicado en YouTube</a>
      </section>
    </article>
  </div>
  <div class="helpFoot">
    <button id="helpPrev" type="button">◀ Anterior</button>
    <button id="helpNext" type="button">Siguiente ▶</button>
    <button id="helpComplete" type="button">✓ Marcar completado</button>
    <button id="helpScript" type="button">↓ Guion para vídeo IA</button>
    <button id="helpExport" type="button">↓ Exportar enlaces</button>
    <button id="helpImportButton" type="button">↑ Importar enlaces</button>
    <input id="helpImport" type="file" accept=".json,application/json" hidden>
  </div>
</div>`;

function buildAcademy() {
  const style = document.createElement("style");
  style.textContent = ACADEMY_STYLE;
  document.head.appendChild(style);
  let overlay = E("helpOverlay");
  if (!overlay) {
    overlay = document.createElement("div");
    overlay.id = "helpOverlay";
    overlay.className = "overlay";
    overlay.hidden = true;
    document.body.appendChild(overlay);
  }
  overlay.innerHTML = ACADEMY_MARKUP;
  E("helpVideoUrl").placeholder = VIDEO_LINK_EXAMPLE;
}

function showHelpStatus(text, kind) {
  const status = E("helpVideoStatus");
  status.textContent = text;
  status.className = kind || "";
}

function helpSearchText(lesson) {
  return [lesson.title, lesson.lead, ...lesson.steps].join(" ").toLocaleLowerCase("es");
}

function renderHelpNav() {
  const query = E("helpSearch").value.trim().toLocaleLowerCase("es");
  const doneCount = TEMBREL_LESSONS.filter((lesson) => helpDone[lesson.id]).length;
  E("helpProgress").textContent = doneCount + " de " + TEMBREL_LESSONS.length + " lecciones completadas";

  const nav = E("helpNav");
  const items = [];
  TEMBREL_LESSONS.forEach((lesson, index) => {
    if (query !== "" && !helpSearchText(lesson).includes(query)) return;
    const button = document.createElement("button");
    button.type = "button";
    button.className = "helpLesson" + (index === helpIndex ? " active" : "");
    if (index === helpIndex) button.setAttribute("aria-current", "true");
    button.dataset.helpIndex = String(index);
    const title = document.createElement("span");
    title.textContent = (helpDone[lesson.id] ? "✓ " : "○ ") + lesson.title;
    const meta = document.createElement("small");
    const kind = document.createElement("span");
    kind.textContent = helpLinks[lesson.id] ? "Vídeo publicado" : "Guía escrita";
    meta.append(twoDigits(index + 1) + " · ", kind);
    button.append(title, meta);
    items.push(button);
  });
  if (items.length === 0) {
    const empty = document.createElement("p");
    empty.className = "helpEmpty";
    empty.textContent = "No hay lecciones con esa búsqueda.";
    items.push(empty);
  }
  nav.replaceChildren(...items);
}

function selectHelp(index) {
  const count = TEMBREL_LESSONS.length;
  const whole = Math.trunc(Number(index)) || 0;
  helpIndex = ((whole % count) + count) % count;
  const lesson = currentLesson();

  E("helpChapter").textContent = "CAPÍTULO " + twoDigits(helpIndex + 1) + " DE " + count;
  E("helpTitle").textContent = lesson.title;
  E("helpLead").textContent = lesson.lead;
  E("helpSteps").replaceChildren(
    ...lesson.steps.map((step) => {
      const item = document.createElement("li");
      item.textContent = step;
      return item;
    })
  );
  E("helpTip").textContent = "💡 " + lesson.tip;

  const link = helpLinks[lesson.id] || "";
  E("helpVideoUrl").value = link;
  showHelpStatus(link ? HELP_LINKED_TEXT : HELP_PENDING_TEXT, link ? "ok" : "");
  const anchor = E("helpVideoLink");
  if (link) anchor.href = link;
  else anchor.removeAttribute("href");
  anchor.hidden = !link;

  E("helpComplete").textContent = helpDone[lesson.id] ? "✓ Completado · Desmarcar" : "✓ Marcar completado";
  E("helpPrev").disabled = helpIndex === 0;
  E("helpNext").disabled = helpIndex === count - 1;
  renderHelpNav();
  E("helpArticle").scrollTop = 0;
}

function openHelp(index) {
  const focused = document.activeElement;
  helpReturnFocus = focused && focused !== document.body && typeof focused.focus === "function" ? focused : null;
  E("helpOverlay").hidden = false;
  document.body.classList.add("help-open");
  E("helpSearch").value = "";
  selectHelp(Number.isInteger(index) ? index : helpIndex);
  E("helpClose").focus();
}

function closeHelp() {
  E("helpOverlay").hidden = true;
  document.body.classList.remove("help-open");
  const back = helpReturnFocus;
  helpReturnFocus = null;
  if (back && back.isConnected) back.focus();
}

function helpIsOpen() {
  const overlay = E("helpOverlay");
  return !!overlay && !overlay.hidden;
}

// ---------------------------------------------------------------------------------------------------
// Controls

function saveHelpLink() {
  const link = validatedYouTubeLink(E("helpVideoUrl").value);
  if (!link) {
    showHelpStatus("Introduce una dirección HTTPS válida de vídeo o lista de YouTube.", "error");
    return;
  }
  helpLinks[currentLesson().id] = link;
  const saved = saveHelpLocal();
  selectHelp(helpIndex);
  showHelpStatus(saved ? "Enlace guardado en este navegador." : "Enlace activo en esta sesión. Exporta enlaces para conservarlo.", "ok");
}

function removeHelpLink() {
  delete helpLinks[currentLesson().id];
  saveHelpLocal();
  selectHelp(helpIndex);
}

function toggleHelpDone() {
  const id = currentLesson().id;
  if (helpDone[id]) delete helpDone[id];
  else helpDone[id] = true;
  saveHelpLocal();
  selectHelp(helpIndex);
}

function helpLinksDocument() {
  return { app: HELP_LINKS_APP, version: 1, links: cleanHelpLinks(helpLinks), done: cleanHelpDone(helpDone) };
}

function exportHelpLinks() {
  download(JSON.stringify(helpLinksDocument(), null, 2), HELP_LINKS_FILE, "application/json");
}

// The links and marks of a links file, or an exception whose text says why it is refused.
function parseHelpLinksFile(text) {
  const data = JSON.parse(text);
  if (!isObject(data) || data.app !== HELP_LINKS_APP || !isObject(data.links)) throw new Error("Formato de videoteca incorrecto");
  const links = {};
  for (const lesson of TEMBREL_LESSONS) {
    if (!Object.hasOwn(data.links, lesson.id) || !data.links[lesson.id]) continue;
    const link = validatedYouTubeLink(String(data.links[lesson.id]));
    if (!link) throw new Error("URL no válida en " + lesson.title);
    links[lesson.id] = link;
  }
  return { links, done: cleanHelpDone(data.done) };
}

async function importHelpLinks(file) {
  try {
    if (file.size > HELP_IMPORT_LIMIT) throw new Error("Archivo demasiado grande (máximo 180 KB)");
    const imported = parseHelpLinksFile(await file.text());
    helpLinks = imported.links;
    helpDone = imported.done;
    saveHelpLocal();
    selectHelp(helpIndex);
    showHelpStatus("Videoteca importada: " + Object.keys(helpLinks).length + " enlaces.", "ok");
  } catch (error) {
    showHelpStatus("No se pudo importar: " + errorText(error), "error");
  }
}

function helpVideoScript(lesson) {
  return (
    [
      "CADRO TEMBREL · GUION TUTORIAL",
      "",
      "Título: " + lesson.title,
      "",
      "Objetivo: " + lesson.lead,
      "",
      "ESCENAS A MOSTRAR:",
      ...lesson.steps.map((step, index) => index + 1 + ". " + step),
      "",
      "PLAN DE VÍDEO:",
      lesson.plan,
      "",
      "CONSEJO QUE DEBE EXPLICAR LA VOZ:",
      lesson.tip,
      "",
      "Formato sugerido: captura de pantalla real, voz clara en español, subtítulos, ampliaciones de controles y música original con licencia de uso.",
    ].join("\n") + "\n"
  );
}

function downloadHelpScript() {
  const lesson = currentLesson();
  download(helpVideoScript(lesson), "Guion_Cadro_Tembrel_" + lesson.id + ".txt", "text/plain;charset=utf-8");
}

// While the academy is open it is modal: Escape closes it, Tab stays inside it, and no key reaches
// the editor's shortcuts behind it (typing and button presses keep their default actions).
function onHelpKey(event) {
  if (!helpIsOpen()) return;
  event.stopImmediatePropagation();
  if (event.key === "Escape") {
    event.preventDefault();
    closeHelp();
  } else if (event.key === "Tab") {
    event.preventDefault();
    focusAround(tabStopsIn(E("helpDialog")), event.shiftKey);
  }
}

function bindAcademy() {
  E("helpOpen").onclick = () => openHelp();
  E("helpClose").onclick = () => closeHelp();
  E("helpOverlay").addEventListener("click", (event) => {
    if (event.target === event.currentTarget) closeHelp();
  });
  E("helpSearch").addEventListener("input", () => renderHelpNav());
  E("helpNav").addEventListener("click", (event) => {
    const button = event.target.closest("[data-help-index]");
    if (button) selectHelp(Number(button.dataset.helpIndex));
  });
  E("helpPrev").onclick = () => {
    if (helpIndex > 0) selectHelp(helpIndex - 1);
  };
  E("helpNext").onclick = () => {
    if (helpIndex < TEMBREL_LESSONS.length - 1) selectHelp(helpIndex + 1);
  };
  E("helpComplete").onclick = () => toggleHelpDone();
  E("helpSaveLink").onclick = () => saveHelpLink();
  E("helpRemoveLink").onclick = () => removeHelpLink();
  E("helpScript").onclick = () => downloadHelpScript();
  E("helpExport").onclick = () => exportHelpLinks();
  E("helpImportButton").onclick = () => E("helpImport").click();
  E("helpImport").onchange = (event) => {
    const input = event.target;
    const file = input.files && input.files[0];
    input.value = "";
    if (file) importHelpLinks(file);
  };
  window.addEventListener("keydown", onHelpKey, true);
}

buildAcademy();
bindAcademy();
loadHelpLocal();
selectHelp(0);
