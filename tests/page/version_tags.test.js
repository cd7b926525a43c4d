"use strict";
// The "?v=" tags in index.html must follow the scripts they tag, or the web view keeps a stale copy.
const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const path = require("node:path");
const { PAGE_ROOT, REPO_ROOT } = require("./support/pageRig");
const { taggedIndex } = require(path.join(REPO_ROOT, "webui", "tools", "version_tags.js"));

test("every version tag in index.html is the digest of the script it tags", () => {
  const index = fs.readFileSync(path.join(PAGE_ROOT, "index.html"), "utf8");
  assert.match(index, /native_bridge\.js\?v=[0-9a-f]{16}"/);
  assert.equal(index, taggedIndex(), "run node webui/tools/version_tags.js");
});
