'use strict';
// The 3D workbench on the real program, the fake service and the software
// renderer: the team page's 3D button opens the launcher, whose bar follows
// the hidden workbench's stages until the swap after its first frame; only
// the workbench has WebGL, in storage of its own; a second launch re-targets
// it; a team without members shows its error view; a close and an immediate
// reopen waits for the old window to go.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { test, before, after } = require('node:test');
const { useProgram, channelCalls, openPage, until } = require('./fixture.js');
const { checkViews } = require('./layout.js');
const { startFakeService } = require('../../dev/local-service/server.js');
const { fillTeams3d } = require('../../dev/local-service/team-3d-data.js');

const ctx = useProgram();
let service;
before(async () => { service = await startFakeService({ host: '127.0.0.6' }); });
after(async () => { if (service) await service.close(); });

const LAUNCHER = 'dispatch-3d-launcher';
const WORKBENCH = 'dispatch-3d-workbench';
const { invoke } = channelCalls(ctx);
const win = async (label) => (await ctx.channel.windows()).find((w) => w.label === label);
const inPage = (label, js, what, timeoutMs = 15000) => until(async () => {
  try { return await ctx.channel.eval(label, js); } catch (_) { return undefined; }
}, { what: what || `script in ${label}`, timeoutMs });
const webgl = (label) => ctx.channel.eval(label, "return !!document.createElement('canvas').getContext('webgl')");
// The page's own state, read at its load (a re-target sets the global in the old page before it navigates).
const ready = (team) => inPage(WORKBENCH, `return (window.Dispatch3dPage && Dispatch3dPage.state.teamId === ${JSON.stringify(team)}
  && document.body.classList.contains('d3-ready') && document.getElementById('d3-error').hidden
  && window.__dispatch3dStats && window.__dispatch3dStats.frames > 2) || undefined`, `workbench ready for ${team}`, 20000);
// Records the launcher's bar from now on (the first stages may come before).
const watchBar = () => inPage(LAUNCHER, `
  const bar = document.getElementById('d3l-bar');
  if (!bar) return undefined;
  window.__seen = [];
  new MutationObserver(() => window.__seen.push(Number(bar.getAttribute('aria-valuenow'))))
    .observe(bar, { attributes: true, attributeFilter: ['aria-valuenow'] });
  return true;`, 'launcher bar');
// What the launcher's bar showed until the launcher closed (read while it lives).
async function followBar() {
  let seen = [];
  await until(async () => {
    try { seen = await ctx.channel.eval(LAUNCHER, 'return window.__seen'); return false; } catch (_) { return !(await win(LAUNCHER)); }
  }, { what: 'launcher closed', timeoutMs: 20000, everyMs: 20 });
  return seen;
}
const rising = (values) => values.every((v, i) => i === 0 || v >= values[i - 1]);

test('the 3D button launches, the bar follows the stages and the first frame swaps the windows', async () => {
  fillTeams3d(service.state);
  service.state.tokens.set('tok-3d', service.state.users[0]);
  await openPage(ctx.channel, 'helper');
  await invoke('helper', 'save_credentials', { token: 'tok-3d', serverUrl: service.url });
  await invoke('helper', 'save_user_info', { userInfo: JSON.stringify({ user_id: service.state.users[0].user_id, username: 'alice' }) });
  await ctx.channel.eval('helper', "localStorage.setItem('team_v2_last_id', '905'); localStorage.setItem('probe_3d', 'team side'); return true");
  assert.equal(await invoke('helper', 'show_team_window'), null);
  await inPage('team', "return (document.getElementById('tp-team-name').textContent.includes('5') && !document.getElementById('tp-dispatch-3d').hidden) || undefined", 'team panel');

  await ctx.channel.eval('team', "document.getElementById('tp-dispatch-3d').click(); return true");
  await until(async () => (await win(LAUNCHER))?.visible, { what: 'launcher shown' });
  await watchBar();
  const bar = await followBar();
  // The 100 comes some 180 ms before the swap closes the launcher; a loaded machine may close it before a read.
  assert.ok(rising(bar) && bar.length > 0, `the bar rose: ${bar}`);
  await ready('905');
  const launcher = await win(LAUNCHER);
  assert.equal(launcher, undefined, 'the launcher closed with the swap');
  const w = await win(WORKBENCH);
  assert.ok(w.visible);
  const stats = await ctx.channel.eval(WORKBENCH, 'return { first: window.__dispatch3dStats.firstFrameMs, failed: Dispatch3dBoot.failed, stages: Dispatch3dBoot.stages }');
  assert.equal(stats.failed, false, `revealed by the first frame, not the watchdog: ${JSON.stringify(stats)}`);
  assert.equal(stats.stages.at(-1).percent, 100, 'the last stage sent is the complete one');

  assert.equal(await webgl(WORKBENCH), true);
  assert.equal(await webgl('team'), false);
  assert.equal(await ctx.channel.eval(WORKBENCH, "return document.querySelector('#d3-stage canvas') !== null"), true);
  const storage = await ctx.channel.eval(WORKBENCH, "return [localStorage.getItem('probe_3d'), localStorage.getItem('user_info'), localStorage.getItem('token'), localStorage.getItem('desktop_widget_opacity_v1')]");
  assert.deepEqual(storage, [null, null, null, '80'], 'only what the initialization script put there');
  const data = path.join(ctx.program.home, 'xdg_data_home');
  assert.ok(fs.readdirSync(data).some((d) => fs.existsSync(path.join(data, d, 'webview2-dispatch-3d'))), 'the data folder');
});

// Views of the workbench over its scene, put up through the page's own state.
const PAGE = 'const P = Dispatch3dPage, S = P.state, $ = (id) => document.getElementById(id);';
const DRAFT = `(missing) => ({ id: 'd1', text: '整理下周发布的验收清单并同步给设计和测试', title: '整理下周发布的验收清单并同步给设计和测试',
  description: '包括回归用例、已知问题、上线检查项和回滚预案', assigneeIds: [S.employees[2].id, S.employees[0].id, S.employees[1].id],
  assigneeNames: [S.employees[2].name, S.employees[0].name, S.employees[1].name], priorityValue: 'high', priorityLabel: '紧急',
  status: '紧急', noteId: 'n1', noteTitle: '发布计划', attachments: [{ id: 'a1' }], chatMsgId: 'm1', dueTime: '2030-01-02T10:30:00',
  due: '1/2 10:30', missingTime: missing, dateHint: missing ? '2030-01-02' : '', timeHint: '', suggestedTime: '', chosen: null })`;
const CHAT = `[{ from: 'boss', text: '整理下周发布的验收清单并同步给设计和测试', time: I18n.t('team.3d.chat.just_now') },
  { from: 'system', kind: 'dispatch-success', text: I18n.t('team.3d.chat.success'),
    meta: I18n.t('team.3d.chat.success_meta', { assignees: '周舟、林晓、Ann', due: '1/2 10:30' }) }]`;

// The workbench keeps a storage of its own, where no language was ever
// chosen: the team page's language travels with the launch.
test('launched from an English team page, the workbench opens in English', async () => {
  await ctx.channel.eval(WORKBENCH, 'window.__before = true; return true').catch(() => null);
  await ctx.channel.eval('team', "I18n.sync('en-US'); return true");
  await ctx.channel.eval('team', "document.getElementById('tp-dispatch-3d').click(); return true");
  await inPage(WORKBENCH, "return !window.__before && window.Dispatch3dPage && Dispatch3dPage.state.teamId === '905' || undefined", 'a new workbench page', 60000);
  const shown = await inPage(WORKBENCH, "return window.I18n ? [I18n.get(), document.documentElement.lang, localStorage.getItem('lang')] : undefined", 'workbench texts');
  assert.deepEqual(shown, ['en-US', 'en-US', 'en-US']);
  await ctx.channel.eval('team', "I18n.sync('zh-CN'); return true");
  await ctx.channel.eval(WORKBENCH, "I18n.sync('zh-CN'); return true");
});

test('every view of the workbench is laid out in both languages and themes', async () => {
  const before = await ctx.channel.eval(WORKBENCH, 'return [I18n.get(), Theme.get()]');
  const problems = await checkViews(ctx.channel, WORKBENCH, [
    { name: 'loading', show: `${PAGE} $('d3-loading').hidden = false;` },
    { name: 'error', show: `${PAGE} $('d3-error').hidden = false;` },
    { name: 'open tasks, paged', show: `${PAGE} P.pick(2, false); $('d3-tab-tasks').click();` },
    { name: 'several members', show: `${PAGE} P.pick(2, false); P.pick(0, true); P.pick(1, true);` },
    { name: 'chat with a confirmation card', show: `${PAGE} P.pick(2, false); S.chats.set(S.employees[2].id, ${CHAT});
      S.draft = (${DRAFT})(false); P.render();` },
    { name: 'missing time', show: `${PAGE} P.pick(2, false); S.draft = (${DRAFT})(true); P.render();` },
    { name: 'date wheel', show: `${PAGE} P.pick(2, false); S.draft = (${DRAFT})(false); P.render(); $('d3-due-pick').click();` },
    { name: 'time wheel', show: `${PAGE} P.pick(2, false); S.draft = (${DRAFT})(true); P.render(); $('d3-due-pick').click();` },
    { name: 'team task panel', show: `${PAGE} P.openTeamPanel();` },
    { name: 'search without a match', show: `${PAGE} $('d3-search').value = 'zzz'; P.onSearch('zzz');` },
    { name: 'hover preview and a toast', show: `${PAGE} Dispatch3dPanel.preview(S, S.employees[2], () => {});
      Dispatch3dPanel.placePreview({ x: 420, y: 300 }); Dispatch3dPanel.toast(I18n.t('team.3d.toast.owner_view', { name: I18n.t('team.3d.office') }));` },
  ], { reset: `{ ${PAGE} WheelDatePicker.close(); WheelTimePicker.close(); S.draft = null; S.chats.clear(); $('d3-search').value = '';
    if (S.search) P.onSearch(''); S.panelOpen = false; S.panelMode = 'member'; S.tab = 'chat'; S.teamFilter = 'all';
    Dispatch3dPanel.hidePreview(); $('d3-toast').hidden = true; $('d3-error').hidden = true; $('d3-loading').hidden = true;
    P.render(); }` });
  // The language is kept in the workbench's storage: the next loads read it.
  await ctx.channel.eval(WORKBENCH, `I18n.sync(${JSON.stringify(before[0])}); Theme.apply(${JSON.stringify(before[1])}); return null;`);
  assert.deepEqual(problems, []);
});

test('closing the workbench and opening again at once waits for the old window to go', async () => {
  // The page's own close is the title bar's close request (its only page so far may close itself).
  const before = await ctx.channel.eval(WORKBENCH, 'return location.href');
  await ctx.channel.eval(WORKBENCH, 'setTimeout(() => window.close(), 0); return true');
  await invoke('team', 'open_dispatch_3d_workbench', { teamId: '901', teamName: '1 人团队' });
  await ready('901');
  assert.ok(before.includes('905'));
  assert.equal(await ctx.channel.eval(LAUNCHER, 'return 1').catch(() => 'gone'), 'gone');
});

test('the launcher has no WebGL and its bar rises; a second launch re-targets the shown workbench', async () => {
  await invoke('team', 'open_dispatch_3d_workbench', { teamId: '913', teamName: '13 人团队', theme: 'dark' });
  await until(async () => (await win(LAUNCHER))?.visible, { what: 'second launcher' });
  assert.equal(await webgl(LAUNCHER), false);
  await watchBar();
  const bar = await followBar();
  assert.ok(rising(bar) && bar.length > 0, `the bar rose again: ${bar}`);
  await ready('913');
  assert.equal(await ctx.channel.eval(WORKBENCH, 'return Dispatch3dBoot.stages.at(-1).percent'), 100);
  const ctxAfter = await ctx.channel.eval(WORKBENCH, "return [JSON.parse(sessionStorage.getItem('__DISPATCH_3D_CTX__')).teamId, location.search.includes('913'), Dispatch3dPage.state.employees.length]");
  assert.deepEqual(ctxAfter, ['913', true, 13], 'after the reload the page holds the new team');
});

test('a team without members is revealed with its error view', async () => {
  await invoke('team', 'open_dispatch_3d_workbench', { teamId: '900', teamName: '空团队' });
  await inPage(WORKBENCH, "return (Dispatch3dPage.state.teamId === '900' && !document.getElementById('d3-error').hidden) || undefined", 'error view');
  await until(async () => (await win(WORKBENCH))?.visible && !(await win(LAUNCHER)), { what: 'revealed' });
  assert.equal(await ctx.channel.eval(WORKBENCH, "return document.getElementById('d3-error-detail').textContent"),
    '团队还没有可派单员工，请先邀请成员后再打开 3D 工作台。');
});

test('the launcher left with its failure is laid out in both languages and themes', async () => {
  // A context without a team fails the prepare step: the launcher stays open with the reason.
  await invoke('team', 'open_dispatch_3d_workbench', { teamId: '', teamName: '' });
  await inPage(LAUNCHER, "return document.getElementById('d3l-bar').classList.contains('stopped') || undefined", 'launcher failure');
  assert.match(await ctx.channel.eval(LAUNCHER, "return document.getElementById('d3l-detail').textContent"), /^3D 工作台启动失败：.*teamId/);
  const problems = await checkViews(ctx.channel, LAUNCHER, [{ name: 'failure', show: '' }]);
  // The launcher shares the language with the program's other windows.
  await ctx.channel.eval(LAUNCHER, "I18n.sync('zh-CN'); return null;");
  assert.deepEqual(problems, []);
});

// A busy machine holds the page while it loads: the watchdog counts the
// page's own time, so a workbench held past 12 s still draws and is revealed
// by its first frame, not shown as failed.
test('a workbench held for 13 s while it loads is revealed by its first frame', async () => {
  await ctx.channel.eval(WORKBENCH, 'window.__before = true; return true').catch(() => null);
  await invoke('team', 'open_dispatch_3d_workbench', { teamId: '913', teamName: '13 人团队' });
  const at = await until(async () => {
    try {
      return await ctx.channel.eval(WORKBENCH, `return (!window.__before && window.Dispatch3dBoot && !Dispatch3dBoot.settled
        && Dispatch3dPage.state.teamId === '913') ? Dispatch3dBoot.elapsed() : undefined`);
    } catch (_) { return undefined; }
  }, { what: 'a loading workbench', timeoutMs: 30000, everyMs: 10 });
  const windows = await ctx.channel.windows();
  const pid = windows.find((w) => w.label === WORKBENCH).web_process;
  assert.ok(pid > 0 && pid !== windows.find((w) => w.label === 'team').web_process, 'a web process of its own');
  process.kill(pid, 'SIGSTOP');
  try { await new Promise((r) => setTimeout(r, 13000)); } finally { process.kill(pid, 'SIGCONT'); }
  await ready('913');
  const stats = await ctx.channel.eval(WORKBENCH, 'return { first: window.__dispatch3dStats.firstFrameMs, failed: Dispatch3dBoot.failed }');
  assert.equal(stats.failed, false);
  assert.ok(stats.first > at + 13000, `held before its first frame: ${JSON.stringify(stats)}, held at ${at} ms`);
});
