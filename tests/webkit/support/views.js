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

const PLAYING_VIEWS = [
  { name: "workspace", show: "true" },
  { name: "workspace-mixer", show: `document.querySelector('[data-scroll="mixer"]').click()` },
  { name: "stage", show: `document.querySelector('[data-action="stage"]').click()` },
  { name: "full-editor", show: `document.getElementById("pClassic").click()` },
  {
    name: "full-editor-mixer",
    show: `(() => { document.getElementById("pClassic").click();
      document.getElementById("audioMixer").scrollIntoView({ block: "start" }); })()`,
  },
  {
    name: "wheel-3d",
    show: `(() => { document.getElementById("pClassic").click();
      document.getElementById("wheelEditor").scrollIntoView({ block: "start" }); })()`,
  },
];

const SCROLL_SETTLE_MS = 1500;

// WebKit's overlay scrollbars (GTK's default) show at every scroll and fade out over about five seconds,
// repainting every scroll bar of the window at each frame meanwhile. A view's lasting cost and repaints are
// taken once they have faded.
const SCROLLBARS_FADED_MS = 6500;

module.exports = { BACK_TO_WORKSPACE, PLAYING_VIEWS, SCROLL_SETTLE_MS, SCROLLBARS_FADED_MS };
