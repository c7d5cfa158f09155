/* MonthGrid: the month widget's rules without the page: the grid's span,
 * the to-dos of each day in their order, moving a to-do to another day,
 * the quick-add form's lists and defaults, the display mode to send, and the
 * window's rectangle while a corner is dragged. */
(() => {
  'use strict';

  const { pad2, ymd, localIso } = window.CalendarUtil;
  const parseYmd = (s) => {
    const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(s || ''));
    return m ? new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3])) : null;
  };
  const parseTime = (text) => {
    if (!text) return null;
    const d = new Date(text);
    return Number.isNaN(d.getTime()) ? null : d;
  };
  const addDays = (d, n) => new Date(d.getFullYear(), d.getMonth(), d.getDate() + n);
  const firstOfMonth = (d) => new Date(d.getFullYear(), d.getMonth(), 1);

  // From the Sunday on or before the 1st, for as many weeks as the month needs.
  const span = (anchor) => {
    const first = firstOfMonth(anchor);
    const days = new Date(first.getFullYear(), first.getMonth() + 1, 0).getDate();
    const rows = Math.ceil((first.getDay() + days) / 7);
    const start = addDays(first, -first.getDay());
    return { start, end: addDays(start, rows * 7 - 1), rows, days: rows * 7 };
  };

  const truthy = (v) => v === true || v === 1 || v === '1';
  const isHabit = (t) => truthy(t.is_habit) || truthy(t.is_habit_occurrence) || t.habit_occurrence_done !== undefined;
  const isDone = (t) => t.status === 'completed' || truthy(t.habit_occurrence_done);

  // Open first, then overdue, then completed; each by start time.
  const dayOrder = (a, b) => {
    const rank = (t) => (isDone(t) ? 2 : truthy(t.is_overdue) ? 1 : 0);
    const ra = rank(a);
    const rb = rank(b);
    if (ra !== rb) return ra - rb;
    return (parseTime(a.start_time)?.getTime() ?? 0) - (parseTime(b.start_time)?.getTime() ?? 0);
  };

  const bucket = (items) => {
    const out = {};
    for (const t of Array.isArray(items) ? items : []) {
      const d = parseTime(t && t.start_time);
      if (!d) continue;
      (out[ymd(d)] = out[ymd(d)] || []).push(t);
    }
    for (const k of Object.keys(out)) out[k].sort(dayOrder);
    return out;
  };

  // A to-do moved to `date`: the same time of day, an end keeping its distance.
  const movedTimes = (todo, date) => {
    const start = parseTime(todo.start_time);
    const day = parseYmd(date);
    if (!start || !day) return null;
    const next = new Date(day.getFullYear(), day.getMonth(), day.getDate(), start.getHours(), start.getMinutes(), start.getSeconds());
    const out = { start_time: localIso(next) };
    const end = parseTime(todo.end_time);
    if (end) out.end_time = localIso(new Date(next.getTime() + (end.getTime() - start.getTime())));
    return out;
  };

  const TIMES = (() => {
    const out = [];
    for (let h = 0; h < 24; h++) for (let m = 0; m < 60; m += 15) out.push(`${pad2(h)}:${pad2(m)}`);
    out.push('23:59');
    return out;
  })();
  const REMINDERS = [-1, 0, 5, 10, 30, 60];

  // The form's time list and chosen time: 09:00, today the next whole hour (23:59 after 23:00), or the to-do's own.
  const quickTimes = (date, now, todo) => {
    let chosen = '09:00';
    if (todo) {
      const d = parseTime(todo.start_time);
      if (d) chosen = `${pad2(d.getHours())}:${pad2(d.getMinutes())}`;
    } else if (date === ymd(now)) {
      chosen = now.getHours() >= 23 ? '23:59' : `${pad2(now.getHours() + 1)}:00`;
    }
    const list = TIMES.includes(chosen) ? TIMES.slice() : [...TIMES, chosen].sort();
    return { list, chosen };
  };

  const quickReminder = (settings, todo) => {
    if (todo && REMINDERS.includes(Number(todo.remind_before))) return Number(todo.remind_before);
    const d = settings && Number(settings.default_remind_before);
    return settings && settings.default_remind_before !== undefined && REMINDERS.includes(d) ? d : 5;
  };

  // What `set_desktop_widget_display_mode` gets: resident while embedded; the same choice again is normal.
  const modeToSend = (choice, current, embedded) => {
    if (embedded) return 'resident';
    if (choice === current) return 'normal';
    return choice === 'resident' || choice === 'topmost' ? choice : 'normal';
  };
  const storedMode = (v) => (v === 'resident' || v === 'topmost' ? v : 'normal');

  // How many of `n` to-dos fit in `room` px of rows `row` px high, with a "+N" label `label` px high.
  const fit = (n, room, row, label) => {
    if (n <= 0) return { shown: 0, hidden: 0 };
    if (n * row <= room) return { shown: n, hidden: 0 };
    let shown = Math.max(0, Math.floor(room / row));
    while (shown > 0 && shown * row + label > room) shown -= 1;
    return { shown, hidden: n - shown };
  };

  const RESIZE_DIRS = ['nw', 'ne', 'sw', 'se'];
  // The outer rectangle while the `dir` corner is dragged by (dx, dy): the
  // opposite corner stays put and the size never goes below `min`.
  const resizedBounds = (start, dir, dx, dy, min) => {
    const west = dir.includes('w');
    const north = dir.includes('n');
    const width = Math.max(min.width, Math.round(start.width + (west ? -dx : dx)));
    const height = Math.max(min.height, Math.round(start.height + (north ? -dy : dy)));
    return { x: west ? start.x + start.width - width : start.x, y: north ? start.y + start.height - height : start.y, width, height };
  };

  // A to-do the page may edit in its own form or drag.
  const editable = (t) => t.status !== 'completed' && !t.linked_note_id && !t.team_id && !t.parent_assignment_id && !isHabit(t);

  window.MonthGrid = {
    ymd, parseYmd, parseTime, localIso, addDays, firstOfMonth, span, bucket, dayOrder, isHabit, isDone, movedTimes,
    TIMES, REMINDERS, quickTimes, quickReminder, modeToSend, storedMode, fit, editable, RESIZE_DIRS, resizedBounds,
  };
})();
