/* DayNotifyCenter: the bell's panel of what still waits for the user (tasks to
 * accept, due and overdue reminders, note reminders, habits to check in).
 * make(D) takes the page's helpers (cmd, toast, callIfPresent) and the
 * timeline input (D.timelineInput), which opens a to-do or a note. */
(() => {
  'use strict';
  const TAG = '[NotifyCenter]';
  const POLL_MS = 60000;
  const BURST_MS = 400;
  const SLIDE_MS = 180;
  const TIDY_MS = 120;
  const KINDS = {
    task_assigned: { icon: '📋', chip: 'notify.chip.task', cls: 'np-chip-task' },
    todo_due: { icon: '⏰' },
    note_reminder: { icon: '📝', chip: 'notify.chip.note' },
    habit: { icon: '🔥', chip: 'notify.chip.habit', cls: 'np-chip-habit' },
  };

  const t = (key, vars) => window.I18n.t(key, vars);
  const s = (v) => (v === undefined || v === null ? '' : String(v));
  const pad2 = (n) => String(n).padStart(2, '0');
  const count = (n) => (n > 99 ? '99+' : String(n));
  const errText = (e) => String(window.PageKit.errorText(e) || e || '').slice(0, 200);

  const isDueKind = (k) => k === 'todo_due' || k === 'note_reminder';
  // Display order: to confirm, overdue, to review, habits; the service's order within each.
  const groupOf = (item) => {
    if (item.kind === 'task_assigned') return 0;
    if (isDueKind(item.kind)) return item.is_overdue ? 1 : 2;
    if (item.kind === 'habit') return 3;
    return 4;
  };
  const ordered = (items) => items.map((it, i) => [groupOf(it), i, it]).sort((a, b) => a[0] - b[0] || a[1] - b[1]).map((x) => x[2]);

  function chipOf(item) {
    if (item.kind === 'todo_due') return item.is_overdue ? { text: t('notify.chip.overdue'), cls: 'np-chip-od' } : { text: t('notify.chip.due'), cls: 'np-chip-due' };
    if (item.kind === 'note_reminder') return { text: t('notify.chip.note'), cls: item.is_overdue ? 'np-chip-od' : 'np-chip-due' };
    const k = KINDS[item.kind];
    return k && k.chip ? { text: t(k.chip), cls: k.cls } : { text: '', cls: '' };
  }

  function deadlineText(value, now) {
    const d = new Date(value);
    if (!value || Number.isNaN(d.getTime())) return '';
    const hm = `${pad2(d.getHours())}:${pad2(d.getMinutes())}`;
    const sameDay = d.getFullYear() === now.getFullYear() && d.getMonth() === now.getMonth() && d.getDate() === now.getDate();
    return sameDay ? `${t('notify.today')} ${hm}` : `${d.getMonth() + 1}/${d.getDate()} ${hm}`;
  }

  function metaOf(item, now) {
    const parts = [];
    if (item.kind === 'habit') parts.push(t('notify.meta.habit'));
    if (item.kind === 'task_assigned') parts.push(s(item.from_user_display) ? t('notify.meta.from', { name: s(item.from_user_display) }) : t('notify.meta.from_someone'));
    const dl = deadlineText(item.deadline, now);
    if (dl) parts.push(t('notify.meta.deadline', { when: dl }));
    return parts.join(' · ');
  }

  const sameEntry = (a, b) => (s(b.notification_id) ? s(a.notification_id) === s(b.notification_id) : !s(a.notification_id) && a.kind === b.kind && s(a.ref_id) === s(b.ref_id));

  const make = (D) => {
    const self = {
      items: [],
      badge: 0,
      _open: false,
      _loading: false,
      _burstTimer: null,
      _hideTimer: null,
      _pollTimer: null,

      chipOf,
      metaOf,
      ordered,

      init() {
        const bell = document.getElementById('notifyBell');
        if (!bell || self._bell) return;
        self._bell = bell;
        self._panel = document.getElementById('notifyPanel');
        // The panel is a full-window layer around its card: a press on the layer is a press outside.
        if (self._panel) {
          self._card = document.createElement('div');
          self._card.className = 'np-card';
          self._panel.appendChild(self._card);
        }
        bell.addEventListener('click', (e) => { e.stopPropagation(); if (self._open) self.close(); else self.open(); });
        const kit = window.PageKit;
        const burst = () => { clearTimeout(self._burstTimer); self._burstTimer = setTimeout(() => self.refresh(), BURST_MS); };
        kit.listen('notify_center_cleared', burst);
        kit.listen('notify_center_read', burst);
        kit.listen('notify-center-escape', () => self.close());
        kit.listen('notify-center-outside-click', () => self.close());
        kit.listen('lang-changed', () => self._draw());
        window.addEventListener('i18n:changed', () => self._draw());
        // An Escape that closes the panel is the panel's alone: caught before
        // the page's own keys, so the timeline keeps its selection.
        const onEsc = (e) => {
          if (e.key !== 'Escape' || !self._open) return;
          e.stopPropagation();
          self.close();
        };
        window.addEventListener('keydown', onEsc, true);
        document.addEventListener('pointerdown', (e) => {
          if (!self._open || (self._card && self._card.contains(e.target)) || bell.contains(e.target)) return;
          self.close();
        }, true);
        window.addEventListener('blur', () => { if (self._open) self.close(); });
        window.addEventListener('beforeunload', () => { if (self._open) self._escapeWatch(false); });
        self._pollTimer = setInterval(() => self.refresh(), POLL_MS);
        self.refresh();
      },

      isOpen() { return self._open; },

      // The page's Escape asks first: true when it closed the panel.
      handleEscape() {
        if (!self._open) return false;
        self.close();
        return true;
      },

      async refresh() {
        const api = window.API;
        if (self._loading || !api || !api.token) return;
        self._loading = true;
        try {
          const body = await api.request('GET', '/api/me/pending-center');
          self.items = Array.isArray(body.items) ? body.items : [];
          self.badge = Number(body.badge_total) || 0;
          self._draw();
        } catch (e) {
          console.warn(TAG, 'load failed:', errText(e));
        } finally {
          self._loading = false;
        }
      },

      _escapeWatch(active) {
        const kit = window.PageKit;
        return kit.invoke('set_notify_center_escape_active', { active }).catch((e) => console.warn(TAG, 'escape watch failed:', errText(e)));
      },

      open() {
        if (!self._panel) return;
        clearTimeout(self._hideTimer);
        self._open = true;
        self._panel.hidden = false;
        self._panel.classList.add('open');
        self._bell.classList.add('open');
        self._escapeWatch(true);
        self._draw();
        self.refresh();
      },

      close() {
        if (!self._open) return;
        self._open = false;
        self._escapeWatch(false);
        self._bell.classList.remove('open');
        self._panel.classList.remove('open');
        clearTimeout(self._hideTimer);
        self._hideTimer = setTimeout(() => { if (!self._open) self._panel.hidden = true; }, SLIDE_MS);
      },

      _drawBadge() {
        const b = document.getElementById('notifyBadge');
        self._bell.classList.toggle('has-notify', self.badge > 0);
        if (b) { b.hidden = !(self.badge > 0); b.textContent = self.badge > 0 ? count(self.badge) : ''; }
      },

      _draw() {
        if (!self._bell) return;
        self._drawBadge();
        if (!self._open || !self._panel) return;
        const p = self._card;
        p.textContent = '';
        const head = document.createElement('div');
        head.className = 'np-head';
        const title = document.createElement('span');
        title.className = 'np-title';
        title.textContent = t('notify.title');
        const n = document.createElement('span');
        n.className = 'np-count';
        n.textContent = count(self.items.length);
        n.hidden = self.items.length === 0;
        const clear = document.createElement('button');
        clear.type = 'button';
        clear.className = 'np-clear';
        clear.textContent = t('notify.clear');
        clear.title = t('notify.clear_tip');
        clear.hidden = self.items.length === 0;
        clear.addEventListener('click', () => self.clearAll());
        head.append(title, n, clear);
        p.appendChild(head);
        if (self.items.length === 0) {
          const empty = document.createElement('div');
          empty.className = 'np-empty';
          const a = document.createElement('div');
          a.textContent = t('notify.empty');
          const b = document.createElement('div');
          b.className = 'np-empty-sub';
          b.textContent = t('notify.empty_sub');
          empty.append(a, b);
          p.appendChild(empty);
          return;
        }
        const list = document.createElement('div');
        list.className = 'np-list';
        const now = new Date();
        for (const item of ordered(self.items)) {
          const row = document.createElement('button');
          row.type = 'button';
          row.className = 'np-row';
          const icon = document.createElement('span');
          icon.className = 'np-icon';
          icon.textContent = (KINDS[item.kind] || { icon: '•' }).icon;
          const main = document.createElement('span');
          main.className = 'np-main';
          const line = document.createElement('span');
          line.className = 'np-line';
          const tt = document.createElement('span');
          tt.className = 'np-row-title';
          tt.textContent = s(item.title);
          const c = chipOf(item);
          const chip = document.createElement('span');
          chip.className = `np-chip ${c.cls}`;
          chip.textContent = c.text;
          line.append(tt, chip);
          const meta = document.createElement('span');
          meta.className = 'np-meta';
          meta.textContent = metaOf(item, now);
          main.append(line, meta);
          row.append(icon, main);
          row.addEventListener('click', () => self._onRow(item));
          list.appendChild(row);
        }
        p.appendChild(list);
      },

      async clearAll() {
        self.items = [];
        self.badge = 0;
        self._draw();
        try { await window.API.request('POST', '/api/me/notify-center/clear', {}); } catch (e) { console.warn(TAG, 'clear failed:', errText(e)); }
        D.toast('success', t('notify.cleared'));
      },

      async _onRow(item) {
        self.items = self.items.filter((x) => !sameEntry(x, item));
        self.badge = self.items.filter((x) => x.counts_badge).length;
        self._draw();
        if (s(item.notification_id)) {
          window.API.request('POST', '/api/me/notify-center/read', { notification_id: item.notification_id }).catch((e) => {
            console.warn(TAG, 'read mark failed:', errText(e));
            setTimeout(() => self.refresh(), BURST_MS);
          });
        }
        await self._openTarget(item);
        setTimeout(() => self._tidy(item.kind), TIDY_MS);
      },

      async _openTarget(item) {
        if (item.kind === 'habit') {
          try {
            window.HabitPanel.openCheckinFor(item.ref_id);
          } catch (e) { console.warn(TAG, 'habit panel failed:', errText(e)); }
          return;
        }
        if (item.kind === 'note_reminder') { await D.timelineInput.openTodoFromDayView({ id: item.ref_id, linked_note_id: item.ref_id }); return; }
        if (item.kind !== 'todo_due' && item.kind !== 'task_assigned') return;
        let todo = { id: item.ref_id };
        try {
          const body = await window.API.request('GET', `/api/todos/${encodeURIComponent(s(item.ref_id))}`);
          if (body && typeof body === 'object' && body.id !== undefined) todo = body;
        } catch (e) { console.warn(TAG, 'to-do load failed:', errText(e)); }
        const json = Object.assign({}, todo, { _open_source: 'dayView', _open_mode: 'detail', _detail_actions: true, _theme: D.timelineInput._theme(), _theme_tokens: D.timelineInput._themeTokens() });
        if (item.kind === 'task_assigned') json._entry = 'notifyCenterTaskAssigned';
        await D.cmd('show_edit_todo_popup', { todoId: s(todo.id), todoJson: JSON.stringify(json), replaceExisting: true });
      },

      // Only the window just opened stays; opening first keeps the widget from flashing in front.
      _tidy(kind) {
        if (kind !== 'note_reminder') D.cmd('close_note_editor');
        if (kind !== 'todo_due' && kind !== 'task_assigned') D.cmd('close_edit_todo_popups');
        D.cmd('close_team_task_detail');
        if (kind !== 'habit') D.callIfPresent('HabitPanel', 'closeCheckinModal');
      },
    };
    return self;
  };

  window.DayNotifyCenter = { make };
})();
