'use strict';
// A habit's day as the service keeps it: one log per habit and day, whose
// `count_value` is the day's amount; a check-in adds to it. Today's state of a
// habit (`today_count_value`, `today_done`) is read from that log, so every
// page that asks (the habit list, the logs, the day and month lists) sees the
// same count. An accumulate habit with a goal above 1 is done once the day's
// amount reaches it; any other habit is done by its first check-in.
const pad = (n) => String(n).padStart(2, '0');
const ymd = (d) => `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
const CODES = ['SU', 'MO', 'TU', 'WE', 'TH', 'FR', 'SA'];

const target = (h) => Math.max(1, Number(h.target_count) || 1);
const accumulates = (h) => h.checkin_mode === 'accumulate';
const logOf = (state, h, date) => state.habitLogs.find((l) => String(l.habit_id) === String(h.id) && l.occurred_on === date);
const doneBy = (h, log) => !!log && (!accumulates(h) || target(h) <= 1 || Number(log.count_value) >= target(h));

function scheduledOn(h, date) {
  if (h.period_kind !== 'byday') return true;
  const m = /(?:^|;)BYDAY=([^;]*)/i.exec(String(h.recurrence_rule || ''));
  const [y, mo, d] = date.split('-').map(Number);
  return !!m && m[1].toUpperCase().split(',').map((c) => c.trim()).includes(CODES[new Date(y, mo - 1, d).getDay()]);
}

// The habit record with today's state read from today's log (a record given
// without one keeps what it was given).
function habitView(state, h, now = new Date()) {
  const log = logOf(state, h, ymd(now));
  if (!log) return Object.assign({ today_count_value: 0, today_done: false }, h);
  return Object.assign({}, h, { today_count_value: Number(log.count_value) || 0, today_done: doneBy(h, log) });
}

// Adds a check-in to the day's log; answers what the check-in answer carries.
function checkin(state, h, body, now = new Date()) {
  const today = ymd(now);
  const wasDone = doneBy(h, logOf(state, h, today));
  const amount = accumulates(h) ? Math.max(1, Number(body.count_value) || 1) : 1;
  let log = logOf(state, h, today);
  if (!log) {
    log = { id: state.nextHabitLogId++, habit_id: h.id, occurred_on: today, count_value: 0, images: [] };
    state.habitLogs.push(log);
  }
  log.count_value = accumulates(h) ? Number(log.count_value) + amount : 1;
  log.checked_at = now.toISOString();
  if (body.mood_emoji) log.mood_emoji = body.mood_emoji;
  if (body.note) log.note = body.note;
  if (Array.isArray(body.images) && body.images.length) log.images = (log.images || []).concat(body.images);
  h.total_count = (Number(h.total_count) || 0) + 1;
  const done = doneBy(h, log);
  if (done && !wasDone) h.current_streak = (Number(h.current_streak) || 0) + 1;
  return { today_done: done, current_streak: Number(h.current_streak) || 0, today_count_value: log.count_value };
}

const timesOf = (h) => [...new Set((Array.isArray(h.reminders) ? h.reminders : [])
  .map((t) => /^(\d{1,2}):(\d{2})$/.exec(String(t))).filter(Boolean).map((m) => `${pad(Number(m[1]))}:${m[2]}`))].sort();

// The habit items of the day and month lists for the dates from..to, as the
// service mixes them into the to-do lists: one item per habit and scheduled day.
function occurrences(state, from, to, now = new Date()) {
  const out = [];
  const today = ymd(now);
  const [fy, fm, fd] = from.split('-').map(Number);
  for (let d = new Date(fy, fm - 1, fd), n = 0; ymd(d) <= to && n < 62; d.setDate(d.getDate() + 1), n++) {
    const date = ymd(d);
    for (const h of state.habits) {
      if (h.archived || !scheduledOn(h, date)) continue;
      const fixed = typeof h.execution_time === 'string' ? h.execution_time : '';
      const first = fixed || timesOf(h)[0] || '00:00';
      out.push({ id: h.id, title: h.title, is_habit: 1, status: 'pending', start_time: `${date}T${first}:00`,
        habit_execution_time: fixed, habit_timeline_times: timesOf(h), occurrence_date: date,
        habit_occurrence_done: date === today ? habitView(state, h, now).today_done : date < today && doneBy(h, logOf(state, h, date)) });
    }
  }
  return out;
}

module.exports = { habitView, checkin, occurrences, scheduledOn, ymd };
