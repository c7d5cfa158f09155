'use strict';
// The desk reminder card page: texts per source and state, bad data, removal,
// the editor on a double-click, the drag threshold and the moved event.
const assert = require('node:assert/strict');
const { test } = require('node:test');
const { openPage, createHost, createBus, flush, key } = require('./helpers.js');

function cardPage(card, opts = {}) {
  const bus = createBus();
  const host = createHost(bus);
  const shell = { drags: 0, focus: 0, moved: null };
  host.window = {
    getCurrentWindow: () => ({
      startDragging() { shell.drags += 1; return Promise.resolve(); },
      setFocus() { shell.focus += 1; return Promise.resolve(); },
      onMoved(h) { shell.moved = h; return Promise.resolve(() => {}); },
      outerPosition: () => Promise.resolve({ x: 7, y: 8 }),
    }),
  };
  const w = openPage('reminder-card.html', {
    host,
    storage: { lang: opts.lang || 'zh-CN' },
    before(window) {
      if (card !== undefined) window.__REMINDER_CARD__ = card;
      if (opts.now) window.Date.now = () => opts.now;
    },
  });
  const text = (id) => w.doc.getElementById(id).textContent;
  return Object.assign(w, { bus, host, shell, text, card: w.doc.getElementById('card') });
}

// Objects made inside the window have its prototypes: compare their JSON form.
const plain = (x) => JSON.parse(JSON.stringify(x));

const NOW = new Date(2026, 0, 10, 12, 0).getTime();

test('title, source pill, meta line and state, in both languages', async () => {
  const cases = [
    [{ title: '交报告', start_time: '2026-01-11T09:05:00', __reminder_source: 'personal' }, 'zh-CN',
      ['交报告', '个人待办', '提醒时间：2026/01/11 09:05', 'normal']],
    [{ title: 'A', start_time: '2026-01-09T21:30:00', __reminder_source: 'received', __reminder_peer_name: '王五' }, 'zh-CN',
      ['A', '收 王五', '截止时间：2026/01/09 21:30', 'overdue']],
    [{ title: 'B', start_time: '2026-01-09T21:30:00', status: 'completed', __reminder_source: 'dispatched' }, 'en-US',
      ['B', 'To', 'Deadline: 2026/01/09 21:30', 'completed']],
    [{ title: '', __reminder_source: 'elsewhere' }, 'en-US', ['(untitled)', 'Personal todo', 'No time set', 'normal']],
    [{ title: '<img src=x onerror=alert(1)>', __reminder_source: 'received' }, 'zh-CN',
      ['<img src=x onerror=alert(1)>', '收', '未设置时间', 'normal']],
  ];
  for (const [data, lang, want] of cases) {
    const w = cardPage({ id: 't1', data }, { lang, now: NOW });
    await flush();
    assert.deepEqual([w.text('title'), w.text('pill'), w.text('meta'), w.card.dataset.state], want, JSON.stringify(data));
    assert.equal(w.doc.querySelector('img'), null);
  }
});

test('no data or data that is not an object shows the empty card', async () => {
  for (const card of [undefined, { id: 'x', data: null }, { id: 'x', data: 'text' }]) {
    const w = cardPage(card);
    await flush();
    assert.deepEqual([w.text('title'), w.text('meta')], ['(无标题)', '未设置时间']);
  }
});

test('apply and a language change render again', async () => {
  const w = cardPage({ id: 't1', data: { title: 'old' } });
  await flush();
  w.win.__reminderCardApply({ title: 'new', start_time: 'garbage' });
  assert.deepEqual([w.text('title'), w.text('meta')], ['new', '未设置时间']);
  w.win.I18n.set('en-US');
  assert.equal(w.text('meta'), 'No time set');
});

const mouse = (w, type, target, init = {}) =>
  target.dispatchEvent(new w.win.MouseEvent(type, Object.assign({ bubbles: true, cancelable: true, button: 0 }, init)));

test('Delete removes only a selected card; Escape deselects; the menu item removes it', async () => {
  const w = cardPage({ id: 't9', data: { title: 'x' } });
  await flush();
  key(w.win, w.doc.body, 'Delete');
  assert.equal(w.host.calls.filter((c) => c.cmd === 'close_reminder_card').length, 0);
  mouse(w, 'mousedown', w.doc.getElementById('title'));
  assert.equal(w.shell.focus, 1);
  key(w.win, w.doc.body, 'Escape');
  key(w.win, w.doc.body, 'Backspace');
  assert.equal(w.host.calls.filter((c) => c.cmd === 'close_reminder_card').length, 0);
  mouse(w, 'mousedown', w.doc.getElementById('title'));
  key(w.win, w.doc.body, 'Delete');
  assert.deepEqual(plain(w.host.calls.filter((c) => c.cmd === 'close_reminder_card')), [{ cmd: 'close_reminder_card', args: { id: 't9' } }]);
  assert.deepEqual(plain(w.bus.emitted), [{ name: 'reminder-card-closed', payload: { id: 't9' } }]);

  const m = cardPage({ id: 't8', data: {} });
  mouse(m, 'contextmenu', m.card, { button: 2 });
  assert.equal(m.doc.getElementById('menu').hidden, false);
  assert.ok(m.card.classList.contains('selected'));
  m.doc.getElementById('removeItem').click();
  assert.equal(m.host.calls.filter((c) => c.cmd === 'close_reminder_card').length, 1);
});

test('a double-click opens the editor with the card data', () => {
  const data = { id: 't3', title: 'x' };
  const w = cardPage({ id: 't3', data });
  mouse(w, 'dblclick', w.card);
  assert.deepEqual(plain(w.host.calls.find((c) => c.cmd === 'show_edit_todo_popup').args),
    { todoId: 't3', todoJson: JSON.stringify(data), replaceExisting: false });
});

test('a drag starts after more than 4 px; the moved event comes 120 ms after the last move', async () => {
  const w = cardPage({ id: 't4', data: {} });
  mouse(w, 'mousedown', w.card, { screenX: 100, screenY: 100 });
  mouse(w, 'mousemove', w.card, { screenX: 104, screenY: 96 });
  assert.equal(w.shell.drags, 0);
  mouse(w, 'mousemove', w.card, { screenX: 100, screenY: 105 });
  assert.equal(w.shell.drags, 1);
  mouse(w, 'mouseup', w.card);

  w.shell.moved({ payload: { x: 300, y: 200 } });
  w.clock.tick(100);
  w.shell.moved({ payload: { x: 310, y: 220 } });
  w.clock.tick(119);
  assert.equal(w.bus.emitted.length, 0);
  w.clock.tick(1);
  await flush();
  assert.deepEqual(plain(w.bus.emitted), [{ name: 'reminder-card-moved', payload: { id: 't4', x: 310, y: 220 } }]);
});
