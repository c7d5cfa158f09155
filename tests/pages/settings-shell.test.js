'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { flush } = require('./helpers');
const { settingsPage } = require('./settings-fixture');

test('the start section follows the query; one-section mode needs a known section', async (t) => {
  const cases = [
    { query: '', active: 'basic', single: false, header: '设置' },
    { query: '?section=devices', active: 'security', single: false, header: '设置' },
    { query: '?section=nowhere', active: 'basic', single: false, header: '设置' },
    { query: '?section=quota&mode=single', active: 'quota', single: true, header: '我的配额' },
    { query: '?section=devices&mode=single', active: 'security', single: true, header: '账号安全' },
    { query: '?section=nowhere&mode=single', active: 'basic', single: false, header: '设置' },
  ];
  for (const c of cases) {
    await t.test(c.query || '(none)', async () => {
      const page = await settingsPage({ query: c.query });
      assert.equal(page.active(), c.active);
      assert.equal(page.doc.body.classList.contains('single-section'), c.single);
      assert.equal(page.header(), c.header);
    });
  }
});

test('settings-section switches an open page, an empty payload to basic; settings-theme stays in this window', async () => {
  const page = await settingsPage({ storage: { theme: 'dark' } });
  page.bus.deliver('settings-section', 'appearance');
  assert.equal(page.active(), 'appearance');
  assert.ok(page.panel().querySelector('.theme-grid'));
  page.bus.deliver('settings-section', '');
  assert.equal(page.active(), 'basic');
  assert.ok(page.panel().querySelector('#tg-autostart'));

  page.bus.deliver('settings-theme', 'harbor');
  assert.ok(page.doc.body.classList.contains('theme-harbor'));
  assert.equal(page.win.localStorage.getItem('theme'), 'dark');
  assert.equal(page.bus.emitted.some((e) => e.name === 'theme-changed'), false);
});

test('a language change re-renders the shown section and the header; close asks the native side', async () => {
  const single = await settingsPage({ query: '?section=shortcuts&mode=single' });
  single.win.I18n.set('en-US');
  await flush();
  assert.equal(single.header(), 'Shortcuts');
  assert.equal(single.doc.querySelector('.panel-title').textContent, 'Shortcuts');

  const page = await settingsPage();
  await page.show('appearance');
  page.win.I18n.set('en-US');
  assert.equal(page.header(), 'Settings');
  assert.equal(page.doc.querySelector('.panel-title').textContent, 'Appearance');
  page.$('#settingsClose').click();
  assert.equal(page.calls('close_settings_window').length, 1);
});
