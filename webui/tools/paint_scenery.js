#!/usr/bin/env node
"use strict";
// Paints the four scenery pictures of the themes (webui/page/assets/*-scene.webp, velmora-stage.webp) in
// Debian's Chromium and writes them as WebP. The pictures are drawn from a fixed seed, so a rerun gives the
// same scenes; run it after changing a painter: node webui/tools/paint_scenery.js

const fs = require("node:fs");
const path = require("node:path");
const { chromium } = require("playwright-core");

const OUT_DIR = path.resolve(__dirname, "..", "page", "assets");
const WIDTH = 1600;
const HEIGHT = 900;

// Runs in the browser: returns { name: dataURL } for every scene.
function paintAll({ width, height }) {
  let seed = 62;
  const random = () => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed / 2147483648;
  };
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const g = canvas.getContext("2d");

  const vertical = (stops) => {
    const grad = g.createLinearGradient(0, 0, 0, height);
    stops.forEach(([at, colour]) => grad.addColorStop(at, colour));
    g.fillStyle = grad;
    g.fillRect(0, 0, width, height);
  };
  const glow = (x, y, r, colour) => {
    const grad = g.createRadialGradient(x, y, 0, x, y, r);
    grad.addColorStop(0, colour);
    grad.addColorStop(1, "rgba(0,0,0,0)");
    g.fillStyle = grad;
    g.fillRect(x - r, y - r, r * 2, r * 2);
  };
  const beam = (x, topWidth, bottomX, bottomWidth, colour) => {
    const grad = g.createLinearGradient(0, 0, 0, height);
    grad.addColorStop(0, colour);
    grad.addColorStop(1, "rgba(0,0,0,0)");
    g.fillStyle = grad;
    g.beginPath();
    g.moveTo(x - topWidth / 2, 0);
    g.lineTo(x + topWidth / 2, 0);
    g.lineTo(bottomX + bottomWidth / 2, height);
    g.lineTo(bottomX - bottomWidth / 2, height);
    g.closePath();
    g.fill();
  };
  const stars = (count, colour, maxY) => {
    g.fillStyle = colour;
    for (let i = 0; i < count; i++) {
      g.globalAlpha = 0.25 + random() * 0.75;
      g.beginPath();
      g.arc(random() * width, random() * maxY, 0.5 + random() * 1.6, 0, Math.PI * 2);
      g.fill();
    }
    g.globalAlpha = 1;
  };
  const stage = (top, colour, edge) => {
    g.fillStyle = colour;
    g.beginPath();
    g.moveTo(0, height);
    g.lineTo(width * 0.08, top);
    g.lineTo(width * 0.92, top);
    g.lineTo(width, height);
    g.closePath();
    g.fill();
    g.strokeStyle = edge;
    g.lineWidth = 3;
    g.beginPath();
    g.moveTo(width * 0.08, top);
    g.lineTo(width * 0.92, top);
    g.stroke();
  };

  const painters = {
    "velmora-stage"() {
      vertical([[0, "#040a1c"], [0.55, "#0b2144"], [1, "#050c1a"]]);
      stars(260, "#dfe9ff", height * 0.6);
      glow(width * 0.5, -40, 620, "rgba(245,223,142,.45)");
      for (let i = -3; i <= 3; i++) beam(width * 0.5 + i * 40, 40, width * 0.5 + i * 230, 260, "rgba(250,236,180,.16)");
      glow(width * 0.5, height * 0.78, 520, "rgba(152,236,255,.18)");
      stage(height * 0.74, "#0a1a33", "rgba(241,201,109,.75)");
      g.strokeStyle = "rgba(245,223,142,.55)";
      g.lineWidth = 4;
      g.beginPath();
      g.moveTo(width * 0.5, height * 0.16);
      g.lineTo(width * 0.5, height * 0.44);
      g.moveTo(width * 0.5 - 60, height * 0.25);
      g.lineTo(width * 0.5 + 60, height * 0.25);
      g.stroke();
      glow(width * 0.5, height * 0.26, 160, "rgba(255,246,197,.35)");
    },
    "circo-scene"() {
      vertical([[0, "#2a0d12"], [1, "#120a10"]]);
      const stripes = 18;
      for (let i = 0; i < stripes; i++) {
        g.fillStyle = i % 2 ? "rgba(245,225,190,.85)" : "rgba(196,52,58,.9)";
        g.beginPath();
        g.moveTo(width * 0.5, -height * 0.08);
        g.lineTo((i / stripes) * width * 1.6 - width * 0.3, height * 0.72);
        g.lineTo(((i + 1) / stripes) * width * 1.6 - width * 0.3, height * 0.72);
        g.closePath();
        g.fill();
      }
      vertical([[0, "rgba(30,8,12,.15)"], [0.7, "rgba(30,8,12,.55)"], [1, "rgba(18,8,12,.95)"]]);
      for (let i = 0; i < 34; i++) {
        const x = (i + 0.5) * (width / 34);
        const y = height * 0.7 + Math.sin(i * 0.9) * 12;
        glow(x, y, 26, "rgba(255,206,110,.85)");
      }
      glow(width * 0.5, height * 0.55, 480, "rgba(255,191,60,.22)");
      stage(height * 0.78, "#3a1a1e", "rgba(255,202,114,.8)");
      g.strokeStyle = "rgba(255,111,168,.5)";
      g.lineWidth = 6;
      g.beginPath();
      g.ellipse(width * 0.5, height * 0.86, width * 0.22, height * 0.06, 0, 0, Math.PI * 2);
      g.stroke();
    },
    "clasico-scene"() {
      vertical([[0, "#0b1219"], [1, "#06090d"]]);
      const panels = 12;
      for (let i = 0; i < panels; i++) {
        const x = (i / panels) * width;
        const grad = g.createLinearGradient(x, 0, x + width / panels, 0);
        grad.addColorStop(0, "#3a2718");
        grad.addColorStop(0.5, "#5c3c22");
        grad.addColorStop(1, "#2e1f14");
        g.fillStyle = grad;
        g.fillRect(x + 6, height * 0.12, width / panels - 12, height * 0.56);
        g.fillStyle = "rgba(0,0,0,.25)";
        for (let k = 0; k < 6; k++) g.fillRect(x + 14, height * 0.16 + k * height * 0.085, width / panels - 28, 4);
      }
      glow(width * 0.22, height * 0.1, 340, "rgba(217,190,123,.35)");
      glow(width * 0.78, height * 0.1, 340, "rgba(138,176,212,.22)");
      g.fillStyle = "#121c26";
      g.fillRect(0, height * 0.68, width, height * 0.32);
      g.strokeStyle = "rgba(210,173,112,.6)";
      g.lineWidth = 2;
      g.strokeRect(width * 0.3, height * 0.74, width * 0.4, height * 0.12);
      for (let i = 0; i < 24; i++) {
        g.fillStyle = i % 3 ? "rgba(174,188,202,.7)" : "rgba(217,190,123,.9)";
        g.fillRect(width * 0.31 + i * (width * 0.38) / 24, height * 0.77 + (i % 5) * 6, 8, 26);
      }
      vertical([[0, "rgba(5,8,12,.2)"], [1, "rgba(5,8,12,.55)"]]);
    },
    "candy-scene"() {
      vertical([[0, "#2a0b3a"], [0.6, "#4a1050"], [1, "#1a0c21"]]);
      const colours = ["255,119,204", "143,241,215", "255,202,105", "155,255,115"];
      for (let i = 0; i < 46; i++) {
        const x = random() * width;
        const y = random() * height * 0.8;
        const r = 18 + random() * 70;
        const colour = colours[i % colours.length];
        glow(x, y, r * 1.8, "rgba(" + colour + ",.22)");
        g.fillStyle = "rgba(" + colour + ",.75)";
        g.beginPath();
        g.arc(x, y, r * 0.5, 0, Math.PI * 2);
        g.fill();
        g.fillStyle = "rgba(255,255,255,.45)";
        g.beginPath();
        g.arc(x - r * 0.18, y - r * 0.18, r * 0.14, 0, Math.PI * 2);
        g.fill();
      }
      glow(width * 0.5, height * 0.5, 620, "rgba(255,119,204,.18)");
      stage(height * 0.78, "#2b1238", "rgba(255,134,210,.85)");
      g.strokeStyle = "rgba(143,241,215,.7)";
      g.lineWidth = 5;
      g.strokeRect(width * 0.06, height * 0.06, width * 0.88, height * 0.66);
    },
  };

  const pictures = {};
  for (const [name, paint] of Object.entries(painters)) {
    g.clearRect(0, 0, width, height);
    paint();
    pictures[name] = canvas.toDataURL("image/webp", 0.72);
  }
  return pictures;
}

async function main() {
  const browser = await chromium.launch({ executablePath: "/usr/bin/chromium", args: ["--no-sandbox", "--disable-gpu"] });
  try {
    const page = await browser.newPage();
    const pictures = await page.evaluate(paintAll, { width: WIDTH, height: HEIGHT });
    fs.mkdirSync(OUT_DIR, { recursive: true });
    for (const [name, url] of Object.entries(pictures)) {
      const prefix = "data:image/webp;base64,";
      if (!url.startsWith(prefix)) throw new Error("the browser did not encode " + name + " as WebP");
      const file = path.join(OUT_DIR, name + ".webp");
      fs.writeFileSync(file, Buffer.from(url.slice(prefix.length), "base64"));
      console.log(path.relative(process.cwd(), file), fs.statSync(file).size, "bytes");
    }
  } finally {
    await browser.close();
  }
}

main().catch((error) => {
  console.error(error);
  process.exit(1);
});
