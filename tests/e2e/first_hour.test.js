'use strict';
// A newcomer's first hour against the local service as `make run` starts it
// (seeded, its data in a file, sending the notices of the user's own
// to-dos): a to-do made with a reminder two minutes ahead pops up; a habit
// check-in reads the same count in the workbench and today focus; after the
// service restarts from its file both are still there.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test, before, after } = require('node:test');
const { useProgram, channelCalls, signInFirstUser, until } = require('./fixture.js');
const { checkViews, pageReady } = require('./layout.js');
const { startFakeService } = require('../../dev/local-service/server.js');

const ctx = useProgram();
const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'norlet-first-hour-'));
const dataFile = path.join(dir, 'local-service', 'data.json');
const HOST = '127.0.0.5';
let service;
let port = 0;
const startService = async () => {
  service = await startFakeService({ host: HOST, port, seed: true, dataFile, notices: true });
  port = Number(new URL(service.url).port);
};
before(startService);
after(async () => {
  if (service) await service.close();
  fs.rmSync(dir, { recursive: true, force: true });
});

const POPUP = 'reminder-queue-popup';
const TITLE = '给小王回电话';
const { invoke, labels } = channelCalls(ctx);
const inPage = (label, js, what, timeoutMs = 15000) => until(async () => {
  try { return await ctx.channel.eval(label, js); } catch (_) { return undefined; }
}, { what, timeoutMs });
const pad = (n) => String(n).padStart(2, '0');
const local = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}:00`;

let todoId;

test('a to-do made with a reminder two minutes ahead pops up at its time', async () => {
  await signInFirstUser(ctx, service);
  // The reminder falls on the next whole minute at least two minutes ahead.
  const start = new Date(Date.now() + 2 * 60000);
  start.setSeconds(0, 0);
  const made = await ctx.channel.eval('desktop-day', `return await API.createTodo({ title: ${JSON.stringify(TITLE)},
    start_time: ${JSON.stringify(local(start))}, remind_before: 0, priority: 0 });`);
  todoId = made.id;
  assert.equal(typeof todoId, 'number');
  // Dismiss the seeded reminder when it shows, so the new one is the one on the card.
  const shownTitle = `const s = window.ReminderPopup && ReminderPopup.state; const t = document.querySelector('.rp-title');
    return s && t ? t.textContent : undefined;`;
  const seen = await until(async () => {
    if (!(await labels()).includes(POPUP)) return undefined;
    const title = await ctx.channel.eval(POPUP, shownTitle).catch(() => undefined);
    if (title && title !== TITLE) {
      await ctx.channel.eval(POPUP, "[...document.querySelectorAll('#card button')].find((b) => b.textContent === '我知道啦')?.click(); return null;")
        .catch(() => null);
      return undefined;
    }
    return title;
  }, { what: 'the reminder of the new to-do', timeoutMs: 200000, everyMs: 500 });
  assert.equal(seen, TITLE);
  assert.ok(Date.now() >= start.getTime() - 1000, 'not before its time');

  const problems = await checkViews(ctx.channel, POPUP, [{ name: 'the user\'s own reminder', show: 'null' }]);
  assert.deepEqual(problems, []);
  // Pictures to look at, when asked for.
  if (process.env.NORLET_E2E_SHOTS) {
    fs.mkdirSync(process.env.NORLET_E2E_SHOTS, { recursive: true });
    for (const [lang, theme] of [['zh-CN', 'dark'], ['zh-CN', 'light'], ['en-US', 'dark'], ['en-US', 'light']]) {
      await ctx.channel.eval(POPUP, `I18n.sync(${JSON.stringify(lang)}); Theme.apply(${JSON.stringify(theme)});
        await new Promise((r) => setTimeout(r, 300)); return null;`);
      await ctx.channel.screenshot(POPUP, path.join(process.env.NORLET_E2E_SHOTS, `reminder-${lang}-${theme}.png`));
    }
  }
});

const shot = async (label, name) => {
  if (!process.env.NORLET_E2E_SHOTS) return;
  fs.mkdirSync(process.env.NORLET_E2E_SHOTS, { recursive: true });
  await ctx.channel.screenshot(label, path.join(process.env.NORLET_E2E_SHOTS, `${name}.png`));
};
const readCounts = async (name) => {
  assert.equal(await invoke('helper', 'open_habit_workbench', { sourceView: 'desktop-day' }), null);
  await pageReady(ctx.channel, 'habit-workbench', 'HabitWorkbench');
  const workbench = await inPage('habit-workbench',
    "await HabitWorkbench.load?.(); const c = document.querySelector('#hw-hero .hw-count'); return c && c.firstChild ? c.firstChild.textContent.trim() : undefined",
    'workbench count');
  if (name) await shot('habit-workbench', `workbench-${name}`);
  assert.equal(await invoke('helper', 'open_today_focus'), null);
  await pageReady(ctx.channel, 'today-focus', 'Home');
  const focus = await inPage('today-focus',
    "const v = document.querySelector('.tf-metric[data-kind=\"habit\"] .tf-metric-value'); return v ? v.textContent : undefined", 'today focus count');
  if (name) {
    await ctx.channel.eval('today-focus', "document.querySelector('.tf-metric[data-kind=\"habit\"]').click(); await new Promise((r) => setTimeout(r, 300)); return null");
    await shot('today-focus', `today-focus-${name}`);
  }
  await invoke('helper', 'close_today_focus_window');
  return { workbench, focus };
};

test('a habit check-in reads the same count in the workbench and today focus', async () => {
  await readCounts();
  await inPage('habit-workbench', "return document.querySelector('[data-checkin=\"502\"]') ? true : undefined", 'the reading habit');
  await ctx.channel.eval('habit-workbench', "await HabitWorkbench.openCheckinModal('502'); return null");
  await inPage('habit-workbench', "return document.getElementById('hw-save') ? true : undefined", 'check-in card');
  await ctx.channel.eval('habit-workbench', "document.getElementById('hw-save').click(); return true;");
  await until(async () => service.state.checkins.some((c) => c.habit_id === '502'), { what: 'check-in sent' });
  await until(async () => !(await labels()).includes('habit-workbench') || undefined, { what: 'card closed', timeoutMs: 3000 }).catch(() => null);
  const counts = await readCounts('checked-in');
  assert.equal(counts.workbench, counts.focus, JSON.stringify(counts));
  // Today is a day of the byday habit or not: two of three, or one of two, are done.
  const due = service.state.habits.length - (['MO', 'WE', 'FR'].includes(['SU', 'MO', 'TU', 'WE', 'TH', 'FR', 'SA'][new Date().getDay()]) ? 0 : 1);
  assert.equal(counts.workbench, `${due - 1}/${due}`);
  await invoke('helper', 'close_habit_workbench');
});

test('after the service restarts from its file, the to-do and the check-in are there and the session holds', async () => {
  await service.close();
  service = null;
  await startService();
  // The day page reconnects with the session it had.
  // Shown as a block, or counted in its hour's overflow chip: the seed's habits
  // remind at 09:00, so a to-do made in that hour can be the fourth of it.
  const shown = await inPage('desktop-day', `await DesktopDay.refresh();
    const all = [...document.querySelectorAll('.todo-item')].map((e) => e.textContent).join('\\n');
    const held = DesktopDay.todos.some((t) => t.title === ${JSON.stringify(TITLE)});
    return held && (all.includes(${JSON.stringify(TITLE)}) || document.querySelector('.overflow-chip')) ? true : undefined`,
  'the to-do on the day widget after the restart', 30000);
  assert.equal(shown, true);
  assert.ok(service.state.todos.some((t) => t.id === todoId));
  const counts = await readCounts();
  assert.equal(counts.workbench, counts.focus, JSON.stringify(counts));
  assert.ok(service.state.habitLogs.some((l) => String(l.habit_id) === '502'), 'the check-in was kept');
  assert.doesNotMatch(ctx.program.stderr(), /登录已失效|Not Found/);
  await invoke('helper', 'close_habit_workbench');
});
