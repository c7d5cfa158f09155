'use strict';
// The pin card page and the day page's feed for it: following and stepping
// away, the painting of each state, the grouped list, drag against click and
// double-click, the size it asks for, the native menu's toggle, and the
// payload the feed builds.
const assert = require('node:assert/strict');
const { test } = require('node:test');
const { openPage, makeWindow, createHost, createBus, flush } = require('./helpers.js');

const plain = (x) => JSON.parse(JSON.stringify(x));

function cardPage(opts = {}) {
  const bus = createBus();
  const host = createHost(bus, { results: { get_pin_card_position: [100, 50], ...(opts.results || {}) } });
  const w = openPage('pin-card.html', {
    host,
    url: 'http://localhost/pin-card.html?theme=light',
    storage: { lang: opts.lang || 'zh-CN' },
    before(win) { if (opts.dpr) win.devicePixelRatio = opts.dpr; },
  });
  const $ = (id) => w.doc.getElementById(id);
  const send = (payload) => bus.deliver('pin-card-data', payload);
  const calls = (cmd) => host.calls.filter((c) => c.cmd === cmd).map((c) => (c.args === undefined ? null : plain(c.args)));
  const strip = () => ({
    empty: $('card').classList.contains('empty'),
    overdue: $('card').classList.contains('overdue'),
    label: $('label').textContent,
    time: $('time').textContent,
    title: $('title').textContent,
    chip: $('index').hidden ? '' : $('index').textContent,
    prev: $('prev').disabled,
    next: $('next').disabled,
    recenter: !$('recenter').hidden,
  });
  return Object.assign(w, { bus, host, $, send, calls, strip });
}

const item = (id, time, overdue, extra = {}) => Object.assign({ id, time, title: `t${id}`, ms: 0, overdue, completed: false }, extra);
const DAY = { state: 'normal', currentIdx: 0, list: [item(1, '09:00', true), item(2, '14:00', false), item(3, '18:00', false)] };

test('asks for data once at start, after listening', async () => {
  const w = cardPage();
  await flush();
  assert.deepEqual(w.bus.emitted.map((e) => e.name), ['pin-card-request-data']);
  const heard = w.host._listeners.map((l) => l.name);
  assert.ok(heard.includes('pin-card-data') && heard.includes('pin_card_toggle'));
});

test('each state paints its strip', async () => {
  const cases = [
    ['empty payload', { state: 'empty' }, 'zh-CN', { empty: true, prev: true, next: true, chip: '', recenter: false }],
    ['normal without a list', { state: 'normal', list: [] }, 'en-US', { empty: true, prev: true, next: true, chip: '', recenter: false }],
    ['overdue first', DAY, 'zh-CN', { empty: false, overdue: true, label: '已过期', time: '09:00', title: 't1', chip: '1/3', prev: true, next: false, recenter: false }],
    ['current upcoming', Object.assign({}, DAY, { currentIdx: 1 }), 'en-US',
      { empty: false, overdue: false, label: 'Up next', time: '14:00', title: 't2', chip: '2/3', prev: false, next: false, recenter: false }],
    ['one untitled item without time', { state: 'normal', currentIdx: 9, list: [{ id: 'a', title: '', overdue: false }] }, 'zh-CN',
      { empty: false, overdue: false, label: '下一条', time: '--:--', title: '(无标题)', chip: '', prev: true, next: true, recenter: false }],
  ];
  for (const [name, payload, lang, want] of cases) {
    const w = cardPage({ lang });
    await flush();
    w.send(payload);
    const got = w.strip();
    for (const k of Object.keys(want)) assert.equal(got[k], want[k], `${name}: ${k}`);
  }
});

test('a user who stepped away keeps the index when new data comes; recenter returns', async () => {
  const w = cardPage();
  await flush();
  w.send(DAY);
  w.$('next').click();
  w.$('next').click();
  assert.equal(w.strip().label, '后续');
  assert.equal(w.strip().recenter, true);
  assert.equal(w.strip().next, true, 'the last item');
  w.send(DAY);
  assert.equal(w.strip().title, 't3', 'stays on the 18:00 item');
  w.$('recenter').click();
  assert.equal(w.strip().title, 't1');
  w.send(Object.assign({}, DAY, { currentIdx: 2 }));
  assert.equal(w.strip().title, 't3', 'a follower follows');
  w.send({ state: 'normal', currentIdx: 0, list: [item(9, '20:00', false)] });
  assert.equal(w.strip().title, 't9');
});

test('expanding asks for the size and lists the groups, escaped', async () => {
  const w = cardPage();
  await flush();
  w.send({ state: 'normal', currentIdx: 0, list: [item(1, '09:00', true), item(2, '14:00', false, { title: '<b>x</b>' }), item(3, '15:00', false, { completed: true })] });
  w.$('expand').click();
  await flush();
  assert.ok(w.doc.body.classList.contains('expanded'));
  assert.deepEqual(w.calls('set_pin_card_size'), [{ width: 380, height: 240 }]);
  const heads = [...w.doc.querySelectorAll('.pc-group-head')].map((h) => h.textContent);
  assert.deepEqual(heads, ['已过期1', '即将到来1', '已完成1']);
  assert.equal(w.doc.querySelector('b'), null);
  assert.deepEqual([...w.doc.querySelectorAll('.pc-row')].map((r) => r.dataset.id), ['1', '2', '3']);
  w.send({ state: 'empty' });
  assert.equal(w.$('list').textContent, '今日无待办');
  w.bus.deliver('pin_card_toggle', null);
  await flush();
  assert.ok(!w.doc.body.classList.contains('expanded'), 'the native menu toggles as the button does');
  assert.deepEqual(w.calls('set_pin_card_size').at(-1), { width: 380, height: 42 });
});

function pointer(w, type, x, y, target) {
  const e = new w.win.MouseEvent(type, { bubbles: true, button: 0, screenX: x, screenY: y });
  (target || w.$('title')).dispatchEvent(e);
}

test('a press that moves 4 px or less is a click: the day widget after 250 ms', async () => {
  const w = cardPage();
  await flush();
  w.send(DAY);
  pointer(w, 'pointerdown', 10, 10);
  await flush();
  pointer(w, 'pointermove', 13, 14);
  pointer(w, 'pointerup', 13, 14);
  w.clock.tick(249);
  assert.equal(w.calls('show_desktop_day_from_pin').length, 0);
  w.clock.tick(1);
  assert.equal(w.calls('show_desktop_day_from_pin').length, 1);
  assert.equal(w.calls('set_pin_card_position').length, 0);
});

test('a drag moves the window once per frame by the scaled delta', async () => {
  const w = cardPage({ dpr: 1.5 });
  await flush();
  pointer(w, 'pointerdown', 10, 10);
  await flush();
  pointer(w, 'pointermove', 15, 10);
  pointer(w, 'pointermove', 20, 12);
  assert.ok(w.doc.body.classList.contains('dragging'));
  w.clock.tick(16);
  assert.deepEqual(w.calls('set_pin_card_position'), [{ x: 115, y: 53 }]);
  pointer(w, 'pointermove', 30, 30);
  pointer(w, 'pointerup', 30, 30);
  assert.deepEqual(w.calls('set_pin_card_position').at(-1), { x: 130, y: 80 }, 'the last move is not lost');
  w.clock.tick(500);
  assert.equal(w.calls('show_desktop_day_from_pin').length, 0, 'a drag is no click');
});

test('a double-click opens the detail and not the day widget; buttons never do', async () => {
  const w = cardPage();
  await flush();
  w.send(DAY);
  pointer(w, 'pointerdown', 1, 1);
  pointer(w, 'pointerup', 1, 1);
  w.clock.tick(100);
  w.$('title').dispatchEvent(new w.win.MouseEvent('dblclick', { bubbles: true }));
  w.clock.tick(500);
  assert.equal(w.calls('show_desktop_day_from_pin').length, 0);
  assert.deepEqual(w.bus.emitted.filter((e) => e.name === 'pin_card_open_detail').map((e) => plain(e.payload)), [{ id: 1 }]);
  w.$('next').dispatchEvent(new w.win.MouseEvent('dblclick', { bubbles: true }));
  assert.equal(w.bus.emitted.filter((e) => e.name === 'pin_card_open_detail').length, 1);
  w.$('expand').click();
  w.doc.querySelector('.pc-row[data-id="2"]').dispatchEvent(new w.win.MouseEvent('dblclick', { bubbles: true }));
  assert.deepEqual(plain(w.bus.emitted.filter((e) => e.name === 'pin_card_open_detail').at(-1).payload), { id: '2' });
});

test('a right-click goes to the native menu; failed calls are ignored', async () => {
  const w = cardPage({ results: { show_pin_card_context_menu: () => Promise.reject(new Error('Command x not found')) } });
  await flush();
  const e = new w.win.MouseEvent('contextmenu', { bubbles: true, cancelable: true });
  w.$('title').dispatchEvent(e);
  await flush();
  assert.equal(e.defaultPrevented, true);
  assert.equal(w.calls('show_pin_card_context_menu').length, 1);
});

test('the feed: open, dated, not completed, by start; current is the first overdue', () => {
  const w = makeWindow({ scripts: ['js/calendar-util.js', 'js/day-answer.js', 'js/desktop-day/pin-card-feed.js'], host: createHost(createBus()) });
  const F = w.win.PinCardFeed;
  const at = (h, m) => new Date(2026, 0, 10, h, m).toISOString();
  const now = new Date(2026, 0, 10, 12, 0).getTime();
  const todos = [
    { id: 3, title: 'c', start_time: at(18, 0) },
    { id: 1, title: 'a', start_time: at(9, 0) },
    { id: 2, title: '', start_time: at(14, 5) },
    { id: 4, title: 'done', start_time: at(8, 0), status: 'completed' },
    { id: 5, title: 'undated' },
  ];
  assert.deepEqual(plain(F.payload(todos, now)), {
    state: 'normal',
    currentIdx: 0,
    list: [
      { id: 1, time: '09:00', title: 'a', ms: new Date(at(9, 0)).getTime(), overdue: true, completed: false },
      { id: 2, time: '14:05', title: '', ms: new Date(at(14, 5)).getTime(), overdue: false, completed: false },
      { id: 3, time: '18:00', title: 'c', ms: new Date(at(18, 0)).getTime(), overdue: false, completed: false },
    ],
  });
  assert.equal(F.payload(todos.slice(1, 3), new Date(2026, 0, 10, 7, 0).getTime()).currentIdx, 0, 'nothing overdue: the first');
  assert.deepEqual(plain(F.payload([todos[3], todos[4]], now)), { state: 'empty' });
  assert.deepEqual(plain(F.payload([], now)), { state: 'empty' });
});

test('the feed logs counts, never titles, and answers the request', async () => {
  const bus = createBus();
  const host = createHost(bus);
  const w = makeWindow({ scripts: ['js/calendar-util.js', 'js/day-answer.js', 'js/desktop-day/pin-card-feed.js'], host });
  const F = w.win.PinCardFeed;
  const opened = [];
  F.attach((t) => opened.push(t.id));
  await flush();
  F.publish([{ id: 7, title: 'secret plan', start_time: '2030-01-01T10:00:00', status: 'pending' }, { id: 8, title: 'x', status: 'completed' }]);
  const logs = host.calls.filter((c) => c.cmd === 'pin_log').map((c) => c.args.msg);
  assert.equal(logs.length, 2);
  assert.ok(logs.every((m) => !m.includes('secret')));
  assert.match(logs[0], /todos=2/);
  assert.match(logs[1], /sent=1/);
  bus.deliver('pin-card-request-data', null);
  assert.equal(F.isOpen(), true);
  assert.equal(bus.emitted.filter((e) => e.name === 'pin-card-data').length, 2);
  bus.deliver('pin_card_open_detail', { id: '7' });
  bus.deliver('pin_card_open_detail', { id: '99' });
  assert.deepEqual(opened, [7]);
});
