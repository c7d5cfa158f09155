'use strict';
// The workbench page over a stand-in scene: the member snapshot, layouts for
// one and five members, selection and paging, search switching panels, the
// dispatch flow with a missing time and a past time refused.
const test = require('node:test');
const assert = require('node:assert/strict');
const { flush } = require('./helpers');
const { workbench, settle, T0: NOW } = require('./dispatch-3d-fixture');

const plain = (x) => JSON.parse(JSON.stringify(x));

function loaded({ members, tasks = [], snapshot, chat } = {}) {
  const W = workbench();
  const posts = [];
  W.holder.fetch = (path) => {
    if (path.includes('/members')) return { items: members };
    if (path.includes('/tasks')) return { items: tasks };
    if (path.startsWith('/api/notes')) return { items: [{ id: 'n1', title: '' }] };
    return {};
  };
  if (snapshot) W.win.localStorage.setItem('__dispatch_3d_member_snapshot_v1', JSON.stringify(snapshot));
  const origFetch = W.win.fetch;
  W.win.fetch = async (url, opts) => {
    const path = String(url).replace('http://svc.test', '');
    if (opts && opts.method === 'POST') {
      const body = JSON.parse(opts.body);
      posts.push({ path, body });
      const answer = chat ? chat(path, body, posts) : {};
      return { status: 200, json: async () => answer };
    }
    return origFetch(url, opts);
  };
  return { W, posts, P: W.win.Dispatch3dPage, S: () => W.win.Dispatch3dPage.state };
}

const people = (n) => [{ user_id: 'o', role: 'owner', nickname: 'Boss' },
  ...Array.from({ length: n }, (_, i) => ({ user_id: `u${i}`, nickname: `M${i}` }))];
const openTask = (id, who, extra = {}) => ({ id, title: `Task ${id}`, assignments: [{ id: `${id}-a`, assignee_id: who, assignment_state: 'pending' }], ...extra });

test('an empty member list uses a fresh snapshot of the same team; an old or foreign one fails the page', async () => {
  const snap = (teamId, age) => ({ teamId, createdAt: NOW - age, members: [{ user_id: 's1', nickname: 'Snap' }] });
  const fresh = loaded({ members: [], snapshot: snap('T1', 30000) });
  await settle(fresh.W, 300);
  assert.deepEqual(plain(fresh.S().employees.map((e) => e.name)), ['Snap']);
  assert.equal(fresh.W.$('d3-error').hidden, true);
  for (const s of [snap('T1', 61000), snap('T2', 1000)]) {
    const { W } = loaded({ members: [], snapshot: s });
    await settle(W, 300);
    assert.equal(W.$('d3-error').hidden, false);
    assert.equal(W.$('d3-error-detail').textContent, '团队还没有可派单员工，请先邀请成员后再打开 3D 工作台。');
  }
});

test('one and five members: seats, the first member selected without a panel; a click opens the chat', async () => {
  const one = loaded({ members: people(1) });
  await settle(one.W, 300);
  assert.deepEqual(plain(one.S().employees.map((e) => [e.seatCode, e.seat.z])), [['A01', 0.05]]);
  const five = loaded({ members: people(5), tasks: [openTask('a', 'u1'), openTask('b', 'u1', { status: 'completed' })] });
  await settle(five.W, 300);
  const S = five.S();
  assert.deepEqual(plain(S.employees.map((e) => e.seatCode)), ['A01', 'A02', 'A03', 'B01', 'B02']);
  assert.deepEqual(plain([S.selection, S.primary, S.panelOpen]), [[0], 0, false]);
  five.W.made[0].hooks.onPick(1, false);
  assert.equal(five.W.$('d3-panel').hidden, false);
  assert.equal(five.W.doc.querySelector('.d3-head-text strong').textContent, 'M1');
  assert.equal(five.W.$('d3-tab-tasks').textContent, '待完成(1)');
  assert.ok(five.W.$('d3-tab-chat').classList.contains('active'), 'chat is the default tab');
  five.W.made[0].hooks.onPick(3, true);
  assert.deepEqual(plain([S.selection, S.primary]), [[1, 3], 3]);
  assert.equal(five.W.doc.querySelector('.d3-head-text strong').textContent, '多人派单');
  assert.equal(five.W.doc.querySelector('.d3-head-text span').textContent, '已选 2 人 · 当前 M3');
});

test('a member with seven open tasks pages them by five; search switches to the team panel and back', async () => {
  const tasks = Array.from({ length: 7 }, (_, i) => openTask(`t${i}`, 'u0'));
  const { W, S } = loaded({ members: people(2), tasks });
  await settle(W, 300);
  W.made[0].hooks.onPick(0, false);
  W.$('d3-tab-tasks').click();
  assert.equal(W.doc.querySelectorAll('#d3-panel-body .d3-row').length, 5);
  assert.equal(W.doc.querySelector('.d3-pager span').textContent, '1 / 2');
  const search = W.$('d3-search');
  search.value = 'task t6';
  search.dispatchEvent(new W.win.Event('input'));
  assert.equal(S().panelMode, 'team');
  assert.equal(W.doc.querySelector('.d3-head-text strong').textContent, '我的办公室');
  assert.equal(W.doc.querySelectorAll('#d3-panel-body .d3-row').length, 1);
  search.value = '';
  search.dispatchEvent(new W.win.Event('input'));
  assert.equal(S().panelMode, 'member');
  assert.equal(S().tab, 'tasks', 'back to the tab it came from');
});

test('dispatch: a missing time with a date hint; a past time is refused; a future one confirms and flies', async () => {
  const chat = (path, body, posts) => {
    if (path === '/api/chat/send' && !body.dispatch_start_time) {
      return { session_id: 's1', action_type: 'DISPATCH_ERROR', data: { reason: 'missing_time', title: '写报告', date_hint: '2026-01-01' } };
    }
    if (path === '/api/chat/send') {
      return { session_id: 's1', action_type: 'DISPATCH_PREVIEW', assistant_message_id: 'm9',
        data: { title: '写报告', start_time: body.dispatch_start_time, priority: 'high' } };
    }
    return { id: 'new-1' };
  };
  const { W, S, posts } = loaded({ members: people(2), chat });
  const emitted = [];
  W.host.event.emit = (name, payload) => { emitted.push([name, payload]); return Promise.resolve(); };
  await settle(W, 300);
  W.made[0].hooks.onPick(1, false);
  W.$('d3-text').value = '写报告';
  W.$('d3-form').dispatchEvent(new W.win.Event('submit', { cancelable: true }));
  await settle(W, 50);
  assert.equal(posts[0].path, '/api/chat/send');
  assert.deepEqual(plain(posts[0].body.mentions), [{ user_id: 'u1', name: 'M1', team_id: 'T1' }]);
  assert.equal(S().draft.missingTime, true);
  assert.equal(W.$('d3-due-pick').textContent, '2026-01-01 具体时间');
  assert.equal(W.$('d3-confirm-ok').disabled, true);
  assert.equal(W.$('d3-confirm-ok').title, '先选截止时间');

  // The program's wheels stand in: each open is recorded, `answer` confirms the last one.
  const wheels = [];
  for (const kind of ['Date', 'Time']) W.win[`Wheel${kind}Picker`] = { open: (o) => wheels.push([kind, o]) };
  const answer = (value) => wheels.at(-1)[1].onConfirm(value);
  // The page's "now" is 2026-01-01 09:00: 08:00 that day is past. With the
  // service's date hint only the time is asked, below the due button.
  const pick = (time) => {
    W.$('d3-due-pick').click();
    const [kind, o] = wheels.at(-1);
    assert.deepEqual([kind, o.anchor, o.value], ['Time', W.$('d3-due-pick'), '09:00']);
    answer(time);
  };
  pick('08:00');
  assert.equal(W.$('d3-confirm-ok').disabled, true, 'a past time is refused');
  pick('23:30');
  assert.equal(W.$('d3-confirm-ok').disabled, false);
  W.$('d3-confirm-ok').click();
  await settle(W, 50);
  const confirm = posts.find((p) => p.path === '/api/chat/dispatch-confirm');
  assert.equal(confirm.body.priority, 2);
  assert.equal(confirm.body.start_time, '2026-01-01T23:30:00');
  assert.equal(confirm.body.remind_before, 10);
  assert.equal(confirm.body.chat_msg_id, 'm9');
  assert.deepEqual(plain(emitted.filter((e) => e[0] === 'task-dispatched').map((e) => e[1])), [{ teamId: 'T1', title: '写报告' }]);
  assert.equal(S().draft, null);
  assert.equal(S().employees[1].openTasks[0].title, '写报告');
  assert.equal(W.$('d3-toast').textContent, '已派出:写报告');
  assert.equal(wheels.length, 2, 'a time wheel for each pick, no date wheel');

  // A preview's due is changed with the date wheel, then the time wheel; a cleared wheel changes nothing.
  W.$('d3-due').value = '今天 18:00';
  W.$('d3-text').value = '写周报';
  W.$('d3-form').dispatchEvent(new W.win.Event('submit', { cancelable: true }));
  await settle(W, 50);
  assert.equal(W.$('d3-due-pick').textContent, '今天 18:00');
  W.$('d3-due-pick').click();
  assert.deepEqual([wheels.at(-1)[0], wheels.at(-1)[1].value], ['Date', '2026-01-02'], 'now (09:00) has passed today');
  answer('');
  assert.equal(wheels.length, 3, 'no time wheel after a cleared date');
  W.$('d3-due-pick').click();
  answer('2026-01-03');
  assert.equal(wheels.at(-1)[0], 'Time');
  answer('10:15');
  assert.equal(W.$('d3-due-pick').textContent, '1/3 10:15');
  W.$('d3-confirm-ok').click();
  await settle(W, 50);
  assert.equal(posts.at(-1).body.start_time, '2026-01-03T10:15:00');
});

test('opacity events: clamped, stored, older sequences ignored', async () => {
  const { W } = loaded({ members: people(1) });
  await settle(W, 300);
  const style = W.doc.documentElement.style;
  W.bus.deliver('widget-opacity-changed', { value: 30, seq: 5 });
  assert.equal(style.getPropertyValue('--widget-bg-strength'), '60%');
  W.bus.deliver('widget-opacity-changed', { value: 95, seq: 4 });
  assert.equal(style.getPropertyValue('--widget-bg-strength'), '60%', 'an older event is ignored');
  W.bus.deliver('widget-opacity-changed', { value: 'x', seq: 6 });
  assert.equal(style.getPropertyValue('--widget-bg-strength'), '80%');
  assert.equal(W.win.localStorage.getItem('desktop_widget_opacity_v1'), '80');
  assert.equal(style.getPropertyValue('--widget-popover-strength'), '62%');
});

test('a failed upload shows its chip with retry and remove; removing it frees the dispatch button', async () => {
  const { W } = loaded({ members: people(1), chat: () => { throw new Error('upload refused'); } });
  await settle(W, 300);
  W.made[0].hooks.onPick(0, false);
  const input = W.$('d3-file');
  Object.defineProperty(input, 'files', { configurable: true, value: [new W.win.File(['x'], 'plan.png', { type: 'image/png' })] });
  input.dispatchEvent(new W.win.Event('change'));
  await settle(W, 50);
  const chip = W.doc.querySelector('#d3-attach-list .d3-chip');
  assert.equal(chip.querySelector('span').textContent, 'plan.png · 上传失败');
  assert.equal(W.$('d3-send').textContent, '上传失败');
  assert.equal(W.$('d3-send').disabled, true);
  assert.equal(chip.querySelectorAll('button').length, 2, 'retry and remove');
  chip.querySelector('button[aria-label="移除"]').click();
  assert.equal(W.doc.querySelectorAll('#d3-attach-list .d3-chip').length, 0);
  assert.equal(W.$('d3-send').disabled, false);
  assert.equal(W.$('d3-send').textContent, '派发');
});
