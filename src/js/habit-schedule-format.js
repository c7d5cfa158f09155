/* HabitScheduleFormat: the schedule label of a habit and the facts of its
 * check-in card, shared by the habit workbench and the day widget. `t` is the
 * text lookup; without one the Chinese texts of the habit dictionary are used. */
(() => {
  'use strict';

  const ORDER = ['MO', 'TU', 'WE', 'TH', 'FR', 'SA', 'SU'];
  // Without a lookup, the Chinese texts of the loaded habit dictionary.
  const chinese = (key) => {
    for (const dict of window.I18N_DICTS || []) {
      const zh = dict && dict['zh-CN'];
      if (zh && typeof zh[key] === 'string') return zh[key];
    }
    return key;
  };
  const fill = (text, vars) => {
    let out = String(text);
    for (const name of Object.keys(vars || {})) out = out.split(`{${name}}`).join(String(vars[name]));
    return out;
  };
  const lookup = (t) => (key, vars) => {
    let text = key;
    if (typeof t === 'function') {
      try { text = t(key, vars); } catch (_) { text = key; }
    }
    if (text === key || text === undefined || text === null) return fill(chinese(key), vars);
    return text;
  };

  // The codes of the first BYDAY= list, Monday first, unknown ones dropped.
  const bydayCodes = (rule) => {
    const m = /(?:^|;)BYDAY=([^;]*)(?:;|$)/.exec(String(rule || ''));
    if (!m) return [];
    const given = new Set(m[1].split(',').map((c) => c.trim().toUpperCase()));
    return ORDER.filter((c) => given.has(c));
  };

  const frequencyLabel = (habit, t) => {
    const tx = lookup(t);
    const h = habit || {};
    if (h.period_kind === 'weekly_n') return tx('habit.weekly_n', { n: Number(h.period_target) || 1 });
    if (h.period_kind === 'byday') {
      const codes = bydayCodes(h.recurrence_rule);
      if (!codes.length) return tx('habit.byday_unknown');
      const names = tx('habit.weekdays_short').split(',');
      return tx('habit.byday', { days: codes.map((c) => names[ORDER.indexOf(c)]).join(tx('habit.weekday_separator')) });
    }
    return tx('habit.daily');
  };

  // The first H:MM or HH:MM in the text, as HH:MM; empty when there is none or it is out of range.
  const normalizeTime = (raw) => {
    const m = /(\d{1,2}):(\d{2})/.exec(String(raw == null ? '' : raw));
    if (!m) return '';
    const h = Number(m[1]), min = Number(m[2]);
    if (h > 23 || min > 59) return '';
    return `${String(h).padStart(2, '0')}:${m[2]}`;
  };

  const reminderTimes = (habit) => {
    const h = habit || {};
    const raw = [...(Array.isArray(h.reminders) ? h.reminders : []), h.execution_time, h.reminder_time];
    return [...new Set(raw.map(normalizeTime).filter(Boolean))].sort();
  };

  const label = (habit, t) => {
    const tx = lookup(t);
    const h = habit || {};
    const parts = [frequencyLabel(h, t)];
    const times = reminderTimes(h);
    const target = Number(h.target_count);
    if (times.length) {
      parts.push(times.join('/'));
    } else if (target > 1 && h.target_unit) {
      parts.push(h.period_kind === 'weekly_n' ? tx('habit.per_checkin', { n: target, unit: h.target_unit }) : `${target} ${h.target_unit}`);
    }
    return parts.join(' · ');
  };

  const checkinInfo = (habit, t) => {
    const tx = lookup(t);
    const h = habit || {};
    const target = Math.max(1, Number(h.target_count) || 0);
    const current = Math.max(0, Number(h.today_count_value) || 0);
    // One time, many times: the English unit follows the count.
    const unit = h.target_unit || tx(target === 1 ? 'habit.unit_time' : 'habit.unit_times');
    const accumulate = h.checkin_mode === 'accumulate';
    const times = reminderTimes(h);
    const streak = Number(h.current_streak) || 0;
    const done = Math.min(current, target);
    return {
      frequency: frequencyLabel(h, t),
      target: `${target} ${unit}`,
      reminders: times.length ? times.join(' / ') : tx('habit.all_day'),
      mode: tx(accumulate ? 'habit.mode_accumulate' : 'habit.mode_once'),
      subtitle: tx(h.streak_unit === 'weeks' ? 'habit.subtitle_weeks' : 'habit.subtitle_days', { n: streak }),
      progress: `${done}/${target} ${unit}`,
      recordMax: Math.max(1, target - current),
      target_count: target,
      current,
      done,
      unit,
      accumulate,
      percent: Math.min(100, Math.round((current / target) * 100)),
    };
  };

  window.HabitScheduleFormat = { bydayCodes, frequencyLabel, label, normalizeTime, reminderTimes, checkinInfo };
})();
