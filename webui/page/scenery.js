// Scenery of the themes: the four pictures (loaded once and shared with the 3D view), the gallery of
// scenery cards under the theme banner, and the banner's hidden state. Runs last of the theme scripts and
// draws the banner and the instrument view once.
"use strict";

const SCENERY_CARDS = [
  ["celestial", "Escenario de adoración"],
  ["circo", "Carpa y luces antiguas"],
  ["clasico", "Estudio de grabación"],
  ["candy", "Caramelos y neón"],
];
const SCENE_CHOICE_KEY = "cadro-tembrel-scene-choice";

const sceneryPictures = {};

// The loaded (or loading) scenery picture of a theme; celestial's for anything else.
function sceneryPicture(theme) {
  return sceneryPictures[Object.hasOwn(sceneryPictures, theme) ? theme : "celestial"] || null;
}

(function () {
  const hasInstrumentView = !!E("instrumentVisual");

  if (hasInstrumentView) buildGallery();
  setThemeBannerHidden(storedThemeBannerHidden(), { store: false });

  for (const theme of Object.keys(THEME_INFO)) {
    const picture = new Image();
    picture.decoding = "async";
    picture.onload = () => {
      if (theme === (bodyTheme() || "celestial")) renderInstrumentVisual();
    };
    picture.src = THEME_INFO[theme].scenery;
    sceneryPictures[theme] = picture;
  }

  renderThemeBanner();
  renderSceneryGallery();
  renderInstrumentVisual();

  function buildGallery() {
    const bar = document.querySelector(".galleryBar");
    const gallery = E("themeGallery");
    if (!bar || !gallery) return;
    bar.classList.remove("placeholder");
    const title = document.createElement("span");
    title.className = "galleryTitle";
    title.textContent = "✦ GALERÍA DE AMBIENTES";
    const toggle = document.createElement("button");
    toggle.type = "button";
    toggle.id = "themeBannerToggle";
    toggle.onclick = () => setThemeBannerHidden(!E("themeBanner").classList.contains("collapsed"));
    bar.replaceChildren(title, toggle);

    gallery.classList.remove("placeholder");
    gallery.classList.add("sceneryGallery");
    gallery.replaceChildren(
      ...SCENERY_CARDS.map(([theme, subtitle]) => {
        const card = document.createElement("button");
        card.type = "button";
        card.className = "sceneryCard";
        card.dataset.theme = theme;
        card.style.backgroundImage = 'linear-gradient(180deg, rgba(3,8,18,.05), rgba(3,8,18,.82)), url("' + THEME_INFO[theme].scenery + '")';
        const mark = document.createElement("span");
        mark.className = "sceneryMark";
        const name = document.createElement("strong");
        name.textContent = THEME_INFO[theme].name;
        const sub = document.createElement("span");
        sub.className = "scenerySubtitle";
        sub.textContent = subtitle;
        card.append(mark, name, sub);
        card.onclick = () => {
          applyTheme(theme);
          try {
            localStorage.setItem(SCENE_CHOICE_KEY, theme);
          } catch (error) {
            // A storage that refuses the write only loses the note.
          }
          toast("Escenario activado: " + THEME_INFO[theme].name);
        };
        return card;
      })
    );

    window.renderSceneryGallery = function () {
      for (const card of gallery.querySelectorAll(".sceneryCard")) {
        const current = card.dataset.theme === currentTheme;
        card.classList.toggle("current", current);
        card.setAttribute("aria-pressed", current ? "true" : "false");
        card.querySelector(".sceneryMark").textContent = current ? "✓" : "○";
      }
    };
  }
})();
