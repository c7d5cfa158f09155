'use strict';
// The day widget page lives all session: push 5,000 todo_updated and 1,000
// reminder_triggered through the fake service into a running page and report
// the web processes' PSS after and before, and the refreshes and requests the
// page made per 1,000 events.
const path = require('node:path');
const root = path.join(__dirname, '..', '..');
const { startProgram } = require(path.join(root, 'tests', 'e2e', 'program.js'));
const { startFakeService } = require(path.join(root, 'dev', 'local-service', 'server.js'));
const { webProcessPssKiB, sleep } = require(path.join(__dirname, '..', 'pages', 'web-memory.js'));
const { signInDayPage, todayText } = require('./sign-in.js');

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
    const date = todayText();
    for (let i = 0; i < 30; i++) {
      service.state.todos.push({ id: i + 1, title: `Item ${i}`, start_time: `${date}T${String(8 + (i % 12)).padStart(2, '0')}:00:00`,
        status: 'pending', created_by_id: user.user_id });
    }
    await signInDayPage(channel, service, user);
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
