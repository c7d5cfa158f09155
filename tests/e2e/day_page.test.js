'use strict';
// The day widget's page in the real web view against the fake service: the
// hand-over to the login window without a session, and with one a fixture day,
// a drag, a pushed change and a replayed reminder.
const assert = require('node:assert/strict');
const { test, before, after } = require('node:test');
const { useProgram, channelCalls, openPage, until } = require('./fixture.js');
const { startFakeService } = require('../../dev/local-service/server.js');

const ctx = useProgram();
let service;
before(async () => { service = await startFakeService({ host: '127.0.0.2' }); });
after(async () => { if (service) await service.close(); });

const pad = (n) => String(n).padStart(2, '0');
const today = () => { const d = new Date(); return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`; };
const { invoke, labels } = channelCalls(ctx);
const day = (js) => ctx.channel.eval('desktop-day', js);
const dayReady = () => until(async () => {
  try { return await day("return document.readyState === 'complete' && typeof DesktopDay === 'object'"); } catch (_) { return false; }
}, { what: 'day page', timeoutMs: 15000 });
const dateGets = () => service.state.requests.filter((r) => r.method === 'GET' && r.path.startsWith('/api/todos/date/')).length;

test('without a session the day page hands over to the login window and reloads on sign-in', async () => {
  await until(async () => (await labels()).includes('desktop-day'), { what: 'day widget', timeoutMs: 15000 });
  await until(async () => (await labels()).includes('login'), { what: 'login window', timeoutMs: 15000 });
  await dayReady();
  assert.equal(await day('return DesktopDay._waitingForLogin === true && DesktopDay.ws === null'), true);
  await day("window.__beforeReload = 1; localStorage.setItem('updater_snooze', '1'); return true");
  await openPage(ctx.channel, 'helper');
  await ctx.channel.eval('helper', "await __HOST__.event.emit('user-logged-in', null); return true");
  await until(async () => { try { return await day('return window.__beforeReload === undefined'); } catch (_) { return false; } },
    { what: 'reload after user-logged-in' });
  await dayReady();
  assert.equal(await day("return localStorage.getItem('updater_snooze')"), null);
});

test('with a session a fixture day renders, a drag saves the snapped time, a push refreshes once, a replayed reminder is claimed', async () => {
  const user = service.state.users[0];
  const t = `${today()}T09:`;
  service.state.todos.push(...[0, 10, 20, 30, 40].map((m, i) => ({ id: 100 + i, title: `Item ${i}`, start_time: `${t}${pad(m)}:00`,
    status: 'pending', created_by_id: user.user_id })));
  service.state.todos.push({ id: 200, title: 'Undated', status: 'pending', created_by_id: user.user_id });
  service.state.pending.push({ id: 77, event: 'reminder_triggered', created_at: new Date().toISOString(),
    data: { reminder: { id: 501, remind_time: `${t}00:00` }, todo: { id: 100, title: 'Item 0', start_time: `${t}00:00` } } });
  const login = await (await fetch(`${service.url}/api/auth/login`, { method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ username: user.username, password: user.password }) })).json();
  await invoke('helper', 'save_credentials', { token: login.token, serverUrl: service.url });
  await invoke('helper', 'save_user_info', { userInfo: JSON.stringify({ user_id: user.user_id, username: user.username }) });
  await day("localStorage.removeItem('user_info'); location.reload(); return true");
  await dayReady();
  // The fixture day whole: its three shown items and its hour's overflow chip
  // (under load the chip was once not there yet when the items were).
  await until(() => day("return document.querySelectorAll('#timeline .todo-item').length === 3 && !!document.querySelector('.overflow-chip')"),
    { what: 'fixture day', timeoutMs: 15000 });
  assert.equal(await day("return document.querySelector('.overflow-chip').textContent"), '+2 条');
  await until(() => day("return JSON.parse(localStorage.getItem('user_info') || '{}').user_id === " + JSON.stringify(user.user_id)),
    { what: 'user info stored' });

  // The replayed reminder was claimed for this device, shown and marked displayed; the page goes on either way.
  await until(() => service.state.claims.some((c) => c.id === '77'), { what: 'claim of the replayed reminder' });
  assert.equal(service.state.claims.find((c) => c.id === '77').body.surface, 'popup');
  await until(() => day("return DesktopDay._shownReminderIds.has('501')"), { what: 'reminder handled' });

  // Drag the 09:00 item 40 px down: 09:45 as local time without a zone.
  await day(`const b = document.querySelector('.todo-item[data-id="100"]');
    const r = b.getBoundingClientRect();
    const ev = (type, y, target) => target.dispatchEvent(new PointerEvent(type, { bubbles: true, button: 0, clientX: r.left + 10, clientY: y }));
    ev('pointerdown', r.top + 5, b); ev('pointermove', r.top + 25, window); ev('pointermove', r.top + 45, window); ev('pointerup', r.top + 45, window);
    return true`);
  await until(() => service.state.requests.some((r) => r.method === 'PUT' && r.path === '/api/todos/100'), { what: 'drag PUT' });
  assert.equal(service.state.requests.find((r) => r.method === 'PUT' && r.path === '/api/todos/100').body.start_time, `${t}45:00`);

  // One pushed change, one refresh (after the start's own loads and the drag's pushed change have settled).
  const putAt = service.state.requests.findIndex((r) => r.method === 'PUT' && r.path === '/api/todos/100');
  await until(() => service.state.requests.slice(putAt).some((r) => r.method === 'GET' && r.path.startsWith('/api/todos/date/')),
    { what: 'refresh after the drag' });
  // Settled: no load for a while and none waiting in the page's debounce (under
  // load the drag's pushed echo can still be pending after the count is quiet).
  let settled = -1;
  await until(async () => {
    const n = dateGets();
    const idle = await day('return DesktopDay._refreshTimer === null && !DesktopDay._refreshInflight');
    const quiet = idle && n === settled;
    settled = n;
    return quiet;
  }, { what: 'loads settled', everyMs: 800 });
  const before = dateGets();
  service.push('todo_updated', { id: 101, title: 'Renamed' });
  await until(() => dateGets() === before + 1, { what: 'refresh after a push' });
  await new Promise((r) => setTimeout(r, 600));
  assert.equal(dateGets(), before + 1);
  assert.equal(await day("return document.querySelectorAll('#timeline .todo-item').length"), 3);
});

test('the top-bar clock and the chime watcher run in one wake-up at each whole second', async () => {
  await dayReady();
  // For three seconds: when the clock's text changes and when the watcher reads its settings.
  const seen = await day(`
    const clock = [], chime = [];
    const read = Storage.prototype.getItem;
    Storage.prototype.getItem = function (key) {
      if (key === 'chime_settings_v1') chime.push(Date.now());
      return read.call(this, key);
    };
    const watch = new MutationObserver(() => clock.push([Date.now(), document.getElementById('dayClock').textContent]));
    watch.observe(document.getElementById('dayClock'), { childList: true, characterData: true, subtree: true });
    await new Promise((r) => setTimeout(r, 3200));
    watch.disconnect();
    Storage.prototype.getItem = read;
    return { clock, chime };`);
  assert.ok(seen.clock.length >= 2, JSON.stringify(seen));
  const texts = seen.clock.map(([, text]) => text);
  assert.equal(new Set(texts).size, texts.length, `each tick shows a new second: ${texts}`);
  // The observer reports the clock's change after the timer callback ends, and
  // on a busy machine that callback can take a few tens of milliseconds; two
  // timers of their own run hundreds of milliseconds apart.
  const NEAR_MS = 50;
  for (const [at] of seen.clock) {
    // The chime's read happens in the same timer callback as the clock's change.
    assert.ok(seen.chime.some((c) => c <= at && at - c <= NEAR_MS), `no chime tick beside the clock's at ${at}: ${JSON.stringify(seen)}`);
  }
  // Reads a few milliseconds apart are one wake-up.
  const wakes = seen.chime.filter((c, i) => i === 0 || c - seen.chime[i - 1] > 5);
  assert.equal(wakes.length, seen.clock.length, JSON.stringify(seen));
});
