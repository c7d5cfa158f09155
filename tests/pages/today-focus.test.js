'use strict';
// The today-focus dashboard: which items count today, the counters, the
// sorts, badges and pager of the list, the greeting, and the page's start,
// refresh and row clicks against a fake host and service.
const assert = require('node:assert/strict');
const { test } = require('node:test');
const { makeWindow, openPage, createHost, createBus, flush } = require('./helpers.js');

const plain = (x) => JSON.parse(JSON.stringify(x));
// Values made in the window have its prototypes: compare their JSON form.
const eq = (actual, want, msg) => assert.deepEqual(plain(actual), want, msg);
const model = () => makeWindow({ scripts: ['js/today-focus/model.js'] }).win.HomeModel;
const NOW = new Date(2026, 0, 14, 12, 0); // a Wednesday
const at = (d, h, m = 0) => new Date(2026, 0, d, h, m).toISOString();

test('personal to-dos: merged once, open, own, due today or overdue', () => {
  const M = model();
  const byDate = { items: [
    { id: 1, title: 'today later', start_time: at(14, 15) },
    { id: 2, title: 'undated', status: 'pending' },
    { id: 3, title: 'done', start_time: at(14, 9), status: 'completed' },
    { id: 4, title: 'habit', start_time: at(14, 9), is_habit: 1 },
    { id: 5, title: 'team', start_time: at(14, 9), team_id: 7 },
    { id: 6, title: 'assigned', start_time: at(14, 9), assignee_id: 2, created_by_id: 1 },
    { id: 7, title: 'from a task', start_time: at(14, 9), parent_assignment_id: 3 },
  ] };
  const pending = [
    { id: 1, title: 'dup', start_time: at(14, 15) },
    { id: 8, title: 'yesterday', start_time: at(13, 9) },
    { id: 9, title: 'tomorrow', start_time: at(15, 9) },
    { id: 10, title: 'marked', start_time: at(15, 9), is_overdue: true },
  ];
  const got = M.personalTodos(byDate, pending, NOW);
  eq(got.map((t) => [t.id, t.title, !!t.is_overdue]), [
    [1, 'today later', false], [2, 'undated', false], [8, 'yesterday', true], [10, 'marked', true],
  ]);
  eq(M.personalTodos([{ id: 1 }], null, NOW).length, 1, 'a bare array or {items}');
});

test('habits of today: daily, weekly, byday on its day; done by a log of today', () => {
  const M = model();
  const habits = [
    { id: 1, title: 'a', period_kind: 'daily' },
    { id: 2, title: 'b' },
    { id: 3, title: 'c', period_kind: 'byday', recurrence_rule: 'FREQ=WEEKLY;BYDAY=MO,WE' },
    { id: 4, title: 'd', period_kind: 'byday', recurrence_rule: 'FREQ=WEEKLY;BYDAY=TU' },
    { id: 5, title: 'e', period_kind: 'monthly' },
    { id: 6, title: 'f', period_kind: 'weekly_n', today_done: true, checkin_mode: 'accumulate', target_count: 3 },
  ];
  const logs = [{ habit_id: 1, occurred_on: '2026-01-14', count_value: 1 }, { habit_id: 2, occurred_on: '2026-01-13', count_value: 1 }];
  const got = M.habitsToday(habits, logs, NOW);
  eq(got.map((h) => [h.id, h.done]), [[1, true], [2, false], [3, false], [6, true]]);
  assert.equal(got.find((h) => h.id === 6).accumulate, true);
});

test('an accumulating habit takes its goal, amount and streak from the service\'s habit fields', () => {
  const M = model();
  const habits = [
    { id: 7, title: '喝水', checkin_mode: 'accumulate', target_count: 8, today_count_value: 0, today_done: false, current_streak: 4 },
    { id: 8, title: '俯卧撑', checkin_mode: 'accumulate', target_count: 30, today_done: false },
  ];
  const logs = [{ habit_id: 8, occurred_on: '2026-01-14', count_value: 10 }, { habit_id: 8, occurred_on: '2026-01-14', count_value: 5 }];
  const got = M.habitsToday(habits, logs, NOW);
  eq(got.map((h) => [h.id, h.target, h.cur, h.streak]), [[7, 8, 0, 4], [8, 30, 15, 0]]);
  const rows = M.rows('habit', { habits: got }, NOW);
  // 15 of 30 is not done, though today has logs: the workbench counts it pending too.
  eq(rows.map((r) => r.badgeText || r.badgeKey), ['0/8', '15/30']);
  eq(M.habitsToday([Object.assign({}, habits[1], { today_count_value: 30 })], logs, NOW).map((h) => h.done), [true]);
});

test('anniversaries: seven days at most, nearest first', () => {
  const M = model();
  const a = M.anniversaries({ items: [{ id: 1, days_left: 8 }, { id: 2, days_left: 3 }, { id: 3, days_left: -1 }, { id: 4, days_left: 0 }] });
  eq(a.allAnnivs.map((x) => x.id), [4, 2, 1]);
  eq(a.annivs.map((x) => x.id), [4, 2]);
  assert.equal(a.annivNearest.id, 4);
  assert.equal(M.anniversaries([{ id: 1, days_left: 8 }]).annivNearest, null, 'eight days away is not the nearest');
});

test('team tasks of today: assigned by me only as the owner, for me while pending or accepted', () => {
  const M = model();
  const teams = [{ id: 1, role: 'owner' }, { id: 2, role: 'member' }];
  const task = (id, extra) => Object.assign({ id, start_time: at(14, 10), assignment_state: 'pending' }, extra);
  const tasks = {
    1: [task(1, { created_by_id: 9, assignee_id: 5 }), task(2, { created_by_id: 5, assignee_id: 9 }),
      task(3, { created_by_id: 9, assignee_id: 5, assignment_state: 'rejected' }), task(4, { created_by_id: 9, assignee_id: 5, start_time: at(15, 9) }),
      task(5, { created_by_id: 5, assignee_id: 9, status: 'completed' })],
    2: { items: [task(6, { created_by_id: 9, assignee_id: 5 }), task(7, { created_by_id: 5, assignee_id: 9, assignment_state: 'accepted' }),
      task(8, { created_by_id: 5, assignee_id: 9, assignment_state: 'completed' })] },
  };
  const c = M.collaboration(teams, tasks, '9', NOW);
  eq(c.dispatched.map((t) => t.id), [1]);
  eq(c.received.map((t) => [t.id, t.team_id]), [[2, 1], [7, 2]]);
  eq(plain(M.collaboration(teams, tasks, '', NOW)), { received: [], dispatched: [] });
});

test('counters and summary', () => {
  const M = model();
  const s = { personal: [{ id: 1 }, { id: 2 }], received: [{ id: 3, status: 'pending' }], dispatched: [{ id: 4, assignment_state: 'completed' }],
    habits: [{ done: true }, { done: false }, { done: false }], annivs: [], annivNearest: { title: '生日', days_left: 3 } };
  const c = M.counters(s);
  eq(c.map((x) => [x.kind, x.value]), [['todo', '2'], ['collab', '1'], ['habit', '1/3'], ['anniv', '']]);
  eq([c[3].valueKey, plain(c[3].vars), c[3].label], ['today_focus.days', { days: 3 }, '生日']);
  assert.equal(M.counters(Object.assign({}, s, { annivNearest: { title: 'x', days_left: 0 } }))[3].valueKey, 'today_focus.today');
  assert.equal(M.counters(Object.assign({}, s, { annivNearest: null }))[3].value, '—');
  eq(plain(M.summary(s)), { key: 'today_focus.summary', vars: { todos: 2, collab: 1, habits: 2 } });
  assert.equal(M.summary({ personal: [], received: [], dispatched: [], habits: [{ done: true }] }).key, 'today_focus.summary_empty');
});

test('list rows: sorts and badges of each kind', () => {
  const M = model();
  const s = {
    personal: [
      { id: 1, start_time: at(14, 15), priority: 0 }, { id: 2, start_time: at(14, 16), priority: 1 },
      { id: 3, updated_at: at(10, 1) }, { id: 4, created_at: at(12, 1), priority: 2 }, { id: 5, start_time: at(13, 9), is_overdue: true },
    ],
    received: [{ id: 'r1', start_time: at(14, 9), status: 'pending' }, { id: 'r2', start_time: at(14, 18), status: 'completed' }],
    dispatched: [{ id: 'd1', start_time: at(14, 16), assignment_state: 'accepted' }, { id: 'd2', start_time: at(14, 16), assignment_state: 'pending' }],
    habits: [{ id: 'h1', done: true, execution_time: '8:30' }, { id: 'h2', done: false, accumulate: true, target: 3, cur: 1, execution_time: '21:00' },
      { id: 'h3', done: false, target: 1, execution_time: 'soon' }],
    annivs: [{ id: 'a1', days_left: 0 }, { id: 'a2', days_left: 5 }],
  };
  const ids = (kind) => M.rows(kind, s, NOW).map((r) => r.id);
  eq(ids('todo'), [2, 1, 5, 4, 3], 'scheduled by start descending, then unscheduled by update');
  eq(M.rows('todo', s, NOW).map((r) => r.badgeKey), ['today_focus.priority.urgent', 'today_focus.priority.normal',
    'today_focus.timeline.overdue', 'today_focus.priority.important', 'today_focus.priority.normal']);
  eq(ids('collab'), ['r1', 'r2', 'd1', 'd2'], 'overdue first, then start descending, then id');
  eq(M.rows('collab', s, NOW).map((r) => r.badgeKey), ['today_focus.status.pending_completion', 'today_focus.status.completed',
    'today_focus.status.in_progress', 'today_focus.status.pending_acceptance']);
  const habits = M.rows('habit', s, NOW);
  eq(habits.map((r) => [r.id, r.badgeKey || r.badgeText]), [['h2', '1/3'], ['h3', 'today_focus.habit.not_done'], ['h1', 'today_focus.habit.done_today']]);
  assert.equal(new Date(habits[2].time).getHours(), 8);
  assert.equal(habits[1].time, null, 'no H:MM time');
  eq(M.rows('anniv', s, NOW).map((r) => r.badgeKey), ['today_focus.today', 'today_focus.days']);
});

test('pager: eight rows a page, clamped to the last', () => {
  const M = model();
  const list = Array.from({ length: 9 }, (_, i) => i);
  eq(plain(M.pageOf(list, 0)), { page: 0, pages: 2, rows: [0, 1, 2, 3, 4, 5, 6, 7], prevDisabled: true, nextDisabled: false });
  eq(plain(M.pageOf(list, 5)).rows, [8]);
  eq(plain(M.pageOf([], 3)), { page: 0, pages: 1, rows: [], prevDisabled: true, nextDisabled: true });
});

test('greeting by the hour, with a name when there is one', () => {
  const M = model();
  const cases = [[0, 'late_night'], [5, 'late_night'], [6, 'morning'], [10, 'morning'], [11, 'noon'], [13, 'noon'], [14, 'afternoon'], [17, 'afternoon'], [18, 'evening'], [23, 'evening']];
  for (const [h, part] of cases) assert.equal(M.greeting(h, null).key, `today_focus.greeting.${part}`, String(h));
  eq(plain(M.greeting(9, { email: 'kim@example.com' }).vars), { name: 'kim' });
  assert.equal(M.greeting(9, { nickname: 'N', username: 'u' }).vars.name, 'N');
  assert.equal(M.greeting(9, { username: 'u' }).key, 'today_focus.greeting.named');
});

// ---- the page ----------------------------------------------------------------

function fakeApi(win, data, fail = {}) {
  const calls = [];
  const answer = (name, value) => (...args) => {
    calls.push([name, ...args]);
    return fail[name] ? Promise.reject(new Error('down')) : Promise.resolve(typeof value === 'function' ? value(...args) : value);
  };
  Object.assign(win.API, {
    init() {},
    getTodosByDate: answer('getTodosByDate', data.byDate || []),
    getTodos: answer('getTodos', data.pending || []),
    listHabits: answer('listHabits', data.habits || []),
    getAllHabitLogs: answer('getAllHabitLogs', []),
    request: answer('request', { items: data.annivs || [] }),
    listTeams: answer('listTeams', data.teams || []),
    listTeamTasks: answer('listTeamTasks', (id) => (data.tasks || {})[id] || []),
    listTeamMembers: answer('listTeamMembers', []),
  });
  return calls;
}

function homePage(opts = {}) {
  const bus = createBus();
  const host = createHost(bus, { results: Object.assign({ get_credentials: opts.token === '' ? ['', ''] : ['tok', 'http://127.0.0.1:9'] }, opts.results || {}) });
  const sockets = [];
  const w = openPage('today-focus.html', {
    host,
    storage: Object.assign({ lang: 'zh-CN', user_info: JSON.stringify({ user_id: 9, nickname: '小林' }) }, opts.storage || {}),
    before(win) {
      win.Date = class extends Date {
        constructor(...a) { super(...(a.length ? a : [opts.now || NOW.getTime()])); }
        static now() { return opts.now || NOW.getTime(); }
      };
      win.WebSocket = class {
        constructor(url) { this.url = url; this.l = {}; sockets.push(this); }
        addEventListener(n, f) { (this.l[n] = this.l[n] || []).push(f); }
        fire(n, e) { for (const f of this.l[n] || []) f(e); }
      };
    },
  });
  const calls = fakeApi(w.win, opts.data || {}, opts.fail || {});
  return Object.assign(w, { bus, host, sockets, calls, cmds: () => host.calls.map((c) => c.cmd) });
}

const nine = () => Array.from({ length: 9 }, (_, i) => ({ id: i + 1, title: `任务${i + 1}`, start_time: at(14, 13, i) }));

test('the lunar line: the calendar\'s own names in Chinese; month, day and solar term translated in English', async () => {
  const cases = [
    ['zh-CN', new Date(2026, 0, 14, 12), '农历冬月廿六'],
    ['zh-CN', new Date(2026, 0, 5, 12), '农历冬月十七 · 小寒'],
    ['en-US', new Date(2026, 0, 14, 12), 'Lunar calendar: month 11, day 26'],
    ['en-US', new Date(2026, 0, 5, 12), 'Lunar calendar: month 11, day 17 · Minor Cold'],
    ['en-US', new Date(2025, 7, 10, 12), 'Lunar calendar: month 6 (leap), day 17'],
  ];
  for (const [lang, now, want] of cases) {
    const w = homePage({ now: now.getTime(), storage: { lang } });
    await flush(10);
    assert.equal(w.win.document.getElementById('tfLunar').textContent, want, `${lang} ${now.toDateString()}`);
  }
  // A language change writes it again.
  const w = homePage({ now: new Date(2026, 0, 5, 12).getTime() });
  await flush(10);
  w.win.I18n.sync('en-US');
  assert.equal(w.win.document.getElementById('tfLunar').textContent, 'Lunar calendar: month 11, day 17 · Minor Cold');
});

test('no token: asks for the login window and closes', async () => {
  const w = homePage({ token: '', storage: { token: '' } });
  await flush(10);
  const session = ['get_credentials', 'open_login', 'close_today_focus_window', 'show_edit_todo_popup'];
  eq(w.cmds().filter((c) => session.includes(c)), ['get_credentials', 'open_login', 'close_today_focus_window']);
});

test('a dashboard of nine to-dos: two pages, another counter goes back to the first', async () => {
  const w = homePage({ data: { byDate: { items: nine() } } });
  await flush(10);
  const $ = (id) => w.doc.getElementById(id);
  assert.equal($('tfGreeting').textContent, '中午好，小林');
  assert.equal(w.doc.querySelectorAll('#tfList .tf-row').length, 8);
  assert.equal($('tfPager').hidden, false);
  assert.equal($('tfPageText').textContent, '1 / 2');
  $('tfNext').click();
  assert.equal(w.doc.querySelectorAll('#tfList .tf-row').length, 1);
  assert.equal($('tfNext').disabled, true);
  w.doc.querySelector('.tf-metric[data-kind="habit"]').click();
  assert.equal(w.win.Home._timelinePage, 0);
  w.doc.querySelector('.tf-metric[data-kind="todo"]').click();
  assert.equal($('tfPageText').textContent, '1 / 2');
  assert.equal(w.sockets[0].url, 'ws://127.0.0.1:9/ws?token=tok');
});

test('a row click answered "not found" shows the toast and the page goes on', async () => {
  const w = homePage({
    data: { byDate: [{ id: 5, title: '<i>x</i>', start_time: at(14, 15) }] },
    results: { show_edit_todo_popup: () => Promise.reject(new Error('Command show_edit_todo_popup not found')) },
  });
  await flush(10);
  assert.equal(w.doc.querySelector('i'), null, 'titles are text');
  w.doc.querySelector('#tfList .tf-row').click();
  await flush(10);
  const open = w.host.calls.find((c) => c.cmd === 'show_edit_todo_popup');
  const json = JSON.parse(open.args.todoJson);
  eq([open.args.todoId, open.args.replaceExisting, json._open_source, json._open_mode, json._detail_actions],
    ['5', true, 'dayView', 'detail', true]);
  assert.ok(w.cmds().indexOf('close_team_task_detail') < w.cmds().indexOf('show_edit_todo_popup'));
  assert.match(w.doc.body.textContent, /打开待办失败/);
});

test('service events refresh once after 250 ms; a closed socket comes back after 3 s', async () => {
  const w = homePage({ data: { byDate: nine() } });
  await flush(10);
  const loads = () => w.calls.filter((c) => c[0] === 'getTodosByDate').length;
  assert.equal(loads(), 1);
  for (const event of ['todo_created', 'habit_checked', 'anniversary_deleted']) w.sockets[0].fire('message', { data: JSON.stringify({ event }) });
  w.sockets[0].fire('message', { data: JSON.stringify({ event: 'connected' }) });
  w.clock.tick(249);
  await flush();
  assert.equal(loads(), 1);
  w.clock.tick(1);
  await flush(10);
  assert.equal(loads(), 2);
  w.sockets[0].fire('close');
  w.sockets[0].fire('close');
  w.clock.tick(3000);
  assert.equal(w.sockets.length, 2);
});

test('a failing part leaves it empty and the rest renders', async () => {
  const w = homePage({ data: { byDate: nine(), habits: [{ id: 1, title: 'h' }] }, fail: { listHabits: true, listTeams: true } });
  await flush(10);
  const values = [...w.doc.querySelectorAll('.tf-metric-value')].map((e) => e.textContent);
  eq(values, ['9', '0', '0/0', '—']);
});
