'use strict';
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { test } = require('node:test');
const { useProgram, openPage, until } = require('./fixture.js');

const ctx = useProgram();
const LABELS = ['proc-a', 'proc-b', 'proc-c'];

async function processes() {
  const out = {};
  for (const w of await ctx.channel.windows()) out[w.label] = w.web_process;
  return out;
}

// Every window's page is back with its bridge and answers a program command.
async function answering(label) {
  return until(async () => {
    try {
      return await ctx.channel.eval(label, `
        if (document.readyState !== 'complete' || typeof __HOST__ !== 'object') return null;
        return await __HOST__.core.invoke('get_app_version');`);
    } catch (_) {
      return null;
    }
  }, { timeoutMs: 15000, what: `${label} answering again` });
}

const alive = (pid) => { try { process.kill(pid, 0); return true; } catch (_) { return false; } };

test('the windows of the default folder share one web process; a folder of its own has another', async () => {
  for (const label of LABELS) await openPage(ctx.channel, label);
  const dir = fs.mkdtempSync(path.join(ctx.program.home, 'own-folder-'));
  await ctx.channel.open('proc-own', 'lib/licenses/DOMPurify-LICENSE.txt', { data_directory: dir });
  await answering('proc-own');

  const pids = await processes();
  assert.ok(Number.isInteger(pids['proc-a']) && pids['proc-a'] > 0, JSON.stringify(pids));
  assert.deepEqual(LABELS.map((l) => pids[l]), LABELS.map(() => pids['proc-a']));
  assert.ok(Number.isInteger(pids['proc-own']) && pids['proc-own'] > 0, JSON.stringify(pids));
  assert.notEqual(pids['proc-own'], pids['proc-a']);

  // The folder's process ends with its last window.
  await ctx.channel.eval('proc-own', '__HOST__.window.getCurrentWindow().close(); return null;').catch(() => {});
  await until(() => !alive(pids['proc-own']), { what: 'own process ended' });
});

// Voluntary sleeps, over `ms`, of the threads of `pid` that kept the name
// the process started with, its program's file name (the engine's allocator
// starts its thread unnamed, before the main thread takes its own name).
async function unnamedThreadWakes(pid, ms) {
  const name = path.basename(fs.readlinkSync(`/proc/${pid}/exe`)).slice(0, 15);
  const read = () => {
    const out = new Map();
    for (const tid of fs.readdirSync(`/proc/${pid}/task`)) {
      if (Number(tid) === pid) continue;
      try {
        if (fs.readFileSync(`/proc/${pid}/task/${tid}/comm`, 'utf8').trim() !== name) continue;
        const m = /^voluntary_ctxt_switches:\s+(\d+)/m.exec(fs.readFileSync(`/proc/${pid}/task/${tid}/status`, 'utf8'));
        out.set(tid, Number(m[1]));
      } catch (_) { /* ended */ }
    }
    return out;
  };
  const before = read();
  await new Promise((r) => setTimeout(r, ms));
  let wakes = 0;
  for (const [tid, n] of read()) wakes += n - (before.get(tid) || 0);
  return wakes;
}

test('a page that changes all the time does not wake the program ten times a second to give memory back', async () => {
  // As a clock ticking each second does, only faster.
  await ctx.channel.eval('proc-a', `window.__churn = setInterval(() => {
    document.title = String(Math.random()).repeat(40); window.__keep = new Array(2000).fill(0).map((_, i) => ({ i }));
  }, 50); return true;`);
  try {
    // The engine's own period is 100 ms: some 30 wakes in these 3 s.
    const wakes = await unnamedThreadWakes(ctx.program.child.pid, 3000);
    assert.ok(wakes <= 10, `${wakes} wakes in 3 s`);
  } finally {
    await ctx.channel.eval('proc-a', 'clearInterval(window.__churn); return true;');
  }
});

test('a killed web process takes no window with it; killed again within a minute, the error page shows', async () => {
  const before = await processes();
  const shared = before['proc-a'];
  process.kill(shared, 'SIGKILL');
  for (const label of LABELS) assert.deepEqual(await answering(label), ['1.2.20', 1002020, 'windows'], label);
  await until(() => /the web process of \d+ window\(s\) crashed: loading their pages again/.test(ctx.program.stderr()),
    { what: 'one crash line' });
  assert.equal(ctx.program.stderr().match(/the web process of/g).length, 1);
  const after = await processes();
  assert.notEqual(after['proc-a'], shared);
  assert.deepEqual(LABELS.map((l) => after[l]), LABELS.map(() => after['proc-a']));

  process.kill(after['proc-a'], 'SIGKILL');
  for (const label of LABELS) {
    const page = await until(async () => {
      try {
        return await ctx.channel.eval(label,
          "const e = document.getElementById('norlet-web-process-error'); return e && document.querySelector('a').href;");
      } catch (_) {
        return null;
      }
    }, { timeoutMs: 15000, what: `error page in ${label}` });
    // Its link goes back to the page that was shown.
    assert.equal(page, 'norlet://localhost/lib/licenses/DOMPurify-LICENSE.txt', label);
  }
  await until(() => /less than a minute ago too, showing the error page/.test(ctx.program.stderr()), { what: 'the second crash logged' });
  assert.equal(ctx.program.child.exitCode, null);
});
