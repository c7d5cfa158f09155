/* Home: the today-focus dashboard. It loads today's to-dos, team tasks,
 * habits and anniversaries from the service, shows four counters and the
 * list of the selected one, opens an item's own window on a click, and
 * refreshes on the service's events over its own socket. */
(() => {
  'use strict';

  const { invoke, emit, listen, payloadOf, escHtml, host, onReady } = window.PageKit;
  const M = window.HomeModel;
  const TAG = '[Home]';
  const REFRESH_MS = 250;
  const RECONNECT_MS = 3000;
  const DAY_CHECK_MS = 60000;
  const CLOSE_CMD = 'close_today_focus_window';
  const REFRESH_EVENTS = new Set(['todo_created', 'todo_updated', 'todo_deleted', 'todo_completed', 'task.assigned',
    'task.cancelled', 'task.modified_by_owner', 'task.accepted', 'task.rejected', 'task.completed_by_assignee',
    'habit_checked', 'habit_reverted', 'habit_created', 'habit_deleted', 'habit_archived', 'anniversary_created',
    'anniversary_updated', 'anniversary_deleted']);

  const t = (key, vars) => window.I18n.t(key, vars);
  const $ = (id) => document.getElementById(id);
  const errText = (e) => String(window.PageKit.errorText(e) || e).slice(0, 200);
  const storage = window.PageKit.storage;

  const emptyState = () => ({ personal: [], received: [], dispatched: [], habits: [], allAnnivs: [], annivs: [], annivNearest: null });

  const Home = {
    _state: emptyState(),
    _loaded: false,
    _activeMetric: 'todo',
    _timelinePage: 0,
    _timelinePageSize: M.PAGE_SIZE,
    _membersByUid: new Map(),
    _teams: null,
    _inflight: false,
    _dirty: false,
    _refreshTimer: null,
    _reconnectTimer: null,
    _ws: null,
    _uid: '',
    _lastDate: '',
    now: () => new Date(),

    log(...args) { console.warn(TAG, ...args); },

    // ---- session ----------------------------------------------------------------

    async loadSession() {
      const API = window.API;
      try { API.init(); } catch (e) { this.log('API.init failed:', errText(e)); }
      let creds = [];
      try { creds = await invoke('get_credentials'); } catch (e) { this.log('get_credentials failed:', errText(e)); }
      if (!Array.isArray(creds)) creds = [];
      if (typeof creds[0] === 'string' && creds[0]) {
        API.token = creds[0];
        storage.set('token', creds[0]);
      }
      if (typeof creds[1] === 'string' && creds[1]) {
        API.baseURL = typeof API.normalizeLocalhost === 'function' ? API.normalizeLocalhost(creds[1]) : creds[1];
        storage.set('server_url', API.baseURL);
      }
      if (!storage.get('user_info')) {
        try {
          const info = await invoke('get_user_info_cached');
          if (info) storage.set('user_info', typeof info === 'string' ? info : JSON.stringify(info));
        } catch (e) { this.log('get_user_info_cached failed:', errText(e)); }
      }
      return !!API.token;
    },

    userInfo() {
      try { return JSON.parse(storage.get('user_info') || 'null') || {}; } catch (_) { return {}; }
    },

    // ---- start --------------------------------------------------------------------

    async init() {
      if (!(await this.loadSession())) {
        try { await invoke('open_login'); } catch (e) { this.log('open_login failed:', errText(e)); }
        try { await invoke(CLOSE_CMD); } catch (e) { this.log('close failed:', errText(e)); }
        return;
      }
      const u = this.userInfo();
      this._uid = u.user_id !== undefined && u.user_id !== null ? String(u.user_id) : u.id !== undefined && u.id !== null ? String(u.id) : '';
      $('tfClose').addEventListener('click', () => { invoke(CLOSE_CMD).catch((e) => this.log('close failed:', errText(e))); });
      $('tfMinimize').addEventListener('click', () => this.windowCall('minimize'));
      this.renderTitle();
      listen('theme-changed', (e) => this.applyTheme(payloadOf(e))).catch(() => {});
      window.addEventListener('i18n:changed', () => {
        this.renderGreeting();
        if (this._loaded) this.render();
        this.renderTitle();
      });
      this.wire();
      this.renderGreeting();
      this.renderSkeleton();
      this.connectWS();
      this._lastDate = M.localDate(this.now());
      await this.refresh();
      this.loadMembers();
      setInterval(() => this.checkDay(), DAY_CHECK_MS);
    },

    windowCall(name, ...args) {
      try {
        const w = host() && host().window && typeof host().window.getCurrentWindow === 'function' ? host().window.getCurrentWindow() : null;
        if (w && typeof w[name] === 'function') Promise.resolve(w[name](...args)).catch(() => {});
      } catch (_) { /* no window API */ }
    },

    renderTitle() {
      const title = t('today_focus.window_title');
      document.title = title;
      this.windowCall('setTitle', title);
    },

    applyTheme(theme) {
      if (typeof theme !== 'string' || !window.HomeEarlyTheme.ID.test(theme)) return;
      for (const el of [document.documentElement, document.body]) {
        for (const c of [...el.classList]) if (c.startsWith('theme-')) el.classList.remove(c);
        el.classList.add('theme-' + theme);
      }
      if (window.Theme && typeof window.Theme.apply === 'function') window.Theme.apply(theme);
    },

    currentTheme() {
      const fromModule = window.Theme && typeof window.Theme.get === 'function' ? window.Theme.get() : '';
      if (fromModule) return String(fromModule);
      const stored = storage.get('theme');
      if (stored) return stored;
      try { return new URLSearchParams(window.location.search).get('theme') || ''; } catch (_) { return ''; }
    },

    checkDay() {
      const today = M.localDate(this.now());
      if (today === this._lastDate) return;
      this._lastDate = today;
      this.renderGreeting();
      this.scheduleRefresh();
    },

    // ---- loading ------------------------------------------------------------------

    scheduleRefresh() {
      clearTimeout(this._refreshTimer);
      this._refreshTimer = setTimeout(() => { this._refreshTimer = null; this.refresh(); }, REFRESH_MS);
    },

    async safe(fn, what) {
      try { return await fn(); } catch (e) { this.log(`${what} failed:`, errText(e)); return []; }
    },

    async refresh() {
      if (this._inflight) { this._dirty = true; return; }
      this._inflight = true;
      try {
        const API = window.API;
        const now = this.now();
        const today = M.localDate(now);
        const [byDate, pending, habits, logs, annivs] = await Promise.all([
          this.safe(() => API.getTodosByDate(today, { includeUndated: true }), 'todos of today'),
          this.safe(() => API.getTodos({ status_filter: 'pending', end_date: today }), 'pending todos'),
          this.safe(() => API.listHabits(), 'habits'),
          this.safe(() => API.getAllHabitLogs(today, today), 'habit logs'),
          this.safe(() => API.request('GET', '/api/anniversaries?pinned_only=0&limit=100'), 'anniversaries'),
        ]);
        const collab = await this.loadCollaborationToday(now);
        const s = Object.assign({}, this._state, {
          personal: M.personalTodos(byDate, pending, now),
          habits: M.habitsToday(habits, logs, now),
        }, M.anniversaries(annivs));
        if (collab) Object.assign(s, collab);
        this._state = s;
        this._loaded = true;
        this.render();
      } catch (e) {
        this.log('refresh failed:', errText(e));
      } finally {
        this._inflight = false;
        if (this._dirty) { this._dirty = false; this.scheduleRefresh(); }
      }
    },

    async teams() {
      if (this._teams) return this._teams;
      const list = M.itemsOf(await window.API.listTeams());
      this._teams = list;
      return list;
    },

    // Null keeps the lists on screen: the collaboration failed as a whole.
    async loadCollaborationToday(now) {
      if (!this._uid) return { received: [], dispatched: [] };
      let teams;
      try { teams = await this.teams(); } catch (e) { this.log('teams failed:', errText(e)); return null; }
      const tasksByTeam = {};
      await Promise.all(teams.map(async (team) => {
        try { tasksByTeam[String(team.id)] = await window.API.listTeamTasks(team.id, { sinceDays: 7, limit: 50 }); } catch (e) {
          this.log('team tasks failed:', errText(e));
        }
      }));
      return M.collaboration(teams, tasksByTeam, this._uid, now);
    },

    async loadMembers() {
      try {
        const teams = await this.teams();
        for (const team of teams) {
          const members = M.itemsOf(await window.API.listTeamMembers(team.id).catch(() => []));
          for (const m of members) if (m && m.user_id !== undefined) this._membersByUid.set(String(m.user_id), m);
        }
        if (this._loaded) this.render();
      } catch (e) { this.log('members failed:', errText(e)); }
    },

    // ---- socket -------------------------------------------------------------------

    wsUrl() {
      const API = window.API;
      const base = String(API.baseURL || '').replace(/^http(s?):/i, 'ws$1:').replace(/\/+$/, '');
      return `${base}/ws?token=${encodeURIComponent(API.token)}`;
    },

    connectWS() {
      const API = window.API;
      if (!API.token || !API.baseURL) return;
      let ws;
      try { ws = new window.WebSocket(this.wsUrl()); } catch (e) {
        this.log('socket open failed:', errText(e));
        this.scheduleReconnect();
        return;
      }
      this._ws = ws;
      ws.addEventListener('message', (e) => {
        let msg;
        try { msg = JSON.parse(e && e.data); } catch (_) { return; }
        if (msg && REFRESH_EVENTS.has(msg.event)) this.scheduleRefresh();
      });
      ws.addEventListener('close', () => {
        if (this._ws === ws) this._ws = null;
        this.scheduleReconnect();
      });
      ws.addEventListener('error', () => this.log('socket error'));
    },

    scheduleReconnect() {
      if (this._reconnectTimer) return;
      this._reconnectTimer = setTimeout(() => { this._reconnectTimer = null; this.connectWS(); }, RECONNECT_MS);
    },

    // ---- rendering ----------------------------------------------------------------

    lang() { return window.I18n && typeof window.I18n.get === 'function' ? window.I18n.get() : 'zh-CN'; },

    renderGreeting() {
      const now = this.now();
      const g = M.greeting(now.getHours(), this.userInfo());
      $('tfGreeting').textContent = g.key === 'today_focus.greeting.named'
        ? t('today_focus.greeting.named', { greeting: t(g.partKey), name: g.vars.name }) : t(g.key);
      let date = '';
      try { date = now.toLocaleDateString(this.lang(), { month: 'long', day: 'numeric', weekday: 'short' }); } catch (_) { date = M.localDate(now); }
      $('tfDate').textContent = date;
      $('tfLunar').textContent = this.lunarLine(now);
    },

    lunarLine(now) {
      try {
        if (!window.Solar || typeof window.Solar.fromDate !== 'function') return '';
        const lunar = window.Solar.fromDate(now).getLunar();
        // Chinese gets the calendar's own names; another language the month and day as numbers.
        const zh = /^zh/.test(this.lang());
        const month = Number(lunar.getMonth());
        const vars = zh ? { month: lunar.getMonthInChinese(), day: lunar.getDayInChinese() }
          : { month: month < 0 ? t('today_focus.lunar_leap_month', { n: -month }) : String(month), day: String(lunar.getDay()) };
        const named = lunar.getJieQi();
        const key = M.solarTermKey(named);
        const term = key ? t(key) : (zh ? named : '');
        return term ? t('today_focus.lunar_with_term', Object.assign(vars, { term })) : t('today_focus.lunar', vars);
      } catch (_) { return ''; }
    },

    renderSkeleton() {
      $('tfCounters').innerHTML = [0, 1, 2, 3].map(() => '<div class="tf-metric tf-skeleton"></div>').join('');
      $('tfList').innerHTML = ['72%', '54%', '66%', '48%'].map((w) => `<div class="tf-row tf-skeleton" style="width:${w}"></div>`).join('');
    },

    renderCounters() {
      $('tfCounters').innerHTML = M.counters(this._state).map((c) => {
        const value = c.valueKey ? t(c.valueKey, c.vars || {}) : c.value;
        const label = c.labelKey ? t(c.labelKey) : c.label;
        const on = c.kind === this._activeMetric;
        return `<button type="button" class="tf-metric${on ? ' active' : ''}" data-kind="${c.kind}" aria-pressed="${on}">`
          + `<span class="tf-metric-value">${escHtml(value)}</span><span class="tf-metric-label">${escHtml(label)}</span></button>`;
      }).join('');
      const sum = M.summary(this._state);
      $('tfSummary').textContent = t(sum.key, sum.vars);
    },

    timeText(row) {
      const d = M.parseTime(row.time);
      if (!d) return row.kind === 'todo' ? t('today_focus.timeline.unscheduled') : '';
      const two = (n) => String(n).padStart(2, '0');
      return t('today_focus.timeline.datetime', { month: d.getMonth() + 1, day: d.getDate(), time: `${two(d.getHours())}:${two(d.getMinutes())}` });
    },

    renderList() {
      const all = M.rows(this._activeMetric, this._state, this.now());
      const page = M.pageOf(all, this._timelinePage, this._timelinePageSize);
      this._timelinePage = page.page;
      this._rows = page.rows;
      const list = $('tfList');
      if (!all.length) {
        const o = { title: t('today_focus.timeline.filter_empty'), subtitle: t('today_focus.timeline.empty_hint'), compact: true, illustration: 'todo' };
        if (window.ZEmpty) window.ZEmpty.render(list, o);
        else list.innerHTML = `<div class="tf-empty">${escHtml(o.title)}</div>`;
      } else {
        list.innerHTML = page.rows.map((r, i) => {
          const badge = r.badgeText !== undefined ? r.badgeText : t(r.badgeKey, r.badgeVars || {});
          const category = r.categoryKey ? `<span class="tf-row-cat">${escHtml(t(r.categoryKey))}</span>` : '';
          return `<button type="button" class="tf-row tf-row-${r.kind}${r.overdue ? ' overdue' : ''}" data-index="${i}">`
            + `${category}<span class="tf-row-title">${escHtml(r.title || t('common.empty_title'))}</span>`
            + `<span class="tf-row-time">${escHtml(this.timeText(r))}</span><span class="tf-badge">${escHtml(badge)}</span></button>`;
        }).join('');
      }
      $('tfHint').textContent = t('today_focus.timeline.filtered_hint', { count: all.length });
      const pager = $('tfPager');
      pager.hidden = page.pages <= 1;
      $('tfPageText').textContent = t('today_focus.timeline.page', { page: page.page + 1, total: page.pages });
      $('tfPrev').disabled = page.prevDisabled;
      $('tfNext').disabled = page.nextDisabled;
    },

    render() {
      try {
        this.renderCounters();
        this.renderList();
      } catch (e) { this.log('render failed:', errText(e)); }
    },

    selectMetric(kind) {
      this._activeMetric = kind;
      this._timelinePage = 0;
      this.render();
    },

    // ---- row clicks ---------------------------------------------------------------

    toast(key) {
      if (window.ZToast && typeof window.ZToast.error === 'function') window.ZToast.error(t(key));
    },

    async run(cmd, args, toastKey) {
      try {
        await invoke(cmd, args);
        return true;
      } catch (e) {
        this.log(`${cmd} failed:`, errText(e));
        if (toastKey) this.toast(toastKey);
        return false;
      }
    },

    async openRow(row) {
      const theme = this.currentTheme();
      const item = row.item || {};
      if (row.kind === 'todo' || (row.kind === 'received' && !item.team_id)) {
        await this.run('close_team_task_detail', {}, null);
        const json = Object.assign({}, item, { _open_source: 'dayView', _open_mode: 'detail', _detail_actions: true, _theme: theme });
        await this.run('show_edit_todo_popup', { todoId: String(item.id), todoJson: JSON.stringify(json), replaceExisting: true },
          'today_focus.toast.open_todo_failed');
      } else if (row.kind === 'received' || row.kind === 'dispatched') {
        await this.run('close_edit_todo_popups', {}, null);
        await this.run('open_team_task_detail', { teamId: String(item.team_id), taskId: String(item.id), theme }, 'today_focus.toast.open_task_failed');
      } else if (row.kind === 'habit') {
        await this.run('open_habit_workbench', { habitId: String(item.id), theme, directCheckin: !item.done }, 'today_focus.toast.open_habit_failed');
      } else if (row.kind === 'anniv') {
        storage.set('anniv_pending_action', JSON.stringify({ action: 'preview', id: item.id, ts: Date.now() }));
        await this.run('open_anniversary_window', {}, 'today_focus.toast.open_failed');
        emit('anniv-pending-action', { action: 'preview', id: item.id });
      }
    },

    wire() {
      $('tfCounters').addEventListener('click', (e) => {
        const b = e.target.closest('.tf-metric[data-kind]');
        if (b) this.selectMetric(b.dataset.kind);
      });
      $('tfList').addEventListener('click', (e) => {
        const b = e.target.closest('.tf-row[data-index]');
        const row = b && this._rows ? this._rows[Number(b.dataset.index)] : null;
        if (row) this.openRow(row);
      });
      $('tfPrev').addEventListener('click', () => { this._timelinePage -= 1; this.renderList(); });
      $('tfNext').addEventListener('click', () => { this._timelinePage += 1; this.renderList(); });
    },
  };

  window.Home = Home;
  onReady(() => { Home.init().catch((e) => Home.log('start failed:', errText(e))); });
})();
