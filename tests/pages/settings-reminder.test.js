'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { flush } = require('./helpers');
const { settingsPage } = require('./settings-fixture');

const prefs = (r) => ({ items: { reminder_settings: Object.assign({ quiet_hours_enabled: true }, r) } });

async function open(record, { put } = {}) {
  const puts = [];
  const page = await settingsPage({ query: '?section=reminder', routes: {
    'GET /api/me/preferences': prefs(record),
    'PUT /api/me/preferences': (body) => { puts.push(body.items.reminder_settings); return put ? put(puts.length) : { ok: true }; },
  } });
  await flush(10);
  delete page.win.WheelTimePicker; // the page's own list
  const box = (which) => page.$(`.quiet-${which}`);
  const pick = async (which, value) => {
    box(which).click();
    page.$(`.quiet-${which} .quiet-time-choice[data-value="${value}"]`).click();
  };
  return Object.assign(page, { puts, box, pick, endLabel: () => page.$('.quiet-end-label').textContent,
    saved: () => page.$('.reminder-saved').classList.contains('show') });
}

test('the end label names the next day when the range crosses midnight; an off-grid value is a choice', async () => {
  const night = await open({ quiet_hours_start: '23:00', quiet_hours_end: '07:00' });
  assert.equal(night.endLabel(), '次日 结束');
  const day = await open({ quiet_hours_start: '08:00', quiet_hours_end: '12:00' });
  assert.equal(day.endLabel(), '结束');
  const odd = await open({ quiet_hours_start: '22:15' });
  assert.equal(odd.box('start').querySelector('.quiet-time-value').textContent, '22:15');
  odd.box('start').click();
  const values = odd.$$('.quiet-time-choice').map((c) => c.getAttribute('data-value'));
  assert.equal(values.length, 49);
  assert.deepEqual(values.slice(44, 47), ['22:00', '22:15', '22:30']);
  assert.deepEqual([values[0], values[48]], ['00:00', '23:30']);
  odd.doc.body.click();
  assert.equal(odd.$('.quiet-time-list'), null, 'a click outside closes the list');
  assert.equal(JSON.parse(odd.win.localStorage.getItem('reminder_settings_v1')).quiet_hours_start, '22:15');
});

test('times save 600 ms after the last change, as one PUT; the saved mark shows for 1200 ms', async () => {
  const page = await open({ quiet_hours_start: '22:00', quiet_hours_end: '08:00' });
  await page.pick('start', '21:00');
  page.clock.tick(300);
  await page.pick('start', '20:30');
  page.clock.tick(300);
  await page.pick('end', '07:30');
  page.clock.tick(599);
  assert.equal(page.puts.length, 0);
  page.clock.tick(1);
  await flush();
  assert.equal(page.puts.length, 1);
  assert.deepEqual([page.puts[0].quiet_hours_start, page.puts[0].quiet_hours_end, page.puts[0].snooze_minutes], ['20:30', '07:30', 5]);
  assert.equal(page.saved(), true);
  assert.equal(JSON.parse(page.win.localStorage.getItem('reminder_settings_v1')).quiet_hours_start, '20:30');
  page.clock.tick(1200);
  assert.equal(page.saved(), false);
});

test('a switch saves at once; a change during a running save gets one trailing save; a failure shows no mark', async () => {
  let release;
  const page = await open({ quiet_apply_pc: true, quiet_apply_mobile: true }, {
    put: (n) => (n === 1 ? new Promise((r) => { release = () => r({ ok: true }); }) : { ok: true }),
  });
  const [main, pc, mobile] = page.$$('#settingsPanel .toggle-switch');
  pc.click();
  mobile.click();
  assert.equal(page.puts.length, 1, 'the second change waits');
  release();
  await flush(10);
  assert.equal(page.puts.length, 2, 'and is not lost');
  assert.deepEqual([page.puts[1].quiet_apply_pc, page.puts[1].quiet_apply_mobile], [false, false]);
  main.click();
  assert.equal(page.$('.quiet-detail').hidden, true);

  const failing = await open({}, { put: () => [500, { detail: 'down' }] });
  failing.$$('#settingsPanel .toggle-switch')[1].click();
  await flush(10);
  assert.equal(failing.puts.length, 1);
  assert.equal(failing.saved(), false);
});
