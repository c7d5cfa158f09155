/* HomeModel: the today-focus dashboard's rules without the page: which
 * to-dos, team tasks, habits and anniversaries count today, the counters,
 * the list of each kind with its sort and badges, the pager and the greeting. */
(() => {
  'use strict';

  const PAGE_SIZE = 8;
  const ANNIV_DAYS = 7;
  const WEEKDAYS = ['SU', 'MO', 'TU', 'WE', 'TH', 'FR', 'SA'];

  const pad2 = (n) => String(n).padStart(2, '0');
  const localDate = (d) => `${d.getFullYear()}-${pad2(d.getMonth() + 1)}-${pad2(d.getDate())}`;
  const parseTime = (text) => {
    if (!text) return null;
    const d = new Date(text);
    return Number.isNaN(d.getTime()) ? null : d;
  };
  const same = (a, b) => a !== undefined && a !== null && a !== '' && b !== undefined && b !== null && String(a) === String(b);
  const given = (v) => v !== undefined && v !== null && v !== '';
  const truthy = (v) => v === true || v === 1 || v === '1';
  const itemsOf = (v) => (Array.isArray(v) ? v : v && Array.isArray(v.items) ? v.items : []);

  // ---- what counts today ------------------------------------------------------

  const isCollab = (t) => given(t.parent_assignment_id) || given(t.team_id)
    || (given(t.assignee_id) && given(t.created_by_id) && !same(t.assignee_id, t.created_by_id));

  // Today's and the pending lists merged (first occurrence kept) and filtered.
  const personalTodos = (byDate, pending, now) => {
    const seen = new Set();
    const today = localDate(now);
    const out = [];
    for (const t of [...itemsOf(byDate), ...itemsOf(pending)]) {
      if (!t || typeof t !== 'object') continue;
      const key = String(t.id);
      if (seen.has(key)) continue;
      seen.add(key);
      if (t.status === 'completed' || truthy(t.is_habit) || isCollab(t)) continue;
      const start = parseTime(t.start_time);
      if (!start) { out.push(Object.assign({}, t)); continue; }
      if (start.getTime() < now.getTime() || truthy(t.is_overdue)) { out.push(Object.assign({}, t, { is_overdue: true })); continue; }
      if (localDate(start) === today) out.push(Object.assign({}, t));
    }
    return out;
  };

  const bydayOf = (rule) => {
    const m = /(?:^|;)BYDAY=([^;]*)/i.exec(String(rule || ''));
    return m ? m[1].toUpperCase().split(',').map((x) => x.trim().slice(-2)) : [];
  };

  const scheduledToday = (h, now) => {
    const kind = h.period_kind;
    if (kind === undefined || kind === null || kind === '' || kind === 'daily' || kind === 'weekly_n') return true;
    if (kind === 'byday') return bydayOf(h.recurrence_rule).includes(WEEKDAYS[now.getDay()]);
    return false;
  };

  const habitsToday = (habits, logs, now) => {
    const today = localDate(now);
    const todays = itemsOf(logs).filter((l) => l && String(l.occurred_on || '').slice(0, 10) === today);
    return itemsOf(habits).filter((h) => h && scheduledToday(h, now)).map((h) => {
      const mine = todays.filter((l) => same(l.habit_id, h.id));
      // The habit's own amount of today, else what today's logs add up to.
      const logged = mine.reduce((n, l) => n + (Number(l.count_value ?? 1) || 0), 0);
      const cur = Number.isFinite(Number(h.today_count_value)) && h.today_count_value !== null ? Number(h.today_count_value) : logged;
      const accumulate = h.checkin_mode === 'accumulate';
      const target = Number(h.target_count) || 0;
      // An amount collected over the day is done at its goal, as the workbench counts it, not at its first check-in.
      const done = accumulate && target > 1 ? truthy(h.today_done) || cur >= target : mine.length > 0 || truthy(h.today_done);
      return {
        id: h.id, title: h.title || '', icon: h.icon || '', done,
        streak: Number(h.current_streak) || 0, target, cur, accumulate, execution_time: h.execution_time || '',
      };
    });
  };

  const anniversaries = (list) => {
    const all = itemsOf(list).filter((a) => a && Number.isFinite(Number(a.days_left)) && Number(a.days_left) >= 0)
      .sort((a, b) => Number(a.days_left) - Number(b.days_left));
    const near = all.filter((a) => Number(a.days_left) <= ANNIV_DAYS);
    return { allAnnivs: all, annivs: near, annivNearest: near[0] || null };
  };

  // Team tasks due today: for me to finish, and assigned by me as the owner.
  const collaboration = (teams, tasksByTeam, uid, now) => {
    const received = [];
    const dispatched = [];
    if (!given(uid)) return { received, dispatched };
    const today = localDate(now);
    for (const team of teams || []) {
      const tasks = tasksByTeam[String(team.id)];
      if (!tasks) continue;
      const role = team.role || team.my_role || '';
      for (const raw of itemsOf(tasks)) {
        const start = parseTime(raw && raw.start_time);
        if (!start || localDate(start) !== today || raw.status === 'completed') continue;
        if (raw.assignment_state === 'rejected' || raw.assignment_state === 'reclaimed') continue;
        const t = Object.assign({}, raw, { team_id: raw.team_id ?? team.id });
        if (role === 'owner' && same(t.created_by_id, uid) && given(t.assignee_id) && !same(t.assignee_id, uid)) dispatched.push(t);
        else if (same(t.assignee_id, uid) && !same(t.created_by_id, uid)
          && (t.assignment_state === 'pending' || t.assignment_state === 'accepted')) received.push(t);
      }
    }
    return { received, dispatched };
  };

  // ---- counters and summary ---------------------------------------------------

  const openCollab = (s) => [...s.received, ...s.dispatched]
    .filter((t) => t.status !== 'completed' && t.assignment_state !== 'completed').length;

  const counters = (s) => {
    const done = s.habits.filter((h) => h.done).length;
    const near = s.annivNearest;
    let anniv = { value: '—', valueKey: '', vars: null, label: '', labelKey: 'today_focus.overview.anniversary' };
    if (near) {
      const days = Number(near.days_left);
      anniv = days === 0 ? { value: '', valueKey: 'today_focus.today', vars: null, label: String(near.title || ''), labelKey: '' }
        : { value: '', valueKey: 'today_focus.days', vars: { days }, label: String(near.title || ''), labelKey: '' };
      if (!anniv.label) anniv.labelKey = 'today_focus.overview.anniversary';
    }
    return [
      { kind: 'todo', value: String(s.personal.length), labelKey: 'today_focus.overview.todos' },
      { kind: 'collab', value: String(openCollab(s)), labelKey: 'today_focus.overview.collab' },
      { kind: 'habit', value: `${done}/${s.habits.length}`, labelKey: 'today_focus.overview.habits' },
      Object.assign({ kind: 'anniv' }, anniv),
    ];
  };

  const summary = (s) => {
    const todos = s.personal.length;
    const collab = openCollab(s);
    const habits = s.habits.filter((h) => !h.done).length;
    if (!todos && !collab && !habits) return { key: 'today_focus.summary_empty', vars: {} };
    return { key: 'today_focus.summary', vars: { todos, collab, habits } };
  };

  // ---- rows -------------------------------------------------------------------

  const ms = (text) => { const d = parseTime(text); return d ? d.getTime() : null; };
  const byId = (a, b) => String(a.id).localeCompare(String(b.id), undefined, { numeric: true });
  const isOverdue = (t, now) => truthy(t.is_overdue) || (ms(t.start_time) !== null && ms(t.start_time) < now.getTime());

  const todoOrder = (a, b) => {
    const sa = ms(a.start_time);
    const sb = ms(b.start_time);
    if ((sa === null) !== (sb === null)) return sa === null ? 1 : -1;
    if (sa !== null && sa !== sb) return sb - sa;
    if (sa === null) {
      const ua = ms(a.updated_at || a.created_at) || 0;
      const ub = ms(b.updated_at || b.created_at) || 0;
      if (ua !== ub) return ub - ua;
    }
    const pa = Number(a.priority) || 0;
    const pb = Number(b.priority) || 0;
    if (pa !== pb) return pb - pa;
    return byId(a, b);
  };

  const collabOrder = (now) => (a, b) => {
    const oa = a._overdue === undefined ? isOverdue(a, now) : a._overdue;
    const ob = b._overdue === undefined ? isOverdue(b, now) : b._overdue;
    if (oa !== ob) return oa ? -1 : 1;
    const sa = ms(a.start_time) || 0;
    const sb = ms(b.start_time) || 0;
    if (sa !== sb) return sb - sa;
    return byId(a, b);
  };

  const priorityKey = (p) => {
    const n = Number(p);
    if (n === 1) return 'today_focus.priority.urgent';
    if (n === 2) return 'today_focus.priority.important';
    return 'today_focus.priority.normal';
  };

  // Today's date at a habit's "H:MM" or "HH:MM" execution time.
  const habitTime = (h, now) => {
    const m = /^(\d{1,2}):(\d{2})/.exec(String(h.execution_time || ''));
    if (!m) return null;
    const d = new Date(now.getFullYear(), now.getMonth(), now.getDate(), Number(m[1]), Number(m[2]));
    return Number.isNaN(d.getTime()) ? null : d.toISOString();
  };

  // One row: {kind, id, title, time (ISO or null), badgeKey/badgeVars or badgeText, category, overdue, item}.
  const rows = (kind, s, now) => {
    if (kind === 'todo') {
      return s.personal.slice().sort(todoOrder).map((t) => ({
        kind: 'todo', id: t.id, title: t.title || '', time: t.start_time || null, overdue: isOverdue(t, now),
        badgeKey: isOverdue(t, now) ? 'today_focus.timeline.overdue' : priorityKey(t.priority), item: t,
      }));
    }
    if (kind === 'collab') {
      const list = [
        ...s.received.map((t) => ({ kind: 'received', id: t.id, title: t.title || '', time: t.start_time || null, overdue: isOverdue(t, now),
          badgeKey: t.status === 'completed' ? 'today_focus.status.completed' : 'today_focus.status.pending_completion',
          categoryKey: 'today_focus.collab.received', item: t, start_time: t.start_time })),
        ...s.dispatched.map((t) => ({ kind: 'dispatched', id: t.id, title: t.title || '', time: t.start_time || null, overdue: isOverdue(t, now),
          badgeKey: t.assignment_state === 'accepted' ? 'today_focus.status.in_progress'
            : t.assignment_state === 'completed' ? 'today_focus.status.completed' : 'today_focus.status.pending_acceptance',
          categoryKey: 'today_focus.collab.dispatched', item: t, start_time: t.start_time })),
      ];
      return list.map((r) => Object.assign(r, { _overdue: r.overdue })).sort(collabOrder(now));
    }
    if (kind === 'habit') {
      const list = s.habits.map((h) => {
        const time = habitTime(h, now);
        let badge = { badgeKey: 'today_focus.habit.not_done' };
        if (h.done) badge = { badgeKey: 'today_focus.habit.done_today' };
        else if (h.accumulate && h.target > 1) badge = { badgeText: `${h.cur}/${h.target}` };
        return Object.assign({ kind: 'habit', id: h.id, title: h.title, time, overdue: false, done: h.done, item: h, start_time: time }, badge);
      });
      return list.sort((a, b) => (a.done !== b.done ? (a.done ? 1 : -1) : collabOrder(now)(a, b)));
    }
    if (kind === 'anniv') {
      return s.annivs.map((a) => ({
        kind: 'anniv', id: a.id, title: a.title || '', time: a.next_date || a.next_occurrence || null, overdue: false,
        badgeKey: Number(a.days_left) === 0 ? 'today_focus.today' : 'today_focus.days', badgeVars: { days: Number(a.days_left) }, item: a,
      }));
    }
    return [];
  };

  const pageOf = (list, page, size = PAGE_SIZE) => {
    const pages = Math.max(1, Math.ceil(list.length / size));
    const p = Math.min(Math.max(0, Number(page) || 0), pages - 1);
    return { page: p, pages, rows: list.slice(p * size, p * size + size), prevDisabled: p <= 0, nextDisabled: p >= pages - 1 };
  };

  // ---- greeting -----------------------------------------------------------------

  const partOfDay = (hour) => {
    if (hour < 6) return 'today_focus.greeting.late_night';
    if (hour < 11) return 'today_focus.greeting.morning';
    if (hour < 14) return 'today_focus.greeting.noon';
    if (hour < 18) return 'today_focus.greeting.afternoon';
    return 'today_focus.greeting.evening';
  };
  const displayName = (u) => {
    if (!u || typeof u !== 'object') return '';
    if (u.nickname) return String(u.nickname);
    if (u.username) return String(u.username);
    if (u.email && String(u.email).includes('@')) return String(u.email).split('@')[0];
    return '';
  };
  const greeting = (hour, user) => {
    const part = partOfDay(hour);
    const name = displayName(user);
    return name ? { key: 'today_focus.greeting.named', vars: { name }, partKey: part } : { key: part, vars: {}, partKey: part };
  };

  // ---- lunar date ---------------------------------------------------------------

  // The text key of a solar term by the name the lunar calendar gives it; "" for none.
  const SOLAR_TERMS = {
    小寒: 'today_focus.term.xiaohan',
    大寒: 'today_focus.term.dahan',
    立春: 'today_focus.term.lichun',
    雨水: 'today_focus.term.yushui',
    惊蛰: 'today_focus.term.jingzhe',
    春分: 'today_focus.term.chunfen',
    清明: 'today_focus.term.qingming',
    谷雨: 'today_focus.term.guyu',
    立夏: 'today_focus.term.lixia',
    小满: 'today_focus.term.xiaoman',
    芒种: 'today_focus.term.mangzhong',
    夏至: 'today_focus.term.xiazhi',
    小暑: 'today_focus.term.xiaoshu',
    大暑: 'today_focus.term.dashu',
    立秋: 'today_focus.term.liqiu',
    处暑: 'today_focus.term.chushu',
    白露: 'today_focus.term.bailu',
    秋分: 'today_focus.term.qiufen',
    寒露: 'today_focus.term.hanlu',
    霜降: 'today_focus.term.shuangjiang',
    立冬: 'today_focus.term.lidong',
    小雪: 'today_focus.term.xiaoxue',
    大雪: 'today_focus.term.daxue',
    冬至: 'today_focus.term.dongzhi',
  };
  const solarTermKey = (name) => (Object.prototype.hasOwnProperty.call(SOLAR_TERMS, name) ? SOLAR_TERMS[name] : '');

  window.HomeModel = {
    PAGE_SIZE, localDate, parseTime, personalTodos, habitsToday, anniversaries, collaboration, counters, summary,
    rows, pageOf, greeting, partOfDay, displayName, isOverdue, bydayOf, itemsOf, solarTermKey,
  };
})();
