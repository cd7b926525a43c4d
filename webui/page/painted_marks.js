// Marks and figures drawn on a small canvas of their own. The web view paints in software and lays out again
// from one box per frame: a second box whose text or transform changed in the same frame makes it lay out the
// whole page and, at times, repaint all of the window. What changes at every reply or step while the song plays
// (the status line's peak figure, the rack's needle) is drawn instead: a canvas drawing only repaints, whatever
// else the frame changes.
"use strict";

// The 2D context of `canvas` sized `width` × `height` CSS pixels at the screen's pixel ratio, scaled so that one
// unit is one CSS pixel, and cleared.
function paintedCanvas(canvas, width, height) {
  const ratio = window.devicePixelRatio || 1;
  const pixelsWide = Math.max(1, Math.round(width * ratio));
  const pixelsHigh = Math.max(1, Math.round(height * ratio));
  if (canvas.width !== pixelsWide) canvas.width = pixelsWide;
  if (canvas.height !== pixelsHigh) canvas.height = pixelsHigh;
  const g = canvas.getContext("2d");
  g.setTransform(1, 0, 0, 1, 0, 0);
  g.clearRect(0, 0, pixelsWide, pixelsHigh);
  g.setTransform(pixelsWide / width, 0, 0, pixelsHigh / height, 0, 0);
  return g;
}

// A one-line text drawn as the element `like` lays its own text out: its font and colour, on a line of
// `lineHeight` px, from the left; the canvas's size is the box's, `width` × `lineHeight`. The text the canvas
// stands for is its content (setCanvasContent).
function paintCanvasText(canvas, text, like, width, lineHeight) {
  const style = getComputedStyle(like);
  const g = paintedCanvas(canvas, width, lineHeight);
  g.font = `${style.fontStyle} ${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
  g.fillStyle = style.color;
  g.textBaseline = "alphabetic";
  const metrics = g.measureText(text || "0");
  const ascent = metrics.fontBoundingBoxAscent || parseFloat(style.fontSize) * 0.8;
  const descent = metrics.fontBoundingBoxDescent || parseFloat(style.fontSize) * 0.2;
  g.fillText(text, 0, (lineHeight - ascent - descent) / 2 + ascent);
}

// The text a canvas holds as its content: read by what reads the page's text, never drawn or laid out.
function setCanvasContent(canvas, text) {
  if (!canvas.firstChild) canvas.append(document.createTextNode(text));
  else if (canvas.firstChild.data !== text) canvas.firstChild.data = text;
}
