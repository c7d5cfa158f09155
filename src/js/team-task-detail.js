/* TeamTaskDetail: one task of one team in the detail side window: verified
 * loads (only the newest commits), refreshes from events, the owner's and
 * the member's actions. Rendering, dialogs and the assistant bar live in
 * js/team-detail/. */
(() => {
  'use strict';

  const kit = window.PageKit;
  const M = window.DetailModel;
  const t = (k, v) => window.I18n.t(k, v);
  const $ = (id) => document.getElementById(id);
  const str = (v) => (v === undefined || v === null ? '' : String(v));
  const DEBOUNCE_MS = 400;
  const REFRESH_ACTIONS = ['accept_task', 'reject_task', 'complete_task', 'withdraw_task'];
  const REFRESH_OUTCOMES = ['succeeded', 'idempotent'];
  const OWN_SOURCE = 'team-task-detail-reload';

  const S = {
    routeTeam: '', routeTask: '', team: null, task: null, members: [], role: 'member', displayMap: {}, contextValid: false,
    seq: 0, aiSession: null, dirty: false, selfRejected: false, busy: false, loading: false, pending: false, me: '',
  };
  let debounce = null;

  const toast = (key, vars, kind) => {
    const Z = window.ZToast;
    const text = t(key, vars);
    if (Z && Z[kind || 'show']) Z[kind || 'show'](text); else if (Z) Z.show(text);
  };
  const errMsg = (e) => str(window.PageKit.errorText(e) || e) || t('team.td.unknown_error');
  const nameOf = (id) => {
    const [key, vars] = M.userName(id, S.members, S.displayMap);
    return key ? t(key, vars) : vars.text;
  };
  const readMe = () => {
    try { return str((JSON.parse(kit.storage.get('user_info') || '{}') || {}).user_id); } catch (_) { return ''; }
  };

  // ---- panels ----------------------------------------------------------------

  let shownPanel = null;
  const panel = (icon, key, detail, kind) => {
    shownPanel = [icon, key, detail, kind];
    $('td-head').textContent = '';
    const body = $('td-body');
    body.textContent = '';
    const box = document.createElement('div');
    box.className = `td-panel ${kind || 'error'}`;
    if (icon) box.appendChild(Object.assign(document.createElement('div'), { className: 'td-panel-icon', textContent: icon }));
    box.appendChild(Object.assign(document.createElement('div'), { className: 'td-panel-title', textContent: t(key) }));
    if (detail) box.appendChild(Object.assign(document.createElement('div'), { className: 'td-panel-detail', textContent: detail }));
    body.appendChild(box);
    $('td-ai').hidden = true;
  };

  // ---- loading ---------------------------------------------------------------

  const stale = (seq, team, task) => seq !== S.seq || team !== S.routeTeam || task !== S.routeTask;
  const itemsOf = (answer) => (answer && Array.isArray(answer.items) ? answer.items : null);

  const load = async () => {
    const seq = ++S.seq;
    const team = S.routeTeam;
    const task = S.routeTask;
    S.contextValid = false;
    if (!team || !task) { panel('', 'team.td.missing_params'); return 'missing'; }
    S.loading = true;
    try {
      let teamRec;
      let members;
      let list;
      try {
        [teamRec, members, list] = await Promise.all([
          window.API.getTeam(team),
          window.API.listTeamMembers(team).then((a) => itemsOf(a) || (Array.isArray(a) ? a : []), () => []),
          window.API.listTeamTasks(team),
        ]);
      } catch (e) {
        if (stale(seq, team, task)) return 'stale';
        throw e;
      }
      if (!teamRec || !M.same(teamRec.id, team)) throw new Error(t('team.td.wrong_team'));
      const items = itemsOf(list);
      if (!items) throw new Error(t('team.td.bad_list'));
      const displayMap = Object.assign({}, list.user_display_map || {});
      let found = items.find((x) => M.same(x.id, task));
      if (!found) {
        try {
          const archived = await window.API.listTeamTasks(team, { sinceDays: 0, limit: 200, includeArchived: true });
          found = (itemsOf(archived) || []).find((x) => M.same(x.id, task));
          Object.assign(displayMap, (archived && archived.user_display_map) || {});
        } catch (_) { found = null; }
      }
      if (stale(seq, team, task)) return 'stale';
      if (!found) {
        if (S.selfRejected) panel('📭', 'team.td.self_rejected', '', 'neutral');
        else panel('', 'team.td.not_found');
        return 'not-found';
      }
      if (found.team_id !== undefined && found.team_id !== null && !M.same(found.team_id, team)) throw new Error(t('team.td.other_team'));
      Object.assign(S, { team: { id: teamRec.id, name: str(teamRec.name) }, members, role: list.role === 'owner' ? 'owner' : 'member',
        displayMap, task: found, contextValid: true, selfRejected: false });
      if (window.ServerClock && list.server_time) window.ServerClock.sync(list.server_time);
      render();
      kit.emit('task-state-changed', { todoId: S.routeTask, teamId: S.routeTeam, source: OWN_SOURCE });
      return 'ok';
    } finally {
      if (seq === S.seq) S.loading = false;
    }
  };

  const loadShowing = async (failKey) => {
    try {
      const r = await load();
      if (S.pending && r !== 'stale') { S.pending = false; schedule(); }
      return r;
    } catch (e) {
      if (failKey) toast(failKey, {}, 'error'); else panel('', 'team.td.load_failed', errMsg(e));
      if (S.pending) { S.pending = false; schedule(); }
      return 'failed';
    }
  };
  // Debounced reload; while a load runs, one more follows when it ends.
  const schedule = () => {
    clearTimeout(debounce);
    debounce = setTimeout(() => {
      debounce = null;
      if (S.loading) { S.pending = true; return; }
      loadShowing('team.td.refresh_failed');
    }, DEBOUNCE_MS);
  };
  const reloadAfterWrite = () => { loadShowing('team.td.refresh_failed'); };

  // ---- rendering -------------------------------------------------------------

  const render = () => {
    shownPanel = null;
    const task = S.task;
    const name = S.team && S.team.name;
    $('td-bar-title').textContent = name ? t('team.td.bar_title_team', { team: name }) : t('team.td.bar_title');
    $('td-crumb').textContent = `${name || t('team.td.crumb_team')} › ${t('team.td.bar_title')}`;
    document.body.classList.toggle('td-archived', !!task.archived_at);
    window.DetailRender.render(S, { nameOf, act, openNote, download, openTimeline: (a) => window.DetailDialogs.timeline(S, a, nameOf),
      openAdd: () => addAssignees(), urgeAll });
    const showAi = S.role === 'owner' && !task.archived_at;
    $('td-ai').hidden = !showAi;
    if (showAi) window.DetailAssistant.refresh(S, nameOf);
  };

  // ---- actions ---------------------------------------------------------------

  // One action at a time: its buttons disabled, the page busy.
  const locked = async (button, fn) => {
    if (S.busy) return;
    S.busy = true;
    const group = button && button.parentElement ? [...button.parentElement.querySelectorAll('button')] : [];
    group.forEach((b) => { b.disabled = true; });
    document.body.classList.add('td-busy');
    try { await fn(); } finally {
      S.busy = false;
      group.forEach((b) => { b.disabled = false; });
      document.body.classList.remove('td-busy');
    }
  };
  const wrote = (key, vars, kind) => {
    S.dirty = true;
    toast(key, vars, kind || 'success');
    reloadAfterWrite();
  };
  const failed = (code, e) => toast('team.td.action_failed', { action: code, msg: errMsg(e) }, 'error');
  const dialog = (opts) => window.DetailDialogs.text(opts);

  const withdraw = async (a, code) => {
    const answer = await dialog({ title: 'team.td.dlg.withdraw_title', placeholder: 'team.td.dlg.withdraw_ph', max: 200, danger: true,
      confirm: 'team.td.dlg.confirm' });
    if (!answer) return;
    try {
      await window.API.withdrawAssignment(a.id, answer.text || null);
      wrote('team.td.toast.withdrawn');
    } catch (e) { failed(code || 'cancel', e); }
  };

  const ACTIONS = {
    accept: async (a) => {
      try { await window.API.acceptTask(a.id); wrote('team.td.toast.accepted'); } catch (e) { failed('accept', e); }
    },
    reject: async (a) => {
      const answer = await dialog({ title: 'team.td.dlg.reject_title', placeholder: 'team.td.dlg.reject_ph', max: 200, required: true,
        danger: true, confirm: 'team.td.dlg.reject_confirm' });
      if (!answer) return;
      try {
        await window.API.rejectTask(a.id, answer.text);
        S.selfRejected = true;
        wrote('team.td.toast.rejected', {}, 'warn');
      } catch (e) { failed('reject', e); }
    },
    complete: async (a) => {
      const answer = await dialog({ title: 'team.td.dlg.complete_title', placeholder: 'team.td.dlg.complete_ph', max: 300,
        confirm: 'team.td.dlg.complete_confirm', notes: true });
      if (!answer) return;
      try {
        await window.API.completeAssignment(a.id, answer.text || null, answer.noteId || null, answer.noteId ? answer.permission : null);
        wrote('team.td.toast.completed');
      } catch (e) { failed('complete', e); }
    },
    urge: async (a) => {
      try { await window.API.urgeTask(a.id); wrote('team.td.toast.urged'); } catch (e) { failed('urge', e); }
    },
    withdraw: (a) => withdraw(a, 'cancel'),
    reassign: (a) => window.DetailDialogs.reassign(S, a, nameOf, {
      pick: async (m) => {
        await window.API.reDispatchTask(a.id, { assignee_id: m.user_id, team_id: S.routeTeam });
        wrote('team.td.rs.done', { name: nameOf(m.user_id) });
      },
      withdraw: () => withdraw(a, 'withdraw'),
    }),
  };
  const act = (name, a, button) => locked(button, () => ACTIONS[name](a));

  const urgeAll = (button) => locked(button, async () => {
    let n = 0;
    for (const a of M.urgeable(S.task)) {
      try { await window.API.urgeTask(a.id); n++; } catch (_) { /* skipped */ }
    }
    S.dirty = S.dirty || n > 0;
    toast('team.td.toast.urged_n', { n }, 'success');
    reloadAfterWrite();
  });

  const addAssignees = () => window.DetailDialogs.addAssignees(S, nameOf, async (ids) => {
    const sent = ids.filter((id) => !M.same(id, S.me));
    const answer = await window.API.assignBatch(S.task.id, sent, S.routeTeam);
    const n = answer && answer.assigned_count !== undefined ? answer.assigned_count : sent.length;
    wrote('team.td.add.done', { n });
  });

  // ---- attachments and notes ------------------------------------------------

  const download = async (att) => {
    let url = str(att.signed_url);
    if (!/^https?:\/\//i.test(url)) url = str(window.API.baseURL).replace(/\/+$/, '') + (url.startsWith('/') ? url : `/${url}`);
    if (!kit.hasBridge()) {
      if (/^https?:\/\//i.test(url)) window.open(url, '_blank', 'noopener');
      return;
    }
    try {
      const saved = await kit.invoke('save_attachment_as', { url, fileName: str(att.file_name), token: str(window.API.token) });
      const path = saved && typeof saved === 'object' ? saved.ok : saved;
      if (path) toast('team.td.att.saved', { path: str(path) }, 'success');
    } catch (e) { toast('team.td.att.download_failed', { msg: errMsg(e) }, 'error'); }
  };
  const openNote = async (noteId, assignmentId, role) => {
    const theme = window.Theme ? window.Theme.get() : 'dark';
    try { await kit.invoke('note_current_theme', { theme }); } catch (_) { /* the editor keeps its own theme */ }
    try {
      // The service's note and assignment ids may be numbers; the editor command takes texts.
      await kit.invoke('open_note_editor', { noteId: str(noteId), theme, taskAssignmentId: str(assignmentId) || null, taskNoteRole: role });
    } catch (_) { toast('team.td.note_open_failed', {}, 'error'); }
  };

  // ---- events ----------------------------------------------------------------

  const otherTeam = (p) => {
    const team = p && (p.teamId !== undefined ? p.teamId : p.team_id);
    return team !== undefined && team !== null && team !== '' && !M.same(team, S.routeTeam);
  };
  const onNavigate = (p) => {
    const team = str(p && (p.team_id !== undefined && p.team_id !== null ? p.team_id : p.teamId));
    const task = str(p && (p.task_id !== undefined && p.task_id !== null ? p.task_id : p.taskId));
    if (team !== S.routeTeam || task !== S.routeTask) S.contextValid = false;
    if (task !== S.routeTask) {
      S.aiSession = task ? `task-detail-${task}` : null;
      window.DetailAssistant.clear();
    }
    S.routeTeam = team;
    S.routeTask = task;
    S.selfRejected = false;
    loadShowing();
  };
  const onTeamAction = (p) => {
    if (!p || !REFRESH_OUTCOMES.includes(p.outcome) || !REFRESH_ACTIONS.includes(p.action)) return;
    if (p.team_id !== undefined && p.team_id !== null && p.team_id !== '' && !M.same(p.team_id, S.routeTeam)) return;
    const ids = [S.routeTask].concat(S.task ? M.assignmentsOf(S.task).map((a) => str(a.id)) : []);
    if (!ids.includes(str(p.task_id))) return;
    schedule();
  };
  const onRefreshEvent = (p) => {
    if (p && p.source === OWN_SOURCE) return;
    if (otherTeam(p)) return;
    schedule();
  };
  const onMessage = (e) => {
    if (e.origin !== window.location.origin) return;
    const d = e.data;
    if (!d || typeof d !== 'object' || d.type !== 'ws-relay') return;
    if (d.event !== 'team_member_left' && d.event !== 'team_removed') return;
    const team = d.data && d.data.team_id;
    if (team !== undefined && team !== null && team !== '' && !M.same(team, S.routeTeam)) return;
    schedule();
  };
  const listen = () => {
    const on = (name, fn) => kit.listen(name, (e) => fn(kit.payloadOf(e)));
    on('team-task-detail-navigate', onNavigate);
    on('team-action-refresh', onTeamAction);
    for (const name of ['task-incoming', 'task-dispatched', 'task-state-changed', 'team-window-refresh', 'todo_updated', 'todo_deleted']) {
      on(name, onRefreshEvent);
    }
    window.addEventListener('message', onMessage);
    // The page's own texts follow a language change: the task drawn again, or its panel.
    window.addEventListener('i18n:changed', () => {
      if (shownPanel) panel(...shownPanel);
      else if (S.task) render();
      else $('td-bar-title').textContent = t('team.td.bar_title');
    });
    // A reload or a navigation still unloads the page; a destroyed window does not.
    window.addEventListener('pagehide', () => { announceClose(); });
  };

  // After a write the team panel hears of it once, before the window goes:
  // the page of a destroyed window gets no pagehide.
  const announceClose = async () => {
    if (!S.dirty) return;
    S.dirty = false;
    const h = kit.host();
    if (!h || !h.event || typeof h.event.emit !== 'function') return;
    try {
      await h.event.emit('task-state-changed', { todoId: S.routeTask, teamId: S.routeTeam, source: 'team-task-detail-close-dirty' });
    } catch (_) { /* events are best effort */ }
  };

  const init = async () => {
    const q = new URLSearchParams(window.location.search);
    S.routeTeam = str(q.get('team'));
    S.routeTask = str(q.get('task'));
    S.me = readMe();
    S.aiSession = S.routeTask ? `task-detail-${S.routeTask}` : null;
    $('td-bar-title').textContent = t('team.td.bar_title');
    window.DetailAssistant.bind(S, { reload: () => loadShowing('team.td.refresh_failed'), setDirty: () => { S.dirty = true; }, nameOf });
    listen();
    await loadShowing();
  };

  window.TeamTaskDetail = { init, state: () => S, load, schedule, render, announceClose };
})();
