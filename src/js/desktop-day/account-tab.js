/* AccountTab: the day widget's "me" tab (profile, deletion banner, week and
 * footprint, quotas, habit line, version, rows), the foot's account name and
 * the rail's team dot and habit badge. Reads only; stores nothing of its own.
 * init(page) takes the day page: its toast and D.habitPanel. */
(() => {
  'use strict';
  const TAG = '[AccountTab]';
  const A = window.AccountRules;
  const BANNER_MS = 60000;
  const USER_FIELDS = ['user_id', 'username', 'nickname', 'is_admin', 'email', 'phone', 'avatar_url'];
  const DEFAULT_AVATAR = 'assets/default-avatar.svg';
  const ROWS = [
    ['profile', 'me.row.profile'], ['change-password', 'me.row.password'], ['devices', 'me.row.devices'], ['quota', 'me.row.quota'],
    ['habit', 'me.row.habit'], ['anniversary', 'me.row.anniversary'],
    ['open-settings', 'me.row.settings', true], ['open-feedback', 'me.row.feedback', true], ['open-about', 'me.row.about', true],
  ];
  const SECTIONS = { profile: 'profile', 'change-password': 'security', devices: 'devices', quota: 'quota' };

  const t = (key, vars) => window.I18n.t(key, vars);
  // A service field as text; an object or a list where a text belongs is missing.
  const s = (v) => (v === undefined || v === null || typeof v === 'object' ? '' : String(v));
  const errText = (e) => String(window.PageKit.errorText(e) || e || '').slice(0, 200);
  const $ = (id) => document.getElementById(id);
  const el = (tag, cls, text) => {
    const n = document.createElement(tag);
    if (cls) n.className = cls;
    if (text !== undefined) n.textContent = text;
    return n;
  };
  const readUser = () => { try { return JSON.parse(window.localStorage.getItem('user_info') || 'null') || {}; } catch (_) { return {}; } };
  const writeUser = (u) => {
    try { window.API.setUserInfo(u); } catch (_) { /* storage full */ }
  };
  const theme = () => { try { return window.Theme.get() || 'dark'; } catch (_) { return 'dark'; } };
  const invoke = (cmd, args) => window.PageKit.invoke(cmd, args).catch((e) => { console.warn(TAG, cmd, 'failed:', errText(e)); return undefined; });

  // The page, handed in by init.
  let day = null;

  const AccountTab = {
    _dashboard: null,
    _view: 'week',
    _bannerTimer: null,

    init(page) {
      day = page;
      if (this._root) return;
      this._root = $('meScroll');
      if (!this._root) return;
      this._build();
      const foot = $('footAccount');
      if (foot) foot.addEventListener('click', () => this.handleMeAction('change-password'));
      window.UnreadStore.events.addEventListener('change', () => this.refreshTeamDot());
      this.refreshTeamDot();
      this.refreshFooter();
      this.ensureUserInfo(false);
      this.refreshHabitBadge();
      this._loadVersion();
      window.addEventListener('i18n:changed', () => {
        this._build(); this.renderProfile(); this.renderBanner(); this._drawDashboard(); this._drawFooter(readUser());
      });
    },

    // One refresh at a time, shared by its callers; a token in the answer replaces the held one.
    _refreshCall() {
      const api = window.API;
      if (!api || !api.token) return Promise.resolve(null);
      if (this._refreshing) return this._refreshing;
      this._refreshing = (async () => {
        try {
          const r = await api.request('POST', '/api/auth/refresh', {});
          if (r && typeof r.token === 'string' && r.token && r.token !== api.token) await api.setToken(r.token);
          return r;
        } catch (e) {
          console.warn(TAG, 'refresh failed:', errText(e));
          return null;
        } finally {
          this._refreshing = null;
        }
      })();
      return this._refreshing;
    },

    // The account fields from the service, unless the stored ones already name the user.
    async ensureUserInfo(force) {
      const u = readUser();
      if (!force && (s(u.email) || s(u.username))) return u;
      const r = await this._refreshCall();
      if (!r || !(s(r.username) || s(r.email))) return u;
      const next = {};
      for (const k of USER_FIELDS) next[k] = null;
      next.deactivated_at = null;
      next.deactivate_finalize_at = null;
      Object.assign(next, A.userFields(r, [...USER_FIELDS, 'deactivated_at', 'deactivate_finalize_at']));
      writeUser(next);
      return next;
    },

    // The footer's name and its tooltip, in the current language.
    _drawFooter(u) {
      const foot = $('footAccount');
      if (!foot) return;
      const name = A.footName(u, t);
      foot.textContent = name;
      foot.title = t('me.foot_tip', { name });
    },

    async refreshFooter() {
      const show = (u) => this._drawFooter(u);
      const stored = readUser();
      show(stored);
      const r = await this._refreshCall();
      if (!r) return;
      const u = Object.assign(readUser(), A.userFields(r, ['user_id', 'username', 'nickname', 'is_admin', 'email']));
      writeUser(u);
      show(u);
    },

    async refill() {
      this.renderProfile();
      this.renderBanner();
      await this.ensureUserInfo(false);
      this.renderProfile();
      this.renderBanner();
      this._loadDashboard();
      this._loadHabits();
      this._loadVersion();
    },

    _build() {
      const r = this._root;
      r.textContent = '';
      const card = el('section', 'me-card me-profile');
      const avatar = el('div', 'me-avatar');
      avatar.id = 'meAvatar';
      const names = el('div', 'me-names');
      names.append(Object.assign(el('div', 'me-name'), { id: 'meName' }), Object.assign(el('div', 'me-handle'), { id: 'meHandle' }),
        Object.assign(el('div', 'me-companion'), { id: 'meCompanion' }));
      card.append(avatar, names);
      card.addEventListener('click', () => this.handleMeAction('profile'));
      const banner = el('section', 'me-banner');
      banner.id = 'meBanner';
      banner.hidden = true;
      const stats = el('section', 'me-card me-stats');
      stats.id = 'meStats';
      const quotas = el('section', 'me-card me-quotas');
      quotas.id = 'meQuotas';
      const habit = el('section', 'me-card me-habit');
      habit.id = 'meHabit';
      const rows = el('section', 'me-rows');
      for (const [action, key, pressable] of ROWS) {
        const row = el('div', 'me-row');
        row.setAttribute('role', 'button');
        row.tabIndex = 0;
        row.setAttribute('data-me-action', action);
        if (pressable) row.setAttribute('data-pressable', '');
        row.append(el('span', 'me-row-label', t(key)));
        if (action === 'habit') { const b = el('span', 'me-badge'); b.id = 'meHabitBadge'; b.hidden = true; row.append(b); }
        if (action === 'open-about') {
          const v = el('span', 'me-version'); v.id = 'meVersion';
          const dot = el('span', 'me-update-dot'); dot.id = 'meUpdateDot'; dot.hidden = true;
          row.append(v, dot);
        }
        const go = () => {
          if (pressable) for (const x of rows.querySelectorAll('[data-pressable]')) x.classList.toggle('pressed', x === row);
          this.handleMeAction(action);
        };
        row.addEventListener('click', go);
        row.addEventListener('keydown', (e) => { if (e.key === 'Enter' || e.key === ' ') { e.preventDefault(); go(); } });
        rows.appendChild(row);
      }
      r.append(card, banner, stats, quotas, habit, rows);
    },

    renderProfile() {
      if (!this._root) return;
      const u = readUser();
      const n = A.profileNames(u, t);
      $('meName').textContent = n.name;
      $('meHandle').textContent = n.handle;
      const days = this._dashboard && this._dashboard.lifetime ? Number(this._dashboard.lifetime.companion_days) : 0;
      $('meCompanion').textContent = days ? t('me.companion', { days }) : '';
      const box = $('meAvatar');
      box.textContent = '';
      const letter = () => { box.textContent = A.initialOf(n.name === t('me.account') ? '' : n.name); };
      const img = el('img', 'me-avatar-img');
      img.alt = '';
      let fellBack = false;
      img.addEventListener('error', () => {
        if (!fellBack && img.getAttribute('src') !== DEFAULT_AVATAR) { fellBack = true; img.src = DEFAULT_AVATAR; return; }
        img.remove();
        letter();
      });
      img.src = s(u.avatar_url) || DEFAULT_AVATAR;
      box.appendChild(img);
    },

    renderBanner() {
      const b = $('meBanner');
      if (!b) return;
      clearTimeout(this._bannerTimer);
      const text = A.bannerText(readUser().deactivate_finalize_at, Date.now(), t);
      b.hidden = text === null;
      b.textContent = '';
      if (text === null) return;
      const cancel = el('button', 'me-banner-cancel', t('me.banner.cancel'));
      cancel.type = 'button';
      cancel.addEventListener('click', () => this._cancelDeletion());
      b.append(el('span', 'me-banner-text', text), cancel);
      this._bannerTimer = setTimeout(() => this.renderBanner(), BANNER_MS);
    },

    async _cancelDeletion() {
      const yes = await window.ZDialog.confirm({ title: t('me.cancel_del.title'), message: t('me.cancel_del.message'),
        confirmText: t('me.cancel_del.confirm'), cancelText: t('me.cancel_del.keep') });
      if (!yes) return;
      try {
        await window.API.cancelMyDeactivation();
        const u = readUser();
        u.deactivated_at = null;
        u.deactivate_finalize_at = null;
        writeUser(u);
        this.renderBanner();
        day.toast('success', t('me.cancel_del.done'));
      } catch (e) {
        day.toast('error', errText(e) || t('me.cancel_del.failed'));
      }
    },

    async _loadDashboard() {
      const api = window.API;
      if (!api || !api.token) return;
      try { this._dashboard = await api.request('GET', '/api/me/dashboard'); } catch (e) { console.warn(TAG, 'dashboard failed:', errText(e)); return; }
      this.renderProfile();
      this._drawDashboard();
    },

    _drawDashboard() {
      const d = this._dashboard;
      const stats = $('meStats');
      if (!d || !stats) return;
      stats.textContent = '';
      const sw = el('button', 'me-switch', t(this._view === 'week' ? 'me.view.footprint' : 'me.view.week'));
      sw.type = 'button';
      sw.addEventListener('click', () => { this._view = this._view === 'week' ? 'footprint' : 'week'; this._drawDashboard(); });
      stats.appendChild(sw);
      if (this._view === 'week') this._drawWeek(stats, d.week || {});
      else this._drawFootprint(stats, d.lifetime || {});
      const q = A.quotas(d.quota);
      const qs = $('meQuotas');
      qs.textContent = '';
      for (const [key, label] of [['devices', 'me.quota.devices'], ['notes', 'me.quota.notes'], ['ai', 'me.quota.ai']]) {
        const row = el('div', 'me-quota');
        const bar = el('div', 'me-bar');
        const fill = el('div', `me-fill${q[key].danger ? ' danger' : ''}`);
        fill.style.width = `${q[key].percent}%`;
        bar.appendChild(fill);
        const head = el('div', 'me-quota-head');
        head.append(el('span', '', t(label)), el('span', 'me-quota-text', q[key].text));
        row.append(head, bar);
        qs.appendChild(row);
      }
    },

    _drawWeek(box, w) {
      const daily = Array.isArray(w.daily_todos) ? w.daily_todos.slice(0, 7).map((n) => Number(n) || 0) : [];
      const total = w.todos_done !== undefined && w.todos_done !== null ? Number(w.todos_done) || 0 : daily.reduce((a, b) => a + b, 0);
      box.append(el('div', 'me-range', [s(w.range_start), s(w.range_end)].filter(Boolean).join(' - ')));
      const nums = el('div', 'me-nums');
      for (const [v, key] of [[w.todos_done, 'me.week.done'], [w.habit_days, 'me.week.habit_days'], [w.notes_created, 'me.week.notes']]) {
        const n = el('div', 'me-num');
        n.append(el('b', '', String(Number(v) || 0)), el('span', '', t(key)));
        nums.appendChild(n);
      }
      box.append(nums, el('div', 'me-chart-head', t('me.week.total', { n: total })));
      const canvas = el('canvas', 'me-chart');
      canvas.id = 'meChart';
      box.appendChild(canvas);
      const axis = el('div', 'me-axis');
      const today = A.weekdayIndex(new Date());
      t('me.week.axis').split(',').forEach((name, i) => axis.appendChild(el('span', i === today ? 'today' : '', name)));
      box.appendChild(axis);
      const marks = Array.isArray(w.habit_marks) ? w.habit_marks : [];
      const dots = el('div', 'me-dots');
      for (let i = 0; i < 7; i++) dots.appendChild(el('span', `me-dot${Number(marks[i]) > 0 ? ' on' : ''}`));
      dots.appendChild(el('span', 'me-dots-text', t('me.week.habit_share', { n: marks.filter((m) => Number(m) > 0).length })));
      box.appendChild(dots);
      this._daily = daily;
      this.redrawCharts();
    },

    // The week's line: 56 px tall at the device pixel ratio, 4 px sides, 10 px top, 6 px bottom.
    redrawCharts() {
      const c = $('meChart');
      const daily = this._daily || [];
      if (!c || !c.getContext) return;
      let ctx = null;
      try { ctx = c.getContext('2d'); } catch (_) { ctx = null; }
      if (!ctx) return;
      const ratio = window.devicePixelRatio || 1;
      const w = c.clientWidth || 240;
      const h = 56;
      c.width = Math.round(w * ratio);
      c.height = Math.round(h * ratio);
      c.style.height = `${h}px`;
      ctx.setTransform(ratio, 0, 0, ratio, 0, 0);
      ctx.clearRect(0, 0, w, h);
      const top = Math.max(1, ...daily);
      const x = (i) => 4 + (i * (w - 8)) / 6;
      const y = (v) => 10 + (1 - v / top) * (h - 16);
      const accent = getComputedStyle(document.documentElement).getPropertyValue('--accent').trim() || '#d0ad8e';
      const grad = ctx.createLinearGradient(0, 10, 0, h - 6);
      grad.addColorStop(0, `${accent}55`);
      grad.addColorStop(1, `${accent}00`);
      ctx.beginPath();
      for (let i = 0; i < 7; i++) { const v = daily[i] || 0; if (i === 0) ctx.moveTo(x(i), y(v)); else ctx.lineTo(x(i), y(v)); }
      ctx.strokeStyle = accent;
      ctx.lineWidth = 2;
      ctx.stroke();
      ctx.lineTo(x(6), h - 6);
      ctx.lineTo(x(0), h - 6);
      ctx.closePath();
      ctx.fillStyle = grad;
      ctx.fill();
      const ti = A.weekdayIndex(new Date());
      ctx.beginPath();
      ctx.arc(x(ti), y(daily[ti] || 0), 3, 0, Math.PI * 2);
      ctx.fillStyle = '#fff';
      ctx.fill();
      ctx.stroke();
    },

    _drawFootprint(box, l) {
      const dash = (v) => (v === undefined || v === null ? '-' : String(v));
      const nums = el('div', 'me-nums');
      for (const [v, key] of [[l.companion_days, 'me.life.days'], [l.todos_done, 'me.life.done'], [l.current_streak, 'me.life.streak']]) {
        const n = el('div', 'me-num');
        n.append(el('b', '', dash(v)), el('span', '', t(key)));
        nums.appendChild(n);
      }
      box.appendChild(nums);
      for (const [v, key] of [[l.todos_done, 'me.milestone.done'], [l.companion_days, 'me.milestone.days']]) {
        const m = A.milestone(v);
        const row = el('div', 'me-milestone');
        const bar = el('div', 'me-bar');
        const fill = el('div', 'me-fill');
        fill.style.width = `${m.percent}%`;
        bar.appendChild(fill);
        const head = el('div', 'me-quota-head');
        head.append(el('span', '', t(key, { target: m.target, n: m.missing })), el('span', '', `${m.percent}%`));
        row.append(head, bar);
        box.appendChild(row);
      }
      const list = A.badges(l);
      box.appendChild(el('div', 'me-badge-count', t('me.badges.count', { n: list.filter((b) => b.lit).length, total: list.length })));
      const grid = el('div', 'me-badges');
      for (const b of list) {
        const cell = el('div', `me-badge-cell${b.lit ? ' lit' : ' locked'}`);
        cell.append(el('span', 'me-badge-icon', b.lit ? b.icon : '🔒'), el('span', 'me-badge-name', t(b.key)));
        if (!b.lit) cell.append(el('span', 'me-badge-progress', b.progress));
        grid.appendChild(cell);
      }
      box.appendChild(grid);
      const m = A.milestone(l.todos_done);
      box.appendChild(el('div', 'me-tip', t('me.badges.tip', { n: m.missing, target: m.target })));
    },

    async _listHabits() {
      const api = window.API;
      if (!api || !api.token || typeof api.listHabits !== 'function') return null;
      const r = await api.listHabits();
      return Array.isArray(r) ? r : (r && Array.isArray(r.items) ? r.items : []);
    },

    async _loadHabits() {
      let list;
      try { list = await this._listHabits(); } catch (e) { console.warn(TAG, 'habits failed:', errText(e)); return; }
      if (list === null) return;
      this._showHabitBadge(list);
      const box = $('meHabit');
      if (!box) return;
      const line = A.habitLine(list, t);
      box.textContent = '';
      box.append(el('span', 'me-habit-text', line.text));
      if (line.button) {
        const b = el('button', 'me-habit-start', t('me.habit.begin'));
        b.type = 'button';
        b.addEventListener('click', () => this.handleMeAction('habit'));
        box.append(b);
      }
    },

    _showHabitBadge(list) {
      const n = A.habitBadge(list, new Date());
      const b = $('meHabitBadge');
      if (!b) return;
      b.hidden = n === 0;
      b.textContent = n > 99 ? '99+' : String(n);
    },

    async refreshHabitBadge() {
      try { const list = await this._listHabits(); if (list) this._showHabitBadge(list); } catch (e) { console.warn(TAG, 'habit badge failed:', errText(e)); }
    },

    refreshTeamDot() {
      const U = window.UnreadStore;
      const dot = $('teamRailDot');
      if (!dot) return;
      let total = 0;
      try { total = Number(U.totalCount()) || 0; } catch (_) { total = 0; }
      dot.hidden = !(U._hasUnseen || total > 0);
    },

    async _loadVersion() {
      const v = await invoke('get_app_version');
      const version = Array.isArray(v) ? s(v[0]) : s(v);
      const label = $('meVersion');
      if (!version || !label) return;
      label.textContent = `v${version}`;
      const U = window.QuonUpdateState;
      const dot = $('meUpdateDot');
      if (!dot) return;
      const info = U.readForCurrent(version);
      dot.hidden = !info;
      dot.title = info ? t('me.update_tip', { version: `v${info.version}` }) : '';
    },

    handleMeAction(action) {
      const th = theme();
      if (SECTIONS[action]) return invoke('open_settings_window', { section: SECTIONS[action], theme: th });
      if (action === 'open-settings') return invoke('open_settings_window', { theme: th });
      if (action.startsWith('cfg:')) return invoke('open_settings_window', { section: action.slice(4), theme: th });
      if (action === 'open-about') return invoke('open_about_window', { theme: th });
      if (action === 'open-feedback') return invoke('open_feedback_window', { theme: th });
      if (action === 'anniversary') return invoke('open_anniversary_window');
      if (action === 'habit') {
        const H = day.habitPanel;
        try { H.init(); H.open(); } catch (e) { console.warn(TAG, 'habit panel failed:', errText(e)); }
      }
      return undefined;
    },
  };

  window.AccountTab = AccountTab;
})();
