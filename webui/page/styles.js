"use strict";
// The 56 named styles and the pattern builders that turn (instrument, style, step count) into a lane's steps.
// Patterns are written in sixteenth-note steps of a 4/4 bar: step 0 is beat 1, 4 beat 2, 8 beat 3, 12 beat 4.
// Style names travel verbatim in every lane's genre and in the engine's built-in presets, whose steps are what
// buildEvents gives at 32 steps (tools/generate-style-presets.js writes them from this file).

const MODERN_STYLES = [
  {
    name: "Pop · Radio",
    family: "Pop",
    bpm: 108,
    kit: ["kick", "snare", "hihat", "shaker"],
    description: "Caja en 2 y 4, bombo pop equilibrado y charles a corcheas.",
  },
  {
    name: "Pop · Dance",
    family: "Pop",
    bpm: 122,
    kit: ["kick", "snare", "hihat"],
    description: "Bombo a negras, caja 2/4 y charles abiertos a contratiempo.",
  },
  {
    name: "Pop · Indie",
    family: "Pop",
    bpm: 102,
    kit: ["kick", "snare", "hihat", "tom"],
    description: "Bombo alternativo, caja natural y charles ligero.",
  },
  {
    name: "Pop · Synth",
    family: "Pop",
    bpm: 116,
    kit: ["kick", "snare", "hihat"],
    description: "Pulso electrónico pop con charles constante y golpes fantasma.",
  },
  {
    name: "Pop · Acústico",
    family: "Pop",
    bpm: 92,
    kit: ["kick", "snare", "hihat", "shaker"],
    description: "Acompañamiento suave para guitarra y voz, dinámica moderada.",
  },
  {
    name: "Rock · Clásico",
    family: "Rock",
    bpm: 118,
    kit: ["kick", "snare", "hihat", "tom"],
    description: "Backbeat clásico: caja en 2 y 4, bombo y charles a corcheas.",
  },
  {
    name: "Rock · Alternativo",
    family: "Rock",
    bpm: 108,
    kit: ["kick", "snare", "hihat", "tom"],
    description: "Bombo desplazado y caja contundente, con ligeras variaciones.",
  },
  {
    name: "Rock · Hard rock",
    family: "Rock",
    bpm: 134,
    kit: ["kick", "snare", "hihat", "tom"],
    description: "Bombo intenso, caja firme y toms de transición.",
  },
  {
    name: "Rock · Medio tiempo",
    family: "Rock",
    bpm: 96,
    kit: ["kick", "snare", "hihat", "tom"],
    description: "Caja principal en el tercer tiempo y bombo espaciado.",
  },
  {
    name: "Rock · Shuffle",
    family: "Rock",
    bpm: 108,
    kit: ["kick", "snare", "hihat", "tom"],
    description: "Shuffle aproximado mediante microtiming; requiere validación en audio.",
  },
  {
    name: "Balada · Íntima",
    family: "Balada",
    bpm: 70,
    kit: ["kick", "snare", "hihat", "shaker"],
    description: "Golpes suaves, espacio entre notas y menos charles.",
  },
  {
    name: "Balada · Pop",
    family: "Balada",
    bpm: 80,
    kit: ["kick", "snare", "hihat", "shaker"],
    description: "Balada 4/4 con caja controlada y bombo redondo.",
  },
  {
    name: "Balada · Power",
    family: "Balada",
    bpm: 82,
    kit: ["kick", "snare", "hihat", "tom"],
    description: "Acentos amplios, caja más fuerte y toms de apoyo.",
  },
  {
    name: "Balada · Piano",
    family: "Balada",
    bpm: 74,
    kit: ["kick", "snare", "hihat", "shaker"],
    description: "Batería mínima que deja respirar al piano y la voz.",
  },
  {
    name: "Balada · Latino pop",
    family: "Balada",
    bpm: 86,
    kit: ["kick", "snare", "hihat", "congahigh", "congalow"],
    description: "Balada moderna con un toque de congas discretas.",
  },
  {
    name: "Worship · Íntimo",
    family: "Worship",
    bpm: 68,
    kit: ["kick", "snare", "hihat", "shaker"],
    description: "Inicio contemplativo con pocos golpes y amplitud.",
  },
  {
    name: "Worship · Verso",
    family: "Worship",
    bpm: 74,
    kit: ["kick", "snare", "hihat", "shaker"],
    description: "Verso contenido: bombo y caja suaves, charles controlado.",
  },
  {
    name: "Worship · Coro",
    family: "Worship",
    bpm: 74,
    kit: ["kick", "snare", "hihat", "tom"],
    description: "Coro amplio: bombo, caja en 2/4 y charles más enérgico.",
  },
  {
    name: "Worship · Build",
    family: "Worship",
    bpm: 74,
    kit: ["kick", "snare", "hihat", "tom"],
    description: "Subida de intensidad con toms crecientes en el segundo compás.",
  },
  {
    name: "Worship · Himno moderno",
    family: "Worship",
    bpm: 76,
    kit: ["kick", "snare", "hihat", "tom"],
    description: "Pulso solemne para adoración congregacional en 4/4.",
  },
  {
    name: "Worship · Final",
    family: "Worship",
    bpm: 74,
    kit: ["kick", "snare", "hihat", "tom"],
    description: "Salida enérgica con redoble de toms al cierre del patrón.",
  },
  {
    name: "Funk · Síncopas",
    family: "Funk",
    bpm: 104,
    kit: ["kick", "snare", "hihat", "shaker"],
    description: "Bombo sincopado, caja con fantasmas y charles a semicorcheas.",
  },
  {
    name: "Funk · Groove",
    family: "Funk",
    bpm: 96,
    kit: ["kick", "snare", "hihat", "shaker"],
    description: "Caja firme, bombo entre tiempos y charles cerrado.",
  },
  {
    name: "Gospel · Medio tiempo",
    family: "Gospel",
    bpm: 90,
    kit: ["kick", "snare", "hihat", "tom"],
    description: "Batería expresiva y caja profunda de medio tiempo.",
  },
  {
    name: "Gospel · Shout",
    family: "Gospel",
    bpm: 130,
    kit: ["kick", "snare", "hihat", "tom"],
    description: "Pulso dinámico de celebración con redobles al final.",
  },
  {
    name: "Hip-Hop · Boom bap",
    family: "Hip-Hop",
    bpm: 92,
    kit: ["kick", "snare", "hihat"],
    description: "Bombo y caja secos, swing manual y charles sencillo.",
  },
  {
    name: "Hip-Hop · Trap",
    family: "Hip-Hop",
    bpm: 140,
    kit: ["kick", "snare", "hihat"],
    description: "Sensación de medio tiempo, caja en 3 y charles de 16avos.",
  },
  {
    name: "Electrónica · House",
    family: "Electrónica",
    bpm: 124,
    kit: ["kick", "snare", "hihat", "shaker"],
    description: "Four-on-the-floor y charles a contratiempo.",
  },
  {
    name: "Electrónica · Pop EDM",
    family: "Electrónica",
    bpm: 126,
    kit: ["kick", "snare", "hihat", "shaker"],
    description: "Pulso EDM con caja amplia y subdivisiones claras.",
  },
];

const LATIN_STYLES = [
  {
    name: "Salsa · Son 3-2",
    family: "Salsa",
    bpm: 98,
    clave: "Son 3-2",
    summary: "Marcha / tumbao. Slap en 2; abiertos en 4 y 4&. Dos compases de clave.",
  },
  {
    name: "Salsa · Son 2-3",
    family: "Salsa",
    bpm: 98,
    clave: "Son 2-3",
    summary: "Mismo tumbao, clave son invertida 2-3; la orientación se decide por la canción.",
  },
  {
    name: "Salsa romántica",
    family: "Salsa",
    bpm: 90,
    clave: "Son 2-3",
    summary: "Tumbao suave y clave 2-3. Menos repiques, dinámica tranquila.",
  },
  {
    name: "Son montuno",
    family: "Afrocubano",
    bpm: 102,
    clave: "Son 3-2",
    summary: "Tumbao de son y clave; el bongó martillo sostiene las estrofas.",
  },
  {
    name: "Guaguancó",
    family: "Afrocubano",
    bpm: 104,
    clave: "Rumba 3-2",
    summary: "Referencia simplificada: clave de rumba y conversaciones de congas.",
  },
  {
    name: "Songo",
    family: "Afrocubano",
    bpm: 105,
    clave: "Son 2-3",
    summary: "Células de percusión cubana con bombo y caja sincopados.",
  },
  {
    name: "Chachachá",
    family: "Afrocubano",
    bpm: 118,
    clave: "Son 2-3",
    summary: "Güiro en corcheas, campana y timbal ligero.",
  },
  {
    name: "Mambo",
    family: "Afrocubano",
    bpm: 170,
    clave: "Son 2-3",
    summary: "Timbales, cencerro y patrones cubanos de alta energía.",
  },
  {
    name: "Merengue · Derecho",
    family: "Dominicano",
    bpm: 150,
    clave: "Pulso de merengue",
    summary: "Güira regular y tambora dominicana en diálogo.",
  },
  {
    name: "Merengue · Pambiche",
    family: "Dominicano",
    bpm: 116,
    clave: "Pambiche",
    summary: "Versión más reposada y sincopada de la tambora y güira.",
  },
  {
    name: "Bachata · Derecho",
    family: "Dominicano",
    bpm: 128,
    clave: "Martillo de bongó",
    summary: "Bongó martillo + güira en 8 corcheas; base de la estrofa.",
  },
  {
    name: "Bachata · Majao",
    family: "Dominicano",
    bpm: 128,
    clave: "Majao",
    summary: "Güira marca 1-2-3 y descansa en 4; bongó más marcado.",
  },
  {
    name: "Bachata · Mambo",
    family: "Dominicano",
    bpm: 132,
    clave: "Mambo bachatero",
    summary: "Güira con repiques; bongó crea respuestas y acentos.",
  },
  {
    name: "Cumbia · Colombiana",
    family: "Colombiano",
    bpm: 98,
    clave: "Llamador y alegre",
    summary: "Raspado de guacharaca + llamador grave y alegre sincopado.",
  },
  {
    name: "Cumbia · Sonidera",
    family: "Colombiano",
    bpm: 94,
    clave: "Contratiempo cumbiero",
    summary: "Pulso más electrónico, contratiempos y raspador constante.",
  },
  {
    name: "Vallenato · Paseo",
    family: "Colombiano",
    bpm: 103,
    clave: "Paseo",
    summary: "Caja vallenata y guacharaca de acompañamiento (guía simplificada).",
  },
  {
    name: "Vallenato · Son",
    family: "Colombiano",
    bpm: 76,
    clave: "Son tradicional",
    summary: "Caja y guacharaca lentas, guía de acompañamiento editable 4/4.",
  },
  {
    name: "Vallenato · Merengue (guía 6/8)",
    family: "Colombiano",
    bpm: 120,
    clave: "Merengue 6/8",
    summary: "Guía rítmica aproximada en rejilla 4/4. Requiere editor real en 6/8 para ejecución fiel.",
  },
  {
    name: "Vallenato · Puya (guía 6/8)",
    family: "Colombiano",
    bpm: 145,
    clave: "Puya rápida",
    summary: "Acentos aproximados: la rejilla 4/4 todavía no sustituye transcripción del aire original.",
  },
  {
    name: "Joropo · Maracas (guía)",
    family: "Venezolano",
    bpm: 164,
    clave: "Maracas en subdivisión ternaria",
    summary: "Referente educativo de maracas; rejilla 4/4 simplificada, no patrón auténtico en 6/8.",
  },
  {
    name: "Afro · Djembe (guía)",
    family: "Africano",
    bpm: 108,
    clave: "Bass / tone / slap",
    summary: "Ejercicio original de coordinación djembe, no transcripción literal de una tradición concreta.",
  },
  {
    name: "Reguetón · Dembow",
    family: "Urbano",
    bpm: 94,
    clave: "Célula dembow",
    summary: "Bombo a negras y caja en 1a,2&,3a,4&; no es clave de son.",
  },
  {
    name: "Reguetón · Lento",
    family: "Urbano",
    bpm: 88,
    clave: "Célula dembow",
    summary: "Dembow con bombo espaciado y percusión adicional discreta.",
  },
  {
    name: "Dembow · Dominicano",
    family: "Urbano",
    bpm: 116,
    clave: "Dembow rápido",
    summary: "Pulso urbano más rápido, caja y shaker con variación.",
  },
  {
    name: "Bolero latino",
    family: "Tradicional",
    bpm: 76,
    clave: "Bolero 4/4",
    summary: "Acompañamiento suave con maracas, bongó y golpes tenues.",
  },
  {
    name: "Bossa Nova",
    family: "Brasileño",
    bpm: 130,
    clave: "Célula bossa",
    summary: "Percusión contenida, pulso grave y acentos sincopados.",
  },
  {
    name: "Samba",
    family: "Brasileño",
    bpm: 105,
    clave: "Samba 2/4",
    summary: "Acentos brasileños en referencia 4/4 de dos compases.",
  },
];

const MODERN_LIST = MODERN_STYLES.map((style) => style.name);
const LATIN_LIST = LATIN_STYLES.map((style) => style.name);
const genres = MODERN_LIST.concat(LATIN_LIST);

// Name lookups go through Maps, so a free-text name such as "constructor" is never mistaken for a style.
const MODERN_STYLE_BY_NAME = new Map(MODERN_STYLES.map((style) => [style.name, style]));
const LATIN_STYLE_BY_NAME = new Map(LATIN_STYLES.map((style) => [style.name, style]));

function findModernStyle(name) {
  return MODERN_STYLE_BY_NAME.get(name) || null;
}

function findLatinStyle(name) {
  return LATIN_STYLE_BY_NAME.get(name) || null;
}

function offStepEvent() {
  return { on: false, vel: 90, offset: 0, art: 0 };
}

// A cell list: instrument id -> hits {step, vel, art, offset} in writing order (later hits win on the same step).
function styleCells() {
  const cells = new Map();
  const hit = (step, vel, art = 0, offset = 0) => ({ step, vel, art, offset });
  return {
    cells,
    // Replaces the instrument's whole cell; each hit is [step, velocity, articulation?].
    set(inst, hits) {
      cells.set(inst, hits.map(([step, vel, art]) => hit(step, vel, art)));
    },
    // Appends hits of one velocity and articulation.
    add(inst, steps, vel, art = 0, offset = 0) {
      if (!cells.has(inst)) cells.set(inst, []);
      const list = cells.get(inst);
      for (const step of steps) list.push(hit(step, vel, art, offset));
    },
    // Appends hits given as [step, velocity, articulation?].
    addHits(inst, hits) {
      if (!cells.has(inst)) cells.set(inst, []);
      const list = cells.get(inst);
      for (const [step, vel, art] of hits) list.push(hit(step, vel, art));
    },
  };
}

// Step sets of one bar that many cells share.
const PATTERN_STEPS = Object.freeze({
  even: Object.freeze([0, 2, 4, 6, 8, 10, 12, 14]),
  odd: Object.freeze([1, 3, 5, 7, 9, 11, 13, 15]),
  all: Object.freeze([0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15]),
  quarters: Object.freeze([0, 4, 8, 12]),
  offbeats: Object.freeze([2, 6, 10, 14]),
});

function modernMap(style) {
  const { even, odd, all, quarters, offbeats } = PATTERN_STEPS;
  const info = findModernStyle(style);
  const { cells, set, add, addHits } = styleCells();
  if (!info) return cells;

  const has = (word) => style.includes(word);
  const back = (v) => add("snare", [4, 12], v);
  // Hi-hat on quarters, eighths or sixteenths; the quarter notes accented. Swing delays the off-beat eighths.
  const hats = (level, v, swing = 0) => {
    const steps = level === "quarter" ? quarters : level === "eighth" ? even : all;
    for (const step of steps) {
      if (step % 4 === 0) add("hihat", [step], v + 14, 3);
      else add("hihat", [step], v, 0, step % 4 === 2 ? swing : 0);
    }
  };
  const fill = () => addHits("tom", [[24, 54], [26, 63], [28, 71], [29, 77], [30, 86], [31, 99]]);

  switch (info.family) {
    case "Pop":
      back(style === "Pop · Acústico" ? 64 : 99);
      if (style === "Pop · Dance") {
        add("kick", quarters, 105);
        hats("eighth", 62);
        add("hihat", offbeats, 74, 1);
      } else if (style === "Pop · Indie") {
        add("kick", [0, 7, 8, 14], 96);
        hats("eighth", 58);
        fill();
      } else if (style === "Pop · Synth") {
        add("kick", [0, 4, 8, 12, 14], 104);
        hats("sixteenth", 48);
        add("snare", [11], 36, 3);
      } else if (style === "Pop · Acústico") {
        add("kick", [0, 8], 80);
        hats("quarter", 44);
        add("shaker", offbeats, 38, 3);
      } else {
        add("kick", [0, 6, 8, 14], 105);
        hats("eighth", 57);
        add("shaker", offbeats, 39, 3);
      }
      break;

    case "Rock":
      back(has("Hard") ? 116 : 108);
      if (has("Medio tiempo")) {
        set("snare", [[8, 112]]);
        add("kick", [0, 6, 12], 111);
        hats("eighth", 71);
      } else if (has("Shuffle")) {
        add("kick", [0, 8, 12], 106);
        hats("eighth", 60, 40);
        add("snare", [11], 35, 3);
      } else if (has("Hard")) {
        add("kick", [0, 3, 6, 8, 11, 14], 112);
        hats("eighth", 73);
      } else if (has("Alternativo")) {
        add("kick", [0, 6, 9, 14], 109);
        hats("eighth", 62);
      } else {
        add("kick", [0, 7, 8, 10], 108);
        hats("eighth", 68);
      }
      fill();
      break;

    case "Balada": {
      const power = has("Power");
      const sparse = has("Íntima") || has("Piano");
      back(power ? 99 : sparse ? 59 : 74);
      if (power) add("kick", [0, 6, 8, 14], 105);
      else add("kick", [0, 8], 77);
      hats(sparse ? "quarter" : "eighth", power ? 62 : 38);
      if (power) fill();
      else add("shaker", offbeats, 31, 3);
      if (has("Latino")) {
        set("congahigh", [[4, 34, 1], [12, 48]]);
        set("congalow", [[14, 46]]);
      }
      break;
    }

    case "Worship": {
      const quiet = has("Íntimo") || has("Verso");
      const build = has("Build");
      back(quiet ? 55 : build ? 88 : 108);
      if (quiet) add("kick", [0, 8], 70);
      else if (build) add("kick", quarters, 92);
      else add("kick", [0, 6, 8, 14], 105);
      hats(has("Íntimo") ? "quarter" : build ? "sixteenth" : "eighth", quiet ? 38 : build ? 54 : 68);
      if (quiet) add("shaker", offbeats, 30, 3);
      if (has("Coro")) addHits("tom", [[30, 60], [31, 73]]);
      if (build || has("Final")) {
        fill();
        if (build) addHits("snare", [[24, 52, 3], [26, 60, 3], [28, 83], [30, 108]]);
      }
      if (has("Himno")) addHits("tom", [[28, 61], [30, 82]]);
      break;
    }

    case "Funk":
      add("kick", has("Síncopas") ? [0, 3, 7, 10, 14] : [0, 6, 9, 14], 104);
      back(103);
      addHits("snare", [[3, 34, 3], [10, 28, 3], [15, 37, 3]]);
      hats("sixteenth", 53);
      add("shaker", offbeats, 45, 3);
      break;

    case "Gospel":
      if (has("Shout")) {
        add("kick", [0, 4, 8, 10, 12], 109);
        back(113);
        hats("eighth", 72);
      } else {
        add("kick", [0, 7, 12], 101);
        add("snare", [8], 108);
        hats("eighth", 60);
      }
      fill();
      break;

    case "Hip-Hop":
      if (has("Trap")) {
        add("kick", [0, 7, 10, 14], 112);
        add("snare", [8], 112);
        hats("sixteenth", 52);
        addHits("hihat", [[7, 42, 3], [15, 57, 3]]);
      } else {
        add("kick", [0, 6, 10], 105);
        back(111);
        hats("eighth", 46, 24);
      }
      break;

    case "Electrónica":
      add("kick", quarters, 114);
      back(106);
      hats("eighth", 65);
      add("hihat", offbeats, 82, 1);
      add("shaker", odd, 34, 3);
      break;
  }

  // Quiet congas under every modern style that has none of its own.
  if (!cells.has("congahigh")) {
    set("congahigh", [[4, 25, 1], [12, 40]]);
    set("congalow", [[14, 38]]);
  }
  return cells;
}

// Two-bar clave cells, keyed by a latin style's clave text.
const CLAVE_CELLS = new Map([
  ["Son 3-2", [[0, 102], [6, 94], [12, 100], [20, 96], [24, 104]]],
  ["Son 2-3", [[4, 98], [8, 102], [16, 104], [22, 94], [28, 101]]],
  ["Rumba 3-2", [[0, 104], [6, 92], [14, 100], [20, 95], [24, 105]]],
]);

function latinMap(style) {
  const { even, all, quarters, offbeats } = PATTERN_STEPS;
  const info = findLatinStyle(style);
  const { cells, set } = styleCells();
  if (!info) return cells;

  const has = (word) => style.includes(word);
  const starts = (prefix) => style.startsWith(prefix);
  const same = (steps, vel, art) => steps.map((step) => [step, vel, art]);
  const congas = (soft) => {
    const high = [[0, 38, 1], [2, 30, 3], [4, 105, 2], [6, 34, 3], [8, 36, 1], [10, 30, 3], [12, 94]];
    set("congahigh", soft ? high.map(([step, vel, art]) => [step, Math.round(vel * 0.75), art]) : high);
    set("congalow", [[14, soft ? 80 : 108]]);
  };
  const clave = (name) => set("clave", CLAVE_CELLS.get(name) || []);
  const bongoMartillo = [0, 2, 4, 6, 8, 10, 14];
  const scrape = [0, 2, 3, 4, 6, 7, 8, 10, 11, 12, 14, 15];

  if (starts("Salsa") || style === "Son montuno" || style === "Songo") {
    congas(style === "Salsa romántica");
    clave(info.clave);
    set("bongohigh", same(bongoMartillo, 58));
    set("bongolow", [[12, 96]]);
    set("cowbell", same(quarters, 86));
    set("timbalhigh", same([0, 3, 6, 10, 12, 14], 58, 2));
    set("timbaleow", [[15, 60]]);
    set("guira", same(even, 44));
    set("kick", [[0, 68], [10, 65]]);
    set("snare", [[4, 48], [12, 49]]);
    if (style === "Songo") {
      set("kick", [[0, 102], [6, 72], [10, 91]]);
      set("snare", [[4, 80], [11, 90], [14, 55]]);
    }
  }
  if (style === "Guaguancó") {
    clave("Rumba 3-2");
    set("congahigh", [[0, 35, 1], [3, 36, 3], [6, 97, 2], [10, 89], [14, 102, 2]]);
    set("congalow", [[4, 87], [12, 94]]);
    set("shaker", same(even, 49));
  }
  if (style === "Chachachá" || style === "Mambo") {
    clave("Son 2-3");
    set("guacharaca", same(even, 62));
    set("cowbell", same(style === "Mambo" ? [0, 3, 4, 6, 8, 10, 12, 14] : quarters, 88));
    set("timbalhigh", same(even, 64, 2));
    set("timbaleow", [[12, 81], [14, 72]]);
    congas(true);
  }
  if (starts("Merengue")) {
    const pambiche = has("Pambiche");
    if (pambiche) {
      set("guira", same(even, 55).concat(same([3, 11], 35, 1)));
      set("tambora", [[0, 86], [6, 90, 1], [8, 83], [14, 96, 1]]);
    } else {
      set("guira", same(even, 76).concat(same([3, 7, 11, 15], 53, 1)));
      set("tambora", [[0, 100], [4, 111, 1], [8, 100], [12, 113, 1]]);
    }
    set("cowbell", same(quarters, pambiche ? 48 : 66));
    set("congahigh", [[4, 50, 2], [12, 60]]);
    set("congalow", [[14, 62]]);
    set("kick", [[0, 85], [8, 80]]);
    set("snare", [[4, 74], [12, 75]]);
  }
  if (starts("Bachata")) {
    const at = style.indexOf(" · ");
    const section = at >= 0 ? style.slice(at + 3) : "Derecho";
    set("bongohigh", same(bongoMartillo, section === "Majao" ? 88 : 63));
    set("bongolow", [[12, 107]]);
    if (section === "Derecho") set("guira", same(even, 67, 1));
    else if (section === "Majao") set("guira", same([0, 4, 8], 96, 2));
    else set("guira", same(scrape, 76, 1));
    set("congahigh", [[4, 43, 1], [12, 65]]);
    set("congalow", [[14, 52]]);
    set("shaker", same(even, 43, 3));
    set("kick", [[0, 65], [8, 68]]);
  }
  if (starts("Cumbia") || starts("Vallenato")) {
    set("guacharaca", same(scrape, 55, 1));
    set("congalow", [[4, 88], [12, 90]]);
    set("congahigh", same(offbeats, 76));
    set("tambora", [[0, 87], [8, 80], [12, 76, 1]]);
    set("shaker", same(even, 51, 3));
    set("kick", [[0, 91], [8, 88]]);
    if (has("Sonidera")) {
      set("kick", [[0, 100], [6, 73], [8, 85]]);
      set("cowbell", same(offbeats, 56));
    }
  }
  if (starts("Reguetón") || starts("Dembow")) {
    const soft = has("Lento");
    set("kick", soft ? same([0, 8, 12], 101) : same(quarters, 118));
    set("snare", same([3, 6, 11, 14], soft ? 98 : 113));
    set("hihat", same(even, 67));
    set("shaker", same(offbeats, 42));
    set("congahigh", [[6, 58, 2], [14, 68]]);
    set("congalow", [[3, 44], [11, 48]]);
    if (starts("Dembow")) set("hihat", same(all, 59));
  }
  if (style === "Bolero latino") {
    set("bongohigh", same(bongoMartillo, 38));
    set("bongolow", [[12, 70]]);
    set("shaker", same(even, 40, 3));
    set("congahigh", [[4, 32, 1], [12, 46]]);
    set("congalow", [[14, 42]]);
  }
  if (style === "Bossa Nova" || style === "Samba") {
    set("kick", same([0, 6, 8, 14], 80));
    set("snare", same([4, 12], 42));
    set("shaker", same(even, 62));
    set("congahigh", [[0, 40, 1], [6, 64], [10, 37, 1], [14, 76]]);
    set("congalow", [[4, 55], [12, 65]]);
    if (style === "Samba") {
      set("tambora", same(quarters, 96));
      set("cowbell", same(offbeats, 66));
    }
  }
  if (starts("Vallenato")) {
    const slow = has("Son");
    const busy = has("Puya") || has("Merengue");
    if (slow) set("cajavallenata", [[0, 88], [4, 58, 1], [8, 89], [12, 63, 1]]);
    else if (busy) {
      set("cajavallenata", [
        [0, 104], [3, 65, 2], [4, 78, 1], [6, 43, 3], [8, 105], [11, 77, 2], [12, 83, 1], [14, 68, 2],
      ]);
    }
    else set("cajavallenata", [[0, 105], [4, 83, 1], [7, 45, 3], [8, 99], [12, 82, 1], [14, 55, 2]]);
    set("maracas", same(busy ? all : even, slow ? 47 : 65));
  }
  if (starts("Joropo")) {
    set("maracas", [
      [0, 105, 2], [2, 62, 1], [3, 67], [4, 108, 2], [6, 61, 1], [7, 69],
      [8, 103, 2], [10, 64, 1], [11, 71], [12, 107, 2], [14, 62, 1], [15, 77],
    ]);
    set("djembe", [[0, 55], [8, 43, 1]]);
  }
  if (starts("Afro")) {
    set("djembe", [[0, 109], [3, 74, 1], [4, 98, 2], [6, 81, 1], [8, 109], [11, 74, 1], [12, 99, 2], [14, 76, 1]]);
    set("maracas", same(even, 52));
  }
  const maracasToo = style === "Bolero latino" || has("Salsa") || has("Cumbia") || style === "Son montuno";
  if (maracasToo && !cells.has("maracas")) {
    set("maracas", same(even, style === "Bolero latino" ? 42 : 57));
  }
  return cells;
}

// Writes one-bar cells into n steps: with 32 steps a hit of the first bar sounds in both bars, unless `repeat` is
// off (the two-bar clave cells); hits beyond the last step are dropped.
function placeCellHits(hits, n, repeat) {
  const events = Array.from({ length: n }, offStepEvent);
  const write = (step, h) => {
    if (step < n) events[step] = { on: true, vel: h.vel, offset: h.offset, art: h.art };
  };
  for (const h of hits || []) {
    write(h.step, h);
    if (repeat && n === 32 && h.step < 16) write(h.step + 16, h);
  }
  return events;
}

function modernEvents(inst, style, n) {
  return placeCellHits(modernMap(style).get(inst), n, true);
}

function latinEvents(inst, style, n) {
  const info = findLatinStyle(style);
  const twoBarClave = inst === "clave" && info !== null && /Son|Rumba/.test(info.clave);
  return placeCellHits(latinMap(style).get(inst), n, !twoBarClave);
}

// The accompaniment for an instrument that a style's own cells leave silent.
function fallbackPatternEvents(inst, style, n) {
  const { even, quarters, offbeats } = PATTERN_STEPS;
  const name = String(style);
  const info = findModernStyle(name) || findLatinStyle(name);
  const family = info ? info.family : "";
  const startsWithAny = (prefixes) => prefixes.some((prefix) => name.startsWith(prefix));
  const containsAny = (words) => words.some((word) => name.includes(word));

  const salsa = startsWithAny(["Salsa", "Son", "Mambo", "Songo", "Guaguancó", "Chachachá"]);
  const dominican = containsAny(["Merengue", "Bachata"]);
  const urbano =
    containsAny(["Reguetón", "Dembow", "Hip-Hop", "Electrónica"]) || family === "Hip-Hop" || family === "Electrónica";
  const tranquil = containsAny(["Íntimo", "Verso", "Balada", "Bolero", "Acústico"]) || family === "Balada";
  const energetic = containsAny(["Rock", "Coro", "Build", "Gospel", "Funk", "Dance", "Hard", "Mambo"]);
  const v = tranquil ? 43 : energetic ? 79 : 61;

  let steps;
  let art = 0;
  let level = v;
  switch (inst) {
    case "congahigh":
      steps = salsa ? [3, 7, 11, 15] : [4, 10, 12, 14];
      break;
    case "congalow":
      steps = salsa ? [0, 6, 10, 14] : [0, 8, 14];
      break;
    case "bongohigh":
      steps = salsa || dominican ? [0, 2, 4, 6, 8, 10, 14] : urbano ? [3, 6, 11, 14] : offbeats;
      level = v - 4;
      break;
    case "bongolow":
      steps = salsa || dominican ? [12] : [4, 12];
      level = v + 12;
      break;
    case "timbalhigh":
      steps = energetic ? [4, 8, 12, 14] : salsa ? [4, 10, 12] : [4, 12];
      art = 2;
      break;
    case "timbaleow":
      steps = [14];
      level = v + 8;
      break;
    case "guira":
    case "guacharaca":
      steps = urbano ? offbeats : tranquil ? quarters : even;
      level = v - 8;
      break;
    case "tambora":
      steps = dominican ? quarters : [0, 8];
      break;
    case "shaker":
    case "maracas":
      steps = tranquil ? offbeats : even;
      art = 3;
      level = v - 15;
      break;
    case "cajavallenata":
      steps = dominican || salsa ? quarters : [0, 4, 7, 8, 12, 14];
      break;
    case "djembe":
      steps = [0, 3, 4, 8, 11, 12];
      break;
    case "lluvia":
      steps = [0];
      level = tranquil ? 40 : 60;
      break;
    case "clave":
      steps = salsa ? [0, 3, 6, 10, 12] : dominican ? quarters : [0, 6, 10, 14];
      level = v - 4;
      break;
    case "cowbell":
      steps = salsa ? quarters : offbeats;
      level = v + 4;
      break;
    case "tom":
      steps = energetic ? [6, 10, 14, 15] : [12, 14];
      break;
    case "hihat":
      steps = tranquil ? quarters : even;
      level = v - 6;
      break;
    case "snare":
      steps = salsa ? [4, 12] : urbano ? [3, 6, 11, 14] : [4, 12];
      level = v + 15;
      break;
    case "kick":
      steps = urbano ? quarters : salsa ? [0, 10] : [0, 8];
      level = v + 18;
      break;
    default:
      steps = [0, 8];
  }

  const events = Array.from({ length: n }, offStepEvent);
  for (const step of steps) {
    const vel = Math.max(25, Math.min(127, level + (step % 4 === 0 ? 9 : 0)));
    for (let at = step; at < n; at += 16) events[at] = { on: true, vel, offset: 0, art };
  }
  return events;
}

// Sounding steps of the old genre names that songs of earlier versions carry; any other pair gives the quarters.
const OLD_GENRE_NAMES = ["Balada", "Rock", "Pop", "Salsa", "Latino", "Worship", "Son clave", "Rumba clave", "Tresillo"];
const OLD_NAME_PATTERNS = new Map(
  Object.entries({
    snare: [[4, 12], [4, 12], [4, 12], [4, 12, 15], [4, 10, 12], [4, 12], [4, 12], [4, 12], [0, 6, 12]],
    congalow: [
      [0, 8, 14], [0, 7, 12], [0, 8, 12], [0, 6, 10, 14], [0, 5, 10, 14], [0, 8, 14], [0, 6, 10, 14], [0, 7, 10, 14],
      [0, 6, 12],
    ],
    congahigh: [
      [7, 15], [3, 7, 11, 15], [3, 7, 11, 15], [3, 7, 11, 15], [3, 6, 11, 15], [7, 15], [3, 7, 11, 15],
      [3, 7, 10, 15], [3, 9, 15],
    ],
    kick: [
      [0, 8], [0, 7, 8, 14], [0, 4, 8, 12], [0, 6, 8, 14], [0, 6, 10, 14], [0, 8, 10], [0, 8, 14], [0, 8, 14],
      [0, 6, 12],
    ],
    tom: [
      [7, 11, 14, 15], [7, 10, 14, 15], [7, 14], [7, 10, 14, 15], [6, 10, 14, 15], [7, 10, 11, 14, 15], [7, 14],
      [7, 14], [0, 6, 12],
    ],
    hihat: [
      PATTERN_STEPS.quarters, PATTERN_STEPS.even, PATTERN_STEPS.even, [0, 3, 6, 10, 12, 14], PATTERN_STEPS.even,
      PATTERN_STEPS.even, PATTERN_STEPS.quarters, PATTERN_STEPS.quarters, [0, 6, 12],
    ],
    clave: [
      [0, 8], [0, 4, 8, 12], [0, 4, 8, 12], [0, 3, 6, 10, 12], [0, 3, 6, 10, 12], [0, 8], [0, 3, 6, 10, 12],
      [0, 3, 7, 10, 12], [0, 6, 12],
    ],
    cowbell: [
      [0, 8], [0, 4, 8, 12], [0, 4, 8, 12], [0, 4, 6, 8, 12, 14], [0, 4, 7, 8, 12, 15], [0, 4, 8, 12], [0, 4, 8, 12],
      [0, 4, 8, 12], [0, 6, 12],
    ],
  }).map(([inst, rows]) => [inst, new Map(OLD_GENRE_NAMES.map((name, column) => [name, rows[column]]))])
);

function soundingSteps(events) {
  const steps = [];
  events.forEach((event, step) => {
    if (event.on) steps.push(step);
  });
  return steps;
}

// The sounding steps of a 16-step pattern: a style's own cells (no fallback), else the old-name pattern.
function basePattern(inst, style) {
  if (findModernStyle(style)) return soundingSteps(modernEvents(inst, style, 16));
  if (findLatinStyle(style)) return soundingSteps(latinEvents(inst, style, 16));
  const byName = OLD_NAME_PATTERNS.get(inst);
  const steps = byName && byName.get(String(style));
  return (steps || PATTERN_STEPS.quarters).slice();
}

function buildEvents(inst, style, n) {
  let own = null;
  if (findModernStyle(style)) own = modernEvents(inst, style, n);
  else if (findLatinStyle(style)) own = latinEvents(inst, style, n);
  if (own) return own.some((event) => event.on) ? own : fallbackPatternEvents(inst, style, n);

  const pattern = new Set(basePattern(inst, style));
  return Array.from({ length: n }, (unused, i) => {
    if (!pattern.has(i % 16)) return offStepEvent();
    return { on: true, vel: i % 8 === 0 ? 116 : i % 4 === 0 ? 106 : 83, offset: 0, art: 0 };
  });
}

// The instruments of a style's full kit, in order.
function recommendedKit(style) {
  const modern = findModernStyle(style);
  if (modern) return modern.kit.slice();
  const name = String(style);
  const starts = (prefix) => name.startsWith(prefix);
  const has = (word) => name.includes(word);
  if (starts("Salsa") || name === "Son montuno" || name === "Songo") {
    return ["congahigh", "congalow", "clave", "bongohigh", "bongolow", "cowbell"];
  }
  if (has("Merengue")) return ["guira", "tambora", "cowbell"];
  if (has("Bachata")) return ["bongohigh", "bongolow", "guira"];
  if (starts("Vallenato")) return ["cajavallenata", "guacharaca", "maracas"];
  if (starts("Joropo")) return ["maracas", "shaker"];
  if (starts("Afro")) return ["djembe", "maracas"];
  if (starts("Cumbia")) return ["guacharaca", "tambora", "congahigh", "congalow"];
  if (has("Reguetón") || has("Dembow")) return ["kick", "snare", "hihat", "shaker"];
  if (name === "Bossa Nova" || name === "Samba") return ["kick", "shaker", "congahigh", "congalow"];
  const cells = latinMap(name);
  const candidates = [
    "congahigh", "congalow", "clave", "cowbell", "guira", "guacharaca", "bongohigh", "bongolow", "timbalhigh",
    "timbaleow", "shaker", "kick", "snare",
  ];
  return candidates.filter((inst) => cells.has(inst)).slice(0, 7);
}
