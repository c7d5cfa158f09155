'use strict';
// The pinned-anniversary strip on the day widget page.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startedPage, advance, flush } = require('./day-fixture');

const PATH = '/api/anniversaries?pinned_only=1&limit=5';

async function stripPage(first) {
  const state = { items: first, answers: 0 };
  const page = await startedPage({ routes: { 'GET /api/anniversaries': () => { state.answers++; return [200, { items: state.items }]; } } });
  await flush(10);
  return Object.assign(page, { state, strip: page.doc.getElementById('annivStrip'), loads: () => page.svc.paths('GET').filter((p) => p === PATH).length });
}

const chips = (page) => [...page.doc.querySelectorAll('#annivStrip .anniv-chip')].map((c) => ({
  text: c.textContent, cls: c.className, tip: c.title,
}));

test('the strip sits before the bookmark strip; chips show days, today and days since, with classes and tooltips', async () => {
  const page = await stripPage([
    { id: 1, title: '生日', icon: '🎂', days_left: 12, recurrence: 'yearly', next_occurrence: '2026-12-28' },
    { id: 2, title: '上线', days_left: 0, recurrence: 'none', next_occurrence: '2026-12-16' },
    { id: 3, title: '搬家', icon: '📦', days_left: -3, recurrence: 'none', next_occurrence: '' },
    { id: 4, title: '纪念', icon: '💍', days_left: -3, recurrence: 'yearly' },
  ]);
  assert.equal(page.strip.nextElementSibling.id, 'bookmarkStrip');
  assert.equal(page.strip.hidden, false);
  assert.equal(page.strip.querySelector('.anniv-strip-label').title, '倒数纪念日');
  assert.deepEqual(chips(page), [
    { text: '🎂12天', cls: 'anniv-chip', tip: '生日(每年) · 2026-12-28' },
    { text: '📅今天', cls: 'anniv-chip today', tip: '上线 · 2026-12-16' },
    { text: '📦3天前', cls: 'anniv-chip expired', tip: '搬家' },
    { text: '💍-3天', cls: 'anniv-chip', tip: '纪念(每年)' },
  ]);
});

test('an empty list hides the strip; an anniversary event reloads 300 ms after the last one and an unchanged list draws nothing', async () => {
  const page = await stripPage([]);
  assert.equal(page.strip.hidden, true);
  assert.equal(page.loads(), 1);

  page.state.items = [{ id: 7, title: 'A', icon: '⭐', days_left: 5, recurrence: 'yearly' }];
  for (const event of ['anniversary_pinned', 'anniversary_updated']) page.sockets.last().push({ event, data: {} });
  await advance(page, 250, 50);
  assert.equal(page.loads(), 1, 'debounced');
  await advance(page, 100, 50);
  assert.equal(page.loads(), 2);
  assert.equal(page.strip.hidden, false);
  const chip = page.doc.querySelector('.anniv-chip');

  page.sockets.last().push({ event: 'anniversary_updated', data: {} });
  await advance(page, 400, 50);
  assert.equal(page.loads(), 3);
  assert.equal(page.doc.querySelector('.anniv-chip'), chip, 'same signature: the chip was not redrawn');

  page.state.items = [{ id: 7, title: 'A', icon: '⭐', days_left: 4, recurrence: 'yearly' }];
  page.sockets.last().push({ event: 'anniversary_due', data: {} });
  await advance(page, 400, 50);
  assert.notEqual(page.doc.querySelector('.anniv-chip'), chip);
  assert.equal(page.win.AnniversaryStrip.handleWsEvent({ event: 'anniversary_archived' }), true);
  assert.equal(page.win.AnniversaryStrip.handleWsEvent({ event: 'todo_updated' }), false);
});

test('a chip opens the preview; the strip elsewhere shows the countdown view; failures stay silent', async () => {
  const page = await stripPage([{ id: 42, title: 'A', days_left: 2, recurrence: 'yearly' }]);
  page.D.switchTab('notes');
  page.doc.querySelector('.anniv-chip').click();
  await flush(10);
  assert.deepEqual(page.cmds(['open_anniversary_window']), ['open_anniversary_window']);
  const pending = JSON.parse(page.win.localStorage.getItem('anniv_pending_action'));
  assert.deepEqual([pending.action, pending.id, typeof pending.ts], ['preview', 42, 'number']);
  assert.deepEqual(JSON.parse(JSON.stringify(page.bus.emitted.filter((e) => e.name === 'anniv-pending-action').map((e) => e.payload))),
    [{ action: 'preview', id: 42 }]);
  assert.equal(page.D._activeTab, 'notes', 'a chip opens nothing else');

  page.strip.click();
  assert.equal(page.D._activeTab, 'day');
  assert.equal(page.D.viewMode, 'anniv');
  assert.deepEqual(page.cmds(['open_anniversary_window']), ['open_anniversary_window']);

  page.svc.fail.add('GET /api/anniversaries');
  page.win.AnniversaryStrip.scheduleRefresh();
  await advance(page, 400, 50);
  assert.equal(page.strip.hidden, false, 'a failed load keeps what is shown');
});
