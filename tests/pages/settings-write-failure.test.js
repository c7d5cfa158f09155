'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { flush } = require('./helpers');
const { settingsPage } = require('./settings-fixture');

// Makes the page's storage refuse every write the way a full disk does, until `heal()`.
function fullDisk(page) {
  const proto = page.win.Storage.prototype;
  const real = proto.setItem;
  proto.setItem = function () { throw new page.win.DOMException('The quota has been exceeded.', 'QuotaExceededError'); };
  return { heal: () => { proto.setItem = real; } };
}
// Every toast the page shows (a new one replaces the last on screen), by its text.
function watchToasts(page) {
  const shown = [];
  new page.win.MutationObserver((records) => {
    for (const r of records) for (const n of r.addedNodes) if (n.classList && n.classList.contains('ztoast')) shown.push(n.textContent);
  }).observe(page.doc.body, { childList: true });
  return shown;
}

test('a setting that cannot be stored says so once per episode, in the page language', async (t) => {
  for (const [lang, text] of [['zh-CN', '设置未能保存:磁盘已满或无法写入'], ['en-US', 'Settings could not be saved: the disk is full or cannot be written']]) {
    await t.test(lang, async () => {
      const page = await settingsPage({ storage: { lang, theme: 'dark' } });
      await page.show('appearance');
      const shown = watchToasts(page);
      const disk = fullDisk(page);
      const slider = page.$('.opacity-slider');
      for (const v of [40, 41, 42, 43]) { // every step of a drag writes
        slider.value = String(v);
        slider.dispatchEvent(new page.win.Event('input', { bubbles: true }));
      }
      page.$('.theme-card[data-theme="sepia"]').click();
      await flush();
      assert.equal(page.win.localStorage.getItem('desktop_widget_opacity_v1'), null, 'nothing was kept');
      await flush();
      assert.deepEqual(shown, [text], 'one message for the whole episode');

      // A write that succeeds ends the episode; the next failure speaks again.
      disk.heal();
      await page.show('appearance');
      page.$('.theme-card[data-theme="dark"]').click();
      await flush();
      await page.show('appearance');
      fullDisk(page);
      const s2 = page.$('.opacity-slider');
      s2.value = '50';
      s2.dispatchEvent(new page.win.Event('input', { bubbles: true }));
      await flush();
      assert.deepEqual(shown, [text, text]);
    });
  }
});

test('chime and language writes report a full disk together; a refused native write speaks too', async () => {
  const page = await settingsPage();
  const shown = watchToasts(page);
  const tried = [];
  page.win.Storage.prototype.setItem = function (k) { tried.push(k); throw new page.win.DOMException('full', 'QuotaExceededError'); };
  page.win.Chime.saveSettings(page.win.Chime.loadSettings());
  page.$('[data-lang="en-US"]').click();
  await flush();
  assert.ok(tried.includes('lang') && tried.length >= 2, 'both writes were attempted');
  assert.equal(shown.length, 1, 'one message for chime and language together');

  const page2 = await settingsPage({ results: { get_autostart_enabled: false, set_autostart_enabled: () => Promise.reject(new Error('ENOSPC')) } });
  const shown2 = watchToasts(page2);
  page2.$('#tg-autostart').click();
  await flush();
  assert.equal(page2.$('#tg-autostart').getAttribute('data-on'), '0', 'the switch reverts');
  assert.deepEqual(shown2, ['设置未能保存:磁盘已满或无法写入']);
});
