// The setlist: whole songs kept for a concert, in the web view's storage and in a setlist file.
// It is independent of the engine; opening a song loads it like any other document.
"use strict";

const SETLIST_KEY = "cadro-tembrel-v04-setlist";
const SETLIST_LIMIT = 100;
const SETLIST_FILE_TYPE = "Cadro Tembrel Setlist";
const SETLIST_FILE_LIMIT = 3000000;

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

function persistSetlist() {
  try {
    localStorage.setItem(SETLIST_KEY, JSON.stringify({ songs: setlist, currentSongId }));
  } catch (error) {
    // The setlist stays in memory; the file export still keeps it.
  }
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
  persistSetlist();
  toast("Canción guardada en repertorio: " + title);
  return true;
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

function openSong() {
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
  try {
    loadProject(deepCopy(song.project));
  } catch (error) {
    toast("Error de canción: " + (error && error.message ? error.message : String(error)));
    return;
  }
  currentSongId = song.id;
  renderSetlist();
  persistSetlist();
  renderStage();
  toast("Canción cargada: " + song.title);
}

function exportSetlist() {
  if (!setlist.length) {
    toast("Primero guarda una canción en el repertorio");
    return;
  }
  const file = {
    type: SETLIST_FILE_TYPE,
    version: 4,
    songs: setlist.map((song) => ({ id: song.id, title: song.title, project: song.project })),
  };
  download(JSON.stringify(file, null, 2), "Cadro_Tembrel_04_Repertorio.json", "application/json");
  toast("Repertorio exportado con " + setlist.length + " canciones");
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
    song.project.lanes.forEach((lane, k) => sanitizeLane(lane, n, k));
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
    toast("No se pudo importar: " + (error && error.message ? error.message : String(error)));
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
