'use strict';
const { answerDayRoutes } = require('./day-routes.js');
const { bookmarkRoutes } = require('./bookmark-data.js');
const { occurrences } = require('./habit-days.js');
// The service's to-do, team, notification and anniversary endpoints as
// the day widget page calls them. Changes push the matching todo_* event.
// `state.dayFail` maps 'METHOD /path' to a status answered until removed.
// `state.claimAnswers` maps a pending id to the claim-display answer.

function createDayData(state, pushEvent, written = () => {}) {
  state.todos = [];
  state.nextTodoId = 1;
  state.pending = [];
  state.nextPendingId = 1;
  state.claims = [];
  state.displayed = [];
  state.claimAnswers = {};
  state.anniversaries = [];
  state.teams = [];
  state.members = {};
  state.dayFail = {};
  state.todoListShape = 'items';
  state.pendingCenter = [];
  state.notifyRead = [];

  const find = (id) => state.todos.find((t) => String(t.id) === String(id));
  const changed = (event, todo) => pushEvent(event, Object.assign({}, todo));

  const routes = [
    ['GET', /^\/api\/todos\/date\/(\d{4}-\d{2}-\d{2})$/, (m, body, url) => {
      const withUndated = url.searchParams.get('include_undated') === '1';
      const items = state.todos.filter((t) => (t.start_time ? t.start_time.startsWith(m[1]) : withUndated));
      // The day's habits come with its to-dos, as the service lists them.
      items.push(...occurrences(state, m[1], m[1]));
      return [200, state.todoListShape === 'array' ? items : { items }];
    }],
    ['POST', /^\/api\/todos$/, (m, body) => {
      const me = state.users[0];
      const todo = Object.assign({ id: state.nextTodoId++, status: 'pending', created_by_id: me ? me.user_id : null,
        is_overdue: false }, body);
      state.todos.push(todo);
      written(todo);
      changed('todo_created', todo);
      return [200, todo];
    }],
    ['PUT', /^\/api\/todos\/(\w+)$/, (m, body) => {
      const t = find(m[1]);
      if (!t) return [404, { detail: 'Not Found' }];
      Object.assign(t, body);
      written(t);
      changed('todo_updated', t);
      return [200, t];
    }],
    ['DELETE', /^\/api\/todos\/(\w+)$/, (m) => {
      const t = find(m[1]);
      if (!t) return [404, { detail: 'Not Found' }];
      state.todos = state.todos.filter((x) => x !== t);
      changed('todo_deleted', { id: t.id });
      return [200, { ok: true }];
    }],
    ['POST', /^\/api\/todos\/(\w+)\/(complete|mark-complete|urge|accept|cancel-assignment)$/, (m) => {
      const t = find(m[1]);
      if (!t) return [404, { detail: 'Not Found' }];
      const action = m[2];
      if (action === 'complete') t.status = t.status === 'completed' ? 'pending' : 'completed';
      if (action === 'mark-complete') t.status = 'completed';
      if (action === 'accept') t.assignment_state = 'accepted';
      if (action === 'cancel-assignment') {
        state.todos = state.todos.filter((x) => x !== t);
        changed('todo_deleted', { id: t.id });
        return [200, { ok: true }];
      }
      if (action !== 'urge') changed(t.status === 'completed' ? 'todo_completed' : 'todo_updated', t);
      return [200, t];
    }],
    // The assignee's answers on a received task of the day list; an id the
    // list does not hold goes on to the popups' routes.
    ['POST', /^\/api\/todos\/(\w+)\/(reject|complete-assignment)$/, (m, body) => {
      const t = find(m[1]);
      if (!t) return null;
      if (m[2] === 'reject') {
        Object.assign(t, { assignment_state: 'rejected', reject_reason: body.reason, updated_at: new Date().toISOString() });
        changed('todo_updated', t);
      } else {
        Object.assign(t, { status: 'completed', completed_at: new Date().toISOString(), result_note: body.result_note ?? null,
          linked_note_id: body.linked_note_id ?? null, linked_note_permission: body.linked_note_permission ?? null });
        changed('todo_completed', t);
      }
      return [200, t];
    }],
    ['PUT', /^\/api\/quadrant\/(\w+)$/, (m, body) => {
      const t = find(m[1]);
      if (!t) return [404, { detail: 'Not Found' }];
      t.importance = body.importance;
      t.urgency = body.urgency;
      written(t);
      changed('todo_updated', t);
      return [200, t];
    }],
    ['GET', /^\/api\/teams$/, () => [200, state.teams]],
    ['GET', /^\/api\/teams\/(\w+)\/members$/, (m) => [200, state.members[m[1]] || []]],
    ['GET', /^\/api\/notifications\/pending$/, () => [200, { items: state.pending }]],
    ['DELETE', /^\/api\/notifications\/pending$/, (m, body) => {
      const ids = new Set((Array.isArray(body.ids) ? body.ids : []).map(String));
      state.pending = state.pending.filter((p) => !ids.has(String(p.id)));
      return [200, { ok: true }];
    }],
    ['POST', /^\/api\/notifications\/pending\/(\w+)\/claim-display$/, (m, body) => {
      state.claims.push({ id: m[1], body });
      return [200, state.claimAnswers[m[1]] || { should_show: true, reason: 'claimed' }];
    }],
    ['POST', /^\/api\/notifications\/pending\/(\w+)\/displayed$/, (m, body) => {
      state.displayed.push({ id: m[1], body });
      return [200, { ok: true }];
    }],
    ['GET', /^\/api\/anniversaries$/, (m, body, url) => {
      let items = state.anniversaries;
      if (url.searchParams.get('pinned_only') === '1') items = items.filter((a) => a.pinned === 1 || a.pinned === true);
      const limit = Number(url.searchParams.get('limit'));
      return [200, { items: limit > 0 ? items.slice(0, limit) : items }];
    }],
    ['DELETE', /^\/api\/anniversaries\/(\w+)$/, (m) => {
      state.anniversaries = state.anniversaries.filter((a) => String(a.id) !== m[1]);
      return [200, { ok: true }];
    }],
    ['GET', /^\/api\/todos\/(\w+)$/, (m) => {
      const t = find(m[1]);
      return t ? [200, t] : [404, { detail: 'Not Found' }];
    }],
    ...bookmarkRoutes(state, pushEvent),
    ['GET', /^\/api\/me\/pending-center$/, () =>
      [200, { badge_total: state.pendingCenter.filter((i) => i.counts_badge).length, items: state.pendingCenter }]],
    ['POST', /^\/api\/me\/notify-center\/clear$/, () => {
      state.pendingCenter = [];
      pushEvent('notify_center_cleared', {});
      return [200, { ok: true }];
    }],
    ['POST', /^\/api\/me\/notify-center\/read$/, (m, body) => {
      const id = String((body && body.notification_id) || '');
      state.notifyRead.push(id);
      state.pendingCenter = state.pendingCenter.filter((i) => String(i.notification_id || '') !== id);
      pushEvent('notify_center_read', { notification_id: id });
      return [200, { ok: true }];
    }],
  ];

  return answerDayRoutes(state, routes);
}

module.exports = { createDayData };
