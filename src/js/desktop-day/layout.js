/* DayLayout: the day widget's pure rules, plain data in and out, no DOM.
 * The timeline, the quadrants and the countdown cards draw from these. */
(() => {
  'use strict';

  const HOUR_HEIGHT = 50;
  const SNAP_MIN = 15;
  const DAY_MIN = 24 * 60;
  const LAST_SLOT = DAY_MIN - SNAP_MIN;       // 23:45
  const LANE_LEFT = 46;
  const LANE_RIGHT = 8;
  const COL_GAP = 2;

  const { pad2, ymd, localIso } = window.CalendarUtil;
  const hhmm = (min) => `${pad2(Math.floor(min / 60))}:${pad2(min % 60)}`;

  const parseTime = (v) => {
    if (!v) return null;
    const d = new Date(v);
    return Number.isNaN(d.getTime()) ? null : d;
  };
  const minuteOfDay = (d) => d.getHours() * 60 + d.getMinutes();
  const isCompleted = (t) => !!t && (t.status === 'completed' || (isHabit(t) && !!t.habit_occurrence_done));
  const isHabit = (t) => !!t && Number(t.is_habit) === 1;

  // ---- habits ----------------------------------------------------------------

  const TIME_RE = /^([01]\d|2[0-3]):([0-5]\d)$/;
  const habitTimes = (list) => {
    if (!Array.isArray(list)) return [];
    const seen = new Set();
    for (const v of list) if (typeof v === 'string' && TIME_RE.test(v.trim())) seen.add(v.trim());
    return [...seen].sort();
  };
  const hasFixedTime = (t) => typeof t.habit_execution_time === 'string' && t.habit_execution_time.trim() !== '';
  const isAllDayHabit = (t) => isHabit(t) && !hasFixedTime(t) && habitTimes(t.habit_timeline_times).length === 0;
  const itemKey = (t) => (t && t._instanceKey) || String(t && t.id);

  // A habit reminded at several times becomes one item per time on its start date.
  const expandHabits = (items) => {
    const out = [];
    for (const t of items || []) {
      const times = isHabit(t) && !hasFixedTime(t) ? habitTimes(t.habit_timeline_times) : [];
      const base = parseTime(t.start_time);
      if (!times.length || !base) { out.push(t); continue; }
      for (const time of times) {
        const [h, m] = time.split(':').map(Number);
        const at = new Date(base.getFullYear(), base.getMonth(), base.getDate(), h, m, 0);
        out.push(Object.assign({}, t, { start_time: localIso(at), _instanceKey: `${t.id}@habit-reminder-${time}` }));
      }
    }
    return out;
  };

  // Open ones first, then by title in locale order.
  const sortAllDay = (list) => list.slice().sort((a, b) => {
    const da = a.habit_occurrence_done ? 1 : 0;
    const db = b.habit_occurrence_done ? 1 : 0;
    if (da !== db) return da - db;
    return String(a.title || '').localeCompare(String(b.title || ''));
  });

  // ---- source filter and team peer --------------------------------------------

  const same = (a, b) => a !== undefined && a !== null && a !== '' && String(a) === String(b);
  const sourceOf = (t, me) => (me && same(t.assignee_id, me) && !same(t.created_by_id, me) ? 'in' : 'mine');
  const passesFilter = (t, filter, me) => filter === 'all' || !filter || sourceOf(t, me) === filter;
  const sourceCounts = (items, me) => {
    const c = { all: 0, mine: 0, in: 0 };
    for (const t of items) { c.all++; c[sourceOf(t, me)]++; }
    return c;
  };

  const memberName = (m) => {
    if (!m) return '';
    if (m.nickname) return String(m.nickname);
    if (m.remark_name) return String(m.remark_name);
    if (m.email && String(m.email).includes('@')) return String(m.email).split('@')[0];
    if (m.email) return String(m.email);
    return m.username ? String(m.username) : '';
  };

  // {kind: 'dispatched'|'received', peerId, name} or null. `members` maps user id to record.
  const teamPeer = (t, me, members) => {
    if (!t || t.assignee_id === undefined || t.assignee_id === null || t.assignee_id === '' || !me) return null;
    let kind = null;
    let peerId = null;
    if (same(t.created_by_id, me) && !same(t.assignee_id, me)) { kind = 'dispatched'; peerId = t.assignee_id; }
    else if (same(t.assignee_id, me) && !same(t.created_by_id, me)) { kind = 'received'; peerId = t.created_by_id; }
    if (!kind) return null;
    const rec = members && (members instanceof Map ? members.get(String(peerId)) : members[String(peerId)]);
    return { kind, peerId, name: memberName(rec) };
  };

  // ---- hour buckets and columns -------------------------------------------------

  const bucketByHour = (items, keep) => {
    const buckets = Array.from({ length: 24 }, () => []);
    for (const t of items) {
      if (isAllDayHabit(t) || (keep && !keep(t))) continue;
      const d = parseTime(t.start_time);
      if (d) buckets[d.getHours()].push(t);
    }
    return buckets;
  };

  // Team tasks are taller, so an hour holding one fits fewer.
  const splitBucket = (bucket) => {
    const team = bucket.some((t) => t.assignee_id !== undefined && t.assignee_id !== null && t.assignee_id !== '');
    const limit = team ? 3 : 4;
    if (bucket.length <= limit) return { shown: bucket.slice(), hidden: [] };
    const n = limit - 1;
    return { shown: bucket.slice(0, n), hidden: bucket.slice(n) };
  };

  const interval = (t, noEndMin) => {
    const s = parseTime(t.start_time);
    if (!s) return null;
    const start = minuteOfDay(s);
    const e = parseTime(t.end_time);
    let end = e ? start + Math.round((e.getTime() - s.getTime()) / 60000) : start;
    if (end <= start) end = start + noEndMin;
    return { start, end };
  };

  // Sweep into column groups; answers key -> {col, total}.
  const computeLayoutColumns = (items) => {
    const rows = [];
    items.forEach((t, i) => { const iv = interval(t, 30); if (iv) rows.push({ key: itemKey(t), i, ...iv }); });
    rows.sort((a, b) => a.start - b.start || (b.end - b.start) - (a.end - a.start) || a.i - b.i);
    const out = new Map();
    let cols = [];
    let group = [];
    const close = () => { for (const r of group) out.get(r.key).total = cols.length; group = []; cols = []; };
    for (const r of rows) {
      if (cols.length && cols.every((end) => end <= r.start)) close();
      let col = cols.findIndex((end) => end <= r.start);
      if (col < 0) { col = cols.length; cols.push(r.end); } else cols[col] = r.end;
      out.set(r.key, { col, total: 1 });
      group.push(r);
    }
    close();
    return out;
  };

  // ---- item shapes -------------------------------------------------------------

  const durationMin = (t) => {
    const s = parseTime(t.start_time);
    const e = parseTime(t.end_time);
    if (!s || !e) return 0;
    return Math.round((e.getTime() - s.getTime()) / 60000);
  };

  // laneWidth: the lane's pixel width when known (for the long-span rule).
  const itemShape = (t, place, laneWidth) => {
    const s = parseTime(t.start_time);
    const top = s ? minuteOfDay(s) * HOUR_HEIGHT / 60 : 0;
    const dur = durationMin(t);
    const col = place ? place.col : 0;
    const total = place ? place.total : 1;
    const shape = { top, col, total, kind: 'span', height: 0, titleClass: '', longSpan: false, width: null };
    if (isHabit(t)) { shape.kind = 'habit'; shape.height = 36; }
    else if (dur < SNAP_MIN) { shape.kind = 'point'; shape.height = 30; }
    else {
      shape.height = Math.max(36, dur * HOUR_HEIGHT / 60);
      shape.titleClass = shape.height < 48 ? 'compact-title' : shape.height < 72 ? 'medium-title' : 'tall-title';
      if (dur >= 180) {
        shape.longSpan = true;
        if (laneWidth > 0) {
          const colWidth = Math.floor((laneWidth - COL_GAP * (total - 1)) / total);
          shape.width = Math.min(colWidth, Math.max(180, Math.floor(laneWidth * 0.4)));
        }
      }
    }
    const gaps = COL_GAP * (total - 1);
    const lane = `(100% - ${LANE_LEFT + LANE_RIGHT}px - ${gaps}px)`;
    shape.left = total > 1 ? `calc(${LANE_LEFT}px + ${lane} * ${col} / ${total} + ${COL_GAP * col}px)` : `${LANE_LEFT}px`;
    shape.cssWidth = shape.width !== null ? `${shape.width}px` : total > 1 ? `calc(${lane} / ${total})` : `calc(${lane})`;
    return shape;
  };

  const statusOf = (t) => {
    if (isCompleted(t)) return { cls: 'completed', icon: '✓' };
    if (t.is_overdue) return { cls: 'overdue', icon: '⚠' };
    return { cls: 'pending', icon: '●' };
  };

  // ---- snapping -----------------------------------------------------------------

  const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
  const TIMELINE_PX = 24 * HOUR_HEIGHT;
  const dragTop = (top, height) => clamp(top, 0, TIMELINE_PX - height);
  const snapTopToMinute = (top) => clamp(Math.round(top * 60 / HOUR_HEIGHT / SNAP_MIN) * SNAP_MIN, 0, LAST_SLOT);
  const clickMinute = (offsetY) => {
    const raw = clamp(Math.round(offsetY * 60 / HOUR_HEIGHT), 0, DAY_MIN - 1);
    return Math.min(Math.round(raw / SNAP_MIN) * SNAP_MIN, LAST_SLOT);
  };

  // The new times of an item moved to `minute` on `dateStr`: the duration is kept, a point stays a point.
  const movedTimes = (t, dateStr, minute) => {
    const [y, mo, d] = dateStr.split('-').map(Number);
    const start = new Date(y, mo - 1, d, Math.floor(minute / 60), minute % 60, 0);
    const out = { start_time: localIso(start) };
    const s = parseTime(t.start_time);
    const e = parseTime(t.end_time);
    if (s && e) out.end_time = localIso(new Date(start.getTime() + (e.getTime() - s.getTime())));
    return out;
  };

  // ---- conflicts and free slots ---------------------------------------------------

  const others = (item, todos) => (todos || []).filter((o) => o !== item && itemKey(o) !== itemKey(item));
  const findConflict = (item, todos) => {
    const a = interval(item, SNAP_MIN);
    if (!a) return null;
    for (const o of others(item, todos)) {
      const b = interval(o, SNAP_MIN);
      if (b && a.start < b.end && b.start < a.end) return o;
    }
    return null;
  };

  const findFreeSlots = (duration, preferred, item, todos) => {
    const FROM = 8 * 60;
    const TO = 22 * 60;
    const need = Math.max(duration, SNAP_MIN);
    const busy = others(item, todos).map((o) => interval(o, SNAP_MIN)).filter(Boolean)
      .map((iv) => ({ start: Math.max(iv.start, FROM), end: Math.min(iv.end, TO) }))
      .filter((iv) => iv.end > iv.start).sort((x, y) => x.start - y.start);
    const merged = [];
    for (const iv of busy) {
      const last = merged[merged.length - 1];
      if (last && iv.start <= last.end) last.end = Math.max(last.end, iv.end); else merged.push({ ...iv });
    }
    const gaps = [];
    let at = FROM;
    for (const iv of merged) { if (iv.start > at) gaps.push({ start: at, end: iv.start }); at = Math.max(at, iv.end); }
    if (at < TO) gaps.push({ start: at, end: TO });
    const cands = [];
    for (const g of gaps) {
      for (let s = Math.ceil(g.start / SNAP_MIN) * SNAP_MIN; s + need <= g.end; s += SNAP_MIN) cands.push(s);
    }
    const order = cands.map((s, i) => ({ s, i })).sort((x, y) => Math.abs(x.s - preferred) - Math.abs(y.s - preferred) || x.i - y.i);
    const picks = [];
    for (const { s } of order) {
      if (picks.length >= 3) break;
      if (picks.every((p) => Math.abs(p - s) >= 30)) picks.push(s);
    }
    return picks;
  };

  // ---- texts -----------------------------------------------------------------------

  const MONTHS_EN = ['Jan', 'Feb', 'Mar', 'Apr', 'May', 'Jun', 'Jul', 'Aug', 'Sep', 'Oct', 'Nov', 'Dec'];
  const WEEKDAY_KEYS = ['weekday.sun', 'weekday.mon', 'weekday.tue', 'weekday.wed', 'weekday.thu', 'weekday.fri', 'weekday.sat'];
  const dateMainLabel = (d, lang, t) => {
    const wd = t(WEEKDAY_KEYS[d.getDay()]);
    if (lang === 'en-US') return `${MONTHS_EN[d.getMonth()]} ${d.getDate()}, ${wd}`;
    return t('day.header.main', { month: d.getMonth() + 1, day: d.getDate(), weekday: wd });
  };
  const dayDiff = (d, today) => Math.round((new Date(d.getFullYear(), d.getMonth(), d.getDate())
    - new Date(today.getFullYear(), today.getMonth(), today.getDate())) / 86400000);
  const distanceLabel = (n, t) => {
    if (n === 0) return t('day.distance.today');
    if (n === 1) return t('day.distance.tomorrow');
    if (n === -1) return t('day.distance.yesterday');
    return n > 0 ? t('day.distance.later', { n }) : t('day.distance.ago', { n: -n });
  };

  // {key, vars, kind} of the one toast after deleting a selection.
  const deleteSummary = ({ ok, fail, skip, total }) => {
    if (!fail) {
      return skip ? { key: 'day.delete.done_skipped', vars: { ok, skip }, kind: 'success' }
        : { key: 'day.delete.done', vars: { ok }, kind: 'success' };
    }
    return skip ? { key: 'day.delete.partial_skipped', vars: { ok, total, skip, fail }, kind: 'error' }
      : { key: 'day.delete.partial', vars: { ok, total, fail }, kind: 'error' };
  };

  // The context menu of an item: [{id, key, danger}].
  const menuEntries = (t, peer, pinned) => {
    if (isHabit(t)) return [];
    const out = [{ id: pinned ? 'unpin' : 'pin', key: pinned ? 'day.menu.unpin_reminder_desktop' : 'day.menu.pin_reminder_desktop' }];
    const done = t.status === 'completed';
    if (!peer) {
      out.push({ id: 'toggle', key: done ? 'day.menu.uncomplete' : 'day.menu.complete' });
      out.push({ id: 'delete', key: 'day.menu.delete', danger: true });
    } else if (!done && peer.kind === 'dispatched') {
      out.push({ id: 'cancel', key: 'day.menu.cancel_task', danger: true });
    } else if (!done && peer.kind === 'received') {
      const state = t.assignment_state || 'pending';
      if (state === 'pending') {
        out.push({ id: 'accept', key: 'day.menu.accept' });
        out.push({ id: 'reject', key: 'day.menu.reject', danger: true });
      } else if (state === 'accepted') out.push({ id: 'complete', key: 'day.menu.complete_task' });
    }
    return out;
  };

  // ---- quadrants ----------------------------------------------------------------------

  const truthy = (v) => v === true || v === 1 || v === '1' || v === 'true';
  const quadrantOf = (t) => {
    const imp = truthy(t.importance);
    const urg = truthy(t.urgency);
    if (imp && urg) return 1;
    if (imp) return 2;
    return urg ? 3 : 4;
  };
  const quadrantFlags = (q) => ({ importance: q === 1 || q === 2 ? 1 : 0, urgency: q === 1 || q === 3 ? 1 : 0 });
  const QUADRANT_KEYS = ['', 'quadrant.q1', 'quadrant.q2', 'quadrant.q3', 'quadrant.q4'];

  // ---- countdowns ---------------------------------------------------------------------

  const ANNIV_COLORS = {
    '': ['#5558e8', '#4f46e5'], red: ['#e11d48', '#b5295a'], orange: ['#c2410c', '#9a3412'],
    yellow: ['#a16207', '#854d0e'], green: ['#15803d', '#166534'], cyan: ['#0e7490', '#155e75'],
    blue: ['#2563eb', '#1d4ed8'], purple: ['#9333ea', '#7e22ce'], pink: ['#db2777', '#be185d'],
  };
  const annivColors = (c) => (Object.prototype.hasOwnProperty.call(ANNIV_COLORS, c || '') ? ANNIV_COLORS[c || ''] : ANNIV_COLORS['']);
  const TEMPLATES = ['pass', 'heart', 'ring', 'polaroid', 'flip', 'ticket', 'stars', 'herb', 'horizon', 'ink', 'quon', 'days'];
  const annivTemplate = (v) => (TEMPLATES.includes(v) ? v : 'pass');
  const daysLeft = (a) => (Number.isFinite(Number(a.days_left)) && a.days_left !== null && a.days_left !== '' ? Number(a.days_left) : 0);
  const isEnded = (a) => a.recurrence !== 'yearly' && daysLeft(a) < 0;
  const annivGroup = (a) => {
    const d = daysLeft(a);
    if (isEnded(a)) return 'ended';
    if (d <= 0) return 'today';
    if (d <= 7) return 'week';
    return d <= 90 ? 'soon' : 'far';
  };
  const ANNIV_GROUPS = ['today', 'week', 'soon', 'far', 'ended'];
  const groupAnniversaries = (list) => {
    const groups = { today: [], week: [], soon: [], far: [], ended: [] };
    for (const a of list || []) groups[annivGroup(a)].push(a);
    // Most recently ended first.
    groups.ended.sort((x, y) => daysLeft(y) - daysLeft(x));
    return ANNIV_GROUPS.filter((g) => groups[g].length).map((g) => ({ group: g, key: `day.anniv.group.${g}`, items: groups[g] }));
  };
  // {num, unitKey}: the count shown on a card; num null on the day itself.
  const annivCount = (a) => {
    const d = daysLeft(a);
    if (annivGroup(a) === 'today') return { num: null, unitKey: 'day.anniv.today' };
    if (isEnded(a)) return { num: -d, unitKey: 'day.anniv.days_ago' };
    return { num: d, unitKey: 'day.anniv.days_later' };
  };
  const mmdd = (s) => (typeof s === 'string' && /^\d{4}-\d{2}-\d{2}/.test(s) ? s.slice(5, 10) : '');
  const annivMeta = (a, lang, t) => {
    const lunar = Number(a.is_lunar) === 1;
    let s = a.recurrence === 'yearly' ? t('day.anniv.yearly') : t('day.anniv.once');
    s += ` · ${lunar ? t('day.anniv.lunar') : t('day.anniv.solar')}`;
    if (lunar && lang !== 'en-US' && a.lunar_date) return s + String(a.lunar_date).replace(/^农历/, '');
    const md = mmdd(lunar ? (a.next_occurrence || a.target_date) : a.target_date);
    return md ? `${s} · ${md}` : s;
  };
  const ringFraction = (a) => 1 - clamp(Math.abs(daysLeft(a)), 0, 365) / 365;
  const flipCells = (n) => String(Math.abs(n)).padStart(2, '0').split('');

  window.DayLayout = {
    HOUR_HEIGHT, SNAP_MIN, LAST_SLOT, LANE_LEFT, LANE_RIGHT, TIMELINE_PX,
    pad2, hhmm, ymd, localIso, parseTime, minuteOfDay, isCompleted, isHabit,
    habitTimes, isAllDayHabit, itemKey, expandHabits, sortAllDay,
    sourceOf, passesFilter, sourceCounts, memberName, teamPeer,
    bucketByHour, splitBucket, computeLayoutColumns, durationMin, itemShape, statusOf,
    dragTop, snapTopToMinute, clickMinute, movedTimes, findConflict, findFreeSlots,
    dateMainLabel, dayDiff, distanceLabel, deleteSummary, menuEntries,
    quadrantOf, quadrantFlags, QUADRANT_KEYS,
    annivColors, annivTemplate, daysLeft, isEnded, annivGroup, groupAnniversaries, annivCount, annivMeta,
    ringFraction, flipCells, TEMPLATES,
  };
})();
