'use strict';
// The team window on the real program and the fake service: its list, a row
// opening the task detail beside the day widget and re-targeting it, the
// dispatch window re-targeted to another team after its reload, a pushed
// event refreshing the list, and sign-out closing all three windows.
const assert = require('node:assert/strict');
const { test, before, after } = require('node:test');
const { useProgram, channelCalls, openPage, until } = require('./fixture.js');
const { checkViews } = require('./layout.js');
const { startFakeService } = require('../../dev/local-service/server.js');

const ctx = useProgram();
let service;
before(async () => { service = await startFakeService({ host: '127.0.0.5' }); });
after(async () => { if (service) await service.close(); });

const NO_ACTIVATE = 0x08000000;
const { invoke } = channelCalls(ctx);
const win = async (label) => (await ctx.channel.windows()).find((w) => w.label === label);
const inPage = (label, js, what, timeoutMs = 10000) => until(async () => {
  try { return await ctx.channel.eval(label, js); } catch (_) { return undefined; }
}, { what: what || `script in ${label}`, timeoutMs });
const rows = () => ctx.channel.eval('team', "return [...document.querySelectorAll('#tp-list .tp-row')].map((r) => r.dataset.taskId)");

function fillTeams() {
  const alice = service.state.users[0];
  const owner = { user_id: alice.user_id, nickname: alice.nickname, username: alice.username, role: 'owner' };
  const bob = { user_id: 2, nickname: 'Bob', username: 'bob', role: 'member' };
  const task = (id, title, minutesAgo) => ({ id, title, status: 'pending', created_by_id: alice.user_id,
    created_at: new Date(Date.now() - minutesAgo * 60000).toISOString(), assignment_state: 'accepted',
    assignments: [{ id: id * 10 + 1, assignee_id: 2, assignment_state: 'accepted', status: 'pending' }] });
  const teams = service.state.teamModel.teams;
  teams.set(11, { id: 11, name: 'Alpha', code: '12345678', members: [owner, bob], unread: [],
    tasks: [task(31, '写周报', 5), task(32, '整理合同', 10)] });
  teams.set(12, { id: 12, name: 'Beta', code: '87654321', members: [owner, bob], unread: [], tasks: [task(39, '排班', 1)] });
  return task;
}

test('the team window lists the team; rows open and re-target the detail beside the day widget', async () => {
  const task = fillTeams();
  service.state.tokens.set('tok-team', service.state.users[0]);
  await openPage(ctx.channel, 'helper');
  await invoke('helper', 'save_credentials', { token: 'tok-team', serverUrl: service.url });
  await invoke('helper', 'save_user_info', { userInfo: JSON.stringify({ user_id: 1, username: 'alice' }) });
  await ctx.channel.eval('helper', "localStorage.setItem('team_v2_last_id', '11'); return true");
  // The day page signs in again with the session, and its socket carries the pushes.
  await until(async () => !!(await win('desktop-day')), { what: 'day widget', timeoutMs: 15000 });
  await inPage('desktop-day', "return typeof DesktopDay === 'object' || undefined", 'day page', 15000);
  await ctx.channel.eval('desktop-day', 'location.reload(); return true');
  await inPage('desktop-day', "return (typeof DesktopDay === 'object' && DesktopDay.ws && DesktopDay.ws.readyState === 1) || undefined",
    'day socket', 15000);

  assert.equal(await invoke('helper', 'show_team_window'), null);
  await inPage('team', "return document.querySelectorAll('#tp-list .tp-row').length === 2 || undefined", 'team rows', 15000);
  assert.deepEqual(await rows(), ['31', '32']);
  assert.equal(await ctx.channel.eval('team', "return document.getElementById('tp-team-name').textContent"), 'Alpha');

  await until(async () => (await win('desktop-day')).visible, { what: 'day widget shown', timeoutMs: 15000 });

  await ctx.channel.eval('team', "document.querySelector('.tp-row[data-task-id=\"31\"]').click(); return true");
  await until(async () => { const w = await win('team-task-detail'); return w && w.visible; }, { what: 'detail window' });
  const day = await win('desktop-day');
  const detail = await win('team-task-detail');
  assert.equal(detail.x + detail.width, day.x, 'flush against the day widget');
  assert.equal(detail.y, day.y, 'top-aligned');
  assert.match(detail.url, /team-task-detail\.html\?theme=[^&]+&team=11&task=31$/);
  const desk = (await ctx.channel.desktop()).find((w) => w.label === 'team-task-detail');
  assert.ok(desk.props.includes('QuonDeskWidget'));
  assert.ok(desk.ex_style & NO_ACTIVATE, 'non-activating');

  await ctx.channel.eval('team', "document.querySelector('.tp-row[data-task-id=\"32\"]').click(); return true");
  await inPage('team', "return document.querySelector('.tp-row.selected').dataset.taskId === '32' || undefined", 'second row');
  await new Promise((r) => setTimeout(r, 300));
  const again = (await ctx.channel.desktop()).find((w) => w.label === 'team-task-detail');
  assert.equal(again.handle, desk.handle, 're-targeted, not rebuilt');
  assert.equal((await win('team-task-detail')).url, detail.url, 'the address stays; the page gets a navigate event');

  // A pushed assignment reaches the day page's socket; its event refreshes the list.
  service.state.teamModel.teams.get(11).tasks.push(task(33, '订会议室', 1));
  await until(async () => {
    service.push('task.assigned', { todo_id: 33, team_id: 11, recipient_user_id: 1 });
    return (await rows()).length === 3;
  }, { what: 'list after the push', timeoutMs: 15000, everyMs: 1000 });
});

test('every view of the team panel is laid out in both languages and themes', async () => {
  const settle = 'await new Promise((r) => setTimeout(r, 120))';
  const problems = await checkViews(ctx.channel, 'team', [
    { name: 'task list', show: `TeamPanelV2.render(); ${settle}` },
    { name: 'new events', show: `{ const s = TeamPanelV2.state(); s.unread = [{ id: 'u1', title: '整理合同和报价单', action: 'complete',
      responder_name: 'Bob', action_at: new Date().toISOString(), start_time: new Date(Date.now() + 3600e3).toISOString() }];
      s.bar.dismissed = false; s.bar.expanded = true; TeamPanelV2.render(); } ${settle}` },
    { name: 'inbox', show: `await TeamInbox.open(); ${settle}` },
    { name: 'invite', show: `TeamManage.openInvite(); ${settle}` },
    { name: 'join', show: `TeamManage.openJoin(); ${settle}` },
    { name: 'no match', show: `{ const i = document.getElementById('tp-search'); i.value = 'zzz'; i.dispatchEvent(new Event('input')); } ${settle}` },
  ], { palettes: 'all', reset: `{ TeamManage.closeModal(); TeamEmbed.closeOverlays(false); const i = document.getElementById('tp-search'); i.value = '';
    i.dispatchEvent(new Event('input')); const s = TeamPanelV2.state(); s.unread = []; s.bar.expanded = false; TeamPanelV2.render(); }` });
  assert.deepEqual(problems, []);
});

test('the dispatch button opens the dispatch window, and re-targeted to another team it shows that team after its reload', async () => {
  await ctx.channel.eval('team', "document.getElementById('tp-dispatch').click(); return true");
  await until(async () => !!(await win('dispatch')), { what: 'dispatch window' });
  const first = await inPage('dispatch', "return window.__DISPATCH_CTX__ ? JSON.stringify(window.__DISPATCH_CTX__) : undefined", 'dispatch context');
  assert.deepEqual([JSON.parse(first).teamId, JSON.parse(first).teamName], ['11', 'Alpha']);

  await ctx.channel.eval('dispatch', 'window.__firstLoad = 1; return true');
  assert.equal(await invoke('helper', 'open_dispatch_window', { teamId: '12', teamName: 'Beta "β"\n二队', theme: 'light' }), null);
  await inPage('dispatch', 'return window.__firstLoad === undefined || undefined', 'dispatch reload');
  const seen = await inPage('dispatch', "return window.__DISPATCH_CTX__ ? [JSON.stringify(window.__DISPATCH_CTX__), sessionStorage.getItem('__DISPATCH_CTX__')] : undefined",
    'new context');
  const want = { teamId: '12', teamName: 'Beta "β"\n二队', theme: 'light' };
  assert.deepEqual(seen.map((s) => JSON.parse(s)), [want, want], 'the new team, not the first context again');
  const w = await win('dispatch');
  assert.match(w.url, /dispatch-standalone\.html\?theme=light&ctx=/);
  assert.equal((await ctx.channel.windows()).filter((x) => x.label === 'dispatch').length, 1);
});

test('sign-out closes the team, dispatch and detail windows', async () => {
  for (const label of ['team', 'dispatch', 'team-task-detail']) assert.ok(await win(label), label);
  await invoke('helper', 'on_logout');
  await until(async () => {
    const labels = (await ctx.channel.windows()).map((x) => x.label);
    return !['team', 'dispatch', 'team-task-detail'].some((l) => labels.includes(l));
  }, { what: 'windows closed', timeoutMs: 10000 });
});
