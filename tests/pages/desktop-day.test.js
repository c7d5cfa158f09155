'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { makeWindow, createHost, flush } = require('./helpers');

function dayPage(hostOpts) {
  const host = createHost(null, hostOpts);
  const w = makeWindow({
    url: 'http://localhost/desktop-day.html',
    host,
    before(win) { win.console.warn = () => {}; },
    scripts: ['js/desktop-day.js'],
  });
  return Object.assign(w, { host, cmds: () => host.calls.map((c) => c.cmd) });
}

test('without a session the page reads again after 300 ms, then hands over to the login window', async () => {
  const page = dayPage({ results: { get_credentials: ['', 'http://127.0.0.1:8000'] } });
  await flush();
  assert.deepEqual(page.cmds(), ['get_credentials']);
  page.clock.tick(299);
  await flush();
  assert.deepEqual(page.cmds(), ['get_credentials']);
  page.clock.tick(1);
  await flush(10);
  assert.deepEqual(page.cmds(), ['get_credentials', 'get_credentials', 'open_login', 'close_desktop_month_view', 'close_desktop_day_view']);
  assert.equal(JSON.stringify(page.host.calls[3].args), '{"userInitiated":false}');
  let reloaded = 0;
  page.win.DesktopDay._reload = () => { reloaded++; };
  for (const l of page.host._listeners.filter((x) => x.name === 'user-logged-in')) l.fn({ payload: null });
  assert.equal(reloaded, 1);
});

test('a session found on the second read keeps the widget', async () => {
  let reads = 0;
  const page = dayPage({ results: { get_credentials: () => (++reads === 1 ? ['', ''] : ['tok', 'http://s']) } });
  await flush();
  page.clock.tick(300);
  await flush(10);
  assert.deepEqual(page.cmds(), ['get_credentials', 'get_credentials']);
});

test('each call goes on when the one before it fails or throws', async () => {
  for (const opts of [{ failInvoke: true }, { throwInvoke: true }]) {
    const page = dayPage(opts);
    await flush();
    page.clock.tick(300);
    await flush(10);
    assert.deepEqual(page.cmds(), ['get_credentials', 'get_credentials', 'open_login', 'close_desktop_month_view', 'close_desktop_day_view']);
  }
});
