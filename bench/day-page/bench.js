'use strict';
// The day widget page lives all session: push 5,000 todo_updated and 1,000
// reminder_triggered through the fake service into a running page and report
// the web processes' PSS after and before, and the refreshes and requests the
// page made per 1,000 events.
const path = require('node:path');
const root = path.join(__dirname, '..', '..');
const { startProgram, until } = require(path.join(root, 'tests', 'e2e', 'program.js'));
const { startFakeService } = require(path.join(root, 'dev', 'local-service', 'server.js'));
const { webProcessPssKiB, sleep } = require(path.join(__dirname, '..', 'pages', 'web-memory.js'));

const TODO_EVENTS = 5000;
const REMINDER_EVENTS = 1000;
const REMINDER_IDS = 20;


(async () => {
  const service = await startFakeService({ host: '127.0.0.2' });
  const program = await startProgram();
  const { channel } = program;
  const day = (js) => channel.eval('desktop-day', js);
  try {
    const user = service.state.users[0];
    const d = new Date();
    const date = `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    for (let i = 0; i < 30; i++) {
      service.state.todos.push({ id: i + 1, title: `Item ${i}`, start_time: `${date}T${String(8 + (i % 12)).padStart(2, '0')}:00:00`,
        status: 'pending', created_by_id: user.user_id });
    }
    const login = await (await fetch(`${service.url}/api/auth/login`, { method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ username: user.username, password: user.password }) })).json();
    await until(async () => (await channel.windows()).some((w) => w.label === 'desktop-day'), { timeoutMs: 20000, what: 'day widget' });
    await until(async () => { try { return await day("return typeof __HOST__ === 'object' && typeof DesktopDay === 'object'"); } catch (_) { return false; } },
      { timeoutMs: 20000, what: 'day page bridge' });
    await channel.eval('desktop-day', `await __HOST__.core.invoke('save_credentials', ${JSON.stringify({ token: login.token, serverUrl: service.url })});
      await __HOST__.core.invoke('save_user_info', { userInfo: ${JSON.stringify(JSON.stringify({ user_id: user.user_id }))} });
      location.reload(); return true`);
    await until(async () => { try { return await day("return !!(window.DesktopDay && DesktopDay.ws && DesktopDay.ws.readyState === 1)"); } catch (_) { return false; } },
      { timeoutMs: 20000, what: 'day page socket' });
    await sleep(3000);
    const before = webProcessPssKiB();
    const reqBefore = service.state.requests.length;
    const getsBefore = service.state.requests.filter((r) => r.path.startsWith('/api/todos/date/')).length;

    for (let i = 0; i < TODO_EVENTS; i++) {
      service.push('todo_updated', { id: (i % 30) + 1, title: `Item ${i % 30}` });
      if (i % 100 === 99) await sleep(20);
    }
    await sleep(2000);
    const todoReqs = service.state.requests.length - reqBefore;
    const gets = service.state.requests.filter((r) => r.path.startsWith('/api/todos/date/')).length - getsBefore;

    const reqMid = service.state.requests.length;
    for (let i = 0; i < REMINDER_EVENTS; i++) {
      const rid = 9000 + (i % REMINDER_IDS);
      service.push('reminder_triggered', { reminder: { id: rid }, todo: { id: (i % 30) + 1, title: 'Item' } }, 50000 + i);
      if (i % 100 === 99) await sleep(20);
    }
    await sleep(4000);
    const remReqs = service.state.requests.length - reqMid;
    const after = webProcessPssKiB();
    const shown = await day('return DesktopDay._shownReminderIds.size');

    console.log(`web processes PSS: before ${(before / 1024).toFixed(1)} MiB, after ${(after / 1024).toFixed(1)} MiB, ratio ${(after / before).toFixed(2)}`);
    console.log(`todo_updated: ${TODO_EVENTS} pushed in bursts of 100; day refreshes per 1,000 events: ${(gets * 1000 / TODO_EVENTS).toFixed(1)}; requests per 1,000: ${(todoReqs * 1000 / TODO_EVENTS).toFixed(1)}`);
    console.log(`reminder_triggered: ${REMINDER_EVENTS} pushed over ${REMINDER_IDS} reminders; requests per 1,000 events: ${(remReqs * 1000 / REMINDER_EVENTS).toFixed(1)}; reminders held as shown: ${shown}`);
  } finally {
    await program.stop();
    await service.close();
  }
})().catch((e) => { console.error('[bench] day page failed:', e.message); process.exitCode = 1; });
