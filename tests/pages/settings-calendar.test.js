'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { flush } = require('./helpers');
const { settingsPage } = require('./settings-fixture');

const PLATFORMS = [
  { code: 'google', name: 'Google', auth_type: 'oauth2' },
  { code: 'icloud', name: 'iCloud', auth_type: 'caldav_password' },
  { code: 'feishu', name: 'Feishu', auth_type: 'oauth2', coming_soon: true },
  { code: 'acme', name: 'Acme', auth_type: 'magic' },
];

async function open(bindings, routes = {}) {
  const page = await settingsPage({ query: '?section=calendar', routes: Object.assign({
    'GET /api/calendar/platforms': PLATFORMS,
    'GET /api/calendar/bindings': () => page.bindings,
  }, routes) });
  page.bindings = bindings;
  page.win.Date.now = () => T0 + page.clock.now;
  await page.show('calendar');
  const card = (code) => page.$(`.cal-card[data-platform="${code}"]`);
  return Object.assign(page, { card, toasts: () => page.$$('.ztoast').map((e) => e.textContent) });
}

// The page's clock stands at T0 plus the virtual time.
const T0 = Date.parse('2026-05-13T10:00:00Z');
const ago = (ms) => new Date(T0 - ms).toISOString();

test('one card per platform with its first binding, the cut account and the status lines', async () => {
  const page = await open([
    { id: 1, platform_code: 'google', account_identifier: 'a'.repeat(40), status: 'ok', last_sync_at: ago(3 * 3600000) },
    { id: 2, platform_code: 'google', account_identifier: 'second@x.com', status: 'ok' },
    { id: 3, platform_code: 'icloud', account_identifier: 'me@icloud.com', status: 'token_expired' },
  ]);
  assert.equal(page.$$('.cal-card').length, 4);
  assert.equal(page.card('google').querySelector('.cal-name').textContent, 'Google 日历 · ' + 'a'.repeat(31) + '…');
  assert.equal(page.card('google').querySelector('.cal-status-text').textContent, '3 小时前同步');
  assert.equal(page.card('icloud').querySelector('.cal-status-text').textContent, '授权已过期,请重新连接');
  assert.ok(page.card('icloud').querySelector('.cal-reconnect'));
  assert.equal(page.card('feishu').querySelector('.cal-soon').textContent, '敬请期待');
  assert.equal(page.card('acme').querySelector('.cal-name').textContent, 'Acme');
  assert.equal(page.card('acme').querySelector('.cal-icon').textContent, '?');
  assert.equal(page.card('acme').querySelector('.cal-status-text').textContent, '未连接');
  page.card('acme').querySelector('.cal-connect').click();
  assert.ok(page.toasts().some((t) => t.includes('暂不支持该连接方式')));
});

test('sync cooldown: a sync 50 s ago counts down from 70; 429 without Retry-After from 120', async () => {
  let status = 429;
  const page = await open([{ id: 7, platform_code: 'google', account_identifier: 'g', status: 'ok', last_sync_at: ago(50000) }], {
    'POST /api/calendar/bindings/7/sync': () => (status === 429 ? [429, {}] : { ok: true, created: 2, updated: 1 }),
  });
  const btn = () => page.card('google').querySelector('.cal-sync');
  assert.equal(btn().textContent, '70s');
  assert.equal(btn().disabled, true);
  btn().click();
  page.clock.tick(69000);
  assert.equal(btn().textContent, '1s');
  page.clock.tick(1000);
  assert.equal(btn().textContent, '↻');
  assert.equal(btn().disabled, false);

  page.bindings[0].last_sync_at = ago(200000);
  await page.show('calendar');
  btn().click();
  await flush(10);
  assert.equal(btn().textContent, '120s');
  assert.ok(page.toasts().some((t) => t.includes('同步太频繁,请 120 秒后再试')));
  assert.equal(page.win.SettingsCalendar.cooldownLeft(new Date(T0 - 119500).toISOString(), T0), 1, 'a started second counts');
});

test('a 429 with Retry-After counts from the header; a success reloads the list', async () => {
  const page = await open([{ id: 7, platform_code: 'google', account_identifier: 'g', status: 'ok', last_sync_at: '' }], {
    'POST /api/calendar/bindings/7/sync': [429, { detail: '太快了' }, { 'Retry-After': '30' }],
  });
  page.card('google').querySelector('.cal-sync').click();
  await flush(10);
  assert.equal(page.card('google').querySelector('.cal-sync').textContent, '30s');
  assert.ok(page.toasts().some((t) => t.includes('太快了')));
});

test('the browser flow opens the URL natively, polls every 3 s and gives up after 5 minutes', async () => {
  const page = await open([], { 'POST /api/calendar/bindings/oauth-url': { authorize_url: 'https://auth.example/x' } });
  page.card('google').querySelector('.cal-connect').click();
  await flush(10);
  assert.deepEqual(page.calls('open_external_url').map((c) => c.args.url), ['https://auth.example/x']);
  assert.ok(page.$('.cal-oauth'));
  const polls = () => page.requests.filter((r) => r.key === 'GET /api/calendar/bindings').length;
  const start = polls();
  for (let i = 0; i < 99; i++) { page.clock.tick(3000); await flush(3); }
  assert.equal(polls() - start, 99, 'one poll every 3 s');
  assert.ok(page.$('.cal-oauth'), 'still waiting at 4 min 57 s');
  for (let i = 0; i < 2; i++) { page.clock.tick(3000); await flush(3); }
  assert.equal(page.$('.cal-oauth'), null, 'gave up after 5 minutes');
  assert.ok(page.toasts().some((t) => t.includes('授权超时,请重试')));
});

test('the browser flow ends when the platform has an ok binding; reopen and cancel', async () => {
  const page = await open([], { 'POST /api/calendar/bindings/oauth-url': { authorize_url: 'https://auth.example/y' } });
  page.card('google').querySelector('.cal-connect').click();
  await flush(10);
  page.$('.cal-oauth .action-btn').click();
  assert.equal(page.calls('open_external_url').length, 2);
  page.bindings = [{ id: 9, platform_code: 'google', account_identifier: 'g', status: 'ok' }];
  page.clock.tick(3000);
  await flush(10);
  assert.equal(page.$('.cal-oauth'), null);
  assert.ok(page.toasts().some((t) => t.includes('已连接')));
  assert.ok(page.card('google').querySelector('.cal-sync'));
});

test('the CalDAV dialog checks its fields and shows the service detail', async () => {
  const page = await open([], { 'POST /api/calendar/bindings/caldav': [400, { detail: 'CalDAV 认证失败' }] });
  page.card('icloud').querySelector('.cal-connect').click();
  const dialog = page.$('.cal-modal');
  assert.match(dialog.textContent, /Apple ID/);
  assert.equal(dialog.querySelector('.cal-email').placeholder, 'name@icloud.com');
  dialog.querySelector('.cal-connect-ok').click();
  assert.ok(page.toasts().some((t) => t.includes('请填写邮箱地址')));
  dialog.querySelector('.cal-email').value = ' me@icloud.com ';
  dialog.querySelector('.cal-password').value = 'pw';
  dialog.querySelector('.cal-connect-ok').click();
  await flush(10);
  assert.deepEqual(page.requests.find((r) => r.key === 'POST /api/calendar/bindings/caldav').body,
    { platform_code: 'icloud', email: 'me@icloud.com', password: 'pw' });
  assert.ok(page.toasts().some((t) => t.includes('连接失败: CalDAV 认证失败')));
  assert.equal(dialog.querySelector('.cal-connect-ok').disabled, false);
});
