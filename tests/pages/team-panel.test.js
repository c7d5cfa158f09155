'use strict';
// The team panel: the bucket rules, the list's order and scope, and the page
// against a small fake service: team switching, the today-focus filter, the
// new-events bar, the refresh debounce, the inbox badge and the join code.
const test = require('node:test');
const assert = require('node:assert/strict');
const { makeWindow, flush } = require('./helpers');
const { startedTeamPage, advance, rows, NOW, iso } = require('./team-fixture');

const model = () => makeWindow({ scripts: ['js/team/team-model.js'] }).win.TeamModel;
const plain = (x) => JSON.parse(JSON.stringify(x));
const clock = (synced) => ({ isSynced: () => synced, nowMs: () => NOW });

test('each task falls in one bucket, tried as done, attention, pending, working', () => {
  const M = model();
  const done = { assignment_state: 'completed' };
  const cases = [
    ['reclaimed with every assignment completed', { assignment_state: 'reclaimed', assignments: [done, done] }, true, 'attention'],
    ['status completed', { status: 'completed', assignments: [{ assignment_state: 'pending' }] }, true, 'completed'],
    ['every assignment completed', { assignment_state: 'accepted', assignments: [done, { status: 'completed' }] }, true, 'completed'],
    ['due time passed on the server clock', { start_time: iso(-1), is_overdue: false, assignments: [{ assignment_state: 'accepted' }] }, true, 'attention'],
    ['the service says overdue before the clock syncs', { start_time: iso(5), is_overdue: true, assignments: [{}] }, false, 'attention'],
    ['not overdue while unsynced', { start_time: iso(-5), is_overdue: false, assignments: [{ assignment_state: 'pending' }] }, false, 'pending'],
    ['an assignment without a state', { assignments: [{ assignment_state: 'accepted' }, {}] }, true, 'pending'],
    ['accepted and open', { assignments: [{ assignment_state: 'accepted' }, done] }, true, 'working'],
    ["a member's own task without assignments", { assignee_id: 2, assignment_state: 'accepted' }, true, 'working'],
    ['only rejected', { assignments: [{ assignment_state: 'rejected' }] }, true, null],
  ];
  for (const [name, task, synced, want] of cases) assert.equal(M.bucketOf(task, clock(synced)), want, name);
  const counts = M.countBuckets(cases.map((c) => c[1]), clock(true));
  assert.deepEqual({ ...counts }, { all: 10, attention: 3, pending: 2, working: 2, completed: 2 });
});

test('a member\'s urged task shows the mark without assignments; done or overdue tasks do not', () => {
  const M = model();
  const c = clock(true);
  assert.equal(M.showsUrgedMark({ assignee_id: 2, assignment_state: 'accepted', urged_at: iso(-2) }, c), true);
  assert.equal(M.showsUrgedMark({ assignee_summary: { has_urged: false }, urged_at: iso(-2), assignments: [{}] }, c), false);
  assert.equal(M.showsUrgedMark({ assignee_id: 2, assignment_state: 'completed', urged_at: iso(-2) }, c), false);
  assert.equal(M.showsUrgedMark({ assignee_summary: { has_urged: true }, start_time: iso(-1), assignments: [{}] }, c), false);
  assert.equal(M.statusTag({ assignment_state: 'reclaimed', assignments: [{ assignment_state: 'completed' }] }, c), 'team.v2.tag_reclaimed');
  assert.equal(M.dueUrgency({ start_time: iso(47), assignments: [{}] }, c), 'urgent');
  assert.equal(M.dueUrgency({ start_time: iso(49), assignments: [{}] }, c), '');
  assert.equal(M.dueUrgency({ start_time: iso(-1), status: 'completed' }, c), '');
});

test('open tasks first, newest first, ties by due time with undated last; a scope keeps its open tasks', () => {
  const M = model();
  const t = (id, extra) => Object.assign({ id, assignments: [{ assignment_state: 'accepted' }] }, extra);
  const tasks = [
    t('done-new', { status: 'completed', created_at: iso(0) }),
    t('old', { created_at: iso(-10) }),
    t('tie-undated', { created_at: iso(-1) }),
    t('tie-late', { created_at: iso(-1), start_time: iso(30) }),
    t('tie-early', { created_at: iso(-1), start_time: iso(20) }),
  ];
  assert.deepEqual(M.visibleTasks(tasks, {}).map((x) => x.id), ['tie-early', 'tie-late', 'tie-undated', 'old', 'done-new']);
  const scoped = M.visibleTasks(tasks.concat([t('child', { parent_id: 'P' }), t('via-assignment', { assignments: [{ id: 'a9', assignment_state: 'accepted' }] })]),
    { scope: new Set(['old', 'P', 'a9', 'done-new']) });
  assert.deepEqual(scoped.map((x) => x.id).sort(), ['child', 'old', 'via-assignment']);
});

test('today-focus payloads normalise to distinct ids; the same navigation and list gives the same signature', () => {
  const M = model();
  const a = M.normalizeFocus({ navigationId: 'n1', teams: [{ teamId: 'A', taskIds: ['t1', 't1', 't2'] }, { team_id: 'B', taskIds: [] }, { taskIds: ['x'] }] });
  assert.deepEqual([...a.teams.keys()], ['A']);
  assert.deepEqual([...a.teams.get('A')], ['t1', 't2']);
  assert.equal(M.normalizeFocus({ navigationId: 'n1', teams: [{ team_id: 'A', taskIds: ['t1', 't2'] }] }).signature, a.signature);
  assert.notEqual(M.normalizeFocus({ navigationId: 'n2', teams: [{ teamId: 'A', taskIds: ['t1', 't2'] }] }).signature, a.signature);
});

test('join codes lose their spaces and need 6 to 10 digits; team names follow the character rule', () => {
  const M = model();
  for (const [raw, code, valid] of [['1234 5678', '12345678', true], ['12345', '12345', false], [' 123456 ', '123456', true],
    ['12345678901', '12345678901', false], ['1234-5678', '1234-5678', false]]) {
    assert.deepEqual({ ...M.joinCode(raw) }, { code, valid }, raw);
  }
  for (const [name, ok] of [['研发_Team1', true], ['a'.repeat(30), true], ['a'.repeat(31), false], ['two words', false], ['', false], ['团队😀', false]]) {
    assert.equal(M.teamNameValid(name), ok, name);
  }
  assert.equal(M.badgeText(100), '99+');
  assert.equal(M.badgeText(0), '');
});

const task = (id, extra) => Object.assign({ id, title: `Task ${id}`, created_at: iso(-Number(id.replace(/\D/g, '') || 1)),
  assignments: [{ id: `${id}-a`, assignee_id: 2, assignment_state: 'accepted' }] }, extra);

test('the page lists the remembered team\'s tasks; switching teams closes the detail, re-selecting does not', async () => {
  const page = await startedTeamPage({ model: { tasks: { A: [task('t1'), task('t2')], B: [task('t9')] } }, storage: { team_v2_last_id: 'B' } });
  assert.equal(page.P.state().teamId, 'B');
  assert.deepEqual(rows(page), ['t9']);
  assert.equal(page.doc.body.dataset.role, 'member');
  await page.P.selectTeam('B');
  assert.deepEqual(page.calls(['close_team_task_detail']), [], 're-selecting the same team');
  await page.P.selectTeam('A');
  await flush(10);
  assert.equal(page.calls(['close_team_task_detail']).length, 1);
  assert.deepEqual(rows(page), ['t1', 't2']);
  assert.equal(page.win.localStorage.getItem('team_v2_last_id'), 'A');
  assert.equal(page.doc.body.dataset.role, 'owner');
  page.doc.querySelector('.tp-row[data-task-id="t2"]').click();
  await flush(5);
  assert.deepEqual(plain(page.calls(['open_team_task_detail']).map((c) => c.args)), [{ teamId: 'A', taskId: 't2', theme: 'dark' }]);
});

test('a repeated today-focus delivery changes nothing; an unknown team falls back to the plain list', async () => {
  const page = await startedTeamPage({ model: { tasks: { A: [task('t1'), task('t2'), task('t3')], B: [task('t9')] } }, storage: { team_v2_last_id: 'B' } });
  const loads = () => page.svc.requests.filter((r) => /\/tasks\?/.test(r.path)).length;
  const send = (payload) => page.P.onFocusFilter(payload);
  send({ navigationId: 'n1', teams: [{ teamId: 'A', taskIds: ['t1', 't3'] }] });
  await flush(20);
  assert.equal(page.P.state().teamId, 'A');
  assert.deepEqual(rows(page), ['t1', 't3']);
  assert.equal(page.doc.getElementById('tp-focus-bar').hidden, false);
  const before = loads();
  send({ navigationId: 'n1', teams: [{ team_id: 'A', taskIds: ['t1', 't3', 't1'] }] });
  await flush(20);
  assert.equal(loads(), before, 'same signature: no reload');
  send({ navigationId: 'n2', teams: [{ teamId: 'ZZ', taskIds: ['t1'] }] });
  await flush(20);
  assert.deepEqual(rows(page), ['t1', 't2', 't3']);
  assert.equal(page.doc.getElementById('tp-focus-bar').hidden, true);
});

test('read-all hides the bar; a further unread arrival for the team shows it again', async () => {
  const unread = [{ id: 'u1', title: 'Done by Bob', action: 'complete', responder_name: 'Bob', action_at: iso(-1) }];
  const page = await startedTeamPage({ model: { tasks: { A: [task('t1')] }, unread: { A: unread } } });
  const bar = page.doc.getElementById('tp-events');
  assert.equal(bar.hidden, false);
  assert.match(bar.textContent, /新事件 · 1 条/);
  bar.querySelector('.tp-read-all').click();
  await flush(5);
  assert.equal(bar.hidden, true);
  assert.ok(page.svc.requests.some((r) => r.path === '/api/teams/A/ack-all'), 'acknowledged through the unread store');
  page.model.unread.A = [{ id: 'u2', title: 'Returned', action: 'reject', responder_name: 'Bob', action_at: iso(-1) }];
  page.win.UnreadStore.add('u2', 'A');
  await flush(20);
  assert.equal(bar.hidden, false);
  bar.querySelector('.tp-events-title').click();
  assert.match(bar.querySelector('.tp-event').textContent, /退回/);
});

test('refreshes are debounced by 200 ms, and a load in flight is followed by exactly one more', async () => {
  const page = await startedTeamPage({ model: { tasks: { A: [task('t1')] } } });
  const loads = () => page.svc.requests.filter((r) => /\/teams\/A\/tasks\?/.test(r.path)).length;
  const start = loads();
  for (let i = 0; i < 5; i++) page.P.refreshDetail();
  await advance(page, 150);
  assert.equal(loads(), start, 'nothing before 200 ms of quiet');
  let release;
  page.model.hold = { tasks: new Promise((r) => { release = r; }) };
  await advance(page, 100);
  assert.equal(loads(), start + 1);
  for (let i = 0; i < 3; i++) { page.P.refreshDetail(); await advance(page, 250); }
  assert.equal(loads(), start + 1, 'still in flight');
  page.model.hold = null;
  release();
  await advance(page, 300);
  assert.equal(loads(), start + 2, 'exactly one more');
});

test('the inbox badge counts the three sources and caps at 99+', async () => {
  const requests = Array.from({ length: 100 }, (_, i) => ({ id: i, applicant_name: 'X', team_name: 'Alpha' }));
  const page = await startedTeamPage({ model: { requests } });
  await flush(10);
  const badge = page.doc.getElementById('tp-inbox-badge');
  assert.equal(badge.textContent, '99+');
  assert.equal(badge.hidden, false);
});

test('relayed socket events refresh only their own team and messages only count from the host frame', async () => {
  const page = await startedTeamPage({ model: { tasks: { A: [task('t1')] } } });
  const loads = () => page.svc.requests.filter((r) => /\/teams\/A\/tasks\?/.test(r.path)).length;
  const start = loads();
  page.P.onRelay('todo_updated', { team_id: 'B' });
  page.P.onRelay('todo_updated', { id: 'nope' });
  await advance(page, 300);
  assert.equal(loads(), start);
  page.P.onRelay('todo_completed', { id: 't1-a' });
  await advance(page, 300);
  assert.equal(loads(), start + 1, 'an assignment of the current list');
  page.win.dispatchEvent(new page.win.MessageEvent('message', { data: { type: 'ws-relay', event: 'todo_created', data: { team_id: 'A' } }, origin: 'http://evil.test' }));
  await advance(page, 300);
  assert.equal(loads(), start + 1, 'a message that is not from the host is dropped');
});

test('the dispatch buttons: owners only, and the 3D workbench needs a member and writes its snapshot', async () => {
  const page = await startedTeamPage({ model: { tasks: { A: [] } }, storage: { desktop_widget_opacity_v1: '40', theme: 'mint' } });
  page.doc.getElementById('tp-dispatch').click();
  await flush(5);
  assert.deepEqual(plain(page.calls(['open_dispatch_window']).map((c) => c.args)), [{ teamId: 'A', teamName: 'Alpha', theme: 'mint' }]);
  page.doc.getElementById('tp-dispatch-3d').click();
  await flush(5);
  const [launch] = page.calls(['open_dispatch_3d_workbench']);
  assert.equal(launch.args.widgetOpacity, 60, 'clamped to 60..100');
  assert.deepEqual(plain(launch.args.memberSnapshot.members.map((m) => m.user_id)), [2, 3]);
  assert.equal(JSON.parse(page.win.localStorage.getItem('__dispatch_3d_member_snapshot_v1')).teamId, 'A');
  await page.P.selectTeam('B');
  await flush(10);
  page.doc.getElementById('tp-dispatch').click();
  await flush(5);
  assert.deepEqual(plain(page.toasts.at(-1)), ['warn', '只有团长可以派单']);
});

test('TaskModals: focus after 80 ms, a reason is required, the note is cut at 300 characters', async () => {
  const page = await startedTeamPage({ model: {} });
  const T = page.win.TaskModals;
  T.openReject('todo-1');
  const field = page.doc.querySelector('.task-modal-field');
  assert.deepEqual(page.calls(['activate_desktop_day_for_input']).length, 1);
  page.clock.tick(79);
  assert.notEqual(page.doc.activeElement, field);
  page.clock.tick(1);
  assert.equal(page.doc.activeElement, field);
  field.value = '   ';
  page.doc.querySelector('.task-modal-ok').click();
  await flush(5);
  assert.deepEqual(plain(page.toasts.at(-1)), ['warn', '请填写退回原因']);
  field.value = ' too late ';
  page.doc.querySelector('.task-modal-ok').click();
  await flush(10);
  const reject = page.svc.requests.find((r) => r.path === '/api/todos/todo-1/reject');
  assert.deepEqual(reject.body, { reason: 'too late' });
  assert.equal(T.isOpen(), false);
  assert.equal(page.calls(['deactivate_desktop_day']).length, 1);

  T.openComplete('todo-2');
  field.value = 'x'.repeat(400);
  field.dispatchEvent(new page.win.Event('input'));
  assert.equal(field.value.length, 300);
  assert.equal(page.doc.querySelector('.task-modal-counter').textContent, '300/300');
  field.value = '';
  page.doc.querySelector('.task-modal-ok').click();
  await flush(10);
  const done = page.svc.requests.find((r) => r.path === '/api/todos/todo-2/complete-assignment');
  assert.deepEqual(done.body, { result_note: null, linked_note_id: null, linked_note_permission: null });
  assert.deepEqual(plain(page.toasts.at(-1)), ['success', '任务已完成']);
});
