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

// `bounded`: what moves at every step keeps every repaint within half of the view (the WebKit lane holds it), once
// the scroll bars have faded (see SCROLLBARS_FADED_MS). In the workspace, at its top and at its mixer, the cells and
// the two wheels move a few milliseconds apart; WebKit paints when its own display timer fires, and at times takes
// two of them in one paint, whose box then covers most of the window (0 to 8 of 60 to 120 paints in 3 s, whether the
// moves are timed or each given a frame): those two rows are measured and reported.
const PLAYING_VIEWS = [
  { name: "workspace", show: "true", bounded: false },
  { name: "workspace-mixer", show: `document.querySelector('[data-scroll="mixer"]').click()`, bounded: false },
  { name: "stage", show: `document.querySelector('[data-action="stage"]').click()`, bounded: true },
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

// WebKit's overlay scrollbars (GTK's default) show at every scroll and fade out over about five seconds,
// repainting every scroll bar of the window at each frame meanwhile. A view's lasting cost and repaints are
// taken once they have faded.
const SCROLLBARS_FADED_MS = 6500;

module.exports = { BACK_TO_WORKSPACE, PLAYING_VIEWS, SCROLL_SETTLE_MS, SCROLLBARS_FADED_MS };
