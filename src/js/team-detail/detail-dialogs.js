/* DetailDialogs: the task detail's dialogs, one at a time inside the page's
 * frame: the text dialog (withdraw, reject, complete with its note picker),
 * reassign, add assignees and the owner's assignee timeline. */
(() => {
  'use strict';

  const M = window.DetailModel;
  const t = (k, v) => window.I18n.t(k, v);
  const str = (v) => (v === undefined || v === null ? '' : String(v));
  const FOCUS_MS = 30;
  const WARN_RATIO = 0.85;
  let current = null;

  const h = (tag, cls, text) => {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined && text !== null) e.textContent = text;
    return e;
  };
  const btn = (cls, text, fn) => {
    const b = h('button', cls, text);
    b.type = 'button';
    b.addEventListener('click', fn);
    return b;
  };

  const close = () => {
    if (!current) return;
    const c = current;
    current = null;
    const hadField = c.backdrop.contains(document.activeElement);
    c.backdrop.remove();
    if (hadField && window.TeamDetailInput) window.TeamDetailInput.fieldRemoved();
    document.removeEventListener('keydown', c.onKey, true);
    if (c.busy) document.body.classList.add('td-busy');
    if (c.onClose) c.onClose();
  };
  // A modal in the frame; Escape and the close button close it.
  const open = (cls, title, onClose) => {
    close();
    const backdrop = h('div', 'td-modal-backdrop');
    const box = h('div', `td-modal ${cls}`);
    const head = h('div', 'td-modal-head');
    head.appendChild(h('div', 'td-modal-title', title));
    head.appendChild(btn('td-modal-x', '✕', () => close()));
    box.appendChild(head);
    backdrop.appendChild(box);
    document.getElementById('td-modal-root').appendChild(backdrop);
    const onKey = (e) => {
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopPropagation();
      close();
    };
    document.addEventListener('keydown', onKey, true);
    // The busy cursor is lifted while a dialog waits for the user.
    const busy = document.body.classList.contains('td-busy');
    document.body.classList.remove('td-busy');
    current = { backdrop, box, onKey, onClose, busy };
    return { backdrop, box };
  };

  // opts: { title, placeholder, max, required, danger, confirm, notes } -> Promise<{text, noteId, permission} | null>
  const text = (opts) => new Promise((resolve) => {
    let answered = false;
    const finish = (v) => { if (!answered) { answered = true; resolve(v); } };
    const { box } = open(`td-dlg-text${opts.danger ? ' danger' : ''}`, t(opts.title), () => finish(null));
    const area = h('textarea', 'td-dlg-area');
    area.rows = 4;
    area.placeholder = t(opts.placeholder);
    box.appendChild(area);
    let picker = null;
    if (opts.notes) {
      const wrap = h('div', 'td-dlg-notes');
      const head = h('div', 'td-dlg-notes-head');
      head.appendChild(h('span', '', t('team.note.detail_label')));
      const clear = btn('td-link', t('team.note.clear'), () => picker.reset());
      clear.hidden = true;
      head.appendChild(clear);
      wrap.appendChild(head);
      const mount = h('div', 'td-dlg-picker');
      wrap.appendChild(mount);
      wrap.appendChild(h('div', 'td-dlg-hint', t('team.note.hint')));
      box.appendChild(wrap);
      picker = window.NotePicker.mount(mount, {
        load: () => window.API.listNotes({ limit: 100, offset: 0 }), emptyKey: 'team.note.detail_empty',
        onChange: (v) => { clear.hidden = !v.noteId; },
      });
      picker.load();
    }
    const foot = h('div', 'td-modal-foot');
    foot.appendChild(h('span', 'td-dlg-hint', t('team.td.dlg.ctrl_enter')));
    const counter = h('span', 'td-dlg-count', `0 / ${opts.max}`);
    foot.appendChild(counter);
    const cancel = btn('td-btn', t('team.td.dlg.cancel'), () => close());
    const ok = btn(`td-btn ${opts.danger ? 'danger' : 'primary'}`, t(opts.confirm), () => confirm());
    foot.appendChild(cancel);
    foot.appendChild(ok);
    box.appendChild(foot);
    const update = () => {
      const n = Array.from(area.value).length;
      counter.textContent = `${n} / ${opts.max}`;
      counter.classList.toggle('warn', n > opts.max * WARN_RATIO && n <= opts.max);
      counter.classList.toggle('error', n > opts.max);
      ok.disabled = (opts.required && !area.value.trim()) || n > opts.max;
    };
    const confirm = () => {
      if (ok.disabled) return;
      const v = picker ? picker.value() : { noteId: '', permission: null };
      const answer = { text: area.value, noteId: v.noteId, permission: v.noteId ? v.permission : 'view' };
      answered = true;
      close();
      resolve(answer);
    };
    area.addEventListener('input', update);
    area.addEventListener('keydown', (e) => {
      if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) { e.preventDefault(); confirm(); }
    });
    update();
    setTimeout(() => area.focus(), FOCUS_MS);
  });

  const reassign = (S, a, nameOf, handlers) => {
    const { box } = open('td-dlg-reassign', t('team.td.rs.title'));
    const candidates = M.reassignCandidates(S.task, a, S.members, S.me, S.role);
    const title = str(S.task.title).trim() || t('team.td.untitled');
    box.appendChild(h('div', 'td-dlg-task', title));
    box.appendChild(h('div', 'td-dlg-sub', t('team.td.rs.current', { name: nameOf(a.assignee_id) })));
    if (!candidates.length) {
      const card = h('div', 'td-card td-empty');
      card.appendChild(h('div', 'td-empty-title', t('team.td.rs.none_title')));
      card.appendChild(h('div', 'td-empty-text', t('team.td.rs.no_candidates_body')));
      box.appendChild(card);
      const foot = h('div', 'td-modal-foot');
      foot.appendChild(btn('td-btn', t('team.td.rs.close'), () => close()));
      foot.appendChild(btn('td-btn danger', t('team.td.rs.withdraw'), () => { close(); handlers.withdraw(); }));
      box.appendChild(foot);
      return Promise.resolve();
    }
    box.appendChild(h('div', 'td-dlg-label', t('team.td.rs.pick_label')));
    const list = h('div', 'td-pick-list');
    let sending = false;
    for (const m of candidates) {
      const name = nameOf(m.user_id);
      const row = btn('td-pick', '', async () => {
        if (sending) return;
        sending = true;
        try {
          await handlers.pick(m);
          close();
        } catch (e) {
          window.ZToast.error(t('team.td.rs.failed', { msg: window.PageKit.errorText(e) || t('team.td.unknown_error') }));
        } finally { sending = false; }
      });
      row.dataset.userId = str(m.user_id);
      row.appendChild(h('span', 'td-initial', Array.from(name)[0] || '?'));
      const main = h('span', 'td-pick-main');
      main.appendChild(h('span', 'td-pick-name', name));
      main.appendChild(h('span', 'td-pick-line', M.memberSecondLine(m)));
      row.appendChild(main);
      row.appendChild(h('span', 'td-pick-go', t('team.td.btn.reassign')));
      list.appendChild(row);
    }
    box.appendChild(list);
    return Promise.resolve();
  };

  const addAssignees = (S, nameOf, submit) => {
    const { box } = open('td-dlg-add', t('team.td.add.title'));
    box.appendChild(h('div', 'td-dlg-task', str(S.task.title).trim() || t('team.td.untitled')));
    box.appendChild(h('div', 'td-dlg-sub', t('team.td.add.hint')));
    const holding = new Set(M.assignmentsOf(S.task).filter((a) => M.stateOf(a) === 'wait' || M.stateOf(a) === 'run')
      .map((a) => str(a.assignee_id)));
    const others = S.members.filter((m) => !M.same(m.user_id, S.me));
    const chosen = new Set();
    const list = h('div', 'td-pick-list');
    const footCount = h('span', 'td-dlg-count');
    const go = btn('td-btn primary', '', async () => {
      if (!chosen.size || go.dataset.running) return;
      go.dataset.running = '1';
      go.disabled = true;
      try {
        await submit([...chosen]);
        close();
      } catch (e) {
        window.ZToast.error(t('team.td.add.failed', { msg: window.PageKit.errorText(e) || t('team.td.unknown_error') }));
        delete go.dataset.running;
        go.disabled = false;
      }
    });
    const update = () => {
      footCount.textContent = t('team.td.add.count', { n: chosen.size });
      go.textContent = chosen.size ? t('team.td.add.go', { n: chosen.size }) : t('team.td.add.pick_first');
      if (!go.dataset.running) go.disabled = !chosen.size;
    };
    if (!others.length) list.appendChild(h('div', 'td-empty-text', t('team.td.add.none')));
    for (const m of others) {
      const taken = holding.has(str(m.user_id));
      const row = btn(`td-pick${taken ? ' taken' : ''}`, '', () => {
        if (taken) return;
        const id = m.user_id;
        if (chosen.has(id)) chosen.delete(id); else chosen.add(id);
        row.classList.toggle('chosen', chosen.has(id));
        update();
      });
      row.dataset.userId = str(m.user_id);
      if (taken) row.disabled = true;
      row.appendChild(h('span', 'td-initial', Array.from(nameOf(m.user_id))[0] || '?'));
      row.appendChild(h('span', 'td-pick-name', nameOf(m.user_id)));
      if (taken) row.appendChild(h('span', 'td-badge', t('team.td.add.taken')));
      list.appendChild(row);
    }
    box.appendChild(list);
    const foot = h('div', 'td-modal-foot');
    foot.appendChild(footCount);
    foot.appendChild(go);
    box.appendChild(foot);
    update();
  };

  // The owner's view of one assignee: the assignment dispatched last.
  const timeline = (S, a, nameOf) => {
    const all = M.assignmentsOf(S.task).filter((x) => M.same(x.assignee_id, a.assignee_id));
    const latest = M.latestAssignment(all.length ? all : [a]);
    const name = nameOf(latest.assignee_id);
    const { backdrop, box } = open('td-dlg-timeline', name);
    backdrop.addEventListener('click', (e) => { if (e.target === backdrop) close(); });
    const head = h('div', 'td-tl-head');
    const m = S.members.find((x) => M.same(x.user_id, latest.assignee_id));
    head.appendChild(window.DetailRender.avatar(m && m.avatar_url));
    head.appendChild(h('span', 'td-tl-name', name));
    head.appendChild(h('span', `td-state ${M.stateOf(latest)}`, t(M.STATE_KEYS[M.stateOf(latest)])));
    box.appendChild(head);
    const ol = h('ol', 'td-timeline');
    const pad = (n) => String(n).padStart(2, '0');
    const when = (v) => {
      const ms = M.timeOf(v);
      if (Number.isNaN(ms)) return '—';
      const d = new Date(ms);
      return `${d.getFullYear()}/${pad(d.getMonth() + 1)}/${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
    };
    for (const n of M.ownerTimeline(S.task, latest, name)) {
      const li = h('li', 'td-tl-node');
      li.appendChild(h('div', 'td-tl-text', t(n.key, n.vars) + (n.tag ? t(n.tag[0], n.tag[1]) : '')));
      if (n.note && n.note[1]) li.appendChild(h('div', 'td-tl-note', `${t(n.note[0])}${n.note[1]}`));
      li.appendChild(h('div', 'td-tl-time', when(n.at)));
      ol.appendChild(li);
    }
    box.appendChild(ol);
  };

  window.DetailDialogs = Object.freeze({ text, reassign, addAssignees, timeline, close, isOpen: () => !!current });
})();
