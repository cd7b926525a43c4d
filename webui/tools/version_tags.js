#!/usr/bin/env node
// The "?v=" tags of index.html: the first 16 hexadecimal digits of the SHA-256 digest of each tagged
// script, so that the script's address changes whenever the script does.
//   node webui/tools/version_tags.js          rewrites the tags in webui/page/index.html
//   node webui/tools/version_tags.js --check  exits 1 when a tag is out of date
"use strict";

const crypto = require("node:crypto");
const fs = require("node:fs");
const path = require("node:path");

const PAGE_ROOT = path.resolve(__dirname, "..", "page");
const TAGGED = /(<script src=")([A-Za-z0-9_]+\.js)\?v=([0-9a-f]*)(")/g;

function versionTag(file) {
  return crypto.createHash("sha256").update(fs.readFileSync(file)).digest("hex").slice(0, 16);
}

// index.html with every tagged script's tag brought up to date.
function taggedIndex(root = PAGE_ROOT) {
  const html = fs.readFileSync(path.join(root, "index.html"), "utf8");
  return html.replace(TAGGED, (all, open, name, tag, close) => open + name + "?v=" + versionTag(path.join(root, name)) + close);
}

if (require.main === module) {
  const index = path.join(PAGE_ROOT, "index.html");
  const current = fs.readFileSync(index, "utf8");
  const updated = taggedIndex();
  if (process.argv.includes("--check")) {
    if (current !== updated) {
      console.error("version tags of webui/page/index.html are out of date: run node webui/tools/version_tags.js");
      process.exit(1);
    }
  } else if (current !== updated) {
    fs.writeFileSync(index, updated);
  }
}

module.exports = { versionTag, taggedIndex };
