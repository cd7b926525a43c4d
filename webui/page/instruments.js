"use strict";
// The 20 instruments of the rack, in the engine's instrument order: the engine knows the same ids, names and
// default notes at the same indexes. Each entry: display name, icon, family (the list's subtitle), default MIDI note
// and the names of articulations 0 to 3.

const instruments = {
  snare: {
    name: "Caja",
    icon: "🥁",
    family: "Batería",
    note: 38,
    articulations: ["Centro", "Rimshot", "Rim / baqueta", "Golpe fantasma"],
  },
  congalow: {
    name: "Conga grave",
    icon: "🪘",
    family: "Latino · congas",
    note: 64,
    articulations: ["Tono abierto", "Tono apagado / talón", "Slap", "Toque fantasma / punta"],
  },
  congahigh: {
    name: "Conga aguda",
    icon: "🪘",
    family: "Latino · congas",
    note: 63,
    articulations: ["Tono abierto", "Tono apagado / talón", "Slap", "Toque fantasma / punta"],
  },
  kick: {
    name: "Bombo",
    icon: "◉",
    family: "Batería",
    note: 36,
    articulations: ["Golpe normal", "Golpe suave", "Acento", "Golpe corto"],
  },
  tom: {
    name: "Tom",
    icon: "🥁",
    family: "Batería",
    note: 45,
    articulations: ["Centro", "Borde", "Golpe suave", "Redoble"],
  },
  hihat: {
    name: "Charles",
    icon: "♬",
    family: "Batería",
    note: 42,
    articulations: ["Cerrado", "Abierto", "Pedal", "Acentuado"],
  },
  clave: {
    name: "Clave",
    icon: "🪵",
    family: "Latina",
    note: 75,
    articulations: ["Madera seca", "Madera abierta", "Suave", "Acento"],
  },
  cowbell: {
    name: "Cencerro",
    icon: "♧",
    family: "Latina",
    note: 56,
    articulations: ["Boca", "Cuerpo", "Suave", "Acento"],
  },
  bongohigh: {
    name: "Bongó macho (agudo)",
    icon: "🪘",
    family: "Latino · bongós",
    note: 60,
    articulations: ["Centro", "Seco", "Borde", "Toque fantasma"],
  },
  bongolow: {
    name: "Bongó hembra (grave)",
    icon: "🪘",
    family: "Latino · bongós",
    note: 61,
    articulations: ["Abierto", "Apagado", "Borde", "Toque fantasma"],
  },
  timbalhigh: {
    name: "Timbal agudo",
    icon: "🥁",
    family: "Latino · timbales",
    note: 65,
    articulations: ["Baqueta", "Borde", "Cáscara", "Golpe apagado"],
  },
  timbaleow: {
    name: "Timbal grave",
    icon: "🥁",
    family: "Latino · timbales",
    note: 66,
    articulations: ["Baqueta", "Borde", "Cáscara", "Golpe apagado"],
  },
  guira: {
    name: "Güira",
    icon: "〰️",
    family: "Latino · raspadores",
    note: 78,
    articulations: ["Raspado largo", "Raspado corto", "Acento", "Ligero"],
  },
  guacharaca: {
    name: "Guacharaca / Güiro",
    icon: "〰️",
    family: "Latino · raspadores",
    note: 73,
    articulations: ["Raspado largo", "Raspado corto", "Acento", "Ligero"],
  },
  tambora: {
    name: "Tambora dominicana",
    icon: "🥁",
    family: "Latino · merengue",
    note: 41,
    articulations: ["Parche grave", "Baqueta aguda", "Rim", "Toque fantasma"],
  },
  shaker: {
    name: "Shaker",
    icon: "🎶",
    family: "Percusión menor",
    note: 70,
    articulations: ["Seco", "Abierto", "Acento", "Suave"],
  },
  cajavallenata: {
    name: "Caja vallenata",
    icon: "🥁",
    family: "Colombia · vallenato",
    note: 37,
    articulations: ["Abierto / palma", "Tapado", "Repiqueteo", "Golpe de dedos"],
  },
  maracas: {
    name: "Maracas",
    icon: "🪇",
    family: "Latina · maracas",
    note: 71,
    articulations: ["Hacia delante", "Retorno", "Acento", "Suave"],
  },
  lluvia: {
    name: "Palo de lluvia",
    icon: "🌧️",
    family: "Efectos · lluvia",
    note: 76,
    articulations: ["Caída larga", "Caída corta", "Sacudida", "Suave"],
  },
  djembe: {
    name: "Djembe",
    icon: "🪘",
    family: "Africana · tambor de mano",
    note: 62,
    articulations: ["Bass · centro", "Tone · abierto", "Slap · acento", "Ghost · suave"],
  },
};

// Mixing defaults of a new or repaired lane.
function defaultEQ(inst) {
  return { enabled: true, low: 0, mid: 0, midFreq: 800, high: 0 };
}

function defaultComp(inst) {
  return { enabled: true, threshold: -20, ratio: 3, attack: 10, release: 120, makeup: 0 };
}

function defaultAudioBus(inst) {
  return inst === "kick" || inst === "snare" || inst === "tom" || inst === "hihat" ? "drums" : "perc";
}
