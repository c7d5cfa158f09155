'use strict';
// The month widget page: the grid's span, title units, the order of a day,
// moving a to-do, the quick-add defaults, the display-mode rule, and on the
// page the session retry, a failed fetch, click against double-click, the
// day marks pushed over the socket, the rollover, the "+N" label and its
// list, readability and the corner handles.
const assert = require('node:assert/strict');
const { test } = require('node:test');
const { makeWindow, openPage, createHost, createBus, flush } = require('./helpers.js');

const plain = (x) => JSON.parse(JSON.stringify(x));
const eq = (actual, want, msg) => assert.deepEqual(plain(actual), want, msg);
const grid = () => makeWindow({ scripts: ['js/calendar-util.js', 'js/desktop-month/grid.js'] }).win.MonthGrid;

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
    listDayMarks: api('listDayMarks', () => (typeof opts.marks === 'function' ? opts.marks() : opts.marks || [])),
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

test('a day mark pushed while the list is on its way wins over the older list', async () => {
  let release = null;
  let held = false;
  const stale = [{ date: '2026-01-05', color: 'red' }, { date: '2026-01-12', color: 'blue' }];
  const w = monthPage({ marks: () => (held ? new Promise((r) => { release = () => r(stale); }) : []) });
  await flush(20);
  held = true;
  const loading = w.win.DesktopMonth.refreshMonth();
  await flush(5);
  assert.ok(release, 'the list is asked for');
  const push = (event, data) => w.sockets[0].fire('message', { data: JSON.stringify({ event, data }) });
  push('day_mark_updated', { date: '2026-01-09', color: 'green', label: 'Trip' });
  push('day_mark_deleted', { date: '2026-01-05' });
  release();
  await loading;
  await flush(5);
  assert.ok(w.cell('2026-01-09').classList.contains('mark-green'), 'the pushed mark stays');
  assert.ok(!w.cell('2026-01-05').classList.contains('mark-red'), 'the pushed removal stays');
  assert.ok(w.cell('2026-01-12').classList.contains('mark-blue'), 'the rest of the list is taken');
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

// jsdom lays nothing out: rows of 17 px, a 14 px "+N" label, an 18 px cell
// head, and a grid 430 px high, so each cell of a 5-week month is 86 px.
function withLayout(w) {
  const H = w.win.HTMLElement.prototype;
  const px = (el) => (el.classList.contains('mc-todo') ? 17 : el.classList.contains('mc-more') ? 14 : el.classList.contains('mc-head') ? 18 : 0);
  Object.defineProperty(H, 'offsetHeight', { configurable: true, get() { return this.hidden ? 0 : px(this); } });
  Object.defineProperty(H, 'clientHeight', { configurable: true,
    get() { return this.id === 'monthGrid' ? 430 : this.classList.contains('mc-cell') ? parseInt(this.style.height, 10) || 0 : 0; } });
  w.win.DesktopMonth.renderMonth();
  return w;
}

test('"+N": the to-dos that do not fit hide behind it; a click opens the day\'s list, whose to-dos act as in the cell', async () => {
  const todos = [1, 2, 3, 4, 5, 6].map((i) => ({ id: i, title: `T${i}`, start_time: `2026-01-14T0${i}:00:00` }));
  const w = monthPage({ todos });
  await flush(20);
  withLayout(w);
  const cell = w.cell('2026-01-14');
  // 68 px under the head: 4 rows would fit, but not with the label, so 3 show and "+3".
  eq([...cell.querySelectorAll('.mc-todo')].map((el) => el.hidden), [false, false, false, true, true, true]);
  const more = cell.querySelector('.mc-more');
  assert.equal(more.textContent, '+3');
  assert.equal(more.title, '还有 3 项');
  assert.equal(w.cell('2026-01-15').querySelector('.mc-more').hidden, true, 'nothing hidden, no label');

  const click = () => more.dispatchEvent(new w.win.MouseEvent('click', { bubbles: true, button: 0 }));
  click();
  w.clock.tick(100);
  click();
  w.clock.tick(300);
  await flush();
  assert.equal(w.doc.querySelector('.mm-daylist'), null, 'a second click within 280 ms is a double-click');
  assert.ok(w.doc.querySelector('.mq-form'), 'which opens the quick-add form');
  w.win.DesktopMonth.closeForm();

  click();
  w.clock.tick(280);
  await flush();
  const list = w.doc.querySelector('.mm-daylist');
  assert.equal(list.querySelector('.mq-head').textContent, '1月14日 · 6 项');
  eq([...list.querySelectorAll('.mc-todo')].map((el) => el.dataset.id), ['1', '2', '3', '4', '5', '6']);

  // Renamed in the list: saved, and the list shows the new title.
  const sixth = list.querySelector('.mc-todo[data-id="6"]');
  sixth.dispatchEvent(new w.win.MouseEvent('dblclick', { bubbles: true }));
  const input = list.querySelector('.mc-rename');
  input.value = 'Renamed';
  input.dispatchEvent(new w.win.KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  await flush(10);
  eq(w.apiCalls.find((c) => c[0] === 'updateTodo').slice(1), [6, { title: 'Renamed' }]);
  assert.equal(w.doc.querySelector('.mm-daylist .mc-todo[data-id="6"] .mc-todo-title').textContent, 'Renamed');

  // A right-click opens the to-do's menu over the list; a push that removes a to-do redraws the list.
  w.doc.querySelector('.mm-daylist .mc-todo[data-id="2"]').dispatchEvent(new w.win.MouseEvent('contextmenu', { bubbles: true, cancelable: true }));
  assert.ok(w.doc.querySelector('.mm-menu'));
  assert.ok(w.doc.querySelector('.mm-daylist'), 'the list stays under its menu');
  w.sockets[0].fire('message', { data: JSON.stringify({ event: 'todo_deleted', data: { id: 2 } }) });
  eq([...w.doc.querySelectorAll('.mm-daylist .mc-todo')].map((el) => el.dataset.id), ['1', '3', '4', '5', '6']);
  assert.equal(w.doc.querySelector('.mm-daylist .mq-head').textContent, '1月14日 · 5 项');
});

test('readability: restored at start, offered only while embedded, stored when chosen', async () => {
  const table = [
    { stored: 'strong', want: 'strong' },
    { stored: 'loud', want: 'standard' },
    { stored: undefined, want: 'standard' },
  ];
  for (const row of table) {
    const storage = { desktop_month_embedded_v2: '1' };
    if (row.stored) storage.desktop_month_readability_v1 = row.stored;
    const w = monthPage({ storage });
    await flush(20);
    assert.equal(w.doc.body.dataset.readability, row.want, String(row.stored));
  }
  const w = monthPage({ storage: { desktop_month_embedded_v2: '1' } });
  await flush(20);
  const D = w.win.DesktopMonth;
  const ids = (items) => items.filter((i) => i.id && i.id.startsWith('readability:')).map((i) => [i.id, !!i.checked]);
  const wanted = [['readability:light', false], ['readability:standard', true], ['readability:strong', false]];
  eq(ids(D.dayMenuItems('2026-01-14')), wanted);
  eq(ids(D.modeMenuItems()), wanted);
  await D.chooseDay('2026-01-14', 'readability:light');
  assert.equal(w.doc.body.dataset.readability, 'light');
  assert.equal(w.win.localStorage.getItem('desktop_month_readability_v1'), 'light');
  D.setEmbedded(false);
  eq(ids(D.dayMenuItems('2026-01-14')), [], 'floating: not offered');
  eq(ids(D.modeMenuItems()), []);
});

test('the corner handles resize the window through the program, the opposite corner kept, never below 360 x 420', async () => {
  const w = monthPage();
  w.win.devicePixelRatio = 2;
  w.host.window = { getCurrentWindow: () => ({ outerPosition: async () => ({ x: 1000, y: 100 }), outerSize: async () => ({ width: 1360, height: 1400 }) }) };
  await flush(20);
  assert.ok(w.doc.body.classList.contains('layout-adjusting'), 'floating: the layout is being adjusted');
  const drag = async (dir, moves) => {
    const handle = w.doc.querySelector(`.mm-resize[data-dir="${dir}"]`);
    const ev = (type, x, y) => new w.win.MouseEvent(type, { bubbles: true, cancelable: true, button: 0, screenX: x, screenY: y });
    handle.dispatchEvent(ev('pointerdown', 500, 500));
    await flush();
    for (const [x, y] of moves) w.win.dispatchEvent(ev('pointermove', x, y));
    w.clock.tick(16);
    await flush();
    const last = moves.at(-1);
    w.win.dispatchEvent(ev('pointerup', last[0], last[1]));
    await flush();
    const sent = w.host.calls.filter((c) => c.cmd === 'set_desktop_month_bounds').map((c) => c.args);
    w.host.calls.length = 0;
    return sent;
  };
  // Two moves in one frame: one request with the latest; the release adds nothing new.
  eq(await drag('se', [[510, 505], [520, 530]]), [{ x: 1000, y: 100, width: 1400, height: 1460 }]);
  eq(await drag('nw', [[490, 480]]), [{ x: 980, y: 60, width: 1380, height: 1440 }]);
  // 360 x 420 at scale 2 is 720 x 840; the right and bottom edges stay.
  eq(await drag('nw', [[900, 900]]), [{ x: 1640, y: 660, width: 720, height: 840 }]);
  eq(await drag('ne', [[480, 520]]), [{ x: 1000, y: 140, width: 1320, height: 1360 }]);
  eq(await drag('sw', [[520, 480]]), [{ x: 1040, y: 100, width: 1320, height: 1360 }]);

  w.win.DesktopMonth.setEmbedded(true);
  await flush();
  eq(await drag('se', [[600, 600]]), [], 'embedded: no resizing');
});
