/* DayLook: the widget's look (opacity, background picture), the events of
 * other windows and the logout button. make(D) takes the page's helpers ($, cmd,
 * t, toast, warn, errText, storage, callIfPresent), its frames
 * (HEAVY_FRAME_NAMES, frameOf, whenFrameReady, postToFrame), its theme
 * (_themeName) and what other windows' events reach: refresh, tabs and views,
 * the anniversaries and D.deskCards for the desktop cards. */
(() => {
  'use strict';
  const R = window.DayRules;
  const P = window.PageKit;
  const OPACITY_KEY = 'desktop_widget_opacity_v1';
  const WALLPAPER_KEY = 'desktop_widget_wallpaper_v1';
  const STRENGTH_VARS = [['bg', '--widget-bg-strength'], ['surface', '--widget-surface-strength'], ['card', '--widget-card-strength'],
    ['field', '--widget-field-strength'], ['popover', '--widget-popover-strength']];
  const EDIT_OPEN_DELAY_MS = 120;

  const make = (D) => {
    const self = {
      _lastWidgetOpacitySeq: 0,
      _embeddedThemeSyncSeq: 0,
      _widgetOpacity: null,

      _bindLook() {
        self._widgetOpacity = R.clampOpacity(D.storageGet(OPACITY_KEY));
        self._applyWidgetOpacityVars(self._widgetOpacity);
        self._applyWallpaper(D.storageGet(WALLPAPER_KEY));
        const logout = D.$('logoutBtn');
        if (logout) logout.addEventListener('click', () => self.confirmLogout());
        const on = (name, fn) => P.listen(name, (e) => { try { fn(P.payloadOf(e)); } catch (err) { D.warn(name, 'failed:', D.errText(err)); } });
        on('widget-opacity-changed', (p) => self._onOpacityEvent(p));
        on('theme-changed', (p) => self._onThemeChanged(p));
        on('todo-edit-saved', (p) => {
          D.toast('success', D.t('day.look.saved'));
          if (p && p.id !== undefined) D.deskCards._reminderCardOnTodoEvent('todo_updated', p);
          D.timeline.scheduleRefresh();
        });
        on('todo-detail-completed', () => { D.toast('success', D.t('day.look.completed')); D.timeline.scheduleRefresh(); });
        on('todo-detail-edit-requested', (p) => {
          const todo = p && p.todo;
          if (todo) setTimeout(() => D.timelineInput.openTodoFromDayView(todo, true), EDIT_OPEN_DELAY_MS);
        });
        on('anniversary-saved', (p) => {
          D.toast('success', D.t(p && p.isEdit ? 'day.look.saved' : 'day.look.added'));
          D.views._dropAnniversaries();
          D.deskCards._scheduleAnnivCardSync();
        });
        on('today-focus-team-navigate', (p) => {
          D._teamNavigatePayload = p;
          D.tabs.switchTab('team');
          D.tabs.whenFrameReady('team', () => D.tabs.postToFrame('team', { type: 'today-focus-team-filter', payload: D._teamNavigatePayload }));
        });
        on('today-focus-anniversary-navigate', () => {
          D.tabs.switchTab('day');
          D.views.setViewMode('anniv');
        });
        on('anniv-popup-go', () => D.cmd('open_anniversary_window'));
        window.addEventListener('storage', (e) => self._onStorage(e));
      },

      // Sets the five strengths on the page and every frame; a value chosen here is stored while dark.
      _applyWidgetOpacityVars(value, { store = false, theme } = {}) {
        const th = theme || D.tabs._themeName();
        const v = R.clampOpacity(value);
        self._widgetOpacity = v;
        const s = R.opacityStrengths(th, v);
        const docs = [document];
        for (const name of D.tabs.HEAVY_FRAME_NAMES) {
          const f = D.tabs.frameOf(name);
          try { if (f && f.contentDocument) docs.push(f.contentDocument); } catch (_) { /* another origin */ }
        }
        for (const doc of docs) {
          try { for (const [k, css] of STRENGTH_VARS) doc.documentElement.style.setProperty(css, `${s[k]}%`); } catch (_) { /* gone */ }
        }
        if (store && th === 'dark') D.storageSet(OPACITY_KEY, String(v));
        self.sendOpacityToFrames(th);
      },

      sendOpacityToFrames(theme) {
        const th = theme || D.tabs._themeName();
        const seq = R.nextSyncSeq(self._embeddedThemeSyncSeq, self._lastWidgetOpacitySeq, Date.now());
        self._embeddedThemeSyncSeq = seq;
        const v = self._widgetOpacity === null ? R.clampOpacity(D.storageGet(OPACITY_KEY)) : self._widgetOpacity;
        for (const name of D.tabs.HEAVY_FRAME_NAMES) {
          D.tabs.postToFrame(name, { type: 'widget-theme-sync', __widgetOpacity: v, __widgetOpacitySeq: seq, __theme: th });
        }
      },

      _onOpacityEvent(payload) {
        const r = R.acceptOpacityEvent(payload, self._lastWidgetOpacitySeq);
        self._lastWidgetOpacitySeq = r.highest;
        if (r.apply) self._applyWidgetOpacityVars(r.value);
      },

      _onThemeChanged(payload) {
        const theme = typeof payload === 'string' && payload ? payload : D.tabs._themeName();
        self._applyWidgetOpacityVars(self._widgetOpacity, { theme });
        D.callIfPresent('AccountTab', 'redrawCharts');
      },

      _applyWallpaper(dataUrl) {
        const shell = D.$('widgetShell');
        const layer = D.$('wpLayer');
        if (!shell || !layer) return;
        const url = typeof dataUrl === 'string' && dataUrl.startsWith('data:image/') ? dataUrl : '';
        shell.classList.toggle('has-wp', !!url);
        layer.style.backgroundImage = url ? `url("${url.replace(/["\\\n\r]/g, '')}")` : '';
      },

      // Another window changed a stored look: apply it, never store it again.
      _onStorage(e) {
        if (!e) return;
        if (e.key === OPACITY_KEY) self._applyWidgetOpacityVars(e.newValue);
        else if (e.key === WALLPAPER_KEY) self._applyWallpaper(e.newValue);
        else if (e.key === 'theme') self._onThemeChanged(e.newValue);
      },

      async confirmLogout() {
        await D.cmd('activate_desktop_day_for_input');
        try {
          const Z = window.ZDialog;
          const yes = Z && Z.confirm ? await Z.confirm({ title: D.t('logout.title'), message: D.t('logout.message'),
            confirmText: D.t('logout.confirm'), cancelText: D.t('logout.cancel'), danger: true }) : false;
          if (yes) {
            try { if (window.API) window.API.clearToken(); } catch (e) { D.warn('clearing the session failed:', D.errText(e)); }
            await D.cmd('on_logout');
          }
        } finally {
          await D.cmd('deactivate_desktop_day');
        }
      },
    };
    return self;
  };

  window.DayLook = { make };
})();
