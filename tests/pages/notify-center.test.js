'use strict';
// The notify centre panel of the day widget page.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startedPage, advance, flush } = require('./day-fixture');

const ITEMS = [
  { kind: 'habit', ref_id: 'h1', notification_id: '', title: '喝水', counts_badge: true },
  { kind: 'todo_due', ref_id: 11, notification_id: 'n2', title: '交报告', is_overdue: false, deadline: null, counts_badge: true },
  { kind: 'task_assigned', ref_id: 12, notification_id: 'n3', title: '评审', from_user_display: '王五', counts_badge: true },
  { kind: 'note_reminder', ref_id: 13, notification_id: '', title: '读书笔记', is_overdue: true, counts_badge: false },
  { kind: 'todo_due', ref_id: 14, notification_id: 'n5', title: '续费', is_overdue: true, counts_badge: true },
  { kind: 'task_assigned', ref_id: 15, notification_id: 'n6', title: '上线', from_user_display: '', counts_badge: true },
];

async function centre({ items = ITEMS, badge = 5, readStatus = 200 } = {}) {
  const state = { items, badge };
  const page = await startedPage({ routes: {
    'GET /api/me/pending-center': () => [200, { badge_total: state.badge, items: state.items }],
    'POST /api/me/notify-center/clear': () => [200, { ok: true }],
    'POST /api/me/notify-center/read': () => [readStatus, {}],
    'GET /api/todos/11': () => [200, { id: 11, title: '交报告', status: 'pending' }],
    'GET /api/todos/12': () => [200, { id: 12, title: '评审', status: 'pending' }],
  } });
  await flush(10);
  return Object.assign(page, { state, NC: page.win.NotifyCenter, bell: page.doc.getElementById('notifyBell'), badgeEl: page.doc.getElementById('notifyBadge') });
}

const rows = (page) => [...page.doc.querySelectorAll('.np-row')].map((r) => [
  r.querySelector('.np-icon').textContent, r.querySelector('.np-row-title').textContent,
  r.querySelector('.np-chip').textContent, r.querySelector('.np-chip').className.replace('np-chip ', ''), r.querySelector('.np-meta').textContent]);

test('rows come in groups with their icon, chip and meta line; the badge shows the count', async () => {
  const page = await centre();
  assert.equal(page.badgeEl.textContent, '5');
  assert.ok(page.bell.classList.contains('has-notify'));
  page.bell.click();
  await flush(10);
  assert.deepEqual(page.cmds(['set_notify_center_escape_active']), ['set_notify_center_escape_active']);
  assert.equal(page.calls(['set_notify_center_escape_active'])[0].args.active, true);
  assert.equal(page.doc.querySelector('.np-title').textContent, '待处理');
  assert.equal(page.doc.querySelector('.np-count').textContent, '6');
  assert.deepEqual(rows(page), [
    ['📋', '评审', '等你接受', 'np-chip-task', '王五 派给你'],
    ['📋', '上线', '等你接受', 'np-chip-task', '有人派给你'],
    ['📝', '读书笔记', '笔记提醒', 'np-chip-od', ''],
    ['⏰', '续费', '已过期', 'np-chip-od', ''],
    ['⏰', '交报告', '待办提醒', 'np-chip-due', ''],
    ['🔥', '喝水', '该打卡', 'np-chip-habit', '今天还没打卡'],
  ]);
  const NC = page.NC;
  const now = new Date(2026, 11, 16, 12, 0);
  assert.equal(NC.metaOf({ kind: 'todo_due', deadline: new Date(2026, 11, 16, 9, 5).toISOString() }, now), '原定 今天 09:05');
  assert.equal(NC.metaOf({ kind: 'task_assigned', from_user_display: 'Li', deadline: new Date(2026, 11, 18, 17, 30).toISOString() }, now),
    'Li 派给你 · 原定 12/18 17:30');
});

test('badge bounds: above 99 shows 99+, zero hides it and the highlight; an empty panel shows its empty state', async () => {
  const page = await centre({ badge: 120 });
  assert.equal(page.badgeEl.textContent, '99+');
  page.state.badge = 0;
  page.state.items = [];
  await page.NC.refresh();
  assert.equal(page.badgeEl.hidden, true);
  assert.equal(page.bell.classList.contains('has-notify'), false);
  page.NC.open();
  await flush(10);
  assert.equal(page.doc.querySelector('.np-empty').textContent, '没有待处理提醒新的提醒会出现在这里');
  assert.equal(page.doc.querySelector('.np-list'), null);
  assert.equal(page.doc.querySelector('.np-clear').hidden, true);
});

test('clearing empties at once even when the service is unreachable; the next reload brings entries back', async () => {
  const page = await centre();
  page.NC.open();
  await flush(10);
  page.svc.fail.add('POST /api/me/notify-center/clear');
  page.doc.querySelector('.np-clear').click();
  assert.equal(page.doc.querySelectorAll('.np-row').length, 0);
  assert.equal(page.badgeEl.hidden, true);
  await flush(10);
  assert.deepEqual(page.toasts.at(-1), ['success', '已清空当前提醒']);
  await advance(page, 60000, 5000);
  assert.equal(page.doc.querySelectorAll('.np-row').length, 6);
});

test('a row click removes it, recounts, marks it read when it has an id, opens its target and tidies up the other windows', async () => {
  const page = await centre();
  page.NC.open();
  await flush(10);
  const click = async (title) => {
    [...page.doc.querySelectorAll('.np-row')].find((r) => r.textContent.includes(title)).click();
    await flush(10);
  };
  await click('评审');
  assert.equal(page.doc.querySelectorAll('.np-row').length, 5);
  assert.equal(page.badgeEl.textContent, '4', 'entries that count for the badge');
  assert.deepEqual(page.svc.requests.filter((r) => r.path === '/api/me/notify-center/read').map((r) => r.body.notification_id), ['n3']);
  const popup = page.calls(['show_edit_todo_popup']).at(-1).args;
  const json = JSON.parse(popup.todoJson);
  assert.deepEqual([popup.todoId, popup.replaceExisting, json._entry, json._open_source, json._open_mode], ['12', true, 'notifyCenterTaskAssigned', 'dayView', 'detail']);
  assert.equal(page.NC.isOpen(), true, 'the panel stays open');
  await advance(page, 150, 50);
  assert.deepEqual(page.cmds(['close_note_editor', 'close_edit_todo_popups', 'close_team_task_detail']), ['close_note_editor', 'close_team_task_detail']);

  await click('读书笔记');
  assert.equal(page.svc.requests.filter((r) => r.path === '/api/me/notify-center/read').length, 1, 'no id, no read mark');
  assert.deepEqual(page.cmds(['open_note_editor']), ['open_note_editor']);
  await advance(page, 150, 50);
  assert.deepEqual(page.cmds(['close_note_editor', 'close_edit_todo_popups', 'close_team_task_detail']).slice(2),
    ['close_edit_todo_popups', 'close_team_task_detail']);

  const opened = [];
  page.win.HabitPanel = { openCheckinFor: (id) => opened.push(id), closeCheckinModal: () => opened.push('closed') };
  await click('喝水');
  assert.deepEqual(opened, ['h1']);
});

test('a failed read mark reloads 400 ms later; Escape, the native events and an outside press close the panel', async () => {
  const page = await centre({ readStatus: 500 });
  page.NC.open();
  await flush(10);
  const loads = () => page.svc.paths('GET').filter((p) => p === '/api/me/pending-center').length;
  const before = loads();
  [...page.doc.querySelectorAll('.np-row')].find((r) => r.textContent.includes('续费')).click();
  await flush(10);
  await advance(page, 350, 50);
  assert.equal(loads(), before);
  await advance(page, 100, 50);
  assert.equal(loads(), before + 1);
  assert.equal(page.doc.querySelectorAll('.np-row').length, 6, 'the reload brought it back');

  const closers = [
    () => page.doc.dispatchEvent(new page.win.KeyboardEvent('keydown', { key: 'Escape', bubbles: true })),
    () => page.bus.deliver('notify-center-escape', null),
    () => page.bus.deliver('notify-center-outside-click', null),
    () => page.doc.getElementById('timelineScroll').dispatchEvent(new page.win.MouseEvent('pointerdown', { bubbles: true })),
    () => page.win.dispatchEvent(new page.win.Event('blur')),
  ];
  for (const close of closers) {
    page.NC.open();
    await flush(5);
    close();
    assert.equal(page.NC.isOpen(), false, String(close));
    await advance(page, 200, 50);
    assert.equal(page.doc.getElementById('notifyPanel').hidden, true);
  }
  const watch = page.calls(['set_notify_center_escape_active']).map((c) => c.args.active);
  assert.deepEqual(watch.slice(-2), [true, false]);
});

test('the Escape that closes the panel leaves the timeline selection; the next one clears it', async () => {
  const page = await centre();
  const D = page.win.DesktopDay;
  D.selectedTodoIds = new Set(['11']);
  page.NC.open();
  await flush(5);
  const esc = () => page.doc.body.dispatchEvent(new page.win.KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  esc();
  assert.equal(page.NC.isOpen(), false);
  assert.deepEqual([...D.selectedTodoIds], ['11']);
  esc();
  assert.deepEqual([...D.selectedTodoIds], []);
});
