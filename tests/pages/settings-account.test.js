'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { flush } = require('./helpers');
const { settingsPage } = require('./settings-fixture');

const MiB = 1024 * 1024;
const HOUR = 3600000;
const base = { user_id: 1, username: 'alice_01', nickname: 'Alice', phone: '13800000001', avatar_url: null, is_admin: false };

async function profilePage(profile = {}, extra = {}) {
  const me = Object.assign({}, base, profile);
  const page = await settingsPage(Object.assign({ query: '?section=profile', routes: Object.assign({
    'GET /api/auth/me': () => me,
    'POST /api/auth/me/avatar/base64': { avatar_url: '/media/a.jpg' },
    'POST /api/auth/me/send-sms-code': { ok: true },
    'POST /api/auth/me/deactivate': { ok: true },
    'PATCH /api/auth/me/username': (b) => Object.assign(me, { username: b.new_username }),
  }, extra.routes || {}) }, extra));
  await flush(10);
  return Object.assign(page, { me, toasts: () => page.$$('.ztoast').map((e) => e.textContent), dialog: () => page.$('.zdlg-mask') });
}

test('the deactivation banner counts days and hours, hiding the deactivation row', async (t) => {
  const cases = [
    { ahead: 2 * 24 * HOUR + 5 * HOUR + 60000, text: '2 天 5 小时后销毁,期间不发提醒', banner: true },
    { ahead: 30 * 60000, text: '1 小时后销毁,期间不发提醒', banner: true },
    { ahead: -HOUR, text: '', banner: false },
    { ahead: null, text: '', banner: false },
  ];
  for (const c of cases) {
    await t.test(String(c.ahead), async () => {
      const page = await profilePage({ deactivate_finalize_at: c.ahead === null ? null : new Date(Date.now() + c.ahead).toISOString() });
      assert.equal(page.$('.deactivate-banner').hidden, !c.banner);
      assert.equal(page.$('.deactivate-row').hidden, c.banner);
      assert.equal(c.banner ? page.$('.banner-countdown').textContent : '', c.text);
    });
  }
  const page = await profilePage();
  assert.equal(page.$('.profile-name').textContent, 'Alice');
  assert.equal(page.$('.profile-handle').textContent, '@alice_01');
  assert.deepEqual(JSON.parse(page.win.localStorage.getItem('user_info')),
    { user_id: 1, username: 'alice_01', nickname: 'Alice', phone: '13800000001', avatar_url: null, is_admin: false });
});

test('the avatar is the canvas JPEG: 512 px, 0.85 then 0.7, at most 512 KiB; big or odd files are refused first', async (t) => {
  const cases = [
    { name: '6000x4000', file: [1000, 'image/jpeg'], image: { width: 6000, height: 4000 }, encoded: [[512, 341, 0.85]], uploaded: true },
    { name: 'too big at 0.85', file: [1000, 'image/png'], image: { width: 600, height: 600, bytes: (q) => (q > 0.8 ? 600 * 1024 : 300 * 1024) },
      encoded: [[512, 512, 0.85], [512, 512, 0.7]], uploaded: true },
    { name: 'too big at 0.7', file: [1000, 'IMAGE/WEBP'], image: { width: 600, height: 600, bytes: () => 600 * 1024 },
      encoded: [[512, 512, 0.85], [512, 512, 0.7]], uploaded: false, toast: '图片过大,请选择 20MB 以内的图片' },
    { name: '25 MiB', file: [25 * MiB, 'image/jpeg'], encoded: [], uploaded: false, toast: '图片过大,请选择 20MB 以内的图片' },
    { name: 'GIF', file: [10, 'image/gif'], encoded: [], uploaded: false, toast: '仅支持 JPG / PNG / WebP 图片' },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const page = await profilePage({}, { image: c.image });
      const file = new page.win.File([new Uint8Array(c.file[0])], 'a', { type: c.file[1] });
      await page.win.SettingsProfile.uploadAvatar(file);
      await flush(10);
      assert.deepEqual(page.encoded.map((e) => [e.width, e.height, e.quality]), c.encoded);
      const up = page.requests.filter((r) => r.key === 'POST /api/auth/me/avatar/base64');
      assert.equal(up.length, c.uploaded ? 1 : 0);
      if (c.uploaded) {
        assert.match(up[0].body.data_uri, /^data:image\/jpeg;base64,/);
        assert.equal(JSON.parse(page.win.localStorage.getItem('user_info')).avatar_url, '/media/a.jpg');
      } else {
        assert.ok(page.toasts().some((x) => x.includes(c.toast)), page.toasts().join('|'));
      }
    });
  }
});

test('account names: length, first character, allowed characters and the same name in other case', async () => {
  const page = await profilePage();
  const problem = page.win.SettingsProfile.usernameProblem;
  assert.deepEqual([['abcde', 'x'], ['1abcdef', 'x'], ['abc def', 'x'], ['ALICE_01', 'alice_01'], ['_a!@#$%^&*()-9', 'x'],
    ['a'.repeat(31), 'x'], ['Bob.smith', 'x']].map(([v, cur]) => problem(v, cur)),
  ['change_username.err.format', 'change_username.err.format', 'change_username.err.format', 'change_username.err.same', '',
    'change_username.err.format', 'change_username.err.format']);

  page.$$('.panel-row.clickable')[0].click();
  const input = () => page.$('.zdlg-form [data-field="username"]');
  input().value = 'new_name1';
  page.$('.zdlg-form [data-ok]').click();
  page.clock.tick(0);
  await flush();
  assert.match(page.dialog().textContent, /确认修改账号\?/);
  page.$('.zdlg-mask [data-cancel]').click();
  await flush();
  assert.equal(input().value, 'new_name1', 'cancelling reopens the form with the value');
  page.$('.zdlg-form [data-ok]').click();
  page.clock.tick(0);
  await flush();
  page.$('.zdlg-mask [data-ok]').click();
  await flush(10);
  assert.deepEqual(page.requests.find((r) => r.key === 'PATCH /api/auth/me/username').body, { new_username: 'new_name1' });
  assert.equal(page.$('.username-value').textContent, 'new_name1');

  const once = await profilePage({ username_already_changed: true });
  once.$$('.panel-row.clickable')[0].click();
  assert.equal(once.dialog(), null);
  assert.ok(once.toasts().some((x) => x.includes('账号只能修改一次,已使用过')));
});

test('the phone form: the number pattern, the code length, the 60 s countdown; a lock of 36 h is 2 days', async () => {
  const locked = await profilePage({ phone_change_locked_until: new Date(Date.now() + 36 * HOUR).toISOString() });
  locked.$$('.panel-row.clickable')[1].click();
  assert.ok(locked.toasts().some((x) => x.includes('手机号刚换绑过,2 天后才能再次修改')));

  const page = await profilePage();
  page.$$('.panel-row.clickable')[1].click();
  const f = (sel) => page.$(`.zdlg-form ${sel}`);
  const type = (sel, v) => { f(sel).value = v; f(sel).dispatchEvent(new page.win.Event('input')); };
  type('[data-field="value"]', '12800000000');
  f('.code-send').click();
  assert.equal(f('[data-msg]').textContent, '请输入正确的手机号');
  type('[data-field="value"]', '13912345678');
  f('.code-send').click();
  await flush(10);
  assert.deepEqual(page.requests.find((r) => r.key === 'POST /api/auth/me/send-sms-code').body, { purpose: 'change_phone', new_phone: '13912345678' });
  assert.equal(f('.code-send').textContent, '重新发送 (60s)');
  page.clock.tick(59000);
  assert.equal(f('.code-send').textContent, '重新发送 (1s)');
  page.clock.tick(1000);
  assert.equal(f('.code-send').textContent, '发送验证码');
  type('[data-field="code"]', '123');
  assert.equal(f('[data-ok]').disabled, true);
  type('[data-field="code"]', '1234');
  assert.equal(f('[data-ok]').disabled, false);
});

test('deactivation asks first, then the code form; 900 ms after success it logs out and closes', async () => {
  const none = await profilePage({ phone: null });
  none.$('.deactivate-row').click();
  assert.ok(none.toasts().some((x) => x.includes('请先绑定手机号再注销账户')));

  const page = await profilePage();
  page.$('.deactivate-row').click();
  assert.match(page.dialog().textContent, /确定注销\?/);
  page.$('.zdlg-mask [data-ok]').click();
  await flush();
  assert.match(page.$('.zdlg-form').textContent, /验证码将发送到 138\*\*\*\*0001/);
  assert.match(page.$('.zdlg-form').textContent, /注销后将清除以下数据,不可恢复/);
  page.$('.zdlg-form [data-field="code"]').value = '2468';
  page.$('.zdlg-form [data-field="code"]').dispatchEvent(new page.win.Event('input'));
  page.$('.zdlg-form [data-ok]').click();
  await flush(10);
  assert.deepEqual(page.requests.find((r) => r.key === 'POST /api/auth/me/deactivate').body, { code: '2468' });
  page.clock.tick(899);
  assert.equal(page.calls('close_settings_window').length, 0);
  page.clock.tick(1);
  await flush(10);
  assert.equal(page.win.localStorage.getItem('token'), null);
  assert.equal(page.calls('close_settings_window').length, 1);
});

test('the profile events are subscribed once and reload the profile', async () => {
  const page = await profilePage();
  await page.show('basic');
  await page.show('profile');
  const loads = () => page.requests.filter((r) => r.key === 'GET /api/auth/me').length;
  const before = loads();
  page.me.nickname = 'Alicia';
  page.bus.deliver('user_profile_updated', {});
  await flush(10);
  assert.equal(loads(), before + 1);
  assert.equal(page.$('.profile-name').textContent, 'Alicia');
  page.bus.deliver('user_deactivation_changed', {});
  await flush(10);
  assert.equal(loads(), before + 2);
});

test('password rules while typing; the save button only for a valid pair', async () => {
  const page = await settingsPage({ query: '?section=security', routes: { 'GET /api/me/devices': { items: [], total: 0, device_max: 3 },
    'GET /api/auth/me': base, 'POST /api/me/devices/heartbeat': { ok: true } } });
  await flush(10);
  page.$('.password-row').click();
  const f = (sel) => page.$(`.zdlg-form ${sel}`);
  assert.equal(f('[data-field="pw"]').getAttribute('maxlength'), '16');
  const cases = [
    ['abcdefgh', '', '需含字母与数字', true],
    ['abc12', '', '密码长度 8-16 位', true],
    ['abcd1234', 'abcd1235', '两次输入的密码不一致', true],
    ['abcd1234', '', '', true],
    ['abcd1234', 'abcd1234', '', false],
  ];
  for (const [pw, again, msg, disabled] of cases) {
    f('[data-field="pw"]').value = pw;
    f('[data-field="again"]').value = again;
    f('[data-field="again"]').dispatchEvent(new page.win.Event('input'));
    assert.equal(f('[data-msg]').textContent, msg, pw + '/' + again);
    assert.equal(f('[data-ok]').disabled, disabled, pw + '/' + again);
  }
});

test('devices: a forced heartbeat first, the count display, escaped names and removal', async (t) => {
  const devices = [
    { id: 1, device_name: '<b>我的电脑</b>', platform: 'windows', is_current: true, last_seen_at: new Date().toISOString() },
    { id: 2, device_name: '', platform: 'ios', last_seen_at: new Date(Date.now() - 5 * 60000).toISOString() },
    { id: 3, device_name: 'Pad', platform: '' },
    { id: 4, device_name: 'Web', platform: 'web' },
  ];
  for (const [max, text, over] of [[-1, ' 4 台 · 不限', false], [3, ' 4 / 3 台', true], [5, ' 4 / 5 台', false], [undefined, '', false]]) {
    await t.test(String(max), async () => {
      const page = await settingsPage({ query: '?section=security', routes: {
        'GET /api/me/devices': { items: devices, total: 4, device_max: max }, 'GET /api/auth/me': base,
        'POST /api/me/devices/heartbeat': { ok: true }, 'DELETE /api/me/devices/2': { ok: true } } });
      await flush(10);
      const keys = page.requests.map((r) => r.key);
      assert.ok(keys.indexOf('POST /api/me/devices/heartbeat') < keys.indexOf('GET /api/me/devices'));
      assert.equal(page.$('.devices-count').textContent, text);
      assert.equal(page.$('.devices-count').classList.contains('over'), over);
      assert.equal(page.$('.device-title').textContent, '<b>我的电脑</b>');
      assert.equal(page.$('.device-card b'), null);
      assert.deepEqual(page.$$('.device-icon').map((e) => e.textContent), ['💻', '📱', '📱', '🌐']);
      assert.match(page.$$('.device-meta')[1].textContent, /^ios · 最近活跃 5 分钟前 · 首次登录 -$/);
      assert.match(page.$$('.device-meta')[2].textContent, /^unknown · /);
      assert.equal(page.$$('.device-remove').length, 3, 'not on the current device');
      if (max === 3) {
        page.$('.device-card[data-device="2"] .device-remove').click();
        await flush();
        page.$('.zdlg-mask [data-ok]').click();
        await flush(10);
        assert.ok(page.requests.some((r) => r.key === 'DELETE /api/me/devices/2'));
      }
    });
  }
});

test('quota rows: counts, bytes and the bar share', async () => {
  const page = await settingsPage({ query: '?section=quota', routes: { 'GET /api/me/dashboard': { quota: {
    devices: { used: 4, max: 3 }, notes: { used_bytes: 500 * MiB, total_bytes: 1024 * MiB }, ai_today: { used: 7, limit: -1 } } } } });
  await flush(10);
  const rows = page.$$('.quota-row');
  assert.deepEqual(rows.map((r) => r.querySelector('.quota-value').textContent), ['4 / 3', '500.0 MB / 1.0 GB', '7 / 不限']);
  assert.deepEqual(rows.map((r) => r.querySelector('.quota-fill').style.width), ['100%', '49%', '0%']);
  assert.ok(rows[0].querySelector('.quota-value').classList.contains('over'));
  assert.ok(rows[0].querySelector('.quota-fill').classList.contains('danger'));
  assert.equal(rows[1].querySelector('.quota-fill').classList.contains('danger'), false);
  const { bytes } = page.win.SettingsSecurity;
  assert.deepEqual([0, 1023, 1024, 1536 * 1024, 3 * 1024 ** 3].map(bytes), ['0 B', '1023 B', '1.0 KB', '1.5 MB', '3.0 GB']);

  const failed = await settingsPage({ query: '?section=quota', routes: { 'GET /api/me/dashboard': {} } });
  await flush(10);
  assert.equal(failed.$('.quota-rows').textContent, '配额加载失败');
});
