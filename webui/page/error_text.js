// The text the page shows for a failure. The page's own failures and the engine's refusals are Spanish
// sentences and read as they are; the browser's own exceptions (the audio decoder, the network, the file
// reader, the JSON reader, the page's database) are in the browser's language, so they read as a Spanish
// sentence of their kind, with the browser's words after it in parentheses.
// Classic script: its top-level function is a page global.
"use strict";

// By the exception's name: DOMException names, then the built-in JavaScript errors.
const BROWSER_FAILURE_TEXTS = {
  EncodingError: "El audio no se puede descodificar: formato no compatible o archivo dañado",
  NotSupportedError: "El navegador no admite este formato",
  NotReadableError: "No se puede leer el archivo",
  NotFoundError: "No se encuentra el archivo o el recurso",
  NotAllowedError: "El navegador no permite esta acción ahora",
  SecurityError: "El navegador bloquea esta acción por seguridad",
  QuotaExceededError: "No queda espacio de almacenamiento en el navegador",
  AbortError: "La operación se ha interrumpido",
  TimeoutError: "La operación ha tardado demasiado",
  NetworkError: "No hay respuesta del servidor",
  SyntaxError: "El texto no es JSON válido",
};
// The network's failures reach the page as a TypeError of fetch, worded differently in each browser.
const NETWORK_FAILURE = /fetch|network|load failed/i;

function errorText(error) {
  if (error === undefined || error === null || error === "") return "Error desconocido";
  if (typeof error !== "object") return String(error);
  const message = typeof error.message === "string" ? error.message : "";
  const name = typeof error.name === "string" ? error.name : "";
  // A plain Error carries the page's or the engine's own sentence.
  if (Object.getPrototypeOf(error) === Error.prototype) return message || "Error desconocido";
  let sentence = Object.prototype.hasOwnProperty.call(BROWSER_FAILURE_TEXTS, name) ? BROWSER_FAILURE_TEXTS[name] : "";
  if (!sentence && name === "TypeError" && NETWORK_FAILURE.test(message)) sentence = BROWSER_FAILURE_TEXTS.NetworkError;
  if (!sentence) sentence = typeof DOMException === "function" && error instanceof DOMException ? "El navegador no ha podido completar la operación" : "Error interno de la página";
  return message ? sentence + " (" + message + ")" : sentence;
}
