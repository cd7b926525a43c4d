#pragma once

// Runs at document start in the top frame, before any page script: the page's side of the native integration.
// Events leave through the "__JUCE__" script message handler as JSON text {eventId, payload}; events from the
// native side arrive through emitByBackend with the payload as JSON text.
inline constexpr const char* backendScript = R"js((function () {
  "use strict";
  if (window.__JUCE__ && window.__JUCE__.backend) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.__JUCE__;
  const post = channel ? channel.postMessage.bind(channel) : function () {};
  const listeners = new Map();
  let nextListenerId = 1;
  const backend = {
    addEventListener(eventId, fn) {
      const id = nextListenerId++;
      if (!listeners.has(eventId)) listeners.set(eventId, new Map());
      listeners.get(eventId).set(id, fn);
      return [eventId, id];
    },
    removeEventListener(handle) {
      if (!Array.isArray(handle)) return;
      const list = listeners.get(handle[0]);
      if (list) list.delete(handle[1]);
    },
    emitEvent(eventId, payload) {
      post(JSON.stringify({ eventId: String(eventId), payload: payload }));
    },
    emitByBackend(eventId, jsonText) {
      const list = listeners.get(eventId);
      if (!list) return;
      const payload = JSON.parse(jsonText);
      for (const fn of Array.from(list.values())) {
        try { fn(payload); } catch (e) { setTimeout(function () { throw e; }); }
      }
    }
  };
  window.__JUCE__ = { backend: backend, postMessage: post, initialisationData: {} };
})();)js";
