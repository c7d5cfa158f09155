/* DayTimelineInput: pointer and keyboard work on the timeline: selecting,
 * dragging, creating, deleting, the context menu and the team actions.
 * make(D) takes the page: its helpers ($, el, cmd, t, toast, warn, errText,
 * storageGet), its state (todos, selection, members, drag marks),
 * D.timeline (refresh, changeDate), D.deskCards' reminder cards and
 * D.notifyCenter, which takes Escape first. */
(() => {
  'use strict';
  const L = window.DayLayout;
  const CLICK_GUARD_MS = 120;
  const THEME_TOKENS = ['--bg-panel-grad-1', '--bg-panel-grad-2', '--bg-widget-grad-1', '--bg-widget-grad-2', '--bg-control',
    '--bg-control-hover', '--bg-cell-hover', '--text-primary', '--text-secondary', '--text-muted', '--border-subtle',
    '--border-default', '--border-strong', '--accent', '--accent-bg-soft', '--accent-border-soft', '--success', '--success-bg',
    '--warning', '--warning-bg', '--danger', '--danger-bg'];
  const PRAISE = ['day.praise.1', 'day.praise.2', 'day.praise.3', 'day.praise.4'];

  const inField = (t) => !!t && (t.tagName === 'INPUT' || t.tagName === 'TEXTAREA' || t.isContentEditable);
  const within = (v, lo, hi) => Math.max(lo, Math.min(hi, v));

  const make = (D) => {
    const self = {

      todoById(id) { return D.todos.find((t) => String(t.id) === String(id)) || D.undatedTodos.find((t) => String(t.id) === String(id)); },

      // ---- selection ----------------------------------------------------------------

      _itemElements(id) { return [...document.querySelectorAll('#timeline .todo-item')].filter((b) => b.dataset.id === id); },

      _syncSelectionClasses() {
        for (const b of document.querySelectorAll('#timeline .todo-item')) b.classList.toggle('selected', D.selectedTodoIds.has(b.dataset.id));
      },

      setSelectedTodo(id, additive) {
        const key = String(id);
        if (additive) { if (D.selectedTodoIds.has(key)) D.selectedTodoIds.delete(key); else D.selectedTodoIds.add(key); }
        else D.selectedTodoIds = new Set([key]);
        self._syncSelectionClasses();
        const b = self._itemElements(key)[0];
        if (b) try { b.focus({ preventScroll: true }); } catch (_) { /* focus best effort */ }
        if (D.selectedTodoIds.size) D.cmd('activate_desktop_day_for_input');
      },

      clearSelection(quiet) {
        const had = D.selectedTodoIds.size > 0;
        D.selectedTodoIds = new Set();
        self._syncSelectionClasses();
        if (had || !quiet) D.cmd('deactivate_desktop_day');
      },

      // ---- opening --------------------------------------------------------------------

      _theme() {
        for (const node of [document.body, document.documentElement]) {
          const c = node && [...node.classList].find((x) => x.startsWith('theme-'));
          if (c) return c.slice(6);
        }
        return window.Theme.get() || D.storageGet('theme') || 'dark';
      },

      _themeTokens() {
        const out = {};
        try {
          const cs = window.getComputedStyle(document.documentElement);
          for (const name of THEME_TOKENS) { const v = cs.getPropertyValue(name).trim(); if (v) out[name] = v; }
        } catch (_) { /* no styles */ }
        return out;
      },

      async openTodoFromDayView(t, fromQuadrant) {
        if (!t) return;
        const theme = self._theme();
        if (L.isHabit(t)) {
          const occ = t.occurrence_date || D.dateStr();
          const isToday = occ === D.todayStr();
          const done = !!t.habit_occurrence_done;
          // The service's ids are numbers; the command takes the habit id as text.
          const habitId = (isToday && !done) || done ? String(t.habit_id ?? t.id) : null;
          const r = await D.cmd('open_habit_workbench', { habitId, theme,
            directCheckin: isToday && !done, readOnlyCheckin: done, occurrenceDate: occ, sourceView: 'desktop-day' });
          if (!r.ok) D.toast('error', D.t('day.habit.open_failed'));
          return;
        }
        if (t.linked_note_id) {
          await D.cmd('note_current_theme', { theme });
          await D.cmd('open_note_editor', { noteId: String(t.linked_note_id), theme });
          return;
        }
        const peer = L.teamPeer(t, D._myUserId, D._membersByUid);
        const name = (uid) => L.memberName(D._membersByUid.get(String(uid)));
        const json = Object.assign({}, t, { _creator_name: name(t.created_by_id), _assignee_name: name(t.assignee_id),
          _open_source: 'dayView', _theme: theme, _theme_tokens: self._themeTokens() });
        delete json._instanceKey;
        if (!peer && !fromQuadrant) { json._open_mode = 'detail'; json._detail_actions = true; }
        await D.cmd('show_edit_todo_popup', { todoId: String(t.id), todoJson: JSON.stringify(json), replaceExisting: false });
      },

      // ---- drag to reschedule ---------------------------------------------------------------

      _draggable(t) {
        if (L.isHabit(t)) return false;
        const peer = L.teamPeer(t, D._myUserId, D._membersByUid);
        return !peer || (peer.kind === 'dispatched' && t.status !== 'completed');
      },

      _bindTimeline() {
        const tl = D.$('timeline');
        if (!tl || tl._bound) return;
        tl._bound = true;
        tl.addEventListener('pointerdown', (e) => self._onPointerDown(e));
        tl.addEventListener('click', (e) => self._onItemClick(e));
        tl.addEventListener('dblclick', (e) => self._onDoubleClick(e));
        tl.addEventListener('contextmenu', (e) => self._onContextMenu(e));
        document.addEventListener('keydown', (e) => self._onKey(e));
      },

      _itemOf(target) {
        const b = target && target.closest ? target.closest('#timeline .todo-item') : null;
        return b ? { b, t: D._renderedItems.get(b.dataset.key) } : null;
      },

      _onPointerDown(e) {
        if (e.button !== 0 || inField(e.target)) return;
        const hit = self._itemOf(e.target);
        if (hit && hit.t) { self.bindDrag(e, hit.b, hit.t); return; }
        if (e.target.closest('.hour-label, .now-line, .create-popup, .overflow-chip, .overflow-popover')) return;
        self.bindClickToCreate(e);
      },

      bindDrag(e, b, t) {
        if (e.target.closest('.item-delete, [data-team-action]')) return;
        const startY = e.clientY;
        const startTop = parseFloat(b.style.top) || 0;
        const height = b.offsetHeight || parseFloat(b.style.height) || 30;
        const canDrag = self._draggable(t);
        const additive = e.ctrlKey || e.metaKey;
        let dragging = false;
        let tip = null;
        const move = (ev) => {
          const dy = ev.clientY - startY;
          if (!dragging && canDrag && Math.abs(dy) > 3) { dragging = true; b.classList.add('dragging'); }
          if (!dragging) return;
          const top = L.dragTop(startTop + dy, height);
          b.style.top = `${top}px`;
          if (!tip) { tip = D.el('div', 'drag-tip'); b.parentNode.appendChild(tip); }
          tip.textContent = L.hhmm(L.snapTopToMinute(top));
          tip.style.top = `${top - 18 < 0 ? top + 4 : top - 18}px`;
        };
        const up = async () => {
          window.removeEventListener('pointermove', move);
          window.removeEventListener('pointerup', up);
          if (tip) tip.remove();
          if (!dragging) { self.setSelectedTodo(t.id, additive); return; }
          b.classList.remove('dragging');
          D._lastDragEnd = { key: b.dataset.key, at: Date.now() };
          const minute = L.snapTopToMinute(parseFloat(b.style.top) || 0);
          b.style.top = `${minute * D.hourHeight / 60}px`;
          await self._saveMove(t, minute, b, startTop);
        };
        window.addEventListener('pointermove', move);
        window.addEventListener('pointerup', up);
      },

      async _saveMove(t, minute, b, oldTop) {
        const times = L.movedTimes(t, D.dateStr(), minute);
        try {
          await window.API.updateTodo(t.id, times);
        } catch (err) {
          if (b) b.style.top = `${oldTop}px`;
          D.warn('move failed:', D.errText(err));
          return;
        }
        Object.assign(t, times);
        if (!times.end_time) delete t.end_time;
        const s = L.parseTime(t.start_time);
        t.is_overdue = !L.isCompleted(t) && s.getTime() < Date.now();
        if (b) {
          const st = L.statusOf(t);
          b.classList.remove('overdue', 'pending', 'completed');
          b.classList.add(st.cls);
          const icon = b.querySelector('.status-icon');
          if (icon) icon.textContent = st.icon;
          const time = b.querySelector('.item-time');
          const e = L.parseTime(t.end_time);
          if (time) time.textContent = L.hhmm(minute) + (e && b.classList.contains('todo-block') ? ` - ${L.hhmm(L.minuteOfDay(e))}` : '');
        }
        self.checkConflictAndSuggest(t, b);
      },

      checkConflictAndSuggest(t, b) {
        const other = L.findConflict(t, D.todos);
        if (!other) return;
        const s = L.parseTime(t.start_time);
        const picks = L.findFreeSlots(L.durationMin(t), L.minuteOfDay(s), t, D.todos);
        if (!picks.length) return;
        for (const old of document.querySelectorAll('.conflict-bubble')) old.remove();
        const bubble = D.el('div', 'conflict-bubble');
        const close = D.el('button', 'bubble-close', '×');
        close.type = 'button';
        close.title = D.t('day.conflict_ignore');
        bubble.appendChild(close);
        const msg = D.el('div', 'bubble-msg');
        const [before, after] = D.t('day.conflict_msg').split('{title}');
        msg.appendChild(document.createTextNode(before || ''));
        const title = String(other.title || '') ? String(other.title).slice(0, 18) : D.t('common.empty_title');
        msg.appendChild(D.el('b', '', `“${title}”`));
        msg.appendChild(document.createTextNode(after || ''));
        bubble.appendChild(msg);
        const done = () => { clearTimeout(timer); document.removeEventListener('pointerdown', away, true); bubble.remove(); };
        for (const p of picks) {
          const btn = D.el('button', 'bubble-pick', L.hhmm(p));
          btn.type = 'button';
          btn.addEventListener('click', async () => {
            done();
            try { await window.API.updateTodo(t.id, L.movedTimes(t, D.dateStr(), p)); } catch (err) { D.warn('move failed:', D.errText(err)); }
          });
          bubble.appendChild(btn);
        }
        close.addEventListener('click', done);
        const away = (e) => { if (!bubble.contains(e.target)) done(); };
        const timer = setTimeout(done, 8000);
        document.addEventListener('pointerdown', away, true);
        document.body.appendChild(bubble);
        const r = b ? b.getBoundingClientRect() : { right: 0, top: 0, left: 0, bottom: 0 };
        const w = bubble.offsetWidth || 220;
        const h = bubble.offsetHeight || 80;
        let x = r.right + 8;
        let y = r.top;
        if (x + w > window.innerWidth - 4) { x = r.left; y = r.bottom + 4; }
        bubble.style.left = `${within(x, 4, window.innerWidth - w - 4)}px`;
        bubble.style.top = `${within(y, 4, window.innerHeight - h - 4)}px`;
      },

      _onItemClick(e) {
        const hit = self._itemOf(e.target);
        if (!hit || !hit.t) return;
        const del = e.target.closest('.item-delete');
        if (del) { e.stopPropagation(); self._deleteOne(hit.t, hit.b); return; }
        const act = e.target.closest('[data-team-action]');
        if (act) { e.stopPropagation(); self._handleTeamAction(act.dataset.teamAction, hit.t); return; }
        if (e.ctrlKey || e.metaKey || e.shiftKey || e.altKey) return;
        if (D._lastDragEnd.key === hit.b.dataset.key && Date.now() - D._lastDragEnd.at < CLICK_GUARD_MS) return;
        self.openTodoFromDayView(hit.t);
      },

      _onDoubleClick(e) {
        const hit = self._itemOf(e.target);
        if (hit && hit.t) { self.openTodoFromDayView(hit.t); return; }
        if (e.target.closest('.hour-label, .now-line, .create-popup, .overflow-chip, .overflow-popover, .preview-line')) return;
        const minute = self._minuteAt(e.clientY);
        self._removePreview();
        self._openCreatePopup(minute, e.clientX, e.clientY);
      },

      _minuteAt(clientY) {
        const r = D.$('timeline').getBoundingClientRect();
        return L.clickMinute(clientY - r.top);
      },

      // ---- empty time: box selection, preview line ------------------------------------------

      bindClickToCreate(e) {
        const x0 = e.clientX;
        const y0 = e.clientY;
        const additive = e.ctrlKey || e.metaKey;
        const base = additive ? new Set(D.selectedTodoIds) : new Set();
        let box = null;
        const move = (ev) => {
          const dx = ev.clientX - x0;
          const dy = ev.clientY - y0;
          if (!box && Math.hypot(dx, dy) >= 4) {
            box = D.el('div', 'box-select');
            document.body.appendChild(box);
            if (!additive) D.selectedTodoIds = new Set();
          }
          if (!box) return;
          const left = Math.min(x0, ev.clientX);
          const top = Math.min(y0, ev.clientY);
          const w = Math.abs(dx);
          const h = Math.abs(dy);
          Object.assign(box.style, { left: `${left}px`, top: `${top}px`, width: `${w}px`, height: `${h}px` });
          const sel = new Set(base);
          for (const b of document.querySelectorAll('#timeline .todo-item')) {
            const r = b.getBoundingClientRect();
            if (r.left < left + w && r.right > left && r.top < top + h && r.bottom > top) sel.add(b.dataset.id);
          }
          D.selectedTodoIds = sel;
          self._syncSelectionClasses();
        };
        const up = (ev) => {
          window.removeEventListener('pointermove', move);
          window.removeEventListener('pointerup', up);
          if (box) {
            box.remove();
            if (D.selectedTodoIds.size) {
              const first = document.querySelector('#timeline .todo-item.selected');
              if (first) try { first.focus({ preventScroll: true }); } catch (_) { /* ignored */ }
              D.cmd('activate_desktop_day_for_input');
            }
            return;
          }
          if (additive) return;
          self.clearSelection(true);
          self._showPreview(self._minuteAt(ev.clientY));
        };
        window.addEventListener('pointermove', move);
        window.addEventListener('pointerup', up);
      },

      _showPreview(minute) {
        self._removePreview();
        const line = D.el('div', 'preview-line');
        line.style.top = `${minute * D.hourHeight / 60}px`;
        line.appendChild(D.el('span', 'preview-chip', L.hhmm(minute)));
        D.$('timeline').appendChild(line);
      },

      _removePreview() { for (const p of document.querySelectorAll('.preview-line')) p.remove(); },

      // ---- creation popup -----------------------------------------------------------------------

      _openCreatePopup(minute, x, y) {
        for (const p of document.querySelectorAll('.create-popup')) p.remove();
        const pop = D.el('div', 'create-popup');
        pop.appendChild(D.el('div', 'create-time', L.hhmm(minute)));
        const input = D.el('input', 'create-input');
        input.type = 'text';
        input.placeholder = D.t('day.create.placeholder');
        const counter = D.el('span', 'create-counter', `0/${D.TODO_TITLE_MAX}`);
        const units = window.TitleUnits;
        input.addEventListener('input', () => {
          const cut = units.cut(input.value, D.TODO_TITLE_MAX);
          if (cut !== input.value) input.value = cut;
          counter.textContent = `${units.units(input.value)}/${D.TODO_TITLE_MAX}`;
        });
        pop.appendChild(input);
        pop.appendChild(counter);
        pop.appendChild(D.el('div', 'create-hint', D.t('day.create.hint')));
        document.body.appendChild(pop);
        const w = pop.offsetWidth || 240;
        const h = pop.offsetHeight || 90;
        pop.style.left = `${within(x + 8, 4, window.innerWidth - w - 4)}px`;
        pop.style.top = `${within(y + 8, 4, window.innerHeight - h - 4)}px`;
        let finished = false;
        const away = (e) => { if (!pop.contains(e.target)) finish(true); };
        const finish = async (create) => {
          if (finished) return;
          finished = true;
          document.removeEventListener('pointerdown', away, true);
          const title = units.cut(input.value.trim(), D.TODO_TITLE_MAX);
          pop.remove();
          if (create && title) {
            const [yy, mm, dd] = D.dateStr().split('-').map(Number);
            const start = L.localIso(new Date(yy, mm - 1, dd, Math.floor(minute / 60), minute % 60, 0));
            try {
              await window.API.createTodo({ title, start_time: start, priority: 0 });
            } catch (err) {
              D.warn('create failed:', D.errText(err));
              D.toast('error', D.t('day.create.failed'));
            }
          }
          D.cmd('deactivate_desktop_day');
        };
        input.addEventListener('keydown', (e) => {
          if (e.key === 'Enter') { e.preventDefault(); finish(true); }
          else if (e.key === 'Escape') { e.preventDefault(); e.stopPropagation(); finish(false); }
        });
        input.addEventListener('blur', () => finish(true));
        document.addEventListener('pointerdown', away, true);
        D.cmd('activate_desktop_day_for_input');
        setTimeout(() => { try { input.focus(); } catch (_) { /* ignored */ } }, 50);
      },

      // ---- deleting ----------------------------------------------------------------------------

      async _deleteOne(t, b) {
        try {
          await window.API.deleteTodo(t.id);
        } catch (err) {
          D.toast('error', D.errText(err) || D.t('day.delete.failed'));
          return;
        }
        D.selectedTodoIds.delete(String(t.id));
        if (b) b.remove();
        D.timeline.refresh();
      },

      async deleteSelectedTodos() {
        const ids = [...D.selectedTodoIds];
        const own = [];
        let skip = 0;
        for (const id of ids) {
          const t = self.todoById(id);
          if (!t) continue;
          if (L.teamPeer(t, D._myUserId, D._membersByUid)) skip++; else own.push(t);
        }
        D.selectedTodoIds = new Set();
        self._syncSelectionClasses();
        if (!own.length) {
          if (skip) D.toast('warn', D.t('day.delete.team_only'));
          D.cmd('deactivate_desktop_day');
          return;
        }
        for (const t of own) for (const b of self._itemElements(String(t.id))) b.remove();
        const results = await Promise.allSettled(own.map((t) => window.API.deleteTodo(t.id)));
        const ok = results.filter((r) => r.status === 'fulfilled').length;
        const sum = L.deleteSummary({ ok, fail: own.length - ok, skip, total: own.length });
        D.toast(sum.kind, D.t(sum.key, sum.vars));
        D.timeline.refresh();
        D.cmd('deactivate_desktop_day');
      },

      _onKey(e) {
        if (inField(e.target)) return;
        if (e.key === 'ArrowLeft') { e.preventDefault(); D.timeline.changeDate(-1); }
        else if (e.key === 'ArrowRight') { e.preventDefault(); D.timeline.changeDate(1); }
        else if ((e.key === 'Delete' || e.key === 'Backspace') && D.selectedTodoIds.size) { e.preventDefault(); self.deleteSelectedTodos(); }
        else if (e.key === 'Escape') {
          self._removePreview();
          for (const f of [['team', '__teamHandleEscape'], ['notes', '__notesHandleEscape']]) {
            const frame = document.querySelector(`iframe[data-tab="${f[0]}"]`);
            try { if (frame && frame.contentWindow[f[1]] && frame.contentWindow[f[1]]()) return; } catch (_) { /* other origin */ }
          }
          if (D.notifyCenter.handleEscape() === true) return;
          if (D.selectedTodoIds.size) self.clearSelection();
        }
      },

      // ---- context menu ---------------------------------------------------------------------------

      _closeMenu() { for (const m of document.querySelectorAll('.day-menu')) m.remove(); },

      _onContextMenu(e) {
        const hit = self._itemOf(e.target);
        if (!hit || !hit.t || L.isHabit(hit.t)) return;
        e.preventDefault();
        self.showContextMenu(hit.t, e.clientX, e.clientY, hit.b);
      },

      // entries: [{id, key, danger}]; onPick(id).
      openMenu(entries, x, y, onPick, margin = 4) {
        self._closeMenu();
        if (!entries.length) return null;
        const menu = D.el('div', 'day-menu');
        for (const en of entries) {
          const item = D.el('button', 'menu-item' + (en.danger ? ' danger' : ''), (en.prefix || '') + D.t(en.key));
          item.type = 'button';
          item.addEventListener('click', (ev) => { ev.stopPropagation(); self._closeMenu(); onPick(en.id); });
          menu.appendChild(item);
        }
        document.body.appendChild(menu);
        const w = menu.offsetWidth || 140;
        const h = menu.offsetHeight || entries.length * 30;
        menu.style.left = `${x + w > window.innerWidth - margin ? Math.max(margin, window.innerWidth - w - margin) : x}px`;
        menu.style.top = `${y + h > window.innerHeight - margin ? Math.max(margin, window.innerHeight - h - margin) : y}px`;
        const away = (ev) => {
          if (menu.contains(ev.target)) return;
          document.removeEventListener('click', away, true);
          document.removeEventListener('contextmenu', away, true);
          menu.remove();
        };
        setTimeout(() => {
          document.addEventListener('click', away, true);
          document.addEventListener('contextmenu', away, true);
        }, 0);
        return menu;
      },

      showContextMenu(t, x, y, b) {
        const peer = L.teamPeer(t, D._myUserId, D._membersByUid);
        const entries = L.menuEntries(t, peer, D.deskCards._isReminderCardPinned(t.id));
        self.openMenu(entries, x, y, async (id) => {
          if (id === 'pin') D.deskCards._reminderCardPin(t);
          else if (id === 'unpin') D.deskCards._reminderCardUnpin(t.id);
          else if (id === 'toggle') {
            const was = t.status === 'completed';
            try { await window.API.toggleComplete(t.id); if (!was) self.playCompletionFeedback(b); } catch (err) { D.warn('toggle failed:', D.errText(err)); }
            D.timeline.refresh();
          } else if (id === 'delete') self._deleteOne(t, b);
          else self._handleTeamAction(id, t);
        });
      },

      async _handleTeamAction(action, t) {
        const A = window.API;
        try {
          if (action === 'urge') { await A.urgeTask(t.id); D.toast('success', D.t('day.team.urged')); }
          else if (action === 'accept') { await A.acceptTask(t.id); D.toast('success', D.t('day.team.accepted')); D.timeline.refresh(); }
          else if (action === 'reject' || action === 'complete') {
            const M = window.TaskModals;
            const fn = action === 'reject' ? 'openReject' : 'openComplete';
            if (!M || typeof M[fn] !== 'function') { D.toast('error', D.t(`day.team.${action}_open_failed`)); return; }
            M[fn](t.id, { onDone: () => D.timeline.refresh() });
          } else if (action === 'cancel') {
            const yes = await window.ZDialog.confirm({ title: D.t('day.team.cancel_title'), message: D.t('day.team.cancel_msg'),
              confirmText: D.t('day.team.cancel_ok'), cancelText: D.t('common.cancel'), danger: true });
            if (!yes) return;
            await A.cancelAssignment(t.id);
            D.toast('success', D.t('day.team.cancelled'));
          }
        } catch (err) {
          D.toast('error', D.errText(err) || D.t('day.team.failed'));
        }
      },

      // ---- completion feedback ---------------------------------------------------------------------

      playCompletionFeedback(b) {
        const r = b ? b.getBoundingClientRect() : { left: 0, top: 0, width: 0, height: 0 };
        const x = within(r.left + r.width / 2, 20, window.innerWidth - 20);
        const y = within(r.top + r.height / 2, 28, window.innerHeight - 28);
        const label = D.el('div', 'praise-label', D.t(PRAISE[D._praiseIdx++ % PRAISE.length]));
        Object.assign(label.style, { left: `${x}px`, top: `${y}px` });
        document.body.appendChild(label);
        setTimeout(() => label.remove(), 1200);
        let reduced = false;
        try { reduced = window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches; } catch (_) { reduced = false; }
        if (reduced) return;
        for (let i = 0; i < 26; i++) {
          const p = D.el('span', 'confetti');
          const angle = (Math.random() * 300 - 150) * Math.PI / 180;
          const dist = 28 + Math.random() * 58;
          p.style.left = `${x}px`;
          p.style.top = `${y}px`;
          p.style.setProperty('--dx', `${Math.sin(angle) * dist}px`);
          p.style.setProperty('--dy', `${-Math.cos(angle) * dist}px`);
          p.style.setProperty('--hue', String(Math.floor(Math.random() * 360)));
          p.addEventListener('animationend', () => p.remove());
          setTimeout(() => p.remove(), 1500);
          document.body.appendChild(p);
        }
      },
    };
    return self;
  };

  window.DayTimelineInput = { make };
})();
