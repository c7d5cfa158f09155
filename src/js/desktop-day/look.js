/* DesktopDay: the widget's look (opacity, background picture), the events of
 * other windows and the logout button. */
(() => {
  'use strict';
  const D = window.DesktopDay;
  const R = window.DayRules;
  const P = window.PageKit;
  const OPACITY_KEY = 'desktop_widget_opacity_v1';
  const WALLPAPER_KEY = 'desktop_widget_wallpaper_v1';
  const STRENGTH_VARS = [['bg', '--widget-bg-strength'], ['surface', '--widget-surface-strength'], ['card', '--widget-card-strength'],
    ['field', '--widget-field-strength'], ['popover', '--widget-popover-strength']];
  const EDIT_OPEN_DELAY_MS = 120;

  Object.assign(D, {
    _lastWidgetOpacitySeq: 0,
    _embeddedThemeSyncSeq: 0,
    _widgetOpacity: null,

    _bindLook() {
      this._widgetOpacity = R.clampOpacity(this.storageGet(OPACITY_KEY));
      this._applyWidgetOpacityVars(this._widgetOpacity);
      this._applyWallpaper(this.storageGet(WALLPAPER_KEY));
      const logout = this.$('logoutBtn');
      if (logout) logout.addEventListener('click', () => this.confirmLogout());
      const on = (name, fn) => P.listen(name, (e) => { try { fn(P.payloadOf(e)); } catch (err) { this.warn(name, 'failed:', this.errText(err)); } });
      on('widget-opacity-changed', (p) => this._onOpacityEvent(p));
      on('theme-changed', (p) => this._onThemeChanged(p));
      on('todo-edit-saved', (p) => {
        this.toast('success', this.t('day.look.saved'));
        if (p && p.id !== undefined) this._reminderCardOnTodoEvent('todo_updated', p);
        this.scheduleRefresh();
      });
      on('todo-detail-completed', () => { this.toast('success', this.t('day.look.completed')); this.scheduleRefresh(); });
      on('todo-detail-edit-requested', (p) => {
        const todo = p && p.todo;
        if (todo) setTimeout(() => this.openTodoFromDayView(todo, true), EDIT_OPEN_DELAY_MS);
      });
      on('anniversary-saved', (p) => {
        this.toast('success', this.t(p && p.isEdit ? 'day.look.saved' : 'day.look.added'));
        this._dropAnniversaries();
        this._scheduleAnnivCardSync();
      });
      on('today-focus-team-navigate', (p) => {
        this._teamNavigatePayload = p;
        this.switchTab('team');
        this.whenFrameReady('team', () => this.postToFrame('team', { type: 'today-focus-team-filter', payload: this._teamNavigatePayload }));
      });
      on('today-focus-anniversary-navigate', () => {
        this.switchTab('day');
        this.setViewMode('anniv');
      });
      on('anniv-popup-go', () => this.cmd('open_anniversary_window'));
      window.addEventListener('storage', (e) => this._onStorage(e));
    },

    // Sets the five strengths on the page and every frame; a value chosen here is stored while dark.
    _applyWidgetOpacityVars(value, { store = false, theme } = {}) {
      const th = theme || this._themeName();
      const v = R.clampOpacity(value);
      this._widgetOpacity = v;
      const s = R.opacityStrengths(th, v);
      const docs = [document];
      for (const name of this.HEAVY_FRAME_NAMES) {
        const f = this.frameOf(name);
        try { if (f && f.contentDocument) docs.push(f.contentDocument); } catch (_) { /* another origin */ }
      }
      for (const doc of docs) {
        try { for (const [k, css] of STRENGTH_VARS) doc.documentElement.style.setProperty(css, `${s[k]}%`); } catch (_) { /* gone */ }
      }
      if (store && th === 'dark') this.storageSet(OPACITY_KEY, String(v));
      this.sendOpacityToFrames(th);
    },

    sendOpacityToFrames(theme) {
      const th = theme || this._themeName();
      const seq = R.nextSyncSeq(this._embeddedThemeSyncSeq, this._lastWidgetOpacitySeq, Date.now());
      this._embeddedThemeSyncSeq = seq;
      const v = this._widgetOpacity === null ? R.clampOpacity(this.storageGet(OPACITY_KEY)) : this._widgetOpacity;
      for (const name of this.HEAVY_FRAME_NAMES) {
        this.postToFrame(name, { type: 'widget-theme-sync', __widgetOpacity: v, __widgetOpacitySeq: seq, __theme: th });
      }
    },

    _onOpacityEvent(payload) {
      const r = R.acceptOpacityEvent(payload, this._lastWidgetOpacitySeq);
      this._lastWidgetOpacitySeq = r.highest;
      if (r.apply) this._applyWidgetOpacityVars(r.value);
    },

    _onThemeChanged(payload) {
      const theme = typeof payload === 'string' && payload ? payload : this._themeName();
      this._applyWidgetOpacityVars(this._widgetOpacity, { theme });
      this.callIfPresent('AccountTab', 'redrawCharts');
    },

    _applyWallpaper(dataUrl) {
      const shell = this.$('widgetShell');
      const layer = this.$('wpLayer');
      if (!shell || !layer) return;
      const url = typeof dataUrl === 'string' && dataUrl.startsWith('data:image/') ? dataUrl : '';
      shell.classList.toggle('has-wp', !!url);
      layer.style.backgroundImage = url ? `url("${url.replace(/["\\\n\r]/g, '')}")` : '';
    },

    // Another window changed a stored look: apply it, never store it again.
    _onStorage(e) {
      if (!e) return;
      if (e.key === OPACITY_KEY) this._applyWidgetOpacityVars(e.newValue);
      else if (e.key === WALLPAPER_KEY) this._applyWallpaper(e.newValue);
      else if (e.key === 'theme') this._onThemeChanged(e.newValue);
    },

    async confirmLogout() {
      await this.cmd('activate_desktop_day_for_input');
      try {
        const Z = window.ZDialog;
        const yes = Z && Z.confirm ? await Z.confirm({ title: this.t('logout.title'), message: this.t('logout.message'),
          confirmText: this.t('logout.confirm'), cancelText: this.t('logout.cancel'), danger: true }) : false;
        if (yes) {
          try { if (window.API) window.API.clearToken(); } catch (e) { this.warn('clearing the session failed:', this.errText(e)); }
          await this.cmd('on_logout');
        }
      } finally {
        await this.cmd('deactivate_desktop_day');
      }
    },
  });
})();
