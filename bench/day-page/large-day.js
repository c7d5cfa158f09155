'use strict';
// A day of 45,000 items (under the page's answer bound) loaded into the day
// widget: the web processes' PSS growth (peak during the load and settled)
// and the page's longest freeze, seen as the largest late tick of a 50 ms
// timer in the page. NORLET_BINARY picks the program to measure.
const path = require('node:path');
const root = path.join(__dirname, '..', '..');
const { startProgram } = require(path.join(root, 'tests', 'e2e', 'program.js'));
const { startFakeService } = require(path.join(root, 'dev', 'local-service', 'server.js'));
const { webProcessPssKiB, sleep } = require(path.join(__dirname, '..', 'pages', 'web-memory.js'));
const { signInDayPage, todayText } = require('./sign-in.js');

const ITEMS = Number(process.env.DAY_ITEMS || 45000);
const TITLE = 'x'.repeat(Number(process.env.TITLE_CHARS || 120));

(async () => {
  const service = await startFakeService({ host: '127.0.0.2' });
  const program = await startProgram();
  const { channel } = program;
  const day = (js) => channel.eval('desktop-day', js);
  try {
    const user = service.state.users[0];
    const date = todayText();
    const login = await signInDayPage(channel, service, user, { timeoutMs: 30000 });
    await sleep(3000);

    for (let i = 0; i < ITEMS; i++) {
      service.state.todos.push({ id: 100000 + i, title: `${TITLE} ${i}`, start_time: `${date}T${String(i % 24).padStart(2, '0')}:${String(i % 60).padStart(2, '0')}:00`,
        status: 'pending', created_by_id: user.user_id });
    }
    const bytes = (await (await fetch(`${service.url}/api/todos/date/${date}?include_undated=1`, { headers: { Authorization: `Bearer ${login.token}` } })).arrayBuffer()).byteLength;
    const before = webProcessPssKiB(program.child.pid);
    await day(`window.__gap = 0; let last = performance.now();
      window.__ticker = setInterval(() => { const n = performance.now(); window.__gap = Math.max(window.__gap, n - last - 50); last = n; }, 50);
      setTimeout(() => DesktopDay.refresh(), 0); return true`);
    let peak = before;
    const t0 = Date.now();
    let loaded = false;
    while (Date.now() - t0 < 120000) {
      peak = Math.max(peak, webProcessPssKiB(program.child.pid));
      // A build that keeps part of a huge day counts the whole in its summary.
      try { loaded = await day(`return (DesktopDay._daySummary ? DesktopDay._daySummary.total : DesktopDay.todos.length) >= ${ITEMS}`); } catch (_) { loaded = false; }
      if (loaded) break;
      await sleep(200);
    }
    const loadMs = Date.now() - t0;
    for (let i = 0; i < 25; i++) { peak = Math.max(peak, webProcessPssKiB(program.child.pid)); await sleep(200); }
    const after = webProcessPssKiB(program.child.pid);
    const gap = await day('clearInterval(window.__ticker); return Math.round(window.__gap)');
    const drawn = await day("return document.querySelectorAll('#timeline .todo-item').length");
    console.log(`day of ${ITEMS} items, answer ${(bytes / 1048576).toFixed(1)} MiB; loaded=${loaded} in ${loadMs} ms; blocks drawn ${drawn}`);
    console.log(`web processes PSS: before ${(before / 1024).toFixed(0)} MiB, peak ${(peak / 1024).toFixed(0)} MiB (+${((peak - before) / 1024).toFixed(0)}), settled ${(after / 1024).toFixed(0)} MiB (+${((after - before) / 1024).toFixed(0)})`);
    console.log(`longest freeze of the day page: ${gap} ms`);
  } finally {
    await program.stop();
    await service.close();
  }
})().catch((e) => { console.error('[bench] large day failed:', e.message); process.exitCode = 1; });
