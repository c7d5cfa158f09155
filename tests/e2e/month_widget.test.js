'use strict';
// The month widget in the real program on the simulated desktop: opened,
// hidden and shown again from a probe page, resized by its page's corner
// handles, embedded with desktop icons
// under it through Win+D twice, then closed by the user.
// Virtual clock: the month's 100 ms timer runs only when the test advances it.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test, before, after } = require('node:test');
const { useProgram, openPage, until } = require('./fixture.js');
const { startFakeService } = require('../../dev/local-service/server.js');

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'norlet-month-'));
const ctx = useProgram({ env: { NORLET_TEST_CLOCK: 'virtual', TMPDIR: tmp } });
let service;
before(async () => { service = await startFakeService({ host: '127.0.0.6' }); });
after(async () => { if (service) await service.close(); });
const LOG = path.join(tmp, `norlet-${os.userInfo().uid}`, 'quon-wind-debug.log');

const debugLog = () => (fs.existsSync(LOG) ? fs.readFileSync(LOG, 'utf8') : '');
const invoke = (cmd, args = {}) =>
  ctx.channel.eval('probe', `return await __HOST__.core.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)});`);
const heard = () => ctx.channel.eval('probe', 'return window.__heard.splice(0);');
const month = async () => (await ctx.channel.desktop()).find((w) => w.label === 'desktop-month');
const PARKED = '[desktop-day] close via OFFSCREEN-MOVE';
const NOACTIVATE = 0x08000000;
const FORBIDDEN = 0x00cb0000;

test('ensure, toggle and the two events', async () => {
  // Started without a session, the day page hands over to the login window,
  // hides the month and parks itself. Once it has, sign in, so that the month
  // page does not hand over (and hide the month) in its turn.
  await until(async () => ctx.program.stderr().includes(PARKED), { what: 'day page hand-over', timeoutMs: 15000 });
  await openPage(ctx.channel, 'probe');
  const user = service.state.users[0];
  const login = await (await fetch(`${service.url}/api/auth/login`, { method: 'POST', headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify({ username: user.username, password: user.password }) })).json();
  await invoke('save_credentials', { token: login.token, serverUrl: service.url });
  await ctx.channel.eval('probe', `window.__heard = [];
    for (const name of ['desktop-month-visibility', 'desktop-month-embedded-changed']) {
      await __HOST__.event.listen(name, (e) => window.__heard.push(name + '=' + e.payload));
    }
    return null;`);
  await invoke('open_desktop_day_view');
  assert.equal(await invoke('ensure_desktop_month_view'), null);
  // The page's start shows the month for its layout adjustment: wait until it is signed in and listening.
  await until(async () => { try { return await ctx.channel.eval('desktop-month', 'return !!DesktopMonth.ws'); } catch (_) { return false; } },
    { what: 'signed-in month page', timeoutMs: 15000 });
  let w = await month();
  assert.ok(w, 'built');
  assert.equal(w.visible, true);
  assert.ok(w.props.includes('QuonDeskWidget'));
  assert.ok(w.props.includes('_month_oldwp_v1'), 'subclassed');
  assert.equal(w.ex_style & NOACTIVATE, NOACTIVATE);
  assert.equal(w.style & FORBIDDEN, 0);
  assert.equal(w.topmost, false);
  const top = await ctx.channel.desktop();
  const at = (h) => top.map((x) => x.handle).indexOf(h);
  const progman = top.find((x) => x.class === 'Progman');
  assert.ok(at(w.handle) < at(progman.handle), 'above the desktop');
  assert.ok(ctx.program.stderr().includes('[desktop-month] WS_EX_NOACTIVATE applied'));
  assert.ok(debugLog().includes('install_month_no_minimize_hook OK'));

  await heard();
  for (const shown of [false, true]) {
    assert.equal(await invoke('toggle_desktop_month_view'), null);
    assert.equal((await month()).visible, shown, 'hidden and kept, or shown again');
    assert.deepEqual(await heard(), [`desktop-month-visibility=${shown}`]);
  }
  await assert.rejects(invoke('close_desktop_month_view', {}), /missing required key userInitiated/);

  // The corner handles of the layout adjustment resize the real window.
  const drag = (dir, dx, dy) => ctx.channel.eval('desktop-month', `DesktopMonth.enterLayoutAdjusting();
    const h = document.querySelector('.mm-resize[data-dir="${dir}"]');
    const ev = (type, x, y) => new PointerEvent(type, { bubbles: true, cancelable: true, button: 0, screenX: x, screenY: y });
    h.dispatchEvent(ev('pointerdown', 500, 500));
    window.dispatchEvent(ev('pointermove', 500 + ${dx}, 500 + ${dy}));
    window.dispatchEvent(ev('pointerup', 500 + ${dx}, 500 + ${dy}));
    return window.devicePixelRatio || 1;`);
  // The position and the size are two requests: wait for both.
  const becomes = (want, what) => until(async () => JSON.stringify((await month()).rect) === JSON.stringify(want), { what });
  const r0 = (await month()).rect;
  const ratio = await drag('se', 40, 30);
  const grown = { ...r0, right: r0.right + 40 * ratio, bottom: r0.bottom + 30 * ratio };
  await becomes(grown, 'the far corner moved');
  await until(() => ctx.channel.eval('desktop-month', `return window.innerWidth === ${(r0.right - r0.left) / ratio + 40}`), { what: 'the page follows' });
  await drag('nw', 20, 10);
  await becomes({ ...grown, left: r0.left + 20 * ratio, top: r0.top + 10 * ratio }, 'the near corner moved, the far one kept');
});

test('embedded with icons under it, through Win+D twice, then closed', async () => {
  const w = await month();
  const icon = [w.rect.left + 40, w.rect.top + 120, w.rect.left + 116, w.rect.top + 224];
  await ctx.channel.shell('desktop-icons', { icons: [{ name: 'Notes.txt', rect: icon }, { name: 'far', rect: [4, 4, 80, 108] }] });
  assert.equal(await invoke('set_desktop_month_embedded', { embedded: true }), null);
  assert.equal(await invoke('get_desktop_month_embedded'), true);
  assert.ok(debugLog().includes('[month-icons-v2] embedded full-region with 1 desktop icon hit targets'));

  for (let round = 0; round < 2; round++) {
    await ctx.channel.showDesktop();
    await ctx.channel.advanceClock(300);
    const top = await ctx.channel.desktop();
    const m = top.find((x) => x.label === 'desktop-month');
    const host = top.findIndex((x) => x.class === 'Progman' || (x.class === 'WorkerW' && x.visible));
    assert.equal(m.visible, true, `round ${round}: still shown`);
    assert.equal(m.minimized, false);
    assert.ok(top.indexOf(m) < host, `round ${round}: above the desktop`);
    assert.equal(m.foreground, false, `round ${round}: never activated`);
  }

  const x = icon[0] + 30, y = icon[1] + 40;
  await ctx.channel.click(x, y);
  await ctx.channel.click(x, y);
  await until(async () => debugLog().includes('[month-icons-v2] forward double-click'), { what: 'double-click forwarded' });
  assert.ok(debugLog().includes('posted=true'));

  await heard();
  assert.equal(await invoke('close_desktop_month_view', { userInitiated: true }), null);
  await until(async () => !(await month()), { what: 'month destroyed' });
  assert.deepEqual(await heard(), ['desktop-month-visibility=false', 'desktop-month-embedded-changed=false']);
  assert.equal(await invoke('ensure_desktop_month_view'), null);
  assert.equal(await month(), undefined, 'the user closed it');
});
