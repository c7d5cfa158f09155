'use strict';
// The anniversary card templates: countdowns with lunar dates (against the
// published calendar), the countdown text, the ring and the flip tiles.
const test = require('node:test');
const assert = require('node:assert/strict');
const { makeWindow, TEXTS } = require('./helpers');

// A window whose clock says `today` (local midnight plus some hours).
function at(today, lang = 'zh-CN') {
  const [y, m, d] = today.split('-').map(Number);
  const fixed = new Date(y, m - 1, d, 15, 30).getTime();
  return makeWindow({
    scripts: ['lib/lunar.js', ...TEXTS, 'js/anniv-templates.js'],
    storage: { lang },
    before: (w) => {
      const Real = w.Date;
      class FixedDate extends Real {
        constructor(...a) { if (a.length) super(...a); else super(fixed); }
        static now() { return fixed; }
      }
      w.Date = FixedDate;
    },
  }).win;
}

test('countdowns from 2025 to 2027 follow the Gregorian and lunar rules', () => {
  const cases = [
    // [today, date, recurrence, lunar, days, what]
    ['2025-02-20', '2024-02-29', 'yearly', false, 9, '29 February rolls to 1 March in 2025'],
    ['2027-02-20', '2024-02-29', 'yearly', false, 9, 'and in 2027'],
    ['2028-02-20', '2024-02-29', 'yearly', false, 9, 'a leap year keeps 29 February'],
    ['2025-06-10', '2025-06-09', 'none', false, -1, 'a one-time date yesterday'],
    ['2025-06-10', '2025-06-10', 'none', false, 0, 'today'],
    ['2025-06-10', '2020-06-09', 'yearly', false, 364, 'a yearly date just past waits a year'],
    ['2025-02-01', '1990-01-01', 'yearly', true, 381, 'lunar new year 2026 falls on 17 February'],
    ['2026-09-01', '1990-08-15', 'yearly', true, 24, 'mid-autumn 2026 on 25 September'],
    ['2027-09-01', '2027-08-15', 'none', true, 14, 'a one-time lunar date: mid-autumn 2027 on 15 September'],
    ['2026-01-01', '2000-12-30', 'yearly', true, 46, 'January before the new year: the 30th of a 29-day month is the 29th'],
    ['2026-03-01', '2025-08-15', 'bogus', false, null, 'not a date'],
  ];
  for (const [today, date, rec, lunar, want, what] of cases) {
    const w = at(today);
    const text = what === 'not a date' ? '2025-08' : date;
    assert.equal(w.AnnivTemplates.daysUntil(text, rec, lunar), want, what);
  }
});

test('a leap month that does not recur falls back to the plain month', () => {
  const w = at('2026-01-10');
  const next = w.AnnivTemplates.lunarNextOccurrence(2025, -6, 15, 'yearly');
  assert.equal(next.toDateString(), new Date(2026, 6, 28).toDateString());
  assert.equal(w.AnnivTemplates.lunarToSolarSafe(2026, -6, 15).toDateString(), new Date(2026, 6, 28).toDateString());
});

test('the countdown text, the ring and the flip tiles', () => {
  const w = at('2025-06-10');
  const T = w.AnnivTemplates;
  const plain = (v) => JSON.parse(JSON.stringify(v));
  assert.deepEqual(plain(T.daysText(null)), { num: '—', unit: '天后', past: false });
  assert.deepEqual(plain(T.daysText(5)), { num: '5', unit: '天后', past: false });
  assert.deepEqual(plain(T.daysText(0)), { num: '今天', unit: '', past: true });
  assert.deepEqual(plain(T.daysText(-1)), { num: '1', unit: '天前', past: true });
  const rings = [[0, 0], [365, 402], [400, 402], [-73, 80], [null, 402]];
  for (const [days, off] of rings) assert.equal(T.ringOffset(days), off, `ring ${days}`);
  assert.deepEqual(plain(T.flipTiles('7')), ['0', '7']);
  assert.deepEqual(plain(T.flipTiles('123')), ['1', '2', '3']);
  assert.deepEqual(plain(T.flipTiles('今天')), ['今', '天']);
  // The pass stub turns grey for a past date; unknown templates draw the pass.
  const view = { title: '<b>x</b>', meta: 'm', date: '', icon: '✦', note: '', c1: '#000', c2: '#111', days: -1 };
  const html = T.render('Pass', view);
  assert.match(html, /ac-pass-stub past/);
  assert.match(html, /&lt;b&gt;x&lt;\/b&gt;/);
  assert.equal(T.render('nope', view), T.render('pass', view));
});

test('the card view from card data and from the form', () => {
  const w = at('2025-06-10');
  const T = w.AnnivTemplates;
  const lunarCard = T.viewFromCard({ title: '', is_lunar: 1, lunar_date: '农历七月廿五', target_date: '2025-07-25', recurrence: 'yearly', color: 'red' });
  assert.equal(lunarCard.meta, '每年 · 农历七月廿五');
  assert.equal(lunarCard.title, '倒数日');
  assert.deepEqual([lunarCard.c1, lunarCard.c2], ['#e11d48', '#b5295a']);
  const solar = T.viewFromCard({ title: 'A', is_lunar: 0, target_date: '2025-06-14', color: 'nope' });
  assert.equal(solar.meta, '一次性 · 公历 · 06-14');
  assert.equal(solar.days, 4);
  assert.equal(solar.c1, '#5558e8');
  // Without the lunar library the service's days_left stands in.
  delete w.Lunar;
  assert.equal(T.viewFromCard({ is_lunar: 1, target_date: '2025-07-25', days_left: 12 }).days, 12);
  const form = T.viewFromForm({ title: '  ', date: '2026-07-25', recurrence: 'yearly', lunar: true, color: '', icon: ' ', note: ' n ' });
  assert.equal(form.meta, '每年 · 2026-07-25', 'no library: the entered date');
  assert.equal(form.days, null);
  assert.equal(form.note, 'n');
});

test('the lunar label in both languages', () => {
  assert.equal(at('2025-06-10').AnnivTemplates.lunarLabel('2026-07-25'), '农历七月廿五');
  const en = at('2025-06-10', 'en-US').AnnivTemplates;
  assert.equal(en.lunarLabel('2026-07-25'), 'Lunar 7/25');
  assert.equal(en.lunarLabel('2025--6-3'), '');
});
