'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { flush } = require('./helpers');
const { settingsPage } = require('./settings-fixture');

test('the autostart switch flips at once, is disabled during the call and reverts on failure', async (t) => {
  for (const fails of [false, true]) {
    await t.test(fails ? 'refused' : 'accepted', async () => {
      let finish;
      const page = await settingsPage({ results: {
        get_autostart_enabled: true,
        set_autostart_enabled: () => new Promise((resolve, reject) => { finish = () => (fails ? reject(new Error('no')) : resolve(null)); }),
      } });
      const sw = page.$('#tg-autostart');
      assert.equal(sw.getAttribute('data-on'), '1');
      sw.click();
      assert.equal(sw.getAttribute('data-on'), '0');
      assert.equal(sw.disabled, true);
      assert.deepEqual(page.calls('set_autostart_enabled').map((c) => c.args.enabled), [false]);
      finish();
      await flush();
      assert.equal(sw.getAttribute('data-on'), fails ? '1' : '0');
      assert.equal(sw.disabled, false);
    });
  }
});

test('the language buttons switch every window, and work without the texts module', async () => {
  const page = await settingsPage();
  assert.equal(page.$('.lang-choice.active').getAttribute('data-lang'), 'zh-CN');
  page.$('[data-lang="en-US"]').click();
  assert.equal(page.win.localStorage.getItem('lang'), 'en-US');
  assert.ok(page.bus.emitted.some((e) => e.name === 'lang-changed' && e.payload === 'en-US'));
  assert.equal(page.$('.lang-choice.active').getAttribute('data-lang'), 'en-US', 'the section is rebuilt');

  const bare = await settingsPage();
  delete bare.win.I18n;
  bare.$('[data-lang="en-US"]').click();
  assert.equal(bare.win.localStorage.getItem('lang'), 'en-US');
  assert.equal(bare.doc.documentElement.getAttribute('lang'), 'en-US');
  assert.ok(bare.bus.emitted.some((e) => e.name === 'lang-changed' && e.payload === 'en-US'));
  assert.equal(bare.$('.lang-choice.active').getAttribute('data-lang'), 'en-US');
});

test('theme cards: the shown themes in order with their palettes; a click stores and rebuilds', async () => {
  const page = await settingsPage({ storage: { theme: 'sepia' } });
  await page.show('appearance');
  assert.deepEqual(page.$$('.theme-card').map((c) => c.getAttribute('data-theme')), ['dark', 'harbor', 'sepia', 'ocean', 'iris', 'mountain']);
  const sepia = page.$('.theme-card[data-theme="sepia"]');
  assert.ok(sepia.classList.contains('active'));
  assert.equal(sepia.querySelector('.theme-tag').textContent, '当前');
  assert.equal(sepia.querySelector('.mini-logo').style.background, 'rgb(242, 160, 95)');
  const cells = [...sepia.querySelectorAll('.mini-cell')];
  assert.equal(cells.length, 35);
  assert.deepEqual([cells[3].textContent, cells[4].textContent, cells[34].textContent, cells[16].textContent], ['', '1', '31', '13']);
  assert.ok(cells[16].classList.contains('today'));
  assert.equal(page.$('.opacity-slider'), null, 'no opacity block outside dark');
  page.$('.theme-card[data-theme="harbor"]').click();
  assert.equal(page.win.localStorage.getItem('theme'), 'harbor');
  assert.ok(page.bus.emitted.some((e) => e.name === 'theme-changed' && e.payload === 'harbor'));
  assert.ok(page.$('.theme-card[data-theme="harbor"]').classList.contains('active'));
});

test('the opacity block reads bad values as 80, applies the strengths and orders its events', async (t) => {
  for (const [stored, shown] of [['55', 80], ['105', 80], ['abc', 80], ['', 80], ['85', 85], ['60', 60]]) {
    await t.test(JSON.stringify(stored), async () => {
      const page = await settingsPage({ storage: { theme: 'dark', desktop_widget_opacity_v1: stored } });
      await page.show('appearance');
      assert.equal(page.$('.opacity-slider').value, String(shown));
      assert.equal(page.$('.opacity-value').textContent, shown + '%');
    });
  }
  const page = await settingsPage({ storage: { theme: 'dark' } });
  await page.show('appearance');
  const slider = page.$('.opacity-slider');
  const move = (v) => { slider.value = String(v); slider.dispatchEvent(new page.win.Event('input')); };
  page.win.Date.now = () => 1000; // every move in the same millisecond
  move(85);
  move(90);
  assert.equal(page.win.localStorage.getItem('desktop_widget_opacity_v1'), '90');
  const style = page.doc.documentElement.style;
  move(85);
  assert.deepEqual(['--widget-bg-strength', '--widget-surface-strength', '--widget-card-strength', '--widget-field-strength',
    '--widget-popover-strength'].map((n) => style.getPropertyValue(n)), ['85%', '55%', '48%', '36%', '65%']);
  const events = page.bus.emitted.filter((e) => e.name === 'widget-opacity-changed').map((e) => e.payload);
  assert.deepEqual(events.map((e) => e.value), [85, 90, 85]);
  assert.ok(events[1].seq > events[0].seq && events[2].seq > events[1].seq);
});

test('a wallpaper is stored as the canvas JPEG, at most 1920 px on its longer side', async (t) => {
  const cases = [
    { image: { width: 4000, height: 3000 }, size: [1920, 1440] },
    { image: { width: 800, height: 600 }, size: [800, 600] },
    { image: { width: 1000, height: 5000 }, size: [384, 1920] },
    { image: { width: 0, height: 600 }, size: null },
    { image: { width: 10, height: 10, fail: true }, size: null },
  ];
  for (const c of cases) {
    await t.test(JSON.stringify(c.image), async () => {
      const page = await settingsPage({ image: c.image });
      const errors = [];
      page.win.console.error = (...a) => errors.push(a.join(' '));
      await page.show('appearance');
      await page.win.SettingsGeneral.importWallpaper(new page.win.File(['raw'], 'w.png', { type: 'image/png' }));
      await flush();
      const stored = page.win.localStorage.getItem('desktop_widget_wallpaper_v1');
      if (c.size) {
        assert.match(stored, /^data:image\/jpeg;base64,/);
        assert.deepEqual(page.encoded.map((e) => [e.width, e.height, e.quality]), [[...c.size, 0.85]]);
        assert.ok(page.$('.wallpaper-card.has-image'));
        page.$('.wallpaper-clear').click();
        assert.equal(page.win.localStorage.getItem('desktop_widget_wallpaper_v1'), null);
      } else {
        assert.equal(stored, null);
        assert.match(errors[0], /^\[Settings\] 背景图导入失败:/);
      }
    });
  }
});
