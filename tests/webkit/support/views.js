"use strict";
// The views a user plays the song in, each reached as the user reaches it, for the WebKit lane and for
// bench/editor-load: `back` (in the page) returns to the workspace at its top with the stage closed; each view's
// `show` (in the page) opens it from there. A smooth scroll is over within a second and a half.
const BACK_TO_WORKSPACE = `(() => {
  if (typeof stageIsOpen === "function" && stageIsOpen()) showStage(false);
  if (!document.body.classList.contains("premium-mode")) document.getElementById("premiumBack").click();
  window.scrollTo(0, 0);
  return true;
})()`;

// `bounded`: what moves at every step keeps every repaint within half of the view (the WebKit lane holds it). The
// status line is a box of its own (its text lays out nothing else). In the other views a step's marks still merge at
// times into one large repaint when WebKit paints later than the page draws (a loaded machine); those rows are
// measured and reported.
const PLAYING_VIEWS = [
  { name: "workspace", show: "true", bounded: false },
  { name: "workspace-mixer", show: `document.querySelector('[data-scroll="mixer"]').click()`, bounded: false },
  { name: "stage", show: `document.querySelector('[data-action="stage"]').click()`, bounded: false },
  { name: "full-editor", show: `document.getElementById("pClassic").click()`, bounded: true },
  {
    name: "full-editor-mixer",
    show: `(() => { document.getElementById("pClassic").click();
      document.getElementById("audioMixer").scrollIntoView({ block: "start" }); })()`,
    bounded: true,
  },
  {
    name: "wheel-3d",
    show: `(() => { document.getElementById("pClassic").click();
      document.getElementById("wheelEditor").scrollIntoView({ block: "start" }); })()`,
    bounded: true,
  },
];

const SCROLL_SETTLE_MS = 1500;

module.exports = { BACK_TO_WORKSPACE, PLAYING_VIEWS, SCROLL_SETTLE_MS };
