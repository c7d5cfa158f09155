'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startedPage, advance, flush } = require('./day-fixture');

const plain = (v) => JSON.parse(JSON.stringify(v));
const ANNIV = 'anniv_desktop_cards_v1:1';
const NOTE = 'note_desktop_icons_v1:1';
const REM = 'reminder_desktop_cards_v1:1';
const stored = (page, key) => JSON.parse(page.win.localStorage.getItem(key) || 'null');
const anniv = (id, extra = {}) => Object.assign({ id, title: `A${id}`, days_left: 3, recurrence: 'yearly', template: 'ring' }, extra);

test('card lists are per user: none without a user id, unparsable storage reads empty', async () => {
  const page = await startedPage({ user: false, storage: { anniv_desktop_cards_v1: '[{"id":1}]' } });
  assert.deepEqual(plain(page.D._readCards('anniv_desktop_cards_v1')), []);
  await page.D._annivToggleDesktop(anniv(2));
  assert.equal(page.win.localStorage.getItem('anniv_desktop_cards_v1:undefined'), null);
  assert.deepEqual(Object.keys(page.win.localStorage).filter((k) => k.startsWith('anniv_desktop_cards_v1:')), []);

  const other = await startedPage({ storage: { [ANNIV]: '{not json', [NOTE]: '"text"' } });
  assert.deepEqual(plain(other.D._readCards('anniv_desktop_cards_v1')), []);
  assert.deepEqual(plain(other.D._readCards('note_desktop_icons_v1')), []);
  // A list left under the global key moves to the user's key.
  const moved = await startedPage({ storage: { reminder_desktop_cards_v1: '[{"id":4,"x":1,"y":2,"data":{}}]' } });
  assert.equal(moved.win.localStorage.getItem('reminder_desktop_cards_v1'), null);
  assert.equal(stored(moved, REM)[0].id, 4);
});

test('countdown cards: the limit of three when pinning and dropping, moves and sizes kept', async () => {
  const three = [1, 2, 3].map((id) => ({ id, x: 10 * id, y: 5, data: { id } }));
  const page = await startedPage({ storage: { [ANNIV]: JSON.stringify(three) } });
  // Restored at start, each at its place.
  assert.deepEqual(plain(page.calls(['open_anniv_card']).map((c) => [c.args.id, c.args.x])), [['1', 10], ['2', 20], ['3', 30]]);
  page.host.calls.length = 0;
  await page.D._annivToggleDesktop(anniv(4));
  assert.deepEqual(page.cmds(['open_anniv_card']), []);
  assert.deepEqual(page.toasts.at(-1), ['warn', '桌面最多钉 3 张倒数卡']);
  page.D.anniversaries = [anniv(4)];
  page.bus.deliver('anniv-card-dropped', { id: 4, x: 100, y: 200 });
  await flush();
  assert.deepEqual(plain(page.calls(['close_anniv_card']).map((c) => c.args)), [{ id: '4' }]);
  assert.equal(stored(page, ANNIV).length, 3);
  page.bus.deliver('anniv-card-resized', { id: 2, w: 320, h: 180 });
  page.bus.deliver('anniv-card-moved', { id: 2, x: 7, y: 8 });
  page.bus.deliver('anniv-card-closed', { id: 3 });
  assert.deepEqual(plain(stored(page, ANNIV).map((e) => [e.id, e.x, e.y, e.w ?? null, e.h ?? null])), [[1, 10, 5, null, null], [2, 7, 8, 320, 180]]);
});

test('countdown card sync drops deleted ones and keeps positions and sizes', async () => {
  const list = [{ id: 1, x: 10, y: 20, w: 300, h: 150, data: { id: 1, title: 'old' } }, { id: 2, x: 1, y: 1, data: { id: 2 } }];
  const page = await startedPage({ storage: { [ANNIV]: JSON.stringify(list) },
    routes: { 'GET /api/anniversaries': () => [200, { items: [anniv(1, { title: 'new' })] }] } });
  page.host.calls.length = 0;
  // The socket's open asked for a sync; it runs 400 ms after the last request.
  await advance(page, 450);
  assert.deepEqual(plain(page.calls(['open_anniv_card', 'close_anniv_card']).map((c) => [c.cmd, c.args.id])),
    [['open_anniv_card', '1'], ['close_anniv_card', '2']]);
  const open = page.calls(['open_anniv_card'])[0].args;
  assert.deepEqual([open.x, open.y, open.w, open.h, JSON.parse(open.data).title], [10, 20, 300, 150, 'new']);
  assert.deepEqual(plain(stored(page, ANNIV).map((e) => [e.id, e.w, e.h, e.data.title])), [[1, 300, 150, 'new']]);
});

test('note icons: twelve at most, titles refreshed on note events', async () => {
  const twelve = Array.from({ length: 12 }, (_, i) => ({ id: i + 1, x: -1, y: -1, size: 0, data: { id: i + 1, title: 't' } }));
  const page = await startedPage({ storage: { [NOTE]: JSON.stringify(twelve) },
    routes: { 'GET /api/notes': () => [200, { notes: twelve.map((e) => ({ id: e.id, title: e.id === 3 ? ' Renamed ' : 't', color: 'red' })) }] } });
  page.host.calls.length = 0;
  await page.D._noteToggleDesktop({ id: 99, title: 'x' });
  assert.deepEqual(page.toasts.at(-1), ['warn', '桌面最多放 12 个笔记图标']);
  assert.deepEqual(page.cmds(['open_note_card']), []);
  page.sockets.last().push({ event: 'note_updated', data: { id: 3 } });
  await advance(page, 450);
  assert.equal(stored(page, NOTE)[2].data.title, 'Renamed');
  assert.equal(page.calls(['open_note_card']).length, 12);
});

test('reminder cards: a failed pin adds nothing; to-do events update or close a pinned card', async () => {
  let fail = true;
  const page = await startedPage({ results: { open_reminder_card: () => (fail ? Promise.reject(new Error('Command open_reminder_card not found')) : null) },
    storage: { [REM]: JSON.stringify([{ id: 7, x: 'a', y: 40, data: { id: 7, title: 'old' } }]) } });
  // Restored with non-numbers as 0.
  assert.deepEqual(plain(page.calls(['open_reminder_card']).map((c) => [c.args.id, c.args.x, c.args.y])), [['7', 0, 40]]);
  const todo = { id: 8, title: 'Pin me', start_time: '2026-03-10T09:00:00', assignee_id: 1, created_by_id: 5 };
  await page.D._reminderCardPin(todo);
  assert.equal(stored(page, REM).length, 1);
  assert.deepEqual(page.toasts.at(-1), ['error', '钉到桌面失败']);
  fail = false;
  await page.D._reminderCardPin(todo);
  assert.deepEqual(plain(stored(page, REM).map((e) => [e.id, e.x, e.data.__reminder_source ?? null])), [[7, 'a', null], [8, -1, 'received']]);
  assert.deepEqual(page.toasts.at(-1), ['success', '已钉到桌面']);
  page.host.calls.length = 0;
  const ws = page.sockets.last();
  ws.push({ event: 'todo_updated', data: { id: 7, title: 'new', status: 'completed' } });
  ws.push({ event: 'todo_deleted', data: { todo_id: 8 } });
  await flush(10);
  assert.deepEqual(plain(page.calls(['open_reminder_card', 'close_reminder_card']).map((c) => [c.cmd, c.args.id])),
    [['open_reminder_card', '7'], ['close_reminder_card', '8']]);
  assert.deepEqual(plain(stored(page, REM).map((e) => [e.id, e.data.title, e.data.status])), [[7, 'new', 'completed']]);
  page.bus.deliver('reminder-card-moved', { id: 7, x: 300, y: 310 });
  assert.deepEqual([stored(page, REM)[0].x, stored(page, REM)[0].y], [300, 310]);
  page.bus.deliver('reminder-card-closed', { id: 7 });
  assert.deepEqual(stored(page, REM), []);
});
