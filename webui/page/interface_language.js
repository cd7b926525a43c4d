// Interface language switching: text nodes whose whole (trimmed) text is one of the Spanish labels
// of UI_LANGUAGES show that label's translation. Each node remembers the text it first showed, so
// switching back to Spanish restores it; content that scripts build later is translated as it is
// added. Only text data and input placeholders change, never mark-up.
"use strict";

// Text node → the text it showed when first visited.
const I18N_ORIGINAL = new WeakMap();

const I18N_UNTOUCHED = new Set(["SCRIPT", "STYLE", "TEXTAREA"]);

function languageHasMap(code) {
  return typeof code === "string" && Object.hasOwn(UI_LANGUAGES, code);
}

function translatedLabel(text) {
  if (!languageHasMap(currentLanguage)) return text;
  const map = UI_LANGUAGES[currentLanguage];
  return text in map ? map[text] : text;
}

// Script, style and text-area content, whatever the user edits and what the user wrote (marked
// translate="no": song, scene and sample names) keep their text.
function untouchedElement(element) {
  return I18N_UNTOUCHED.has(element.tagName) || element.isContentEditable === true || element.getAttribute("translate") === "no";
}

function insideUntouched(element) {
  for (let e = element; e; e = e.parentElement) if (untouchedElement(e)) return true;
  return false;
}

function translateTextData(node) {
  let source = I18N_ORIGINAL.get(node);
  if (source === undefined) {
    source = node.data;
    I18N_ORIGINAL.set(node, source);
  }
  const label = source.trim();
  if (label === "") return;
  const lead = source.slice(0, source.search(/\S/));
  const trail = source.slice(lead.length + label.length);
  const text = lead + translatedLabel(label) + trail;
  if (node.data !== text) node.data = text;
}

function localizeTextNode(node) {
  if (!node || node.nodeType !== Node.TEXT_NODE || !node.parentElement || insideUntouched(node.parentElement)) return;
  translateTextData(node);
}

// A text node whose Spanish source changes in place (a figure that changes while the song plays): it shows the new
// source in the current language, kept as the same node (a new node lays out more of the page around it).
function setTextSource(node, source) {
  const shown = I18N_ORIGINAL.has(node) ? I18N_ORIGINAL.get(node) : node.data;
  if (shown === source) return;
  I18N_ORIGINAL.set(node, source);
  if (node.parentElement && !insideUntouched(node.parentElement)) translateTextData(node);
  else node.data = source;
}

function localizePlaceholder(input) {
  if (!input.hasAttribute("placeholder")) return;
  if (!input.hasAttribute("data-original-placeholder"))
    input.setAttribute("data-original-placeholder", input.getAttribute("placeholder"));
  const original = input.getAttribute("data-original-placeholder");
  const text = translatedLabel(original);
  if (input.getAttribute("placeholder") !== text) input.setAttribute("placeholder", text);
}

function localizeTree(node) {
  if (!node) return;
  if (node.nodeType === Node.TEXT_NODE) {
    localizeTextNode(node);
    return;
  }
  if (node.nodeType !== Node.ELEMENT_NODE || insideUntouched(node)) return;
  const walker = document.createTreeWalker(node, NodeFilter.SHOW_ELEMENT | NodeFilter.SHOW_TEXT, {
    acceptNode: (visited) =>
      visited.nodeType === Node.ELEMENT_NODE && untouchedElement(visited) ? NodeFilter.FILTER_REJECT : NodeFilter.FILTER_ACCEPT,
  });
  for (let visited = node; visited; visited = walker.nextNode()) {
    if (visited.nodeType === Node.TEXT_NODE) translateTextData(visited);
    else if (visited.tagName === "INPUT") localizePlaceholder(visited);
  }
}

// Switches the whole page to a language ("es", or a code with a map; anything else is Spanish) and
// remembers the choice.
function applyLanguage(code) {
  currentLanguage = code === "es" || languageHasMap(code) ? code : "es";
  document.documentElement.lang = currentLanguage === "zh" ? "zh-CN" : currentLanguage;
  const select = E("languageSelect");
  if (select) select.value = currentLanguage;
  localizeTree(document.body);
  try {
    localStorage.setItem(LANGUAGE_KEY, currentLanguage);
  } catch (error) {
    // A storage that refuses the write only loses the preference.
  }
}

// Lists, dialogs and panels that scripts build or rebuild later show the current language too.
new MutationObserver((records) => {
  for (const record of records) {
    for (const node of record.addedNodes) if (node.isConnected) localizeTree(node);
  }
}).observe(document.body, { childList: true, subtree: true });
