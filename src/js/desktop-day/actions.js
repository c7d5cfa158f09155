/* DayActions: the floating assistant button, the screen capture's text
 * actions, the user's shortcut keys and the window-wide looks. make(D) takes
 * the page's helpers ($, cmd, t, toast, warn, errText, storage, callIfPresent,
 * TODO_TITLE_MAX), its theme (_themeName) and its tabs and frames (_activeTab,
 * switchTab, _ensureHeavyFrame, whenFrameReady, postToFrame). */
(() => {
  'use strict';
  const R = window.DayRules;
  const L = window.DayLayout;
  const P = window.PageKit;
  const FAB_KEY = 'ai_fab_pos_v2';
  const FAB_MARGIN = 4;
  const FAB_BOTTOM = 72;
  const FAB_DRAG_PX = 4;
  const FAB_REACH = 18;
  const FAB_CLICK_BLOCK_MS = 80;
  const FAB_REPEAT_MS = 120;
  const WORKFLOW_IDS_MAX = 64;
  const TODO_DESC_MAX_CHARS = 500;

  const make = (D) => {
    const self = {
      _handledScreenshotWorkflowIds: [],
      _fab: null,

      _bindActions() {
        self.bindAiFab();
        P.listen('toggle-privacy-mask', () => document.body.classList.toggle('privacy-masked'));
        P.listen('note-list-changed', () => D.tabs.postToFrame('notes', { type: 'parent-refresh', tab: 'notes' }));
        P.listen('lang-changed', (e) => {
          const lang = P.payloadOf(e);
          if (typeof lang === 'string' && window.I18n && typeof window.I18n.sync === 'function') window.I18n.sync(lang);
        });
        window.addEventListener('i18n:changed', () => { if (D._activeTab === 'me') D.callIfPresent('AccountTab', 'refill'); });
      },

      _fabBounds(stack) {
        const panel = D.$('widgetPanel');
        const pw = panel ? panel.clientWidth : window.innerWidth;
        const ph = panel ? panel.clientHeight : window.innerHeight;
        return { maxLeft: Math.max(FAB_MARGIN, pw - stack.offsetWidth - FAB_MARGIN), maxTop: Math.max(FAB_MARGIN, ph - stack.offsetHeight - FAB_BOTTOM) };
      },

      _clampFab(pos, stack) {
        const b = self._fabBounds(stack);
        return { left: Math.round(Math.min(b.maxLeft, Math.max(FAB_MARGIN, pos.left))), top: Math.round(Math.min(b.maxTop, Math.max(FAB_MARGIN, pos.top))) };
      },

      bindAiFab() {
        const btn = D.$('aiFab');
        const stack = D.$('aiFabStack') || btn;
        if (!btn || self._fab) return;
        const fab = { btn, stack, track: null, blockUntil: 0, lastOpen: -Infinity };
        self._fab = fab;
        try {
          const stored = JSON.parse(D.storageGet(FAB_KEY) || 'null');
          if (stored && Number.isFinite(Number(stored.left)) && Number.isFinite(Number(stored.top))) {
            const want = { left: Number(stored.left), top: Number(stored.top) };
            const pos = self._clampFab(want, stack);
            self._placeFab(pos);
            if (pos.left !== want.left || pos.top !== want.top) D.storageSet(FAB_KEY, JSON.stringify(pos));
          }
        } catch (_) { /* a broken value leaves the button where it is */ }
        // The press area reaches 18 px beyond the button, over nothing that is another control.
        document.addEventListener('pointerdown', (e) => {
          if (e.button !== 0 || btn.hidden || stack.hidden) return;
          const r = btn.getBoundingClientRect();
          const near = e.clientX >= r.left - FAB_REACH && e.clientX <= r.right + FAB_REACH && e.clientY >= r.top - FAB_REACH && e.clientY <= r.bottom + FAB_REACH;
          const onBtn = btn.contains(e.target);
          if (!onBtn && (!near || (e.target.closest && e.target.closest('button, a, input, textarea, select, [contenteditable]')))) return;
          fab.track = { x: e.clientX, y: e.clientY, left: stack.offsetLeft, top: stack.offsetTop, dragged: false };
        }, true);
        window.addEventListener('pointermove', (e) => {
          const tr = fab.track;
          if (!tr) return;
          const dx = e.clientX - tr.x;
          const dy = e.clientY - tr.y;
          if (!tr.dragged && Math.abs(dx) <= FAB_DRAG_PX && Math.abs(dy) <= FAB_DRAG_PX) return;
          tr.dragged = true;
          self._placeFab(self._clampFab({ left: tr.left + dx, top: tr.top + dy }, stack));
        });
        window.addEventListener('pointerup', () => {
          const tr = fab.track;
          fab.track = null;
          if (!tr) return;
          if (tr.dragged) {
            D.storageSet(FAB_KEY, JSON.stringify({ left: stack.offsetLeft, top: stack.offsetTop }));
            fab.blockUntil = Date.now() + FAB_CLICK_BLOCK_MS;
            return;
          }
          fab.pressOpened = Date.now();
          self._openChat();
        });
        btn.addEventListener('click', (e) => {
          e.preventDefault();
          if (Date.now() < fab.blockUntil) return;
          if (fab.pressOpened && Date.now() - fab.pressOpened < FAB_REPEAT_MS) return;
          self._openChat();
        });
        btn.addEventListener('keydown', (e) => {
          if (e.key !== 'Enter' && e.key !== ' ') return;
          e.preventDefault();
          self._openChat();
        });
      },

      _placeFab(pos) {
        const s = self._fab.stack;
        s.style.left = `${pos.left}px`;
        s.style.top = `${pos.top}px`;
        s.style.right = 'auto';
        s.style.bottom = 'auto';
      },

      async _openChat() {
        const fab = self._fab;
        const now = Date.now();
        if (fab && now - fab.lastOpen < FAB_REPEAT_MS) return;
        if (fab) fab.lastOpen = now;
        const r = await D.cmd('open_chat', { theme: D.tabs._themeName() });
        if (!r.ok) { try { window.open('home.html', '_blank'); } catch (_) { /* no window */ } }
      },

      // The screen capture's recognised text: a draft to-do (saved only when confirmed) or a new note.
      async openScreenshotTextWorkflow(payload) {
        const p = payload && typeof payload === 'object' ? payload : null;
        if (!p || !p.action || !p.text) return;
        const id = p.id === undefined || p.id === null ? '' : String(p.id);
        if (id) {
          const seen = self._handledScreenshotWorkflowIds;
          if (seen.includes(id)) return;
          seen.push(id);
          while (seen.length > WORKFLOW_IDS_MAX) seen.shift();
        }
        const text = String(p.text);
        if (p.action === 'create-todo') {
          const now = new Date();
          const title = window.TitleUnits.cut(String(p.title || text).trim(), D.TODO_TITLE_MAX);
          const draftId = `screenshot-draft-${now.getTime()}`;
          const draft = { id: draftId, title, description: text.slice(0, TODO_DESC_MAX_CHARS), start_time: L.localIso(R.draftStart(now)),
            remind_before: 5, priority: 0, status: 'pending', _create_mode: true, _open_source: 'screenshot', _theme: D.tabs._themeName() };
          const r = await D.cmd('show_edit_todo_popup', { todoId: draftId, todoJson: JSON.stringify(draft), replaceExisting: false });
          if (!r.ok) D.toast('error', D.t('day.action.failed'));
        } else if (p.action === 'add-note') {
          D.tabs.switchTab('notes');
          if (!D.tabs._ensureHeavyFrame('notes', D.tabs._themeName())) { D.toast('error', D.t('day.action.failed')); return; }
          D.tabs.whenFrameReady('notes', () => {
            if (!D.tabs.postToFrame('notes', { type: 'screenshot-create-note', text, imageDataUrl: p.imageDataUrl || '' })) D.toast('error', D.t('day.action.failed'));
          });
        }
      },

      // Once after start: the user's bindings from the service, one update_shortcut after another.
      async applyUserShortcuts() {
        const API = window.API;
        if (!API || !API.token || !API.baseURL) return;
        let bindings;
        try {
          const res = await fetch(`${API.baseURL}/api/me/shortcuts`, { headers: API.getHeaders() });
          if (!res.ok) { D.warn('shortcuts load failed:', res.status); return; }
          const body = await res.json();
          bindings = body && typeof body.bindings === 'object' && body.bindings ? body.bindings : {};
        } catch (e) {
          D.warn('shortcuts load failed:', D.errText(e));
          return;
        }
        for (const [action, key] of Object.entries(bindings)) await D.cmd('update_shortcut', { action, key: String(key ?? '') });
      },
    };
    return self;
  };

  window.DayActions = { make };
})();
