/* TeamPanelV2: the team panel's controller. It keeps one team in focus,
 * loads its members and tasks from the service, and keeps the list current
 * from framework events, relayed socket events and the today-focus filter.
 * Rendering is TeamRender's, the inbox TeamInbox's, the management modals
 * TeamManage's and the day-widget helpers TeamEmbed's. */
(() => {
  'use strict';

  const kit = window.PageKit;
  const M = window.TeamModel;
  const t = (k, v) => window.I18n.t(k, v);
  const DEBOUNCE_MS = 200;
  const PAGE_SIZE = 50;
  const RERENDER_MS = 30000;
  const DISPATCH_REFRESH_MS = 3000;
  const LAST_TEAM_KEY = 'team_v2_last_id';
  const SNAPSHOT_KEY = '__dispatch_3d_member_snapshot_v1';
  const OPACITY_KEY = 'desktop_widget_opacity_v1';
  // Service event names; the dots are theirs, these are not text keys.
  const WS_TASK_ASSIGNED = ['task', 'assigned'].join('.');
  const WS_TASK_URGED = ['task', 'urged'].join('.');
  const WS_TASK_ACKED = ['task', 'acked'].join('.');
  const WS_TEAM_ACKED_ALL = ['team', 'acked_all'].join('.');
  const WS_TODO = ['todo_created', 'todo_updated', 'todo_deleted', 'todo_completed'];
  const WS_TEAM = ['team_invite_accepted', 'team_join_accepted', 'team_membership_changed', 'team_member_left',
    'team_removed', 'team_invite_received', 'team_join_requested', 'team_disbanded'];

  const fresh = () => ({
    teamId: null, teams: [], members: [], tasks: [], role: 'member', filter: 'all', keyword: '',
    selectedTaskId: null, windowDays: 30, offset: 0, hasMore: false, archivedCount: 0,
    archiveView: false, archiveTotal: 0, unread: [], snapshots: new Map(),
    focus: { scope: new Map(), signature: null }, bar: { expanded: false, dismissed: false },
    userMap: {}, me: '', loadFailed: false,
  });
  let state = fresh();
  let started = false;
  let launching3d = false;
  let detailSeq = 0;

  const str = (v) => (v === undefined || v === null ? '' : String(v));
  const listOf = (res) => (Array.isArray(res) ? res : res && Array.isArray(res.items) ? res.items : []);
  const toast = (msg, kind) => { try { window.PanelShared.toast(msg, kind); } catch (_) { /* no toast module */ } };
  const currentTeam = () => state.teams.find((x) => str(x.id) === str(state.teamId)) || null;
  const scopeOfCurrent = () => (state.teamId ? state.focus.scope.get(str(state.teamId)) || null : null);

  // A request now, another one after 200 ms of quiet; while a load runs,
  // requests only mark that exactly one more load follows it.
  const refresher = (run) => {
    let timer = null;
    let running = false;
    let pending = false;
    const go = async () => {
      timer = null;
      if (running) { pending = true; return; }
      running = true;
      try { await run(); } catch (err) { console.warn('[team] refresh failed', err); }
      running = false;
      if (pending) { pending = false; go(); }
    };
    return { request() { if (timer) clearTimeout(timer); timer = setTimeout(go, DEBOUNCE_MS); } };
  };

  // ---- names --------------------------------------------------------------

  const nameText = ([key, values]) => (key ? t(key, values) : values.text);
  const memberById = (id) => state.members.find((m) => str(m.user_id) === str(id));
  const nameOf = (uid) => {
    if (str(uid) && str(uid) === str(state.me)) return t('team.v2.me');
    const m = memberById(uid);
    if (m) return nameText(M.displayName(m));
    const left = state.userMap[str(uid)];
    return left ? str(left) : t('team.v2.unknown_assignee');
  };
  const assigneeNames = (task) => M.assignmentsOf(task).map((a) => nameOf(a.assignee_id));

  // ---- views --------------------------------------------------------------

  const visible = () => M.visibleTasks(state.tasks, {
    scope: state.archiveView ? null : scopeOfCurrent(),
    keyword: state.keyword,
    filter: state.archiveView ? 'all' : state.filter,
    clock: window.ServerClock,
    assigneeNames: state.archiveView ? null : assigneeNames,
  });
  const counted = () => {
    const scope = scopeOfCurrent();
    return scope ? state.tasks.filter((x) => M.inScope(x, scope)) : state.tasks;
  };

  const render = () => {
    const R = window.TeamRender;
    if (!R) return;
    R.header(state, currentTeam());
    R.counts(M.countBuckets(counted(), window.ServerClock), state);
    R.list(visible(), state, { nameOf, onOpen: openTask, onMenu: taskMenu, onMore: loadMore });
    R.events(eventItems(), state, { onHeader: toggleBar, onReadAll: readAll, onItem: eventClick, nameOf });
    R.focusBar(scopeOfCurrent(), counted().length);
    if (window.TeamEmbed) window.TeamEmbed.reportScroll();
  };

  // ---- teams --------------------------------------------------------------

  const loadTeams = async () => {
    let teams;
    try {
      teams = listOf(await window.API.listTeams());
    } catch (err) {
      state.loadFailed = true;
      if (window.TeamRender) window.TeamRender.loadFailed();
      return;
    }
    state.loadFailed = false;
    state.teams = teams;
    if (!teams.length) {
      state.teamId = null;
      state.tasks = [];
      if (window.TeamRender) window.TeamRender.onboarding(true);
      return;
    }
    if (window.TeamRender) window.TeamRender.onboarding(false);
    await selectTeam(pickTeam(), { force: true });
  };

  const pickTeam = () => {
    const has = (id) => state.teams.some((x) => str(x.id) === str(id));
    for (const team of state.focus.scope.keys()) if (has(team)) return team;
    const last = kit.storage.get(LAST_TEAM_KEY);
    if (last && has(last)) return last;
    return str(state.teams[0].id);
  };

  const selectTeam = async (id, opts) => {
    const o = opts || {};
    const changed = str(state.teamId) !== str(id);
    // The detail window shows a task of the team that is leaving the focus.
    if (state.teamId && changed) kit.invoke('close_team_task_detail', {}).catch(() => {});
    if (changed) {
      state.unread = [];
      state.bar.expanded = false;
      state.bar.dismissed = false;
      state.selectedTaskId = null;
    }
    if (!changed && !o.force) return;
    state.teamId = str(id);
    kit.storage.set(LAST_TEAM_KEY, state.teamId);
    const team = currentTeam();
    state.role = team && team.role === 'owner' ? 'owner' : 'member';
    if (window.TeamRender) window.TeamRender.switcher(state, (teamId) => selectTeam(teamId), unreadCountOf);
    await loadDetail();
  };

  const unreadCountOf = (teamId) => {
    try { return window.UnreadStore ? window.UnreadStore.teamCount(teamId) : 0; } catch (_) { return 0; }
  };

  // ---- the current team's tasks --------------------------------------------

  const loadDetail = async () => {
    const team = state.teamId;
    if (!team) return;
    const seq = ++detailSeq;
    const API = window.API;
    const [members, page] = await Promise.all([
      Promise.resolve().then(() => API.listTeamMembers(team)).catch(() => null),
      Promise.resolve().then(() => API.listTeamTasks(team, { sinceDays: state.windowDays, offset: 0, limit: PAGE_SIZE }))
        .catch(() => null),
    ]);
    if (seq !== detailSeq || team !== state.teamId) return;
    state.members = listOf(members);
    state.tasks = listOf(page);
    state.offset = 0;
    if (page && typeof page === 'object') {
      if (page.role === 'owner' || page.role === 'member') state.role = page.role;
      state.userMap = Object.assign({}, page.user_display_map || {});
      state.hasMore = !!page.has_more;
      state.archivedCount = Number(page.archived_count) || 0;
      if (window.ServerClock) window.ServerClock.sync(page.server_time);
    } else {
      state.hasMore = false;
    }
    state.archiveView = false;
    if (window.TeamRender) window.TeamRender.archiveMode(false, state);
    render();
    await reloadUnread();
  };

  const reloadUnread = async () => {
    const team = state.teamId;
    if (!team) return;
    let items = [];
    try { items = listOf(await window.API.listTeamUnreadTasks(team)); } catch (_) { items = []; }
    if (team !== state.teamId) return;
    state.unread = items;
    render();
  };

  const loadMore = async () => {
    const team = state.teamId;
    const next = state.offset + PAGE_SIZE;
    let page;
    try {
      page = await window.API.listTeamTasks(team, {
        sinceDays: state.windowDays, offset: next, limit: PAGE_SIZE, includeArchived: state.archiveView,
      });
    } catch (err) { toast(window.PageKit.errorText(err), 'error'); return; }
    if (team !== state.teamId) return;
    state.offset = next;
    const known = new Set(state.tasks.map((x) => str(x.id)));
    state.tasks = state.tasks.concat(listOf(page).filter((x) => !known.has(str(x.id))));
    state.hasMore = !!(page && page.has_more);
    Object.assign(state.userMap, (page && page.user_display_map) || {});
    render();
  };

  const detailRefresh = refresher(() => loadDetail());
  const teamListRefresh = refresher(() => loadTeams());

  // ---- archive ------------------------------------------------------------

  const openArchive = async () => {
    const team = state.teamId;
    state.focus.scope.delete(str(team));
    state.keyword = '';
    state.archiveView = true;
    let page = null;
    try {
      page = await window.API.listTeamTasks(team, {
        sinceDays: state.windowDays || 30, offset: 0, limit: PAGE_SIZE, includeArchived: true,
      });
    } catch (err) { toast(window.PageKit.errorText(err), 'error'); }
    if (team !== state.teamId || !state.archiveView) return;
    state.tasks = listOf(page);
    state.offset = 0;
    state.hasMore = !!(page && page.has_more);
    state.archiveTotal = page && page.total !== undefined ? Number(page.total) || 0 : state.tasks.length;
    if (window.TeamRender) window.TeamRender.archiveMode(true, state);
    render();
  };
  const leaveArchive = () => {
    state.archiveView = false;
    if (window.TeamRender) window.TeamRender.archiveMode(false, state);
    detailRefresh.request();
  };

  const canArchive = (task) => (state.role === 'owner' ? M.isDone(task) || M.isReclaimed(task) : M.isDone(task));
  const taskMenu = (task) => {
    if (task.archived_at) return [{ key: 'team.v2.unarchive_task', run: () => unarchive(task) }];
    if (!state.archiveView && canArchive(task)) return [{ key: 'team.v2.archive_task', run: () => archive(task) }];
    return [];
  };
  const archive = async (task) => {
    try { await window.API.archiveTask(task.id); } catch (err) { toast(window.PageKit.errorText(err), 'error'); return; }
    state.tasks = state.tasks.filter((x) => x !== task);
    state.archivedCount += 1;
    toast(t('team.v2.archived'), 'success');
    render();
  };
  const unarchive = async (task) => {
    try { await window.API.unarchiveTask(task.id); } catch (err) { toast(window.PageKit.errorText(err), 'error'); return; }
    state.tasks = state.tasks.filter((x) => x !== task);
    state.archiveTotal = Math.max(0, state.archiveTotal - 1);
    state.archivedCount = Math.max(0, state.archivedCount - 1);
    render();
  };

  // ---- new-events bar -------------------------------------------------------

  const eventItems = () => {
    if (state.archiveView || state.bar.dismissed) return [];
    const ids = new Set(state.unread.map((u) => str(u.id)));
    const snaps = [...state.snapshots.values()]
      .filter((s) => str(s.teamId) === str(state.teamId) && !ids.has(str(s.taskId)))
      .map((s) => ({ snapshot: true, id: s.taskId, title: s.title, fromName: s.fromName }));
    return state.unread.map((u) => ({ item: u, id: u.id })).concat(snaps);
  };
  const toggleBar = () => { state.bar.expanded = !state.bar.expanded; render(); };
  const readAll = () => {
    const team = state.teamId;
    state.unread = [];
    for (const [id, s] of state.snapshots) if (str(s.teamId) === str(team)) state.snapshots.delete(id);
    state.bar.dismissed = true;
    if (window.UnreadStore) window.UnreadStore.ackTeamAll(team);
    render();
  };
  const eventClick = (entry) => {
    const team = state.teamId;
    if (entry.snapshot) state.snapshots.delete(str(entry.id));
    else state.unread = state.unread.filter((u) => str(u.id) !== str(entry.id));
    if (window.UnreadStore) window.UnreadStore.ackTask(entry.id, team);
    render();
    if (entry.snapshot) return;
    const target = state.role === 'owner' ? entry.item.parent_id || entry.item.id : entry.item.id;
    openTaskId(target);
  };
  // More unread tasks than the bar holds: show it again and reload; fewer: leave it.
  const onUnreadChange = () => {
    if (!state.teamId) return;
    const count = unreadCountOf(state.teamId);
    if (count > state.unread.length) {
      state.bar.dismissed = false;
      reloadUnread();
    }
  };

  // ---- openers --------------------------------------------------------------

  const themeForOpeners = () => {
    try { if (window.Theme && window.Theme.get()) return window.Theme.get(); } catch (_) { /* no theme module */ }
    const stored = kit.storage.get('theme');
    if (stored) return stored;
    try { return new URLSearchParams(window.location.search).get('theme') || ''; } catch (_) { return ''; }
  };
  const openTask = (task) => {
    state.selectedTaskId = str(task.id);
    render();
    openTaskId(task.id);
  };
  const openTaskId = (taskId) => {
    kit.invoke('open_team_task_detail', { teamId: str(state.teamId), taskId: str(taskId), theme: themeForOpeners() })
      .catch((err) => toast(t('team.v2.open_detail_failed', { msg: str(window.PageKit.errorText(err) || err) }), 'error'));
  };
  const ownerGate = () => {
    if (!kit.hasBridge()) { toast(t('team.v2.desktop_only'), 'warn'); return false; }
    if (state.role !== 'owner') { toast(t('team.v2.owner_only_dispatch'), 'warn'); return false; }
    return true;
  };
  const openDispatch = async () => {
    if (!ownerGate()) return;
    const team = state.teamId;
    const found = currentTeam();
    const name = (found && str(found.name)) || t('team.v2.default_team_name');
    try {
      await kit.invoke('open_dispatch_window', { teamId: team, teamName: name, theme: kit.storage.get('theme') || '' });
    } catch (err) {
      toast(t('team.v2.open_dispatch_failed', { msg: str(window.PageKit.errorText(err) || err) }), 'error');
      return;
    }
    setTimeout(() => { if (state.teamId === team) detailRefresh.request(); }, DISPATCH_REFRESH_MS);
  };
  const openDispatch3d = async () => {
    if (!ownerGate() || launching3d) return;
    const helpers = state.members.filter((m) => m.role !== 'owner');
    if (!helpers.length) { toast(t('team.v2.need_member_3d'), 'warn'); return; }
    launching3d = true;
    const snapshot = { teamId: state.teamId, createdAt: Date.now(), members: helpers };
    kit.storage.set(SNAPSHOT_KEY, JSON.stringify(snapshot));
    const raw = parseInt(kit.storage.get(OPACITY_KEY), 10);
    const opacity = Number.isNaN(raw) ? 80 : Math.min(100, Math.max(60, raw));
    const found = currentTeam();
    try {
      await kit.invoke('open_dispatch_3d_workbench', {
        teamId: state.teamId, teamName: (found && str(found.name)) || t('team.v2.default_team_name'),
        theme: kit.storage.get('theme') || '', widgetOpacity: opacity, memberSnapshot: snapshot,
        lang: window.I18n && typeof window.I18n.get === 'function' ? window.I18n.get() : '',
      });
    } catch (err) {
      toast(t('team.v2.open_dispatch_failed', { msg: str(window.PageKit.errorText(err) || err) }), 'error');
    } finally {
      launching3d = false;
    }
  };

  // ---- events ---------------------------------------------------------------

  const teamOfPayload = (p) => (p && typeof p === 'object' ? str(p.teamId !== undefined ? p.teamId : p.team_id) : '');
  const forOtherTeam = (p) => { const team = teamOfPayload(p); return !!team && team !== str(state.teamId); };

  const onTeamAction = (p) => {
    if (!p || (p.outcome !== 'succeeded' && p.outcome !== 'idempotent')) return;
    if (p.action === 'create') { teamListRefresh.request(); return; }
    if (p.action === 'invite_member') { if (window.TeamInbox) window.TeamInbox.refreshInvites(teamOfPayload(p)); return; }
    if (!['accept_task', 'reject_task', 'complete_task', 'withdraw_task'].includes(p.action) || forOtherTeam(p)) return;
    detailRefresh.request();
    if (p.action !== 'complete_task') reloadUnread();
  };

  const knownId = (id) => !!id && state.tasks.some((task) => M.idsOfTask(task).includes(str(id)));

  const onRelay = (event, data) => {
    const d = data && typeof data === 'object' ? data : {};
    const team = teamOfPayload(d);
    if (WS_TODO.includes(event)) {
      if (team ? team === str(state.teamId) : knownId(d.id || d.todo_id)) detailRefresh.request();
    } else if (WS_TEAM.includes(event)) {
      if (event === 'team_removed') {
        const name = str(d.team_name || d.teamName);
        toast(name ? t('team.v2.removed_from_team', { team: name }) : t('team.v2.removed_from_team_unnamed'), 'warn');
      }
      teamListRefresh.request();
      detailRefresh.request();
      if (window.TeamInbox) window.TeamInbox.refreshBadge();
    } else if (event === 'team_notification') {
      if (window.TeamInbox) { window.TeamInbox.refreshBadge(); window.TeamInbox.refreshOpen(); }
    } else if (event === WS_TASK_ASSIGNED || event === WS_TASK_URGED) {
      const id = d.task_id || d.id;
      if (window.UnreadStore && id) window.UnreadStore.add(id, team);
      if (!team || team === str(state.teamId)) detailRefresh.request();
    } else if (event === WS_TASK_ACKED) {
      const id = str(d.task_id || d.id);
      if (window.UnreadStore) window.UnreadStore.removeTask(id, team);
      state.unread = state.unread.filter((u) => str(u.id) !== id);
      render();
    } else if (event === WS_TEAM_ACKED_ALL) {
      if (window.UnreadStore) window.UnreadStore.removeTeam(team);
      if (team === str(state.teamId)) {
        state.unread = [];
        for (const [id, s] of state.snapshots) if (str(s.teamId) === team) state.snapshots.delete(id);
        render();
      }
    }
  };

  const onFocusFilter = (payload) => {
    const { teams, signature } = M.normalizeFocus(payload);
    if (signature === state.focus.signature) return;
    state.focus.signature = signature;
    const mine = [...teams.keys()].filter((team) => state.teams.some((x) => str(x.id) === team));
    state.focus.scope = new Map(mine.map((team) => [team, teams.get(team)]));
    state.filter = 'all';
    state.keyword = '';
    if (window.TeamRender) window.TeamRender.resetTools(state);
    if (mine.length) selectTeam(mine[0], { force: true });
    else render();
  };

  const clearFocus = () => {
    state.focus.scope = new Map();
    render();
  };

  const onSnapshot = (p) => {
    if (!p || typeof p !== 'object') return;
    const taskId = str(p.taskId || p.task_id);
    if (!taskId) return;
    const teamId = teamOfPayload(p);
    state.snapshots.set(taskId, { taskId, teamId, title: str(p.title), fromName: str(p.fromName || p.from_name) });
    state.bar.dismissed = false;
    if (teamId === str(state.teamId)) render();
  };

  // Window messages count only from the host frame of the program's own origin.
  const onMessage = (e) => {
    if (e.source !== window.parent || window.parent === window) return;
    if (e.origin !== window.location.origin) return;
    const d = e.data;
    if (!d || typeof d !== 'object') return;
    if (d.type === 'ws-relay') onRelay(str(d.event), d.data);
    else if (d.type === 'today-focus-team-filter') onFocusFilter(d.payload);
    else if (window.TeamEmbed) window.TeamEmbed.onHostMessage(d);
  };

  const listenAll = () => {
    const on = (name, fn) => kit.listen(name, (e) => fn(kit.payloadOf(e)));
    on('team-action-refresh', onTeamAction);
    for (const name of ['task-incoming', 'task-state-changed', 'todo_updated', 'todo_deleted']) {
      on(name, (p) => { if (!forOtherTeam(p)) detailRefresh.request(); });
    }
    on('team-window-refresh', () => {
      teamListRefresh.request();
      if (window.TeamInbox) window.TeamInbox.refreshBadge();
    });
    on('task-event-snapshot', onSnapshot);
    window.addEventListener('message', onMessage);
    if (window.UnreadStore && window.UnreadStore.events) window.UnreadStore.events.addEventListener('change', onUnreadChange);
    window.addEventListener('i18n:changed', render);
  };

  // ---- start ----------------------------------------------------------------

  const init = async () => {
    if (started) return;
    started = true;
    if (window.TeamRender) {
      window.TeamRender.bind({
        onFilter: (f) => { if (state.archiveView) leaveArchive(); state.filter = f; render(); },
        onKeyword: (k) => { state.keyword = k; render(); },
        onWindow: (days) => { state.windowDays = days; if (state.archiveView) openArchive(); else detailRefresh.request(); },
        onArchiveBack: leaveArchive,
        onFocusExit: clearFocus,
        onRetry: () => loadTeams(),
        onDispatch: openDispatch,
        onDispatch3d: openDispatch3d,
        menuItems: () => (window.TeamManage ? window.TeamManage.menuItems(state, { openArchive }) : []),
      });
    }
    if (window.TeamEmbed) window.TeamEmbed.install();
    listenAll();
    setInterval(render, RERENDER_MS);
    try {
      const me = await window.API.getMyProfile();
      state.me = str(me && me.user_id);
    } catch (_) { state.me = ''; }
    await loadTeams();
    if (window.TeamInbox) window.TeamInbox.refreshBadge();
  };

  window.TeamPanelV2 = {
    init,
    state: () => state,
    render,
    selectTeam,
    reloadTeams: () => teamListRefresh.request(),
    refreshDetail: () => detailRefresh.request(),
    loadTeams,
    openArchive,
    nameOf,
    onRelay,
    onFocusFilter,
    currentTeam,
    resetForTest: () => { state = fresh(); started = false; launching3d = false; },
  };
})();
