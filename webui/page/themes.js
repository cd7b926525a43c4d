// The four visual themes: their texts and swatches, the final theme function and the theme banner.
// The palettes themselves live in the page's style sheet (body[data-theme=...]).
"use strict";

// In the order of the theme selector.
const THEME_INFO = {
  circo: {
    name: "Circo vintage",
    label: "CIRCO VINTAGE",
    title: "Colorido de circo, payaso y malabarista",
    text: "Ambiente colorido tipo carpa envejecida, con energía teatral y un punto nostálgico. Ideal para percusiones juguetonas y presentaciones llamativas.",
    swatches: ["#ffbf3c", "#ff6fa8", "#6ce4ff", "#7ee081"],
    scenery: "assets/circo-scene.webp",
  },
  clasico: {
    name: "Clásico",
    label: "CLÁSICO",
    title: "Estética sobria con profundidad de estudio",
    text: "Un tema elegante y serio para baterías clásicas, bongós, timbales y percusión menor. Sensación de estudio profesional con profundidad y limpieza visual.",
    swatches: ["#d9be7b", "#8ab0d4", "#eff4fb", "#4d6278"],
    scenery: "assets/clasico-scene.webp",
  },
  celestial: {
    name: "Velmora Worship",
    label: "VELMORA WORSHIP",
    title: "Velmora Worship · azul marino, oro y luz celestial",
    text: "Identidad Velmora: atmósfera de adoración, iluminación celestial y acabados azul marino con dorado.",
    swatches: ["#f5df8e", "#98ecff", "#c9d8ff", "#ffffff"],
    scenery: "assets/velmora-stage.webp",
  },
  candy: {
    name: "Candy",
    label: "CANDY",
    title: "Caramelo intenso, fucsia, rosado y verde",
    text: "Tema dulce y muy colorido con colores fuertes tipo caramelos y manzanas brillantes. Perfecto para una interfaz atrevida y creativa.",
    swatches: ["#ff77cc", "#8ff1d7", "#ffca69", "#9bff73"],
    scenery: "assets/candy-scene.webp",
  },
};

// The theme the body shows, for drawings that follow the page rather than the song; null before any theme.
function bodyTheme() {
  const theme = document.body.getAttribute("data-theme");
  return Object.hasOwn(THEME_INFO, theme) ? theme : null;
}

function themeName(theme) {
  return Object.hasOwn(THEME_INFO, theme) ? THEME_INFO[theme].name : "";
}

window.applyTheme = function (theme) {
  currentTheme = THEMES.includes(theme) ? theme : "circo";
  document.body.setAttribute("data-theme", currentTheme);
  const select = E("themeSelect");
  if (select) select.value = currentTheme;
  renderThemeBanner();
  renderInstrumentVisual();
  renderSceneryGallery();
};

window.renderThemeBanner = function () {
  const banner = E("themeBanner");
  if (!banner) return;
  const info = THEME_INFO[currentTheme] || THEME_INFO.celestial;
  if (!banner.querySelector(".themeBannerTitle")) buildThemeBanner(banner);
  banner.querySelector(".themeChip").textContent = info.label;
  banner.querySelector(".themeBannerTitle").textContent = info.title;
  banner.querySelector(".themeBannerText").textContent = info.text;
  const swatches = banner.querySelectorAll(".themeSwatch");
  info.swatches.forEach((colour, index) => {
    swatches[index].style.background = colour;
    swatches[index].title = colour;
  });
};

// The gallery redraws itself once it exists (scenery.js); until then there is nothing to redraw.
window.renderSceneryGallery = function () {};

function buildThemeBanner(banner) {
  banner.classList.remove("placeholder");
  banner.classList.add("themeBanner");
  const copy = document.createElement("div");
  copy.className = "themeBannerCopy";
  const chip = document.createElement("span");
  chip.className = "themeChip";
  const title = document.createElement("h2");
  title.className = "themeBannerTitle";
  const text = document.createElement("p");
  text.className = "themeBannerText";
  const swatchBox = document.createElement("div");
  swatchBox.className = "themeSwatches";
  for (let i = 0; i < 4; i++) {
    const swatch = document.createElement("span");
    swatch.className = "themeSwatch";
    swatchBox.append(swatch);
  }
  const hide = document.createElement("button");
  hide.type = "button";
  hide.className = "themeBannerHide";
  hide.textContent = "✕ Ocultar fondo";
  hide.onclick = () => setThemeBannerHidden(true);
  copy.append(chip, title, text, swatchBox, hide);
  const caption = document.createElement("span");
  caption.className = "themeBannerCaption";
  caption.textContent = "CADRO TEMBREL · ESCENARIO VISUAL";
  banner.replaceChildren(copy, caption);
}

const THEME_HERO_KEY = "cadro-tembrel-theme-hero-hidden";

function storedThemeBannerHidden() {
  try {
    return localStorage.getItem(THEME_HERO_KEY) === "1";
  } catch (error) {
    return false;
  }
}

// Collapses or shows the banner, keeps the gallery bar's button in line and remembers the choice.
function setThemeBannerHidden(hidden, { store = true } = {}) {
  const banner = E("themeBanner");
  if (banner) banner.classList.toggle("collapsed", hidden);
  const toggle = E("themeBannerToggle");
  if (toggle) {
    toggle.textContent = hidden ? "👁 Mostrar escenario" : "▴ Ocultar escenario";
    toggle.setAttribute("aria-pressed", hidden ? "false" : "true");
  }
  if (!store) return;
  try {
    localStorage.setItem(THEME_HERO_KEY, hidden ? "1" : "0");
  } catch (error) {
    // A storage that refuses the write only loses the preference.
  }
}

if (E("themeSelect"))
  E("themeSelect").onchange = (event) => {
    applyTheme(event.target.value);
    toast("Tema cambiado: " + themeName(currentTheme));
  };
