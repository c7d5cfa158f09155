/* DesktopMonth: the month widget's page. This part holds the state, the
 * start-up order, the session, the stored preferences, loading the month
 * and the day marks, the socket, visibility and the day rollover. The grid,
 * the input and the forms and menus are added by the files after it. */
(() => {
  'use strict';

  const { invoke, listen, payloadOf, storage } = window.PageKit;
  const G = window.MonthGrid;
  const TAG = '[desktop-month]';
  const SESSION_RETRY_MS = 300;
  const REFRESH_MS = 250;
  const RECONNECT_MS = 3000;
  const ROLLOVER_MS = 60000;
  const KEYS = {
    embedded: 'desktop_month_embedded_v2',
    mode: 'desktop_month_display_mode_v1',
    readability: 'desktop_month_readability_v1',
    lunar: 'desktop_month_show_lunar_v1',
    opacity: 'desktop_widget_opacity_v1',
  };
  const REFRESH_EVENTS = new Set(['todo_created', 'todo_updated', 'task.assigned', 'task.cancelled', 'task.modified_by_owner',
    'task.accepted', 'task.rejected', 'task.completed_by_assignee']);

  const errText = (e) => String(window.PageKit.errorText(e) || e).slice(0, 200);

  const DesktopMonth = {
    KEYS,
    monthAnchor: G.firstOfMonth(new Date()),
    selectedDate: G.ymd(new Date()),
    monthTodosByDate: {},
    dayMarksByDate: {},
    embedded: false,
    displayMode: 'normal',
    readability: 'standard',
    lunarEnabled: true,
    layoutAdjusting: false,
    teams: [],
    membersByUid: new Map(),
    myUserId: '',
    ws: null,
    _loading: false,
    _loadAgain: false,
    _refreshTimer: null,
    _rolloverTimer: null,
    _today: G.ymd(new Date()),
    _visible: true,
    now: () => new Date(),

    t(key, vars) { return window.I18n.t(key, vars); },
    warn(...args) { console.warn(TAG, ...args); },

    // A command's outcome; a failure is logged with the page's tag and never thrown.
    async cmd(name, args) {
      try {
        return { ok: true, value: await invoke(name, args) };
      } catch (e) {
        this.warn(`${name} failed:`, errText(e));
        return { ok: false, error: errText(e) };
      }
    },

    toast(kind, key, vars) {
      const z = window.ZToast;
      if (z && typeof z[kind] === 'function') z[kind](this.t(key, vars));
    },

    theme() {
      if (window.Theme && typeof window.Theme.get === 'function') return window.Theme.get();
      return storage.get('theme') || '';
    },

    // ---- start ----------------------------------------------------------------------

    async init() {
      this.readability = ['light', 'standard', 'strong'].includes(storage.get(KEYS.readability)) ? storage.get(KEYS.readability) : 'standard';
      this.lunarEnabled = storage.get(KEYS.lunar) !== '0';
      this.setEmbedded(storage.get(KEYS.embedded) === '1', { store: false, initial: true });
      this.displayMode = G.storedMode(storage.get(KEYS.mode));
      if (!this.embedded) this.enterLayoutAdjusting();
      this.applyOpacity();
      this.renderMonth();
      if (!(await this.loadSession())) {
        await new Promise((r) => setTimeout(r, SESSION_RETRY_MS));
        if (!(await this.loadSession())) {
          await this.cmd('open_login');
          await this.cmd('close_desktop_day_view');
          await this.cmd('close_desktop_month_view', { userInitiated: false });
          return;
        }
      }
      const u = this.userInfo();
      this.myUserId = u.user_id !== undefined && u.user_id !== null ? String(u.user_id) : u.id !== undefined && u.id !== null ? String(u.id) : '';
      this.bindUi();
      this.connectWS();
      this.listenNative();
      this.applyPromoteState();
      await this.refreshMonth();
      this.loadTeams().then(() => this.refreshMonth());
      if (this.lunarEnabled) this.loadLunar();
      this.startRollover();
    },

    userInfo() {
      try { return JSON.parse(storage.get('user_info') || 'null') || {}; } catch (_) { return {}; }
    },

    async loadSession() {
      const API = window.API;
      const r = await this.cmd('get_credentials');
      const c = Array.isArray(r.value) ? r.value : [];
      if (typeof c[0] === 'string' && c[0]) { API.token = c[0]; storage.set('token', c[0]); }
      if (typeof c[1] === 'string' && c[1]) {
        API.baseURL = typeof API.normalizeLocalhost === 'function' ? API.normalizeLocalhost(c[1]) : c[1];
        storage.set('server_url', API.baseURL);
      }
      if (!storage.get('user_info')) {
        const info = await this.cmd('get_user_info_cached');
        if (info.ok && info.value) storage.set('user_info', typeof info.value === 'string' ? info.value : JSON.stringify(info.value));
      }
      return typeof c[0] === 'string' && c[0] !== '';
    },

    applyOpacity() {
      const v = Number(storage.get(KEYS.opacity));
      if (Number.isFinite(v) && v > 0 && v <= 1) document.documentElement.style.setProperty('--widget-opacity', String(v));
    },

    async applyPromoteState() {
      const r = await this.cmd('get_widget_promote_state', { view: 'desktop-month' });
      const on = r.ok && Array.isArray(r.value) && r.value[0] === true && !this.embedded;
      document.body.classList.toggle('promoted', on);
      document.body.classList.toggle('promoted-solid', on);
    },

    loadLunar() {
      if (window.Solar) { this.renderMonth(); return; }
      const s = document.createElement('script');
      s.src = 'lib/lunar.js';
      // The library sets a global I18n of its own: keep the page's.
      const texts = window.I18n;
      s.onload = () => { window.I18n = texts; this.renderMonth(); };
      document.head.appendChild(s);
    },

    startRollover() {
      clearInterval(this._rolloverTimer);
      this._rolloverTimer = setInterval(() => this.checkRollover(), ROLLOVER_MS);
    },

    checkRollover() {
      const today = G.ymd(this.now());
      if (today === this._today) return;
      const old = G.parseYmd(this._today);
      this._today = today;
      const now = G.parseYmd(today);
      const shown = this.monthAnchor;
      if (old && shown.getFullYear() === old.getFullYear() && shown.getMonth() === old.getMonth()
        && (now.getMonth() !== old.getMonth() || now.getFullYear() !== old.getFullYear())) {
        this.monthAnchor = G.firstOfMonth(now);
        this.refreshMonth();
      }
      this.renderMonth();
    },

    // ---- loading --------------------------------------------------------------------

    scheduleRefresh() {
      clearTimeout(this._refreshTimer);
      this._refreshTimer = setTimeout(() => { this._refreshTimer = null; this.refreshMonth(); }, REFRESH_MS);
    },

    rangeKey() {
      const s = G.span(this.monthAnchor);
      return { start: G.ymd(s.start), end: G.ymd(s.end), key: `range:${G.ymd(s.start)}:${G.ymd(s.end)}` };
    },

    // One load at a time; a load asked for meanwhile runs once more after it.
    async refreshMonth() {
      if (this._loading) { this._loadAgain = true; return; }
      this._loading = true;
      try {
        const { start, end, key } = this.rangeKey();
        const cache = window.CacheStore;
        const cached = cache ? await cache.get('todos_by_date', key) : null;
        if (cached && Array.isArray(cached.items) && cached.items.length) {
          this.monthTodosByDate = G.bucket(cached.items);
          this.renderMonth();
        }
        await this.loadDayMarks(start, end);
        try {
          const got = await window.API.getTodosInRange(start, end);
          const items = Array.isArray(got) ? got : got && Array.isArray(got.items) ? got.items : [];
          this.monthTodosByDate = G.bucket(items);
          if (cache) cache.put('todos_by_date', key, { items, cached_at: Date.now() });
        } catch (e) {
          // A network blip keeps what is on screen: an empty month would look as if every to-do were gone.
          this.warn('month fetch failed; keeping the items shown:', errText(e));
        }
        this.renderMonth();
      } finally {
        this._loading = false;
        if (this._loadAgain) { this._loadAgain = false; this.refreshMonth(); }
      }
    },

    // A mark pushed while the list is on its way is newer than the list: it wins.
    async loadDayMarks(start, end) {
      const pushed = {};
      this._marksPushed = pushed;
      try {
        const got = await window.API.listDayMarks(start, end);
        const list = Array.isArray(got) ? got : got && Array.isArray(got.items) ? got.items : [];
        const marks = {};
        for (const m of list) if (m && typeof m.date === 'string') marks[m.date.slice(0, 10)] = { color: m.color, label: m.label || '' };
        for (const [date, mark] of Object.entries(pushed)) {
          if (mark) marks[date] = mark; else delete marks[date];
        }
        this.dayMarksByDate = marks;
      } catch (e) { this.warn('day marks failed:', errText(e)); } finally {
        if (this._marksPushed === pushed) this._marksPushed = null;
      }
    },

    async loadTeams() {
      try {
        const got = await window.API.listTeams();
        this.teams = Array.isArray(got) ? got : got && Array.isArray(got.items) ? got.items : [];
        for (const team of this.teams) {
          const members = await window.API.listTeamMembers(team.id).catch(() => []);
          for (const m of Array.isArray(members) ? members : (members && members.items) || []) {
            if (m && m.user_id !== undefined) this.membersByUid.set(String(m.user_id), m);
          }
        }
      } catch (e) { this.warn('teams failed:', errText(e)); }
    },

    findTodo(id) {
      for (const list of Object.values(this.monthTodosByDate)) {
        const hit = list.find((t) => String(t.id) === String(id));
        if (hit) return hit;
      }
      return null;
    },

    removeTodo(id) {
      for (const k of Object.keys(this.monthTodosByDate)) this.monthTodosByDate[k] = this.monthTodosByDate[k].filter((t) => String(t.id) !== String(id));
    },

    updateTodo(todo) {
      if (!todo || todo.id === undefined) return;
      this.removeTodo(todo.id);
      const merged = G.bucket([todo]);
      for (const [k, v] of Object.entries(merged)) {
        this.monthTodosByDate[k] = (this.monthTodosByDate[k] || []).concat(v).sort(G.dayOrder);
      }
    },

    // ---- socket ---------------------------------------------------------------------

    // The service socket, opened again 3 s after a close the page did not make.
    _socket: null,

    _socketClient() {
      if (!this._socket) {
        this._socket = window.PageSocket.client({
          label: 'desktop-month',
          single: true,
          reconnectMs: RECONNECT_MS,
          warn: (...args) => this.warn(...args),
          onSocket: (ws) => { this.ws = ws; },
          onFrame: (msg) => this.onSocketEvent(msg.event, msg.data || {}),
        });
      }
      return this._socket;
    },

    connectWS() { this._socketClient().connect(); },

    closeWS() { this._socketClient().close(); },

    onSocketEvent(event, d) {
      if (event === 'todo_deleted') { this.removeTodo(d.id); this.renderMonth(); return; }
      if (event === 'todo_completed') { this.updateTodo(Object.assign({}, this.findTodo(d.id) || {}, d)); this.renderMonth(); return; }
      if (REFRESH_EVENTS.has(event)) { this.scheduleRefresh(); return; }
      if (event === 'day_mark_updated' && typeof d.date === 'string') {
        const mark = { color: d.color, label: d.label || '' };
        this.dayMarksByDate[d.date.slice(0, 10)] = mark;
        if (this._marksPushed) this._marksPushed[d.date.slice(0, 10)] = mark;
        this.renderMonth();
      } else if (event === 'day_mark_deleted' && typeof d.date === 'string') {
        delete this.dayMarksByDate[d.date.slice(0, 10)];
        if (this._marksPushed) this._marksPushed[d.date.slice(0, 10)] = null;
        this.renderMonth();
      }
    },

    // ---- native events ------------------------------------------------------------

    listenNative() {
      const on = (name, fn) => listen(name, (e) => { try { fn(payloadOf(e)); } catch (err) { this.warn(`${name} handler failed:`, errText(err)); } })
        .catch(() => {});
      on('desktop-month-visibility', (v) => this.setVisible(v !== false));
      on('desktop-day-date-changed', (d) => {
        const day = G.parseYmd(d);
        if (!day) return;
        this.selectedDate = d;
        if (day.getMonth() !== this.monthAnchor.getMonth() || day.getFullYear() !== this.monthAnchor.getFullYear()) {
          this.monthAnchor = G.firstOfMonth(day);
          this.refreshMonth();
        }
        this.renderMonth();
      });
      on('desktop-widget-promoted', () => this.applyPromoteState());
      on('desktop-widget-demoted', () => this.applyPromoteState());
      on('theme-changed', (id) => { if (window.Theme && typeof id === 'string') window.Theme.apply(id); });
      on('widget-opacity-changed', () => this.applyOpacity());
      on('lang-changed', () => this.renderMonth());
      on('toggle-privacy-mask', () => document.body.classList.toggle('privacy-masked'));
      on('todo-edit-saved', () => { this.toast('success', 'toast.saved'); this.refreshMonth(); });
      on('todo-detail-completed', (todo) => { this.toast('success', 'toast.todo_completed'); this.updateTodo(todo); this.renderMonth(); });
      on('desktop-month-context-menu-outside-click', () => this.closeMenus());
      window.addEventListener('i18n:changed', () => this.renderMonth());
    },

    setVisible(on) {
      this._visible = on;
      document.body.style.visibility = on ? '' : 'hidden';
      if (!on) {
        this.closeWS();
        clearInterval(this._rolloverTimer);
        this._rolloverTimer = null;
        this.cancelPendingClick();
        this.cancelDrag();
        this.cancelResize();
        this.closeMenus();
        return;
      }
      this.connectWS();
      this.startRollover();
      this.refreshMonth();
      if (!this.embedded) this.enterLayoutAdjusting();
    },
  };

  window.DesktopMonth = DesktopMonth;
})();
