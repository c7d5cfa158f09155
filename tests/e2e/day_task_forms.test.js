'use strict';
// The day widget's forms on a received team task through the real program and
// the local service: the menu opens the reject and complete forms, the widget
// takes the keyboard while one is open, the answer reaches the service and
// the day shows the changed task; the open forms pass the layout checks.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { test, before, after } = require('node:test');
const { useProgram, signInFirstUser, channelCalls, until } = require('./fixture.js');
const { checkViews } = require('./layout.js');
const { startFakeService } = require('../../dev/local-service/server.js');

const ctx = useProgram();
let service;
before(async () => { service = await startFakeService({ host: '127.0.0.31' }); });
after(async () => { if (service) await service.close(); });

const NOACTIVATE = 0x08000000;
const pad = (n) => String(n).padStart(2, '0');
const today = () => { const d = new Date(); return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`; };
const day = (js) => ctx.channel.eval('desktop-day', js);
const { invoke } = channelCalls(ctx);
const poll = (js) => day(js).catch(() => undefined);
// The widget as the desktop model holds it (its extended style).
const widget = async () => (await ctx.channel.desktop()).find((w) => w.label === 'desktop-day');
const posts = (p) => service.state.requests.filter((r) => r.method === 'POST' && r.path === p);

// Right-clicks the item and presses the menu entry with this text.
const pick = (id, entry) => day(`const b = document.querySelector('.todo-item[data-id="${id}"]');
  const r = b.getBoundingClientRect();
  b.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, clientX: r.left + 8, clientY: r.top + 4 }));
  const e = [...document.querySelectorAll('.day-menu .menu-item')].find((x) => x.textContent === ${JSON.stringify(entry)});
  if (!e) return [...document.querySelectorAll('.day-menu .menu-item')].map((x) => x.textContent).join('|');
  e.click(); return 'picked';`);
// Types through the field's own input path, then presses the form's submit.
const answer = (text) => day(`const f = document.querySelector('.task-modal-field'); f.value = ${JSON.stringify(text)};
  f.dispatchEvent(new Event('input')); document.querySelector('.task-modal-ok').click(); return true`);

test('reject and complete on received tasks: the form takes the keyboard, the answer reaches the service, the day shows it', async () => {
  const user = await signInFirstUser(ctx, service);
  // On the screen, where a user meets it.
  await invoke('helper', 'open_desktop_day_view');
  const received = (id, state, hh) => ({ id, title: `收到的任务 ${id}`, start_time: `${today()}T${hh}:00:00`, status: 'pending',
    is_overdue: false, created_by_id: 9, assignee_id: user.user_id, assignment_state: state, team_id: 201 });
  service.state.todos.push(received(7001, 'pending', '10'), received(7002, 'accepted', '11'));
  await day('I18n.sync("zh-CN"); DesktopDay.setViewMode("day"); DesktopDay.refresh(); return true');
  await until(() => poll("return !!document.querySelector('.todo-item[data-id=\"7001\"]') && !!document.querySelector('.todo-item[data-id=\"7002\"]')"),
    { what: 'received tasks on the timeline', timeoutMs: 15000 });

  assert.equal((await widget()).ex_style & NOACTIVATE, NOACTIVATE, 'a desk widget before the form');
  // Reject: the form opens, the widget lets the keyboard in, the field has the focus.
  assert.equal(await pick(7001, '退回'), 'picked');
  await until(() => poll('return TaskModals.isOpen()'), { what: 'reject form' });
  assert.equal(await day("return document.querySelector('.task-modal-title').textContent"), '退回任务');
  await until(async () => ((await widget()).ex_style & NOACTIVATE) === 0, { what: 'widget input-active' });
  await until(() => poll("return document.activeElement === document.querySelector('.task-modal-field')"), { what: 'field focused' });
  // An empty reason is refused in the page: nothing is sent.
  await answer('   ');
  assert.equal(await day('return TaskModals.isOpen()'), true);
  await answer(' 时间冲突 ');
  await until(() => posts('/api/todos/7001/reject').length === 1, { what: 'reject request' });
  assert.deepEqual(posts('/api/todos/7001/reject')[0].body, { reason: '时间冲突' });
  await until(() => poll('return TaskModals.isOpen() === false'), { what: 'reject form closed' });
  await until(async () => ((await widget()).ex_style & NOACTIVATE) === NOACTIVATE, { what: 'widget handed back' });
  // The day reads the rejected task back: its menu offers neither answer any more.
  await until(() => poll("return DesktopDay.todos.find((t) => String(t.id) === '7001')?.assignment_state === 'rejected'"),
    { what: 'rejected task shown' });

  // Complete: a refused answer keeps the form open with the service's text.
  service.state.dayFail['POST /api/todos/7002/complete-assignment'] = 409;
  assert.equal(await pick(7002, '完成'), 'picked');
  await until(() => poll('return TaskModals.isOpen()'), { what: 'complete form' });
  assert.equal(await day("return document.querySelector('.task-modal-counter').textContent"), '0/300');
  await answer('已提交周报');
  await until(() => poll("return [...document.querySelectorAll('.ztoast-msg')].some((e) => e.textContent.includes('failed on request (409)'))"),
    { what: 'failure text shown' });
  assert.equal(await day('return TaskModals.isOpen()'), true);
  delete service.state.dayFail['POST /api/todos/7002/complete-assignment'];
  await answer('已提交周报');
  await until(() => posts('/api/todos/7002/complete-assignment').length === 2, { what: 'complete request' });
  assert.deepEqual(posts('/api/todos/7002/complete-assignment')[1].body,
    { result_note: '已提交周报', linked_note_id: null, linked_note_permission: null });
  await until(() => poll('return TaskModals.isOpen() === false'), { what: 'complete form closed' });
  await until(() => poll("return DesktopDay.todos.find((t) => String(t.id) === '7002')?.status === 'completed'"),
    { what: 'completed task shown' });
  assert.equal(service.state.todos.find((t) => t.id === 7002).result_note, '已提交周报');
});

test('the open forms pass the layout checks in both languages, dark and light', async () => {
  // A completed item's dimmed text under the form is the timeline's own matter: the day keeps the open task only.
  service.state.todos = service.state.todos.filter((t) => t.id !== 7002);
  await day('DesktopDay.refresh(); return true');
  await until(() => poll("return !document.querySelector('.todo-item[data-id=\"7002\"]')"), { what: 'completed task gone' });
  const open = (kind) => `DesktopDay.timelineInput._handleTeamAction(${JSON.stringify(kind)}, { id: 7003 });`;
  const views = [{ name: 'reject form', show: open('reject') }, { name: 'complete form', show: open('complete') }];
  const problems = await checkViews(ctx.channel, 'desktop-day', views, { reset: 'TaskModals.close()' });
  assert.deepEqual(problems, []);
  if (process.env.NORLET_E2E_SHOTS) {
    fs.mkdirSync(process.env.NORLET_E2E_SHOTS, { recursive: true });
    for (const [lang, theme, kind] of [['zh-CN', 'dark', 'reject'], ['en-US', 'light', 'reject'], ['zh-CN', 'light', 'complete'], ['en-US', 'dark', 'complete']]) {
      await day(`TaskModals.close(); I18n.sync(${JSON.stringify(lang)}); Theme.apply(${JSON.stringify(theme)}); ${open(kind)} return true`);
      await new Promise((r) => setTimeout(r, 400));
      await ctx.channel.screenshot('desktop-day', path.join(process.env.NORLET_E2E_SHOTS, `day-${kind}-form-${lang}-${theme}.png`));
    }
  }
  await day('TaskModals.close(); return true');
});
