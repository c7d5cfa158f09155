/* DesktopDay: the six tabs, the frames of the embedded pages with their idle
 * unloading, the refresh button, the top-bar date and waking up again. */
(() => {
  'use strict';
  const D = window.DesktopDay;
  const R = window.DayRules;

  const TABS = ['day', 'team', 'ai', 'notes', 'tools', 'me'];
  const HEAVY_FRAME_NAMES = ['team', 'ai', 'notes', 'tools'];
  const HEAVY_FRAME_IDLE_MS = 240000;
  const HEAVY_FRAME_HIDDEN_IDLE_MS = 30000;
  const REFRESH_SPIN_MS = 600;
  const PARENT_REFRESH_TABS = ['team', 'ai', 'notes'];
  const DIALOG_SELECTOR = 'dialog[open], .zdlg-mask, .modal.show';
  const FIELD_SELECTOR = 'input, textarea, [contenteditable=""], [contenteditable="true"]';
  const TEXT_INPUT_TYPES = new Set(['', 'text', 'search', 'email', 'url', 'tel', 'password', 'number']);

  const host = (name) => document.querySelector(`.frame-host[data-pane="${name}"]`);

  // Whether a field shows in its own document: it and every element above it
  // rendered. A field in a view the page keeps hidden holds nothing the user
  // typed there, however its value was filled.
  function fieldShown(el, view) {
    const style = (n) => (view && view.getComputedStyle ? view.getComputedStyle(n) : null);
    const own = style(el);
    if (own && own.visibility === 'hidden') return false;
    for (let n = el; n && n.nodeType === 1; n = n.parentElement) {
      if (n.hidden) return false;
      const s = n === el ? own : style(n);
      if (s && s.display === 'none') return false;
    }
    return true;
  }

  // Whether the document of a frame can go without losing anything: no visible,
  // enabled field holding text and no open dialog. An unreadable one cannot.
  function isSafeToUnload(frame) {
    let doc;
    try { doc = frame.contentDocument; } catch (_) { return false; }
    if (!doc) return false;
    try {
      if (doc.querySelector(DIALOG_SELECTOR)) return false;
      for (const el of doc.querySelectorAll(FIELD_SELECTOR)) {
        if (el.disabled) continue;
        if (el.tagName === 'INPUT' && !TEXT_INPUT_TYPES.has(String(el.type || '').toLowerCase())) continue;
        if (!fieldShown(el, doc.defaultView)) continue;
        const text = el.isContentEditable || el.getAttribute('contenteditable') !== null ? el.textContent : el.value;
        if (String(text || '').trim() !== '') return false;
      }
      return true;
    } catch (_) {
      return false;
    }
  }

  Object.assign(D, {
    TABS,
    HEAVY_FRAME_NAMES,
    HEAVY_FRAME_IDLE_MS,
    HEAVY_FRAME_HIDDEN_IDLE_MS,
    _activeTab: 'day',
    _tabLoaded: { day: true, me: true },
    _heavyFrameIdleTimers: {},
    _isSafeToUnload: isSafeToUnload,

    _bindTabs() {
      for (const b of document.querySelectorAll('#tabRail [data-tab]')) {
        b.addEventListener('click', () => this.switchTab(b.getAttribute('data-tab')));
      }
      const refresh = this.$('globalRefresh');
      if (refresh) refresh.addEventListener('click', () => this.globalRefresh());
      document.documentElement.setAttribute('data-active-tab', this._activeTab);
      window.addEventListener('i18n:changed', () => this.updateTopbarDate());
    },

    frameOf(name) {
      const h = host(name);
      return h ? h.querySelector('iframe') : null;
    },

    switchTab(name) {
      if (!TABS.includes(name) || name === this._activeTab) return;
      const left = this._activeTab;
      if (left === 'team') this.cmd('close_team_task_detail');
      this._activeTab = name;
      this._cancelFrameUnload(name);
      if (HEAVY_FRAME_NAMES.includes(left)) this._scheduleFrameUnload(left, HEAVY_FRAME_IDLE_MS);
      document.documentElement.setAttribute('data-active-tab', name);
      this.updateTopbarDate();
      for (const p of document.querySelectorAll('.tab-pane[data-pane]')) {
        const on = p.getAttribute('data-pane') === name;
        p.hidden = !on;
        p.classList.toggle('active', on);
      }
      for (const b of document.querySelectorAll('#tabRail [data-tab]')) b.classList.toggle('active', b.getAttribute('data-tab') === name);
      if (HEAVY_FRAME_NAMES.includes(name)) this._ensureHeavyFrame(name, this._themeName());
      if (name === 'me') this.callIfPresent('AccountTab', 'refill');
      if (name === 'day') this.render();
      if (name === 'team') this.callIfPresent('UnreadStore', 'markTeamTabSeen');
      this.scrollbar.scheduleScrollbarUpdate();
    },

    _themeName() {
      try { return (window.Theme && window.Theme.get()) || 'dark'; } catch (_) { return 'dark'; }
    },

    // The frame of a tab, made when missing; only its own load event marks it ready.
    _ensureHeavyFrame(name, theme) {
      this._cancelFrameUnload(name);
      const existing = this.frameOf(name);
      if (existing) return existing;
      const h = host(name);
      if (!h) return null;
      const page = h.getAttribute('data-page') || '';
      const sep = page.includes('?') ? '&' : '?';
      const frame = document.createElement('iframe');
      frame.id = h.getAttribute('data-frame-id') || `${name}-frame`;
      frame.setAttribute('data-tab', name);
      frame.src = `${page}${sep}theme=${encodeURIComponent(theme || 'dark')}&_v=${Date.now()}`;
      frame.addEventListener('load', () => this._onFrameLoad(name, frame));
      h.appendChild(frame);
      this._tabLoaded[name] = true;
      return frame;
    },

    _onFrameLoad(name, frame) {
      frame.setAttribute('data-page-ready', '1');
      this._guardFrame(frame);
      this.look.sendOpacityToFrames();
      this.scrollbar.scheduleScrollbarUpdate();
      const waiting = this._frameReadyWaiters && this._frameReadyWaiters[name];
      if (waiting) {
        delete this._frameReadyWaiters[name];
        for (const fn of waiting) { try { fn(frame); } catch (e) { this.warn('frame ready handler failed:', this.errText(e)); } }
      }
    },

    // Runs fn with the frame once its page has loaded (at once when it has).
    whenFrameReady(name, fn) {
      const frame = this.frameOf(name);
      if (frame && frame.getAttribute('data-page-ready') === '1') { fn(frame); return; }
      this._frameReadyWaiters = this._frameReadyWaiters || {};
      (this._frameReadyWaiters[name] = this._frameReadyWaiters[name] || []).push(fn);
    },

    // The frame's own browser menu and the inspection keys stay shut; its handlers still run.
    _guardFrame(frame) {
      let doc;
      try { doc = frame.contentDocument; } catch (_) { return; }
      if (!doc) return;
      try {
        doc.addEventListener('contextmenu', (e) => e.preventDefault());
        doc.addEventListener('keydown', (e) => {
          const k = String(e.key || '').toUpperCase();
          const inspect = k === 'F12' || (e.ctrlKey && !e.shiftKey && k === 'U') || (e.ctrlKey && e.shiftKey && ['I', 'J', 'C'].includes(k));
          if (inspect) { e.preventDefault(); e.stopPropagation(); }
        }, true);
      } catch (_) { /* a document that cannot be reached keeps its defaults */ }
    },

    postToFrame(name, message) {
      const frame = this.frameOf(name);
      if (!frame) return false;
      try { frame.contentWindow.postMessage(message, window.location.origin === 'null' ? '*' : window.location.origin); return true; } catch (_) { return false; }
    },

    _scheduleFrameUnload(name, delay) {
      this._cancelFrameUnload(name);
      if (!this.frameOf(name)) return;
      this._heavyFrameIdleTimers[name] = setTimeout(() => {
        delete this._heavyFrameIdleTimers[name];
        this._unloadHeavyFrame(name, `idle-${Math.round(delay / 1000)}s`);
      }, delay);
    },

    _cancelFrameUnload(name) {
      const id = this._heavyFrameIdleTimers[name];
      if (id !== undefined) { clearTimeout(id); delete this._heavyFrameIdleTimers[name]; }
    },

    // Not the shown tab, and nothing typed or open in it; else it stays until the next switch or sleep.
    _unloadHeavyFrame(name, reason) {
      const frame = this.frameOf(name);
      if (!frame) return false;
      if (name === this._activeTab) return false;
      if (!isSafeToUnload(frame)) return false;
      frame.remove();
      this._tabLoaded[name] = false;
      if (this._frameReadyWaiters) delete this._frameReadyWaiters[name];
      console.log(`${this.TAG} unloaded ${name} iframe (${reason})`);
      return true;
    },

    // Going to sleep: every frame not shown goes after 30 s.
    _scheduleHiddenUnloads() {
      for (const name of HEAVY_FRAME_NAMES) if (name !== this._activeTab) this._scheduleFrameUnload(name, HEAVY_FRAME_HIDDEN_IDLE_MS);
    },

    _cancelAllFrameUnloads() {
      for (const name of Object.keys(this._heavyFrameIdleTimers)) this._cancelFrameUnload(name);
    },

    globalRefresh() {
      const b = this.$('globalRefresh');
      if (b) {
        b.classList.add('spinning');
        clearTimeout(this._refreshSpinTimer);
        this._refreshSpinTimer = setTimeout(() => b.classList.remove('spinning'), REFRESH_SPIN_MS);
      }
      const tab = this._activeTab;
      if (tab === 'day') this.refresh();
      else if (PARENT_REFRESH_TABS.includes(tab)) this.postToFrame(tab, { type: 'parent-refresh', tab });
      else if (tab === 'me') { this.callIfPresent('AccountTab', 'refreshFooter'); this.callIfPresent('AccountTab', 'refill'); }
    },

    // After sleeping: timers, opacity, rollover, a refresh, and the shown frame told to refresh.
    _wake() {
      this._cancelAllFrameUnloads();
      this._startTimers();
      this.look.sendOpacityToFrames();
      this.checkDayRollover();
      if (this._refreshInflight) this._refreshDirty = true;
      else { this._refreshDirty = false; this.refresh(); }
      if (PARENT_REFRESH_TABS.includes(this._activeTab)) this.postToFrame(this._activeTab, { type: 'parent-refresh', tab: this._activeTab });
    },

    updateTopbarDate() {
      const el = this.$('topbarDate');
      if (!el) return;
      const r = R.topbarDate({ tab: this._activeTab, viewMode: this.viewMode, selected: this.selectedDate, now: new Date(),
        lang: this.lang(), t: this.t, cal: window.CalendarUtil });
      el.hidden = r.hidden;
      el.textContent = r.text;
      this._topbarDateDay = window.DayLayout.ymd(new Date());
    },
  });
})();
