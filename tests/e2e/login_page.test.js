'use strict';
// The login window as a new user meets it: its texts in both languages, and
// every view laid out inside the window without overlaps, clipped text or a
// raw text key, in a dark and a light theme.
const assert = require('node:assert/strict');
const { test, after } = require('node:test');
const { useProgram, openPage, until } = require('./fixture.js');
const { checkViews, pageReady, settle } = require('./layout.js');
const { startFakeService } = require('../../dev/local-service/server.js');

const ctx = useProgram();
let service;
after(async () => { if (service) await service.close(); });

async function openLogin() {
  service = await startFakeService({ host: '127.0.0.2' });
  // The day widget's page opens the login window at start, at its own size;
  // once it is up that request cannot land in the middle of a check.
  await until(async () => (await ctx.channel.windows()).some((w) => w.label === 'login'), { what: 'login window' });
  await openPage(ctx.channel, 'helper');
  await ctx.channel.eval('helper', "await __HOST__.core.invoke('open_login'); return null;");
  await pageReady(ctx.channel, 'login', 'LoginPage');
  await ctx.channel.eval('login', `
    API.setBaseURL(${JSON.stringify(service.url)});
    document.getElementById('serverUrl').value = ${JSON.stringify(service.url)};
    return null;`);
}

const TEXTS = `
  const text = (sel) => document.querySelector(sel).textContent;
  return {
    header: text('#headerTitle'),
    tabs: [...document.querySelectorAll('.login-tabs button')].map((b) => b.textContent),
    provider: text('#providerBtn'),
    account: document.getElementById('account').placeholder,
    agree: text('#loginPanel .agree span'),
    toRegister: text('#toRegister'),
    close: document.getElementById('closeBtn').title,
  };`;

test('the login window shows its texts in Chinese and in English', async () => {
  await openLogin();
  await ctx.channel.eval('login', "I18n.sync('zh-CN'); return null;");
  assert.deepEqual(await ctx.channel.eval('login', TEXTS), {
    header: 'Norlet · 登录',
    tabs: ['扫码登录', '密码登录', '短信登录'],
    provider: '切换到Norlet App 扫码',
    account: '账号 / 手机号',
    agree: '我已阅读并同意《用户服务协议》和《隐私政策》',
    toRegister: '没有账号?手机号注册',
    close: '关闭',
  });
  await ctx.channel.eval('login', "I18n.set('en-US'); return null;");
  assert.deepEqual(await ctx.channel.eval('login', TEXTS), {
    header: 'Norlet · Sign in',
    tabs: ['Scan', 'Password', 'SMS'],
    provider: 'Scan with the Norlet app',
    account: 'Account or phone',
    agree: 'I have read and agree to the User Agreement and the Privacy Policy',
    toRegister: 'No account? Sign up with your phone',
    close: 'Close',
  });
});

// Each view from the same start: the QR tab of the login panel, no dialog open.
const RESET = `
  for (const m of document.querySelectorAll('.modal.open')) m.classList.remove('open');
  for (const m of document.querySelectorAll('.zdlg-mask')) m.remove();
  if (!document.getElementById('registerPanel').hidden) document.getElementById('toLogin').click();
  document.querySelector('[data-tab="qr"]').click();
  const agree = document.getElementById('agree');
  const setAgree = (on) => { if (agree.checked !== on) agree.click(); };
  setAgree(false)`;

const wait = (ms) => `await new Promise((r) => setTimeout(r, ${ms}))`;
const FUTURE = "new Date(Date.now() + 3 * 86400000 + 5 * 3600000).toISOString()";

const VIEWS = [
  { name: 'QR without the agreement', show: '' },
  { name: 'QR code of the app', show: `setAgree(true); ${wait(400)}` },
  { name: 'password', show: `document.querySelector('[data-tab="pwd"]').click(); document.getElementById('pwdSubmit').click(); ${wait(50)}` },
  { name: 'SMS', show: `document.querySelector('[data-tab="sms"]').click(); document.getElementById('smsSubmit').click(); ${wait(50)}` },
  { name: 'registration', show: `document.getElementById('toRegister').click(); document.getElementById('regAgree').checked = true;
      document.getElementById('regPhone').value = '123'; document.getElementById('regPassword').value = 'abc';
      document.getElementById('regSubmit').click(); ${wait(50)}` },
  { name: 'slider puzzle', show: `LoginPage.puzzle.open({ phone: '13800000001', purpose: 'login' }); ${wait(300)}` },
  { name: 'legal text', show: `document.querySelector('#loginPanel [data-doc="privacy_policy"]').click(); ${wait(100)}` },
  { name: 'phone binding', show: `LoginPage.openBind(); document.getElementById('bindSubmit').click(); ${wait(50)}` },
  { name: 'agreement dialog', show: `LoginPage.confirmAgreement(); ${wait(300)}` },
  { name: 'deletion gate', show: `LoginPage.deletionGate({ deactivated_at: ${FUTURE}, deactivate_finalize_at: ${FUTURE} }); ${wait(300)}` },
];

test('every login view fits its window in both languages, dark and light', async () => {
  const problems = await checkViews(ctx.channel, 'login', VIEWS, { reset: RESET });
  assert.deepEqual(problems, []);
  await settle(ctx.channel, 'login');
  const [login] = (await ctx.channel.windows()).filter((w) => w.label === 'login');
  assert.equal(login.width, 400);
});
