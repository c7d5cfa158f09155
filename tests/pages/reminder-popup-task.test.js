'use strict';
// The team-task card of the reminder popup: the ten modes, their buttons and
// calls, the reject reason, and answers that fail.
const assert = require('node:assert/strict');
const { test } = require('node:test');
const { popup, SERVER } = require('./reminder-popup-fixture.js');

const NOW = new Date(2026, 0, 10, 12, 0).getTime();
const calls = (p) => p.requests.map((r) => [r.method, r.url.replace(SERVER, ''), r.body]);

const task = (mode, extra = {}) => Object.assign({
  queueKey: `task:${mode}:t1`, kind: 'task', todoId: 't1', title: '整理合同', fromUserDisplay: '韩梅梅', body: '周五前', startTime: '2026-01-12T18:30:00',
  mode, taskMode: mode, reason: '', resultNote: '', titleChanged: false, startChanged: false, teamId: 'g1',
  eventTime: '2026-01-10T09:15:00', token: 'tok-old', serverUrl: SERVER, theme: 'light', queueIndex: 1, queueTotal: 1,
}, extra);

test('the ten modes: icon, tone, lead, from line, time line, body and buttons', async () => {
  const cases = [
    ['assigned', {}, ['T', 'accent', '韩梅梅 派给你 · 任务提醒', null, '应完成 1月12日 18:30', '周五前', ['退回', '接受']]],
    ['accepted', {}, ['OK', 'success', '来自 韩梅梅，已接受任务~', null, '接受时间：2026年1月10日 09:15', '周五前', ['我知道啦']]],
    ['rejected', { reason: '没空' }, ['X', 'danger', '来自 韩梅梅，退回了任务~', null, '退回时间：2026年1月10日 09:15', null, ['查看原因', '知道了']]],
    ['completed', { resultNote: '已签' }, ['OK', 'success', '来自 韩梅梅，已完成任务~', null, '完成时间：2026年1月10日 09:15', '结果:已签', ['我知道啦']]],
    ['urged', {}, ['!', 'warning', '催办你处理任务', '来自 韩梅梅', '应完成 1月12日 18:30', '周五前', ['知道了']]],
    ['modified', { titleChanged: true, startChanged: true }, ['!', 'warning', '修改了派给你的任务', '来自 韩梅梅', '应完成 1月12日 18:30',
      '标题已更新 · 截止 1月12日 18:30', ['知道了']]],
    ['cancelled', {}, ['X', 'danger', '取消了派给你的任务', '来自 韩梅梅', '应完成 1月12日 18:30', '周五前', ['知道了']]],
    ['invite', { title: '设计组' }, ['T', 'accent', '韩梅梅 邀请你加入团队', null, '申请时间：2026年1月12日 18:30', '周五前', ['拒绝', '同意']]],
    ['join_request', { title: '设计组' }, ['T', 'accent', '韩梅梅 申请加入团队', null, '申请时间：2026年1月12日 18:30', '周五前', ['拒绝', '同意']]],
    ['assignee_overdue', {}, ['!', 'warning', '还没接受任务', '来自 韩梅梅', '应完成 1月12日 18:30', '已过预定时间', ['知道了']]],
  ];
  for (const [mode, extra, want] of cases) {
    const p = popup({ now: NOW });
    await p.show(task(mode, extra));
    const text = (sel) => (p.q(sel) ? p.q(sel).textContent : null);
    assert.deepEqual([text('.rp-task-icon'), p.q('#card').dataset.tone, text('.rp-lead'), text('.rp-from'), text('.rp-time'), text('.rp-body'), p.buttons()],
      want, mode);
  }
});

test('names, bodies and times: the phone filter, a body equal to the title, English, unreadable times', async () => {
  const cases = [
    ['assigned', { fromUserDisplay: '13800001111' }, 'zh-CN', ['任务提醒 · 派给你 1 个新任务', null, '应完成 1月12日 18:30', '周五前']],
    ['accepted', { fromUserDisplay: '' }, 'zh-CN', ['来自 对方，已接受任务~', null, '接受时间：2026年1月10日 09:15', '周五前']],
    ['urged', { body: ' 整理 合同 ' }, 'zh-CN', ['催办你处理任务', '来自 韩梅梅', '应完成 1月12日 18:30', null]],
    ['modified', { startChanged: true, startTime: 'soon' }, 'zh-CN', ['修改了派给你的任务', '来自 韩梅梅', null, '截止时间已更新']],
    ['assigned', {}, 'en-US', ['韩梅梅 assigned this to you · Task reminder', null, 'Due Jan 12 18:30', '周五前']],
    ['invite', { fromUserDisplay: '' }, 'en-US', ['invited you to join a team', null, 'Request time: 2026-01-12 18:30', '周五前']],
  ];
  for (const [mode, extra, lang, want] of cases) {
    const p = popup({ now: NOW, storage: { lang } });
    await p.show(task(mode, extra));
    const text = (sel) => (p.q(sel) ? p.q(sel).textContent : null);
    assert.deepEqual([text('.rp-lead'), text('.rp-from'), text('.rp-time'), text('.rp-body')], want, `${mode} ${JSON.stringify(extra)}`);
  }
});

test('answers: accept, team answers, acknowledgements and their exclusions', async () => {
  const cases = [
    ['assigned', '接受', [['POST', '/api/todos/t1/accept', undefined]], []],
    ['invite', '同意', [['POST', '/api/teams/invitations/t1/accept', undefined]], ['team-window-refresh']],
    ['invite', '拒绝', [['POST', '/api/teams/invitations/t1/reject', undefined]], ['team-window-refresh']],
    ['join_request', '同意', [['POST', '/api/teams/join-requests/t1/accept', undefined]], ['team-window-refresh']],
    ['cancelled', '知道了', [['POST', '/api/tasks/t1/ack', undefined]], []],
    ['modified', '知道了', [['POST', '/api/tasks/t1/ack', undefined]], []],
    ['urged', '知道了', [], []],
    ['assignee_overdue', '知道了', [], []],
    ['accepted', '我知道啦', [], []],
    ['completed', '我知道啦', [], []],
  ];
  for (const [mode, label, want, events] of cases) {
    const p = popup({ now: NOW });
    await p.show(task(mode));
    p.press(label);
    await p.settle();
    assert.deepEqual(calls(p), want, `${mode} ${label}`);
    assert.deepEqual(p.bus.emitted.map((e) => e.name), events, `${mode} ${label}`);
    assert.deepEqual(p.cmds('advance_reminder_popup_queue'), [{ queueKey: `task:${mode}:t1` }], `${mode} ${label}`);
  }
});

test('view reason opens the team task detail and acknowledges without a request', async () => {
  const p = popup({ now: NOW });
  await p.show(task('rejected', { reason: '没空' }));
  p.press('查看原因');
  await p.settle();
  assert.deepEqual(p.cmds('open_team_task_detail'), [{ teamId: 'g1', taskId: 't1' }]);
  assert.deepEqual(p.requests, []);
  assert.equal(p.cmds('advance_reminder_popup_queue').length, 1);
});

test('rejecting a task needs a reason of at most 200 characters', async () => {
  const p = popup({ now: NOW });
  await p.show(task('assigned'));
  Object.defineProperty(p.q('#card'), 'scrollHeight', { value: 300, configurable: true });
  p.press('退回');
  await p.settle();
  assert.equal(p.q('.rp-reason').placeholder, '写点理由(必填,最多 200 字)');
  assert.deepEqual(p.buttons(), ['取消', '提交打回']);
  assert.equal(p.cmds('resize_reminder_popup').at(-1).height, 302);
  p.press('提交打回');
  await p.settle();
  assert.deepEqual(p.requests, []);
  const input = p.q('.rp-reason');
  input.value = '😀'.repeat(205);
  input.dispatchEvent(new p.win.Event('input'));
  assert.equal(Array.from(input.value).length, 200);
  input.value = '  时间冲突 ';
  p.press('提交打回');
  await p.settle();
  assert.deepEqual(calls(p), [['POST', '/api/todos/t1/reject', { reason: '时间冲突' }]]);
  assert.equal(p.cmds('advance_reminder_popup_queue').length, 1);
});

test('a failed accept keeps the card queued with an error line and its buttons enabled', async () => {
  for (const status of [500, 'network']) {
    const p = popup({ now: NOW, fetchStatus: status });
    await p.show(task('assigned'));
    p.press('接受');
    await p.settle();
    assert.equal(p.cmds('advance_reminder_popup_queue').length, 0, String(status));
    assert.equal(p.q('.rp-error').hidden, false);
    assert.equal(p.q('.rp-error').textContent, '操作没有成功，请重试');
    assert.ok([...p.doc.querySelectorAll('#card .rp-actions button')].every((b) => !b.disabled));
  }
});

test('the task card asks for its measured height, the event notices for 200', async () => {
  const cases = [['assigned', 0, 230], ['assigned', 240.5, 243], ['accepted', 240, 200], ['rejected', 240, 200]];
  for (const [mode, scroll, want] of cases) {
    const p = popup({ now: NOW });
    p.win.__REMINDER_DATA__ = null;
    const data = task(mode);
    p.win.__applyReminderData(data);
    Object.defineProperty(p.q('#card'), 'scrollHeight', { value: scroll, configurable: true });
    await p.settle();
    assert.deepEqual(p.cmds('reveal_reminder_popup'), [{ reminderId: `task:${mode}:t1`, queueKey: `task:${mode}:t1`, height: want }], `${mode} ${scroll}`);
  }
});
