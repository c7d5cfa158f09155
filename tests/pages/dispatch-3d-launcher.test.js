'use strict';
// The 3D workbench's launcher and the workbench's boot: the listener before
// prepare, the bar following the stages, failures; the stage order, the
// reveal delay, the watchdog and the error view's ways out.
const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage, createBus, createHost, flush } = require('./helpers');
const { workbench, settle, CTX } = require('./dispatch-3d-fixture');

function launcher(hostOpts, ctx = JSON.stringify(CTX)) {
  const bus = createBus();
  const host = hostOpts === null ? null : createHost(bus, hostOpts);
  const page = openPage('dispatch-3d-launcher.html', {
    url: `http://localhost/dispatch-3d-launcher.html?theme=dark&widgetOpacity=80&ctx=${encodeURIComponent(ctx)}`,
    host: host || undefined,
    storage: { lang: 'zh-CN' },
  });
  return { ...page, bus, host, $: (id) => page.doc.getElementById(id) };
}

test('the launcher listens first, waits two frames, then prepares with its own context', async () => {
  const L = launcher({});
  await flush();
  assert.deepEqual(L.host._listeners.map((l) => l.name).filter((n) => n === 'dispatch-3d-progress'), ['dispatch-3d-progress']);
  assert.equal(L.host.calls.some((c) => c.cmd === 'prepare_dispatch_3d_workbench'), false, 'not before two frames');
  L.clock.tick(16);
  await flush();
  assert.equal(L.host.calls.some((c) => c.cmd === 'prepare_dispatch_3d_workbench'), false);
  L.clock.tick(16);
  await flush();
  const call = L.host.calls.find((c) => c.cmd === 'prepare_dispatch_3d_workbench');
  assert.deepEqual(JSON.parse(JSON.stringify(call.args)), { context: CTX });
  const bar = L.$('d3l-bar');
  assert.ok(bar.classList.contains('indeterminate'));
  assert.equal(L.$('d3l-percent').textContent, '准备中');

  for (const [percent, want] of [[-5, '0'], ['abc', '0'], [42.9, '42']]) {
    L.bus.deliver('dispatch-3d-progress', { percent, stage: '', vars: null });
    assert.equal(bar.getAttribute('aria-valuenow'), want, String(percent));
  }
  // A late report below what is shown (relayed out of order) leaves the bar.
  L.bus.deliver('dispatch-3d-progress', { percent: 18, stage: 'team.3d.loading.layout', vars: { count: 9 } });
  assert.equal(bar.getAttribute('aria-valuenow'), '42');
  assert.equal(bar.classList.contains('indeterminate'), false);
  assert.equal(L.$('d3l-fill').style.width, '42%');
  assert.equal(L.$('d3l-percent').textContent, '42%');
  L.bus.deliver('dispatch-3d-progress', { percent: 78, stage: 'team.3d.loading.layout', vars: { count: 5 } });
  assert.equal(L.$('d3l-detail').textContent, '正在布置 5 个团队工位…');
  L.bus.deliver('dispatch-3d-progress', { percent: 80, stage: 'no.such.key', vars: null });
  assert.equal(L.$('d3l-detail').textContent, '正在布置 5 个团队工位…', 'a stage without a text keeps the detail');
  L.bus.deliver('dispatch-3d-progress', { percent: '140', stage: '', vars: null });
  assert.equal(bar.getAttribute('aria-valuenow'), '100');
});

test('a failed prepare, a bad context or no bridge stops the bar and shows the reason; the launcher stays', async () => {
  const cases = [
    [{ results: { prepare_dispatch_3d_workbench: () => Promise.reject(new Error('3D workbench teamId is missing')) } }, JSON.stringify(CTX),
      '3D 工作台启动失败：3D workbench teamId is missing'],
    [{}, '{not json', /^3D 工作台启动失败：/],
    [null, JSON.stringify(CTX), '3D 工作台启动失败：无法连接程序'],
  ];
  for (const [hostOpts, ctx, want] of cases) {
    const L = launcher(hostOpts, ctx);
    for (let i = 0; i < 3; i += 1) { await flush(); L.clock.tick(16); }
    await flush();
    if (want instanceof RegExp) assert.match(L.$('d3l-detail').textContent, want);
    else assert.equal(L.$('d3l-detail').textContent, want);
    assert.equal(L.$('d3l-percent').textContent, '');
    assert.ok(L.$('d3l-bar').classList.contains('stopped'));
    assert.equal(L.host ? L.host.calls.some((c) => c.cmd === 'close_window') : false, false);
  }
});

const reports = (W) => W.host.calls.filter((c) => c.cmd === 'report_dispatch_3d_progress').map((c) => [c.args.percent, c.args.stage]);

test('boot: stages only rise in their order, and the reveal waits max(180, 420 - elapsed) after the first frame', async () => {
  const members = { items: [{ user_id: 1, role: 'owner' }, { user_id: 2, nickname: 'Ann' }, { user_id: 3, nickname: 'Bo' }] };
  const W = workbench();
  W.holder.fetch = (path) => (path.includes('/members') ? members : { items: [] });
  await settle(W, 400);
  assert.deepEqual(reports(W), [[18, 'team.3d.loading.credentials'], [42, 'team.3d.loading.data'], [60, 'team.3d.loading.renderer'],
    [78, 'team.3d.loading.layout'], [92, 'team.3d.loading.first_frame']]);
  assert.deepEqual(JSON.parse(JSON.stringify(W.host.calls.find((c) => c.args?.stage === 'team.3d.loading.layout').args.vars)), { count: 2 });
  W.win.Dispatch3dBoot.stage(30, 'team.3d.loading.data');
  assert.equal(W.win.Dispatch3dBoot.progress, 92, 'never falls back');
  const before = W.clock.now;
  W.made[0].first();
  const reveal = () => W.host.calls.filter((c) => c.cmd === 'show_dispatch_3d_workbench_loading').length;
  const wait = Math.max(180, 420 - before);
  W.clock.tick(wait - 1);
  await flush();
  assert.equal(reveal(), 0);
  W.clock.tick(1);
  await flush();
  assert.equal(reveal(), 1);
  assert.deepEqual(reports(W).at(-1), [100, 'team.3d.loading.complete']);
  assert.equal(W.$('d3-loading').hidden, true);
  assert.equal(W.$('d3-error').hidden, true);
  W.clock.tick(13000);
  await flush();
  assert.equal(reveal(), 1, 'the watchdog was cleared');
  W.win.dispatchEvent(new W.win.Event('pagehide'));
  assert.equal(W.made[0].disposed, true);
});

test('boot: without a first frame the watchdog shows the error view at 12 s and reveals the window', async () => {
  const W = workbench();
  W.holder.fetch = (path) => (path.includes('/members') ? { items: [{ user_id: 2 }] } : { items: [] });
  await settle(W, 200);
  W.clock.tick(11000);
  await flush();
  assert.equal(W.$('d3-error').hidden, true);
  W.clock.tick(1000);
  await flush();
  assert.equal(W.$('d3-error').hidden, false);
  assert.equal(W.host.calls.filter((c) => c.cmd === 'show_dispatch_3d_workbench_loading').length, 1);
  const n = reports(W).length;
  W.win.Dispatch3dBoot.stage(99, 'team.3d.loading.data');
  assert.equal(reports(W).length, n, 'ignored once settled');
});

// The watchdog measures quiet, not the time since the start: a load that
// keeps moving, or a page held by a busy machine, is still loading; a load
// that waits for what never comes fails 12 s after its last progress.
test('boot: the watchdog waits for a load that moves and fires 12 s after the last progress', async () => {
  const members = (path) => (path.includes('/members') ? { items: [{ user_id: 2 }] } : { items: [] });
  const reveal = (W) => W.host.calls.filter((c) => c.cmd === 'show_dispatch_3d_workbench_loading').length;
  // The scene's module comes at 10 s, the first frame at 14 s.
  const slow = workbench({ scene: 'later' });
  slow.holder.fetch = members;
  await settle(slow, 200);
  assert.deepEqual(reports(slow).at(-1), [42, 'team.3d.loading.data']);
  slow.clock.tick(9800);
  await flush();
  slow.installScene();
  await settle(slow, 200);
  assert.deepEqual(reports(slow).at(-1), [92, 'team.3d.loading.first_frame']);
  // The page held 30 s in one go (its timers not running) counts as one beat.
  slow.holder.held = 30000;
  slow.clock.tick(3800);
  await flush();
  assert.equal(slow.$('d3-error').hidden, true, 'still loading');
  slow.made[0].first();
  await settle(slow, 600);
  assert.equal(reveal(slow), 1);
  assert.deepEqual([slow.win.Dispatch3dBoot.failed, slow.$('d3-error').hidden, slow.doc.body.classList.contains('d3-ready')], [false, true, true]);

  // A module that never comes: the error view 12 s after the data stage.
  const stuck = workbench({ scene: 'later' });
  stuck.holder.fetch = members;
  await settle(stuck, 200);
  stuck.clock.tick(11000);
  await flush();
  assert.equal(stuck.$('d3-error').hidden, true);
  stuck.clock.tick(1500);
  await flush();
  assert.deepEqual([stuck.$('d3-error').hidden, reveal(stuck)], [false, 1]);
});

test('the error view: the classic window for the team, its failure, and no team at all', async () => {
  for (const [ctx, fail, want] of [
    [CTX, false, null], [{ ...CTX, teamName: '' }, true, '传统派单窗口打开失败，请返回团队页面重试。'], [{}, false, '请回到团队页面使用原来的派任务入口。'],
  ]) {
    const W = workbench({ ctx, results: fail ? { open_dispatch_window: () => Promise.reject(new Error('x')) } : {} });
    W.holder.fetch = () => ({ items: [] });
    await settle(W, 200);
    assert.equal(W.$('d3-error').hidden, false, 'no members: the error view');
    W.$('d3-classic').click();
    await flush();
    const call = W.host.calls.find((c) => c.cmd === 'open_dispatch_window');
    if (!ctx.teamId) assert.equal(call, undefined);
    else assert.deepEqual(JSON.parse(JSON.stringify(call.args)), { teamId: 'T1', teamName: ctx.teamName || '我的团队', theme: 'dark' });
    if (want) assert.equal(W.$('d3-error-detail').textContent, want);
  }
});
