"use strict";
// Runs a command-line tool of the corpora (h2cli, aubioonset); resolves with its output, rejects with the end
// of its error output.

const { execFile } = require("node:child_process");

function runTool(command, args, { maxBuffer = 16 << 20, timeout = 120000 } = {}) {
  return new Promise((resolve, reject) => {
    execFile(command, args, { maxBuffer, timeout }, (error, stdout, stderr) =>
      error ? reject(new Error(`${command} ${args.join(" ")}: ${error.message}\n${stderr.slice(-2000)}`)) : resolve(stdout)
    );
  });
}

module.exports = { runTool };
