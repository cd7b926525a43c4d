// Which elements can be seen in the window, as an IntersectionObserver reports it. What changes at every
// playing step (a figure, a sweep hand) is written only while it can be seen: the web view paints in software,
// and a change out of sight still costs a repaint of the box around it. An element coming into sight is brought
// up to date at once by the function it was watched with.
"use strict";

const sight = new WeakMap(); // element -> { shown, update }

const sightObserver =
  typeof IntersectionObserver === "function"
    ? new IntersectionObserver((entries) => {
        for (const entry of entries) {
          const watched = sight.get(entry.target);
          if (!watched) continue;
          const cameIntoSight = entry.isIntersecting && !watched.shown;
          watched.shown = entry.isIntersecting;
          if (cameIntoSight) watched.update(entry.target);
        }
      })
    : null;

// Watches an element; update(element) runs each time it comes into sight. Until the first report it counts
// as seen, so nothing is left unwritten.
function watchSight(element, update) {
  if (!element || sight.has(element)) return;
  sight.set(element, { shown: true, update });
  if (sightObserver) sightObserver.observe(element);
}

function inSight(element) {
  const watched = element && sight.get(element);
  return !watched || watched.shown;
}

// Stops watching an element that leaves the page.
function forgetSight(element) {
  if (!element || !sight.delete(element)) return;
  if (sightObserver) sightObserver.unobserve(element);
}

// Scrolled under the full editor's sticky header an element cannot be seen either, and a change there repaints
// the whole column around it: the figures that change while playing wait, and are brought up to date as the page
// scrolls them out from under it (updateOnScroll).
function underTopBar(node) {
  const bar = parseFloat(getComputedStyle(document.documentElement).getPropertyValue("--fixed-bar-top")) || 0;
  return node.getBoundingClientRect().bottom <= bar;
}

const scrollUpdates = [];
let scrollFrame = 0;

function updateOnScroll(update) {
  scrollUpdates.push(update);
}

window.addEventListener(
  "scroll",
  () => {
    if (!scrollFrame)
      scrollFrame = requestAnimationFrame(() => {
        scrollFrame = 0;
        for (const update of scrollUpdates) update();
      });
  },
  { passive: true }
);
