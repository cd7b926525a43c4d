// The setlist: whole songs kept for a concert, in the web view's storage and in a setlist file.
// It is independent of the engine; opening a song loads it like any other document.
"use strict";

const SETLIST_KEY = "cadro-tembrel-v04-setlist";
const SETLIST_LIMIT = 100;
const SETLIST_FILE_TYPE = "Cadro Tembrel Setlist";
const SETLIST_FILE_LIMIT = 3000000;
// The engine refuses JSON nested deeper than 256 levels, and a song reaches it one level down, inside
// a command.
const SONG_NESTING_LIMIT = 255;
const SCENE_ID = /^[A-Za-z0-9_-]{1,36}$/;

let setlist = [];
let currentSongId = null;
let songSerial = 1;

function isStoredSong(song) {
  return isObject(song) && isObject(song.project) && Array.isArray(song.project.lanes);
}

function findSong(id) {
  return setlist.find((song) => song.id === id) || null;
}

// The next free song number: never one that a kept song already uses.
function nextSongSerial() {
  let largest = setlist.length;
  for (const song of setlist) {
    const match = /^song(\d+)$/.exec(song.id);
    if (match) largest = Math.max(largest, Number(match[1]));
  }
  return largest + 1;
}

function renderSetlist() {
  const select = E("setlistSelect");
  if (!select) return;
  if (!setlist.length) {
    const option = document.createElement("option");
    option.value = "";
    option.textContent = "Sin canciones guardadas";
    select.replaceChildren(option);
    return;
  }
  select.replaceChildren(
    ...setlist.map((song, index) => {
      const option = document.createElement("option");
      option.value = song.id;
      option.textContent = index + 1 + ". " + song.title + " · " + numberOr(song.project.bpm, 94) + " BPM";
      return option;
    })
  );
  if (findSong(currentSongId)) select.value = currentSongId;
}

// Stores the setlist; true only when the storage really holds it. A full storage may refuse the write
// without a word (WebKit keeps the old value past its quota), so the value is read back. Either way the
// setlist stays in memory, and the file export still keeps it.
function persistSetlist() {
  try {
    const text = JSON.stringify({ songs: setlist, currentSongId });
    localStorage.setItem(SETLIST_KEY, text);
    return localStorage.getItem(SETLIST_KEY) === text;
  } catch (error) {
    return false;
  }
}

function notKeptText(title) {
  return (
    "La canción «" + title + "» está en el repertorio de esta sesión, pero no se ha guardado: el almacenamiento de la " +
    "página está lleno o bloqueado. Usa «Exportar repertorio .json» para conservarla."
  );
}

function restoreSetlist() {
  let stored = null;
  try {
    stored = JSON.parse(localStorage.getItem(SETLIST_KEY));
  } catch (error) {
    return;
  }
  if (!isObject(stored) || !Array.isArray(stored.songs) || stored.songs.length > SETLIST_LIMIT) return;
  const ids = new Set();
  setlist = [];
  for (const song of stored.songs.filter(isStoredSong)) {
    // A song without a usable id of its own gets one once the others are known.
    const id = typeof song.id === "string" && song.id && !ids.has(song.id) ? song.id : null;
    if (id) ids.add(id);
    setlist.push({ id, title: typeof song.title === "string" ? song.title.slice(0, 60) : "Canción sin nombre", project: song.project });
  }
  songSerial = nextSongSerial();
  for (const song of setlist) if (song.id === null) song.id = "song" + songSerial++;
  currentSongId = typeof stored.currentSongId === "string" ? stored.currentSongId : null;
}

function storeSong() {
  const title = songNameValue().trim() || "Canción sin nombre";
  const project = deepCopy(serializeProject());
  const current = findSong(currentSongId);
  if (current) {
    current.title = title;
    current.project = project;
  } else {
    if (setlist.length >= SETLIST_LIMIT) {
      toast("El repertorio admite hasta 100 canciones");
      return false;
    }
    const song = { id: "song" + songSerial++, title, project };
    setlist.push(song);
    currentSongId = song.id;
  }
  renderSetlist();
  toast(persistSetlist() ? "Canción guardada en repertorio: " + title : notKeptText(title));
  return true;
}

// A song opened from elsewhere (a project file) is none of the setlist's: the next store adds it as a
// new song instead of writing it over the one last opened from the setlist.
function forgetCurrentSong() {
  currentSongId = null;
  renderSetlist();
  persistSetlist();
}

async function newSong() {
  if (playing) {
    toast("Detén el transporte antes de preparar otra canción");
    return;
  }
  if (setlist.length >= SETLIST_LIMIT) {
    toast("El repertorio admite hasta 100 canciones");
    return;
  }
  const answer = await tembrelDialogs.prompt("Nombre de la nueva canción (copia de la configuración actual):", "Nueva canción");
  if (typeof answer !== "string" || !answer.trim()) return;
  currentSongId = null;
  setSongName(answer.slice(0, 60));
  storeSong();
  renderStage();
}

async function openSong() {
  if (playing) {
    toast("Detén la reproducción antes de cambiar de canción. Las escenas sí cambian en vivo.");
    return;
  }
  const select = E("setlistSelect");
  const song = findSong(select ? select.value : null);
  if (!song) {
    toast("Primero guarda una canción");
    return;
  }
  // The song counts as open once the engine has taken it; a refusal leaves the engine's song in place.
  try {
    await loadProject(deepCopy(song.project));
  } catch (error) {
    toast("Error de canción: " + errorText(error));
    return;
  }
  currentSongId = song.id;
  renderSetlist();
  persistSetlist();
  renderStage();
  toast("Canción cargada: " + song.title);
}

async function exportSetlist() {
  if (!setlist.length) {
    toast("Primero guarda una canción en el repertorio");
    return;
  }
  const file = {
    type: SETLIST_FILE_TYPE,
    version: 4,
    songs: setlist.map((song) => ({ id: song.id, title: song.title, project: song.project })),
  };
  const count = setlist.length;
  let text;
  try {
    text = JSON.stringify(file, null, 2);
  } catch (error) {
    toast("No se pudo exportar el repertorio: " + errorText(error));
    return;
  }
  // Through the engine's save dialog when there is an engine: exported once the engine has written the file; a
  // cancelled dialog writes nothing. A file action that outlived the page's wait may still end, and then says so.
  const save = window.tembrelNative && typeof window.tembrelNative.download === "function" ? window.tembrelNative.download : download;
  const exported = (value) => {
    if (!(isObject(value) && value.cancelled)) toast("Repertorio exportado con " + count + " canciones");
  };
  try {
    exported(await save(text, "Cadro_Tembrel_04_Repertorio.json", "application/json"));
  } catch (error) {
    toast("No se pudo exportar el repertorio: " + errorText(error));
    if (error && error.lateReply) error.lateReply.then(exported, (late) => toast("No se pudo exportar el repertorio: " + errorText(late)));
  }
}

// True when some array or object inside the value lies deeper than `limit` levels (the value itself is
// level 1). Walks without recursion, so any depth can be measured.
function nestedDeeperThan(value, limit) {
  const pending = [[value, 1]];
  while (pending.length) {
    const [item, depth] = pending.pop();
    if (depth > limit) return true;
    for (const child of Object.values(item)) if (child !== null && typeof child === "object") pending.push([child, depth + 1]);
  }
  return false;
}

// The engine's refusals of a song as the page would send it, checked before the song enters the setlist:
// the lanes and scenes as the page loads them, then what the page passes on unchanged.
function checkSongForEngine(project, steps) {
  if (nestedDeeperThan(project, SONG_NESTING_LIMIT)) throw new Error("Documento JSON demasiado anidado");
  if (project.lanes.length > RACK_LIMIT) throw new Error("El rack admite hasta 80 ruedas");
  project.lanes.forEach((lane, k) => {
    sanitizeLane(lane, steps, k);
    if (/[<>]/.test(lane.genre)) throw new Error("Nombre de estilo inválido");
  });
  let ids;
  if (project.lanes.length) {
    ids = loadScenes(project.scenes, steps).map((scene) => scene.id);
  } else {
    // An empty rack goes to the engine with the song's own scenes.
    const raw = Array.isArray(project.scenes) ? project.scenes.filter(isObject) : [];
    if (raw.length < 1 || raw.length > SCENE_LIMIT) throw new Error("Se requieren entre 1 y 50 escenas");
    for (const scene of raw) if (scene.stamp) validSnapshot(scene.stamp, steps);
    ids = raw.map((scene) => scene.id);
  }
  const seen = new Set();
  for (const id of ids) {
    if (typeof id !== "string" || !SCENE_ID.test(id) || seen.has(id)) throw new Error("Identificador de escena inválido");
    seen.add(id);
  }
}

// Checks a whole setlist file before anything changes; returns its songs with fresh ids.
function readSetlistFile(text) {
  let file;
  try {
    file = JSON.parse(text);
  } catch (error) {
    throw new Error("Archivo de repertorio inválido");
  }
  if (!isObject(file) || file.type !== SETLIST_FILE_TYPE || !Array.isArray(file.songs) || file.songs.length > SETLIST_LIMIT)
    throw new Error("Archivo de repertorio inválido");
  return file.songs.map((song, index) => {
    if (!isObject(song) || typeof song.title !== "string" || !isObject(song.project) || !Array.isArray(song.project.lanes))
      throw new Error("Canción inválida");
    const n = song.project.stepCount === 16 || song.project.stepCount === 32 ? song.project.stepCount : 16;
    checkSongForEngine(song.project, n);
    return { id: "song" + (index + 1), title: song.title.slice(0, 60), project: song.project };
  });
}

async function importSetlist(file) {
  try {
    if (file.size > SETLIST_FILE_LIMIT) throw new Error("El repertorio excede 3 MB");
    const songs = readSetlistFile(await file.text());
    if (playing) stopPlayback();
    setlist = songs;
    songSerial = songs.length + 1;
    currentSongId = null;
    renderSetlist();
    renderStage();
    persistSetlist();
    toast("Repertorio importado: " + songs.length + " canciones");
  } catch (error) {
    toast("No se pudo importar: " + errorText(error));
  }
}

function bindSetlistControls() {
  const picker = E("setlistImport");
  E("setlistStore").onclick = () => storeSong();
  E("setlistNew").onclick = () => newSong();
  E("setlistOpen").onclick = () => openSong();
  E("setlistExport").onclick = () => exportSetlist();
  E("setlistImportButton").onclick = () => picker.click();
  picker.onchange = async () => {
    const file = picker.files && picker.files[0];
    if (file) await importSetlist(file);
    picker.value = "";
  };
  window.addEventListener("pagehide", persistSetlist);
}

bindSetlistControls();
restoreSetlist();
renderSetlist();
