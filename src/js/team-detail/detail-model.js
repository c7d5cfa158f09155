/* DetailModel: the task detail page's rules without the page: assignments,
 * their states and names, the title tag, overdue durations, attachment
 * names, the timelines, reassign candidates and the assistant's chips. */
(() => {
  'use strict';

  const MIB = 1024 * 1024;
  const NAME_MAX = 28;
  const EXT_MAX = 8;
  const given = (v) => v !== undefined && v !== null && v !== '';
  const str = (v) => (given(v) ? String(v) : '');
  const chars = (s) => Array.from(str(s));
  const same = (a, b) => given(a) && given(b) && String(a) === String(b);
  const timeOf = (v) => {
    if (!given(v)) return NaN;
    const t = new Date(v).getTime();
    return Number.isNaN(t) ? NaN : t;
  };

  // An owner's task lists its assignments; a member's task is his own
  // assignment, except a reclaimed one, which has none.
  const assignmentsOf = (task) => {
    if (!task) return [];
    if (Array.isArray(task.assignments)) return task.assignments;
    if (task.assignment_state === 'reclaimed') return [];
    return [{
      id: task.id, assignee_id: task.assignee_id, assignment_state: task.assignment_state, status: task.status,
      dispatched_at: task.created_at, accepted_at: task.accepted_at, updated_at: task.updated_at, completed_at: task.completed_at,
      reject_reason: task.reject_reason, result_note: task.result_note, linked_note_id: task.linked_note_id,
      linked_note_permission: task.linked_note_permission, urge_events: task.urge_events, is_withdrawn: task.is_withdrawn,
    }];
  };
  const stateOf = (a) => {
    if (a.status === 'completed') return 'done';
    if (a.assignment_state === 'rejected') return 'reject';
    if (a.assignment_state === 'accepted') return 'run';
    return 'wait';
  };
  const STATE_KEYS = { done: 'team.td.state.done', reject: 'team.td.state.reject', run: 'team.td.state.run', wait: 'team.td.state.wait' };
  const allDone = (task) => {
    const list = assignmentsOf(task);
    return list.length > 0 && list.every((a) => stateOf(a) === 'done');
  };
  const dispatchedAt = (a) => a.dispatched_at || a.created_at;

  // "Now" of the shared server clock when it is synchronised.
  const nowMs = (clock) => (clock && clock.isSynced && clock.isSynced() ? clock.nowMs() : Date.now());
  const isOverdue = (task, clock) => {
    if (!task || task.status === 'completed' || allDone(task) || !given(task.start_time)) return false;
    if (clock && clock.isSynced && clock.isSynced()) {
      const due = timeOf(task.start_time);
      return !Number.isNaN(due) && due < clock.nowMs();
    }
    return task.is_overdue === true;
  };
  // [key, values] of how long the due time has passed.
  const overdueText = (dueMs, now) => {
    const min = Math.max(1, Math.floor((now - dueMs) / 60000));
    if (min < 60) return ['team.td.overdue_min', { n: min }];
    if (min < 24 * 60) {
      const h = Math.floor(min / 60);
      const m = min % 60;
      return m ? ['team.td.overdue_hm', { h, m }] : ['team.td.overdue_h', { h }];
    }
    const d = Math.floor(min / (24 * 60));
    const h = Math.floor((min % (24 * 60)) / 60);
    return h ? ['team.td.overdue_dh', { d, h }] : ['team.td.overdue_d', { d }];
  };

  // [key, values] of a user's name: the trimmed nickname, else the user name
  // (six or more digits shortened to their last four), else unknown; users
  // who left come from the display map.
  const memberName = (m) => {
    const nick = str(m && m.nickname).trim();
    if (nick) return ['', { text: nick }];
    const user = str(m && m.username).trim();
    if (/^\d{6,}$/.test(user)) return ['team.td.member_short', { tail: user.slice(-4) }];
    if (user) return ['', { text: user }];
    return ['team.td.unknown_member', {}];
  };
  const userName = (id, members, displayMap) => {
    const m = (members || []).find((x) => same(x.user_id, id));
    if (m) return memberName(m);
    const shown = displayMap && given(id) ? str(displayMap[String(id)]).trim() : '';
    return shown ? ['', { text: shown }] : ['team.td.unknown_member', {}];
  };
  const isMember = (id, members) => (members || []).some((x) => same(x.user_id, id));

  // [key] of the title's state tag, or '' for none.
  const titleTag = (task, role, me, clock) => {
    if (allDone(task)) return 'team.td.state.done';
    if (isOverdue(task, clock)) return 'team.td.tag.overdue';
    if (task.assignment_state === 'reclaimed') return 'team.td.tag.reclaimed';
    if (role !== 'owner') {
      const own = assignmentsOf(task).find((a) => same(a.assignee_id, me)) || assignmentsOf(task)[0];
      return own ? STATE_KEYS[stateOf(own)] : '';
    }
    if (task.assignment_state === 'accepted') return 'team.td.state.run';
    if (task.assignment_state === 'pending') return 'team.td.state.wait';
    return '';
  };

  // Whether the description says more than the title (white space aside).
  const descriptionOf = (task) => str(task.description) || str(task.notes) || str(task.content);
  const showsDescription = (task) => {
    const d = descriptionOf(task).replace(/\s+/g, '');
    return !!d && d !== str(task.title).replace(/\s+/g, '');
  };

  const progress = (task) => {
    const list = assignmentsOf(task);
    if (!list.length) return null;
    const done = list.filter((a) => stateOf(a) === 'done').length;
    return Math.round((done / list.length) * 100);
  };
  const urgeable = (task) => assignmentsOf(task).filter((a) => stateOf(a) !== 'done'
    && (!given(a.assignment_state) || a.assignment_state === 'pending' || a.assignment_state === 'accepted'));
  // 'dispatch' (nobody waiting or running), 'add', or '' (done or archived).
  const addChip = (task, role) => {
    if (role !== 'owner' || allDone(task) || given(task.archived_at)) return '';
    const open = assignmentsOf(task).some((a) => stateOf(a) === 'wait' || stateOf(a) === 'run');
    return open ? 'add' : 'dispatch';
  };
  const rowButtons = (a, role, me) => {
    const s = stateOf(a);
    const out = [];
    if (same(a.assignee_id, me)) {
      if (s === 'wait') out.push('accept', 'reject');
      if (s === 'run') out.push('complete');
    }
    if (role === 'owner') {
      if (s === 'wait' || s === 'run') out.push('reassign', 'urge', 'withdraw');
      if (s === 'reject') out.push('reassign', 'withdraw');
    }
    return out;
  };

  const showsUrgeBanner = (task) => {
    if (!given(task.urged_at)) return false;
    if (task.assignment_state === 'pending') return true;
    if (task.assignment_state !== 'accepted') return false;
    return !given(task.accepted_at) || timeOf(task.urged_at) > timeOf(task.accepted_at);
  };

  // Newest first; nodes without a time last; `after` places a node just
  // after another one's time.
  const sortNodes = (nodes) => nodes
    .map((n, i) => ({ n, i, t: Number.isNaN(timeOf(n.at)) ? (n.after !== undefined ? n.after + 1 : NaN) : timeOf(n.at) }))
    .sort((x, y) => {
      const xn = Number.isNaN(x.t);
      const yn = Number.isNaN(y.t);
      if (xn || yn) return xn === yn ? x.i - y.i : (xn ? 1 : -1);
      return y.t - x.t || x.i - y.i;
    })
    .map((x) => x.n);
  const urgeTag = (events, i) => (events.length > 1 ? ['team.td.tl.seq', { seq: i + 1 }] : null);
  const sortedUrges = (a) => (Array.isArray(a.urge_events) ? a.urge_events.slice() : [])
    .sort((x, y) => timeOf(x.urged_at) - timeOf(y.urged_at));

  // The member's timeline: nodes {key, vars, at, html?}; the open node on top.
  const memberTimeline = (task, a, dispatcher, now) => {
    const sent = dispatchedAt(a) || task.created_at;
    const nodes = [{ key: 'team.td.tl.dispatched', vars: { name: dispatcher }, at: sent }];
    const s = stateOf(a);
    if (a.assignment_state === 'accepted' || s === 'run' || s === 'done') {
      const at = a.accepted_at || (s !== 'done' ? a.updated_at : null);
      nodes.push({ key: 'team.td.tl.you_accepted', vars: {}, at, after: at ? undefined : timeOf(sent) });
    }
    sortedUrges(a).forEach((e, i, all) => nodes.push({ key: 'team.td.tl.urged', vars: { who: dispatcher }, tag: urgeTag(all, i), at: e.urged_at }));
    const due = timeOf(task.start_time);
    if (!Number.isNaN(due) && due < now) nodes.push({ key: 'team.td.tl.due_passed', vars: {}, at: task.start_time });
    if (a.is_withdrawn) nodes.push({ key: 'team.td.tl.withdrawn', vars: { name: dispatcher }, at: a.updated_at });
    if (given(task.archived_at)) nodes.push({ key: 'team.td.tl.archived', vars: {}, at: task.archived_at });
    if (s === 'done' && given(a.completed_at)) nodes.push({ key: 'team.td.tl.you_done', vars: {}, at: a.completed_at, html: true });
    if (s === 'reject') nodes.push({ key: 'team.td.tl.you_rejected', vars: {}, at: a.updated_at, html: true });
    const list = sortNodes(nodes);
    if ((s === 'wait' || s === 'run') && !a.is_withdrawn) {
      const top = { key: 'team.td.tl.waiting', vars: {}, open: true };
      if (!Number.isNaN(due) && due < now) top.overdue = overdueText(due, now);
      else top.due = task.start_time;
      list.unshift(top);
    }
    return list;
  };

  // The owner's timeline of one assignee: the assignment dispatched last.
  const latestAssignment = (list) => list.slice().sort((x, y) => (timeOf(dispatchedAt(y)) || 0) - (timeOf(dispatchedAt(x)) || 0))[0];
  const ownerTimeline = (task, a, name) => {
    const sent = dispatchedAt(a);
    const desc = descriptionOf(task);
    const nodes = [{ key: 'team.td.otl.dispatched', vars: { name }, note: desc ? ['team.td.otl.note', desc] : null, at: sent }];
    const s = stateOf(a);
    if (a.assignment_state === 'accepted' || s === 'done' || given(a.accepted_at)) {
      const at = a.accepted_at || (s !== 'done' ? a.updated_at : null);
      nodes.push({ key: 'team.td.otl.accepted', vars: { name }, at, after: at ? undefined : timeOf(sent) });
    }
    if (s === 'reject') nodes.push({ key: 'team.td.otl.rejected', vars: { name }, note: ['team.td.otl.reason', str(a.reject_reason)], at: a.updated_at });
    sortedUrges(a).forEach((e, i, all) => nodes.push({ key: 'team.td.otl.urged', vars: { name }, tag: urgeTag(all, i), at: e.urged_at }));
    if (s === 'done') nodes.push({ key: 'team.td.otl.done', vars: { name }, note: ['team.td.otl.result', str(a.result_note)], at: a.completed_at });
    if (given(task.start_time)) nodes.push({ key: 'team.td.otl.due', vars: {}, at: task.start_time });
    return sortNodes(nodes);
  };

  // Members who may take over an assignment: not its assignee, not the
  // owner himself, nobody who ever held an assignment of the task.
  const reassignCandidates = (task, source, members, me, role) => {
    const held = new Set(assignmentsOf(task).map((a) => str(a.assignee_id)));
    return (members || []).filter((m) => !same(m.user_id, source.assignee_id) && !(role === 'owner' && same(m.user_id, me))
      && !held.has(str(m.user_id)));
  };
  const memberSecondLine = (m) => {
    if (str(m.email_masked)) return str(m.email_masked);
    if (str(m.email)) return str(m.email);
    const u = str(m.username);
    return u && !/^\d{6,}$/.test(u) ? `@${u}` : '';
  };

  // Attachments.
  const formatSize = (bytes) => {
    const n = Number(bytes) || 0;
    return n >= MIB ? `${(n / MIB).toFixed(1)} MB` : `${Math.round(n / 1024)} KB`;
  };
  const shortName = (name) => {
    const c = chars(name);
    if (c.length <= NAME_MAX) return c.join('');
    const cut = () => `${c.slice(0, NAME_MAX - 1).join('')}…`;
    const dot = c.lastIndexOf('.');
    if (dot <= 0 || c.length - dot - 1 > EXT_MAX) return cut();
    const ext = c.slice(dot);
    const budget = NAME_MAX - ext.length - 1;
    if (budget < 4) return cut();
    const stem = c.slice(0, dot);
    const head = Math.ceil(budget / 2);
    const tail = budget - head;
    return `${stem.slice(0, head).join('')}…${stem.slice(stem.length - tail).join('')}${ext.join('')}`;
  };

  // Assistant: the input's placeholder, the sample chips, the quick chips.
  const placeholderKey = (task) => {
    if (allDone(task)) return 'team.td.ai.ph_done';
    if (task.assignment_state === 'reclaimed') return 'team.td.ai.ph_reclaimed';
    return 'team.td.ai.ph_open';
  };
  // [key, values] list; `nameOf(a)` gives an assignment's display name.
  const sampleChips = (task, nameOf) => {
    if (allDone(task)) return [['team.td.ai.sample_summary', {}]];
    const chips = [['team.td.ai.sample_delay', {}]];
    const open = assignmentsOf(task).filter((a) => stateOf(a) !== 'done');
    if (open.length >= 2) {
      const pick = open.find((a) => stateOf(a) !== 'reject') || open[0];
      chips.push(['team.td.ai.sample_urge_one', { name: nameOf(pick) }]);
    }
    if (open.some((a) => stateOf(a) === 'reject')) chips.push(['team.td.ai.sample_who_rejected', {}]);
    else if (open.some((a) => stateOf(a) === 'wait')) chips.push(['team.td.ai.sample_who_waiting', {}]);
    if (chips.length < 4) chips.push(['team.td.ai.sample_members', {}]);
    return chips;
  };
  const QUICK = {
    urge_one: ['team.td.ai.quick.urge_one', 'team.td.ai.quick.urge_one_send'],
    urge_all: ['team.td.ai.quick.urge_all', 'team.td.ai.quick.urge_all_send'],
    reassign_rejected: ['team.td.ai.quick.reassign_rejected', 'team.td.ai.quick.reassign_rejected_send'],
    summary: ['team.td.ai.quick.summary', 'team.td.ai.quick.summary_send'],
    delay_3: ['team.td.ai.quick.delay_3', 'team.td.ai.quick.delay_3_send'],
    my_done: ['team.td.ai.quick.my_done', 'team.td.ai.quick.my_done_send'],
    my_delay: ['team.td.ai.quick.my_delay', 'team.td.ai.quick.my_delay_send'],
    my_progress: ['team.td.ai.quick.my_progress', 'team.td.ai.quick.my_progress_send'],
  };
  // {chip: [key, vars], send: [key, vars]} for the known intents.
  const quickChips = (task, nameOfUser) => (Array.isArray(task.ai_suggestions) ? task.ai_suggestions : [])
    .filter((s) => s && QUICK[s.intent])
    .map((s) => {
      const vars = Object.assign({}, s.params || {});
      if (given(vars.assignee_id)) { vars.name = nameOfUser(vars.assignee_id); delete vars.assignee_id; }
      const [chip, send] = QUICK[s.intent];
      return { intent: s.intent, chip: [chip, vars], send: [send, vars] };
    });

  // Choice cards: which cards show, which options, which labels.
  const CHOICE_MAX = 20;
  const cardShown = (card) => !!card && card.schema === 'choice_card.v1' && (card.type === 'confirm' || card.type === 'candidate_list');
  const cardOptions = (card) => {
    const all = Array.isArray(card.options) ? card.options.filter((o) => o && typeof o === 'object') : [];
    if (card.type !== 'candidate_list') return all;
    const cancel = all.find((o) => o.id === 'cancel');
    const rest = all.filter((o) => o.id !== 'cancel').slice(0, CHOICE_MAX);
    return cancel ? rest.concat([cancel]) : rest;
  };
  const labelShown = (label, hasKey) => {
    const l = str(label).trim();
    return !!l && !/^[A-Z][A-Z0-9_]*:/.test(l) && !hasKey(l);
  };

  // The assistant may send only for the task the page was told to show.
  const trustedContext = (s) => !!(s.contextValid && s.team && s.task && same(s.team.id, s.routeTeam)
    && same(s.task.id, s.routeTask) && same(s.task.team_id, s.routeTeam));

  window.DetailModel = Object.freeze({
    assignmentsOf, stateOf, STATE_KEYS, allDone, dispatchedAt, nowMs, isOverdue, overdueText, memberName, userName, isMember,
    titleTag, descriptionOf, showsDescription, progress, urgeable, addChip, rowButtons, showsUrgeBanner, memberTimeline,
    latestAssignment, ownerTimeline, reassignCandidates, memberSecondLine, formatSize, shortName, placeholderKey, sampleChips,
    quickChips, cardShown, cardOptions, labelShown, trustedContext, timeOf, same,
  });
})();
