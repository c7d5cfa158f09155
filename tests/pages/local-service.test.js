'use strict';
// The local service answers with the service's record shapes: the ids of
// teams, members, tasks and assignments are numbers, in the seeded account and
// in the 3D workbench's teams, and what a write makes has a numeric id too.
const assert = require('node:assert/strict');
const { test, before, after } = require('node:test');
const { startFakeService } = require('../../dev/local-service/server.js');
const { fillTeams3d } = require('../../dev/local-service/team-3d-data.js');

let service;
let token;
before(async () => {
  service = await startFakeService({ seed: true });
  const user = service.state.users[0];
  token = (await call('POST', '/api/auth/login', { username: user.username, password: user.password })).token;
});
after(async () => { if (service) await service.close(); });

async function call(method, path, body) {
  const res = await fetch(service.url + path, { method, headers: Object.assign({ 'Content-Type': 'application/json' },
    token ? { Authorization: `Bearer ${token}` } : {}), body: body === undefined ? undefined : JSON.stringify(body) });
  assert.ok(res.ok, `${method} ${path}: ${res.status}`);
  return res.json();
}

// Every id-like field of a record (and of its assignments) that is present.
const ID_FIELDS = ['id', 'team_id', 'user_id', 'assignee_id', 'created_by_id'];
function nonNumericIds(records, where) {
  const bad = [];
  for (const r of records) {
    for (const f of ID_FIELDS) if (f in r && typeof r[f] !== 'number') bad.push(`${where} ${f}=${JSON.stringify(r[f])}`);
    if (Array.isArray(r.assignments)) bad.push(...nonNumericIds(r.assignments, `${where} assignment`));
  }
  return bad;
}

async function teamRecords() {
  const teams = await call('GET', '/api/teams');
  const bad = nonNumericIds(teams, 'team');
  for (const team of teams) {
    bad.push(...nonNumericIds((await call('GET', `/api/teams/${team.id}/members`)).items, `team ${team.id} member`));
    bad.push(...nonNumericIds((await call('GET', `/api/teams/${team.id}/tasks`)).items, `team ${team.id} task`));
  }
  return { teams, bad };
}

test('the seeded team, its members and its tasks have numeric ids', async () => {
  const { teams, bad } = await teamRecords();
  assert.ok(teams.length >= 1);
  assert.deepEqual(bad, []);
  const notices = (await call('GET', '/api/teams/notifications')).items;
  assert.deepEqual(nonNumericIds(notices, 'notice'), []);
});

test('the 3D workbench teams have numeric ids, and the tasks name their team', async () => {
  const ids = fillTeams3d(service.state);
  assert.ok(ids.every((id) => typeof id === 'number'), JSON.stringify(ids));
  const { teams, bad } = await teamRecords();
  assert.deepEqual(bad, []);
  for (const id of ids) {
    assert.ok(teams.some((t) => t.id === id), `team ${id} listed`);
    const tasks = (await call('GET', `/api/teams/${id}/tasks`)).items;
    assert.ok(tasks.every((t) => t.team_id === id), `tasks of ${id}`);
  }
});

test('assignees added to a task get numeric assignment ids', async () => {
  const task = service.state.teamModel.teams.get(201).tasks[0];
  const answer = await call('POST', `/api/todos/${task.id}/assign-batch`, { assignee_ids: [2, 3], team_id: 201 });
  assert.equal(answer.assigned_count, 2);
  const ids = task.assignments.map((a) => a.id);
  assert.equal(new Set(ids).size, 2);
  assert.ok(ids.every((id) => Number.isInteger(id)), JSON.stringify(ids));
  assert.deepEqual(nonNumericIds([task], 'task'), []);
});

test('the seeded day marks are answered for the current month', async () => {
  const now = new Date();
  const pad = (n) => String(n).padStart(2, '0');
  const ymd = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
  const from = new Date(now); from.setDate(from.getDate() - 7);
  const to = new Date(now); to.setDate(to.getDate() + 7);
  const marks = await call('GET', `/api/day-marks?start_date=${ymd(from)}&end_date=${ymd(to)}`);
  assert.ok(marks.some((m) => m.date === ymd(now) && m.color && m.label), JSON.stringify(marks));
  assert.equal(marks.length, 3);
});

test('a received task of the day list is rejected and completed in place, and each answer is the changed to-do', async () => {
  const me = service.state.users[0];
  const received = (id) => ({ id, title: `收到 ${id}`, start_time: '2026-12-18T15:00:00', status: 'pending', is_overdue: false,
    created_by_id: 9, assignee_id: me.user_id, assignment_state: 'pending', team_id: 201 });
  service.state.todos.push(received(801), received(802));
  // A listening page: every socket gets the change event.
  const pushed = [];
  const socket = { send: (text) => { const m = JSON.parse(text); pushed.push([m.event, m.data.id]); } };
  service.state.sockets.add(socket);
  try {
    const rejected = await call('POST', '/api/todos/801/reject', { reason: '时间冲突' });
    assert.deepEqual([rejected.id, rejected.assignment_state, rejected.reject_reason, rejected.status], [801, 'rejected', '时间冲突', 'pending']);
    const done = await call('POST', '/api/todos/802/complete-assignment', { result_note: '已交', linked_note_id: null, linked_note_permission: null });
    assert.deepEqual([done.id, done.status, done.result_note, done.linked_note_id], [802, 'completed', '已交', null]);
    // The day list reads the same records back.
    const day = await call('GET', '/api/todos/date/2026-12-18');
    const byId = new Map(day.items.map((t) => [t.id, t]));
    assert.equal(byId.get(801).assignment_state, 'rejected');
    assert.equal(byId.get(802).status, 'completed');
    assert.deepEqual(pushed, [['todo_updated', 801], ['todo_completed', 802]]);
  } finally {
    service.state.sockets.delete(socket);
  }
  // An id outside the day list is still answered (the reminder popup's tasks).
  assert.deepEqual(await call('POST', '/api/todos/no-such/reject', { reason: 'x' }), { ok: true });
});
