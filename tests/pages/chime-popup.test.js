'use strict';
// The chime card page: what it reads from its URL, its layouts and its close.
const assert = require('node:assert/strict');
const { test } = require('node:test');
const { openPage, createHost, flush } = require('./helpers.js');

function card(query, storage = { lang: 'zh-CN' }) {
  const host = createHost(null);
  const w = openPage('chime-popup.html', { url: `http://localhost/chime-popup.html${query}`, host, storage });
  const text = (sel) => w.doc.querySelector(sel).textContent;
  return Object.assign(w, { host, text, closes: () => host.calls.filter((c) => c.cmd === 'close_chime_popup').length });
}

test('defaults: no time shows --:--, no style the glow card', () => {
  const w = card('');
  assert.equal(w.doc.body.getAttribute('data-style'), 'glow-vertical');
  assert.equal(w.text('.cc-time'), '--:--');
  assert.equal(w.doc.getElementById('watch').hidden, true);
});

test('layouts: the nine ids stay, older ids map onto them, unknown ones fall back', () => {
  const cases = [
    ['top-label', 'top-label'], ['minimal-vertical', 'minimal-vertical'], ['calendar-left', 'calendar-left'],
    ['glass', 'glow-vertical'], ['calendar-senior', 'calendar-left'], ['info-work', 'pc-info-bar'],
    ['watchface', 'watchface-compact'], ['Top-Label', 'glow-vertical'], ['nonsense', 'glow-vertical'],
  ];
  for (const [style, layout] of cases) {
    assert.equal(card(`?time=10%3A00&style=${encodeURIComponent(style)}`).doc.body.getAttribute('data-style'), layout, style);
  }
});

test('the date line fills the date, weekday and lunar parts in both languages', async () => {
  const zh = card(`?time=09%3A30&sub=${encodeURIComponent('1月5日 周一 · 农历腊月十七')}&style=calendar-side`);
  assert.deepEqual([zh.text('.cc-time'), zh.text('.cc-month'), zh.text('.cc-day'), zh.text('.cc-week'), zh.text('.cc-lunar'), zh.text('.cc-hour')],
    ['09:30', '1月', '5', '周一', '农历腊月十七', '09']);
  const en = card(`?time=09%3A30&sub=${encodeURIComponent('Jan 5 Mon')}`, { lang: 'en-US' });
  await flush();
  assert.deepEqual([en.text('.cc-left-md'), en.text('.cc-week'), en.text('.cc-lunar'), en.text('.cc-label')], ['Jan 5', 'Mon', '', 'Time check']);
});

test('the watch face turns its hands', () => {
  const w = card('?time=10%3A00&style=watchface-compact');
  assert.equal(w.doc.getElementById('card').hidden, true);
  assert.equal(w.doc.querySelectorAll('.cw-tick').length, 60);
  assert.match(w.doc.getElementById('watch').style.getPropertyValue('--min-angle'), /deg$/);
});

test('fades at 6 s and closes 400 ms later; a click closes at once, once', async () => {
  const w = card('?time=10%3A00');
  w.clock.tick(5999);
  assert.equal(w.doc.getElementById('card').classList.contains('fade-out'), false);
  w.clock.tick(1);
  assert.equal(w.doc.getElementById('card').classList.contains('fade-out'), true);
  w.clock.tick(399);
  assert.equal(w.closes(), 0);
  w.clock.tick(1);
  assert.equal(w.closes(), 1);

  const c = card('?time=10%3A00');
  c.doc.getElementById('closeBtn').click();
  assert.equal(c.closes(), 1);
  c.clock.tick(7000);
  await flush();
  assert.equal(c.closes(), 1);
});
