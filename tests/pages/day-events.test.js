'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startedPage, advance, flush } = require('./day-fixture');

const plain = (v) => JSON.parse(JSON.stringify(v));
const NOT_FOUND = (name) => () => Promise.reject(new Error(`Command ${name} not found`));

function withFrames(page) {
  const relays = [];
  for (const tab of ['team', 'notes']) {
    const f = page.doc.createElement('iframe');
    f.setAttribute('data-tab', tab);
    page.doc.body.appendChild(f);
    f.contentWindow.postMessage = (m) => relays.push([tab, m.type, m.event]);
  }
  return relays;
}

// Pushes one frame and answers what it led to.
async function deliver(page, relays, msg) {
  page.host.calls.length = 0;
  page.bus.emitted.length = 0;
  relays.length = 0;
  page.sockets.last().push(msg);
  await flush(20);
  return {
    cmds: page.calls().map((c) => [c.cmd, c.args]),
    emitted: page.bus.emitted.map((e) => e.name),
    relays: relays.slice(),
  };
}

const pick = (args, keys) => Object.fromEntries(keys.map((k) => [k, args[k]]));

test('the dispatch table: each event, its commands, events and relays', async () => {
  const page = await startedPage();
  const relays = withFrames(page);
  const device = page.win.API._ensureDeviceId();
  const rows = [
    [{ event: 'todo_updated', data: { id: 5, title: 'x' } }, [], [], [['team', 'ws-relay', 'todo_updated']]],
    [{ event: 'note_shared', data: { note_id: 3, shared_by_name: 'Bob' } },
      [['show_note_invite_popup', { noteId: '3', noteTitle: '(无标题)', fromUserDisplay: 'Bob', shareMemberId: '' }]], [],
      [['notes', 'ws-relay', 'note_shared']]],
    [{ event: 'note_share_response_popup', data: { note_id: 3 } },
      [['show_share_response_popup', { noteId: '3', noteTitle: '(无标题)', memberName: '某成员', status: 'accepted', shareId: '' }]], [],
      [['notes', 'ws-relay', 'note_share_response_popup']]],
    [{ event: 'reminder_resolved', data: { reminder_id: 9 } }, [['close_reminder_popup', { reminderId: '9' }]], [], []],
    [{ event: 'task.assigned', data: { todo_id: 7, title: 'T', from_user_display: 'Ann', recipient_user_id: 1, team_id: 2 } },
      [['show_task_popup', { todoId: '7', title: 'T', fromUserDisplay: 'Ann', description: '', startTime: '' }]],
      ['task-incoming'], [['team', 'ws-relay', 'task.assigned']]],
    // the same assignment again: already on screen
    [{ event: 'task.assigned', data: { todo_id: 7, title: 'T', recipient_user_id: 1 } }, [], ['task-incoming'], [['team', 'ws-relay', 'task.assigned']]],
    [{ event: 'task.assigned', data: { todo_id: 8, recipient_user_id: 2 } }, [], [], []],
    [{ event: 'task.urged', data: { todo_id: 7, title: 'T', from_user_display: 'Ann' } },
      [['show_task_popup', { todoId: '7', title: 'T', fromUserDisplay: 'Ann', mode: 'urged' }]], ['task-state-changed'],
      [['team', 'ws-relay', 'task.urged']]],
    [{ event: 'team.acked_all', data: {} }, [], [], [['team', 'ws-relay', 'team.acked_all']]],
    [{ event: 'team_invite_received', data: { invite_id: 4, team_name: 'Crew', inviter_name: 'Bo', message: 'hi', created_at: 'c' } },
      [['show_task_popup', { todoId: '4', title: 'Crew', fromUserDisplay: 'Bo', description: 'hi', startTime: 'c', mode: 'invite' }]],
      ['team-window-refresh'], [['team', 'ws-relay', 'team_invite_received']]],
    [{ event: 'task.cancelled', data: { todo_id: 7, title: 'T' } },
      [['close_task_popup', { todoId: '7' }], ['show_task_popup', { todoId: '7', title: 'T', fromUserDisplay: '', description: '', mode: 'cancelled' }]],
      ['task-state-changed'], []],
    [{ event: 'task.withdrawn', data: { todo_id: 7, title: 'T' } },
      [['close_task_popup', { todoId: '7' }], ['show_task_popup', { todoId: '7', title: 'T', fromUserDisplay: '', description: '', mode: 'cancelled' }]],
      ['task-state-changed', 'task-event-snapshot'], []],
    [{ event: 'todo.overdue', id: 31, data: { todo_id: 12, title: 'Late', start_time: 's' } },
      [['show_overdue_popup', { todoId: '12', title: 'Late', startTime: 's', pendingId: '31', isAssignment: false, assignerDisplay: '', linkedNoteId: '' }]], [], []],
    [{ event: 'todo.overdue', id: 32, data: { todo_id: 12, title: 'Late' } }, [], [], []],
    [{ event: 'notification_acked', data: { items: [{ event: 'todo.overdue', ref_id: 12 }, { event: 'task.assigned', ref_id: 7 }, { event: 'x' }] } },
      [['close_overdue_popup', { todoId: '12' }], ['close_task_popup', { todoId: '7' }]], [], []],
    // acknowledged elsewhere: the same to-do may notify again
    [{ event: 'todo.overdue', id: 33, data: { todo_id: 12, title: 'Late' } },
      [['show_overdue_popup', { todoId: '12', title: 'Late', startTime: '', pendingId: '33', isAssignment: false, assignerDisplay: '', linkedNoteId: '' }]], [], []],
    [{ event: 'habit_reminder', data: { habit_id: 5, title: 'Run', target_count: 3, target_unit: 'km' } },
      [['show_reminder_popup', { title: 'Run', time: '', description: '', todoId: '', reminderId: 'habit-5', isAssignment: false,
        habitIcon: '✨', habitTarget: '目标 3 km' }]], [], []],
    [{ event: 'notify_center_read', data: { n: 1 } }, [], ['notify_center_read'], []],
    [{ event: 'task.rejected', data: { todo_id: 7, recipient_role: 'owner', by_user_display: 'Ann', team_id: 2, created_at: 'c', reason: 'busy' } },
      [['show_task_popup', { todoId: '7', title: '(无标题)', fromUserDisplay: 'Ann', teamId: '2', eventTime: 'c', mode: 'rejected', reason: 'busy', resultNote: '' }]],
      ['task-state-changed'], []],
    [{ event: 'task.accepted', data: { todo_id: 7, recipient_role: 'assignee' } }, [['close_task_popup', { todoId: '7' }]], ['task-state-changed'], []],
    [{ event: 'device_revoked', data: { device_id: 'another' } }, [], [], []],
    [{ event: 'user_profile_updated', data: { nickname: 'Al' } }, [['save_user_info', null]], ['user_profile_updated'], []],
    [{ event: 'something_else', data: {} }, [], [], []],
  ];
  for (const [msg, cmds, emitted, rel] of rows) {
    const got = await deliver(page, relays, msg);
    const gotCmds = got.cmds.map(([c, a]) => [c, cmds.find((x) => x[0] === c)?.[1] === null ? null : pick(a || {}, Object.keys(cmds.find((x) => x[0] === c)?.[1] || {}))]);
    assert.deepEqual(plain(gotCmds), cmds, `${msg.event} commands`);
    assert.deepEqual(got.emitted, emitted, `${msg.event} events`);
    assert.deepEqual(got.relays, rel, `${msg.event} relays`);
  }
  assert.equal(JSON.parse(page.win.localStorage.getItem('user_info')).nickname, 'Al');
  // Only this device is logged out by a revocation.
  await deliver(page, relays, { event: 'device_revoked', data: { device_id: device } });
  assert.equal(page.cmds().includes('on_logout'), true);
  assert.equal(page.toasts.at(-1)[1], '本设备已被远程下线,请重新登录');
});

test('replay dispatches every pending item and acknowledges all but the popup-acknowledged ones', async () => {
  const items = [
    { id: 1, event: 'todo.overdue', data: { todo_id: 3 }, created_at: 'c1' },
    { id: 2, event: 'task.assigned', data: { todo_id: 4 }, created_at: 'c2' },
    { id: 3, event: 'reminder_triggered', data: { reminder: { id: 5 }, todo: { id: 6, title: 'R' } } },
    { id: 4, event: 'anniversary_due', data: { id: 8 } },
    { id: 5, event: 'note_updated', data: {} },
  ];
  const page = await startedPage({ routes: { 'GET /api/notifications/pending': () => [200, { items }] } });
  const del = page.svc.requests.filter((r) => r.method === 'DELETE');
  assert.deepEqual(plain(del.map((r) => r.body)), [{ ids: [2, 5] }]);
  assert.deepEqual(page.cmds(['show_overdue_popup', 'show_task_popup', 'show_reminder_popup']).sort(),
    ['show_overdue_popup', 'show_reminder_popup', 'show_reminder_popup', 'show_task_popup']);
  const rem = page.calls(['show_reminder_popup']).find((c) => c.args.reminderId === '5');
  assert.deepEqual(pick(rem.args, ['title', 'todoId', 'pendingId']), { title: 'R', todoId: '6', pendingId: '3' });
  // Shown reminders are marked displayed with keep-alive.
  assert.ok(page.svc.requests.some((r) => r.path === '/api/notifications/pending/3/displayed' && r.keepalive));

  // The next open replays the same list: nothing on screen is shown twice.
  page.host.calls.length = 0;
  page.sockets.last().close();
  await advance(page, 3000);
  assert.equal(page.sockets.list.length, 2);
  page.sockets.last().open();
  await flush(20);
  assert.deepEqual(page.cmds(['show_overdue_popup', 'show_task_popup', 'show_reminder_popup']), ['show_reminder_popup']);
  assert.equal(page.calls(['show_reminder_popup'])[0].args.reminderId, 'anniv-8');
});

test('frames that are not JSON, or whose handler throws, are dropped and the socket goes on', async () => {
  const page = await startedPage();
  const ws = page.sockets.last();
  const origin = page.D.dispatch._onTodoEvent;
  page.D.dispatch._onTodoEvent = () => { throw new Error('boom'); };
  ws.push('not json{');
  ws.push('"text"');
  ws.push({ event: 'todo_updated', data: { id: 1 } });
  page.D.dispatch._onTodoEvent = origin;
  page.host.calls.length = 0;
  ws.push({ event: 'reminder_resolved', data: { reminder_id: 2 } });
  await flush(10);
  assert.deepEqual(page.cmds(['close_reminder_popup']), ['close_reminder_popup']);
});

test('claim outcomes: a claim that cannot be made lets the popup show', async () => {
  const cases = [
    [undefined, null, true, 'no_pending_id'],
    [11, () => [500, {}], true, 'claim_http_500'],
    [12, 'throw', true, 'claim_failed'],
    [13, () => [200, { should_show: false, reason: 'other_device' }], false, 'other_device'],
    [14, () => [200, { should_show: true }], true, 'claimed'],
  ];
  for (const [id, route, show, reason] of cases) {
    const routes = typeof route === 'function' ? { [`POST /api/notifications/pending/${id}/claim-display`]: route } : {};
    const page = await startedPage({ routes });
    if (route === 'throw') page.svc.fail.add(`POST /api/notifications/pending/${id}/claim-display`);
    const claim = await page.D._claimNotificationDisplay(id, 'popup');
    assert.deepEqual(plain(claim), { show, reason }, String(id));
    if (id !== undefined) {
      const req = page.svc.requests.find((r) => r.path.endsWith('/claim-display'));
      assert.deepEqual(plain(req.body), { platform: 'pc', device_id: page.win.API._ensureDeviceId(), surface: 'popup' });
    }
    page.host.calls.length = 0;
    page.sockets.last().push({ event: 'reminder_triggered', id, data: { reminder: { id: `r${id}` }, todo: { id: 1 } } });
    await flush(20);
    assert.equal(page.cmds(['show_reminder_popup']).length, show ? 1 : 0, String(id));
  }
});

test('quiet hours: the hint first, then the stored window, across midnight', async () => {
  const page = await startedPage();
  const D = page.D;
  const at = (h, m) => new Date(2026, 2, 10, h, m);
  const set = (v) => page.win.localStorage.setItem('reminder_settings_v1', JSON.stringify(v));
  const night = { quiet_hours_enabled: true, quiet_apply_pc: true, quiet_hours_start: '22:00', quiet_hours_end: '07:00' };
  set(night);
  assert.deepEqual([at(23, 30), at(6, 59), at(7, 0), at(21, 59), at(22, 0)].map((d) => D._shouldSuppressByQuiet(null, d)),
    [true, true, false, false, true]);
  set(Object.assign({}, night, { quiet_hours_start: '09:00', quiet_hours_end: '12:00' }));
  assert.deepEqual([at(9, 0), at(11, 59), at(12, 0)].map((d) => D._shouldSuppressByQuiet(null, d)), [true, true, false]);
  for (const v of [Object.assign({}, night, { quiet_hours_end: '22:00' }), Object.assign({}, night, { quiet_apply_pc: false }),
    Object.assign({}, night, { quiet_hours_start: '25:00' })]) {
    set(v);
    assert.equal(D._shouldSuppressByQuiet(null, at(23, 0)), false);
  }
  page.win.localStorage.setItem('reminder_settings_v1', '{bad');
  assert.equal(D._shouldSuppressByQuiet(null, at(23, 0)), false);
  assert.equal(D._shouldSuppressByQuiet({ active: true, apply_pc: true }, at(12, 0)), true);
  assert.equal(D._shouldSuppressByQuiet({ active: true, apply_pc: false }, at(23, 0)), false);
});

test('a reminder silenced in quiet hours is remembered; team notices still show', async () => {
  const page = await startedPage();
  const ws = page.sockets.last();
  ws.push({ event: 'reminder_triggered', id: 1, data: { quiet: { active: true, apply_pc: true }, reminder: { id: 44 }, todo: { id: 2 } } });
  ws.push({ event: 'task.assigned', data: { quiet: { active: true, apply_pc: true }, todo_id: 9, title: 'T' } });
  await flush(20);
  ws.push({ event: 'reminder_triggered', id: 1, data: { reminder: { id: 44 }, todo: { id: 2 } } });
  await flush(20);
  assert.deepEqual(page.cmds(['show_reminder_popup', 'show_task_popup']), ['show_task_popup']);
});

test('a failed show forgets the id, so the next delivery tries again, and the page goes on', async () => {
  let fail = true;
  const page = await startedPage({ results: { show_reminder_popup: () => (fail ? NOT_FOUND('show_reminder_popup')() : null) } });
  const ws = page.sockets.last();
  const msg = { event: 'reminder_triggered', id: 5, data: { reminder: { id: 3 }, todo: { id: 1 } } };
  ws.push(msg);
  await flush(20);
  assert.equal(page.D._shownReminderIds.has('3'), false);
  fail = false;
  ws.push(msg);
  ws.push(msg);
  await flush(20);
  assert.equal(page.cmds(['show_reminder_popup']).length, 2);
  assert.equal(page.D._shownReminderIds.has('3'), true);
  assert.equal(page.svc.requests.filter((r) => r.path.endsWith('/displayed')).length, 1);
});

test('a burst of to-do events gives one refresh, never two at once; sleeping only marks the page dirty', async () => {
  const page = await startedPage();
  await advance(page, 300);
  const D = page.D;
  const gets = () => page.svc.paths('GET').filter((p) => p.startsWith('/api/todos/date/')).length;
  const ws = page.sockets.last();
  let n = gets();
  for (let i = 0; i < 20; i++) ws.push({ event: 'todo_updated', data: { id: i } });
  await advance(page, 200);
  assert.equal(gets(), n);
  await advance(page, 100);
  assert.equal(gets(), n + 1);

  // While one refresh is in flight, more events wait for it; then exactly one more runs.
  let release = null;
  page.svc.routes[`GET /api/todos/date/${D.dateStr()}`] = () => new Promise((r) => { release = () => r([200, []]); });
  n = gets();
  ws.push({ event: 'todo_updated', data: { id: 1 } });
  await advance(page, 300);
  assert.equal(gets(), n + 1);
  for (let i = 0; i < 3; i++) ws.push({ event: 'todo_deleted', data: { id: i } });
  await advance(page, 600);
  assert.equal(gets(), n + 1);
  release();
  await advance(page, 600);
  assert.equal(gets(), n + 2);
  release();
  await advance(page, 1000);
  assert.equal(gets(), n + 2);

  // Hidden: events only mark dirty; waking refreshes once.
  const asleep = gets();
  page.bus.deliver('desktop-day-visibility', false);
  for (let i = 0; i < 5; i++) ws.push({ event: 'todo_updated', data: { id: i } });
  await advance(page, 1000);
  assert.equal(gets(), asleep);
  assert.equal(D._refreshDirty, true);
  page.bus.deliver('desktop-day-visibility', true);
  await advance(page, 300);
  assert.equal(gets(), asleep + 1);
  release();
});
