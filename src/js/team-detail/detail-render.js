/* DetailRender: the task detail's head and body for an owner and for a
 * member. Service texts go in as text; the timeline's bold words are fixed
 * markup around escaped names. */
(() => {
  'use strict';

  const M = window.DetailModel;
  const t = (k, v) => window.I18n.t(k, v);
  const str = (v) => (v === undefined || v === null ? '' : String(v));
  const pad = (n) => String(n).padStart(2, '0');
  const AVATAR = 'assets/default-avatar.svg';
  const ICONS = { image: '🖼️', doc: '📄', sheet: '📊', text: '📝' };
  const BUTTON_KEYS = { accept: 'team.td.btn.accept', reject: 'team.td.btn.reject', complete: 'team.td.btn.complete',
    reassign: 'team.td.btn.reassign', urge: 'team.td.btn.urge', withdraw: 'team.td.btn.withdraw' };

  const h = (tag, cls, text) => {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined && text !== null) e.textContent = text;
    return e;
  };
  const button = (cls, text, fn) => {
    const b = h('button', cls, text);
    b.type = 'button';
    b.addEventListener('click', (e) => { e.stopPropagation(); fn(b); });
    return b;
  };
  const when = (v, seconds) => {
    const ms = M.timeOf(v);
    if (Number.isNaN(ms)) return '';
    const d = new Date(ms);
    const base = `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
    return seconds ? `${base}:${pad(d.getSeconds())}` : base;
  };
  const avatar = (url) => {
    const img = h('img', 'td-avatar');
    img.alt = '';
    img.src = str(url) || AVATAR;
    img.addEventListener('error', () => { if (!img.src.endsWith(AVATAR)) img.src = AVATAR; });
    return img;
  };
  const memberOf = (S, id) => S.members.find((m) => M.same(m.user_id, id));
  const permBadge = (perm) => h('span', 'td-badge', t(perm === 'edit' ? 'team.note.perm_edit' : 'team.note.perm_view'));
  const tText = ([key, vars]) => t(key, vars);

  // ---- shared pieces ---------------------------------------------------------

  const infoCard = (S, rows) => {
    const card = h('div', 'td-card td-info');
    for (const [icon, key, value, cls] of rows) {
      const r = h('div', `td-info-row${cls ? ` ${cls}` : ''}`);
      r.appendChild(h('span', 'td-info-label', key ? `${icon} ${t(key)}` : icon));
      r.appendChild(h('span', 'td-info-value', value));
      card.appendChild(r);
    }
    return card;
  };
  const dueRows = (S, now) => {
    const task = S.task;
    const overdue = M.isOverdue(task, window.ServerClock);
    const done = M.allDone(task);
    const reclaimed = task.assignment_state === 'reclaimed';
    const rows = [['⏰', 'team.td.info.due', when(task.start_time) || t('team.td.info.unset'), overdue && !done && !reclaimed ? 'overdue' : '']];
    if (overdue && !done) {
      const due = M.timeOf(task.start_time);
      rows.push(['⚠️', '', Number.isNaN(due) ? t('team.td.tag.overdue') : tText(M.overdueText(due, now)), 'overdue']);
    }
    return rows;
  };
  const dispatchNote = (S, ctx, assignmentId) => {
    const task = S.task;
    if (!task.dispatch_note_id) return null;
    const card = h('div', 'td-card td-note');
    card.appendChild(h('span', 'td-note-label', t('team.td.note.dispatch')));
    card.appendChild(button('td-link', t('team.td.note.open_dispatch'), () => ctx.openNote(task.dispatch_note_id, assignmentId, 'dispatch')));
    card.appendChild(permBadge(task.dispatch_note_permission));
    return card;
  };
  const attachments = (S, ctx) => {
    const list = Array.isArray(S.task.attachments) ? S.task.attachments : [];
    if (!list.length) return null;
    const card = h('div', 'td-card td-atts');
    const total = list.reduce((s, a) => s + (Number(a.size_bytes) || 0), 0);
    card.appendChild(h('div', 'td-atts-head', t('team.td.att.head', { n: list.length, size: M.formatSize(total) })));
    for (const a of list) {
      const row = h('div', 'td-att');
      row.appendChild(h('span', 'td-att-icon', ICONS[a.kind] || ICONS.doc));
      const name = h('span', 'td-att-name', M.shortName(a.file_name));
      name.title = str(a.file_name);
      row.appendChild(name);
      row.appendChild(h('span', 'td-att-size', M.formatSize(a.size_bytes)));
      if (a.signed_url) row.appendChild(button('td-link td-att-dl', t('team.td.att.download'), () => ctx.download(a)));
      card.appendChild(row);
    }
    return card;
  };
  const actionRow = (ctx, a, names) => {
    const row = h('div', 'td-actions');
    for (const name of names) {
      const danger = name === 'reject' || name === 'withdraw';
      row.appendChild(button(`td-btn${danger ? ' danger' : ''}${name === 'accept' || name === 'complete' ? ' primary' : ''}`,
        t(BUTTON_KEYS[name]), (b) => ctx.act(name, a, b)));
    }
    return row;
  };

  // ---- owner -----------------------------------------------------------------

  const assigneeRow = (S, ctx, a) => {
    const state = M.stateOf(a);
    const row = h('div', `td-row state-${state}`);
    row.dataset.assignmentId = str(a.id);
    const m = memberOf(S, a.assignee_id);
    const top = h('div', 'td-row-top');
    top.appendChild(avatar(m && m.avatar_url));
    const main = h('div', 'td-row-main');
    const name = h('div', 'td-row-name');
    name.appendChild(h('span', 'td-row-nick', ctx.nameOf(a.assignee_id)));
    if (M.same(a.assignee_id, S.me)) name.appendChild(h('span', 'td-chip-me', t('team.td.me')));
    main.appendChild(name);
    main.appendChild(h('div', 'td-row-when', `${t('team.td.row.sent', { when: when(M.dispatchedAt(a)) || '—' })} · ${
      t('team.td.row.done', { when: when(a.completed_at) || '—' })}`));
    top.appendChild(main);
    let label = t(M.STATE_KEYS[state]);
    if (state === 'done' && !M.isMember(a.assignee_id, S.members)) label = `${label} · ${t('team.td.left_team')}`;
    top.appendChild(h('span', `td-state ${state}`, label));
    top.appendChild(h('span', 'td-chevron', '›'));
    row.appendChild(top);
    if (state === 'reject') row.appendChild(h('div', 'td-row-extra', t('team.td.row.reason', { text: str(a.reject_reason) })));
    if (state === 'done') {
      if (str(a.result_note)) row.appendChild(h('div', 'td-row-extra', t('team.td.row.result', { text: str(a.result_note) })));
      if (a.linked_note_id) {
        const n = h('div', 'td-row-extra');
        n.appendChild(button('td-link', t('team.td.note.open_linked'), () => ctx.openNote(a.linked_note_id, a.id, 'completion')));
        n.appendChild(permBadge(a.linked_note_permission));
        row.appendChild(n);
      }
    }
    const names = M.rowButtons(a, S.role, S.me);
    if (names.length) row.appendChild(actionRow(ctx, a, names));
    if (S.role === 'owner') row.addEventListener('click', () => ctx.openTimeline(a));
    return row;
  };

  const ownerBody = (S, ctx, body, now) => {
    const task = S.task;
    if (M.showsDescription(task)) body.appendChild(h('div', 'td-desc', M.descriptionOf(task)));
    body.appendChild(infoCard(S, [['📅', 'team.td.info.sent', when(task.created_at) || '—']].concat(dueRows(S, now))));
    [dispatchNote(S, ctx, null), attachments(S, ctx)].forEach((c) => { if (c) body.appendChild(c); });
    const list = M.assignmentsOf(task);
    const pct = M.progress(task);
    if (pct !== null) {
      const p = h('div', `td-card td-progress${pct === 100 ? ' complete' : ''}`);
      p.appendChild(h('span', 'td-progress-label', t('team.td.progress')));
      const bar = h('div', 'td-progress-bar');
      const fill = h('div', 'td-progress-fill');
      fill.style.width = `${pct}%`;
      bar.appendChild(fill);
      p.appendChild(bar);
      p.appendChild(h('span', 'td-progress-pct', `${pct}%`));
      body.appendChild(p);
    }
    const n = M.urgeable(task).length;
    if (n > 0 && S.role === 'owner') body.appendChild(button('td-btn td-urge-all', t('team.td.urge_all', { n }), (b) => ctx.urgeAll(b)));
    const head = h('div', 'td-section');
    head.appendChild(h('span', 'td-section-title', t('team.td.assignees')));
    head.appendChild(h('span', 'td-section-count', t('team.td.count', { n: list.length })));
    const chip = M.addChip(task, S.role);
    if (chip) head.appendChild(button('td-chip-add', t(chip === 'add' ? 'team.td.chip_add' : 'team.td.chip_dispatch'), () => ctx.openAdd()));
    body.appendChild(head);
    if (!list.length && task.assignment_state === 'reclaimed') {
      const empty = h('div', 'td-card td-empty');
      empty.appendChild(h('div', 'td-empty-icon', '📭'));
      empty.appendChild(h('div', 'td-empty-title', t('team.td.tag.reclaimed')));
      empty.appendChild(h('div', 'td-empty-text', t('team.td.reclaimed_hint')));
      body.appendChild(empty);
      return;
    }
    const rows = h('div', 'td-rows');
    list.forEach((a) => rows.appendChild(assigneeRow(S, ctx, a)));
    body.appendChild(rows);
  };

  // ---- member ----------------------------------------------------------------

  const timelineNode = (node, now) => {
    const li = h('li', `td-tl-node${node.open ? ' open' : ''}`);
    const text = h('div', 'td-tl-text');
    if (node.html) text.innerHTML = window.I18n.tHtml(node.key, node.vars);
    else text.textContent = t(node.key, node.vars) + (node.tag ? t(node.tag[0], node.tag[1]) : '');
    li.appendChild(text);
    let at = node.at ? when(node.at) : '—';
    if (node.open) at = node.overdue ? tText(node.overdue) : (when(node.due) ? t('team.td.tl.due_at', { when: when(node.due) }) : '');
    li.appendChild(h('div', 'td-tl-time', at));
    return li;
  };

  const memberBody = (S, ctx, body, now) => {
    const task = S.task;
    const own = M.assignmentsOf(task).find((a) => M.same(a.assignee_id, S.me)) || M.assignmentsOf(task)[0];
    const dispatcher = ctx.nameOf(task.created_by_id);
    if (M.showsUrgeBanner(task)) {
      const b = h('div', 'td-card td-urge');
      b.appendChild(h('span', 'td-urge-icon', '📢'));
      const main = h('div', 'td-urge-main');
      main.appendChild(h('div', 'td-urge-title', t('team.td.urge_banner', { name: dispatcher })));
      main.appendChild(h('div', 'td-urge-sub', `${t('team.td.urge_count', { n: Number(task.urged_count) || 0 })} · ${
        t('team.td.urge_last', { when: when(task.urged_at, true) })}`));
      b.appendChild(main);
      body.appendChild(b);
    }
    if (M.showsDescription(task)) {
      const n = h('div', 'td-card td-msg');
      const head = h('div', 'td-msg-head');
      const m = memberOf(S, task.created_by_id);
      head.appendChild(avatar(m && m.avatar_url));
      head.appendChild(h('span', '', t('team.td.msg_head', { name: dispatcher })));
      n.appendChild(head);
      n.appendChild(h('div', 'td-msg-text', M.descriptionOf(task)));
      body.appendChild(n);
    }
    body.appendChild(infoCard(S, [['👤', 'team.td.info.dispatcher', dispatcher],
      ['📅', 'team.td.info.sent', when((own && M.dispatchedAt(own)) || task.created_at) || '—']].concat(dueRows(S, now))));
    if (own && (str(own.result_note) || own.linked_note_id)) {
      const c = h('div', 'td-card td-mine');
      c.appendChild(h('div', 'td-mine-title', t('team.td.my_note')));
      if (str(own.result_note)) c.appendChild(h('div', 'td-mine-text', str(own.result_note)));
      if (own.linked_note_id) {
        c.appendChild(button('td-link', t('team.td.note.open_linked'), () => ctx.openNote(own.linked_note_id, own.id, 'completion')));
        c.appendChild(permBadge(own.linked_note_permission));
      }
      body.appendChild(c);
    }
    [dispatchNote(S, ctx, own ? own.id : null), attachments(S, ctx)].forEach((c) => { if (c) body.appendChild(c); });
    if (own) {
      body.appendChild(h('div', 'td-section-title td-flow-title', t('team.td.flow')));
      const ol = h('ol', 'td-timeline');
      M.memberTimeline(task, own, dispatcher, now).forEach((n) => ol.appendChild(timelineNode(n, now)));
      body.appendChild(ol);
      const state = M.stateOf(own);
      const names = state === 'wait' ? ['reject', 'accept'] : state === 'run' ? ['complete'] : [];
      if (names.length) body.appendChild(actionRow(ctx, own, names));
    }
  };

  const render = (S, ctx) => {
    const task = S.task;
    const now = M.nowMs(window.ServerClock);
    const head = document.getElementById('td-head');
    head.textContent = '';
    head.appendChild(h('h1', 'td-title', str(task.title).trim() || t('team.td.untitled')));
    const tag = M.titleTag(task, S.role, S.me, window.ServerClock);
    if (tag) head.appendChild(h('span', `td-tag ${tag.split('.').pop()}`, t(tag)));
    const body = document.getElementById('td-body');
    body.textContent = '';
    if (S.role === 'owner') ownerBody(S, ctx, body, now); else memberBody(S, ctx, body, now);
  };

  window.DetailRender = Object.freeze({ render, when, avatar, h, button });
})();
