'use strict';
// What the web processes hold: the summed PSS of every WebKit web process.
const fs = require('node:fs');

// Whether `pid` descends from `root`.
function descends(pid, root) {
  for (let p = Number(pid), n = 0; p > 1 && n < 64; n++) {
    if (p === root) return true;
    try { p = Number(/\)\s+\S+\s+(\d+)/.exec(fs.readFileSync(`/proc/${p}/stat`, 'utf8'))[1]); } catch (_) { return false; }
  }
  return false;
}

// `root`, when given, counts only the web processes under that program: on a
// shared machine other programs' web processes would be summed too.
function webProcessPssKiB(root) {
  let total = 0;
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (!fs.readFileSync(`/proc/${entry}/comm`, 'utf8').startsWith('WebKitWebProces')) continue;
      if (root && !descends(entry, root)) continue;
      const rollup = fs.readFileSync(`/proc/${entry}/smaps_rollup`, 'utf8');
      total += Number((/^Pss:\s+(\d+)/m.exec(rollup) || [0, 0])[1]);
    } catch (_) { /* gone */ }
  }
  return total;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

module.exports = { webProcessPssKiB, sleep };
