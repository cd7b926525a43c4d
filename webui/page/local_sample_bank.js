// The analyser's own sample bank: records kept in the web view's IndexedDB ("CadroTembrelBank", stores
// "samples" and "patterns"), or in memory for this session when the database cannot be opened.
// It also installs the page's sample bank API and the lane-sample restore hook over this bank; the
// engine link, loaded later, rebinds both to the engine's bank.
// Classic script: `tembrelLocalBank` is a page global used by the analyser.
"use strict";

const tembrelLocalBank = (function () {
  const DB_NAME = "CadroTembrelBank";
  const STORES = ["samples", "patterns"];

  // The same operations over plain maps; anything else is refused.
  function memoryStore() {
    const maps = { samples: new Map(), patterns: new Map() };
    return {
      persistent: false,
      async run(store, operation, value) {
        const map = maps[store];
        if (operation === "getAll") return Array.from(map.values());
        if (operation === "get") return map.get(value);
        if (operation === "put") {
          map.set(value.id, value);
          return value.id;
        }
        if (operation === "delete") return void map.delete(value);
        throw new Error("Operación no disponible");
      },
    };
  }

  function openDatabase() {
    return new Promise((resolve, reject) => {
      if (!window.indexedDB) throw new Error("Este navegador no ofrece IndexedDB");
      const open = window.indexedDB.open(DB_NAME, 1);
      open.onupgradeneeded = () => {
        for (const name of STORES) if (!open.result.objectStoreNames.contains(name)) open.result.createObjectStore(name, { keyPath: "id" });
      };
      open.onsuccess = () => resolve(open.result);
      open.onerror = () => reject(open.error || new Error("IndexedDB no disponible"));
      open.onblocked = () => reject(new Error("IndexedDB bloqueado"));
    });
  }

  function databaseStore(db) {
    return {
      persistent: true,
      run(store, operation, value) {
        return new Promise((resolve, reject) => {
          const transaction = db.transaction(store, operation === "getAll" || operation === "get" ? "readonly" : "readwrite");
          const objects = transaction.objectStore(store);
          const call = operation === "getAll" ? objects.getAll() : objects[operation](value);
          call.onsuccess = () => resolve(call.result);
          call.onerror = () => reject(call.error);
        });
      },
    };
  }

  let backing = null;
  let failure = null;
  function ready() {
    if (!backing) {
      backing = (async () => {
        try {
          return databaseStore(await openDatabase());
        } catch (error) {
          failure = error;
          return memoryStore();
        }
      })();
    }
    return backing;
  }

  const newestFirst = (a, b) => (Number(b.created) || 0) - (Number(a.created) || 0);

  const bank = {
    // The reason the bank works in memory, or null while it is permanent (known after ready()).
    get failure() {
      return failure;
    },
    ready,
    async all(store) {
      return (await (await ready()).run(store, "getAll")).sort(newestFirst);
    },
    async get(store, id) {
      return (await ready()).run(store, "get", id);
    },
    async put(store, record) {
      return (await ready()).run(store, "put", record);
    },
    async remove(store, id) {
      return (await ready()).run(store, "delete", id);
    },
  };

  const api = window.tembrelSampleBankApi || (window.tembrelSampleBankApi = {});
  Object.assign(api, {
    list: () => bank.all("samples"),
    get: (id) => bank.get("samples", id),
    put: (entry) => bank.put("samples", entry),
    remove: (id) => bank.remove("samples", id),
    refresh: () => bank.all("samples"),
  });

  // Lanes that name a local record get its audio assigned again after a project load.
  window.tembrelRestoreSampleBank = async function () {
    const bridge = window.tembrelAudioBridge;
    if (!bridge || typeof bridge.assignSample !== "function") return;
    for (const lane of bridge.getState().lanes) {
      if (!lane.sampleBankId) continue;
      try {
        const record = await bank.get("samples", lane.sampleBankId);
        if (record && record.blob)
          await bridge.assignSample(lane.id, record.id, record.name, new Uint8Array(await record.blob.arrayBuffer()));
      } catch (error) {
        // A lane whose record is gone keeps its internal sound.
      }
    }
  };

  return bank;
})();
