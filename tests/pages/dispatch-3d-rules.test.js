'use strict';
// The workbench's pure rules: seats, tiers, camera, easing, normalisation,
// the snapshot rule, row kinds, search, due parsing and texts, opacity.
const test = require('node:test');
const assert = require('node:assert/strict');
const { makeWindow } = require('./helpers');

const R = makeWindow({ scripts: ['js/dispatch-3d/rules.js'] }).win.Dispatch3dRules;
const plain = (x) => JSON.parse(JSON.stringify(x));
const near = (a, b) => assert.ok(Math.abs(a - b) < 1e-9, `${a} != ${b}`);

test('one member sits alone at z 0.05; five sit in 3 columns and 2 rows, the B row facing back', () => {
  const one = R.seatLayout(1);
  assert.equal(one.columns, 1);
  assert.deepEqual(plain(one.seats), [{ row: 0, col: 0, x: 0, z: 0.05, rotation: 0, code: 'A01' }]);
  const five = R.seatLayout(5);
  assert.equal(five.columns, 3);
  assert.equal(five.rows, 2);
  assert.deepEqual(plain(five.seats.map((s) => s.code)), ['A01', 'A02', 'A03', 'B01', 'B02']);
  assert.deepEqual(plain(five.seats.map((s) => s.rotation)), [0, 0, 0, Math.PI, Math.PI]);
  near(five.seats[0].x, -4.25);
  near(five.seats[3].z, -1.55 + 3.35);
  assert.equal(R.seatLayout(4).columns, 2);
  near(five.width, 2 * 4.25 + 4.8);
  assert.equal(R.seatLayout(1).width, 8.8);
  near(R.seatLayout(2).width, 9.05);
  assert.deepEqual(plain(five.floor), { from: -7.58, to: Math.max(3.35, -1.55 + 3.35 + 2) });
});

test('tiers by team size, and a busy member is drawn in full and animated beyond the counts', () => {
  assert.deepEqual([1, 12, 13, 24, 25].map((n) => R.tierFor(n).name), ['full', 'full', 'medium', 'medium', 'large']);
  const large = R.tierFor(25);
  assert.deepEqual([large.pixelRatio, large.shadows, large.shadowMap, large.fps], [1.15, false, 512, 24]);
  assert.equal(R.isCompact(8, 5, large), true);
  assert.equal(R.isCompact(8, 6, large), false, 'six open tasks: drawn in full');
  assert.equal(R.isCompact(7, 0, large), false);
  assert.equal(R.isAnimated(6, 0, large), false);
  assert.equal(R.isAnimated(20, 6, large), true);
  assert.equal(R.isCompact(100, 0, R.tierFor(3)), false);
  assert.equal(R.loadKind(6), 'danger');
  assert.equal(R.loadKind(4), 'warning');
  assert.equal(R.loadKind(3), 'success');
  near(R.barLength(2), 0.42);
  assert.equal(R.barLength(20), 1.15);
  assert.deepEqual([R.typingSpeed('hot'), R.typingSpeed('typing'), R.typingSpeed('calm'), R.typingSpeed('hot', true)], [7.8, 5.7, 3.8, 3.2]);
});

test('the overview camera, its narrow-window distance, the limits and the easing', () => {
  const l = R.seatLayout(5);
  const c = R.overviewCamera(l, false);
  const d = Math.max(11.2, l.width * 1.04, l.depth * 0.88);
  near(c.target.x, R.clamp(l.width * 0.11, 0.85, 1.45));
  near(c.target.z, (l.firstZ + l.lastZ) / 2 + 0.25);
  near(c.position.y, 0.82 * d);
  near(R.overviewCamera(l, true).position.y, 0.82 * d * 1.12);
  near(c.maxDistance, Math.max(18, 1.55 * d));
  near(c.maxPolarAngle, 0.48 * Math.PI);
  assert.deepEqual([0, 0.25, 0.5, 0.75, 1].map(R.easeInOutCubic), [0, 0.0625, 0.5, 0.9375, 1]);
});

test('members and tasks with their fallbacks; assignments become rows; workload counts', () => {
  const now = new Date(2026, 2, 4, 9, 0);
  const members = [
    { user_id: 'o', role: 'owner', name: 'Boss' },
    { userId: 'u1', display_name: 'Ann', avatarUrl: 'a.png', role_label: 'Dev' },
    { memberId: 'u2', role: 'member' },
  ];
  const tasks = [
    { todo_id: 9, title: 'Fix', start_time: '2026-03-04T15:30:00', assignee_id: 'u1', priority: 'high' },
    { id: 't2', summary: 'S', assignments: [
      { id: 'a1', user_id: 'u1', assignment_state: 'accepted', start_time: '2026-03-05T10:00:00' },
      { id: 'a2', user_id: 'u2', status: 'completed' }] },
    { status: 'weird' },
  ];
  const rows = R.normalizeTasks(tasks, now);
  assert.equal(rows.length, 4);
  assert.deepEqual(plain(rows.slice(0, 3).map((r) => [r.id, r.title, r.due, r.status, r.assigneeId])), [
    ['9', 'Fix', '今天 15:30', '待确认', 'u1'],
    ['a1', 'S', '明天 10:00', '进行中', 'u1'],
    ['a2', 'S', '未设截止', '已完成', 'u2'],
  ]);
  assert.equal(rows[3].title, '未命名任务');
  assert.match(rows[3].id, /^t-/);
  const people = R.buildEmployees(members, rows);
  assert.deepEqual(plain(people.map((p) => [p.id, p.name, p.seatCode])), [['u1', 'Ann', 'A01'], ['u2', '成员2', 'A02']]);
  assert.equal(people[0].avatar, 'a.png');
  assert.deepEqual(plain(people[0].load), { open: 2, dueToday: 1, overdue: 0, high: 1, level: 'light' });
  assert.equal(people[1].load.open, 0, 'completed work is not open');
  const team = R.teamRows(rows, people);
  assert.deepEqual(plain(team.map((r) => r.assigneeName)), ['Ann', 'Ann', '成员2', '未分配']);
});

test('the snapshot counts only for the same team and while at most 60 s old', () => {
  const s = { teamId: 'T', createdAt: 1000, members: [] };
  assert.equal(R.usableSnapshot(s, 'T', 61000), s);
  assert.equal(R.usableSnapshot(s, 'T', 61001), null);
  assert.equal(R.usableSnapshot(s, 'X', 2000), null);
  assert.equal(R.usableSnapshot(null, 'T', 2000), null);
});

test('row kinds, their counts, search over the row and its raw texts, paging', () => {
  const row = (status, raw = {}) => ({ title: 'T', due: '', status, raw });
  const rows = [row('已完成'), row('待确认', { is_overdue: true }), row('已逾期'), row('进行中'), row('待确认', { assignment_state: 'doing' }), row('待确认')];
  assert.deepEqual(plain(rows.map(R.rowKind)), ['done', 'abnormal', 'abnormal', 'doing', 'doing', 'waiting']);
  assert.deepEqual(plain(R.kindCounts(rows)), { all: 6, abnormal: 2, waiting: 1, doing: 2, done: 1 });
  const r = { title: 'Launch', due: '今天 18:00', status: '待确认', assigneeName: 'Ann', raw: { description: 'Quarterly PLAN', member_name: 'Bo' } };
  for (const [q, hit] of [['  plan ', true], ['ann', true], ['bo', true], ['今天', true], ['nope', false], ['', true]]) {
    assert.equal(R.matchesSearch(r, q), hit, q);
  }
  assert.deepEqual(plain(R.pageOf([1, 2, 3, 4, 5, 6, 7], 2, 5)), { page: 2, pages: 2, items: [6, 7] });
  assert.equal(R.pageOf([], 3, 6).page, 1);
});

test('due parsing and due texts', () => {
  const monday = new Date(2026, 2, 2, 9, 0); // a Monday
  for (const [text, want] of [
    ['明天下午3点', '2026-03-03T15:00:00'],
    ['周一', '2026-03-02T18:00:00'],
    ['本周五 17:00', '2026-03-06T17:00:00'],
    ['星期天', '2026-03-08T18:00:00'],
    ['3/5', '2026-03-05T18:00:00'],
    ['4月1日 9.30', '2026-04-01T09:30:00'],
    ['后天中午12点', '2026-03-04T12:00:00'],
    ['中午10点', '2026-03-02T22:00:00'],
    ['今天 18:00', '2026-03-02T18:00:00'],
    ['明天 10:30', '2026-03-03T10:30:00'],
    ['晚上8点半', '2026-03-02T20:00:00'],
  ]) assert.equal(R.parseDue(text, monday), want, text);
  for (const [value, want] of [
    ['2026-03-02T08:05:00', '今天 08:05'],
    ['2026-03-03 21:00:00', '明天 21:00'],
    ['2026-12-24T09:00:00', '12/24 09:00'],
    ['', '未设截止'],
    ['本周五 17:00', '本周五 17:00'],
    ['昨天', '昨天'],
  ]) assert.equal(R.dueText(value, monday), want, value);
});

test('the default pick of a missing time, and the future check', () => {
  const now = new Date(2026, 2, 2, 16, 0);
  assert.equal(R.defaultTime({ suggestedTime: '09:15' }, '', now), '09:15');
  assert.equal(R.defaultTime({ suggestedTime: '9:15', timeHint: '下午 3:40 左右' }, '', now), '03:40');
  assert.equal(R.defaultTime({}, '明早8点开会', now), '08:00');
  assert.equal(R.defaultTime({}, 'no time', now), '16:00');
  assert.equal(R.defaultDate('17:00', now), '2026-03-02');
  assert.equal(R.defaultDate('09:00', now), '2026-03-03');
  assert.equal(R.isFuture('2026-03-02T15:59:00', now), false);
  assert.equal(R.isFuture('2026-03-02T16:01:00', now), true);
  assert.equal(R.assigneeText(['A', 'B', 'C']), 'A、B、C');
  assert.equal(R.assigneeText(['A', 'B', 'C', 'D']), 'A、B 等 4 人');
});

test('opacity: clamp, fallback and the derived variables', () => {
  assert.deepEqual([null, 'x', 30, 250, 70.4].map(R.clampOpacity), [80, 80, 60, 100, 70]);
  assert.deepEqual(plain(R.opacityVars(80)), {
    '--widget-bg-strength': '80%', '--widget-surface-strength': '52%', '--widget-card-strength': '46%',
    '--widget-field-strength': '34%', '--widget-popover-strength': '62%',
  });
  assert.deepEqual([50, 80, 120].map(R.clearAlpha), [0.6, 0.8, 1]);
});
