/* DayTabs: the six tabs, the frames of the embedded pages with their idle
 * unloading, the refresh button, the top-bar date and waking up again.
 * make(D) takes the page: its helpers ($, cmd, t, lang, warn, errText,
 * callIfPresent), its state (tab and frame state, viewMode, selectedDate, the
 * refresh flags), D.timeline (render, refresh, rollover), D.runtime's timers,
 * D.look for the frames' opacity and D.scrollbar. */
(() => {
  'use strict';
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

  const make = (D) => {
    const self = {
      TABS,
      HEAVY_FRAME_NAMES,
      HEAVY_FRAME_IDLE_MS,
      HEAVY_FRAME_HIDDEN_IDLE_MS,
      _isSafeToUnload: isSafeToUnload,

      _bindTabs() {
        for (const b of document.querySelectorAll('#tabRail [data-tab]')) {
          b.addEventListener('click', () => self.switchTab(b.getAttribute('data-tab')));
        }
        const refresh = D.$('globalRefresh');
        if (refresh) refresh.addEventListener('click', () => self.globalRefresh());
        document.documentElement.setAttribute('data-active-tab', D._activeTab);
        window.addEventListener('i18n:changed', () => self.updateTopbarDate());
      },

      frameOf(name) {
        const h = host(name);
        return h ? h.querySelector('iframe') : null;
      },

      switchTab(name) {
        if (!TABS.includes(name) || name === D._activeTab) return;
        const left = D._activeTab;
        if (left === 'team') D.cmd('close_team_task_detail');
        D._activeTab = name;
        self._cancelFrameUnload(name);
        if (HEAVY_FRAME_NAMES.includes(left)) self._scheduleFrameUnload(left, HEAVY_FRAME_IDLE_MS);
        document.documentElement.setAttribute('data-active-tab', name);
        self.updateTopbarDate();
        for (const p of document.querySelectorAll('.tab-pane[data-pane]')) {
          const on = p.getAttribute('data-pane') === name;
          p.hidden = !on;
          p.classList.toggle('active', on);
        }
        for (const b of document.querySelectorAll('#tabRail [data-tab]')) b.classList.toggle('active', b.getAttribute('data-tab') === name);
        if (HEAVY_FRAME_NAMES.includes(name)) self._ensureHeavyFrame(name, self._themeName());
        if (name === 'me') D.callIfPresent('AccountTab', 'refill');
        if (name === 'day') D.timeline.render();
        if (name === 'team') D.callIfPresent('UnreadStore', 'markTeamTabSeen');
        D.scrollbar.scheduleScrollbarUpdate();
      },

      _themeName() {
        try { return (window.Theme && window.Theme.get()) || 'dark'; } catch (_) { return 'dark'; }
      },

      // The frame of a tab, made when missing; only its own load event marks it ready.
      _ensureHeavyFrame(name, theme) {
        self._cancelFrameUnload(name);
        const existing = self.frameOf(name);
        if (existing) return existing;
        const h = host(name);
        if (!h) return null;
        const page = h.getAttribute('data-page') || '';
        const sep = page.includes('?') ? '&' : '?';
        const frame = document.createElement('iframe');
        frame.id = h.getAttribute('data-frame-id') || `${name}-frame`;
        frame.setAttribute('data-tab', name);
        frame.src = `${page}${sep}theme=${encodeURIComponent(theme || 'dark')}&_v=${Date.now()}`;
        frame.addEventListener('load', () => self._onFrameLoad(name, frame));
        h.appendChild(frame);
        D._tabLoaded[name] = true;
        return frame;
      },

      _onFrameLoad(name, frame) {
        frame.setAttribute('data-page-ready', '1');
        self._guardFrame(frame);
        D.look.sendOpacityToFrames();
        D.scrollbar.scheduleScrollbarUpdate();
        const waiting = D._frameReadyWaiters && D._frameReadyWaiters[name];
        if (waiting) {
          delete D._frameReadyWaiters[name];
          for (const fn of waiting) { try { fn(frame); } catch (e) { D.warn('frame ready handler failed:', D.errText(e)); } }
        }
      },

      // Runs fn with the frame once its page has loaded (at once when it has).
      whenFrameReady(name, fn) {
        const frame = self.frameOf(name);
        if (frame && frame.getAttribute('data-page-ready') === '1') { fn(frame); return; }
        D._frameReadyWaiters = D._frameReadyWaiters || {};
        (D._frameReadyWaiters[name] = D._frameReadyWaiters[name] || []).push(fn);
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
        const frame = self.frameOf(name);
        if (!frame) return false;
        try { frame.contentWindow.postMessage(message, window.location.origin === 'null' ? '*' : window.location.origin); return true; } catch (_) { return false; }
      },

      _scheduleFrameUnload(name, delay) {
        self._cancelFrameUnload(name);
        if (!self.frameOf(name)) return;
        D._heavyFrameIdleTimers[name] = setTimeout(() => {
          delete D._heavyFrameIdleTimers[name];
          self._unloadHeavyFrame(name, `idle-${Math.round(delay / 1000)}s`);
        }, delay);
      },

      _cancelFrameUnload(name) {
        const id = D._heavyFrameIdleTimers[name];
        if (id !== undefined) { clearTimeout(id); delete D._heavyFrameIdleTimers[name]; }
      },

      // Not the shown tab, and nothing typed or open in it; else it stays until the next switch or sleep.
      _unloadHeavyFrame(name, reason) {
        const frame = self.frameOf(name);
        if (!frame) return false;
        if (name === D._activeTab) return false;
        if (!isSafeToUnload(frame)) return false;
        frame.remove();
        D._tabLoaded[name] = false;
        if (D._frameReadyWaiters) delete D._frameReadyWaiters[name];
        console.log(`${D.TAG} unloaded ${name} iframe (${reason})`);
        return true;
      },

      // Going to sleep: every frame not shown goes after 30 s.
      _scheduleHiddenUnloads() {
        for (const name of HEAVY_FRAME_NAMES) if (name !== D._activeTab) self._scheduleFrameUnload(name, HEAVY_FRAME_HIDDEN_IDLE_MS);
      },

      _cancelAllFrameUnloads() {
        for (const name of Object.keys(D._heavyFrameIdleTimers)) self._cancelFrameUnload(name);
      },

      globalRefresh() {
        const b = D.$('globalRefresh');
        if (b) {
          b.classList.add('spinning');
          clearTimeout(D._refreshSpinTimer);
          D._refreshSpinTimer = setTimeout(() => b.classList.remove('spinning'), REFRESH_SPIN_MS);
        }
        const tab = D._activeTab;
        if (tab === 'day') D.timeline.refresh();
        else if (PARENT_REFRESH_TABS.includes(tab)) self.postToFrame(tab, { type: 'parent-refresh', tab });
        else if (tab === 'me') { D.callIfPresent('AccountTab', 'refreshFooter'); D.callIfPresent('AccountTab', 'refill'); }
      },

      // After sleeping: timers, opacity, rollover, a refresh, and the shown frame told to refresh.
      _wake() {
        self._cancelAllFrameUnloads();
        D.runtime._startTimers();
        D.look.sendOpacityToFrames();
        D.timeline.checkDayRollover();
        if (D._refreshInflight) D._refreshDirty = true;
        else { D._refreshDirty = false; D.timeline.refresh(); }
        if (PARENT_REFRESH_TABS.includes(D._activeTab)) self.postToFrame(D._activeTab, { type: 'parent-refresh', tab: D._activeTab });
      },

      updateTopbarDate() {
        const el = D.$('topbarDate');
        if (!el) return;
        const r = R.topbarDate({ tab: D._activeTab, viewMode: D.viewMode, selected: D.selectedDate, now: new Date(),
          lang: D.lang(), t: D.t, cal: window.CalendarUtil });
        el.hidden = r.hidden;
        el.textContent = r.text;
        D._topbarDateDay = window.DayLayout.ymd(new Date());
      },
    };
    return self;
  };

  window.DayTabs = { make };
})();
