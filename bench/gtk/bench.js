'use strict';
// Figures of the real backend: bridge round trip in the web view, memory of
// one and three windows, and the time from process start to the first load.
const fs = require('node:fs');
const path = require('node:path');
const { startProgram, until } = require(path.join(__dirname, '..', '..', 'tests', 'e2e', 'program.js'));

const PAGE = 'lib/licenses/DOMPurify-LICENSE.txt';
const CALLS = 1000;

function children(pid) {
  const out = [];
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === pid) out.push(Number(entry));
    } catch (_) { /* gone */ }
  }
  return out;
}

// PSS summed over the program and every process it started, in KiB.
function pssKiB(root, detail = []) {
  let total = 0;
  const queue = [root];
  while (queue.length) {
    const pid = queue.shift();
    try {
      const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      const kib = Number((/^Pss:\s+(\d+)/m.exec(rollup) || [0, 0])[1]);
      total += kib;
      detail.push(`${fs.readFileSync(`/proc/${pid}/comm`, 'utf8').trim()} ${(kib / 1024).toFixed(1)}`);
    } catch (_) { /* gone */ }
    queue.push(...children(pid));
  }
  return total;
}

async function ready(channel, label) {
  await until(async () => {
    try { return await channel.eval(label, "return document.readyState === 'complete' && typeof __HOST__ === 'object'"); } catch (_) { return false; }
  }, { timeoutMs: 20000, everyMs: 10, what: label });
}

async function settle() { await new Promise((r) => setTimeout(r, 1500)); }

(async () => {
  const started = Date.now();
  const program = await startProgram();
  const { channel } = program;
  try {
    await channel.open('bench-1', PAGE);
    await ready(channel, 'bench-1');
    const loadedAt = await channel.eval('bench-1',
      "const n = performance.getEntriesByType('navigation')[0]; return performance.timeOrigin + n.loadEventEnd;");
    console.log(`start to first load event: ${Math.round(loadedAt - started)} ms (spawn, channel ready, open request, load)`);

    const times = await channel.eval('bench-1', `
      const text = 'x'.repeat(1024 - 16);
      const out = [];
      for (let i = 0; i < 20; i++) await __HOST__.core.invoke('save_user_info', { userInfo: text });
      for (let i = 0; i < ${CALLS}; i++) {
        const t = performance.now();
        await __HOST__.core.invoke('save_user_info', { userInfo: text });
        out.push(performance.now() - t);
      }
      return out;`, 120000);
    // The page's clock is coarse (about 1 ms), so the mean comes from the sum.
    times.sort((a, b) => a - b);
    const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
    const mean = times.reduce((a, b) => a + b, 0) / times.length;
    console.log(`bridge round trip, 1 KB JSON, ${CALLS} calls: p50 ${at(0.5).toFixed(3)} ms, p99 ${at(0.99).toFixed(3)} ms,` +
      ` mean ${mean.toFixed(3)} ms (page clock resolution ${(times.find((t) => t > 0) || 0).toFixed(3)} ms)`);

    await settle();
    const one = [];
    console.log(`PSS, 1 window: ${(pssKiB(program.child.pid, one) / 1024).toFixed(1)} MiB (${one.join(', ')})`);
    await channel.open('bench-2', PAGE);
    await channel.open('bench-3', PAGE);
    await ready(channel, 'bench-2');
    await ready(channel, 'bench-3');
    await settle();
    const three = [];
    console.log(`PSS, 3 windows: ${(pssKiB(program.child.pid, three) / 1024).toFixed(1)} MiB (${three.join(', ')})`);
  } finally {
    await program.stop();
  }
})().catch((e) => { console.error(e); process.exit(1); });
