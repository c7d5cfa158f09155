'use strict';
// The reminder popup queue, desk cards, the edit-to-do and chime popups and
// the outside-click watcher, on the real program under Xvfb.
const assert = require('node:assert/strict');
const { test } = require('node:test');
const { useProgram, channelCalls, openPage, until } = require('./fixture.js');

const ctx = useProgram();

const { invoke } = channelCalls(ctx);
const win = async (label) => (await ctx.channel.windows()).find((w) => w.label === label);
const show = (id, title = id) => invoke('caller', 'show_reminder_popup',
  { title, time: '2026-01-01 09:00', todoId: `t-${id}`, reminderId: id });
// Runs in the popup once its initialization has put the data in place.
const inPopup = (label, js) => until(async () => {
  try { return await ctx.channel.eval(label, js); } catch (_) { return undefined; }
}, { what: `script in ${label}` });

test('three shows, paging and advancing share one popup, revealed bottom-right by its page', async () => {
  await openPage(ctx.channel, 'caller');
  for (const id of ['A', 'B', 'C']) assert.equal(await show(id), null);
  assert.equal(await invoke('caller', 'navigate_reminder_popup_queue', { direction: 1 }), null);
  assert.equal(await invoke('caller', 'advance_reminder_popup_queue', { queueKey: 'reminder:B' }), null);
  const popups = (await ctx.channel.windows()).filter((w) => w.label.startsWith('reminder-queue-popup'));
  assert.equal(popups.length, 1);
  // Paged to B, which was answered: the older A moved up into its place. The
  // page's state says which item it rendered last, so no data global is raced.
  const shown = await inPopup('reminder-queue-popup',
    'const s = window.ReminderPopup && ReminderPopup.state; return s && s.queueKey === "reminder:A" && s.queueTotal === 2 ? [s.reminderId, s.queueIndex] : undefined;');
  assert.deepEqual(shown, ['A', 2]);
  // Built parked off-screen and shown there; the page's reveal places it.
  await until(async () => { const w = await win('reminder-queue-popup'); return w.visible && w.x > 0; }, { what: 'revealed popup' });
  const placed = await win('reminder-queue-popup');
  assert.deepEqual([placed.x, placed.y, placed.width, placed.height, placed.visible], [1480, 820, 420, 200, true]);
  for (const key of ['reminder:A', 'reminder:C']) await invoke('caller', 'advance_reminder_popup_queue', { queueKey: key });
  await until(async () => !(await win('reminder-queue-popup')), { what: 'popup closed', timeoutMs: 5000 });
});

test('page text reaches the popups as data and runs nothing', async () => {
  if (!(await win('caller'))) await openPage(ctx.channel, 'caller');
  const payload = '"};window.__pwned=1;//</script>\u2028<b>x';
  assert.equal(await show('inj', payload), null);
  assert.deepEqual(await inPopup('reminder-queue-popup',
    'return window.__REMINDER_DATA__ && window.__REMINDER_DATA__.reminderId === "inj" ? [window.__REMINDER_DATA__.title, typeof window.__pwned] : undefined;'),
  [payload, 'undefined']);

  assert.equal(await invoke('caller', 'show_edit_todo_popup', { todoId: 'x1', todoJson: payload }), null);
  assert.deepEqual(await inPopup('edit-todo-x1',
    'return window.__EDIT_TODO_DATA__ ? [window.__EDIT_TODO_DATA__.todo, typeof window.__pwned] : undefined;'), [null, 'undefined']);
  const todo = JSON.stringify({ id: 'x2', title: payload });
  assert.equal(await invoke('caller', 'open_reminder_card', { id: 'x2', data: todo, x: 10, y: 10 }), null);
  assert.deepEqual(await inPopup('reminder-card-x2',
    'return window.__REMINDER_CARD__ ? [window.__REMINDER_CARD__.data.title, typeof window.__pwned] : undefined;'), [payload, 'undefined']);
  await invoke('caller', 'close_reminder_card', { id: 'x2' });
});

test('a reused edit popup shows the latest data after its reload', async () => {
  const open = (title) => invoke('caller', 'show_edit_todo_popup', { todoId: 'r1', todoJson: JSON.stringify({ id: 'r1', title }) });
  assert.equal(await open('first'), null);
  await inPopup('edit-todo-r1', 'return window.__EDIT_TODO_DATA__ ? window.__EDIT_TODO_DATA__.todo.title : undefined;');
  await ctx.channel.eval('edit-todo-r1', 'window.__marker = 1; return true;');
  assert.equal(await open('second'), null);
  // After the reload the marker is gone and the initialization gave the second call's data.
  assert.equal(await inPopup('edit-todo-r1',
    'return window.__marker === undefined && window.__EDIT_TODO_DATA__ ? window.__EDIT_TODO_DATA__.todo.title : undefined;'), 'second');
  assert.equal(await invoke('caller', 'close_edit_todo_popups'), null);
});

test('cards stack under each other and the chime card takes its layout size', async () => {
  for (const id of ['c1', 'c2']) assert.equal(await invoke('caller', 'open_reminder_card', { id, data: '{}', x: -1, y: -1 }), null);
  const first = await win('reminder-card-c1');
  const second = await win('reminder-card-c2');
  assert.deepEqual([first.x, first.y], [817, 80]);
  assert.deepEqual([second.x, second.y], [817, first.y + first.height + 16]);

  assert.equal(await invoke('caller', 'show_chime_popup', { time: '10:00', sub: '1月1日 周四', style: 'capsule-lines' }), null);
  const chime = await win('chime-popup');
  assert.deepEqual([chime.x, chime.y, chime.width, chime.height], [1652, 936, 248, 84]);
  assert.match(chime.url, /chime-popup\.html\?time=10%3A00&sub=.+&style=capsule-lines$/);
  assert.equal(await invoke('caller', 'close_chime_popup'), null);
});

test('a held press outside the day widget closes the notify centre once', async () => {
  // The setup step may already have built the day widget; use it then.
  if (!(await win('desktop-day'))) await openPage(ctx.channel, 'desktop-day');
  await ctx.channel.eval('caller', `window.__outside = 0;
    await __HOST__.event.listen('notify-center-outside-click', () => { window.__outside += 1; }); return true;`);
  assert.equal(await invoke('desktop-day', 'set_notify_center_escape_active', { active: true }), null);
  const day = await win('desktop-day');
  // Inside first: nothing.
  await ctx.channel.press(day.x + 5, day.y + 5);
  await new Promise((r) => setTimeout(r, 150));
  await ctx.channel.release(day.x + 5, day.y + 5);
  // Up long enough for a poll to see it, so the next press is a fresh one.
  await new Promise((r) => setTimeout(r, 150));
  await ctx.channel.press(day.x + day.width + 50, day.y + 5, 'right');
  await until(() => ctx.channel.eval('caller', 'return window.__outside === 1;'), { what: 'outside-click event' });
  await ctx.channel.release(day.x + day.width + 50, day.y + 5, 'right');
  await new Promise((r) => setTimeout(r, 150));
  assert.equal(await ctx.channel.eval('caller', 'return window.__outside;'), 1);
  assert.equal(await invoke('desktop-day', 'set_notify_center_escape_active', { active: false }), null);
});
