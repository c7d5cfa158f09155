'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { flush } = require('./helpers');
const { settingsPage } = require('./settings-fixture');

const KEY = 'chime_settings_v1';
const open = async (settings) => {
  const page = await settingsPage({ query: '?section=chime', storage: settings ? { [KEY]: JSON.stringify(settings) } : {} });
  const stored = () => JSON.parse(page.win.localStorage.getItem(KEY));
  const switches = () => page.$$('#settingsPanel .toggle-switch').map((s) => s.getAttribute('data-on'));
  const toasts = () => page.$$('.ztoast').map((e) => e.textContent);
  return Object.assign(page, { stored, switches, toasts });
};

test('a delivery method never stays on without a chime time', async () => {
  const page = await open({ hourly: false, halfHour: false, showCard: true, playSound: true });
  assert.deepEqual([page.stored().showCard, page.stored().playSound], [false, false]);
  assert.deepEqual(page.switches(), ['0', '0'], 'only the time group is shown');

  const on = await open({ hourly: true, halfHour: false, showCard: true, playSound: true });
  assert.deepEqual(on.switches(), ['1', '0', '1', '1']);
  on.$$('#settingsPanel .toggle-switch')[0].click();
  assert.deepEqual([on.stored().hourly, on.stored().showCard, on.stored().playSound], [false, false, false]);
  assert.equal(on.$$('#settingsPanel .toggle-switch').length, 2);
});

test('the last remaining method cannot be switched off', async () => {
  const page = await open({ hourly: true, showCard: false, playSound: true });
  const tone = page.$$('#settingsPanel .toggle-switch')[3];
  tone.click();
  assert.equal(page.stored().playSound, true);
  assert.ok(page.toasts().some((t) => t.includes('至少保留一种提醒方式，否则报时不会被你看见。')));
  page.$$('#settingsPanel .toggle-switch')[2].click();
  assert.equal(page.stored().showCard, true);
  page.$$('#settingsPanel .toggle-switch')[3].click();
  assert.equal(page.stored().playSound, false, 'with the card on the tone may go');
});

test('layout previews use the popup markup; old ids mark the layout they map to; a click picks', async (t) => {
  for (const [stored, chosen] of [['info-senior', 'pc-info-bar'], ['watchface', 'watchface-compact'], ['gradient', 'glow-vertical']]) {
    await t.test(stored, async () => {
      const page = await open({ hourly: true, showCard: true, playSound: false, cardStyle: stored, cardPersona: stored });
      const choices = page.$$('.chime-style');
      assert.deepEqual(choices.map((c) => c.getAttribute('data-layout')),
        ['glow-vertical', 'capsule-lines', 'calendar-side', 'pc-info-bar', 'watchface-compact']);
      assert.deepEqual(page.$$('.chime-style.active').map((c) => c.getAttribute('data-layout')), [chosen]);
      assert.ok(page.$('.chime-stage[data-style="capsule-lines"] > .chime-card .cc-compact-date'));
      assert.ok(page.$('.chime-stage[data-style="watchface-compact"] > .chime-watch .cw-hand.sec'));
      assert.equal(page.$$('.chime-stage[data-style="watchface-compact"] .cw-tick.major').length, 4);
    });
  }
  const page = await open({ hourly: true, showCard: true, playSound: true });
  page.$('.chime-style[data-layout="calendar-side"]').click();
  assert.deepEqual([page.stored().cardStyle, page.stored().cardPersona], ['calendar-side', 'calendar-side']);
  page.$('.chime-tone[data-sound="beep"] .chime-pick').click();
  assert.equal(page.stored().sound, 'beep');
  assert.equal(page.$('.chime-tone[data-sound="beep"] .chime-pick').textContent, '当前');
});

test('the preview tip by hour and the sub-text reading', async () => {
  const page = await open();
  const { tipFor, previewDate, handAngles } = page.win.SettingsChime;
  assert.deepEqual([10, 11, 13, 17, 21, 22, 'x'].map(tipFor),
    ['早上好，准点啦', '午间休息一下', '午间休息一下', '活动一下吧', '晚上了，慢慢收尾', '夜深了，明天再继续', '准点啦']);
  const at = new page.win.Date(2026, 4, 13, 10, 59, 0);
  const d = previewDate(at);
  assert.equal(d.weekday, '星期三');
  assert.equal(d.short, '周三');
  assert.deepEqual([d.month, d.day], [5, 13]);
  assert.match(d.lunar, /^农历/);
  page.win.Chime.buildSubText = () => '5月2日 周天 · 农历三月十六';
  assert.deepEqual(JSON.parse(JSON.stringify(previewDate(at))), { month: 5, day: 2, weekday: '星期日', short: '周日', lunar: '农历三月十六' });
  page.win.Chime.buildSubText = () => 'May 13 Wed';
  assert.equal(previewDate(at).weekday, '星期三');
  assert.equal(previewDate(at).lunar, '');
  const a = handAngles(new page.win.Date(2026, 0, 1, 15, 30, 36));
  assert.deepEqual([a.hour, a.min, a.sec].map((v) => Math.round(v * 1e6) / 1e6), [105.3, 183.6, 216]);
});

test('the watch face ticks each second until it leaves the document; without the module a notice', async () => {
  const page = await open({ hourly: true, showCard: true, playSound: false, cardStyle: 'watchface-compact' });
  const watch = page.$('.chime-watch');
  const before = watch.style.getPropertyValue('--sec-angle');
  assert.match(before, /deg$/);
  for (let i = 0; i < 3; i++) {
    watch.classList.remove('tick');
    page.clock.tick(1000);
    assert.ok(watch.classList.contains('tick'), 'refreshed on the next whole second');
  }
  await page.show('basic');
  watch.classList.remove('tick');
  page.clock.tick(3000);
  assert.equal(watch.classList.contains('tick'), false, 'a removed card stops ticking');

  const bare = await settingsPage({ query: '?section=basic', before: undefined });
  delete bare.win.Chime;
  await bare.show('chime');
  assert.match(bare.panel().textContent, /音频模块未加载, 请重启挂件/);
});

test('in English the preview card reads in English: no Chinese word is left on it', async () => {
  const page = await open();
  page.win.I18n.sync('en-US');
  await flush(5);
  const { tipFor, previewDate } = page.win.SettingsChime;
  assert.deepEqual([9, 12, 15, 20, 23].map(tipFor), ['Good morning!', 'Midday break', 'Time to move', 'Wind down now', 'Time to rest']);
  const d = previewDate(new page.win.Date(2026, 11, 18, 9, 0, 0));
  assert.deepEqual([d.weekday, d.short, d.lunar], ['Friday', 'Fri', '']);
  const cards = [...page.doc.querySelectorAll('.chime-card, .chime-watch')];
  assert.ok(cards.length > 0, 'a preview is drawn');
  for (const c of cards) assert.doesNotMatch(c.textContent, /[\u4e00-\u9fff]/, c.textContent);
});
