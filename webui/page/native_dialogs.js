// In-page dialogs: confirmation, input and notice, one at a time, drawn inside the page. A dialog
// answered after the engine replaced the song (its epoch moved) answers cancel, so that no action runs
// against a song the user was not looking at; an accepted answer so cancelled tells the user.
"use strict";

(function () {
  const KIND_CONFIRM = "confirm";
  const KIND_PROMPT = "prompt";
  const KIND_ALERT = "alert";

  let queue = Promise.resolve();
  let openDialog = null;

  function currentEpoch() {
    const link = window.tembrelNative;
    return link ? link.epoch : undefined;
  }

  function cancelAnswer(kind) {
    return kind === KIND_CONFIRM ? false : null;
  }

  function installStyle() {
    if (document.getElementById("tembrelDialogStyle")) return;
    const style = document.createElement("style");
    style.id = "tembrelDialogStyle";
    style.textContent =
      ".tembrel-native-dialog{position:fixed;inset:0;z-index:2147483000;background:rgba(4,8,16,.72);" +
      "display:flex;align-items:center;justify-content:center}" +
      ".tembrel-native-dialog .tnd-panel{max-width:520px;width:calc(100% - 40px);background:#13213a;color:#f4ead2;" +
      "border:1px solid #f4c568;border-radius:12px;padding:20px;box-shadow:0 20px 60px rgba(0,0,0,.5);" +
      "font:14px/1.45 system-ui,sans-serif}" +
      ".tembrel-native-dialog .tnd-message{margin:0 0 14px;white-space:pre-wrap}" +
      ".tembrel-native-dialog label{display:block;margin-bottom:14px}" +
      ".tembrel-native-dialog input{display:block;width:100%;box-sizing:border-box;margin-top:4px;padding:6px 8px}" +
      ".tembrel-native-dialog .tnd-buttons{display:flex;justify-content:flex-end;gap:10px}" +
      ".tembrel-native-dialog button{padding:6px 16px;border-radius:6px;border:1px solid #f4c568;" +
      "background:#1d3152;color:#f4ead2;cursor:pointer}" +
      ".tembrel-native-dialog button.tnd-accept{background:#f4c568;color:#13213a}";
    (document.head || document.documentElement).appendChild(style);
  }

  function show(kind, message, startValue) {
    return new Promise((resolve) => {
      installStyle();
      const epochAtOpen = currentEpoch();
      const focusedBefore = document.activeElement;

      const overlay = document.createElement("div");
      overlay.className = "tembrel-native-dialog";
      const panel = document.createElement("div");
      panel.className = "tnd-panel";
      panel.setAttribute("role", kind === KIND_ALERT ? "alertdialog" : "dialog");
      panel.setAttribute("aria-modal", "true");
      const text = document.createElement("p");
      text.className = "tnd-message";
      text.textContent = String(message);
      panel.appendChild(text);

      let field = null;
      if (kind === KIND_PROMPT) {
        const label = document.createElement("label");
        label.textContent = "Valor";
        field = document.createElement("input");
        field.type = "text";
        field.value = startValue === undefined || startValue === null ? "" : String(startValue);
        label.appendChild(field);
        panel.appendChild(label);
      }

      const buttons = document.createElement("div");
      buttons.className = "tnd-buttons";
      let cancel = null;
      if (kind !== KIND_ALERT) {
        cancel = document.createElement("button");
        cancel.type = "button";
        cancel.className = "tnd-cancel";
        cancel.textContent = "Cancelar";
        buttons.appendChild(cancel);
      }
      const accept = document.createElement("button");
      accept.type = "button";
      accept.className = "tnd-accept";
      accept.textContent = "Aceptar";
      buttons.appendChild(accept);
      panel.appendChild(buttons);
      overlay.appendChild(panel);

      const focusable = [field, cancel, accept].filter(Boolean);

      function close(answer) {
        window.removeEventListener("keydown", onKey, true);
        openDialog = null;
        overlay.remove();
        if (currentEpoch() !== epochAtOpen) {
          // An action the user confirmed is not run, and the user learns why: nothing vanishes silently.
          const link = window.tembrelNative;
          if (kind !== KIND_ALERT && answer !== cancelAnswer(kind) && link && typeof toast === "function") toast(link.staleText);
          answer = cancelAnswer(kind);
        }
        if (focusedBefore && focusedBefore.isConnected && typeof focusedBefore.focus === "function") focusedBefore.focus();
        resolve(answer);
      }

      function acceptAnswer() {
        if (kind === KIND_PROMPT) return field.value;
        return true;
      }

      // While a dialog is open no key reaches the page's own handlers; typing into the field still works
      // because the default action is left alone.
      function onKey(event) {
        if (!overlay.contains(event.target) && event.target !== document.body && event.target !== document.documentElement) {
          event.preventDefault();
        }
        event.stopImmediatePropagation();
        if (event.key === "Escape") {
          event.preventDefault();
          close(cancelAnswer(kind));
        } else if (event.key === "Enter") {
          // Enter answers for the control it is on: "Cancelar" cancels, the field and "Aceptar" accept.
          event.preventDefault();
          if (document.activeElement === cancel) close(cancelAnswer(kind));
          else if (document.activeElement === field || document.activeElement === accept) close(acceptAnswer());
        } else if (event.key === "Tab") {
          event.preventDefault();
          const index = focusable.indexOf(document.activeElement);
          const step = event.shiftKey ? -1 : 1;
          const next = index < 0 ? 0 : (index + step + focusable.length) % focusable.length;
          focusable[next].focus();
        }
      }

      accept.addEventListener("click", () => close(acceptAnswer()));
      if (cancel) cancel.addEventListener("click", () => close(cancelAnswer(kind)));
      window.addEventListener("keydown", onKey, true);

      openDialog = overlay;
      (document.body || document.documentElement).appendChild(overlay);
      if (field) {
        field.focus();
        field.select();
      } else {
        accept.focus();
      }
    });
  }

  function enqueue(kind, message, startValue) {
    const result = queue.then(() => show(kind, message, startValue));
    queue = result.catch(() => {});
    return result;
  }

  window.tembrelDialogs = {
    confirm: (message) => enqueue(KIND_CONFIRM, message),
    prompt: (message, startValue = "") => enqueue(KIND_PROMPT, message, startValue),
    alert: (message) => enqueue(KIND_ALERT, message),
    get open() {
      return openDialog !== null;
    },
  };
})();
