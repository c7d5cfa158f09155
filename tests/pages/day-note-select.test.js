'use strict';
// The day widget's side of the note multi-select overlay: what it opens the
// overlay with, and how it applies the overlay's result to the pinned notes.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startedPage, flush } = require('./day-fixture');

const NOTE = 'note_desktop_icons_v1:1';
const plain = (v) => JSON.parse(JSON.stringify(v));
const stored = (page) => JSON.parse(page.win.localStorage.getItem(NOTE) || 'null');
const pinned = [
  { id: 'a', x: 10, y: 20, size: 0, data: { id: 'a', title: '买菜' } },
  { id: 'b', x: 30, y: 40, size: 64, data: { id: 'b', title: ' ' } },
  { id: 'c', x: 50, y: 60, size: 36, data: { id: 'c', title: '周报' } },
];

test('entering asks for the overlay with every pinned note, and not without one', async () => {
  const page = await startedPage({ storage: { [NOTE]: JSON.stringify(pinned) } });
  page.host.calls.length = 0;
  page.bus.deliver('note-select-enter', { id: 'a' });
  await flush(10);
  const [call, ...more] = page.calls(['open_note_select_overlay']);
  assert.equal(more.length, 0);
  assert.deepEqual(JSON.parse(call.args.icons), [{ id: 'a', size: 48, title: '买菜' }, { id: 'b', size: 64, title: '无标题笔记' },
    { id: 'c', size: 36, title: '周报' }]);
  assert.equal(call.args.scale, 1);

  const empty = await startedPage({});
  empty.host.calls.length = 0;
  empty.bus.deliver('note-select-enter', { id: 'a' });
  await flush(10);
  assert.deepEqual(empty.cmds(['open_note_select_overlay']), []);
});

test('a commit closes the deleted cards, keeps the moved places, reopens the rest, then closes the overlay', async () => {
  const page = await startedPage({ storage: { [NOTE]: JSON.stringify(pinned) } });
  page.host.calls.length = 0;
  page.bus.deliver('note-select-commit', { deleted: ['b'], moved: [{ id: 'c', x: 500, y: 610 }, { id: 'b', x: 1, y: 1 }, { id: 'zz', x: 2, y: 2 }] });
  await flush(20);
  const seen = page.calls(['close_note_card', 'open_note_card', 'close_note_select_overlay']).map((c) => [c.cmd, c.args.id ?? null, c.args.x ?? null, c.args.y ?? null]);
  assert.deepEqual(plain(seen), [['close_note_card', 'b', null, null], ['open_note_card', 'a', 10, 20], ['open_note_card', 'c', 500, 610],
    ['close_note_select_overlay', null, null, null]]);
  assert.deepEqual(plain(stored(page).map((e) => [e.id, e.x, e.y, e.size])), [['a', 10, 20, 0], ['c', 500, 610, 36]]);
  assert.equal(JSON.parse(page.calls(['open_note_card'])[1].args.data).title, '周报');
});

test('a cancelled commit reopens every card in place; malformed lists count as empty', async () => {
  for (const payload of [{ deleted: [], moved: [] }, { deleted: 'b', moved: {} }, {}, { moved: [{ id: 'a', x: 'far', y: 3 }] }]) {
    const page = await startedPage({ storage: { [NOTE]: JSON.stringify(pinned) } });
    page.host.calls.length = 0;
    page.bus.deliver('note-select-commit', payload);
    await flush(20);
    assert.deepEqual(page.cmds(['close_note_card', 'open_note_card', 'close_note_select_overlay']),
      ['open_note_card', 'open_note_card', 'open_note_card', 'close_note_select_overlay'], JSON.stringify(payload));
    assert.deepEqual(plain(stored(page)), pinned);
  }
});
