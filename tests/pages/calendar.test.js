'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { makeWindow, SRC } = require('./helpers');

// A fetch that serves the front-end directory, as the asset table does.
function fetchFromSrc(win, log) {
  win.fetch = async (url) => {
    log.push(url);
    const file = path.join(SRC, url);
    if (!fs.existsSync(file)) return { ok: false, status: 500, json: async () => { throw new Error('not json'); } };
    const text = fs.readFileSync(file, 'utf8');
    return { ok: true, status: 200, json: async () => JSON.parse(text) };
  };
}

// Freeze the page's clock at a given local time.
function freezeDate(win, iso) {
  win.__fixedNow = new win.Date(iso).getTime();
  win.eval(`(function () {
    var Real = Date;
    function D(...a) { return a.length ? new Real(...a) : new Real(window.__fixedNow); }
    D.prototype = Real.prototype;
    D.now = function () { return window.__fixedNow; };
    D.UTC = Real.UTC; D.parse = Real.parse;
    window.Date = D;
  })();`);
}

function calendarPage(iso, scripts = ['lunar', 'js/calendar-util.js']) {
  const log = [];
  const w = makeWindow({ before(win) { fetchFromSrc(win, log); if (iso) freezeDate(win, iso); }, scripts });
  w.fetched = log;
  return w;
}

const HOLIDAYS = {
  2025: [
    ['元旦', ['2025-01-01', '2025-01-01'], []],
    ['春节', ['2025-01-28', '2025-02-04'], ['2025-01-26', '2025-02-08']],
    ['清明节', ['2025-04-04', '2025-04-06'], []],
    ['劳动节', ['2025-05-01', '2025-05-05'], ['2025-04-27']],
    ['端午节', ['2025-05-31', '2025-06-02'], []],
    ['国庆节、中秋节', ['2025-10-01', '2025-10-08'], ['2025-09-28', '2025-10-11']],
  ],
  2026: [
    ['元旦', ['2026-01-01', '2026-01-03'], ['2026-01-04']],
    ['春节', ['2026-02-15', '2026-02-23'], ['2026-02-14', '2026-02-28']],
    ['清明节', ['2026-04-04', '2026-04-06'], []],
    ['劳动节', ['2026-05-01', '2026-05-05'], ['2026-05-09']],
    ['端午节', ['2026-06-19', '2026-06-21'], []],
    ['中秋节', ['2026-09-25', '2026-09-27'], []],
    ['国庆节', ['2026-10-01', '2026-10-07'], ['2026-09-20', '2026-10-10']],
  ],
};

function* days(from, to) {
  const d = new Date(from + 'T00:00:00');
  const end = new Date(to + 'T00:00:00');
  while (d <= end) {
    yield `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
    d.setDate(d.getDate() + 1);
  }
}

test('every 2025 and 2026 holiday and make-up day, and the weekend rule elsewhere', async () => {
  const { win } = calendarPage('2025-06-15T12:00:00');
  const C = win.CalendarUtil;
  assert.equal(C.getHoliday('2025-01-26'), null, 'nothing before init settles');
  await C.init();
  for (const year of [2025, 2026]) {
    const expected = new Map();
    for (const [name, [from, to], workdays] of HOLIDAYS[year]) {
      for (const d of days(from, to)) expected.set(d, { name, isOffDay: true });
      for (const d of workdays) expected.set(d, { name, isOffDay: false });
    }
    const file = JSON.parse(fs.readFileSync(path.join(SRC, `data/holidays/${year}.json`), 'utf8'));
    assert.equal(file.days.length, year === 2025 ? 33 : 39);
    assert.equal(expected.size, file.days.length);
    for (const d of days(`${year}-01-01`, `${year}-12-31`)) {
      const date = new win.Date(d + 'T00:00:00');
      const want = expected.get(d);
      const got = C.getHoliday(d);
      assert.deepEqual(got ? { name: got.name, isOffDay: got.isOffDay } : null, want || null, d);
      const weekend = date.getDay() === 0 || date.getDay() === 6;
      assert.equal(C.isOffDay(date), want ? want.isOffDay : weekend, d);
      assert.equal(C.isWeekend(date), weekend, d);
    }
  }
  assert.equal(C.isOffDay(new win.Date(2025, 0, 26)), false, 'a Sunday make-up day is a working day');
  assert.equal(C.getHoliday('2025-10-08').name, '国庆节、中秋节');
  assert.equal(C.getHoliday('2026-09-20').name, '国庆节');
  assert.equal(C.getHoliday('2024-10-01'), null, 'a year that was not loaded');
});

test('from 2027 there is no data: init settles and dates follow weekends', async () => {
  const w = calendarPage('2026-12-31T20:00:00');
  await w.win.CalendarUtil.init();
  await w.win.CalendarUtil.init();
  assert.deepEqual(w.fetched.sort(), ['data/holidays/2026.json', 'data/holidays/2027.json']);
  const C = w.win.CalendarUtil;
  assert.equal(C.getHoliday('2027-01-01'), null);
  assert.equal(C.isOffDay(new w.win.Date(2027, 0, 1)), false, 'a Friday without data is a working day');
  assert.equal(C.isOffDay(new w.win.Date(2027, 0, 2)), true);
  assert.equal(C.getHoliday('2026-10-01').isOffDay, true);

  const offline = makeWindow({ before(win) { win.fetch = async () => { throw new Error('offline'); }; }, scripts: ['js/calendar-util.js'] });
  await offline.win.CalendarUtil.init();
  assert.equal(offline.win.CalendarUtil.isOffDay(new offline.win.Date(2026, 9, 1)), false);
});

test('lunar labels: solar terms first, month names on the first day, empty without the library', () => {
  const { win } = calendarPage(null);
  const L = (y, m, d) => win.CalendarUtil.getLunarLabel(new win.Date(y, m - 1, d));
  const table = [
    [[2025, 4, 4], '清明'],
    [[2026, 12, 22], '冬至'],
    [[2025, 1, 29], '正月'],
    [[2025, 7, 25], '闰六月'],
    [[2025, 1, 30], '初二'],
    [[2025, 2, 27], '三十'],
  ];
  for (const [[y, m, d], want] of table) assert.equal(L(y, m, d), want, `${y}-${m}-${d}`);
  const bare = makeWindow({ scripts: ['js/calendar-util.js'] });
  assert.equal(bare.win.CalendarUtil.getLunarLabel(new bare.win.Date()), '');
  bare.win.Solar = { fromDate() { throw new Error('broken'); } };
  assert.equal(bare.win.CalendarUtil.getLunarLabel(new bare.win.Date()), '');
});
