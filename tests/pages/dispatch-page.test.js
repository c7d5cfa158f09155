'use strict';
// The dispatch page in jsdom: the primary button, the default due, the
// description's limit, attachments on the page, the smart flow with a
// missing time, cancelling, the manual flow and voice input.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage, createHost, createBus, flush } = require('./helpers');

const MIB = 1024 * 1024;
const CTX = { teamId: 'A', teamName: 'Alpha', theme: 'light' };
const MEMBERS = [{ user_id: 1, nickname: 'Alice' }, { user_id: 2, nickname: 'Bob', email: 'bob@x.test' },
  { user_id: 3, username: 'carol' }];

function dispatchPage({ answers = {}, ctx = CTX, speech = null, query } = {}) {
  const bus = createBus();
  const host = createHost(bus, { results: { get_credentials: ['tok-1', 'http://svc.test'] } });
  const requests = [];
  const uploads = [];
  const clock = { now: Date.parse('2026-03-10T10:00:00') };
  const page = openPage('dispatch-standalone.html', {
    url: `http://localhost/dispatch-standalone.html${query !== undefined ? query : `?ctx=${encodeURIComponent(JSON.stringify(ctx))}`}`,
    host,
    storage: { lang: 'zh-CN', user_info: JSON.stringify({ user_id: 1 }) },
    before(win) {
      win.console.warn = () => {};
      win.Date.now = () => clock.now;
      if (speech) win.webkitSpeechRecognition = speech;
      // Files stand in by their size; the form keeps what was appended.
      win.FormData = class { constructor() { this.parts = []; } append(...a) { this.parts.push(a); } };
      win.fetch = async (url, opts = {}) => {
        const u = new URL(url);
        const key = `${opts.method || 'GET'} ${u.pathname}`;
        if (key === 'POST /api/dispatch/attachments') {
          return new Promise((resolve, reject) => {
            const up = { opts, ok: (body) => resolve({ ok: true, status: 200, json: async () => body }) };
            opts.signal.addEventListener('abort', () => { up.aborted = true; reject(new Error('aborted')); });
            uploads.push(up);
          });
        }
        const body = opts.body ? JSON.parse(opts.body) : null;
        requests.push({ key, body, auth: (opts.headers || {}).Authorization });
        const route = answers[key];
        const list = Array.isArray(route) && Array.isArray(route[0]) ? route : null;
        let [status, answer] = [200, {}];
        if (key === 'GET /api/teams/A/members') answer = { items: MEMBERS };
        else if (key === 'GET /api/notes') answer = { items: [{ id: 'n1', title: '周报' }] };
        if (list) [status, answer] = list.shift(); else if (route) [status, answer] = route;
        return { ok: status < 300, status, json: async () => answer };
      };
    },
  });
  const { win, doc } = page;
  const picks = [];
  win.WheelDatePicker = { open: (o) => picks.push(['date', o]) };
  win.WheelTimePicker = { open: (o) => picks.push(['time', o]) };
  const $ = (id) => doc.getElementById(id);
  const toast = () => ($('dp-toast').hidden ? '' : $('dp-toast').textContent);
  const check = (...ids) => {
    for (const id of ids) {
      const box = doc.querySelector(`#dp-rcp-list input[value="${id}"]`);
      box.checked = true;
      box.dispatchEvent(new win.Event('change'));
    }
  };
  const type = (id, text) => { $(id).value = text; $(id).dispatchEvent(new win.Event('input')); };
  const sent = (key) => requests.filter((r) => r.key === key);
  return Object.assign(page, { host, bus, requests, uploads, picks, clock, $, toast, check, type, sent, P: win.DispatchPage });
}
const started = async (opts) => { const p = dispatchPage(opts); await flush(20); return p; };

test('the primary button follows its table, first match', () => {
  const p = dispatchPage();
  const M = p.win.DispatchModel;
  const cases = [
    [{ uploading: true, submitting: true, description: 'x', recipients: 1 }, false, '附件上传中…'],
    [{ submitting: true }, false, '派发中…'],
    [{ mode: 'manual', submitting: true }, false, '派单中…'],
    [{ description: '  ', recipients: 0 }, false, '请填任务并勾选接收人'],
    [{ recipients: 2 }, false, '请填写任务内容'],
    [{ mode: 'manual', description: 'x' }, false, '请填标题并勾选接收人'],
    [{ mode: 'manual', recipients: 1 }, false, '请填写标题'],
    [{ description: 'x' }, false, '请勾选接收人'],
    [{ description: 'x', recipients: 2 }, true, '派发给 2 人'],
    [{ description: 'x', recipients: 2, attachments: 1 }, true, '派发给 2 人(带 1 个附件)'],
    [{ mode: 'manual', title: 't', recipients: 3 }, true, '派单给 3 人'],
    [{ mode: 'manual', title: 't', recipients: 1, attachments: 2 }, true, '派单给 1 人(带 2 个附件)'],
  ];
  for (const [s, enabled, text] of cases) {
    const [on, key, vars] = M.primaryButton(Object.assign({ mode: 'ai', recipients: 0, attachments: 0 }, s));
    assert.deepEqual([on, p.win.I18n.t(key, vars)], [enabled, text], JSON.stringify(s));
  }
});

test('default due, context sources and the insertion limit', () => {
  const p = dispatchPage();
  const M = p.win.DispatchModel;
  for (const [at, want] of [['2026-03-10T07:59', ['2026-03-10', '09:00']], ['2026-03-10T17:00', ['2026-03-11', '09:00']],
    ['2026-03-10T16:10', ['2026-03-10', '18:00']], ['2026-03-10T14:35', ['2026-03-10', '16:00']],
    ['2026-03-31T18:30', ['2026-04-01', '09:00']]]) {
    const due = M.defaultDue(new Date(at));
    assert.deepEqual([due.date, due.time], want, at);
  }
  const hundred = 'x'.repeat(100);
  assert.equal(M.insertionFits(hundred, '', 'y'.repeat(20), 120), true);
  assert.equal(M.insertionFits(hundred, '', 'y'.repeat(21), 120), false);
  assert.equal(M.insertionFits(hundred, 'x'.repeat(10), 'y'.repeat(30), 120), true, 'a replaced selection is counted');
  assert.equal(M.insertionFits('😀'.repeat(119), '', '字', 120), true, 'characters, not UTF-16 units');

  // The global wins and is written back; else sessionStorage; else the query.
  const win = p.win;
  win.sessionStorage.clear();
  win.__DISPATCH_CTX__ = { teamId: 'G' };
  assert.equal(M.readContext(win).teamId, 'G');
  assert.equal(JSON.parse(win.sessionStorage.getItem('__DISPATCH_CTX__')).teamId, 'G');
  delete win.__DISPATCH_CTX__;
  assert.equal(M.readContext(win).teamId, 'G', 'sessionStorage');
  win.sessionStorage.clear();
  assert.equal(M.readContext(win).teamId, 'A', 'the ctx query');
  assert.equal(JSON.parse(win.sessionStorage.getItem('__DISPATCH_CTX__')).teamId, 'A');
});

test('start-up: title, theme, recipients without the user, and no team id', async () => {
  const p = await started();
  assert.equal(p.$('dp-title').textContent, '派任务 · Alpha');
  assert.ok(p.doc.documentElement.classList.contains('theme-light') && p.doc.body.classList.contains('theme-light'));
  const names = [...p.doc.querySelectorAll('.dp-rcp-name')].map((n) => n.textContent);
  assert.deepEqual(names, ['Bob', 'carol']);
  assert.deepEqual([...p.doc.querySelectorAll('.dp-rcp-line')].map((n) => n.textContent), ['bob@x.test', '@carol']);
  assert.equal(p.sent('GET /api/teams/A/members')[0].auth, 'Bearer tok-1');
  assert.equal(p.$('dp-summary').textContent, '尚未选择');
  p.check(2);
  assert.equal(p.$('dp-summary').innerHTML, '已选择 <b>1</b> 位接收人');
  assert.equal(p.$('dp-rcp-count').textContent, '已选择 1 人');

  // A language change: the header and the note picker follow.
  await new Promise((r) => setTimeout(r, 0));
  const t = (k, v) => p.win.I18n.t(k, v);
  p.win.I18n.set('en-US');
  assert.equal(p.$('dp-title').textContent, t('dispatch.title', { team: 'Alpha' }));
  assert.notEqual(p.$('dp-title').textContent, '派任务 · Alpha');
  const picker = p.$('dp-note');
  assert.equal(picker.querySelector('.np-perm-label').textContent, t('team.note.perm_label'));
  assert.equal(picker.querySelector('.np-select').options[0].textContent, t('team.note.dispatch_empty'));
  assert.equal(picker.querySelector('.np-select').getAttribute('data-quon-select-search'), t('team.note.search'));
  p.win.I18n.set('zh-CN');

  const none = await started({ query: '' });
  assert.equal(none.$('dp-rcp-list').textContent, '缺少团队信息,无法加载成员');
  assert.equal(none.sent('GET /api/teams//members').length, 0);
});

test('a paste past 120 characters inserts nothing; attachments on the page block sending while they upload', async () => {
  const p = await started();
  const desc = p.$('dp-desc');
  desc.value = 'x'.repeat(100);
  const paste = new p.win.InputEvent('beforeinput', { inputType: 'insertFromPaste', data: 'y'.repeat(21), cancelable: true });
  desc.dispatchEvent(paste);
  assert.equal(paste.defaultPrevented, true);
  assert.equal(p.toast(), '⚠️ 输入已达 120 字上限');
  const del = new p.win.InputEvent('beforeinput', { inputType: 'deleteContentBackward', cancelable: true });
  desc.dispatchEvent(del);
  assert.equal(del.defaultPrevented, false);

  p.type('dp-desc', '明天开会');
  p.check(2);
  const store = p.P.store();
  const file = (name, size, type) => ({ name, size, type });
  assert.equal(store.add(file('a.zip', 10, 'application/zip')), false);
  assert.equal(p.toast(), '不支持的文件类型(仅图片/文档/表格)');
  assert.equal(store.add(file('big.pdf', 10.5 * MIB, 'application/pdf')), false);
  assert.equal(p.toast(), '单个附件不能超过 10MB(10.5 MB)');
  assert.equal(p.uploads.length, 0);
  store.add(file('a.png', 2 * MIB, 'image/png'));
  store.add(file('b.png', MIB, 'image/png'));
  store.add(file('c.txt', 10, 'text/plain'));
  assert.equal(store.add(file('d.png', 10, 'image/png')), false);
  assert.equal(p.toast(), '最多 3 个附件');
  assert.equal(p.$('dp-submit').textContent, '附件上传中…');
  assert.equal(p.$('dp-att-add').disabled, true);
  p.$('dp-submit').click();
  assert.equal(p.toast(), '请等附件上传完');
  assert.equal(p.sent('POST /api/chat/send').length, 0);

  p.uploads[0].ok({ oss_key: 'k-a', signed_url: '/s/a' });
  await flush();
  p.doc.querySelector(`.dp-att-row[data-id="${store.items[1].id}"] .dp-att-del`).click();
  assert.equal(p.uploads[1].aborted, true, 'delete aborts the running upload');
  assert.equal(p.$('dp-submit').textContent, '附件上传中…');
  p.uploads[2].ok({ oss_key: 'k-c' });
  await flush();
  assert.equal(p.$('dp-submit').textContent, '派发给 1 人(带 2 个附件)');
  assert.match(p.$('dp-att-meta').textContent, /^2\/3 · 2\.0 MB \/ 30MB$/);
});

test('smart: a missing time with a date hint asks only the time, then dispatches and empties the form', async () => {
  const p = await started({ answers: { 'POST /api/chat/send': [
    [200, { action_type: 'DISPATCH_ERROR', data: { reason: 'missing_time', title: '联系王总', date_hint: '2026-03-12', suggested_time: '15:00' } }],
    [200, { action_type: 'DISPATCH_PREVIEW', data: { title: '联系王总', start_time: '2026-03-12T15:30:00', remind_before: 10, priority: 2,
      assignees: [{ user_id: 2, name: 'Bob', team_id: 'A' }], chat_msg_id: 'm1' } }],
  ] } });
  p.type('dp-desc', '后天联系王总');
  p.check(2);
  p.P.store().add({ name: 'a.png', size: 10, type: 'image/png' });
  p.uploads[0].ok({ oss_key: 'k-a' });
  await flush();
  p.$('dp-submit').click();
  await flush(10);
  assert.equal(p.sent('POST /api/chat/send')[0].body.message, '后天联系王总');
  assert.deepEqual(p.sent('POST /api/chat/send')[0].body.mentions, [{ user_id: 2, name: 'Bob', team_id: 'A' }]);
  assert.match(p.sent('POST /api/chat/send')[0].body.session_id, /^dispatch-[0-9a-z]{1,8}$/);
  assert.equal(p.$('dp-confirm').hidden, false);
  assert.equal(p.$('dp-cc-due').textContent, '具体时间');

  p.$('dp-cc-confirm').click();
  await flush();
  assert.equal(p.toast(), '先选截止时间');
  assert.equal(p.picks.length, 1);
  assert.deepEqual([p.picks[0][0], p.picks[0][1].value], ['time', '15:00'], 'only the time, from the suggestion');
  p.picks[0][1].onConfirm('15:30');
  assert.equal(p.$('dp-cc-due').textContent, '15:30');
  p.$('dp-cc-confirm').click();
  await flush(20);
  const second = p.sent('POST /api/chat/send')[1].body;
  assert.equal(second.dispatch_start_time, '2026-03-12T15:30:00');
  assert.equal(second.message, '后天联系王总');
  const confirm = p.sent('POST /api/chat/dispatch-confirm')[0].body;
  assert.deepEqual(confirm, { title: '联系王总', description: null, start_time: '2026-03-12T15:30:00', remind_before: 10, priority: 2,
    assignees: [{ user_id: 2, name: 'Bob', team_id: 'A' }], chat_msg_id: 'm1',
    attachments: [{ oss_key: 'k-a', file_name: 'a.png', mime_type: 'image/png', size_bytes: 10, kind: 'image' }],
    dispatch_note_id: null, dispatch_note_permission: null });
  assert.equal(p.toast(), '已派出:联系王总');
  assert.deepEqual(JSON.parse(JSON.stringify(p.bus.emitted.filter((e) => e.name === 'task-dispatched').map((e) => e.payload))), [{ teamId: 'A', title: '联系王总' }]);
  assert.equal(p.$('dp-desc').value, '');
  assert.equal(p.doc.querySelectorAll('#dp-rcp-list input:checked').length, 0);
  assert.equal(p.P.store().items.length, 0);
  assert.equal(p.$('dp-confirm').hidden, true);
});

test('cancel: a missing-time card sends nothing, a preview with recipients sends dispatch-cancel; failures keep the card', async () => {
  const p = await started({ answers: { 'POST /api/chat/send': [
    [200, { action_type: 'DISPATCH_ERROR', data: { reason: 'missing_time', title: 'A' } }],
    [200, { action_type: 'DISPATCH_PREVIEW', data: { title: 'B', assignees: [{ user_id: 3, name: 'carol', team_id: 'A' }], chat_msg_id: 'm2' } }],
    [200, { action_type: 'DISPATCH_ERROR', data: { reason: 'ai_unavailable' } }],
    [200, { action_type: 'CHAT', message: '' }],
  ], 'POST /api/chat/dispatch-confirm': [500, { detail: [{ msg: 'bad' }] }] } });
  p.type('dp-desc', '联系');
  p.check(3);
  p.$('dp-submit').click();
  await flush(10);
  p.$('dp-cc-cancel').click();
  await flush();
  assert.equal(p.sent('POST /api/chat/dispatch-cancel').length, 0);
  assert.equal(p.$('dp-desc').value, '联系', 'the form keeps its content');

  p.$('dp-submit').click();
  await flush(10);
  p.$('dp-cc-confirm').click();
  await flush(10);
  assert.equal(p.toast(), '派出失败:HTTP 500', 'a list-valued detail is no message');
  assert.equal(p.$('dp-confirm').hidden, false);
  assert.equal(p.$('dp-cc-confirm').disabled, false);
  p.$('dp-confirm').dispatchEvent(new p.win.MouseEvent('click', { bubbles: true }));
  await flush();
  assert.deepEqual(p.sent('POST /api/chat/dispatch-cancel').map((r) => r.body),
    [{ assignees: [{ user_id: 3, name: 'carol', team_id: 'A' }], title: 'B', chat_msg_id: 'm2' }]);

  p.$('dp-submit').click();
  await flush(10);
  assert.equal(p.toast(), 'AI 服务暂时不可用,请稍后重试或手动填写');
  p.$('dp-submit').click();
  await flush(10);
  assert.equal(p.toast(), '无法识别为派任务,请检查描述');
});

test('manual: the default due on the first switch, the request, and the reset', async () => {
  const p = await started();
  p.clock.now = Date.parse('2026-03-10T16:10:00');
  const RealDate = p.win.Date;
  p.win.Date = class extends RealDate { constructor(...a) { super(...(a.length ? a : [p.clock.now])); } };
  p.win.Date.now = () => p.clock.now;
  p.doc.querySelector('.dp-seg-btn[data-mode="manual"]').click();
  assert.equal(p.$('dp-due-date').value, '2026/03/10');
  assert.equal(p.$('dp-due-time').value, '18:00');
  assert.equal(p.$('dp-mic').offsetParent === null || p.$('dp-pane-ai').hidden, true);
  p.$('dp-due-time').dispatchEvent(new p.win.KeyboardEvent('keydown', { key: ' ', bubbles: true }));
  assert.equal(p.picks[0][0], 'time');
  p.picks[0][1].onConfirm('19:15');
  p.type('dp-title-input', '订会议室');
  p.$('dp-notes').value = '  三楼  ';
  p.check(2, 3);
  assert.equal(p.$('dp-submit').textContent, '派单给 2 人');
  p.$('dp-submit').click();
  await flush(10);
  const body = p.sent('POST /api/chat/dispatch-confirm')[0].body;
  assert.deepEqual([body.title, body.description, body.start_time, body.remind_before, body.priority, body.chat_msg_id],
    ['订会议室', '三楼', '2026-03-10T19:15:00', 10, 1, null]);
  assert.equal(body.assignees.length, 2);
  assert.equal(p.$('dp-title-input').value, '');
  assert.equal(p.$('dp-due-time').value, '18:00', 'the default due again');
  assert.equal(p.doc.querySelectorAll('#dp-rcp-list input:checked').length, 0);
});

test('voice: disabled without recognition; with it, a hold fills the description', async () => {
  const plain = await started();
  assert.equal(plain.$('dp-mic').disabled, true);
  plain.check(2);
  plain.$('dp-mic').dispatchEvent(new plain.win.MouseEvent('mousedown', { bubbles: true }));
  assert.equal(plain.$('dp-voice').hidden, true);
  assert.equal(plain.toast(), '');

  const made = [];
  class FakeRecognition {
    constructor() { made.push(this); this.started = 0; }
    start() { this.started++; }
    stop() { this.onend(); }
    abort() { this.aborted = true; }
  }
  const p = await started({ speech: FakeRecognition });
  const mic = p.$('dp-mic');
  assert.equal(mic.disabled, false);
  mic.dispatchEvent(new p.win.MouseEvent('mousedown', { bubbles: true }));
  assert.equal(p.toast(), '先勾选至少一位成员再说话');
  assert.equal(made.length, 0);
  p.check(2);
  mic.dispatchEvent(new p.win.MouseEvent('mousedown', { bubbles: true }));
  assert.equal(p.$('dp-voice').hidden, false);
  assert.equal(made[0].lang, 'zh-CN');
  assert.equal(made[0].interimResults, true);
  made[0].onresult({ results: [Object.assign([{ transcript: '明天三点' }], { isFinal: true }), Object.assign([{ transcript: '开会' }], { isFinal: false })] });
  assert.equal(p.$('dp-voice-text').textContent, '明天三点开会');
  p.clock.now += 600;
  p.doc.dispatchEvent(new p.win.MouseEvent('mouseup', { bubbles: true }));
  assert.equal(p.$('dp-desc').value, '明天三点');
  assert.equal(p.toast(), '✓ 已填入任务描述');
  assert.equal(p.$('dp-voice').hidden, true);

  mic.dispatchEvent(new p.win.MouseEvent('mousedown', { bubbles: true }));
  p.clock.now += 100;
  p.doc.dispatchEvent(new p.win.MouseEvent('mouseup', { bubbles: true }));
  assert.equal(made[1].aborted, true);
  assert.equal(p.toast(), '说得太短啦');
  mic.dispatchEvent(new p.win.MouseEvent('mousedown', { bubbles: true }));
  made[2].onerror({ error: 'not-allowed' });
  assert.equal(p.toast(), '需要麦克风权限才能用语音输入');
  assert.equal(p.$('dp-voice').hidden, true);
});
