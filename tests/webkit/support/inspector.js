"use strict";
// The page in the program's own web view, read through WebKit's remote inspector: a helper started with
// WEBKIT_INSPECTOR_HTTP_SERVER=127.0.0.1:<port> lists its page at http://127.0.0.1:<port>/ and speaks WebKit's
// inspector protocol over a web socket, the page's own messages wrapped in the Target domain.
//
//   const inspector = await Inspector.connect(port, Date.now() + 60000);
//   await inspector.evaluate("document.title");            // the value (undefined while between documents)
//   await inspector.settle("window.tembrelNative.request('bankList', {})");  // a promise's value, or throws
//   await inspector.until("window.tembrelNative.ready", 30000);              // true once it held, false at the limit
//   inspector.consoleErrors                                 // the page's console errors, uncaught errors included
//   const off = inspector.on("Timeline.eventRecorded", (params) => ...);    // the page's protocol events; off()
//   inspector.close();
//
// Every wait is bounded; nothing here throws on a page that went away, it answers undefined instead.

const http = require("node:http");
const path = require("node:path");

const root = path.resolve(__dirname, "../../..");
const { ws: WebSocket } = require(path.join(root, "node_modules/playwright-core/lib/utilsBundle"));

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

function httpGet(url, timeoutMs = 2000) {
  return new Promise((resolve, reject) => {
    const request = http.get(url, (res) => {
      let body = "";
      res.on("data", (d) => (body += d));
      res.on("end", () => resolve(body));
    });
    request.setTimeout(timeoutMs, () => request.destroy(new Error("no answer")));
    request.on("error", reject);
  });
}

class Inspector {
  /** Waits (until the deadline, a Date.now() time) for the helper's page to be listed, and connects to it. */
  static async connect(port, deadline) {
    while (Date.now() < deadline) {
      try {
        const list = await httpGet(`http://127.0.0.1:${port}/`);
        const socketPath = (list.match(/socket\/\d+\/\d+\/WebPage/) || [])[0];
        if (socketPath) {
          const inspector = new Inspector(`ws://127.0.0.1:${port}/${socketPath}`);
          await inspector.opened;
          return inspector;
        }
      } catch {
        // not listening yet
      }
      await sleep(20);
    }
    throw new Error("the page never became inspectable");
  }

  constructor(url) {
    this.nextId = 1;
    this.nextSettle = 1;
    this.waiting = new Map();
    this.target = null;
    this.closed = false;
    /** Console messages of level "error" ({text, url, line}), oldest first, of every document shown. */
    this.consoleErrors = [];
    this.listeners = new Set();
    this.socket = new WebSocket(url);
    this.opened = new Promise((resolve, reject) => {
      this.socket.on("error", reject);
      this.socket.on("open", resolve);
    });
    this.socket.on("close", () => (this.closed = true));
    this.socket.on("message", (raw) => this.receive(JSON.parse(String(raw))));
  }

  receive(message) {
    if (message.method === "Target.targetCreated") this.useTarget(message.params.targetInfo.targetId);
    if (message.method === "Target.didCommitProvisionalTarget") this.useTarget(message.params.newTargetId);
    if (message.method !== "Target.dispatchMessageFromTarget") return;
    const inner = JSON.parse(message.params.message);
    if (inner.method === "Console.messageAdded") {
      const m = inner.params.message;
      if (m.level === "error") this.consoleErrors.push({ text: m.text, url: m.url || "", line: m.line || 0 });
      return;
    }
    if (inner.method) for (const listener of this.listeners) if (listener.method === inner.method) listener.handle(inner.params);
    const waiter = this.waiting.get(inner.id);
    if (waiter) {
      this.waiting.delete(inner.id);
      waiter(inner);
    }
  }

  /** Calls handle with the params of each protocol event of that name the page sends; the function returned
      stops it. */
  on(method, handle) {
    const listener = { method, handle };
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  // A new target (the first, or one after a process swap) reports its console from its start: the console
  // agent hands over the messages it kept when it is enabled.
  useTarget(targetId) {
    if (this.target === targetId) return;
    this.target = targetId;
    this.send({ id: this.nextId++, method: "Console.enable" });
  }

  send(inner) {
    if (this.closed || !this.target) return;
    this.socket.send(
      JSON.stringify({
        id: 100000 + inner.id,
        method: "Target.sendMessageToTarget",
        params: { targetId: this.target, message: JSON.stringify(inner) },
      })
    );
  }

  /** The answer to one protocol command in the page, or null when none came within the time. */
  async command(method, params, timeoutMs = 2000) {
    const deadline = Date.now() + timeoutMs;
    while (!this.target && Date.now() < deadline) await sleep(10);
    if (!this.target || this.closed) return null;
    const id = this.nextId++;
    const reply = new Promise((resolve) => {
      this.waiting.set(id, resolve);
      setTimeout(() => {
        this.waiting.delete(id);
        resolve(null);
      }, Math.max(1, deadline - Date.now()));
    });
    this.send({ id, method, params });
    return reply;
  }

  /** The value of an expression in the page (undefined while the page is between documents, or on a throw). */
  async evaluate(expression, timeoutMs = 2000) {
    const answer = await this.command("Runtime.evaluate", { expression, returnByValue: true }, timeoutMs);
    if (!answer || !answer.result || answer.result.wasThrown) return undefined;
    return answer.result.result.value;
  }

  /** The value a promise (or any value) given by the expression settles to; throws its rejection's text, or
      when it has not settled within the time. */
  async settle(expression, timeoutMs = 10000) {
    const key = `s${this.nextSettle++}`;
    const started = await this.evaluate(`(() => {
      const box = (window.__webkitLaneSettled = window.__webkitLaneSettled || {});
      box.${key} = null;
      Promise.resolve().then(() => (${expression})).then(
        (value) => { box.${key} = { value: value === undefined ? null : value }; },
        (error) => { box.${key} = { error: String(error && error.message || error) }; });
      return true;
    })()`, 5000);
    if (started !== true) throw new Error(`could not run in the page: ${expression}`);
    const deadline = Date.now() + timeoutMs;
    while (Date.now() < deadline) {
      const done = await this.evaluate(`(() => { const box = window.__webkitLaneSettled; const d = box && box.${key};
        if (d) delete box.${key}; return d; })()`, 5000);
      if (done && "error" in done) throw new Error(done.error);
      if (done) return done.value;
      await sleep(20);
    }
    throw new Error(`not settled within ${timeoutMs} ms: ${expression}`);
  }

  /** True once the expression is true in the page; false when the time ran out. */
  async until(expression, timeoutMs, pollMs = 20) {
    const deadline = Date.now() + timeoutMs;
    while (Date.now() < deadline) {
      if ((await this.evaluate(expression, 1000)) === true) return true;
      await sleep(pollMs);
    }
    return false;
  }

  close() {
    this.closed = true;
    this.socket.close();
  }
}

module.exports = { Inspector, httpGet, sleep };
