'use strict';
// The service's anniversary writes, membership, habits, habit logs, check-ins
// and check-in photos. A new anniversary with a `client_request_id` already
// seen for the user within 60 s is not created again. `state.habits` and
// `state.habitLogs` are what the tests put there, and a check-in adds
// to the day's log (habit-days.js) and pushes habit_checked; `state.checkins`
// and `state.logImages` record what the pages sent.
const { checkin } = require('./habit-days.js');

function createHabitsData(state, pushEvent) {
  // The habit list and the 7-day logs are served by focus-data.js; these hold the same lists.
  state.habits = state.habits || [];
  state.habitLogs = state.habitLogs || [];
  state.checkins = [];
  state.logImages = [];
  state.membership = { plan_tier: 'free', limits: { anniversary_max: 10 } };
  state.anniversaryKeys = new Map();
  state.nextAnniversaryId = 1000;

  const range = (url) => [url.searchParams.get('from') || '', url.searchParams.get('to') || '\uffff'];
  const inRange = (log, [from, to]) => log.occurred_on >= from && log.occurred_on <= to;

  const ROUTES = [
    ['POST', /^\/api\/anniversaries$/, (m, body, user) => {
      const key = typeof body.client_request_id === 'string' ? `${user}|${body.client_request_id}` : null;
      const seen = key && state.anniversaryKeys.get(key);
      if (seen && Date.now() - seen.at < 60000) return [200, seen.record];
      const record = Object.assign({}, body, { id: state.nextAnniversaryId++, days_left: 1, next_occurrence: body.target_date });
      delete record.client_request_id;
      state.anniversaries.push(record);
      if (key) state.anniversaryKeys.set(key, { at: Date.now(), record });
      pushEvent('anniversary_created', { id: record.id });
      return [201, record];
    }],
    ['PUT', /^\/api\/anniversaries\/([^/]+)$/, (m, body) => {
      const a = state.anniversaries.find((x) => String(x.id) === decodeURIComponent(m[1]));
      if (!a) return [404, { detail: 'no such anniversary' }];
      Object.assign(a, body);
      pushEvent('anniversary_updated', { id: a.id });
      return [200, a];
    }],
    ['GET', /^\/api\/me\/membership$/, () => [200, state.membership]],
    ['GET', /^\/api\/habits\/([^/]+)\/logs$/, (m, body, user, url) => [200, {
      items: state.habitLogs.filter((l) => String(l.habit_id) === decodeURIComponent(m[1]) && inRange(l, range(url))),
    }]],
    ['POST', /^\/api\/habits\/log-images$/, (m, body, user, url, req) => {
      const raw = req.rawBody || '';
      const named = /filename="([^"]*)"/.exec(raw);
      const name = named ? named[1] : 'photo.jpg';
      state.logImages.push({ name, size: raw.length, type: req.headers['content-type'] || '' });
      return [200, { url: `/uploads/habit-${state.logImages.length}.jpg`, name, size: raw.length }];
    }],
    ['POST', /^\/api\/habits\/([^/]+)\/checkin$/, (m, body) => {
      const id = decodeURIComponent(m[1]);
      state.checkins.push(Object.assign({ habit_id: id }, body));
      const h = state.habits.find((x) => String(x.id) === id);
      if (!h) return [404, { detail: '习惯不存在' }];
      const answer = checkin(state, h, body);
      pushEvent('habit_checked', Object.assign({ habit_id: h.id }, answer));
      return [200, answer];
    }],
  ];

  return (req, body, url, user) => {
    if (!user) return null;
    for (const [method, re, fn] of ROUTES) {
      if (req.method !== method) continue;
      const m = re.exec(url.pathname);
      if (m) return fn(m, body || {}, user, url, req);
    }
    return null;
  };
}

module.exports = { createHabitsData };
