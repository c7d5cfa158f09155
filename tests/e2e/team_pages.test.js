'use strict';
// The dispatch page and the task detail page on the real program and the
// fake service, signed in as the team's owner (and as a member of another
// team): requests reach the service, answers reach the pages.
const assert = require('node:assert/strict');
const { test, before, after } = require('node:test');
const { useProgram, channelCalls, openPage, until } = require('./fixture.js');
const { checkViews } = require('./layout.js');
const { startFakeService } = require('../../dev/local-service/server.js');

const ctx = useProgram();
let service;
before(async () => { service = await startFakeService({ host: '127.0.0.6' }); });
after(async () => { if (service) await service.close(); });

const { invoke } = channelCalls(ctx);
const win = async (label) => (await ctx.channel.windows()).find((w) => w.label === label);
const inPage = (label, js, what, timeoutMs = 10000) => until(async () => {
  try { return await ctx.channel.eval(label, js); } catch (_) { return undefined; }
}, { what: what || `script in ${label}`, timeoutMs });
const sent = (path) => service.state.requests.filter((r) => r.method === 'POST' && r.path === path);
const iso = (minutes) => new Date(Date.now() + minutes * 60000).toISOString();

function fillTeams() {
  const alice = service.state.users[0];
  const member = (user_id, nickname, role) => ({ user_id, nickname, username: nickname.toLowerCase(), role });
  const teams = service.state.teamModel.teams;
  teams.set(11, { id: 11, name: 'Alpha', code: '12345678', unread: [],
    members: [member(alice.user_id, alice.nickname, 'owner'), member(2, 'Bob', 'member'), member(3, 'Carol', 'member')],
    tasks: [{ id: 31, team_id: 11, title: '写周报', description: '周五前交', status: 'pending', created_by_id: alice.user_id,
      created_at: iso(-60), start_time: iso(24 * 60), assignment_state: 'accepted',
      assignments: [{ id: 311, assignee_id: 2, assignment_state: 'accepted', status: 'pending', dispatched_at: iso(-60),
        accepted_at: iso(-30) }],
      attachments: [{ kind: 'doc', file_name: '周报模板.docx', size_bytes: 2048, signed_url: '/files/report.docx' }] }] });
  teams.set(13, { id: 13, name: 'Mates', code: '22223333', unread: [],
    members: [member(9, 'Zed', 'owner'), member(alice.user_id, alice.nickname, 'member')],
    tasks: [{ id: 41, team_id: 13, title: '订会议室', status: 'pending', created_by_id: 9, created_at: iso(-20),
      start_time: iso(120), assignment_state: 'pending', assignee_id: alice.user_id }] });
}

test('sign in with a team to own and a team to serve in', async () => {
  fillTeams();
  service.state.tokens.set('tok-pages', service.state.users[0]);
  await openPage(ctx.channel, 'helper');
  await invoke('helper', 'save_credentials', { token: 'tok-pages', serverUrl: service.url });
  await invoke('helper', 'save_user_info', { userInfo: JSON.stringify({ user_id: 1, username: 'alice' }) });
  // A signed-in program holds the user record where the pages read it.
  await ctx.channel.eval('helper', `localStorage.setItem('team_v2_last_id', '11');
    localStorage.setItem('user_info', JSON.stringify({ user_id: 1, username: 'alice' })); return true`);
  assert.equal(await invoke('helper', 'show_team_window'), null);
  await inPage('team', "return document.querySelectorAll('#tp-list .tp-row').length === 1 || undefined", 'team rows', 15000);
  await ctx.channel.eval('team', `window.__dispatched = [];
    PageKit.listen('task-dispatched', (e) => window.__dispatched.push(PageKit.payloadOf(e))); return true`);
});

test('dispatch: a file arrives as multipart, a big one is refused, a smart preview is confirmed, then the manual flow', async () => {
  service.state.chatAnswers.set('明天下午3点联系王总', { action_type: 'DISPATCH_PREVIEW', message: '', data: {
    title: '联系王总', start_time: '2026-12-17T15:00:00', remind_before: 10, priority: 1,
    assignees: [{ user_id: 2, name: 'Bob', team_id: 11 }], chat_msg_id: 71 } });
  assert.equal(await invoke('helper', 'open_dispatch_window', { teamId: '11', teamName: 'Alpha', theme: 'dark' }), null);
  await inPage('dispatch', "return document.querySelectorAll('#dp-rcp-list .dp-rcp').length === 2 || undefined", 'recipients', 15000);
  assert.deepEqual(await ctx.channel.eval('dispatch', `return [document.getElementById('dp-mic').disabled,
    typeof window.SpeechRecognition, typeof window.webkitSpeechRecognition]`), [true, 'undefined', 'undefined']);

  // The chooser's answer stands in through DataTransfer.
  const choose = (make) => ctx.channel.eval('dispatch', `const dt = new DataTransfer(); dt.items.add(${make});
    const input = document.getElementById('dp-att-file'); input.files = dt.files; input.dispatchEvent(new Event('change'));
    return document.getElementById('dp-toast').hidden ? '' : document.getElementById('dp-toast').textContent`);
  assert.equal(await choose("new File(['hello dispatch'], '清单.txt', { type: 'text/plain' })"), '');
  await inPage('dispatch', "return DispatchPage.store().items[0].status === 'done' || undefined", 'upload done');
  const up = service.state.teamModel.uploads[0];
  assert.deepEqual([up.fileName, up.type, up.size, up.kind, up.auth], ['清单.txt', 'text/plain', 14, 'text', 'Bearer tok-pages']);
  assert.equal(await choose("new File([new Uint8Array(10.5 * 1024 * 1024)], 'big.pdf', { type: 'application/pdf' })"),
    '单个附件不能超过 10MB(10.5 MB)');
  assert.equal(service.state.teamModel.uploads.length, 1);

  await ctx.channel.eval('dispatch', `const d = document.getElementById('dp-desc'); d.value = '明天下午3点联系王总';
    d.dispatchEvent(new Event('input')); const b = document.querySelector('#dp-rcp-list input[value="2"]'); b.checked = true;
    b.dispatchEvent(new Event('change')); document.getElementById('dp-submit').click(); return true`);
  await inPage('dispatch', "return !document.getElementById('dp-confirm').hidden || undefined", 'confirmation card');
  await ctx.channel.eval('dispatch', "document.getElementById('dp-cc-confirm').click(); return true");
  await until(() => sent('/api/chat/dispatch-confirm').length === 1, { what: 'dispatch-confirm' });
  const body = sent('/api/chat/dispatch-confirm')[0].body;
  assert.deepEqual([body.title, body.start_time, body.chat_msg_id, body.attachments.map((a) => a.file_name)],
    ['联系王总', '2026-12-17T15:00:00', 71, ['清单.txt']]);
  const seen = await inPage('team', 'return window.__dispatched.length ? window.__dispatched : undefined', 'task-dispatched');
  assert.deepEqual(seen, [{ teamId: '11', title: '联系王总' }]);
  assert.deepEqual(await ctx.channel.eval('dispatch', `return [document.getElementById('dp-desc').value,
    document.querySelectorAll('#dp-rcp-list input:checked').length, DispatchPage.store().items.length]`), ['', 0, 0]);

  await ctx.channel.eval('dispatch', `document.querySelector('.dp-seg-btn[data-mode="manual"]').click();
    const t = document.getElementById('dp-title-input'); t.value = '订会议室'; t.dispatchEvent(new Event('input'));
    const b = document.querySelector('#dp-rcp-list input[value="3"]'); b.checked = true; b.dispatchEvent(new Event('change'));
    document.getElementById('dp-submit').click(); return true`);
  await until(() => sent('/api/chat/dispatch-confirm').length === 2, { what: 'manual dispatch-confirm' });
  const manual = sent('/api/chat/dispatch-confirm')[1].body;
  assert.deepEqual([manual.title, manual.remind_before, manual.priority, manual.assignees.map((a) => a.user_id)],
    ['订会议室', 10, 1, [3]]);
  assert.match(manual.start_time, /^\d{4}-\d{2}-\d{2}T\d{2}:00:00$/);
});

const detail = (js) => ctx.channel.eval('team-task-detail', js);
const detailShows = (title) => inPage('team-task-detail',
  `return (document.querySelector('#td-head .td-title') || {}).textContent === ${JSON.stringify(title)} || undefined`, `detail of ${title}`, 15000);

test('detail as owner: an urge reaches the service and the reload shows it; a download is answered by pick', async () => {
  await ctx.channel.eval('team', "document.querySelector('.tp-row[data-task-id=\"31\"]').click(); return true");
  await detailShows('写周报');
  assert.equal(await detail("return document.getElementById('td-ai').hidden"), false, 'the assistant bar for the owner');
  await detail(`document.querySelector('.td-row[data-assignment-id="311"] .td-actions button:nth-child(2)').click(); return true`);
  await until(() => sent('/api/todos/311/urge').length === 1, { what: 'urge request' });
  await inPage('team-task-detail', 'return TeamTaskDetail.state().task.assignments[0].urge_events ? true : undefined', 'reload after the urge');
  await detail(`document.querySelector('.td-row[data-assignment-id="311"] .td-row-top').click(); return true`);
  const nodes = await detail("return [...document.querySelectorAll('.td-dlg-timeline .td-tl-text')].map((n) => n.textContent)");
  assert.ok(nodes.includes('我催办了 Bob'), nodes.join(' | '));
  await detail("document.querySelector('.td-dlg-timeline .td-modal-x').click(); return true");

  const target = require('node:path').join(ctx.program.home, '周报模板.docx');
  await ctx.channel.pick(target);
  await detail("document.querySelector('.td-att-dl').click(); return true");
  await until(() => require('node:fs').existsSync(target), { what: 'saved attachment' });
  assert.equal(require('node:fs').readFileSync(target, 'utf8'), 'bytes of report.docx');
  const save = (await ctx.channel.picked()).filter((r) => r.kind === 'save').pop();
  assert.equal(save.default_name, '周报模板.docx');
});

test('detail: a navigate without reload, a member rejects and sees the notice, Escape closes', async () => {
  await detail('window.__sameDocument = 1; return true');
  assert.equal(await invoke('helper', 'open_team_task_detail', { teamId: '13', taskId: '41', theme: 'dark' }), null);
  await detailShows('订会议室');
  assert.equal(await detail('return window.__sameDocument'), 1, 're-targeted without a reload');
  assert.equal(await detail("return document.getElementById('td-ai').hidden"), true, 'no assistant for a member');
  await detail("[...document.querySelectorAll('.td-body > .td-actions button')].find((b) => b.textContent === '退回').click(); return true");
  await inPage('team-task-detail', "return document.querySelector('.td-dlg-area') ? true : undefined", 'reject dialog');
  await detail(`const a = document.querySelector('.td-dlg-area'); a.value = '这周排满了'; a.dispatchEvent(new Event('input'));
    a.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', ctrlKey: true, bubbles: true })); return true`);
  await until(() => sent('/api/todos/41/reject').length === 1, { what: 'reject request' });
  assert.deepEqual(sent('/api/todos/41/reject')[0].body, { reason: '这周排满了' });
  await inPage('team-task-detail', "return document.querySelector('.td-panel-title')?.textContent === '你已退回此任务' || undefined",
    'self-rejected notice');

  await detail("document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true })); return true");
  await until(async () => !(await win('team-task-detail')), { what: 'detail closed by Escape' });
});

test('the day widget\'s team tab shows the panel embedded, and its row opens the detail through the borrowed bridge', async () => {
  await until(async () => !!(await win('desktop-day')), { what: 'day widget', timeoutMs: 15000 });
  await inPage('desktop-day', "return typeof DesktopDay === 'object' || undefined", 'day page', 15000);
  const day = (js) => ctx.channel.eval('desktop-day', js);
  await day("DesktopDay.switchTab('team'); return true");
  const frame = "document.getElementById('team-frame').contentWindow";
  // The team's tasks: the one it was given and the two the dispatch page sent (the service keeps a dispatch as a task).
  const ids = service.state.teamModel.teams.get(11).tasks.map((t) => String(t.id)).sort();
  assert.equal(ids.length, 3);
  await inPage('desktop-day', `const w = ${frame}; const rows = w && [...w.document.querySelectorAll('#tp-list .tp-row')];
    return (rows && JSON.stringify(rows.map((r) => r.dataset.taskId).sort()) === ${JSON.stringify(JSON.stringify(ids))}) || undefined`,
    'embedded rows', 15000);
  assert.deepEqual(await day(`const w = ${frame}; return [w.document.documentElement.classList.contains('embedded'),
    w.__HOST__ === window.__HOST__, w.document.getElementById('tp-team-name').textContent]`), [true, true, 'Alpha']);
  await day(`${frame}.document.querySelector('.tp-row[data-task-id="31"]').click(); return true`);
  await detailShows('写周报');
  const detailWin = await win('team-task-detail');
  assert.match(detailWin.url, /team=11&task=31$/);
});

test('every view of the dispatch page is laid out in both languages and themes', async () => {
  const settle = 'await new Promise((r) => setTimeout(r, 120))';
  const problems = await checkViews(ctx.channel, 'dispatch', [
    { name: 'smart form', show: `document.querySelector('.dp-seg-btn[data-mode="ai"]').click(); ${settle}` },
    { name: 'manual form', show: `document.querySelector('.dp-seg-btn[data-mode="manual"]').click(); ${settle}` },
    { name: 'confirmation card', show: `{ const S = DispatchPage.state(); S.draft = { title: '联系王总确认拜访', start_time: '2026-12-17T15:00:00',
      description: '带上合同', assignees: [{ user_id: 2, name: 'Bob' }] };
      DispatchCard.render(document.getElementById('dp-confirm-card'), S.draft, ['Bob'], { onConfirm() {}, onCancel() {}, onRepick() {} });
      document.getElementById('dp-confirm').hidden = false; } ${settle}` },
  ], { palettes: 'all', reset: "document.getElementById('dp-confirm').hidden = true; document.querySelector('.dp-seg-btn[data-mode=\"ai\"]').click()" });
  assert.deepEqual(problems, []);
});

test('every view of the task detail page is laid out in both languages and themes', async () => {
  assert.equal(await invoke('helper', 'open_team_task_detail', { teamId: '11', taskId: '31', theme: 'dark' }), null);
  await inPage('team-task-detail', "return TeamTaskDetail.state().task ? true : undefined", 'detail loaded', 15000);
  const settle = 'await new Promise((r) => setTimeout(r, 120))';
  const problems = await checkViews(ctx.channel, 'team-task-detail', [
    { name: 'owner', show: `TeamTaskDetail.render(); ${settle}` },
    { name: 'withdraw dialog', show: `document.querySelector('.td-row .td-actions .td-btn.danger').click(); ${settle}` },
    { name: 'reassign', show: `document.querySelector('.td-row .td-actions .td-btn').click(); ${settle}` },
    { name: 'capabilities', show: `document.getElementById('td-ai-help').click(); ${settle}` },
    { name: 'error panel', show: `TeamTaskDetail.state().routeTask = ''; await TeamTaskDetail.load(); ${settle}` },
  ], { palettes: 'all', reset: `DetailDialogs.close(); document.querySelectorAll('.td-modal-backdrop').forEach((b) => b.remove());
    const s = TeamTaskDetail.state(); s.busy = false; s.routeTask = '31'; await TeamTaskDetail.load();` });
  assert.deepEqual(problems, []);
});
