'use strict';
// The pin card, the today-focus dashboard and the month page in the real
// program against the fake service: the card at home with its model flags,
// a feed from a helper window, the native menu read and chosen; a fixture
// dashboard of two pages whose row click fails and goes on; a fixture month
// that quick-adds, drags and shows a pushed day mark.
const assert = require('node:assert/strict');
const { test, before, after } = require('node:test');
const { useProgram, channelCalls, openPage, until } = require('./fixture.js');
const { checkViews } = require('./layout.js');
const { startFakeService } = require('../../dev/local-service/server.js');

const ctx = useProgram();
let service;
before(async () => { service = await startFakeService({ host: '127.0.0.2' }); });
after(async () => { if (service) await service.close(); });

const pad = (n) => String(n).padStart(2, '0');
const ymd = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
const { invoke, labels } = channelCalls(ctx);
const ready = (label, global) => until(async () => {
  try { return await ctx.channel.eval(label, `return document.readyState === 'complete' && typeof ${global} === 'object'`); } catch (_) { return false; }
}, { what: `${label} page`, timeoutMs: 15000 });
const menu = (extra = {}) => ctx.channel.value(Object.assign({ op: 'menu' }, extra));

test('the pin card opens at home, shows a feed and follows its native menu', async () => {
  await openPage(ctx.channel, 'helper');
  assert.equal(await invoke('helper', 'open_pin_card'), null);
  await ready('pin-card', 'PinCard');
  const card = () => ctx.channel.windows().then((ws) => ws.find((w) => w.label === 'pin-card'));
  const home = await card();
  assert.deepEqual([home.x, home.y, home.visible], [770, 16, true], 'centred at the top of the 1920 px screen');
  const model = (await ctx.channel.desktop()).find((w) => w.label === 'pin-card');
  assert.ok(model.ex_style & 0x08000000, 'never activated');
  assert.ok(model.props.includes('QuonDeskWidget'));
  assert.equal(model.topmost, true);

  await ctx.channel.eval('helper', `await __HOST__.event.emit('pin-card-data', { state: 'normal', currentIdx: 0,
    list: [{ id: 1, time: '09:00', title: 'Standup', overdue: true, completed: false }, { id: 2, time: '18:00', title: 'Gym', overdue: false, completed: false }] });
    return true`);
  await until(() => ctx.channel.eval('pin-card', "return document.getElementById('title').textContent === 'Standup'"), { what: 'feed painted' });
  assert.equal(await ctx.channel.eval('pin-card', "return document.getElementById('index').textContent"), '1/2');

  assert.equal(await invoke('pin-card', 'show_pin_card_context_menu'), null);
  const first = await menu();
  assert.equal(first.owner, 'pin-card');
  assert.deepEqual(first.items.map((i) => i.id || '-'), ['pin_card_toggle', 'pin_card_reset_pos', '-', 'pin_card_close']);
  assert.equal(first.items[0].text, '展开');
  await menu({ choose: 'pin_card_toggle' });
  await until(async () => (await card()).height === 240, { what: 'expanded card' });
  assert.equal(await ctx.channel.eval('pin-card', "return document.body.classList.contains('expanded')"), true);
  await invoke('pin-card', 'show_pin_card_context_menu');
  assert.equal((await menu()).items[0].text, '收起');
  await invoke('pin-card', 'set_pin_card_position', { x: 100, y: 300 });
  await menu({ choose: 'pin_card_reset_pos' });
  await until(async () => { const c = await card(); return c.x === 770 && c.y === 16; }, { what: 'card back home' });
  await invoke('pin-card', 'show_pin_card_context_menu');
  await menu({ choose: 'pin_card_close' });
  await until(async () => !(await labels()).includes('pin-card'), { what: 'card closed' });
});

async function signIn() {
  const user = service.state.users[0];
  const login = await (await fetch(`${service.url}/api/auth/login`, { method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ username: user.username, password: user.password }) })).json();
  await invoke('helper', 'save_credentials', { token: login.token, serverUrl: service.url });
  await invoke('helper', 'save_user_info', { userInfo: JSON.stringify({ user_id: user.user_id, username: user.username, nickname: 'Alice' }) });
  return user;
}

test('a fixture dashboard: two pages of nine to-dos; a row click that fails shows the toast and the page goes on', async () => {
  const user = await signIn();
  const today = ymd(new Date());
  for (let i = 0; i < 9; i++) {
    service.state.todos.push({ id: 300 + i, title: `Focus ${i}`, start_time: `${today}T23:${pad(i)}:00`, status: 'pending', created_by_id: user.user_id });
  }
  // The first row is overdue by the service's flag whatever the hour, so
  // every palette's check sees both badges.
  service.state.todos[service.state.todos.length - 1].is_overdue = true;
  assert.equal(await invoke('helper', 'open_today_focus'), null);
  await ready('today-focus', 'Home');
  const home = (js) => ctx.channel.eval('today-focus', js);
  await until(() => home("return document.querySelectorAll('#tfList .tf-row').length === 8"), { what: 'first page', timeoutMs: 15000 });
  assert.equal(await home("return document.getElementById('tfPageText').textContent"), '1 / 2');
  assert.equal(await home("return document.querySelector('.tf-metric[data-kind=\"todo\"] .tf-metric-value').textContent"), '9');
  assert.equal(await home("return document.querySelector('#tfList .tf-row').classList.contains('overdue')"), true);
  assert.deepEqual(await checkViews(ctx.channel, 'today-focus', [{ name: 'first page', show: '' }], { palettes: 'all' }), []);
  await home("document.getElementById('tfNext').click(); return true");
  assert.equal(await home("return document.querySelectorAll('#tfList .tf-row').length"), 1);

  // Whatever the edit popup answers, the page stays: a failure shows the toast.
  await home("window.__fails = []; const orig = window.PageKit.invoke; window.PageKit.invoke = (c, a) => orig(c, a).catch((e) => { window.__fails.push(String(e && e.message || e)); throw e; }); return true");
  await home("document.querySelector('#tfList .tf-row').click(); return true");
  await new Promise((r) => setTimeout(r, 500));
  const fails = await home('return window.__fails');
  if (fails.some((f) => /not found/.test(f))) {
    assert.match(await home('return document.body.textContent'), /打开待办失败/);
  }
  await home("document.querySelector('.tf-metric[data-kind=\"habit\"]').click(); return true");
  assert.equal(await home("return document.querySelector('.tf-metric.active').dataset.kind"), 'habit');
  assert.equal(await invoke('helper', 'close_today_focus_window'), null);
  await until(async () => !(await labels()).includes('today-focus'), { what: 'dashboard closed' });
});

test('the month page draws a fixture month, quick-adds, drags and shows a pushed day mark', async () => {
  const user = service.state.users[0];
  const now = new Date();
  const first = new Date(now.getFullYear(), now.getMonth(), 1);
  const d10 = ymd(new Date(first.getFullYear(), first.getMonth(), 10));
  const d11 = ymd(new Date(first.getFullYear(), first.getMonth(), 11));
  service.state.todos.push({ id: 400, title: 'Month item', start_time: `${d10}T09:30:00`, end_time: `${d10}T10:30:00`, status: 'pending', created_by_id: user.user_id });
  if (!(await labels()).includes('desktop-month')) await ctx.channel.open('desktop-month', 'desktop-month.html', { width: 680, height: 700 });
  await ready('desktop-month', 'DesktopMonth');
  const month = (js) => ctx.channel.eval('desktop-month', js);
  await until(() => month(`return !!document.querySelector('.mc-cell[data-date="${d10}"] .mc-todo[data-id="400"]')`), { what: 'fixture month', timeoutMs: 15000 });
  assert.deepEqual(await checkViews(ctx.channel, 'desktop-month', [{ name: 'month', show: '' }], { palettes: 'all' }), []);
  await month("I18n.sync('zh-CN'); Theme.apply('dark'); return true");

  await month(`const f = DesktopMonth.openQuickAdd('${d11}'); f.querySelector('.mq-title').value = 'Quick one';
    f.dispatchEvent(new Event('submit', { cancelable: true })); return true`);
  await until(() => service.state.todos.some((t) => t.title === 'Quick one'), { what: 'quick-add POST' });
  const created = service.state.todos.find((t) => t.title === 'Quick one');
  assert.equal(created.start_time.slice(0, 10), d11);
  assert.equal(created.priority, 0);

  await month(`const el = document.querySelector('.mc-todo[data-id="400"]');
    const target = document.querySelector('.mc-cell[data-date="${d11}"]');
    const a = el.getBoundingClientRect(); const b = target.getBoundingClientRect();
    const ev = (type, x, y, t) => t.dispatchEvent(new PointerEvent(type, { bubbles: true, button: 0, clientX: x, clientY: y }));
    ev('pointerdown', a.left + 5, a.top + 5, el); ev('pointermove', b.left + 10, b.top + 10, window); ev('pointerup', b.left + 10, b.top + 10, window);
    return true`);
  await until(() => service.state.requests.some((r) => r.method === 'PUT' && r.path === '/api/todos/400'), { what: 'drag PUT' });
  const put = service.state.requests.find((r) => r.method === 'PUT' && r.path === '/api/todos/400').body;
  assert.deepEqual([put.start_time, put.end_time], [`${d11}T09:30:00`, `${d11}T10:30:00`]);

  // The day widget's socket may be the one the service holds: wait for the month's own to be open.
  await until(() => month('return !!DesktopMonth.ws && DesktopMonth.ws.readyState === 1'), { what: 'month socket' });
  // Stored first, as the service does: a month reload after the push must find it too.
  service.state.dayMarks[d10] = { date: d10, color: 'purple', label: 'Trip' };
  service.push('day_mark_updated', { date: d10, color: 'purple', label: 'Trip' });
  await until(() => month(`return document.querySelector('.mc-cell[data-date="${d10}"]').classList.contains('mark-purple')`), { what: 'pushed day mark' });
});
