/* TeamModel: the team panel's rules without the page: which bucket a task
 * falls in, the order and filters of the list, a row's tag and marks, the
 * names shown for members, and the checks of team names and join codes. */
(() => {
  'use strict';

  const HOUR = 3600 * 1000;
  const URGENT_MS = 48 * HOUR;
  const TEAM_NAME_RE = /^[\u4e00-\u9fa5A-Za-z0-9_]{1,30}$/;
  const JOIN_CODE_RE = /^\d{6,10}$/;

  const given = (v) => v !== undefined && v !== null && v !== '';
  const str = (v) => (given(v) ? String(v) : '');

  // An owner sees parent tasks with their assignments; a member sees his own
  // assignment as a task of its own, which counts as one assignment.
  const assignmentsOf = (task) => {
    if (Array.isArray(task.assignments) && task.assignments.length) return task.assignments;
    if (Array.isArray(task.assignments) && !given(task.assignee_id)) return [];
    return [{
      id: task.id, assignee_id: task.assignee_id, assignment_state: task.assignment_state,
      status: task.status, urged_at: task.urged_at, parent_id: task.parent_id,
    }];
  };
  const assignmentDone = (a) => a.assignment_state === 'completed' || a.status === 'completed';
  const isReclaimed = (task) => task.assignment_state === 'reclaimed';

  const isDone = (task) => {
    if (task.status === 'completed') return true;
    const list = assignmentsOf(task);
    return list.length > 0 && list.every(assignmentDone) && !isReclaimed(task);
  };

  const timeOf = (v) => {
    if (!given(v)) return NaN;
    const t = new Date(v).getTime();
    return Number.isNaN(t) ? NaN : t;
  };

  const isOverdue = (task, clock) => {
    if (isDone(task) || !given(task.start_time)) return false;
    if (clock && clock.isSynced && clock.isSynced()) {
      const due = timeOf(task.start_time);
      return !Number.isNaN(due) && due < clock.nowMs();
    }
    return task.is_overdue === true;
  };

  // Exactly one bucket, tried in this order, or none.
  const bucketOf = (task, clock) => {
    if (isDone(task)) return 'completed';
    if (isReclaimed(task) || isOverdue(task, clock)) return 'attention';
    const list = assignmentsOf(task);
    if (list.some((a) => !given(a.assignment_state) || a.assignment_state === 'pending')) return 'pending';
    if (list.some((a) => a.assignment_state === 'accepted' && !assignmentDone(a))) return 'working';
    return null;
  };

  const countBuckets = (tasks, clock) => {
    const counts = { all: tasks.length, attention: 0, pending: 0, working: 0, completed: 0 };
    for (const t of tasks) {
      const b = bucketOf(t, clock);
      if (b) counts[b] += 1;
    }
    return counts;
  };

  const idsOfTask = (task) => {
    const ids = [task.id, task.parent_id, task.parent_assignment_id];
    for (const a of Array.isArray(task.assignments) ? task.assignments : []) ids.push(a.id, a.parent_id);
    return ids.filter(given).map(String);
  };

  // A today-focus scope keeps only unfinished tasks it names in some way.
  const inScope = (task, scope) => !isDone(task) && idsOfTask(task).some((id) => scope.has(id));

  const matchesKeyword = (task, keyword, assigneeNames) => {
    if (!keyword) return true;
    const k = keyword.toLowerCase();
    const hay = [str(task.title), str(task.description)];
    if (assigneeNames) hay.push(...assigneeNames(task));
    return hay.some((h) => h.toLowerCase().includes(k));
  };

  const compareTasks = (a, b) => {
    const da = isDone(a) ? 1 : 0;
    const db = isDone(b) ? 1 : 0;
    if (da !== db) return da - db;
    const ca = timeOf(a.created_at) || 0;
    const cb = timeOf(b.created_at) || 0;
    if (ca !== cb) return cb - ca;
    const sa = timeOf(a.start_time);
    const sb = timeOf(b.start_time);
    if (Number.isNaN(sa) && Number.isNaN(sb)) return 0;
    if (Number.isNaN(sa)) return 1;
    if (Number.isNaN(sb)) return -1;
    return sa - sb;
  };

  // The list as shown: scope, keyword and chip, then the order.
  const visibleTasks = (tasks, opts) => {
    const o = opts || {};
    let list = tasks.slice();
    if (o.scope) list = list.filter((t) => inScope(t, o.scope));
    if (o.keyword) list = list.filter((t) => matchesKeyword(t, o.keyword, o.assigneeNames));
    if (o.filter && o.filter !== 'all') list = list.filter((t) => bucketOf(t, o.clock) === o.filter);
    return list.sort(compareTasks);
  };

  const isUrged = (task) => {
    const s = task.assignee_summary;
    if (s && typeof s === 'object' && s.has_urged !== undefined && s.has_urged !== null) return !!s.has_urged;
    return given(task.urged_at) && !isDone(task);
  };

  // The row's status tag key, first match; and whether the urged mark shows.
  const statusTag = (task, clock) => {
    if (isDone(task)) return 'team.v2.tag_done';
    if (isReclaimed(task)) return 'team.v2.tag_reclaimed';
    if (isOverdue(task, clock)) return 'team.v2.tag_overdue';
    if (task.assignment_state === 'pending') return 'team.v2.tag_pending';
    if (task.assignment_state === 'rejected') return 'team.v2.tag_rejected';
    return 'team.v2.tag_working';
  };
  const showsUrgedMark = (task, clock) =>
    isUrged(task) && !isDone(task) && !isReclaimed(task) && !isOverdue(task, clock);

  // 'overdue' when the due time passed, 'urgent' inside 48 hours, else ''.
  const dueUrgency = (task, clock) => {
    if (isDone(task)) return '';
    const due = timeOf(task.start_time);
    if (Number.isNaN(due)) return '';
    const now = clock && clock.nowMs ? clock.nowMs() : Date.now();
    if (isOverdue(task, clock) || due <= now) return 'overdue';
    return due - now < URGENT_MS ? 'urgent' : '';
  };

  const pad = (n) => String(n).padStart(2, '0');
  const formatDateTime = (v) => {
    const t = timeOf(v);
    if (Number.isNaN(t)) return '';
    const d = new Date(t);
    return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
  };
  // M/D HH:mm, with the year in front when it is not this year.
  const formatEventTime = (v, nowMs) => {
    const t = timeOf(v);
    if (Number.isNaN(t)) return '';
    const d = new Date(t);
    const year = new Date(nowMs === undefined ? Date.now() : nowMs).getFullYear();
    const md = `${d.getMonth() + 1}/${d.getDate()} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
    return d.getFullYear() === year ? md : `${d.getFullYear()}/${md}`;
  };
  // [key, values] of a relative time: just now, minutes, hours, days, else M/D.
  const relativeTime = (v, nowMs) => {
    const t = timeOf(v);
    if (Number.isNaN(t)) return ['', {}];
    const diff = Math.max(0, (nowMs === undefined ? Date.now() : nowMs) - t);
    if (diff < 60 * 1000) return ['team.v2.just_now', {}];
    if (diff < HOUR) return ['team.v2.minutes_ago', { n: Math.floor(diff / 60000) }];
    if (diff < 24 * HOUR) return ['team.v2.hours_ago', { n: Math.floor(diff / HOUR) }];
    if (diff < 7 * 24 * HOUR) return ['team.v2.days_ago', { n: Math.floor(diff / (24 * HOUR)) }];
    const d = new Date(t);
    return ['', { text: `${d.getMonth() + 1}/${d.getDate()}` }];
  };

  // [key, values]: the nickname, else the user name (long digit names
  // shortened to their last four), else unknown.
  const displayName = (member) => {
    if (!member) return ['team.v2.unknown_assignee', {}];
    const nick = str(member.nickname).trim();
    if (nick) return ['', { text: nick }];
    const user = str(member.username).trim();
    if (/^\d{6,}$/.test(user)) return ['team.v2.member_short', { tail: user.slice(-4) }];
    if (user) return ['', { text: user }];
    const shown = str(member.display_name).trim();
    return shown ? ['', { text: shown }] : ['team.v2.unknown_assignee', {}];
  };

  const badgeText = (n) => (n > 99 ? '99+' : n > 0 ? String(n) : '');

  // Team id -> distinct task ids, entries without ids dropped; and its signature.
  const normalizeFocus = (payload) => {
    const p = payload && typeof payload === 'object' ? payload : {};
    const teams = new Map();
    for (const entry of Array.isArray(p.teams) ? p.teams : []) {
      if (!entry || typeof entry !== 'object') continue;
      const team = str(entry.teamId !== undefined ? entry.teamId : entry.team_id);
      if (!team) continue;
      const ids = (Array.isArray(entry.taskIds) ? entry.taskIds : []).filter(given).map(String);
      if (!ids.length) continue;
      const set = teams.get(team) || new Set();
      ids.forEach((id) => set.add(id));
      teams.set(team, set);
    }
    const list = [...teams].map(([team, set]) => [team, [...set]]);
    return { teams, signature: JSON.stringify([str(p.navigationId), list]) };
  };

  const joinCode = (raw) => {
    const code = str(raw).replace(/\s+/g, '');
    return { code, valid: JOIN_CODE_RE.test(code) };
  };
  const teamNameValid = (name) => TEAM_NAME_RE.test(str(name));

  // An 8-digit team code reads as two groups of four.
  const groupedCode = (code) => {
    const c = str(code);
    return /^\d{8}$/.test(c) ? `${c.slice(0, 4)} ${c.slice(4)}` : c;
  };

  window.TeamModel = {
    assignmentsOf, assignmentDone, isDone, isReclaimed, isOverdue, bucketOf, countBuckets, inScope,
    matchesKeyword, compareTasks, visibleTasks, isUrged, statusTag, showsUrgedMark, dueUrgency,
    formatDateTime, formatEventTime, relativeTime, displayName, badgeText, normalizeFocus, joinCode,
    teamNameValid, groupedCode, idsOfTask,
  };
})();
