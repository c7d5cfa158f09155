'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { dayPage, flush } = require('./day-fixture');

const START = ['get_credentials', 'open_login', 'close_desktop_month_view', 'close_desktop_day_view'];
const startCmds = (page) => page.cmds(START);

test('without a session the page reads again after 300 ms, then hands over to the login window', async () => {
  const page = dayPage({ session: false });
  await flush();
  assert.deepEqual(startCmds(page), ['get_credentials']);
  page.clock.tick(299);
  await flush();
  assert.deepEqual(startCmds(page), ['get_credentials']);
  page.clock.tick(1);
  await flush(10);
  assert.deepEqual(startCmds(page), ['get_credentials', 'get_credentials', 'open_login', 'close_desktop_month_view', 'close_desktop_day_view']);
  assert.equal(JSON.stringify(page.calls(['close_desktop_month_view'])[0].args), '{"userInitiated":false}');
  assert.equal(page.sockets.list.length, 0);
  let reloaded = 0;
  page.D._reload = () => { reloaded++; };
  page.win.localStorage.setItem('updater_snooze', '1');
  page.win.localStorage.setItem('updater_dismissed_version', '9.9.9');
  page.bus.deliver('user-logged-in', null);
  page.bus.deliver('user-logged-in', null);
  assert.equal(reloaded, 1);
  assert.equal(page.win.localStorage.getItem('updater_snooze'), null);
  assert.equal(page.win.localStorage.getItem('updater_dismissed_version'), null);
});

test('a session found on the second read keeps the widget and opens the socket', async () => {
  let reads = 0;
  const page = dayPage({ results: { get_credentials: () => (++reads === 1 ? ['', ''] : ['tok', 'http://localhost:8000']) } });
  await flush();
  page.clock.tick(300);
  await flush(20);
  assert.deepEqual(startCmds(page), ['get_credentials', 'get_credentials']);
  assert.equal(page.win.localStorage.getItem('token'), 'tok');
  assert.equal(page.sockets.last().url, `${page.win.API.baseURL.replace(/^http/, 'ws')}/ws?token=tok`);
});

test('each call goes on when the one before it fails or throws', async () => {
  for (const opts of [{ failInvoke: true }, { throwInvoke: true }]) {
    const page = dayPage({ hostOpts: opts });
    await flush();
    page.clock.tick(300);
    await flush(10);
    assert.deepEqual(startCmds(page), ['get_credentials', 'get_credentials', 'open_login', 'close_desktop_month_view', 'close_desktop_day_view']);
  }
});

test('the stored display mode is restored; choosing it again goes back to normal; a failure restores the old one', async () => {
  let fail = false;
  const page = dayPage({ storage: { desktop_day_display_mode_v1: 'topmost' },
    results: { set_desktop_widget_display_mode: (a) => (fail ? Promise.reject(new Error('no')) : a.mode) } });
  await flush(20);
  const modes = () => page.calls(['set_desktop_widget_display_mode']).map((c) => c.args.mode);
  assert.deepEqual(modes(), ['normal']);
  assert.equal(page.win.localStorage.getItem('desktop_day_display_mode_v1'), 'normal');
  await page.D._chooseDisplayMode('resident');
  await page.D._chooseDisplayMode('resident');
  assert.deepEqual(modes(), ['normal', 'resident', 'normal']);
  await page.D._chooseDisplayMode('resident');
  fail = true;
  await page.D._chooseDisplayMode('resident');
  assert.equal(page.D._displayMode, 'resident');
  assert.equal(page.win.localStorage.getItem('desktop_day_display_mode_v1'), 'resident');
  const restored = dayPage({ storage: { desktop_day_display_mode_v1: 'resident' } });
  await flush(20);
  assert.deepEqual(JSON.parse(JSON.stringify(restored.calls(['set_desktop_widget_display_mode']).map((c) => c.args))), [{ view: 'desktop-day', mode: 'resident' }]);
});

test('the top-bar menu: its first entry reads 今日关注 and opens the today focus window', async () => {
  const page = dayPage();
  await flush(20);
  page.doc.getElementById('widgetMenu').click();
  const items = [...page.doc.querySelectorAll('.day-menu .menu-item')];
  assert.equal(items[0].textContent, '今日关注');
  items[0].click();
  await flush(5);
  assert.deepEqual(page.cmds(['open_today_focus']), ['open_today_focus']);
});

test('the top bar\'s habit button opens the habit workbench beside the widget; a failure is a toast', async () => {
  let fail = false;
  const page = dayPage({ results: { open_habit_workbench: () => (fail ? Promise.reject(new Error('Command open_habit_workbench not found')) : null) } });
  await flush(20);
  const btn = page.doc.getElementById('habit-btn');
  assert.equal(btn.title, '习惯打卡');
  btn.click();
  await flush(5);
  assert.deepEqual(JSON.parse(JSON.stringify(page.calls(['open_habit_workbench']).map((c) => c.args))),
    [{ habitId: null, theme: 'dark', sourceView: 'desktop-day' }]);
  fail = true;
  btn.click();
  await flush(5);
  assert.deepEqual(page.toasts.at(-1), ['error', 'Command open_habit_workbench not found']);
});
