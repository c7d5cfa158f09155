'use strict';
// What the web processes hold: the summed PSS of every WebKit web process.
const fs = require('node:fs');

function webProcessPssKiB() {
  let total = 0;
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      if (!fs.readFileSync(`/proc/${entry}/comm`, 'utf8').startsWith('WebKitWebProces')) continue;
      const rollup = fs.readFileSync(`/proc/${entry}/smaps_rollup`, 'utf8');
      total += Number((/^Pss:\s+(\d+)/m.exec(rollup) || [0, 0])[1]);
    } catch (_) { /* gone */ }
  }
  return total;
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

module.exports = { webProcessPssKiB, sleep };
