'use strict';
// The habit modules: today's classification, the header and week meter, the
// timeline order, the chips, the schedule labels and the photo decisions.
const test = require('node:test');
const assert = require('node:assert/strict');
const { makeWindow, TEXTS } = require('./helpers');

const plain = (v) => JSON.parse(JSON.stringify(v));
const win = (lang = 'zh-CN') => makeWindow({
  scripts: [...TEXTS, 'js/habit-schedule-format.js', 'js/calendar-util.js', 'js/habit-workbench/today.js', 'js/habit-workbench/photos.js', 'js/habit-workbench/checkin-card.js'],
  storage: { lang },
}).win;
// Wednesday 2025-06-11.
const WED = new Date(2025, 5, 11, 10, 0);

test('classification, the day header and the week meter', () => {
  const w = win();
  const H = w.HabitToday;
  const habits = [
    { id: 1, today_done: false },
    { id: 2, today_done: true },
    { id: 3, period_kind: 'byday', recurrence_rule: 'FREQ=WEEKLY', today_done: false },
    { id: 4, period_kind: 'byday', recurrence_rule: 'FREQ=WEEKLY;BYDAY=WE', today_done: false },
    { id: 5, checkin_mode: 'accumulate', target_count: 5, today_count_value: 5, today_done: false },
    { id: 6, checkin_mode: 'once', target_count: 3, today_done: true },
    { id: 7, enforce_checkin_window: true, can_checkin_now: false, today_done: false },
  ];
  const c = habits.map((h) => plain(H.classify(h, WED)));
  assert.deepEqual(c.map((x) => [x.pending, x.done, x.rest]), [
    [true, false, false], [false, true, false], [false, false, true], [true, false, false],
    [true, true, false], [false, true, false], [true, false, false]]);
  assert.equal(c[6].blocked, true);
  assert.equal(H.header([habits[2]], WED).pct, 100, 'nothing due');
  assert.equal(H.header([habits[2]], WED).state, 'rest');
  const head = plain(H.header(habits.slice(0, 2), WED));
  assert.deepEqual([head.pct, head.state, head.shown], [50, 'pending', [1, 2]]);

  // Monday to Wednesday: 3 days; a daily habit needs 3, weekly_n its target, byday its days so far.
  const week = [{ id: 1 }, { id: 2, period_kind: 'weekly_n', period_target: 2 }, { id: 3, period_kind: 'byday', recurrence_rule: 'BYDAY=MO,FR' }];
  const logs = [{ habit_id: 1, occurred_on: '2025-06-09' }, { habit_id: 1, occurred_on: '2025-06-09' },
    { habit_id: 2, occurred_on: '2025-06-11' }, { habit_id: 3, occurred_on: '2025-06-08' }];
  assert.deepEqual(plain(H.weekMeter(week, logs, WED)), { done: 2, required: 6, pct: 33 });
  assert.deepEqual(plain(H.weekMeter([], [], WED)), { done: 0, required: 1, pct: 0 });
  const lv = H.levels([{ id: 9, target_count: 3 }, { id: 8 }], [{ habit_id: 9, occurred_on: 'a', count_value: 1 },
    { habit_id: 9, occurred_on: 'b', count_value: 2 }, { habit_id: 8, occurred_on: 'c', count_value: 1 }]);
  assert.deepEqual(plain(lv), { 9: { a: 2, b: 3 }, 8: { c: 4 } });
});

test('timeline order, progress text and chips', () => {
  const w = win();
  const H = w.HabitToday;
  const t = (k, v) => w.I18n.t(k, v);
  const list = [
    { id: 'rest', period_kind: 'byday', recurrence_rule: 'BYDAY=MO', reminders: ['06:00'] },
    { id: 'done', today_done: true, reminders: ['07:00'] },
    { id: 'late', execution_time: '21:30' },
    { id: 'none' },
    { id: 'early', reminders: ['x', '7:05 pm'], reminder_time: '05:00' },
    { id: 'capped', reminder_time: '29:99' },
  ];
  assert.deepEqual(plain(H.ordered(list, WED).map((h) => h.id)), ['done', 'early', 'late', 'capped', 'none', 'rest']);
  assert.equal(H.progressText({ checkin_mode: 'accumulate', today_count_value: 2, target_count: 5, target_unit: '杯', current_streak: 3 }, t, WED),
    '今日 2/5 杯 · 🔥 3 天');
  assert.equal(H.progressText({ current_streak: 2, streak_unit: 'weeks' }, t, WED), '🔥 2 周');
  assert.equal(H.progressText({ total_count: 4 }, t, WED), '⚠️ 补救');
  assert.equal(H.progressText({ current_streak: 1 }, t, WED), '🔥 1 天');
  const en = win('en-US');
  const tEn = (k, v) => en.I18n.t(k, v);
  for (const [h, want] of [[{ current_streak: 1 }, '🔥 1 day'], [{ current_streak: 2 }, '🔥 2 days'],
    [{ current_streak: 1, streak_unit: 'weeks' }, '🔥 1 week'], [{ current_streak: 3, streak_unit: 'weeks' }, '🔥 3 weeks']]) {
    assert.equal(en.HabitToday.progressText(h, tEn, WED), want);
  }
  const chips = (h) => plain(H.chips(h)).map((c) => [c.amount, !!c.finish]);
  assert.deepEqual(chips({ target_count: 5, today_count_value: 3, target_unit: '杯' }), [[1, false], [2, false], [2, true]]);
  assert.deepEqual(chips({ target_count: 10, today_count_value: 0, target_unit: 'KM' }), [[1, false], [3, false], [5, false]]);
  assert.deepEqual(chips({ target_count: 5, today_count_value: 5, target_unit: '杯' }), [[1, false], [2, false]]);
  // The stepper of the same habit: 1..2.
  const info = w.HabitScheduleFormat.checkinInfo({ checkin_mode: 'accumulate', target_count: 5, today_count_value: 3, target_unit: '杯' });
  assert.deepEqual(plain(w.HabitCheckinCard.stepperRange(info)), { min: 1, max: 2 });
});

test('schedule labels and times', () => {
  const w = win();
  const F = w.HabitScheduleFormat;
  assert.deepEqual(plain(F.bydayCodes('FREQ=WEEKLY;BYDAY=SU,MO,XX')), ['MO', 'SU']);
  assert.deepEqual(plain(F.bydayCodes('FREQ=WEEKLY;XBYDAY=MO')), []);
  assert.equal(F.frequencyLabel({ period_kind: 'byday', recurrence_rule: 'FREQ=WEEKLY;BYDAY=SU,MO' }), '每周一、日');
  assert.equal(F.frequencyLabel({ period_kind: 'byday', recurrence_rule: '' }), '每周指定日');
  assert.equal(F.frequencyLabel({ period_kind: 'weekly_n' }), '每周 1 次');
  assert.equal(F.normalizeTime('24:00'), '');
  assert.equal(F.normalizeTime('7:05 pm'), '07:05');
  assert.deepEqual(plain(F.reminderTimes({ reminders: ['9:00', '08:30'], execution_time: '09:00', reminder_time: 'bad' })), ['08:30', '09:00']);
  assert.equal(F.label({ period_kind: 'weekly_n', period_target: 3, target_count: 2, target_unit: 'km' }), '每周 3 次 · 2km/次');
  assert.equal(F.label({ target_count: 8, target_unit: '杯', reminders: ['9:00'] }), '每天 · 09:00');
  assert.equal(F.label({ target_count: 8, target_unit: '杯' }), '每天 · 8 杯');
  const info = plain(F.checkinInfo({ target_count: 0, today_count_value: -2, current_streak: 4 }));
  assert.deepEqual([info.target, info.progress, info.reminders, info.mode, info.subtitle, info.percent],
    ['1 次', '0/1 次', '全天', '一次完成', '今天 · 连续 4 天', 0]);
  const en = win('en-US');
  const t = (k, v) => en.I18n.t(k, v);
  assert.equal(en.HabitScheduleFormat.frequencyLabel({ period_kind: 'byday', recurrence_rule: 'BYDAY=SU,MO' }, t), 'Every Mon, Sun');
  // One time, several times.
  for (const [target, want] of [[1, ['1 time', '0/1 time']], [3, ['3 times', '0/3 times']]]) {
    const got = en.HabitScheduleFormat.checkinInfo({ target_count: target }, t);
    assert.deepEqual([got.target, got.progress], want);
  }
});

test('a once habit sends no amount; photo compression decisions and addresses', () => {
  const w = win();
  const C = w.HabitCheckinCard;
  assert.deepEqual(plain(C.checkinBody({ accumulate: false, count: 3, mood: '', note: '  ', images: [] })), {});
  assert.deepEqual(plain(C.checkinBody({ accumulate: true, count: 2, mood: '🙂', note: ' hi ', images: ['/u/1.jpg'] })),
    { count_value: 2, mood_emoji: '🙂', note: 'hi', images: ['/u/1.jpg'] });
  const P = w.HabitPhotos;
  assert.deepEqual(plain(P.plan({ width: 4000, height: 3000, size: 3e6, type: 'image/jpeg' })), { keep: false, width: 2048, height: 1536 });
  assert.deepEqual(plain(P.plan({ width: 800, height: 600, size: 500e3, type: 'image/png' })), { keep: false, width: 800, height: 600 });
  assert.deepEqual(plain(P.plan({ width: 1000, height: 800, size: 500e3, type: 'image/jpeg' })), { keep: true });
  assert.equal(P.jpegName('holiday.photo.png'), 'holiday.photo.jpg');
  w.API = { baseURL: 'http://127.0.0.1:5' };
  assert.equal(P.displayUrl('/uploads/a.jpg'), 'http://127.0.0.1:5/uploads/a.jpg');
  assert.equal(P.displayUrl('https://cdn.example/a.jpg'), 'https://cdn.example/a.jpg');
  for (const bad of ['javascript:alert(1)', 'data:image/png;base64,AA', '//evil/a.jpg', '']) assert.equal(P.displayUrl(bad), '', bad);
});
