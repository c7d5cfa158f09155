'use strict';
// Anniversary cards, the anniversary window and the habit workbench in the
// real program against the fake service. Virtual clock: the cards' 100 ms
// timer runs only when the test advances it.
const assert = require('node:assert/strict');
const { test, before, after } = require('node:test');
const { useProgram, openPage, until } = require('./fixture.js');
const { startFakeService } = require('../fake-service/server.js');

const ctx = useProgram({ env: { NORLET_TEST_CLOCK: 'virtual' } });
let service;
before(async () => { service = await startFakeService({ host: '127.0.0.5' }); });
after(async () => { if (service) await service.close(); });

const invoke = (label, cmd, args = {}) =>
  ctx.channel.eval(label, `return await __HOST__.core.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)});`);
const inPage = (label, js, what) => until(async () => {
  try { return await ctx.channel.eval(label, js); } catch (_) { return undefined; }
}, { what: what || `script in ${label}` });
const top = async (label) => (await ctx.channel.desktop()).find((w) => w.label === label);

async function signIn() {
  service.state.tokens.set('tok-habits', service.state.users[0]);
  await openPage(ctx.channel, 'caller');
  assert.equal(await invoke('caller', 'save_credentials', { token: 'tok-habits', serverUrl: service.url }), null);
}

test('a card is a desk widget above the desktop and sinks under a covering application', async () => {
  await signIn();
  const data = JSON.stringify({ id: 'c1', title: '生日', template: 'ring', target_date: '2030-05-01', recurrence: 'yearly' });
  assert.equal(await invoke('caller', 'open_anniv_card', { id: 'c1', data, x: -1, y: -1 }), null);
  let w = await top('anniv-card-c1');
  assert.ok(w, 'the card window exists');
  assert.equal(w.visible, true);
  assert.ok(w.props.includes('QuonDeskWidget'));
  assert.ok(w.props.includes('_anniv_oldwp_v1'));
  await inPage('anniv-card-c1', "return document.querySelector('#anniv-stage .ac-ring') ? true : undefined", 'ring drawn');

  const { left: x, top: y } = w.rect;
  const app = (await ctx.channel.foregroundApp([x - 10, y - 10, x + 400, y + 400])).handle;
  await ctx.channel.advanceClock(100);
  w = await until(async () => {
    const c = await top('anniv-card-c1');
    return c && c.topmost === false ? c : undefined;
  }, { what: 'card sunk' });
  const order = (await ctx.channel.desktop()).map((v) => v.handle);
  assert.ok(order.indexOf(app) < order.indexOf(w.handle), 'below the application');
  await ctx.channel.closeApp(app);
  assert.equal(await invoke('caller', 'close_anniv_card', { id: 'c1' }), null);
});

test('the anniversary window ignores a request 6 s old and shows a fresh one', async () => {
  service.state.anniversaries.push({ id: 41, title: '纪念', target_date: '2026-08-01', recurrence: 'none', is_lunar: 0,
    template: 'pass', remind_on_day: 0 });
  const store = (ts) => ctx.channel.eval('caller',
    `localStorage.setItem('anniv_pending_action', JSON.stringify({ action: 'preview', id: 41, ts: ${ts} })); return true;`);
  const now = await ctx.channel.eval('caller', 'return Date.now()');
  await store(now - 6000);
  assert.equal(await invoke('caller', 'open_anniversary_window'), null);
  const heading = () => inPage('anniversary',
    "const h = document.getElementById('anv-heading'); return h && !document.getElementById('anv-panel').hidden ? h.textContent : undefined",
    'anniversary face');
  assert.equal(await heading(), '新增倒数日');
  await ctx.channel.eval('caller', "__HOST__.event.emit('anniv-pending-action', { action: 'preview', id: 41 }); return true;");
  await until(async () => (await heading()) === '纪念日详情', { what: 'preview face' });
});

test('the workbench opens in both modes and a check-in reaches the service and the other windows', async () => {
  service.state.habits.push({ id: 'h1', title: '喝水', icon: '💧', checkin_mode: 'once', target_count: 1, today_done: false });
  await ctx.channel.eval('caller', `window.__seen = [];
    __HOST__.event.listen('habit-state-changed', (e) => window.__seen.push(e.payload)); return true;`);
  assert.equal(await invoke('caller', 'open_habit_workbench', { sourceView: 'desktop-day', theme: 'light' }), null);
  await inPage('habit-workbench', "return document.querySelector('[data-checkin=\"h1\"]') ? true : undefined", 'timeline');
  assert.equal(await invoke('caller', 'open_habit_workbench', { habitId: 'h1', directCheckin: true }), null);
  await inPage('habit-workbench', "return document.getElementById('hw-save') && document.documentElement.hasAttribute('data-direct-checkin') ? true : undefined", 'check-in card');
  await ctx.channel.eval('habit-workbench', "document.getElementById('hw-save').click(); return true;");
  await until(async () => service.state.checkins.length === 1, { what: 'check-in sent' });
  const seen = await until(async () => {
    const s = await ctx.channel.eval('caller', 'return window.__seen');
    return s && s.length ? s : undefined;
  }, { what: 'habit-state-changed heard' });
  assert.deepEqual(seen[0], { habitId: 'h1', source: 'habit-workbench' });
  await until(async () => !(await ctx.channel.windows()).some((w) => w.label === 'habit-workbench'), { what: 'workbench closed' });
});
