'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { startedPage, advance } = require('./day-fixture');

const pad = (n) => String(n).padStart(2, '0');
const today = () => { const d = new Date(); return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`; };
const at = (id, hm) => ({ id, title: `T${id}`, start_time: `${today()}T${hm}:00`, created_by_id: 1 });
const BOUND = 16 * 1024 * 1024;
const dayKey = () => `GET /api/todos/date/${today()}`;
const shown = (page) => [...page.doc.querySelectorAll('#timeline .todo-item')].map((b) => b.dataset.id);
const message = (page) => { const m = page.doc.querySelector('#timeline .timeline-refused'); return m ? m.textContent : null; };

test('a day answer over the bound draws the hours and says why the day is empty', async (t) => {
  for (const [lang, text] of [['zh-CN', '这一天的事项太多,无法显示'], ['en-US', 'This day has too many items to show']]) {
    await t.test(lang, async () => {
      const page = await startedPage({ storage: { lang }, routes: { [dayKey()]: () => [200, [at(1, '09:00')], { 'content-length': String(BOUND + 1) }] } });
      await advance(page, 100);
      assert.equal(page.doc.querySelectorAll('#timeline .hour-row').length, 24, 'the hour lines are drawn');
      assert.equal(message(page), text);
      assert.deepEqual(shown(page), []);
      assert.ok(!page.toasts.some((x) => /refresh|刷新/.test(x[1])), 'the refusal is not told as a network fault');

      // The next answer that fits replaces the message with the day.
      page.svc.routes[dayKey()] = () => [200, [at(2, '10:00')]];
      await page.D.refresh();
      assert.equal(message(page), null);
      assert.deepEqual(shown(page), ['2']);
    });
  }
});

test('the bound: an answer of exactly the bound is shown, one byte more is refused', async (t) => {
  for (const [length, refused] of [[BOUND, false], [BOUND + 1, true]]) {
    await t.test(String(length), async () => {
      const page = await startedPage({ routes: { [dayKey()]: () => [200, [at(1, '09:00')], { 'content-length': String(length) }] } });
      await advance(page, 100);
      assert.deepEqual(shown(page), refused ? [] : ['1']);
      assert.equal(message(page) !== null, refused);
    });
  }
});

test('a huge day sends the pin card a bounded list around its current entry', async () => {
  const items = Array.from({ length: 3000 }, (_, i) => at(i + 1, `${pad(Math.floor(i / 125))}:${pad(i % 60)}`));
  const page = await startedPage({ routes: { [dayKey()]: () => [200, items] } });
  await advance(page, 100);
  const sent = page.bus.emitted.filter((e) => e.name === 'pin-card-data').at(-1).payload;
  assert.ok(sent.list.length <= page.win.DayAnswer.PIN_MAX && sent.list.length > 0, `bounded, got ${sent.list.length}`);
  assert.ok(sent.list.every((x, i, a) => i === 0 || a[i - 1].ms <= x.ms), 'in time order');
  const cur = sent.list[sent.currentIdx];
  assert.ok(cur, 'the current entry is in the list');
  // The current entry is the first overdue one (or the first upcoming), as for a small day.
  const all = items.map((x) => new Date(x.start_time).getTime()).sort((a, b) => a - b);
  const firstOverdue = all.find((ms) => ms < Date.now());
  assert.equal(cur.ms, firstOverdue !== undefined ? firstOverdue : all[0]);
  assert.ok(shown(page).length <= 24 * 4, 'the timeline draws what fits its hours');
});
