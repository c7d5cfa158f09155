/* TeamRender: the team panel's markup: header and switcher, chips, the task
 * rows with their owner chips and menus, the new-events bar, the empty and
 * onboarding views. Service texts go in as text, never as markup. */
(() => {
  'use strict';

  const M = window.TeamModel;
  const t = (k, v) => window.I18n.t(k, v);
  const $ = (id) => document.getElementById(id);
  const str = (v) => (v === undefined || v === null ? '' : String(v));
  const OWNER_CHIPS = 3;

  const el = (tag, cls, text) => {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined && text !== null) e.textContent = text;
    return e;
  };

  let handlers = {};
  let openPopup = null;

  const closePopup = () => {
    if (openPopup) openPopup.remove();
    openPopup = null;
  };

  // A floating box at a point, kept inside the view.
  const popupAt = (box, x, y) => {
    closePopup();
    box.classList.add('tp-popup');
    document.body.appendChild(box);
    openPopup = box;
    const w = box.offsetWidth || 160;
    const h = box.offsetHeight || 40;
    const vw = window.innerWidth || 0;
    const vh = window.innerHeight || 0;
    box.style.left = `${Math.max(4, Math.min(x, vw - w - 4))}px`;
    box.style.top = `${Math.max(4, Math.min(y, vh - h - 4))}px`;
  };

  const bind = (h) => {
    handlers = h;
    for (const chip of document.querySelectorAll('#tp-chips .tp-chip')) {
      chip.addEventListener('click', () => handlers.onFilter(chip.dataset.filter));
    }
    const search = $('tp-search');
    search.addEventListener('input', () => handlers.onKeyword(search.value.trim()));
    const windowSel = $('tp-window');
    windowSel.addEventListener('change', () => handlers.onWindow(Number(windowSel.value) || 30));
    $('tp-archive-back').addEventListener('click', handlers.onArchiveBack);
    $('tp-focus-exit').addEventListener('click', handlers.onFocusExit);
    $('tp-retry').addEventListener('click', handlers.onRetry);
    $('tp-dispatch').addEventListener('click', handlers.onDispatch);
    $('tp-dispatch-3d').addEventListener('click', handlers.onDispatch3d);
    document.addEventListener('pointerdown', (e) => {
      if (openPopup && !openPopup.contains(e.target)) closePopup();
    });
  };

  // A team's name unbinds the header from its text key: a language change
  // applies the page's bound texts again, and put "Loading…" back over it.
  const teamName = (text, key) => {
    const box = $('tp-team-name');
    if (key) box.setAttribute('data-i18n', key);
    else box.removeAttribute('data-i18n');
    box.textContent = key ? t(key) : text;
  };

  const header = (state, team) => {
    $('tp-retry').hidden = true;
    teamName(team ? str(team.name) : '');
    $('tp-role').textContent = team ? t(state.role === 'owner' ? 'team.v2.role_owner' : 'team.v2.role_member') : '';
    $('tp-count').textContent = team ? t('team.v2.member_count', { n: Number(team.member_count) || state.members.length }) : '';
    document.body.dataset.role = state.role;
  };

  const loadFailed = () => {
    teamName('', 'team.v2.load_failed');
    $('tp-role').textContent = '';
    $('tp-count').textContent = '';
    $('tp-retry').hidden = false;
  };

  const onboarding = (on) => {
    if (on) document.body.dataset.empty = 'noteam';
    else delete document.body.dataset.empty;
    if (!on) return;
    teamName('', 'team.v2.title');
    $('tp-role').textContent = '';
    $('tp-count').textContent = '';
    const list = $('tp-list');
    list.textContent = '';
    const box = el('section', 'tp-onboard');
    box.appendChild(el('h2', 'tp-onboard-title', t('team.v2.onboard_title')));
    const steps = el('ol', 'tp-onboard-steps');
    for (const k of ['team.v2.onboard_step1', 'team.v2.onboard_step2', 'team.v2.onboard_step3']) steps.appendChild(el('li', '', t(k)));
    box.appendChild(steps);
    const row = el('div', 'tp-onboard-actions');
    const create = el('button', 'tp-btn tp-btn-primary', t('team.v2.create_team'));
    create.type = 'button';
    create.dataset.action = 'create';
    create.addEventListener('click', () => window.TeamManage && window.TeamManage.openCreate());
    const join = el('button', 'tp-btn', t('team.v2.join_team'));
    join.type = 'button';
    join.dataset.action = 'join';
    join.addEventListener('click', () => window.TeamManage && window.TeamManage.openJoin());
    row.append(create, join);
    box.appendChild(row);
    list.appendChild(box);
  };

  // Owned teams and joined teams in two groups, each with its unread count.
  const switcher = (state, onPick, unreadOf) => {
    const box = $('tp-team-dropdown');
    box.textContent = '';
    for (const [role, key] of [['owner', 'team.v2.group_owned'], ['member', 'team.v2.group_joined']]) {
      const teams = state.teams.filter((x) => (role === 'owner') === (x.role === 'owner'));
      if (!teams.length) continue;
      box.appendChild(el('div', 'tp-group', t(key)));
      for (const team of teams) {
        const row = el('button', 'tp-team-row');
        row.type = 'button';
        row.dataset.teamId = str(team.id);
        if (str(team.id) === str(state.teamId)) row.classList.add('active');
        row.appendChild(el('span', 'tp-team-row-name', str(team.name)));
        const n = M.badgeText(unreadOf(team.id));
        if (n) row.appendChild(el('span', 'tp-badge', n));
        row.addEventListener('click', () => {
          if (window.TeamEmbed) window.TeamEmbed.closeOverlays(false);
          onPick(str(team.id));
        });
        box.appendChild(row);
      }
    }
  };

  const counts = (c, state) => {
    for (const b of document.querySelectorAll('#tp-chips [data-count]')) b.textContent = String(c[b.dataset.count] || 0);
    for (const chip of document.querySelectorAll('#tp-chips .tp-chip')) {
      chip.classList.toggle('active', !state.archiveView && chip.dataset.filter === state.filter);
    }
  };

  const resetTools = (state) => {
    $('tp-search').value = state.keyword;
  };

  const archiveMode = (on, state) => {
    $('tp-chips').hidden = on;
    $('tp-archive-bar').hidden = !on;
    if (on) {
      $('tp-archive-total').textContent = t('team.v2.archive_total', { n: state.archiveTotal });
      $('tp-search').value = '';
    }
  };

  const stateClass = (a) => {
    if (M.assignmentDone(a)) return ['done', 'team.v2.state_done'];
    if (a.assignment_state === 'rejected') return ['rejected', 'team.v2.state_rejected'];
    if (a.assignment_state === 'accepted') return ['accepted', 'team.v2.state_accepted'];
    return ['waiting', 'team.v2.state_waiting'];
  };

  const ownerChips = (task, ctx) => {
    const wrap = el('div', 'tp-assignees');
    const list = M.assignmentsOf(task);
    const byUid = new Map(list.map((a) => [str(a.assignee_id), a]));
    const summary = task.assignee_summary;
    const uids = summary && Array.isArray(summary.displayed_uids) ? summary.displayed_uids.map(str) : list.map((a) => str(a.assignee_id));
    for (const uid of uids.slice(0, OWNER_CHIPS)) {
      const [cls] = stateClass(byUid.get(uid) || {});
      wrap.appendChild(el('span', `tp-chip-person st-${cls}`, ctx.nameOf(uid)));
    }
    const total = Math.max(uids.length, list.length);
    if (total > OWNER_CHIPS) {
      const more = el('button', 'tp-more-people', t('team.v2.more_assignees', { n: total - OWNER_CHIPS }));
      more.type = 'button';
      more.addEventListener('click', (e) => {
        e.stopPropagation();
        const box = el('div', 'tp-people-popup');
        box.appendChild(el('div', 'tp-popup-title', t('team.v2.assignees_title')));
        for (const a of list) {
          const [cls, key] = stateClass(a);
          const row = el('div', `tp-person-row st-${cls}`);
          row.append(el('span', '', ctx.nameOf(a.assignee_id)), el('span', 'tp-person-state', t(key)));
          box.appendChild(row);
        }
        const r = more.getBoundingClientRect();
        popupAt(box, r.left, r.bottom + 4);
      });
      wrap.appendChild(more);
    }
    const done = summary && summary.completed_count !== undefined ? summary.completed_count : list.filter(M.assignmentDone).length;
    const all = summary && summary.total_effective !== undefined ? summary.total_effective : list.length;
    wrap.appendChild(el('span', 'tp-progress', `${done}/${all}`));
    return wrap;
  };

  const memberChips = (task, ctx) => {
    const wrap = el('div', 'tp-assignees');
    wrap.appendChild(el('span', 'tp-chip-person st-from', t('team.v2.dispatched_by', { name: ctx.nameOf(task.created_by_id) })));
    wrap.appendChild(el('span', 'tp-progress', M.isDone(task) ? '1/1' : '0/1'));
    return wrap;
  };

  const row = (task, state, ctx) => {
    const clock = window.ServerClock;
    const r = el('article', 'tp-row');
    r.dataset.taskId = str(task.id);
    if (str(task.id) === str(state.selectedTaskId)) r.classList.add('selected');
    const top = el('div', 'tp-row-top');
    const tagKey = M.statusTag(task, clock);
    top.appendChild(el('span', `tp-tag ${tagKey.split('.').pop()}`, t(tagKey)));
    if (M.showsUrgedMark(task, clock)) {
      const mark = el('span', 'tp-urged', '⚡');
      mark.title = t('team.v2.urged');
      top.appendChild(mark);
    }
    top.appendChild(el('span', 'tp-title', str(task.title)));
    r.appendChild(top);
    const times = el('div', 'tp-times');
    if (task.created_at) times.appendChild(el('span', 'tp-created', t('team.v2.created_at', { time: M.formatDateTime(task.created_at) })));
    if (task.start_time) {
      const due = el('span', 'tp-due', t('team.v2.due_at', { time: M.formatDateTime(task.start_time) }));
      const urgency = M.dueUrgency(task, clock);
      if (urgency) due.classList.add(urgency);
      times.appendChild(due);
    }
    r.appendChild(times);
    r.appendChild(state.role === 'owner' ? ownerChips(task, ctx) : memberChips(task, ctx));
    r.addEventListener('click', () => ctx.onOpen(task));
    r.addEventListener('contextmenu', (e) => {
      e.preventDefault();
      const items = ctx.onMenu(task);
      if (!items.length) return;
      const box = el('div', 'tp-row-menu');
      for (const item of items) {
        const b = el('button', 'tp-menu-item', t(item.key));
        b.type = 'button';
        b.addEventListener('click', () => { closePopup(); item.run(); });
        box.appendChild(b);
      }
      popupAt(box, e.clientX, e.clientY);
    });
    return r;
  };

  const list = (tasks, state, ctx) => {
    if (document.body.dataset.empty === 'noteam') return;
    const box = $('tp-list');
    box.textContent = '';
    if (!tasks.length) {
      const empty = el('div', 'tp-empty');
      if (!state.tasks.length) {
        empty.appendChild(el('div', 'tp-empty-title', t('team.empty.no_tasks')));
        empty.appendChild(el('div', 'tp-empty-hint', t(state.role === 'owner' ? 'team.empty.hint_owner' : 'team.empty.hint_member')));
      } else {
        empty.appendChild(el('div', 'tp-empty-title', t('team.empty.no_match')));
      }
      box.appendChild(empty);
      return;
    }
    for (const task of tasks) box.appendChild(row(task, state, ctx));
    if (state.hasMore && !(state.archiveView && state.keyword)) {
      const more = el('button', 'tp-load-more', t('team.v2.load_more'));
      more.type = 'button';
      more.addEventListener('click', ctx.onMore);
      box.appendChild(more);
    }
  };

  const eventChip = (entry, state) => {
    if (entry.snapshot) return 'team.new_event.chip_withdrawn';
    const it = entry.item;
    if (state.role === 'owner') return it.action === 'reject' || it.action === 'rejected' ? 'team.new_event.chip_reject' : 'team.new_event.chip_complete';
    return it.urged_at || it.urged ? 'team.new_event.chip_urge' : 'team.new_event.chip_new';
  };

  const events = (items, state, ctx) => {
    const bar = $('tp-events');
    bar.textContent = '';
    bar.hidden = !items.length;
    if (!items.length) return;
    const head = el('div', 'tp-events-head');
    const title = el('button', 'tp-events-title', t('team.new_event.header', { n: items.length }));
    title.type = 'button';
    title.addEventListener('click', ctx.onHeader);
    const all = el('button', 'tp-link tp-read-all', t('team.new_event.read_all'));
    all.type = 'button';
    all.addEventListener('click', ctx.onReadAll);
    head.append(title, all);
    bar.appendChild(head);
    if (!state.bar.expanded) return;
    const box = el('div', 'tp-events-list');
    const now = window.ServerClock ? window.ServerClock.nowMs() : Date.now();
    for (const entry of items) {
      const item = el('button', 'tp-event');
      item.type = 'button';
      item.dataset.taskId = str(entry.id);
      const key = eventChip(entry, state);
      item.appendChild(el('span', `tp-event-chip ${key.split('_').pop()}`, t(key)));
      if (entry.snapshot) {
        item.appendChild(el('span', 'tp-event-title', str(entry.title)));
        item.appendChild(el('span', 'tp-event-meta', str(entry.fromName)));
      } else {
        const it = entry.item;
        item.appendChild(el('span', 'tp-event-title', str(it.title)));
        if (state.role === 'owner') {
          if (it.start_time) item.appendChild(el('span', 'tp-event-due', M.formatEventTime(it.start_time, now)));
          item.appendChild(el('span', 'tp-event-meta', `${str(it.responder_name)} ${M.formatEventTime(it.action_at, now)}`.trim()));
        } else {
          item.appendChild(el('span', 'tp-event-meta', `${str(it.creator_name)} ${M.formatEventTime(it.dispatched_at || it.created_at, now)}`.trim()));
        }
      }
      item.addEventListener('click', () => ctx.onItem(entry));
      box.appendChild(item);
    }
    bar.appendChild(box);
  };

  const focusBar = (scope, n) => {
    $('tp-focus-bar').hidden = !scope;
    if (scope) $('tp-focus-text').textContent = t('team.v2.focus_bar', { n });
  };

  window.TeamRender = {
    bind, header, loadFailed, onboarding, switcher, counts, resetTools, archiveMode, list, events, focusBar,
    popupAt, closePopup, el,
  };
})();
