"use strict";
/*
 * Controls as a user sees them: tests click what is on screen, not what lies under a bar.
 *
 *   const box = await scrollIntoSight(page, "#pVolume");     // scrolled fully into the window, nothing over it
 *   await clickWhereSeen(page, "#pVolume", { at: [0.3, 0.5] }); // the same, then a mouse click at 30 % across
 *
 * Both throw an Error naming what covers the control (a fixed bar, an overlay) or where it lies outside the
 * window. `target` is a selector or a playwright Locator.
 *
 *   page.evaluate(whereNotSeen, element)  // in the page: null when the element is fully in the window and what
 *                                         // the pointer hits at its centre is the element or inside it; else why
 */

// Runs in the page. Why the element cannot be seen and clicked whole, or null.
function whereNotSeen(element) {
  const describe = (node) => {
    if (!node) return "nothing";
    let text = node.tagName.toLowerCase();
    if (node.id) text += "#" + node.id;
    else if (typeof node.className === "string" && node.className.trim()) text += "." + node.className.trim().split(/\s+/).join(".");
    return text;
  };
  const box = element.getBoundingClientRect();
  if (box.width === 0 || box.height === 0) return describe(element) + " has no size on screen";
  const width = document.documentElement.clientWidth;
  const height = document.documentElement.clientHeight;
  const inside = box.left >= -0.5 && box.top >= -0.5 && box.right <= width + 0.5 && box.bottom <= height + 0.5;
  if (!inside) {
    return (
      `${describe(element)} is not fully in the ${width}x${height} window ` +
      `(left ${Math.round(box.left)}, top ${Math.round(box.top)}, right ${Math.round(box.right)}, bottom ${Math.round(box.bottom)})`
    );
  }
  const x = box.left + box.width / 2;
  const y = box.top + box.height / 2;
  const hit = document.elementFromPoint(x, y);
  if (hit && (hit === element || element.contains(hit))) return null;
  return `${describe(element)} is covered at its centre (${Math.round(x)}, ${Math.round(y)}) by ${describe(hit)}`;
}

function locate(page, target) {
  return typeof target === "string" ? page.locator(target) : target;
}

// Scrolls the control into the window as the browser does for a user (the page's scroll padding respected) and
// checks that all of it is there with nothing over it; resolves with its box.
async function scrollIntoSight(page, target) {
  const control = locate(page, target).first();
  // A smooth scroll the page started itself (a lane's card brought into view) ends first, as a user waits for it:
  // the window's scroll stays put over a few frames (two seconds at most).
  await page.evaluate(
    () =>
      new Promise((resolve) => {
        let last = window.scrollY;
        let still = 0;
        let frames = 0;
        const look = () => {
          still = window.scrollY === last ? still + 1 : 0;
          last = window.scrollY;
          if (still >= 3 || ++frames > 120) resolve();
          else requestAnimationFrame(look);
        };
        requestAnimationFrame(look);
        setTimeout(resolve, 3000);
      })
  );
  await control.evaluate((element) => element.scrollIntoView({ block: "nearest", inline: "nearest" }));
  const why = await control.evaluate(whereNotSeen);
  if (why) throw new Error(`cannot click what a user cannot see: ${why}`);
  return control.boundingBox();
}

// A mouse click on the control where a user sees it; `at` is the point as fractions of its width and height.
async function clickWhereSeen(page, target, { at = [0.5, 0.5] } = {}) {
  const box = await scrollIntoSight(page, target);
  await page.mouse.click(box.x + box.width * at[0], box.y + box.height * at[1]);
  return box;
}

module.exports = { whereNotSeen, scrollIntoSight, clickWhereSeen };
