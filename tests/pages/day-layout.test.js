'use strict';
const test = require('node:test');
const strict = require('node:assert/strict');
const { makeWindow, TEXTS } = require('./helpers');

const { win } = makeWindow({ scripts: [...TEXTS, 'js/calendar-util.js', 'js/desktop-day/layout.js'] });
const L = win.DayLayout;
const plain = (v) => (v === undefined ? v : JSON.parse(JSON.stringify(v)));
// Values from the window are of its realm: compare them as plain data.
const assert = Object.assign(Object.create(strict), { deepEqual: (a, b, m) => strict.deepStrictEqual(plain(a), plain(b), m) });
const at = (hm, extra = {}) => Object.assign({ id: hm, start_time: `2026-03-10T${hm}:00` }, extra);
const span = (from, to, extra = {}) => at(from, Object.assign({ id: `${from}-${to}`, end_time: `2026-03-10T${to}:00` }, extra));

test('habit times are validated, deduplicated and sorted; each becomes an instance on the start date', () => {
  assert.deepEqual(plain(L.habitTimes(['20:00', '08:00', '08:00', '24:00', '7:00', 'x', 5, ' 09:30 '])), ['08:00', '09:30', '20:00']);
  const habit = { id: 7, is_habit: 1, habit_execution_time: '', habit_timeline_times: ['20:00', '08:00'], start_time: '2026-03-10T00:00:00' };
  const fixed = { id: 8, is_habit: 1, habit_execution_time: '07:00', habit_timeline_times: ['09:00'], start_time: '2026-03-10T07:00:00' };
  const allDay = { id: 9, is_habit: 1, habit_execution_time: '', habit_timeline_times: ['99:99'], start_time: '2026-03-10T00:00:00' };
  const out = L.expandHabits([habit, fixed, allDay]);
  assert.deepEqual(out.map((t) => [L.itemKey(t), t.start_time]), [
    ['7@habit-reminder-08:00', '2026-03-10T08:00:00'], ['7@habit-reminder-20:00', '2026-03-10T20:00:00'],
    ['8', '2026-03-10T07:00:00'], ['9', '2026-03-10T00:00:00']]);
  assert.deepEqual([habit, fixed, allDay].map(L.isAllDayHabit), [false, false, true]);
  const sorted = L.sortAllDay([{ title: 'b', habit_occurrence_done: 1 }, { title: 'c' }, { title: 'a' }]);
  assert.deepEqual(sorted.map((t) => t.title), ['a', 'c', 'b']);
  // All-day habits never land in an hour bucket.
  const buckets = L.bucketByHour(out, null);
  assert.deepEqual(buckets.map((b) => b.length).filter(Boolean), [1, 1, 1]);
  assert.equal(buckets[0].length, 0);
});

test('an hour shows four personal items, or three and a chip; with a team task three, or two', () => {
  const n = (k, team) => Array.from({ length: k }, (_, i) => at('09:0' + i, team && i === 0 ? { assignee_id: 2 } : {}));
  for (const [items, shown, hidden] of [[n(4), 4, 0], [n(5), 3, 2], [n(3, true), 3, 0], [n(4, true), 2, 2]]) {
    const r = L.splitBucket(items);
    assert.deepEqual([r.shown.length, r.hidden.length], [shown, hidden]);
  }
});

test('columns: no end counts 30 minutes, groups close when every column has ended', () => {
  const cases = [
    // two points 20 minutes apart overlap as 30-minute items
    [[at('09:00'), at('09:20')], { '09:00': [0, 2], '09:20': [1, 2] }],
    // an end not after the start counts 30 minutes too
    [[at('09:00', { end_time: '2026-03-10T08:00:00' }), at('09:29')], { '09:00': [0, 2], '09:29': [1, 2] }],
    // back to back: separate groups
    [[at('09:00'), at('09:30')], { '09:00': [0, 1], '09:30': [0, 1] }],
    // equal starts: the longer first; a later item reuses a freed column inside the group
    [[span('10:00', '10:30'), span('10:00', '12:00'), span('10:45', '11:00')],
      { '10:00-10:30': [1, 2], '10:00-12:00': [0, 2], '10:45-11:00': [1, 2] }],
  ];
  for (const [items, want] of cases) {
    const got = {};
    for (const [k, v] of L.computeLayoutColumns(items)) got[k] = [v.col, v.total];
    assert.deepEqual(got, want);
  }
});

test('shapes: points, spans with title classes, long spans narrowed', () => {
  const table = [
    [span('09:00', '09:10'), 'point', 30, ''],
    [span('09:00', '09:15'), 'span', 36, 'compact-title'],
    [span('09:00', '10:10'), 'span', 70 * 50 / 60, 'medium-title'],
    [span('09:00', '10:30'), 'span', 75, 'tall-title'],
    [at('09:00', { is_habit: 1 }), 'habit', 36, ''],
  ];
  for (const [item, kind, height, titleClass] of table) {
    const s = L.itemShape(item, { col: 0, total: 1 }, 400);
    assert.deepEqual([s.kind, s.height, s.titleClass, s.top], [kind, height, titleClass, 9 * 50], item.id);
  }
  const long = L.itemShape(span('09:00', '12:00'), { col: 0, total: 1 }, 600);
  assert.deepEqual([long.longSpan, long.width], [true, 240]);
  assert.equal(L.itemShape(span('09:00', '12:00'), { col: 0, total: 1 }, 300).width, 180);
  // In two columns the column width wins: (300 - 2) / 2 rounded down.
  assert.equal(L.itemShape(span('09:00', '12:00'), { col: 1, total: 2 }, 300).width, 149);
  assert.match(L.itemShape(at('09:00'), { col: 1, total: 2 }, 0).left, /46px .* \* 1 \/ 2 \+ 2px/);
});

test('drags snap to 15 minutes inside the day; clicks stop at 23:45', () => {
  const drop = (top, height) => L.hhmm(L.snapTopToMinute(L.dragTop(top, height)));
  assert.equal(drop(5000, 50), '23:00');      // a one-hour block at the bottom
  assert.equal(drop(5000, 30), '23:30');      // a point item at the bottom
  assert.equal(drop(-40, 30), '00:00');
  assert.equal(drop(470, 30), '09:30');       // 564 min -> nearest quarter
  assert.deepEqual([1199, 0, 437].map((y) => L.hhmm(L.clickMinute(y))), ['23:45', '00:00', '08:45']);
  assert.deepEqual(plain(L.movedTimes(span('09:00', '10:30'), '2026-03-11', 600)),
    { start_time: '2026-03-11T10:00:00', end_time: '2026-03-11T11:30:00' });
  assert.deepEqual(plain(L.movedTimes(at('09:00'), '2026-03-11', 0)), { start_time: '2026-03-11T00:00:00' });
});

test('conflicts count 15 minutes without an end; free slots are near, apart and at most three', () => {
  const moved = at('10:00', { id: 'm', end_time: '2026-03-10T11:00:00' });
  assert.equal(L.findConflict(moved, [moved, at('11:00')]), null);
  assert.equal(L.findConflict(at('10:50', { id: 'p' }), [moved]), moved);
  const todos = [moved, span('09:00', '10:30'), span('11:00', '12:00')];
  assert.deepEqual(plain(L.findFreeSlots(60, 600, moved, todos)).map(L.hhmm), ['08:00', '12:00', '12:30']);
  // A 2-hour gap around the preferred start gives picks 30 minutes apart, nearest first.
  const picks = L.findFreeSlots(15, 13 * 60, moved, [span('08:00', '12:00'), span('14:00', '22:00')]);
  assert.deepEqual(plain(picks).map(L.hhmm), ['13:00', '12:30', '13:30']);
  assert.deepEqual(plain(L.findFreeSlots(30, 600, moved, [span('08:00', '22:00')])), []);
});

test('source, peer and names', () => {
  const members = new win.Map([['2', { nickname: '', remark_name: '', email: 'bob@x.org' }], ['3', { username: 'carl' }]]);
  const table = [
    [{ assignee_id: 2, created_by_id: 1 }, 'mine', ['dispatched', 'bob']],
    [{ assignee_id: 1, created_by_id: 3 }, 'in', ['received', 'carl']],
    [{ assignee_id: 1, created_by_id: 1 }, 'mine', null],
    [{ assignee_id: 1, created_by_id: 4 }, 'in', ['received', '']],
    [{ created_by_id: 2 }, 'mine', null],
  ];
  for (const [t, source, peer] of table) {
    assert.equal(L.sourceOf(t, '1'), source);
    const p = L.teamPeer(t, '1', members);
    assert.deepEqual(p && [p.kind, p.name], peer);
  }
  assert.equal(L.sourceOf({ assignee_id: 1, created_by_id: 3 }, ''), 'mine');
  assert.deepEqual(plain(L.sourceCounts(table.map((r) => r[0]), '1')), { all: 5, mine: 3, in: 2 });
});

test('header, distance, delete summary texts in both languages', () => {
  const d = new win.Date(2026, 2, 10);
  for (const [lang, main, dist, sum] of [
    ['zh-CN', '3月10日 周二', ['今天', '明天', '昨天', '3 天后', '2 天前'], ['已删除 2 条·跳过 1 条团队任务', '已删除 1/3 条·2 条失败']],
    ['en-US', 'Mar 10, Tue', ['Today', 'Tomorrow', 'Yesterday', 'in 3 day(s)', '2 day(s) ago'],
      ['Deleted 2 · skipped 1 team tasks', 'Deleted 1/3 · 2 failed']],
  ]) {
    win.I18n.sync(lang);
    const t = win.I18n.t;
    assert.equal(L.dateMainLabel(d, lang, t), main);
    assert.deepEqual([0, 1, -1, 3, -2].map((n) => L.distanceLabel(n, t)), dist);
    const s1 = L.deleteSummary({ ok: 2, fail: 0, skip: 1, total: 2 });
    const s2 = L.deleteSummary({ ok: 1, fail: 2, skip: 0, total: 3 });
    assert.deepEqual([t(s1.key, s1.vars), t(s2.key, s2.vars)], sum);
    assert.deepEqual([s1.kind, s2.kind], ['success', 'error']);
  }
  win.I18n.sync('zh-CN');
  assert.equal(L.dayDiff(new win.Date(2026, 2, 12, 23, 0), new win.Date(2026, 2, 10, 1, 0)), 2);
});

test('menu entries by item kind', () => {
  const ids = (t, peer, pinned) => L.menuEntries(t, peer, pinned).map((e) => e.id);
  assert.deepEqual(ids({}, null, false), ['pin', 'toggle', 'delete']);
  assert.deepEqual(ids({ status: 'completed' }, null, true), ['unpin', 'toggle', 'delete']);
  assert.equal(L.menuEntries({ status: 'completed' }, null, true)[1].key, 'day.menu.uncomplete');
  assert.deepEqual(ids({}, { kind: 'dispatched' }), ['pin', 'cancel']);
  assert.deepEqual(ids({}, { kind: 'received' }), ['pin', 'accept', 'reject']);
  assert.deepEqual(ids({ assignment_state: 'accepted' }, { kind: 'received' }), ['pin', 'complete']);
  assert.deepEqual(ids({ assignment_state: 'rejected' }, { kind: 'received' }), ['pin']);
  assert.deepEqual(ids({ status: 'completed' }, { kind: 'dispatched' }), ['pin']);
  assert.deepEqual(ids({ is_habit: 1 }, null), []);
});

test('quadrants and their flags', () => {
  assert.deepEqual([[1, 1], [true, 0], [0, '1'], [null, undefined]].map(([i, u]) => L.quadrantOf({ importance: i, urgency: u })), [1, 2, 3, 4]);
  assert.deepEqual([1, 2, 3, 4].map((q) => plain(L.quadrantFlags(q))),
    [{ importance: 1, urgency: 1 }, { importance: 1, urgency: 0 }, { importance: 0, urgency: 1 }, { importance: 0, urgency: 0 }]);
});

test('countdown groups, counts, meta, colours and cells', () => {
  const a = (days, extra = {}) => Object.assign({ id: days, days_left: days, recurrence: 'none' }, extra);
  const groups = L.groupAnniversaries([a(91), a(-2), a(7), a(8), a(0), a(-10), a(-5, { recurrence: 'yearly' })]);
  assert.deepEqual(groups.map((g) => [g.group, g.items.map((x) => x.id)]),
    [['today', [0, -5]], ['week', [7]], ['soon', [8]], ['far', [91]], ['ended', [-2, -10]]]);
  const t = win.I18n.t;
  const count = (x) => { const c = L.annivCount(x); return `${c.num === null ? '' : c.num + ' '}${t(c.unitKey)}`; };
  assert.deepEqual([a(-2), a(0), a(5)].map(count), ['2 天前', '今天', '5 天后']);
  assert.equal(L.annivMeta({ recurrence: 'yearly', is_lunar: 1, lunar_date: '农历八月十五' }, 'zh-CN', t), '🔁 每年 · 农历八月十五');
  assert.equal(L.annivMeta({ recurrence: 'none', is_lunar: 0, target_date: '2026-05-01' }, 'zh-CN', t), '📅 一次性 · 公历 · 05-01');
  assert.equal(L.annivMeta({ recurrence: 'yearly', is_lunar: 1, lunar_date: '八月十五', next_occurrence: '2026-09-25' }, 'en-US', t),
    '🔁 每年 · 农历 · 09-25');
  assert.deepEqual(plain(L.annivColors('green')), ['#15803d', '#166534']);
  assert.deepEqual(plain(L.annivColors('teal')), ['#5558e8', '#4f46e5']);
  assert.deepEqual([L.annivTemplate('flip'), L.annivTemplate('x')], ['flip', 'pass']);
  assert.deepEqual(plain(L.flipCells(5)), ['0', '5']);
  assert.deepEqual([a(0), a(365), a(-400)].map(L.ringFraction), [1, 0, 0]);
});
