'use strict';
// The local service behaves as the service for a first hour: what the user
// made and the session survive a restart in one data file, the user's own
// to-dos bring their reminders and overdue notices at their time, and a
// habit check-in is counted once per day in every list that shows it.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test, after } = require('node:test');
const { startFakeService } = require('../../dev/local-service/server.js');
const { ymd } = require('../../dev/local-service/habit-days.js');

const dirs = [];
const services = [];
after(async () => {
  for (const s of services) await s.close();
  for (const d of dirs) fs.rmSync(d, { recursive: true, force: true });
});
function tempFile() {
  const d = fs.mkdtempSync(path.join(os.tmpdir(), 'norlet-service-'));
  dirs.push(d);
  return path.join(d, 'data.json');
}
async function start(opts) {
  const s = await startFakeService(Object.assign({ seed: true }, opts));
  services.push(s);
  return s;
}
async function stop(s) {
  await s.close();
  services.splice(services.indexOf(s), 1);
}
function client(service, token) {
  return async (method, p, body) => {
    const res = await fetch(service.url + p, { method, headers: Object.assign({ 'Content-Type': 'application/json' },
      token ? { Authorization: `Bearer ${token}` } : {}), body: body === undefined ? undefined : JSON.stringify(body) });
    return { status: res.status, body: await res.json() };
  };
}
async function signIn(service) {
  const r = await client(service)('POST', '/api/auth/login', { username: 'alice', password: 'correct horse 9' });
  assert.equal(r.status, 200);
  return { token: r.body.token, call: client(service, r.body.token) };
}

test('what the user made and the session are there after a restart; a whole copy is on disk after every change', async () => {
  const file = tempFile();
  let service = await start({ dataFile: file });
  const { token, call } = await signIn(service);
  const made = (await call('POST', '/api/todos', { title: '买牛奶', start_time: `${ymd(new Date())}T20:00:00`, remind_before: 5 })).body;
  assert.equal(typeof made.id, 'number');
  // Every answered change is already in the file, whole, with no part file left beside it.
  assert.ok(JSON.parse(fs.readFileSync(file, 'utf8')).state.todos.some((t) => t.id === made.id));
  assert.deepEqual(fs.readdirSync(path.dirname(file)), ['data.json']);
  await call('POST', '/api/habits/501/checkin', { count_value: 2 });
  await call('PUT', '/api/day-marks/2026-12-24', { color: 'red', label: '平安夜' });
  await stop(service);

  service = await start({ dataFile: file });
  const again = client(service, token);
  assert.equal((await again('GET', '/api/auth/me')).status, 200, 'the session is still known');
  const today = (await again('GET', `/api/todos/date/${ymd(new Date())}`)).body.items;
  assert.ok(today.some((t) => t.id === made.id && t.title === '买牛奶'));
  const water = (await again('GET', '/api/habits')).body.items.find((h) => h.id === 501);
  assert.equal(water.today_count_value, 5, 'the seeded 3 and the 2 checked in');
  assert.deepEqual((await again('GET', '/api/day-marks?start_date=2026-12-24&end_date=2026-12-24')).body.map((m) => m.label), ['平安夜']);
  // A new record after the restart does not take an id already given.
  const next = (await again('POST', '/api/todos', { title: '新的' })).body;
  assert.ok(next.id > made.id);
  await stop(service);
});

test('a data file that is not a whole copy stops the start and is left as it was', async () => {
  const file = tempFile();
  fs.writeFileSync(file, '{"version":1,"state":{"todos":[');
  assert.throws(() => startFakeService({ seed: true, dataFile: file }), /JSON|Unexpected/);
  assert.equal(fs.readFileSync(file, 'utf8'), '{"version":1,"state":{"todos":[');
});

test('the user\'s own to-do brings its reminder at its time, once, again after a snooze, and its overdue notice later', async () => {
  const service = await start({});
  const { call } = await signIn(service);
  const mine = new Set();
  const pending = () => service.state.pending.filter((p) => p.data && mine.has((p.data.todo || {}).id ?? p.data.todo_id));
  const base = new Date(2026, 11, 18, 10, 0, 0);
  const at = (min) => new Date(base.getTime() + min * 60000);
  const local = (d) => `${ymd(d)}T${String(d.getHours()).padStart(2, '0')}:${String(d.getMinutes()).padStart(2, '0')}:00`;
  const todo = (await call('POST', '/api/todos', { title: '交报告', start_time: local(at(7)), remind_before: 5 })).body;
  mine.add(todo.id);
  // A to-do without a reminder brings none.
  mine.add((await call('POST', '/api/todos', { title: '不提醒', start_time: local(at(70)), remind_before: -1 })).body.id);

  service.reminders.tick(at(1));
  assert.equal(pending().length, 0, 'not before its time');
  service.reminders.tick(at(2));
  service.reminders.tick(at(3));
  const sent = pending().filter((p) => p.event === 'reminder_triggered');
  assert.equal(sent.length, 1, 'once');
  assert.deepEqual(sent[0].data.todo, { id: todo.id, title: '交报告', start_time: local(at(7)), description: null,
    linked_note_id: null, voice_note_id: null });
  assert.equal(sent[0].data.reminder.remind_time, local(at(2)));
  assert.equal(typeof sent[0].data.reminder.id, 'number');

  // Snoozed for 5 minutes: it leaves the pending list and comes back then.
  await call('POST', `/api/todos/reminders/${sent[0].data.reminder.id}/snooze`, { delay_minutes: 5 });
  assert.equal(pending().length, 0);
  // The snooze runs from the real now; the check is moved past it.
  service.reminders.tick(new Date(Date.now() + 6 * 60000));
  assert.equal(pending().filter((p) => p.event === 'reminder_triggered').length, 1, 'again after the snooze');
  await call('POST', `/api/todos/reminders/${sent[0].data.reminder.id}/dismiss`);
  assert.equal(pending().length, 0, 'dismissed');

  // Moved to later: a new reminder at the new time.
  await call('PUT', `/api/todos/${todo.id}`, { start_time: local(at(30)) });
  service.reminders.tick(at(25));
  assert.equal(pending().filter((p) => p.event === 'reminder_triggered').length, 1);
  // Still open 10 minutes after its time: one overdue notice, and the record says so.
  service.reminders.tick(at(39));
  assert.equal(pending().filter((p) => p.event === 'todo.overdue').length, 0);
  service.reminders.tick(at(40));
  service.reminders.tick(at(41));
  const overdue = pending().filter((p) => p.event === 'todo.overdue');
  assert.equal(overdue.length, 1);
  assert.equal(overdue[0].data.todo_id, todo.id);
  assert.equal((await call('GET', `/api/todos/${todo.id}`)).body.is_overdue, true);
  // A completed to-do brings nothing more.
  await call('POST', `/api/todos/${todo.id}/mark-complete`);
  await call('PUT', `/api/todos/${todo.id}`, { start_time: local(at(60)) });
  service.reminders.tick(at(58));
  assert.equal(pending().filter((p) => p.event === 'reminder_triggered').length, 1);
});

test('a check-in is counted once per day: the habit list, its log, the day and the month lists agree', async () => {
  const service = await start({});
  const { call } = await signIn(service);
  const today = ymd(new Date());
  const seen = [];
  const listener = { send: (m) => seen.push(JSON.parse(m)), terminate() {} };
  service.state.sockets.add(listener);
  const habit = async (id) => (await call('GET', '/api/habits')).body.items.find((h) => h.id === id);
  const dayItem = async (id) => (await call('GET', `/api/todos/date/${today}?include_undated=1`)).body.items
    .find((t) => t.is_habit === 1 && t.id === id);
  const monthItem = async (id) => (await call('GET', `/api/todos?start_date=${today}&end_date=${today}&include_habits=1`)).body.items
    .find((t) => t.is_habit === 1 && t.id === id);

  // The seeded 3 of 8 glasses: not done anywhere.
  assert.deepEqual([(await habit(501)).today_count_value, (await habit(501)).today_done], [3, false]);
  assert.equal((await dayItem(501)).habit_occurrence_done, false);
  const answer = (await call('POST', '/api/habits/501/checkin', { count_value: 5 })).body;
  assert.deepEqual(answer, { today_done: true, current_streak: 7, today_count_value: 8 });
  assert.deepEqual([(await habit(501)).today_count_value, (await habit(501)).today_done], [8, true]);
  const logs = (await call('GET', `/api/habits/logs?from=${today}&to=${today}`)).body.items.filter((l) => l.habit_id === 501);
  assert.deepEqual(logs.map((l) => l.count_value), [8], 'one log of the day with its amount');
  assert.equal((await dayItem(501)).habit_occurrence_done, true);
  assert.equal((await monthItem(501)).habit_occurrence_done, true);
  assert.ok(seen.some((m) => m.event === 'habit_checked' && m.data.habit_id === 501), 'the pages hear of it');

  // A habit done once a day: one check-in completes it; the day item carries its fixed time.
  await call('POST', '/api/habits/502/checkin', {});
  assert.equal((await habit(502)).today_done, true);
  const reading = await dayItem(502);
  assert.equal(reading.start_time, `${today}T21:30:00`);
  assert.equal(reading.habit_execution_time, '21:30');
  assert.equal((await call('POST', '/api/habits/999/checkin', {})).status, 404);
});

test('a task dispatched to the user joins the team\'s list and brings the user a task notice; one for others brings none', async () => {
  const service = await start({});
  const { call } = await signIn(service);
  const notices = () => service.state.pending.filter((p) => p.event === 'task.assigned');
  await call('POST', '/api/chat/dispatch-confirm', { title: '写发布说明', description: null, start_time: '2026-12-19T10:00:00',
    remind_before: 10, priority: 1, assignees: [{ user_id: 2, name: 'Bob', team_id: 201 }], chat_msg_id: null });
  assert.equal(notices().length, 0);
  await call('POST', '/api/chat/dispatch-confirm', { title: '整理需求', start_time: '2026-12-19T11:00:00', priority: 1,
    assignees: [{ user_id: 1, name: 'Alice', team_id: 201 }, { user_id: 3, name: 'Lily', team_id: 201 }] });
  const tasks = (await call('GET', '/api/teams/201/tasks')).body.items;
  const made = tasks.find((t) => t.title === '整理需求');
  assert.deepEqual(made.assignments.map((a) => a.assignee_id), [1, 3]);
  assert.ok(tasks.some((t) => t.title === '写发布说明'));
  const [notice] = notices();
  assert.deepEqual([notice.data.todo_id, notice.data.team_id, notice.data.title, notice.data.recipient_user_id],
    [made.assignments[0].id, 201, '整理需求', 1]);
  assert.equal((await call('POST', '/api/chat/dispatch-confirm', { title: ' ', assignees: [] })).status, 422);
});

test('the data file keeps passwords only as salted hashes, and a changed password signs in after a restart', async () => {
  const file = tempFile();
  let service = await start({ dataFile: file });
  const { call } = await signIn(service);
  assert.equal((await call('POST', '/api/auth/change-password', { new_password: 'new horse 10' })).status, 200);
  const text = fs.readFileSync(file, 'utf8');
  assert.ok(!text.includes('new horse 10') && !text.includes('correct horse 9'), 'no password in the clear');
  assert.equal((fs.statSync(file).mode & 0o777).toString(8), '600');
  await stop(service);
  service = await start({ dataFile: file });
  const anon = client(service);
  assert.equal((await anon('POST', '/api/auth/login', { username: 'alice', password: 'correct horse 9' })).status, 401);
  assert.equal((await anon('POST', '/api/auth/login', { username: 'alice', password: 'new horse 10' })).status, 200);
  await stop(service);
});

test('a change that cannot be written to the data file is answered as a failure, not as done', async () => {
  const file = tempFile();
  const service = await start({ dataFile: file });
  const { call } = await signIn(service);
  // The file's folder taken away and a plain file put in its place: no part file can be made there.
  fs.rmSync(path.dirname(file), { recursive: true, force: true });
  fs.writeFileSync(path.dirname(file), 'not a folder');
  const errors = [];
  const write = process.stderr.write;
  process.stderr.write = (chunk) => { errors.push(String(chunk)); return true; };
  let answer;
  try {
    answer = await call('POST', '/api/todos', { title: '存不下' });
  } finally {
    process.stderr.write = write;
    fs.rmSync(path.dirname(file), { force: true });
  }
  assert.equal(answer.status, 500);
  assert.match(errors.join(''), /\[local-service\] cannot write/);
});
