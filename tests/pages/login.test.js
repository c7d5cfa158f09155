'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage, createHost, flush, key } = require('./helpers');

async function loginPage({ storage = {}, results = {}, fetch } = {}) {
  const host = createHost(null, { results: Object.assign({ decrypt_password: () => 'remembered pw', encrypt_password: (a) => 'ENC(' + a.plain.length + ')' }, results) });
  const w = openPage('login.html', {
    url: 'http://127.0.0.1:5173/login.html',
    storage: Object.assign({ lang: 'zh-CN' }, storage),
    host,
    before(win) {
      win.fetch = fetch || (async () => { throw new TypeError('offline'); });
      win.console.warn = () => {};
    },
  });
  if (w.doc.readyState === 'loading') await new Promise((r) => w.doc.addEventListener('DOMContentLoaded', r));
  return Object.assign(w, { host, $: (id) => w.doc.getElementById(id) });
}

function answer(status, body) {
  return { status, ok: status >= 200 && status < 300, headers: { get: () => null }, json: async () => body };
}

test('remembered fields fill in; a ciphertext that fails is dropped; typing an account forgets the password', async () => {
  const page = await loginPage({ storage: { last_username: 'alice', last_password_enc: 'CIPHER', last_password: 'plain!', last_phone: '13800000001', login_agreed: '1' } });
  await flush();
  assert.equal(page.$('account').value, 'alice');
  assert.equal(page.$('password').value, 'remembered pw');
  assert.equal(page.$('smsPhone').value, '13800000001');
  assert.equal(page.$('agree').checked, true);
  assert.equal(page.win.localStorage.getItem('last_password'), null, 'the old clear-text key is removed');
  assert.deepEqual(JSON.parse(JSON.stringify(page.host.calls.find((c) => c.cmd === 'decrypt_password').args)), { ciphertext: 'CIPHER' });

  page.$('account').value = 'bob';
  page.$('account').dispatchEvent(new page.win.Event('input'));
  assert.equal(page.$('password').value, '');
  assert.equal(page.win.localStorage.getItem('last_password_enc'), null);

  const broken = await loginPage({ storage: { last_password_enc: 'BAD' }, results: { decrypt_password: () => Promise.reject('CryptUnprotectData failed') } });
  await flush();
  assert.equal(broken.$('password').value, '');
  assert.equal(broken.win.localStorage.getItem('last_password_enc'), null);
});

test('a password sign-in stores the ciphertext, never the password, and hands over', async () => {
  const page = await loginPage({
    storage: { login_agreed: '1' },
    fetch: async (url) => (url.endsWith('/api/auth/login') ? answer(200, { token: 'T', user_id: 1, username: 'alice' }) : answer(200, {})),
  });
  page.$('pwdView').hidden = false;
  page.$('account').value = 'alice';
  page.$('password').value = 'hunter22';
  page.$('pwdView').dispatchEvent(new page.win.Event('submit', { cancelable: true }));
  await flush(20);
  const cmds = page.host.calls.map((c) => c.cmd);
  assert.ok(cmds.includes('save_credentials'));
  assert.ok(cmds.indexOf('on_login_success') > cmds.indexOf('encrypt_password'));
  assert.equal(page.win.localStorage.getItem('last_password_enc'), 'ENC(8)');
  assert.equal(page.win.localStorage.getItem('last_username'), 'alice');
  for (let i = 0; i < page.win.localStorage.length; i++) {
    assert.ok(!page.win.localStorage.getItem(page.win.localStorage.key(i)).includes('hunter22'));
  }
});

test('empty fields, the agreement dialog and Escape', async () => {
  const page = await loginPage();
  page.$('pwdView').dispatchEvent(new page.win.Event('submit', { cancelable: true }));
  await flush();
  assert.equal(page.$('loginMsg').textContent, '请输入账号和密码');

  page.clock.tick(100);
  assert.equal(page.$('qrOverlay').textContent, '请先勾选协议');

  key(page.win, page.doc.body, 'Escape');
  assert.ok(page.host.calls.some((c) => c.cmd === 'quit_app'));
  const calls = page.host.calls.length;
  page.$('captchaModal').classList.add('open');
  key(page.win, page.doc.body, 'Escape');
  assert.equal(page.host.calls.length, calls, 'Escape does nothing while the puzzle is open');
});

test('unticking the agreement drops the app QR code at once', async () => {
  const page = await loginPage({
    storage: { login_agreed: '1' },
    fetch: async (url) => (url.includes('qr-login/create') ? answer(200, { session_id: 's1', qr_payload: 'P', expires_in: 300 })
      : url.includes('qr-login/poll') ? answer(200, { status: 'pending' }) : answer(503, { detail: 'down' })),
  });
  page.clock.tick(100);
  await flush(20);
  assert.match(page.$('qrStatus').textContent, /已切换到Norlet App 扫码/, 'WeChat unavailable: the own QR path');
  assert.notEqual(page.$('qrCode').innerHTML, '');
  page.$('agree').checked = false;
  page.$('agree').dispatchEvent(new page.win.Event('change'));
  assert.equal(page.$('qrCode').innerHTML, '');
  assert.equal(page.$('qrOverlay').textContent, '请先勾选协议');
  assert.equal(page.win.localStorage.getItem('login_agreed'), null);
});

test('registration: field rules and the U account name', async () => {
  const seen = [];
  const page = await loginPage({
    fetch: async (url, opts) => {
      seen.push({ url, body: opts.body && JSON.parse(opts.body) });
      return answer(200, { token: 'T', user_id: 3, invite_applied: false });
    },
  });
  page.$('toRegister').click();
  const submit = () => { page.$('registerForm').dispatchEvent(new page.win.Event('submit', { cancelable: true })); return flush(20); };
  await submit();
  assert.equal(page.$('hAgree').textContent, '请先勾选并同意《用户服务协议》和《隐私政策》');
  page.$('regAgree').checked = true;
  const cases = [
    ['12345', '', 'abc', '请输入正确的 11 位手机号'],
    ['13912345678', '', 'abc', ''],
  ];
  for (const [phone, code, pw, phoneHint] of cases) {
    page.$('regPhone').value = phone;
    page.$('regCode').value = code;
    page.$('regPassword').value = pw;
    await submit();
    assert.equal(page.$('hPhone').textContent, phoneHint);
  }
  assert.equal(page.$('hCode').textContent, '请输入验证码');
  for (const [pw, hint] of [['', '请输入密码'], ['abc12', '密码长度需在 8-16 位之间'], ['abcdefghij', '密码需包含字母、数字、符号中的至少两类'], ['abcdefg!', '']]) {
    page.$('regPassword').value = pw;
    page.$('regPassword').dispatchEvent(new page.win.Event('blur'));
    assert.equal(page.$('hPwd').textContent, hint, pw);
  }
  page.$('regCode').value = '2468';
  await submit();
  const reg = seen.find((s) => s.url.endsWith('/api/auth/register-phone'));
  assert.equal(reg.body.username, 'U13912345678');
  assert.equal(page.win.localStorage.getItem('last_username'), 'U13912345678');
  assert.ok(page.host.calls.some((c) => c.cmd === 'on_login_success'));
});
