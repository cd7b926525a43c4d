// Keeps what the browser scrolls to clear of the bars that stay put while the page scrolls: the full editor's
// header at the top; the status line and the floating button back to the workspace at the bottom. A control
// focused with Tab, or scrolled into view, would otherwise end up under a bar, unseen and unclickable. The
// height the bars take at each edge of the window becomes the page's scroll padding there (the browser keeps
// what it scrolls to inside it), and the bottom one the body's bottom padding, so the end of the page can
// always scroll clear of the bottom bars. A control that takes the focus from the keyboard is brought fully into
// sight too: the browser leaves one that shows in part (at the edge of the window or of a scrolling row such as
// the mixer's strips) where it is.
"use strict";

(function () {
  const TOP_BARS = [".header"];
  const BOTTOM_BARS = ["#tembrelNativeStatus", "#premiumBack"];

  function shown(bar) {
    if (!bar.getClientRects().length) return false;
    const position = getComputedStyle(bar).position;
    return position === "fixed" || position === "sticky";
  }

  // What the bars take at the top: a sticky bar sticks at its own `top` once the page scrolls under it.
  function topEdge() {
    let edge = 0;
    for (const selector of TOP_BARS) {
      for (const bar of document.querySelectorAll(selector)) {
        if (!shown(bar)) continue;
        const top = parseFloat(getComputedStyle(bar).top) || 0;
        edge = Math.max(edge, top + bar.getBoundingClientRect().height);
      }
    }
    return Math.ceil(edge);
  }

  // What the bars take at the bottom, from the highest top edge of a bar pinned there.
  function bottomEdge() {
    let edge = 0;
    for (const selector of BOTTOM_BARS) {
      for (const bar of document.querySelectorAll(selector)) {
        if (shown(bar)) edge = Math.max(edge, window.innerHeight - bar.getBoundingClientRect().top);
      }
    }
    return Math.ceil(edge);
  }

  const root = document.documentElement;
  function update() {
    const top = topEdge() + "px";
    const bottom = bottomEdge() + "px";
    if (root.style.getPropertyValue("--fixed-bar-top") !== top) root.style.setProperty("--fixed-bar-top", top);
    if (root.style.getPropertyValue("--fixed-bar-bottom") !== bottom) root.style.setProperty("--fixed-bar-bottom", bottom);
  }

  // Bars appear, go and change size with the view, the window's width and the status text; each change is
  // measured again before the next frame.
  const resized = new ResizeObserver(update);
  const watched = new Set();
  function watchBars() {
    for (const selector of TOP_BARS.concat(BOTTOM_BARS)) {
      for (const bar of document.querySelectorAll(selector)) {
        if (watched.has(bar)) continue;
        watched.add(bar);
        resized.observe(bar);
      }
    }
    update();
  }
  new MutationObserver(watchBars).observe(document.body, { childList: true, attributes: true, attributeFilter: ["class"] });
  window.addEventListener("resize", update);
  watchBars();

  // From the keyboard only: a control pressed with the mouse stays under the pointer.
  document.addEventListener("focusin", (event) => {
    const control = event.target;
    if (control instanceof Element && control.matches(":focus-visible")) {
      control.scrollIntoView({ block: "nearest", inline: "nearest" });
    }
  });
})();
