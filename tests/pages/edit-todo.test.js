'use strict';
// The edit-to-do popup page: faces and flags, limits, lead times, the detail
// card's timelines and tags, saving and its errors, widths and sizes.
const assert = require('node:assert/strict');
const { test } = require('node:test');
const { openPage, createHost, createBus, flush, key } = require('./helpers.js');

const SERVER = 'http://127.0.0.1:9';
const ME = 7;

function editPage(todo, opts = {}) {
  const bus = createBus();
  const host = createHost(bus, { results: opts.results });
  const shell = { closes: 0 };
  host.window = { getCurrentWindow: () => ({ close() { shell.closes += 1; return Promise.resolve(); } }) };
  const requests = [];
  const w = openPage('edit-todo-popup.html', {
    host,
    storage: Object.assign({ lang: 'zh-CN', user_info: JSON.stringify({ user_id: ME }) }, opts.storage),
    before(win) {
      if (todo !== undefined) win.__EDIT_TODO_DATA__ = { todo, token: 'tok', serverUrl: SERVER };
      win.fetch = async (url, init = {}) => {
        requests.push({ method: init.method, url: url.replace(SERVER, ''), body: init.body === undefined ? undefined : JSON.parse(init.body),
          headers: JSON.parse(JSON.stringify(init.headers)) });
        const r = opts.answer ? opts.answer(url, init) : { status: 200, text: JSON.stringify({ id: 'new-1' }) };
        if (r === 'network') throw new TypeError('Failed to fetch');
        return { ok: r.status >= 200 && r.status < 300, status: r.status, text: async () => r.text || '' };
      };
    },
  });
  const $ = (id) => w.doc.getElementById(id);
  const visible = (node) => node && !node.closest('[hidden]');
  const cmds = (name) => host.calls.filter((c) => c.cmd === name).map((c) => JSON.parse(JSON.stringify(c.args)));
  return Object.assign(w, { bus, host, shell, requests, $, visible, cmds, emitted: () => JSON.parse(JSON.stringify(bus.emitted)) });
}

const own = (extra = {}) => Object.assign({ id: 't1', title: '写周报', description: '', start_time: '2026-01-12T09:30:00', remind_before: 15,
  created_by_id: ME, assignee_id: null, status: 'pending' }, extra);
const received = (extra = {}) => own(Object.assign({ created_by_id: 3, assignee_id: ME, assignment_state: 'pending', _creator_name: '李雷' }, extra));
const dispatched = (extra = {}) => own(Object.assign({ created_by_id: ME, assignee_id: 3, assignment_state: 'accepted', _assignee_name: '韩梅梅' }, extra));

test('faces: heading, form or detail, disabled inputs, action buttons and footer', async () => {
  const cases = [
    ['create', own({ _create_mode: true, id: 'draft-1' }), ['新建待办', true, false, [], ['取消', '保存']]],
    ['edit', own(), ['编辑待办', true, false, [], ['取消', '保存']]],
    ['completed own, no open mode', own({ status: 'completed' }), ['任务详情', false, true, [], null]],
    ['personal day-view detail with actions', own({ _open_mode: 'detail', _detail_actions: true, _open_source: 'dayView' }),
      ['待办详情', false, true, [], ['编辑', '完成']]],
    ['received pending', received(), ['任务详情', false, true, ['退回', '接受'], null]],
    ['received accepted', received({ assignment_state: 'accepted' }), ['任务详情', false, true, ['完成任务'], null]],
    ['received rejected', received({ assignment_state: 'rejected' }), ['任务详情', false, true, [], null]],
    ['dispatched: form, no actions', dispatched(), ['编辑待办', true, false, [], ['取消', '保存']]],
    ['detail actions dropped for a dispatch task', dispatched({ _open_mode: 'detail', _detail_actions: true }), ['任务详情', false, true, [], null]],
  ];
  for (const [name, todo, [heading, form, disabled, actions, footer]] of cases) {
    const p = editPage(todo);
    await flush();
    const actionButtons = [...p.doc.querySelectorAll('#taskMainRow button')].filter((b) => p.visible(b)).map((b) => b.textContent);
    const footerButtons = p.visible(p.$('footer')) ? [p.$('leftBtn').textContent, p.$('rightBtn').textContent] : null;
    assert.deepEqual([p.$('heading').textContent, p.visible(p.$('form')), p.$('titleInput').disabled, actionButtons, footerButtons],
      [heading, form, disabled, actions, footer], name);
  }
});

test('flags from the current user and the to-do', () => {
  const { win } = editPage(own());
  const f = (todo, me = String(ME)) => win.EditTodoModel.flagsOf(todo, me);
  const pick = (x) => [x.received, x.dispatched, x.readOnly, x.dayViewDetail, x.personalDayViewDetail, x.showDescription];
  assert.deepEqual(pick(f(received())), [true, false, true, false, false, false]);
  assert.deepEqual(pick(f(received(), '')), [false, false, false, false, false, false]);
  assert.deepEqual(pick(f(dispatched({ _open_mode: 'detail', _theme_tokens: {}, description: ' 写 周报 ' }))), [false, true, true, true, false, false]);
  assert.deepEqual(pick(f(own({ status: 'completed', _open_source: 'dayView', description: '附上数据' }))), [false, false, true, true, true, true]);
});

test('limits count code points; lead times fall back to 5', async () => {
  const p = editPage(own({ title: '😀'.repeat(120), description: 'x'.repeat(600), remind_before: 45 }));
  await flush();
  assert.equal(Array.from(p.$('titleInput').value).length, 100);
  assert.equal(p.$('titleCount').textContent, '100/100');
  assert.equal(p.$('descCount').textContent, '500/500');
  assert.equal(p.$('remindInput').value, '5');
  p.$('titleInput').value = '🎉'.repeat(101);
  p.$('titleInput').dispatchEvent(new p.win.Event('input'));
  assert.equal(p.$('titleCount').textContent, '100/100');
  for (const [lead, shown] of [[-1, '-1'], [0, '0'], [1440, '1440'], [undefined, '5'], ['abc', '5'], [30, '30']]) {
    const q = editPage(own({ remind_before: lead }));
    assert.equal(q.$('remindInput').value, shown, String(lead));
  }
});

test('save: PUT with the exact body and headers, the saved event, then the window closes', async () => {
  const p = editPage(own());
  await flush();
  p.$('titleInput').value = '  写周报并发出  ';
  p.$('descInput').value = '   ';
  p.$('timeInput').value = '2026-01-12T10:00';
  p.$('remindInput').value = '30';
  key(p.win, p.$('titleInput'), 'Enter', { ctrlKey: true });
  await flush();
  assert.deepEqual(p.requests, [{ method: 'PUT', url: '/api/todos/t1', body: { title: '写周报并发出', description: null, start_time: '2026-01-12T10:00', remind_before: 30 },
    headers: { 'Content-Type': 'application/json', Authorization: 'Bearer tok' } }]);
  assert.deepEqual(p.emitted(), [{ name: 'todo-edit-saved', payload: { id: 'new-1', title: '写周报并发出', description: null, start_time: '2026-01-12T10:00', remind_before: 30 } }]);
  assert.equal(p.shell.closes, 1);

  const c = editPage(own({ _create_mode: true, id: 'draft-1' }));
  await flush();
  c.$('rightBtn').click();
  await flush();
  assert.deepEqual([c.requests[0].method, c.requests[0].url, c.requests[0].body.priority], ['POST', '/api/todos', 0]);
});

test('save errors: empty title, a 422 with the first 80 characters, the network; the button comes back', async () => {
  const p = editPage(own({ title: '   ' }));
  await flush();
  p.$('rightBtn').click();
  await flush();
  assert.deepEqual([p.$('formError').textContent, p.requests.length], ['标题不能为空', 0]);

  const long = 'x'.repeat(100);
  const q = editPage(own(), { answer: () => ({ status: 422, text: long }) });
  await flush();
  q.$('rightBtn').click();
  await flush();
  assert.equal(q.$('formError').textContent, `保存失败 (422): ${'x'.repeat(80)}`);
  assert.equal(q.$('rightBtn').disabled, false);
  assert.equal(q.shell.closes, 0);

  const n = editPage(own(), { answer: () => 'network' });
  await flush();
  n.$('rightBtn').click();
  await flush();
  assert.equal(n.$('formError').textContent, '网络错误,请重试');
});

test('Ctrl+Enter on a completed to-do sends nothing', async () => {
  const p = editPage(own({ status: 'completed' }));
  await flush();
  key(p.win, p.doc.body, 'Enter', { ctrlKey: true });
  key(p.win, p.doc.body, 'Enter', { metaKey: true });
  await flush();
  assert.deepEqual(p.requests, []);
});

test('timelines per kind, with step labels, times and delta tags', async () => {
  const steps = (p) => [...p.doc.querySelectorAll('.et-step')].map((s) => s.textContent.trim());
  const cases = [
    ['own, open', own({ _open_mode: 'detail', created_at: '2026-01-10T08:00:00' }), ['开始2026/01/10 08:00', '截止2026/01/12 09:30', '尚未完成']],
    ['own, 30 s late', own({ status: 'completed', completed_at: '2026-01-12T09:30:30', created_at: null }),
      ['开始—', '截止2026/01/12 09:30', '完成2026/01/12 09:30按时完成']],
    ['received, 90 min late', received({ status: 'completed', dispatched_at: '2026-01-11T08:00:00', completed_at: '2026-01-12T11:00:00' }),
      ['派出2026/01/11 08:00', '截止2026/01/12 09:30', '完成2026/01/12 11:00延期 2 小时']],
    ['received, waiting', received({ created_at: '2026-01-11T08:00:00' }), ['派出2026/01/11 08:00', '截止2026/01/12 09:30', '等待你处理']],
    ['received, accepted', received({ assignment_state: 'accepted', created_at: '2026-01-11T08:00:00', updated_at: '2026-01-11T09:00:00' }),
      ['派出2026/01/11 08:00', '接受2026/01/11 09:00', '截止2026/01/12 09:30']],
    ['dispatched, 2 days early', dispatched({ _open_mode: 'detail', status: 'completed', created_at: '2026-01-09T08:00:00', completed_at: '2026-01-10T08:00:00' }),
      ['派出2026/01/09 08:00', '截止2026/01/12 09:30', '完成2026/01/10 08:00提前 2 天']],
    ['dispatched, rejected', dispatched({ _open_mode: 'detail', assignment_state: 'rejected', created_at: '2026-01-09T08:00:00', rejected_at: '2026-01-09T10:00:00' }),
      ['派出2026/01/09 08:00', '截止2026/01/12 09:30', '拒绝2026/01/09 10:00']],
    ['own, 20 min early', own({ status: 'completed', completed_at: '2026-01-12T09:10:00', created_at: '2026-01-12T08:00:00' }),
      ['开始2026/01/12 08:00', '截止2026/01/12 09:30', '完成2026/01/12 09:10提前 20 分钟']],
  ];
  for (const [name, todo, want] of cases) {
    const p = editPage(todo);
    await flush();
    assert.deepEqual(steps(p), want, name);
  }
});

test('detail card: chips, the other party, notes, and service text as text', async () => {
  const p = editPage(dispatched({ _open_mode: 'detail', status: 'completed', result_note: '已签 <b>', title: '<img src=x onerror=alert(1)>' }));
  await flush();
  assert.deepEqual([p.doc.querySelector('.et-detail-title').textContent, p.doc.querySelector('.et-chip').textContent,
    p.doc.querySelector('.et-party').textContent, p.doc.querySelector('.et-note').textContent],
  ['<img src=x onerror=alert(1)>', '已完成', '接收方:韩梅梅', '完成说明：已签 <b>']);
  assert.equal(p.doc.querySelector('#detail img, #detail b'), null);
  const r = editPage(received({ _creator_name: '', assignment_state: 'rejected', reject_reason: '没空' }));
  await flush();
  assert.deepEqual([r.doc.querySelector('.et-chip').textContent, r.doc.querySelector('.et-party').textContent, r.doc.querySelector('.et-note').textContent],
    ['已退回', '派方:未知', '退回原因：没空']);
});

test('attachments: sizes, and the download with a relative address made absolute', async () => {
  const attachments = [
    { oss_key: 'k1', kind: 'image', file_name: 'a.png', size_bytes: 1048576, signed_url: '/files/a.png?sig=1' },
    { oss_key: 'k2', kind: 'sheet', file_name: '', size_bytes: 1048575, signed_url: 'https://cdn.example/b' },
    { oss_key: 'k3', kind: 'text', file_name: 'c.txt', size_bytes: 1536 },
    { kind: 'doc', file_name: 'no key' },
  ];
  const p = editPage(own({ status: 'completed', attachments }), { results: { save_attachment_as: '/home/u/a.png' } });
  await flush();
  assert.deepEqual([...p.doc.querySelectorAll('.et-att-size')].map((s) => s.textContent), ['1.0 MB', '1024 KB', '2 KB']);
  const buttons = p.doc.querySelectorAll('.et-att-download');
  assert.equal(buttons.length, 2);
  buttons[0].click();
  buttons[1].click();
  await flush();
  assert.deepEqual(p.cmds('save_attachment_as'), [
    { url: `${SERVER}/files/a.png?sig=1`, fileName: 'a.png', token: 'tok' },
    { url: 'https://cdn.example/b', fileName: 'attachment', token: 'tok' },
  ]);
  assert.equal(buttons[0].textContent, '✓ 已保存');
  p.clock.tick(2000);
  assert.equal(buttons[0].textContent, '下载');
});

test('the recording row has 90 bars and the duration', async () => {
  const p = editPage(own({ status: 'completed', voice_note_id: 'v1', voice_duration_ms: 65400 }));
  await flush();
  assert.equal(p.doc.querySelectorAll('.et-wave-bar').length, 90);
  assert.equal(p.doc.querySelector('.et-voice-time').textContent, '1:05');
});

test('day-view detail widths and the second measurement', async () => {
  const cases = [
    [dispatched({ _open_mode: 'detail', _open_source: 'dayView', description: '带上合同' }), 380, false],
    [dispatched({ _open_mode: 'detail', _open_source: 'dayView', description: '写周报' }), 320, false],
    [own({ _open_mode: 'detail', _open_source: 'dayView', description: '附上数据' }), 340, true],
    [own({ _open_mode: 'detail', _open_source: 'dayView', description: ' 写 周 报 ' }), 320, true],
  ];
  for (const [todo, width, round] of cases) {
    const p = editPage(todo);
    await flush();
    p.clock.tick(20);
    await flush();
    p.clock.tick(20);
    await flush();
    const sizes = p.cmds('resize_edit_todo_popup');
    assert.equal(sizes.length, 2, JSON.stringify(todo));
    assert.deepEqual(sizes.map((s) => [s.width, s.roundWindow, s.todoId]), [[width, round, 't1'], [width, round, 't1']]);
  }
  const form = editPage(own({ _theme: 'sakura' }));
  await flush();
  form.clock.tick(20);
  await flush();
  const [first] = form.cmds('resize_edit_todo_popup');
  assert.deepEqual([first.width, first.theme, first.roundWindow], [undefined, 'sakura', false]);
  assert.ok(form.doc.body.classList.contains('theme-sakura') && form.doc.body.classList.contains('schedule-theme-bridge'));
});

test('theme tokens: only custom-property names reach the style', async () => {
  const p = editPage(own({ _theme_tokens: { '--pc-accent': '#123456', color: 'red', '--x;y': 'z', '--bad name': '1' } }));
  await flush();
  assert.equal(p.doc.body.style.getPropertyValue('--pc-accent'), '#123456');
  assert.equal(p.doc.body.style.color, '');
  assert.equal(p.doc.body.getAttribute('style'), '--pc-accent: #123456;');
});

test('detail actions: complete waits 780 ms, edit hands the to-do back without the detail keys', async () => {
  const todo = own({ _open_mode: 'detail', _detail_actions: true });
  const p = editPage(todo);
  await flush();
  p.$('rightBtn').click();
  await flush();
  assert.deepEqual(p.requests.map((r) => [r.method, r.url]), [['POST', '/api/todos/t1/mark-complete']]);
  assert.deepEqual(p.emitted(), [{ name: 'todo-detail-completed', payload: { id: 't1' } }]);
  assert.equal(p.doc.querySelectorAll('.et-confetti').length, 28);
  p.clock.tick(779);
  assert.equal(p.shell.closes, 0);
  p.clock.tick(1);
  assert.equal(p.shell.closes, 1);

  const e = editPage(todo);
  await flush();
  e.$('leftBtn').click();
  const [sent] = e.emitted();
  assert.equal(sent.name, 'todo-detail-edit-requested');
  assert.equal('_open_mode' in sent.payload.todo || '_detail_actions' in sent.payload.todo, false);
  assert.equal(sent.payload.todo.id, 't1');
});

test('assigned task: accept, reject with a required reason, complete with a note; failures keep the button disabled', async () => {
  const a = editPage(received());
  await flush();
  [...a.doc.querySelectorAll('#taskMainRow button')].find((b) => b.textContent === '接受').click();
  await flush();
  assert.deepEqual(a.requests.map((r) => [r.method, r.url, r.body]), [['POST', '/api/todos/t1/accept', undefined]]);
  assert.equal(a.shell.closes, 1);

  const r = editPage(received(), { answer: () => ({ status: 409, text: JSON.stringify({ detail: '任务已被撤回' }) }) });
  await flush();
  [...r.doc.querySelectorAll('#taskMainRow button')].find((b) => b.textContent === '退回').click();
  assert.equal(r.visible(r.$('rejectZone')), true);
  assert.equal(r.visible(r.$('taskMainRow')), false);
  r.$('rejectSubmit').click();
  await flush();
  assert.deepEqual([r.$('taskError').textContent, r.requests.length], ['请填写退回原因', 0]);
  r.$('rejectReason').value = ' 时间冲突 ';
  r.$('rejectSubmit').click();
  await flush();
  assert.deepEqual(r.requests.map((x) => x.body), [{ reason: '时间冲突' }]);
  assert.deepEqual([r.$('taskError').textContent, r.$('rejectSubmit').disabled, r.shell.closes], ['任务已被撤回', true, 0]);
  r.doc.querySelector('#rejectZone [data-zone-cancel]').click();
  assert.deepEqual([r.visible(r.$('taskMainRow')), r.visible(r.$('taskError'))], [true, false]);

  const c = editPage(received({ assignment_state: 'accepted' }), { answer: () => ({ status: 500, text: '' }) });
  await flush();
  [...c.doc.querySelectorAll('#taskMainRow button')].find((b) => b.textContent === '完成任务').click();
  c.$('noteSubmit').click();
  await flush();
  assert.deepEqual(c.requests.map((x) => [x.url, x.body]), [['/api/todos/t1/complete-assignment', { result_note: null }]]);
  assert.equal(c.$('taskError').textContent, 'HTTP 500');
});

test('Escape closes the copy menu first, then the window; no data gives the empty form', async () => {
  const p = editPage(own());
  await flush();
  p.$('copyMenu').hidden = false;
  key(p.win, p.doc.body, 'Escape');
  assert.deepEqual([p.$('copyMenu').hidden, p.shell.closes], [true, 0]);
  key(p.win, p.doc.body, 'Escape');
  assert.equal(p.shell.closes, 1);

  const empty = editPage(undefined);
  await flush();
  assert.deepEqual([empty.$('heading').textContent, empty.$('titleInput').value, empty.visible(empty.$('form'))], ['编辑待办', '', true]);
});
