'use strict';
// The team task detail: its rules (overdue texts, names, candidates, chips,
// card labels), verified loads, navigation, refresh filters, actions and the
// assistant bar.
const test = require('node:test');
const assert = require('node:assert/strict');
const { detailPage, startedDetail, advance, ownerTask, iso, NOW, flush } = require('./team-detail-fixture');
const { key } = require('./helpers');

const plain = (x) => JSON.parse(JSON.stringify(x));

test('rules: overdue durations, attachment names and sizes, candidates, tags and chips', () => {
  const p = detailPage();
  const M = p.win.DetailModel;
  const t = (pair) => p.win.I18n.t(pair[0], pair[1]);
  for (const [ms, want] of [[59e3, '已逾期 1 分钟'], [2 * 3600e3, '已逾期 2 小时'], [90 * 60e3, '已逾期 1 小时 30 分'],
    [25.5 * 3600e3, '已逾期 1 天 1 小时'], [48 * 3600e3, '已逾期 2 天']]) {
    assert.equal(t(M.overdueText(NOW - ms, NOW)), want, String(ms));
  }
  const stem = 'a'.repeat(12) + 'b'.repeat(8) + 'c'.repeat(11);
  for (const [name, want] of [
    [`${stem}.pdf`, `${'a'.repeat(12)}…${'c'.repeat(11)}.pdf`],
    ['short name.docx', 'short name.docx'],
    [`.${'x'.repeat(40)}`, `.${'x'.repeat(26)}…`],
    [`${'y'.repeat(30)}.verylongext`, `${'y'.repeat(27)}…`],
    [`${'z'.repeat(10)}.${'e'.repeat(8)}${'q'.repeat(12)}`, `${'z'.repeat(10)}.${'e'.repeat(8)}${'q'.repeat(8)}…`],
  ]) assert.equal(M.shortName(name), want, name);
  assert.equal(M.shortName(`${stem}.pdf`).length, 28);
  assert.deepEqual([M.formatSize(1024 * 1024), M.formatSize(1536)], ['1.0 MB', '2 KB']);

  // Nobody who ever held an assignment, rejected ones included, nor the owner himself.
  const task = ownerTask({ assignments: [{ id: 'x', assignee_id: 2, assignment_state: 'accepted' },
    { id: 'y', assignee_id: 3, assignment_state: 'rejected', status: 'pending' }] });
  const members = [{ user_id: 1 }, { user_id: 2 }, { user_id: 3 }, { user_id: 4 }];
  assert.deepEqual(plain(M.reassignCandidates(task, task.assignments[0], members, '1', 'owner')), [{ user_id: 4 }]);

  const clock = { isSynced: () => true, nowMs: () => NOW };
  const tag = (over, role = 'owner') => M.titleTag(ownerTask(over), role, '2', clock);
  assert.equal(tag({ assignments: [{ status: 'completed' }] }), 'team.td.state.done');
  assert.equal(tag({ start_time: iso(-5) }), 'team.td.tag.overdue');
  assert.equal(tag({ assignment_state: 'reclaimed', assignments: [] }), 'team.td.tag.reclaimed');
  assert.equal(tag({}, 'member'), 'team.td.state.run', "the member's own assignment");
  assert.equal(tag({ assignment_state: 'rejected' }), '', 'an owner sees no tag for other states');

  const nameOf = (a) => ({ 2: 'Bob', 3: 'Carol' }[a.assignee_id]);
  const chips = (list) => plain(M.sampleChips(ownerTask({ assignments: list }), nameOf).map((c) => t(c)));
  assert.deepEqual(chips([{ assignee_id: 2, assignment_state: 'rejected' }, { assignee_id: 3, assignment_state: 'pending' }]),
    ['延到下周三', '只催 Carol', '谁退回了', '团队里有谁']);
  assert.deepEqual(chips([{ assignee_id: 2, assignment_state: 'pending' }]), ['延到下周三', '谁还没接', '团队里有谁']);
  assert.deepEqual(chips([{ assignee_id: 2, status: 'completed' }]), ['生成进度小结']);
  const quick = M.quickChips(ownerTask({ ai_suggestions: [{ intent: 'urge_one', params: { assignee_id: 2 } }, { intent: 'bogus' },
    { intent: 'urge_all', params: { n: 2 } }] }), (id) => ({ 2: 'Bob' }[id]));
  assert.deepEqual(plain(quick.map((q) => [t(q.chip), t(q.send)])), [['⚡ 催办 Bob', '催办 Bob'], ['⚡ 催办全部(2 人)', '催办所有未完成的人']]);

  const has = (k) => p.win.I18n.has(k);
  for (const [label, shown] of [['改到周五', true], ['', false], ['  ', false], ['TASK_ID: 12', false], ['team.td.me', false],
    ['Friday: 5pm', true]]) assert.equal(M.labelShown(label, has), shown, label);
});

test('verified loads: each failure shows its panel; an archived task opens without the assistant', async () => {
  const cases = [
    [{ team: { id: 'Z', name: 'Zed' } }, '加载详情失败'],
    [{ routes: { 'GET /api/teams/A/tasks': () => [200, { role: 'owner' }] } }, '加载详情失败'],
    [{ tasks: { A: [ownerTask({ team_id: 'B' })] } }, '加载详情失败'],
    [{ tasks: { A: [] } }, '找不到该任务'],
    [{ query: '?team=A' }, '缺少团队或任务参数'],
  ];
  for (const [opts, want] of cases) {
    const p = await startedDetail(opts);
    assert.equal(p.panelText(), want, JSON.stringify(opts));
  }
  const p = await startedDetail({ tasks: { A: [] }, archived: [ownerTask({ archived_at: iso(-10) })] });
  assert.equal(p.$('td-head').querySelector('.td-title').textContent, '写周报');
  assert.equal(p.$('td-ai').hidden, true);
  assert.ok(p.doc.body.classList.contains('td-archived'));
  assert.match(p.sent('GET /api/teams/A/tasks')[1].search, /^\?since_days=0&limit=200&include_archived=true$/);
  assert.equal(p.$('td-bar-title').textContent, '任务详情 — Alpha');
  const own = p.bus.emitted.filter((e) => e.name === 'task-state-changed').map((e) => plain(e.payload));
  assert.deepEqual(own, [{ todoId: 't1', teamId: 'A', source: 'team-task-detail-reload' }]);
});

test('two quick navigates show only the second task; refresh filters and the debounce', async () => {
  const p = await startedDetail({ tasks: { A: [ownerTask(), ownerTask({ id: 't2', title: '整理合同' })], B: [] } });
  const release = p.hold('GET /api/teams/A/tasks');
  p.bus.deliver('team-task-detail-navigate', { team_id: 'A', task_id: 't9' });
  await flush(5);
  p.bus.deliver('team-task-detail-navigate', { teamId: 'A', taskId: 't2' });
  await flush(20);
  release();
  await flush(20);
  assert.equal(p.$('td-head').querySelector('.td-title').textContent, '整理合同');
  assert.equal(p.D.state().aiSession, 'task-detail-t2');
  assert.equal(p.panelText(), '', 'the dropped load shows nothing');

  const loads = () => p.sent('GET /api/teams/A/tasks').length;
  const before = loads();
  for (const payload of [{ source: 'team-task-detail-reload' }, { teamId: 'B' }, { team_id: 'B' }]) {
    p.bus.deliver('task-state-changed', payload);
  }
  p.bus.deliver('team-action-refresh', { outcome: 'failed', action: 'accept_task', task_id: 't2' });
  p.bus.deliver('team-action-refresh', { outcome: 'succeeded', action: 'urge_task', task_id: 't2' });
  p.bus.deliver('team-action-refresh', { outcome: 'succeeded', action: 'accept_task', task_id: 'other' });
  await advance(p, 500);
  assert.equal(loads(), before, 'own emission, other teams and other facts change nothing');
  p.bus.deliver('task-dispatched', { teamId: 'A' });
  await advance(p, 300);
  p.bus.deliver('team-action-refresh', { outcome: 'idempotent', action: 'withdraw_task', team_id: 'A', task_id: 't1-b' });
  await advance(p, 399);
  assert.equal(loads(), before);
  await advance(p, 50);
  assert.equal(loads(), before + 1, 'one load 400 ms after the last request');
});

test('actions: one at a time, urge-all, reject with the self-rejected notice, failures name the action', async () => {
  const p = await startedDetail({ routes: { 'POST /api/todos/t1-b/urge': () => [500, { detail: '太频繁' }] } });
  const rowButtons = (id) => [...p.doc.querySelectorAll(`.td-row[data-assignment-id="${id}"] .td-actions button`)];
  assert.deepEqual(rowButtons('t1-a').map((b) => b.textContent), ['转派', '催办', '撤回']);
  p.doc.querySelector('.td-urge-all').click();
  await flush(20);
  assert.deepEqual(p.sent('POST /api/todos/t1-a/urge').length + p.sent('POST /api/todos/t1-b/urge').length, 2);
  assert.deepEqual(p.toasts.pop(), ['success', '已催办 1 位']);
  await flush(20);

  rowButtons('t1-b')[1].click();
  rowButtons('t1-b')[1].click();
  await flush(20);
  assert.equal(p.sent('POST /api/todos/t1-b/urge').length, 2, 'the second click waited for the first');
  assert.deepEqual(p.toasts.pop(), ['error', 'urge 失败:太频繁']);

  // A member rejects; the task leaves his list and the page says so.
  const m = await startedDetail({ role: 'member', me: 2, tasks: { A: [ownerTask({ id: 't1', assignments: undefined, assignee_id: 2,
    assignment_state: 'pending', urged_at: iso(-5), urged_count: 2 })] } });
  assert.match(m.doc.querySelector('.td-urge-title').textContent, /^Alice 催办了这条任务$/);
  const buttons = [...m.doc.querySelectorAll('.td-body > .td-actions button')];
  assert.deepEqual(buttons.map((b) => b.textContent), ['退回', '接受']);
  buttons[0].click();
  await flush(5);
  const area = m.doc.querySelector('.td-dlg-area');
  const ok = [...m.doc.querySelectorAll('.td-modal-foot button')].pop();
  assert.equal(ok.disabled, true, 'a reason is required');
  area.value = ' 没空 ';
  area.dispatchEvent(new m.win.Event('input'));
  m.model.tasks.A = [];
  key(m.win, area, 'Enter', { ctrlKey: true });
  await flush(30);
  assert.deepEqual(plain(m.sent('POST /api/todos/t1/reject')[0].body), { reason: ' 没空 ' });
  assert.equal(m.panelText(), '你已退回此任务');
  assert.ok(m.toasts.some(([k, s]) => k === 'warn' && s === '已退回'));
});

test('reassign offers nobody who held the task; add assignees never sends the own id; downloads go through the bridge', async () => {
  const p = await startedDetail({ results: { save_attachment_as: '/home/u/报价.pdf' }, tasks: { A: [ownerTask({
    attachments: [{ kind: 'doc', file_name: '报价.pdf', size_bytes: 2048, signed_url: '/files/q.pdf' }] })] } });
  p.doc.querySelector('.td-row[data-assignment-id="t1-a"] .td-actions button').click();
  await flush(5);
  assert.deepEqual([...p.doc.querySelectorAll('.td-pick')].map((b) => b.dataset.userId), ['4']);
  assert.equal(p.doc.querySelector('.td-pick-line').textContent, 'd***@x.test');
  p.doc.querySelector('.td-pick').click();
  await flush(20);
  assert.deepEqual(plain(p.sent('POST /api/todos/t1-a/re-dispatch')[0].body), { assignee_id: 4, team_id: 'A' });
  assert.ok(p.toasts.some(([, s]) => s === '已转派给 成员·1234'));

  p.doc.querySelector('.td-chip-add').click();
  await flush(5);
  const picks = [...p.doc.querySelectorAll('.td-pick')];
  assert.deepEqual(picks.map((b) => [b.dataset.userId, b.disabled]), [['2', true], ['3', true], ['4', false]]);
  picks[2].click();
  const go = [...p.doc.querySelectorAll('.td-modal-foot button')].pop();
  assert.equal(go.textContent, '派发给 1 人');
  go.click();
  await flush(20);
  assert.deepEqual(plain(p.sent('POST /api/todos/t1/assign-batch')[0].body), { assignee_ids: [4], team_id: 'A' });

  p.doc.querySelector('.td-att-dl').click();
  await flush(10);
  const call = p.host.calls.find((c) => c.cmd === 'save_attachment_as');
  assert.deepEqual(plain(call.args), { url: 'http://svc.test/files/q.pdf', fileName: '报价.pdf', token: 'tok-1' });
  assert.ok(p.toasts.some(([, s]) => s === '✓ 已保存到 /home/u/报价.pdf'));
});

test('assistant: refused before the first load; quick chips send their text; a choice card takes one submission', async () => {
  const early = detailPage();
  const hold = early.hold('GET /api/teams/A/tasks');
  await flush(20);
  early.$('td-ai-input').value = '催办 Bob';
  await early.win.DetailAssistant.send();
  assert.deepEqual(early.toasts.pop(), ['warn', '任务详情尚未加载，请刷新后重试']);
  assert.equal(early.sent('POST /api/chat/send').length, 0);
  hold();

  let release;
  const p = await startedDetail({ tasks: { A: [ownerTask({ ai_suggestions: [{ intent: 'urge_one', params: { assignee_id: 2 } }] })] } });
  p.model.chat = (body) => {
    if (body.message === '催办 Bob') {
      return { action_type: 'CHAT', message: '要催谁？', data: { choice_card: { schema: 'choice_card.v1', type: 'candidate_list',
        options: [...Array.from({ length: 22 }, (_, i) => ({ id: `o${i}`, label: `Bob ${i}`, message: `选 ${i}` })),
          { id: 'bad', label: 'CODE_X: y', message: 'x' }, { id: 'cancel', label: '取消', message: '取消' }] } } };
    }
    return new Promise((r) => { release = () => r({ action_type: 'URGE_TEAM_TASK', message: '已催办 Bob', data: { team_action_result: {} } }); });
  };
  const quick = p.doc.querySelector('.td-ai-chip.quick');
  assert.equal(quick.textContent, '⚡ 催办 Bob');
  quick.click();
  await flush(20);
  const body = plain(p.sent('POST /api/chat/send')[0].body);
  assert.deepEqual([body.message, body.session_id, body.current_team_id, body.current_task_id, body.interaction_card_version],
    ['催办 Bob', 'task-detail-t1', 'A', 't1', 2]);
  const opts = [...p.doc.querySelectorAll('.td-choice-opt')];
  assert.equal(opts.length, 21, '20 options and cancel');
  assert.equal(opts[20].textContent, '取消');
  opts[0].click();
  opts[1].click();
  await flush(5);
  assert.equal(p.sent('POST /api/chat/send').length, 2, 'one submission per card');
  assert.equal(p.sent('POST /api/chat/send')[1].body.message, '选 0');
  assert.ok([...p.doc.querySelectorAll('.td-choice-opt')].every((b) => b.disabled));
  release();
  await flush(30);
  assert.equal(p.doc.querySelector('.td-choice-status').textContent, '已选择');
  assert.equal(p.D.state().dirty, true);
  assert.ok(p.sent('GET /api/teams/A/tasks').length >= 2, 'a team action result reloads');
});

test('a dialog ended by the keyboard hands the input back; a write is announced before the window closes', async () => {
  let emittedAtClose = null;
  const m = await startedDetail({ role: 'member', me: 2, tasks: { A: [ownerTask({ id: 't1', assignments: undefined, assignee_id: 2,
    assignment_state: 'pending' })] }, results: { close_team_task_detail: () => { emittedAtClose = plain(m.bus.emitted); return null; } } });
  const input = () => m.host.calls.map((c) => c.cmd).filter((c) => /^(activate|deactivate)_team_task_detail/.test(c));
  for (const [name, end] of [['Escape', (area) => key(m.win, area, 'Escape')], ['Ctrl+Enter', (area) => key(m.win, area, 'Enter', { ctrlKey: true })]]) {
    const before = input().length;
    [...m.doc.querySelectorAll('.td-body > .td-actions button')][0].click();
    await flush(5);
    const area = m.doc.querySelector('.td-dlg-area');
    area.focus();
    area.value = '没空';
    area.dispatchEvent(new m.win.Event('input'));
    end(area);
    await advance(m, 200);
    assert.equal(m.doc.querySelector('.td-dlg-area'), null, name);
    assert.deepEqual(input().slice(before), ['activate_team_task_detail_for_input', 'deactivate_team_task_detail'], name);
  }
  assert.equal(m.sent('POST /api/todos/t1/reject').length, 1, 'the Ctrl+Enter one was sent');
  m.$('td-close').click();
  await flush(20);
  assert.ok(emittedAtClose, 'closed');
  assert.deepEqual(emittedAtClose.filter((e) => e.payload && e.payload.source === 'team-task-detail-close-dirty'),
    [{ name: 'task-state-changed', payload: { todoId: 't1', teamId: 'A', source: 'team-task-detail-close-dirty' } }]);
  m.win.dispatchEvent(new m.win.Event('pagehide'));
  await flush(5);
  assert.equal(m.bus.emitted.filter((e) => e.payload && e.payload.source === 'team-task-detail-close-dirty').length, 1, 'announced once');
});

test('a language change draws the task again in the new language', async () => {
  const p = await startedDetail();
  const texts = () => [p.$('td-bar-title').textContent, p.$('td-crumb').textContent,
    [...p.doc.querySelectorAll('.td-row[data-assignment-id="t1-a"] .td-actions button')].map((b) => b.textContent).join('|')];
  const zh = texts();
  assert.deepEqual(zh.slice(2), ['转派|催办|撤回']);
  p.win.I18n.set('en-US');
  const en = texts();
  const t = (k, v) => p.win.I18n.t(k, v);
  assert.equal(en[0], t('team.td.bar_title_team', { team: 'Alpha' }));
  for (let i = 0; i < zh.length; i++) assert.notEqual(en[i], zh[i], `text ${i}`);
  p.win.I18n.set('zh-CN');
  const gone = await startedDetail({ tasks: { A: [] } });
  const panelZh = gone.panelText();
  gone.win.I18n.set('en-US');
  assert.notEqual(gone.panelText(), panelZh);
  assert.equal(gone.panelText(), gone.win.I18n.t('team.td.not_found'));
});
