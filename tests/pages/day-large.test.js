'use strict';
// A day far bigger than its views: the page keeps what the timeline, its
// overflow lists and the quadrants can show, draws what it would draw from the
// whole day, and counts every item.
const test = require('node:test');
const assert = require('node:assert/strict');
const { startedPage, advance } = require('./day-fixture');

const pad = (n) => String(n).padStart(2, '0');
const today = () => { const d = new Date(); return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`; };
const dayKey = () => `GET /api/todos/date/${today()}`;
const shown = (page) => [...page.doc.querySelectorAll('#timeline .todo-item')].map((b) => b.dataset.id);
const chips = (page) => [...page.doc.querySelectorAll('#timeline .overflow-chip')].map((c) => c.textContent);
const sourceChips = (page) => [...page.doc.querySelectorAll('#sourceChips [data-source]')].map((b) => b.textContent);

// Item i: hour i % 24 (hours interleaved, so order within an hour is the
// answer's), every tenth one received from a team mate, every third undated,
// a quarter important.
const N = 6000;
const item = (i) => {
  const t = { id: i + 1, title: `T${i + 1}`, status: 'pending', importance: i % 4 === 0 ? 1 : 0, created_by_id: 1 };
  if (i % 3 !== 2) t.start_time = `${today()}T${pad(i % 24)}:${pad(i % 60)}:00`;
  if (i % 10 === 0) Object.assign(t, { created_by_id: 2, assignee_id: 1 });
  return t;
};
const ITEMS = Array.from({ length: N }, (_, i) => item(i));
const sourceOf = (t) => (t.assignee_id === 1 ? 'in' : 'mine');

// What the timeline draws from the whole day (the layout's own rule), per filter.
function expected(filter) {
  const ids = [];
  const hidden = [];
  for (let h = 0; h < 24; h++) {
    const bucket = ITEMS.filter((t) => t.start_time && new Date(t.start_time).getHours() === h && (filter === 'all' || sourceOf(t) === filter));
    const limit = bucket.some((t) => t.assignee_id !== undefined) ? 3 : 4;
    const drawn = bucket.length <= limit ? bucket : bucket.slice(0, limit - 1);
    ids.push(...drawn.map((t) => String(t.id)));
    if (bucket.length > drawn.length) hidden.push(bucket.length - drawn.length);
  }
  return { ids, hidden };
}

const setFilter = async (page, source) => {
  page.doc.querySelector(`#sourceChips [data-source="${source}"]`).click();
  await advance(page, 50);
};

test('a huge day draws what the whole day would and counts every item, in each filter', async () => {
  const page = await startedPage({ storage: { lang: 'en-US' }, routes: { [dayKey()]: () => [200, ITEMS] } });
  await advance(page, 100);
  const D = page.win.DesktopDay;
  const A = page.win.DayAnswer;
  const held = D.todos.length + D.undatedTodos.length;
  assert.ok(held <= 24 * 2 * A.PER_HOUR + 4 * 2 * A.PER_QUADRANT, `held ${held} of ${N}`);
  const dated = ITEMS.filter((t) => t.start_time);
  const datedIn = dated.filter((t) => sourceOf(t) === 'in').length;
  assert.deepEqual(sourceChips(page), [`All ${dated.length}`, `Mine ${dated.length - datedIn}`, `Received ${datedIn}`]);
  for (const filter of ['all', 'in', 'mine']) {
    await setFilter(page, filter);
    const want = expected(filter);
    assert.deepEqual(shown(page), want.ids, `${filter}: the drawn blocks`);
    assert.deepEqual(chips(page), want.hidden.map((n) => `+${n} more`), `${filter}: the overflow counts`);
  }
});

test('an hour of a huge day lists a bounded part of what it hides and says how many more', async () => {
  const page = await startedPage({ routes: { [dayKey()]: () => [200, ITEMS] } });
  await advance(page, 100);
  const want = expected('all');
  page.doc.querySelector('#timeline .overflow-chip').click();
  await advance(page, 50);
  const pop = page.doc.querySelector('.overflow-popover');
  const rows = pop.querySelectorAll('.pop-row:not(.pop-more)').length;
  assert.ok(rows > 0 && rows <= 2 * page.win.DayAnswer.PER_HOUR, `rows ${rows}`);
  assert.equal(pop.querySelector('.pop-head').textContent, `00:00 · 共 ${want.hidden[0]} 条`);
  assert.equal(pop.querySelector('.pop-more').textContent, `+${want.hidden[0] - rows} 条`);
});

test('the quadrants of a huge day count all their items and draw a bounded part', async () => {
  const page = await startedPage({ routes: { [dayKey()]: () => [200, ITEMS] } });
  await advance(page, 100);
  page.doc.querySelector('.vt-seg [data-mode="quad"]').click();
  await advance(page, 50);
  const important = ITEMS.filter((t) => t.importance === 1).length;
  const q = (n) => page.doc.querySelector(`.quad[data-q="${n}"]`);
  assert.equal(q(2).querySelector('.quad-count').textContent, String(important));
  assert.equal(q(4).querySelector('.quad-count').textContent, String(N - important));
  const rows = q(4).querySelectorAll('.quad-item:not(.quad-more)').length;
  assert.ok(rows > 0 && rows <= 2 * 2 * page.win.DayAnswer.PER_QUADRANT + 24 * 2 * page.win.DayAnswer.PER_HOUR, `rows ${rows}`);
  assert.ok(rows < N - important);
  assert.equal(q(4).querySelector('.quad-more').textContent, `+${N - important - rows} 条`);
  assert.deepEqual(sourceChips(page), [`全部 ${N}`, `我的 ${N - N / 10}`, `收到 ${N / 10}`]);
});

test('a day within the bound is held whole', async () => {
  const small = ITEMS.slice(0, 900);
  const page = await startedPage({ routes: { [dayKey()]: () => [200, small] } });
  await advance(page, 100);
  const D = page.win.DesktopDay;
  assert.equal(D.todos.length + D.undatedTodos.length, small.length);
  assert.equal(D._daySummary, null);
  assert.equal(page.doc.querySelector('.quad-more'), null);
});
