// Audio from a link for the percussion analyser: the checks a link passes before anything is fetched,
// and a fetch that stops at 60 MiB. Only direct https links to audio files are taken; pages of video and
// music streaming services are refused by their host.
// Classic script: its top-level functions are page globals.
"use strict";

const ANALYSIS_CAP = 62914560;
const REFUSED_AUDIO_HOSTS = ["youtube.com", "youtu.be", "spotify.com", "soundcloud.com", "deezer.com", "tidal.com"];
const AUDIO_LINK_PATTERN = /\.(wav|mp3|ogg|flac|m4a|aac|aif|aiff)(\?|$)/i;

// The URL of a link that may be fetched, or an Error with the sentence that refuses it.
function checkedAudioLink(text) {
  const trimmed = String(text || "").trim();
  if (!trimmed) throw new Error("Pega el enlace directo al archivo de audio.");
  let url;
  try {
    url = new URL(trimmed);
  } catch (error) {
    throw new Error("Enlace inválido. Debe comenzar con https://");
  }
  if (url.protocol !== "https:") throw new Error("Por seguridad, se necesita enlace HTTPS.");
  const host = url.hostname.toLowerCase();
  if (REFUSED_AUDIO_HOSTS.some((domain) => host.includes(domain)))
    throw new Error("Ese enlace es una página/streaming, no un archivo de audio directo. Descarga legalmente tu archivo y súbelo aquí.");
  if (!AUDIO_LINK_PATTERN.test(url.pathname + url.search))
    throw new Error("Usa una URL directa a .wav, .mp3, .ogg, .flac o .m4a. Si el servidor bloquea CORS, sube el archivo manualmente.");
  return url;
}

// Last segment of the link's path, as written (percent escapes included).
function audioLinkName(url) {
  return url.pathname.split("/").pop();
}

// The body of the link as a Blob; refuses a failed answer and anything over 60 MiB, announced or not.
async function fetchAudioLink(url) {
  const response = await fetch(url.href, { mode: "cors", credentials: "omit", redirect: "follow" });
  if (!response.ok) throw new Error("HTTP " + response.status);
  if (Number(response.headers.get("content-length")) > ANALYSIS_CAP) throw new Error("El archivo supera 60 MB");
  const type = response.headers.get("content-type") || "";
  if (!response.body) {
    const whole = await response.arrayBuffer();
    if (whole.byteLength > ANALYSIS_CAP) throw new Error("El audio supera 60 MB");
    return new Blob([whole], { type });
  }
  const reader = response.body.getReader();
  const chunks = [];
  let total = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    total += value.byteLength;
    if (total > ANALYSIS_CAP) {
      reader.cancel().catch(() => {});
      throw new Error("El audio supera 60 MB");
    }
    chunks.push(value);
  }
  return new Blob(chunks, { type });
}
