'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { openPage, createHost, flush, key } = require('./helpers');

const KEY = 'updater_available_info_v1';
const stored = (version) => JSON.stringify({ version, current_version: '1.2.19', body: '', detected_at: 5 });

// The about page with a host whose check_for_update answers from `check`.
async function aboutPage({ storage = {}, version = '1.2.20', check = () => null, bridge = true, fetch } = {}) {
  const host = bridge ? createHost(null, { results: { get_app_version: [version, 1002020, 'windows'], check_for_update: check } }) : null;
  const w = openPage('about.html', {
    storage: Object.assign({ lang: 'zh-CN' }, storage),
    host,
    before(win) {
      win.fetch = fetch || (async () => { throw new TypeError('offline'); });
      win.console.error = () => {};
    },
  });
  if (w.doc.readyState === 'loading') await new Promise((r) => w.doc.addEventListener('DOMContentLoaded', r));
  await flush(10);
  const $ = (id) => w.doc.getElementById(id);
  return Object.assign(w, { host, $, status: () => $('updateStatus').textContent, dot: () => !$('updateDot').hidden });
}

const checks = (page) => page.host.calls.filter((c) => c.cmd === 'check_for_update').length;

test('a stored update not newer than the running version is cleared; a newer one shows the dot', async (t) => {
  const cases = [
    { stored: '1.2.20', dot: false, status: '', kept: false },
    { stored: '1.2.21', dot: true, status: '发现新版本 v1.2.21', kept: true },
  ];
  for (const c of cases) {
    await t.test(c.stored, async () => {
      // The automatic check fails (offline), so what remains is what the version rule left.
      const page = await aboutPage({ storage: { [KEY]: stored(c.stored) }, check: () => Promise.reject(new Error('offline')) });
      assert.equal(page.$('versionText').textContent, '版本 1.2.20');
      assert.equal(page.dot(), c.dot);
      assert.equal(page.win.localStorage.getItem(KEY) !== null, c.kept);
      assert.equal(page.status(), c.status);
    });
  }
});

test('the automatic check asks nothing; an interactive one asks; a click during the automatic check joins it', async () => {
  let release;
  const pending = new Promise((r) => { release = r; });
  const found = { version: '1.3.0', current_version: '1.2.20', body: '修复若干问题' };
  const page = await aboutPage({ check: () => pending });
  assert.equal(checks(page), 1);
  assert.ok(page.$('updateRow').classList.contains('busy'));
  assert.equal(page.status(), '检查中…');
  page.$('updateRow').click();
  key(page.win, page.$('updateRow'), 'Enter');
  assert.equal(checks(page), 1, 'the clicks join the running check');
  release(found);
  await flush(10);
  assert.equal(page.doc.querySelector('.zdlg-mask'), null, 'no install question from the automatic check');
  assert.equal(page.dot(), true);
  assert.equal(page.status(), '发现新版本 v1.3.0');
  assert.equal(page.$('updateRow').classList.contains('busy'), false);

  page.$('updateRow').click();
  await flush(10);
  assert.equal(checks(page), 2);
  const dialog = page.doc.querySelector('.zdlg-mask');
  assert.ok(dialog, 'the interactive check asks');
  assert.match(dialog.textContent, /发现新版本 1\.3\.0/);
  assert.match(dialog.textContent, /修复若干问题/);
  dialog.querySelector('[data-cancel]').click();
  await flush(5);
  assert.equal(page.dot(), true, 'later keeps the dot');
  assert.equal(page.host.calls.some((c) => c.cmd === 'download_and_install_update'), false);

  page.$('updateRow').click();
  await flush(10);
  page.doc.querySelector('.zdlg-mask [data-ok]').click();
  await flush(10);
  assert.equal(page.host.calls.some((c) => c.cmd === 'download_and_install_update'), true);
});

test('offline: an interactive check keeps a stored update, and says it failed without one', async () => {
  const offline = () => Promise.reject(new Error('network down'));
  const withUpdate = await aboutPage({ storage: { [KEY]: stored('1.2.21') }, check: offline });
  withUpdate.$('updateRow').click();
  await flush(10);
  assert.equal(withUpdate.dot(), true);
  assert.equal(withUpdate.status(), '发现新版本 v1.2.21');

  const without = await aboutPage({ check: offline });
  assert.equal(without.status(), '', 'the failed automatic check shows nothing');
  without.$('updateRow').click();
  await flush(10);
  assert.equal(without.dot(), false);
  assert.equal(without.status(), '检查失败,请稍后重试');
});

test('a click during a failing automatic check is told that it failed, in both languages', async (t) => {
  for (const [lang, text] of [['zh-CN', '检查失败,请稍后重试'], ['en-US', 'Check failed, please try again later']]) {
    await t.test(lang, async () => {
      let fail;
      const page = await aboutPage({ storage: { lang }, check: () => new Promise((_, reject) => { fail = reject; }) });
      page.$('updateRow').click();
      assert.equal(checks(page), 1, 'the click joins the running check');
      fail(new Error('update request stalled'));
      await flush(10);
      assert.equal(page.status(), text);
      assert.equal(page.$('updateRow').classList.contains('busy'), false);
    });
  }
});

test('without the host bridge the chip shows a dash and a check says it needs the app', async () => {
  const page = await aboutPage({ bridge: false });
  assert.equal(page.$('versionText').textContent, '版本 —');
  page.$('updateRow').click();
  await flush();
  assert.equal(page.status(), '只能在客户端内检查更新');
});

test('legal documents: the HTML wins over Markdown and is cleaned; Markdown, empty and failures', async (t) => {
  const answer = (status, body) => ({ ok: status < 300, status, json: async () => body });
  const cases = [
    { name: 'html', doc: { version: '3', content_html: '<p>条款</p><img src="x" onerror="alert(1)">', content: '# 不用' },
      has: '<p>条款</p>', lacks: ['onerror', '不用'], version: 'v3' },
    { name: 'markdown', doc: { content: '# 隐私政策\n\n- 必要数据' }, has: '<li>必要数据</li>', lacks: [], version: '' },
    { name: 'empty', doc: {}, has: '暂无内容', lacks: [], version: '' },
    { name: 'failure', status: 500, doc: {}, has: '加载失败:HTTP 500', lacks: [], version: '' },
  ];
  for (const c of cases) {
    await t.test(c.name, async () => {
      const urls = [];
      const page = await aboutPage({ fetch: async (url, opts) => {
        urls.push([url, opts]);
        return answer(c.status || 200, c.doc);
      } });
      page.win.API.setBaseURL('http://127.0.0.1:9');
      page.doc.querySelector('[data-doc="privacy_policy"]').click();
      await flush(10);
      const body = page.doc.querySelector('.zdlg-mask .zdlg-body').innerHTML;
      assert.ok(body.includes(c.has), body);
      for (const bad of c.lacks) assert.equal(body.includes(bad), false, bad);
      assert.equal(page.doc.querySelector('.zdlg-mask h3').textContent.trim(), ('隐私政策 ' + c.version).trim());
      assert.equal(urls[0][0], 'http://127.0.0.1:9/api/legal/privacy_policy?lang=zh-CN');
      assert.equal(urls[0][1], undefined, 'no authorization is sent');
    });
  }
});

test('the close button and Escape close the window; Escape inside a dialog only closes the dialog', async () => {
  const page = await aboutPage();
  let closed = 0;
  page.win.__HOST__.window = { getCurrentWindow: () => ({ close: async () => { closed++; } }) };
  page.$('closeBtn').click();
  key(page.win, page.doc.body, 'Escape');
  assert.equal(closed, 2);
  page.win.ZDialog.info({ title: 'x', message: 'y' });
  key(page.win, page.doc.body, 'Escape');
  assert.equal(closed, 2);
  assert.equal(page.doc.querySelector('.zdlg-mask'), null);
});
