'use strict';
// The month widget page: the grid's span, title units, the order of a day,
// moving a to-do, the quick-add defaults, the display-mode rule, and on the
// page the session retry, a failed fetch, click against double-click, the
// day marks pushed over the socket and the rollover.
const assert = require('node:assert/strict');
const { test } = require('node:test');
const { makeWindow, openPage, createHost, createBus, flush } = require('./helpers.js');

const plain = (x) => JSON.parse(JSON.stringify(x));
const eq = (actual, want, msg) => assert.deepEqual(plain(actual), want, msg);
const grid = () => makeWindow({ scripts: ['js/desktop-month/grid.js'] }).win.MonthGrid;

test('the grid spans 4 to 6 weeks from the Sunday on or before the 1st', () => {
  const G = grid();
  const cases = [
    [new Date(2026, 1, 1), 4, '2026-02-01', '2026-02-28'], // 1st on a Sunday, 28 days
    [new Date(2025, 7, 1), 6, '2025-07-27', '2025-09-06'], // 1st on a Friday, 31 days
    [new Date(2026, 4, 1), 6, '2026-04-26', '2026-06-06'], // 1st on a Friday, 31 days
    [new Date(2026, 7, 1), 6, '2026-07-26', '2026-09-05'], // 1st on a Saturday, 31 days
    [new Date(2026, 0, 15), 5, '2025-12-28', '2026-01-31'],
  ];
  for (const [anchor, rows, start, end] of cases) {
    const s = G.span(anchor);
    eq([s.rows, G.ymd(s.start), G.ymd(s.end)], [rows, start, end], String(anchor));
  }
});

test('title units: 2 for a CJK ideograph, 1 for anything else', () => {
  const w = makeWindow({ scripts: ['js/title-units.js'] });
  const U = w.win.TitleUnits;
  const han = '汉'.repeat(21);
  assert.equal(U.units(han.slice(0, 20)), 40);
  assert.equal(U.cut(han, 40), han.slice(0, 20), 'a 21st is cut off');
  assert.equal(U.units('a'.repeat(40)), 40);
  assert.equal(U.cut('a'.repeat(41), 40).length, 40);
  const cases = [['\u3400', 2], ['\u9fff', 2], ['\uf900', 2], ['\u{20000}', 2], ['\u{2ebef}', 2], ['\u3007', 1], ['ア', 1], ['한', 1], ['😀', 1]];
  for (const [ch, n] of cases) assert.equal(U.units(ch), n, ch.codePointAt(0).toString(16));
  assert.equal(U.cut('a汉', 2), 'a', 'a character that would cross the limit is dropped whole');
});

test('a day: open first, then overdue, then done, each by start; undated dropped', () => {
  const G = grid();
  const b = G.bucket([
    { id: 1, start_time: '2026-01-10T15:00:00', status: 'completed' },
    { id: 2, start_time: '2026-01-10T12:00:00', is_overdue: true },
    { id: 3, start_time: '2026-01-10T18:00:00' },
    { id: 4, start_time: '2026-01-10T08:00:00' },
    { id: 5, start_time: '2026-01-10T07:00:00', habit_occurrence_done: true },
    { id: 6 },
    { id: 7, start_time: '2026-01-11T08:00:00' },
  ]);
  eq(Object.keys(b).sort(), ['2026-01-10', '2026-01-11']);
  eq(b['2026-01-10'].map((t) => t.id), [4, 3, 2, 5, 1]);
});

test('moving keeps the time of day and the duration', () => {
  const G = grid();
  const cases = [
    [{ start_time: '2026-01-10T09:30:00' }, '2026-01-11', { start_time: '2026-01-11T09:30:00' }],
    [{ start_time: '2026-01-10T09:30:00', end_time: '2026-01-10T10:30:00' }, '2026-01-20', { start_time: '2026-01-20T09:30:00', end_time: '2026-01-20T10:30:00' }],
    [{ start_time: '2026-01-10T23:30:00', end_time: '2026-01-11T01:00:00' }, '2026-02-01', { start_time: '2026-02-01T23:30:00', end_time: '2026-02-02T01:00:00' }],
    [{}, '2026-02-01', null],
  ];
  for (const [todo, date, want] of cases) eq(G.movedTimes(todo, date), want, JSON.stringify(todo));
});

test('quick-add defaults: time and reminder', () => {
  const G = grid();
  const at = (h, m) => new Date(2026, 0, 10, h, m);
  const cases = [
    ['2026-01-11', at(10, 5), null, '09:00'],
    ['2026-01-10', at(10, 5), null, '11:00'],
    ['2026-01-10', at(23, 10), null, '23:59'],
    ['2026-01-10', at(10, 5), { start_time: '2026-01-10T14:07:00' }, '14:07'],
  ];
  for (const [date, now, todo, chosen] of cases) {
    const q = G.quickTimes(date, now, todo);
    assert.equal(q.chosen, chosen);
    assert.ok(q.list.includes(chosen), 'a missing value joins the list');
  }
  const list = G.quickTimes('2026-01-11', at(1, 0), null).list;
  eq([list.length, list[0], list[1], list.at(-2), list.at(-1)], [97, '00:00', '00:15', '23:45', '23:59']);
  const rem = [[null, null, 5], [{ default_remind_before: 30 }, null, 30], [{ default_remind_before: 7 }, null, 5], [{ default_remind_before: 30 }, { remind_before: -1 }, -1]];
  for (const [settings, todo, want] of rem) assert.equal(G.quickReminder(settings, todo), want, JSON.stringify([settings, todo]));
});

test('display mode sent: resident while embedded; the same choice again is normal', () => {
  const G = grid();
  const cases = [['topmost', 'normal', true, 'resident'], ['normal', 'normal', true, 'resident'], ['topmost', 'normal', false, 'topmost'],
    ['topmost', 'topmost', false, 'normal'], ['resident', 'topmost', false, 'resident'], ['odd', 'normal', false, 'normal']];
  for (const [choice, current, embedded, want] of cases) assert.equal(G.modeToSend(choice, current, embedded), want, JSON.stringify([choice, current, embedded]));
  eq(['resident', 'topmost', 'x', null].map(G.storedMode), ['resident', 'topmost', 'normal', 'normal']);
});

test('fitting: as many as fit, one more hidden when the label does not fit', () => {
  const G = grid();
  eq(G.fit(3, 60, 17, 14), { shown: 3, hidden: 0 });
  eq(G.fit(5, 60, 17, 14), { shown: 2, hidden: 3 });
  eq(G.fit(5, 10, 17, 14), { shown: 0, hidden: 5 });
});

// ---- the page ----------------------------------------------------------------

function monthPage(opts = {}) {
  const bus = createBus();
  const creds = opts.noSession ? ['', ''] : ['tok', 'http://127.0.0.1:9'];
  const host = createHost(bus, { results: Object.assign({ get_credentials: creds, get_widget_promote_state: [false, false] }, opts.results || {}) });
  const sockets = [];
  const apiCalls = [];
  const w = openPage('desktop-month.html', {
    host,
    storage: Object.assign({ lang: 'zh-CN', user_info: JSON.stringify({ user_id: 9 }) }, opts.storage || {}),
    before(win) {
      const NOW = opts.now || new Date(2026, 0, 14, 10, 0).getTime();
      const Real = win.Date;
      win.Date = class extends Real {
        constructor(...a) { super(...(a.length ? a : [win.__now ?? NOW])); }
        static now() { return win.__now ?? NOW; }
      };
      win.WebSocket = class {
        constructor(url) { this.url = url; this.l = {}; sockets.push(this); }
        addEventListener(n, f) { (this.l[n] = this.l[n] || []).push(f); }
        fire(n, e) { for (const f of this.l[n] || []) f(e); }
        close() { this.fire('close'); }
      };
    },
  });
  const api = (name, fn) => (...args) => { apiCalls.push([name, ...args]); return Promise.resolve().then(() => fn(...args)); };
  let todos = opts.todos || [];
  Object.assign(w.win.API, {
    getTodosInRange: api('getTodosInRange', () => { if (opts.failFetch && opts.failFetch()) throw new Error('down'); return { items: todos }; }),
    listDayMarks: api('listDayMarks', () => opts.marks || []),
    listTeams: api('listTeams', () => []),
    listTeamMembers: api('listTeamMembers', () => []),
    createTodo: api('createTodo', (b) => b),
    updateTodo: api('updateTodo', (id, b) => b),
    deleteTodo: api('deleteTodo', () => ({ ok: true })),
    upsertDayMark: api('upsertDayMark', () => ({})),
    deleteDayMark: api('deleteDayMark', () => ({})),
  });
  w.win.CacheStore = { get: () => Promise.resolve(null), put: () => Promise.resolve() };
  const cmds = () => host.calls.map((c) => c.cmd);
  const cell = (date) => w.doc.querySelector(`.mc-cell[data-date="${date}"]`);
  return Object.assign(w, { bus, host, sockets, apiCalls, cmds, cell, setTodos: (t) => { todos = t; } });
}

test('no session: after the 300 ms retry, the login window opens and both widgets close', async () => {
  const w = monthPage({ noSession: true });
  await flush(10);
  assert.equal(w.cmds().filter((c) => c === 'get_credentials').length, 1);
  w.clock.tick(300);
  await flush(10);
  const wanted = ['get_credentials', 'open_login', 'close_desktop_day_view', 'close_desktop_month_view'];
  eq(w.cmds().filter((c) => wanted.includes(c)), ['get_credentials', 'get_credentials', 'open_login', 'close_desktop_day_view', 'close_desktop_month_view']);
  eq(w.host.calls.find((c) => c.cmd === 'close_desktop_month_view').args, { userInitiated: false });
});

test('draws the month; a failed fetch keeps what is shown', async () => {
  let fail = false;
  const w = monthPage({ todos: [{ id: 1, title: '<b>交报告</b>', start_time: '2026-01-14T09:00:00' }], failFetch: () => fail });
  await flush(20);
  assert.equal(w.doc.getElementById('monthTitle').textContent, '2026年1月');
  assert.equal(w.doc.querySelectorAll('.mc-cell').length, 35);
  assert.equal(w.cell('2026-01-14').querySelector('.mc-todo-title').textContent, '<b>交报告</b>');
  assert.ok(w.cell('2026-01-14').classList.contains('today'));
  assert.equal(w.doc.querySelector('.mc-cell b'), null);
  fail = true;
  await w.win.DesktopMonth.refreshMonth();
  assert.equal(w.cell('2026-01-14').querySelectorAll('.mc-todo').length, 1, 'not emptied');
  eq(w.host.calls.find((c) => c.cmd === 'set_desktop_month_embedded').args, { embedded: false });
});

test('one click opens the day after 280 ms; a second click within it opens the quick-add form instead', async () => {
  const w = monthPage();
  await flush(20);
  const click = (date) => w.cell(date).dispatchEvent(new w.win.MouseEvent('click', { bubbles: true, button: 0 }));
  click('2026-01-20');
  assert.ok(w.bus.emitted.some((e) => e.name === 'desktop-month-date-clicked' && e.payload === '2026-01-20'), 'selected at once');
  w.clock.tick(279);
  await flush();
  assert.equal(w.cmds().includes('open_desktop_day_view'), false);
  w.clock.tick(1);
  await flush(10);
  assert.equal(w.cmds().includes('open_desktop_day_view'), true);
  assert.ok(w.bus.emitted.some((e) => e.name === 'desktop-month-open-day-panel' && e.payload === '2026-01-20'));
  assert.ok(w.host.calls.some((c) => c.cmd === 'close_desktop_month_view' && c.args.userInitiated === false));

  const v = monthPage();
  await flush(20);
  const click2 = (date) => v.cell(date).dispatchEvent(new v.win.MouseEvent('click', { bubbles: true, button: 0 }));
  click2('2026-01-21');
  v.clock.tick(100);
  click2('2026-01-21');
  v.clock.tick(1000);
  await flush(10);
  assert.equal(v.cmds().includes('open_desktop_day_view'), false);
  const form = v.doc.querySelector('.mq-form');
  assert.ok(form);
  assert.equal(form.querySelector('[name="time"]').value, '09:00');
  assert.equal(form.querySelector('[name="remind"]').value, '5');
});

test('quick-add counts units, refuses an empty title and creates with priority 0', async () => {
  const w = monthPage();
  await flush(20);
  const form = w.win.DesktopMonth.openQuickAdd('2026-01-14');
  const title = form.querySelector('.mq-title');
  title.value = '汉'.repeat(25);
  title.dispatchEvent(new w.win.Event('input'));
  assert.equal(form.querySelector('.mq-count').textContent, '40/40');
  title.value = '  ';
  form.dispatchEvent(new w.win.Event('submit', { cancelable: true }));
  await flush(10);
  assert.equal(w.apiCalls.filter((c) => c[0] === 'createTodo').length, 0);
  title.value = 'x';
  form.dispatchEvent(new w.win.Event('submit', { cancelable: true }));
  await flush(10);
  eq(w.apiCalls.find((c) => c[0] === 'createTodo')[1], { title: 'x', start_time: '2026-01-14T11:00:00', remind_before: 5, priority: 0 });
  assert.equal(w.doc.querySelector('.mq-form'), null);
});

test('a drag of a to-do moves it to the day it is dropped on', async () => {
  const w = monthPage({ todos: [{ id: 3, title: 'x', start_time: '2026-01-14T09:30:00', end_time: '2026-01-14T10:30:00' }] });
  await flush(20);
  const todo = w.cell('2026-01-14').querySelector('.mc-todo');
  const target = w.cell('2026-01-15');
  w.doc.elementFromPoint = () => target;
  const ev = (type, x) => new w.win.MouseEvent(type, { bubbles: true, button: 0, clientX: x, clientY: 5 });
  todo.dispatchEvent(ev('pointerdown', 10));
  w.win.dispatchEvent(ev('pointermove', 13));
  assert.equal(todo.classList.contains('dragging'), false, '3 px is no drag');
  w.win.dispatchEvent(ev('pointermove', 14));
  w.win.dispatchEvent(ev('pointerup', 14));
  await flush(10);
  eq(w.apiCalls.find((c) => c[0] === 'updateTodo').slice(1), [3, { start_time: '2026-01-15T09:30:00', end_time: '2026-01-15T10:30:00' }]);
});

test('a day mark pushed over the socket shows; its removal clears it', async () => {
  const w = monthPage();
  await flush(20);
  assert.equal(w.sockets[0].url, 'ws://127.0.0.1:9/ws?token=tok');
  w.sockets[0].fire('message', { data: JSON.stringify({ event: 'day_mark_updated', data: { date: '2026-01-09', color: 'green', label: '<i>发薪</i>' } }) });
  assert.ok(w.cell('2026-01-09').classList.contains('mark-green'));
  assert.equal(w.cell('2026-01-09').querySelector('.mc-mark-label').textContent, '<i>发薪</i>');
  w.sockets[0].fire('message', { data: JSON.stringify({ event: 'day_mark_deleted', data: { date: '2026-01-09' } }) });
  assert.ok(!w.cell('2026-01-09').classList.contains('mark-green'));
  w.sockets[0].fire('close');
  w.clock.tick(3000);
  assert.equal(w.sockets.length, 2, 'reconnects after 3 s');
});

test('while embedded, topmost is sent as resident', async () => {
  const w = monthPage({ storage: { desktop_month_embedded_v2: '1', desktop_month_display_mode_v1: 'topmost' } });
  await flush(20);
  assert.ok(w.doc.body.classList.contains('desktop-embedded'));
  await w.win.DesktopMonth.chooseMode('mode:topmost');
  eq(w.host.calls.filter((c) => c.cmd === 'set_desktop_widget_display_mode').at(-1).args, { view: 'desktop-month', mode: 'resident' });
});

test('rollover: a new day redraws and the anchor follows into the new month', async () => {
  const w = monthPage({ now: new Date(2026, 0, 31, 23, 59, 30).getTime() });
  await flush(20);
  assert.equal(w.doc.getElementById('monthTitle').textContent, '2026年1月');
  w.win.__now = new Date(2026, 1, 1, 0, 0, 30).getTime();
  w.clock.tick(60000);
  await flush(10);
  assert.equal(w.doc.getElementById('monthTitle').textContent, '2026年2月');
  assert.ok(w.cell('2026-02-01').classList.contains('today'));
});
