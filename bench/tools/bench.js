'use strict';
// The page-side probe's worker in the real web view against probe_import_file
// on the same 10 MiB CSV (10,000 rows) and 10 MiB JSON; figures as ratios.
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startProgram, until } = require(path.join(__dirname, '..', '..', 'tests', 'e2e', 'program.js'));

const LIMIT = 10 * 1024 * 1024;
const RUNS = 3;

// Builds one input of just under the size limit; its source also runs in the page.
function makeInput(kind, limit) {
  const rows = 10000;
  if (kind === 'csv') {
    const head = 'title,notes,due,status\n';
    const per = Math.floor((limit - head.length) / rows);
    let out = head;
    for (let i = 0; i < rows; i++) {
      const base = `Task ${i},,2026-01-${String(1 + (i % 28)).padStart(2, '0')},pending\n`;
      const pad = 'n'.repeat(Math.max(0, per - base.length));
      out += `Task ${i},${pad},2026-01-${String(1 + (i % 28)).padStart(2, '0')},pending\n`;
    }
    return out;
  }
  const per = Math.floor((limit - 2) / rows) - 1;
  const items = [];
  for (let i = 0; i < rows; i++) {
    const base = JSON.stringify({ title: `Task ${i}`, notes: '', date: '2026-02-01' });
    items.push(JSON.stringify({ title: `Task ${i}`, notes: 'n'.repeat(Math.max(0, per - base.length)), date: '2026-02-01' }));
  }
  return `[${items.join(',')}]`;
}

const median = (xs) => xs.slice().sort((a, b) => a - b)[Math.floor(xs.length / 2)];

(async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'norlet-tools-bench-'));
  const program = await startProgram();
  const { channel } = program;
  try {
    await channel.open('bench', 'tools-standalone.html');
    await until(async () => {
      try { return await channel.eval('bench', 'return !!(window.ToolsApp && ToolsApp.importController)'); } catch (_) { return false; }
    }, { timeoutMs: 20000, what: 'tools page' });
    for (const kind of ['csv', 'json']) {
      const text = makeInput(kind, LIMIT);
      const file = path.join(dir, `bench.${kind}`);
      fs.writeFileSync(file, text);
      const size = fs.statSync(file).size;
      const native = [];
      const page = [];
      for (let r = 0; r < RUNS; r++) {
        await channel.pick([file]);
        const n = await channel.eval('bench', `
          const t0 = performance.now();
          const res = await __HOST__.core.invoke('probe_import_file', { input: { kind: 'file-or-directory', source_hint: null } });
          return { ms: performance.now() - t0, records: res.total_records };`, 120000);
        native.push(n.ms);
        const w = await channel.eval('bench', `
          const make = ${makeInput.toString()};
          const bytes = new TextEncoder().encode(make(${JSON.stringify(kind)}, ${LIMIT}));
          const t0 = performance.now();
          const worker = new Worker('js/tools/import-worker.js');
          const got = await new Promise((resolve) => {
            worker.onmessage = (e) => resolve(e.data);
            worker.onerror = (e) => resolve({ ok: false, error: { code: String(e.message) } });
            worker.postMessage({ name: 'bench.${kind}', size: bytes.length, buffer: bytes.buffer }, [bytes.buffer]);
          });
          const ms = performance.now() - t0;
          worker.terminate();
          return { ms, ok: got.ok, records: got.ok ? got.value.total_records : got.error.code };`, 120000);
        if (!w.ok || w.records !== n.records) throw new Error(`${kind}: worker ${JSON.stringify(w)} against native ${n.records}`);
        page.push(w.ms);
      }
      const nm = median(native);
      const pm = median(page);
      console.log(`${kind} ${(size / 1048576).toFixed(2)} MiB, 10000 records: native probe ${nm.toFixed(0)} ms, ` +
        `page worker ${pm.toFixed(0)} ms, worker/native ${(pm / nm).toFixed(2)}x, ` +
        `worker at ${((pm / 30000) * 100).toFixed(1)} % of its 30 s limit (median of ${RUNS})`);
    }
  } finally {
    await program.stop();
    fs.rmSync(dir, { recursive: true, force: true });
  }
})().catch((e) => { console.error(e); process.exit(1); });
