#!/usr/bin/env node
"use strict";
// Paints the instrument pictures of the workspace view in Debian's Chromium and writes them as WebP into
// webui/page/assets/: for each theme and photo kind a hero picture (theme-kind.webp) and its gallery
// thumbnail (theme-kind-small.webp), one card picture per theme (theme-thumb.webp) and the hero's first
// picture (velmora-congas.webp). Drawn from a fixed seed, so a rerun gives the same pictures; run it after
// changing a painter: node webui/tools/paint_photographs.js

const fs = require("node:fs");
const path = require("node:path");
const { chromium } = require("playwright-core");

const OUT_DIR = path.resolve(__dirname, "..", "page", "assets");
const THEMES = ["celestial", "circo", "clasico", "candy"];
const KINDS = ["bongos", "clave", "congas", "cowbell", "drumkit", "hihat", "shaker", "snare", "tambora", "timbales"];

// Runs in the browser: returns { name: dataURL } for every picture.
function paintAll({ themes, kinds }) {
  const PALETTES = {
    celestial: { top: "#0b1b3a", bottom: "#02060f", light: "rgba(152,236,255,0.35)", warm: "rgba(245,223,142,0.45)", floor: "#0a1428", metal: "#e9d9a6", wood: "#8a5a33", head: "#efe6d0", accent: "#f5df8e" },
    circo: { top: "#3a0f1a", bottom: "#0c0306", light: "rgba(255,111,168,0.35)", warm: "rgba(255,191,60,0.5)", floor: "#2a0d12", metal: "#ffd36d", wood: "#9b3b2a", head: "#fbead2", accent: "#ff6fa8" },
    clasico: { top: "#1d232b", bottom: "#07090c", light: "rgba(138,176,212,0.3)", warm: "rgba(217,190,123,0.4)", floor: "#141a20", metal: "#d9be7b", wood: "#6e4a2c", head: "#ece4d2", accent: "#8ab0d4" },
    candy: { top: "#3b0f4a", bottom: "#0e0414", light: "rgba(143,241,215,0.35)", warm: "rgba(255,119,204,0.45)", floor: "#260b33", metal: "#ffca69", wood: "#c2407f", head: "#fff0fa", accent: "#8ff1d7" },
  };
  let seed = 6200;
  const random = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };

  function stage(g, w, h, p) {
    const sky = g.createLinearGradient(0, 0, 0, h);
    sky.addColorStop(0, p.top);
    sky.addColorStop(1, p.bottom);
    g.fillStyle = sky;
    g.fillRect(0, 0, w, h);
    for (const [x, colour] of [[0.22, p.light], [0.5, p.warm], [0.78, p.light]]) {
      const beam = g.createLinearGradient(0, 0, 0, h);
      beam.addColorStop(0, colour);
      beam.addColorStop(1, "rgba(0,0,0,0)");
      g.fillStyle = beam;
      g.beginPath();
      g.moveTo(w * x - w * 0.03, 0);
      g.lineTo(w * x + w * 0.03, 0);
      g.lineTo(w * x + w * 0.2, h);
      g.lineTo(w * x - w * 0.2, h);
      g.closePath();
      g.fill();
    }
    g.fillStyle = "rgba(255,255,255,0.7)";
    for (let i = 0; i < 90; i++) {
      g.globalAlpha = 0.15 + random() * 0.5;
      g.beginPath();
      g.arc(random() * w, random() * h * 0.55, 0.6 + random() * 1.4 * (w / 960), 0, Math.PI * 2);
      g.fill();
    }
    g.globalAlpha = 1;
    const floor = g.createLinearGradient(0, h * 0.68, 0, h);
    floor.addColorStop(0, p.floor);
    floor.addColorStop(1, "#000");
    g.fillStyle = floor;
    g.fillRect(0, h * 0.68, w, h * 0.32);
    const spot = g.createRadialGradient(w / 2, h * 0.8, 0, w / 2, h * 0.8, w * 0.42);
    spot.addColorStop(0, p.warm);
    spot.addColorStop(1, "rgba(0,0,0,0)");
    g.fillStyle = spot;
    g.fillRect(0, h * 0.5, w, h * 0.5);
  }

  function shade(colour, amount) {
    const n = parseInt(colour.slice(1), 16);
    const f = (c) => Math.max(0, Math.min(255, Math.round(c * amount)));
    return "rgb(" + f(n >> 16) + "," + f((n >> 8) & 255) + "," + f(n & 255) + ")";
  }

  // A standing drum: shell from the head (an ellipse at y) down to the base, with rim and tension rods.
  function drum(g, x, y, rx, depth, shell, p, taper = 1) {
    const ry = rx * 0.32;
    const body = g.createLinearGradient(x - rx, 0, x + rx, 0);
    body.addColorStop(0, shade(shell, 0.35));
    body.addColorStop(0.35, shade(shell, 1.15));
    body.addColorStop(0.6, shell);
    body.addColorStop(1, shade(shell, 0.3));
    g.fillStyle = body;
    g.beginPath();
    g.moveTo(x - rx, y);
    g.lineTo(x - rx * taper, y + depth);
    g.ellipse(x, y + depth, rx * taper, ry * taper, 0, Math.PI, 0, true);
    g.lineTo(x + rx, y);
    g.closePath();
    g.fill();
    g.strokeStyle = p.metal;
    g.lineWidth = Math.max(1, rx * 0.03);
    for (let i = -2; i <= 2; i++) {
      const rodX = x + (i / 2.6) * rx * 0.92;
      g.beginPath();
      g.moveTo(rodX, y + ry * 0.4);
      g.lineTo(rodX + (i / 2.6) * rx * (taper - 1), y + depth * 0.3);
      g.stroke();
    }
    const head = g.createRadialGradient(x - rx * 0.3, y - ry * 0.3, 0, x, y, rx);
    head.addColorStop(0, "#ffffff");
    head.addColorStop(1, p.head);
    g.fillStyle = head;
    g.beginPath();
    g.ellipse(x, y, rx, ry, 0, 0, Math.PI * 2);
    g.fill();
    g.lineWidth = Math.max(1.5, rx * 0.06);
    g.strokeStyle = p.metal;
    g.stroke();
  }

  function cymbal(g, x, y, r, p) {
    const plate = g.createRadialGradient(x - r * 0.3, y - r * 0.05, 0, x, y, r);
    plate.addColorStop(0, "#fff6d0");
    plate.addColorStop(0.5, p.metal);
    plate.addColorStop(1, shade(p.metal, 0.55));
    g.fillStyle = plate;
    g.beginPath();
    g.ellipse(x, y, r, r * 0.18, 0, 0, Math.PI * 2);
    g.fill();
    g.fillStyle = "rgba(0,0,0,0.25)";
    g.beginPath();
    g.ellipse(x, y, r * 0.16, r * 0.05, 0, 0, Math.PI * 2);
    g.fill();
  }

  function stand(g, x, top, bottom, p, width) {
    g.strokeStyle = "#9aa3ad";
    g.lineWidth = width;
    g.beginPath();
    g.moveTo(x, top);
    g.lineTo(x, bottom);
    g.moveTo(x, bottom - width * 8);
    g.lineTo(x - width * 9, bottom);
    g.moveTo(x, bottom - width * 8);
    g.lineTo(x + width * 9, bottom);
    g.stroke();
  }

  const PAINTERS = {
    congas(g, w, h, p) {
      drum(g, w * 0.4, h * 0.36, w * 0.09, h * 0.5, p.wood, p, 0.78);
      drum(g, w * 0.6, h * 0.4, w * 0.1, h * 0.46, p.wood, p, 0.8);
    },
    bongos(g, w, h, p) {
      g.fillStyle = "#555c66";
      g.fillRect(w * 0.4, h * 0.5, w * 0.2, h * 0.04);
      drum(g, w * 0.38, h * 0.44, w * 0.085, h * 0.2, p.wood, p, 0.8);
      drum(g, w * 0.62, h * 0.44, w * 0.11, h * 0.22, p.wood, p, 0.8);
    },
    timbales(g, w, h, p) {
      stand(g, w * 0.5, h * 0.55, h * 0.94, p, w * 0.006);
      drum(g, w * 0.38, h * 0.42, w * 0.1, h * 0.12, "#c7ccd3", p);
      drum(g, w * 0.62, h * 0.44, w * 0.115, h * 0.12, "#b5bcc6", p);
      PAINTERS.cowbellAt(g, w * 0.5, h * 0.3, w * 0.05, p);
    },
    cowbellAt(g, x, y, s, p) {
      const bell = g.createLinearGradient(x - s, 0, x + s, 0);
      bell.addColorStop(0, "#3b3f46");
      bell.addColorStop(0.4, "#c9ced6");
      bell.addColorStop(1, "#2d3036");
      g.fillStyle = bell;
      g.beginPath();
      g.moveTo(x - s * 0.55, y - s);
      g.lineTo(x + s * 0.55, y - s);
      g.lineTo(x + s, y + s);
      g.lineTo(x - s, y + s);
      g.closePath();
      g.fill();
      g.fillStyle = "#111";
      g.beginPath();
      g.ellipse(x, y + s, s, s * 0.22, 0, 0, Math.PI * 2);
      g.fill();
    },
    cowbell(g, w, h, p) {
      stand(g, w * 0.5, h * 0.62, h * 0.94, p, w * 0.006);
      PAINTERS.cowbellAt(g, w * 0.5, h * 0.48, w * 0.12, p);
    },
    drumkit(g, w, h, p) {
      stand(g, w * 0.22, h * 0.3, h * 0.92, p, w * 0.004);
      stand(g, w * 0.8, h * 0.24, h * 0.92, p, w * 0.004);
      cymbal(g, w * 0.22, h * 0.3, w * 0.11, p);
      cymbal(g, w * 0.8, h * 0.24, w * 0.13, p);
      drum(g, w * 0.4, h * 0.42, w * 0.075, h * 0.1, p.accent, p);
      drum(g, w * 0.6, h * 0.42, w * 0.085, h * 0.11, p.accent, p);
      // The bass drum, seen from the front.
      const kick = g.createRadialGradient(w * 0.5, h * 0.68, 0, w * 0.5, h * 0.68, h * 0.24);
      kick.addColorStop(0, "#ffffff");
      kick.addColorStop(1, p.head);
      g.fillStyle = kick;
      g.beginPath();
      g.arc(w * 0.5, h * 0.68, h * 0.22, 0, Math.PI * 2);
      g.fill();
      g.lineWidth = h * 0.025;
      g.strokeStyle = p.wood;
      g.stroke();
      g.fillStyle = p.accent;
      g.font = "700 " + Math.round(h * 0.05) + "px sans-serif";
      g.textAlign = "center";
      g.fillText("TEMBREL", w * 0.5, h * 0.7);
      drum(g, w * 0.28, h * 0.58, w * 0.08, h * 0.08, "#c7ccd3", p);
    },
    snare(g, w, h, p) {
      stand(g, w * 0.5, h * 0.6, h * 0.94, p, w * 0.006);
      drum(g, w * 0.5, h * 0.42, w * 0.2, h * 0.16, "#c7ccd3", p);
      g.strokeStyle = "#20242a";
      g.lineWidth = 2;
      g.beginPath();
      g.moveTo(w * 0.62, h * 0.3);
      g.lineTo(w * 0.78, h * 0.12);
      g.moveTo(w * 0.38, h * 0.3);
      g.lineTo(w * 0.25, h * 0.1);
      g.lineWidth = w * 0.008;
      g.strokeStyle = p.wood;
      g.stroke();
    },
    hihat(g, w, h, p) {
      stand(g, w * 0.5, h * 0.34, h * 0.94, p, w * 0.006);
      cymbal(g, w * 0.5, h * 0.34, w * 0.2, p);
      cymbal(g, w * 0.5, h * 0.4, w * 0.2, p);
    },
    shaker(g, w, h, p) {
      for (const [x, y, r, tilt] of [[0.4, 0.55, 0.07, -0.5], [0.6, 0.58, 0.07, 0.5]]) {
        g.save();
        g.translate(w * x, h * y);
        g.rotate(tilt);
        g.fillStyle = p.wood;
        g.fillRect(-w * 0.012, 0, w * 0.024, h * 0.3);
        const ball = g.createRadialGradient(-w * r * 0.3, -h * 0.06, 0, 0, -h * 0.02, w * r * 1.2);
        ball.addColorStop(0, "#fff3d0");
        ball.addColorStop(1, p.accent);
        g.fillStyle = ball;
        g.beginPath();
        g.ellipse(0, -h * 0.04, w * r, w * r * 1.2, 0, 0, Math.PI * 2);
        g.fill();
        g.restore();
      }
      g.fillStyle = p.metal;
      g.beginPath();
      g.ellipse(w * 0.5, h * 0.8, w * 0.05, h * 0.035, 0, 0, Math.PI * 2);
      g.fill();
    },
    clave(g, w, h, p) {
      for (const [x, y, angle] of [[0.5, 0.5, -0.35], [0.5, 0.62, 0.25]]) {
        g.save();
        g.translate(w * x, h * y);
        g.rotate(angle);
        const stick = g.createLinearGradient(0, -h * 0.03, 0, h * 0.03);
        stick.addColorStop(0, "#e2b27a");
        stick.addColorStop(1, p.wood);
        g.fillStyle = stick;
        g.beginPath();
        g.roundRect(-w * 0.22, -h * 0.03, w * 0.44, h * 0.06, h * 0.03);
        g.fill();
        g.restore();
      }
    },
    tambora(g, w, h, p) {
      // A two-headed drum lying on its side.
      const body = g.createLinearGradient(0, h * 0.36, 0, h * 0.74);
      body.addColorStop(0, shade("#a0663a", 1.2));
      body.addColorStop(1, shade("#a0663a", 0.4));
      g.fillStyle = body;
      g.fillRect(w * 0.32, h * 0.36, w * 0.36, h * 0.38);
      g.strokeStyle = p.metal;
      g.lineWidth = w * 0.004;
      for (let i = 0; i < 6; i++) {
        g.beginPath();
        g.moveTo(w * 0.32, h * (0.38 + i * 0.065));
        g.lineTo(w * 0.68, h * (0.4 + ((i + 3) % 6) * 0.065));
        g.stroke();
      }
      for (const x of [0.32, 0.68]) {
        g.fillStyle = p.head;
        g.beginPath();
        g.ellipse(w * x, h * 0.55, w * 0.05, h * 0.19, 0, 0, Math.PI * 2);
        g.fill();
        g.lineWidth = w * 0.01;
        g.strokeStyle = p.wood;
        g.stroke();
      }
    },
  };

  function picture(theme, kind, w, h) {
    const canvas = document.createElement("canvas");
    canvas.width = w;
    canvas.height = h;
    const g = canvas.getContext("2d");
    const p = PALETTES[theme];
    stage(g, w, h, p);
    if (kind) PAINTERS[kind](g, w, h, p);
    const vignette = g.createRadialGradient(w / 2, h / 2, h * 0.3, w / 2, h / 2, w * 0.7);
    vignette.addColorStop(0, "rgba(0,0,0,0)");
    vignette.addColorStop(1, "rgba(0,0,0,0.55)");
    g.fillStyle = vignette;
    g.fillRect(0, 0, w, h);
    return canvas.toDataURL("image/webp", 0.72);
  }

  const out = {};
  for (const theme of themes) {
    for (const kind of kinds) {
      out[theme + "-" + kind] = picture(theme, kind, 960, 600);
      out[theme + "-" + kind + "-small"] = picture(theme, kind, 160, 110);
    }
    out[theme + "-thumb"] = picture(theme, "drumkit", 240, 150);
  }
  out["velmora-congas"] = picture("celestial", "congas", 960, 600);
  return out;
}

async function main() {
  const browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-quic"],
  });
  try {
    const page = await browser.newPage();
    const pictures = await page.evaluate(paintAll, { themes: THEMES, kinds: KINDS });
    fs.mkdirSync(OUT_DIR, { recursive: true });
    for (const [name, url] of Object.entries(pictures)) {
      const prefix = "data:image/webp;base64,";
      if (!url.startsWith(prefix)) throw new Error("the browser did not encode " + name + " as WebP");
      fs.writeFileSync(path.join(OUT_DIR, name + ".webp"), Buffer.from(url.slice(prefix.length), "base64"));
    }
    console.log("wrote " + Object.keys(pictures).length + " pictures to " + OUT_DIR);
  } finally {
    await browser.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
