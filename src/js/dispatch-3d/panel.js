/* Dispatch3dPanel: the workbench's page views over the scene: the side panel
 * of the selected members (tasks and chat, with the dispatch form's place),
 * the owner's team task panel with filters and paging, the hover preview,
 * toasts. Every service text goes in as text, never as markup. */
(() => {
  'use strict';
  const R = window.Dispatch3dRules;
  const t = (key, vars) => window.I18n.t(key, vars);
  const $ = (id) => document.getElementById(id);
  const TASKS_PER_PAGE = 5;
  const TEAM_PER_PAGE = 6;
  const PREVIEW_LIMIT = 5;
  const PLACEHOLDER_AVATAR = 'data:image/svg+xml;utf8,' + encodeURIComponent(
    '<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 40 40"><rect width="40" height="40" rx="20" fill="#59627a"/>' +
    '<circle cx="20" cy="16" r="7" fill="#c9d1e6"/><path d="M7 35c2-8 8-11 13-11s11 3 13 11" fill="#c9d1e6"/></svg>');

  // el('div', {class: 'x'}, ['text', child]): strings become text nodes.
  const el = (tag, attrs, children) => {
    const node = document.createElement(tag);
    for (const [k, v] of Object.entries(attrs || {})) {
      if (v === undefined || v === null || v === false) continue;
      if (k === 'class') node.className = v;
      else if (k === 'text') node.textContent = v;
      else if (k.startsWith('on')) node.addEventListener(k.slice(2), v);
      else node.setAttribute(k, v === true ? '' : String(v));
    }
    for (const c of [].concat(children || [])) {
      if (c === null || c === undefined || c === false) continue;
      node.appendChild(typeof c === 'string' ? document.createTextNode(c) : c);
    }
    return node;
  };

  // Due texts are kept in the service's words; shown in the page language.
  const dueLabel = (text) => {
    const s = String(text || '');
    if (s === '未设截止') return t('team.3d.due.none');
    return s.replace(/^今天/, t('team.3d.due.today')).replace(/^明天/, t('team.3d.due.tomorrow'));
  };
  const STATUS_KEYS = { 待确认: 'team.3d.status.waiting_confirm', 进行中: 'team.3d.status.doing', 已完成: 'team.3d.status.done' };
  const statusLabel = (s) => (STATUS_KEYS[s] ? t(STATUS_KEYS[s]) : String(s || ''));
  const isUrgent = (s) => /紧急/.test(String(s || ''));

  const taskRow = (n, row, sub) => el('li', { class: 'd3-row' }, [
    el('span', { class: 'd3-no', text: String(n).padStart(2, '0') }),
    el('span', { class: 'd3-title', text: row.title, title: row.title }),
    el('span', { class: `d3-status${isUrgent(row.status) ? ' urgent' : ''}`, text: statusLabel(row.status) }),
    el('span', { class: 'd3-sub', text: sub }),
  ]);

  const empty = (titleKey, hintKey) => el('div', { class: 'd3-empty' }, [
    el('strong', { text: t(titleKey) }), el('span', { class: 'd3-muted', text: t(hintKey) }),
  ]);

  // ---- toast -------------------------------------------------------------------

  let toastTimer = null;
  const toast = (text) => {
    const node = $('d3-toast');
    node.textContent = text;
    node.hidden = false;
    clearTimeout(toastTimer);
    toastTimer = setTimeout(() => { node.hidden = true; }, 1800);
  };

  // ---- hover preview -----------------------------------------------------------

  const preview = (S, e, onMore) => {
    const pop = $('d3-popover');
    pop.replaceChildren();
    const open = e.openTasks;
    pop.append(
      el('h3', { text: t('team.3d.preview.title', { name: e.name }) }),
      el('span', { class: 'd3-count', text: t('team.3d.count_items', { count: open.length }) }),
    );
    if (!open.length) pop.append(empty('team.3d.empty.open_title', 'team.3d.empty.open_hint'));
    else {
      pop.append(el('ul', { class: 'd3-list' },
        open.slice(0, PREVIEW_LIMIT).map((r, i) => taskRow(i + 1, r, dueLabel(r.due)))));
      if (open.length > PREVIEW_LIMIT) {
        pop.append(el('button', { type: 'button', class: 'd3-btn', onclick: onMore, text: t('team.3d.preview.more', { count: open.length }) }));
      }
    }
    pop.hidden = false;
    pop.dataset.member = e.id;
  };

  // Below the badge, above when there is no room; 12 px from the edges and below the top bar.
  const placePreview = (point) => {
    const pop = $('d3-popover');
    if (pop.hidden || !point) return;
    const w = pop.offsetWidth || 280;
    const h = pop.offsetHeight || 160;
    const W = window.innerWidth;
    const H = window.innerHeight;
    const top = 68;
    let x = R.clamp(point.x - w / 2, 12, Math.max(12, W - w - 12));
    let y = point.y + 24;
    if (y + h > H - 12) y = point.y - h - 24;
    y = R.clamp(y, top, Math.max(top, H - h - 12));
    pop.style.left = `${Math.round(x)}px`;
    pop.style.top = `${Math.round(y)}px`;
  };
  const hidePreview = () => { $('d3-popover').hidden = true; };

  // ---- side panel ------------------------------------------------------------------

  const selected = (S) => S.selection.map((i) => S.employees[i]).filter(Boolean);

  const memberTasks = (S) => {
    const e = S.employees[S.primary];
    return e ? e.openTasks.filter((r) => R.matchesSearch(r, S.search)) : [];
  };

  const memberHead = (S) => {
    const people = selected(S);
    const e = S.employees[S.primary];
    const multi = people.length > 1;
    return el('div', { class: `d3-panel-head${window.innerWidth > 820 ? ' draggable' : ''}`, id: 'd3-panel-head' }, [
      el('img', { class: 'd3-avatar', alt: '', src: e?.avatar || PLACEHOLDER_AVATAR }),
      el('div', { class: 'd3-head-text' }, multi
        ? [el('strong', { text: t('team.3d.panel.multi') }), el('span', { text: t('team.3d.panel.multi_line', { count: people.length, name: e?.name || '' }) })]
        : [el('strong', { text: e?.name || '' }), el('span', { text: `${e?.roleText || ''} · ${e?.seatCode || ''}` })]),
      el('button', { type: 'button', class: 'd3-icon-btn', id: 'd3-collapse', 'aria-label': t('team.3d.panel.collapse'), title: t('team.3d.panel.collapse'), text: '—' }),
    ]);
  };

  const summary = (S, on) => {
    const people = selected(S);
    const due = people.reduce((n, e) => n + e.load.dueToday, 0);
    const parts = [el('div', { class: 'd3-card-stat' }, [el('span', { text: t('team.3d.panel.due_today') }), el('strong', { text: String(due) })])];
    if (people.length <= 1) parts.push(el('p', { class: 'd3-muted', text: t('team.3d.panel.hint_multi') }));
    else {
      parts.push(el('div', { class: 'd3-form-row' }, [
        el('span', { class: 'd3-muted', text: t('team.3d.panel.selected', { count: people.length }) }),
        el('button', { type: 'button', class: 'd3-btn', onclick: on.clearMulti, text: t('team.3d.panel.clear_multi') }),
      ]));
      parts.push(el('div', { class: 'd3-chips' }, people.map((e) => el('span', { class: 'd3-chip' }, [
        el('span', { text: e.index === S.primary ? `${e.name} · ${t('team.3d.panel.current')}` : e.name }),
        el('button', { type: 'button', 'aria-label': t('team.3d.panel.remove'), onclick: () => on.remove(e.index), text: '×' }),
      ]))));
    }
    return parts;
  };

  const chatView = (S, on) => {
    const e = S.employees[S.primary];
    const log = (e && S.chats.get(e.id)) || [];
    const nodes = log.map((m) => {
      if (m.kind === 'dispatch-success') {
        return el('div', { class: 'd3-bubble system' }, [m.text, el('span', { class: 'd3-meta', text: m.meta })]);
      }
      if (m.from === 'boss') return el('div', { class: 'd3-bubble boss' }, [el('span', { class: 'd3-meta', text: t('team.3d.chat.boss', { time: m.time }) }), m.text]);
      return el('div', { class: `d3-bubble${m.from === 'system' ? ' system' : ''}`, text: m.text });
    });
    if (!nodes.length) nodes.push(empty('team.3d.empty.chat_title', 'team.3d.empty.chat_hint'));
    const d = S.draft;
    if (d && e && d.assigneeIds.includes(e.id) && on.confirmCard) nodes.push(on.confirmCard());
    return nodes;
  };

  const tasksView = (S, on) => {
    const list = memberTasks(S);
    if (!list.length) {
      return [S.search ? empty('team.3d.empty.search_title', 'team.3d.empty.search_hint') : empty('team.3d.empty.open_title', 'team.3d.empty.open_hint')];
    }
    const p = R.pageOf(list, S.taskPage, TASKS_PER_PAGE);
    S.taskPage = p.page;
    return [
      el('ul', { class: 'd3-list' }, p.items.map((r, i) => taskRow((p.page - 1) * TASKS_PER_PAGE + i + 1, r, dueLabel(r.due)))),
      el('div', { class: 'd3-pager' }, [
        el('button', { type: 'button', class: 'd3-btn', onclick: () => on.taskPage(p.page - 1), disabled: p.page <= 1, text: t('team.3d.panel.prev') }),
        el('span', { text: t('team.3d.panel.page', { page: p.page, pages: p.pages }) }),
        el('button', { type: 'button', class: 'd3-btn', onclick: () => on.taskPage(p.page + 1), disabled: p.page >= p.pages, text: t('team.3d.panel.next') }),
      ]),
    ];
  };

  const FILTERS = [['all', 'team.3d.filter.all'], ['abnormal', 'team.3d.filter.abnormal'], ['waiting', 'team.3d.filter.waiting'],
    ['doing', 'team.3d.filter.doing'], ['done', 'team.3d.filter.done']];
  const KIND_LABEL = { done: 'team.3d.filter.done', abnormal: 'team.3d.filter.abnormal', doing: 'team.3d.filter.doing', waiting: 'team.3d.filter.waiting' };

  const teamView = (S, on) => {
    const rows = S.rows.filter((r) => R.matchesSearch(r, S.search));
    const counts = R.kindCounts(rows);
    const list = S.teamFilter === 'all' ? rows : rows.filter((r) => R.rowKind(r) === S.teamFilter);
    const due = rows.filter((r) => !R.isCompleted(r) && R.isDueToday(r)).length;
    const head = el('div', { class: `d3-panel-head${window.innerWidth > 820 ? ' draggable' : ''}`, id: 'd3-panel-head' }, [
      el('div', { class: 'd3-head-text' }, [
        el('strong', { text: t('team.3d.office') }),
        el('span', { text: t('team.3d.team.sub', { team: S.teamName }) }),
      ]),
      el('button', { type: 'button', class: 'd3-icon-btn', id: 'd3-collapse', 'aria-label': t('team.3d.panel.collapse'), title: t('team.3d.panel.collapse'), text: '—' }),
    ]);
    const body = [
      el('div', { class: 'd3-card-stat' }, [el('span', { text: t('team.3d.panel.due_today') }), el('strong', { text: String(due) })]),
      el('div', { class: 'd3-filters' }, FILTERS.map(([id, key]) => el('button', {
        type: 'button', class: `d3-btn d3-filter${S.teamFilter === id ? ' active' : ''}`, 'data-filter': id,
        onclick: () => on.filter(id), text: `${t(key)} ${counts[id]}`,
      }))),
    ];
    if (!list.length) body.push(empty('team.3d.empty.team_title', 'team.3d.empty.team_hint'));
    else {
      const p = R.pageOf(list, S.teamPage, TEAM_PER_PAGE);
      S.teamPage = p.page;
      body.push(el('ul', { class: 'd3-list' }, p.items.map((r, i) => {
        const li = taskRow((p.page - 1) * TEAM_PER_PAGE + i + 1, r, t('team.3d.team.row_meta', { due: dueLabel(r.due), name: r.assigneeName }));
        li.querySelector('.d3-status').textContent = t(KIND_LABEL[R.rowKind(r)]);
        return li;
      })));
      body.push(el('div', { class: 'd3-pager' }, [
        el('button', { type: 'button', class: 'd3-btn', onclick: () => on.teamPage(p.page - 1), disabled: p.page <= 1, text: t('team.3d.panel.prev') }),
        el('span', { text: t('team.3d.panel.page', { page: p.page, pages: p.pages }) }),
        el('button', { type: 'button', class: 'd3-btn', onclick: () => on.teamPage(p.page + 1), disabled: p.page >= p.pages, text: t('team.3d.panel.next') }),
      ]));
    }
    return { head, body };
  };

  // The panel is rebuilt from the state; the dispatch form (with what the
  // owner typed) is kept and put back below the body.
  const render = (S, on) => {
    const panel = $('d3-panel');
    if (!S.panelOpen) { panel.hidden = true; return; }
    panel.hidden = false;
    const form = on.form ? on.form() : null;
    let head;
    let body;
    if (S.panelMode === 'team') {
      const v = teamView(S, on);
      head = v.head;
      body = v.body;
    } else {
      head = memberHead(S);
      const people = selected(S);
      const openCount = people.reduce((n, e) => n + e.openTasks.filter((r) => R.matchesSearch(r, S.search)).length, 0);
      body = [
        ...summary(S, on),
        el('div', { class: 'd3-tabs' }, [
          el('button', { type: 'button', class: `d3-btn d3-tab${S.tab === 'tasks' ? ' active' : ''}`, id: 'd3-tab-tasks', onclick: () => on.tab('tasks'), text: t('team.3d.panel.tab_open', { count: openCount }) }),
          el('button', { type: 'button', class: `d3-btn d3-tab${S.tab === 'chat' ? ' active' : ''}`, id: 'd3-tab-chat', onclick: () => on.tab('chat'), text: t('team.3d.panel.tab_chat') }),
        ]),
        ...(S.tab === 'tasks' ? tasksView(S, on) : chatView(S, on)),
      ];
    }
    const bodyNode = el('div', { class: 'd3-panel-body', id: 'd3-panel-body' }, body);
    panel.replaceChildren(head, bodyNode);
    if (form && S.panelMode !== 'team') panel.appendChild(form);
    $('d3-collapse').addEventListener('click', on.collapse);
    on.dragHandle?.($('d3-panel-head'));
    keepInside(panel);
  };

  const keepInside = (panel) => {
    if (!panel.style.left) return;
    const r = panel.getBoundingClientRect();
    const x = R.clamp(r.left, 12, Math.max(12, window.innerWidth - r.width - 12));
    const y = R.clamp(r.top, 12, Math.max(12, window.innerHeight - r.height - 12));
    panel.style.left = `${x}px`;
    panel.style.top = `${y}px`;
  };

  // Dragged by its title bar while the window is wider than 820 px.
  const dragHandle = (handle) => {
    if (!handle) return;
    handle.addEventListener('pointerdown', (ev) => {
      if (window.innerWidth <= 820 || ev.target.closest('button')) return;
      const panel = $('d3-panel');
      const r = panel.getBoundingClientRect();
      const dx = ev.clientX - r.left;
      const dy = ev.clientY - r.top;
      const move = (m) => {
        panel.style.right = 'auto';
        panel.style.left = `${m.clientX - dx}px`;
        panel.style.top = `${m.clientY - dy}px`;
        keepInside(panel);
      };
      const up = () => { window.removeEventListener('pointermove', move); window.removeEventListener('pointerup', up); };
      window.addEventListener('pointermove', move);
      window.addEventListener('pointerup', up);
    });
  };

  const overPanels = (x, y) => {
    const hit = document.elementFromPoint?.(x, y);
    return !!(hit && hit.closest && hit.closest('#d3-panel, #d3-popover, #d3-topbar, #d3-toast'));
  };

  window.Dispatch3dPanel = { el, render, preview, placePreview, hidePreview, toast, dueLabel, statusLabel, dragHandle, overPanels, keepInside };
})();
