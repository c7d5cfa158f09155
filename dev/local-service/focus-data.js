'use strict';
const { answerDayRoutes } = require('./day-routes.js');
const { habitView, occurrences } = require('./habit-days.js');
// The service's to-do lists by range and pending-until, habits and their
// logs, team tasks and day marks, as the today-focus and month pages call
// them. Habits and logs are lists under `items`, with the service's fields
// (numeric `id`, `target_count`, `today_count_value`; logs `habit_id`,
// `occurred_on` as YYYY-MM-DD, `count_value`). Day mark changes push day_mark_* events. `state.dayFail` (shared
// with the day data) maps 'METHOD /path' to a status answered until removed.

function createFocusData(state, pushEvent) {
  state.habits = [];
  state.habitLogs = [];
  state.nextHabitLogId = 1;
  state.teamTasks = {};
  state.dayMarks = {};

  const dateOf = (t) => (t.start_time ? String(t.start_time).slice(0, 10) : '');
  const list = (items) => (state.todoListShape === 'array' ? items : { items });

  const routes = [
    ['GET', /^\/api\/todos$/, (m, body, url) => {
      const q = url.searchParams;
      const from = q.get('start_date');
      const to = q.get('end_date');
      const status = q.get('status_filter');
      const items = state.todos.filter((t) => {
        if (status && (t.status || 'pending') !== status) return false;
        if (from && (!dateOf(t) || dateOf(t) < from)) return false;
        if (to && (!dateOf(t) || dateOf(t) > to)) return false;
        return true;
      });
      // The month's range asks for the habit days too.
      if (q.get('include_habits') === '1' && from && to) items.push(...occurrences(state, from, to));
      return [200, list(items)];
    }],
    ['GET', /^\/api\/habits$/, () => [200, { items: state.habits.filter((h) => !h.archived).map((h) => habitView(state, h)) }]],
    ['GET', /^\/api\/habits\/logs$/, (m, body, url) => {
      const from = url.searchParams.get('from') || '';
      const to = url.searchParams.get('to') || '9999';
      return [200, { items: state.habitLogs.filter((l) => l.occurred_on >= from && l.occurred_on <= to) }];
    }],
    ['GET', /^\/api\/teams\/(\w+)\/tasks$/, (m) => [200, state.teamTasks[m[1]] || []]],
    ['GET', /^\/api\/day-marks$/, (m, body, url) => {
      const from = url.searchParams.get('start_date') || '';
      const to = url.searchParams.get('end_date') || '9999';
      return [200, Object.values(state.dayMarks).filter((d) => d.date >= from && d.date <= to)];
    }],
    ['PUT', /^\/api\/day-marks\/(\d{4}-\d{2}-\d{2})$/, (m, body) => {
      const mark = { date: m[1], color: body.color, label: body.label || '' };
      state.dayMarks[m[1]] = mark;
      pushEvent('day_mark_updated', Object.assign({}, mark));
      return [200, mark];
    }],
    ['DELETE', /^\/api\/day-marks\/(\d{4}-\d{2}-\d{2})$/, (m) => {
      delete state.dayMarks[m[1]];
      pushEvent('day_mark_deleted', { date: m[1] });
      return [200, { ok: true }];
    }],
  ];

  return answerDayRoutes(state, routes);
}

module.exports = { createFocusData };
