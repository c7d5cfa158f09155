/* HabitToday: today's state of the habits as the workbench shows it: which
 * are pending, done or resting, the day header, the week meter, the order of
 * the timeline, the progress text and the quick-amount chips. No page work. */
(() => {
  'use strict';

  const CODES = ['SU', 'MO', 'TU', 'WE', 'TH', 'FR', 'SA'];
  const CHIP_UNITS = ['km', '公里', '分钟', '页', '小时'];
  const REST_OFFSET = 3000, DONE_OFFSET = 2, NO_TIME = 1440;

  const fmt = () => window.HabitScheduleFormat;
  const isAccumulate = (h) => h.checkin_mode === 'accumulate';

  const todayCode = (now) => CODES[now.getDay()];
  const isPending = (h, now) => {
    if (h.today_done) return false;
    if (h.period_kind !== 'byday') return true;
    return fmt().bydayCodes(h.recurrence_rule).includes(todayCode(now));
  };
  const isReallyDone = (h) => {
    const target = Number(h.target_count);
    if (isAccumulate(h) && target > 1) return Number(h.today_count_value) >= target;
    return !!h.today_done;
  };
  const isWindowBlocked = (h) => !h.today_done && !isAccumulate(h) && !!h.enforce_checkin_window && h.can_checkin_now === false;

  const classify = (h, now = new Date()) => {
    const pending = isPending(h, now);
    const done = isReallyDone(h);
    return { pending, done, rest: !pending && !done, blocked: isWindowBlocked(h) };
  };

  const header = (habits, now = new Date()) => {
    let pending = 0, done = 0;
    for (const h of habits) {
      const c = classify(h, now);
      if (c.pending) pending++;
      else if (c.done) done++;
    }
    const due = pending + done;
    const pct = due === 0 ? 100 : Math.min(100, Math.round((done * 100) / due));
    const state = due === 0 ? 'rest' : pending > 0 ? 'pending' : 'all_done';
    return { pending, done, due, pct, state, shown: due === 0 ? [done, habits.length] : [done, due] };
  };

  const { ymd } = window.CalendarUtil;
  // Days from Monday to today, both included.
  const passedDays = (now) => ((now.getDay() + 6) % 7) + 1;

  const logLevel = (log, habit) => {
    const target = Number(habit && habit.target_count);
    const count = Number(log.count_value);
    if (!(target > 1) || log.count_value === null || log.count_value === undefined || !Number.isFinite(count)) return 4;
    const ratio = count / target;
    return ratio >= 1 ? 4 : ratio >= 0.66 ? 3 : ratio >= 0.33 ? 2 : 1;
  };

  // The 7-day logs as habit id -> date -> level.
  const levels = (habits, logs) => {
    const byId = new Map(habits.map((h) => [String(h.id), h]));
    const out = {};
    for (const log of logs || []) {
      const id = String(log.habit_id);
      (out[id] = out[id] || {})[String(log.occurred_on)] = logLevel(log, byId.get(id));
    }
    return out;
  };

  const weekMeter = (habits, logs, now = new Date()) => {
    const passed = passedDays(now);
    const days = new Set();
    for (let i = 0; i < passed; i++) {
      const d = new Date(now.getFullYear(), now.getMonth(), now.getDate() - i);
      days.add(ymd(d));
    }
    const pairs = new Set();
    for (const log of logs || []) {
      if (days.has(String(log.occurred_on))) pairs.add(`${log.habit_id}|${log.occurred_on}`);
    }
    const done = pairs.size;
    const weekCodes = ['MO', 'TU', 'WE', 'TH', 'FR', 'SA', 'SU'].slice(0, passed);
    let required = 0;
    for (const h of habits) {
      if (h.period_kind === 'weekly_n') required += Number(h.period_target) || 1;
      else if (h.period_kind === 'byday') required += fmt().bydayCodes(h.recurrence_rule).filter((c) => weekCodes.includes(c)).length;
      else required += passed;
    }
    required = Math.max(1, required);
    return { done, required, pct: Math.min(100, Math.round((done * 100) / required)) };
  };

  // The first time of reminders, execution_time, reminder_time, hour and minute capped.
  const primaryTime = (h) => {
    const candidates = [...(Array.isArray(h.reminders) ? h.reminders : []), h.execution_time, h.reminder_time];
    for (const raw of candidates) {
      const m = /(\d{1,2}):(\d{2})/.exec(String(raw == null ? '' : raw));
      if (m) {
        const hour = Math.min(23, Number(m[1])), minute = Math.min(59, Number(m[2]));
        return { hour, minute, text: `${String(hour).padStart(2, '0')}:${String(minute).padStart(2, '0')}` };
      }
    }
    return null;
  };

  const sortKey = (h, now = new Date()) => {
    const c = classify(h, now);
    const offset = c.rest ? REST_OFFSET : c.done ? DONE_OFFSET : 0;
    const time = primaryTime(h);
    return offset + (time ? time.hour * 60 + time.minute : NO_TIME);
  };
  const ordered = (habits, now = new Date()) =>
    habits.map((h, i) => ({ h, i, k: sortKey(h, now) })).sort((a, b) => a.k - b.k || a.i - b.i).map((x) => x.h);

  // The quick amounts of an accumulate habit that is neither done nor resting.
  const chips = (h) => {
    const unit = String(h.target_unit || '');
    const lower = unit.toLowerCase();
    if (CHIP_UNITS.some((u) => lower.includes(u.toLowerCase()))) {
      return [{ amount: 1, primary: true }, { amount: 3 }, { amount: 5 }];
    }
    const out = [{ amount: 1, primary: true }, { amount: 2 }];
    const target = Number(h.target_count) || 0;
    const remaining = target - (Number(h.today_count_value) || 0);
    if (remaining > 0 && remaining <= target) out.push({ amount: remaining, finish: true });
    return out;
  };

  // "今日 {done}/{total} {unit}", the streak or the catch-up mark, joined with " · ".
  const progressText = (h, t, now = new Date()) => {
    const parts = [];
    if (isAccumulate(h)) {
      parts.push(t('habit.progress_today', { done: Number(h.today_count_value) || 0, total: Number(h.target_count) || 1, unit: h.target_unit || '' }));
    }
    const streak = Number(h.current_streak) || 0;
    const unit = h.streak_unit === 'weeks' ? 'weeks' : 'days';
    if (streak > 0) parts.push(t(`habit.streak_${unit}${streak === 1 ? '_one' : ''}`, { n: streak }));
    else if (Number(h.total_count) > 0 && !classify(h, now).done) parts.push(t('habit.rescue'));
    return parts.join(' · ');
  };

  window.HabitToday = {
    classify, header, weekMeter, levels, logLevel, primaryTime, sortKey, ordered, chips, progressText, ymd, passedDays,
  };
})();
