/* DesktopMonth, the input: clicks on cells with the 280 ms rule, the
 * keyboard, renaming in place, opening a to-do by its kind, deleting, and
 * dragging a to-do to another day. */
(() => {
  'use strict';

  const D = window.DesktopMonth;
  const G = window.MonthGrid;
  const { emit } = window.PageKit;
  const CLICK_MS = 280;
  const DRAG_PX = 4;
  const ARROWS = { ArrowLeft: -1, ArrowRight: 1, ArrowUp: -7, ArrowDown: 7 };

  const masked = () => document.body.classList.contains('privacy-masked');
  const typing = () => {
    const a = document.activeElement;
    return !!(a && (a.tagName === 'INPUT' || a.tagName === 'TEXTAREA' || a.isContentEditable));
  };

  Object.assign(D, {
    _clickTimer: null,
    _clickAction: null,
    _drag: null,

    cancelPendingClick() {
      clearTimeout(this._clickTimer);
      this._clickTimer = null;
      this._clickAction = null;
    },

    // The action runs after 280 ms unless a second click or a double-click comes first.
    later(action) {
      this.cancelPendingClick();
      this._clickAction = action;
      this._clickTimer = setTimeout(() => {
        this._clickTimer = null;
        const run = this._clickAction;
        this._clickAction = null;
        if (run) run();
      }, CLICK_MS);
    },

    select(date) {
      this.selectedDate = date;
      for (const c of document.querySelectorAll('.mc-cell.selected')) c.classList.remove('selected');
      const cell = document.querySelector(`.mc-cell[data-date="${date}"]`);
      if (cell) cell.classList.add('selected');
      emit('desktop-month-date-clicked', date);
    },

    async openDay(date) {
      await this.cmd('open_desktop_day_view');
      emit('desktop-month-open-day-panel', date);
      if (!this.embedded) await this.cmd('close_desktop_month_view', { userInitiated: false });
    },

    async focusGrid() {
      await this.cmd('activate_desktop_month_interaction');
      const grid = document.getElementById('monthGrid');
      if (grid) grid.focus();
    },

    onGridClick(e) {
      if (e.button !== 0 || this._justDragged) return;
      const cell = e.target.closest('.mc-cell');
      if (!cell) return;
      const date = cell.dataset.date;
      if (e.target.closest('.mc-del')) return;
      const pending = this._clickTimer !== null && this._clickAction && this._clickAction.date === date;
      this.select(date);
      if (e.target.closest('.mc-more')) {
        if (pending) { this.cancelPendingClick(); this.openQuickAdd(date); return; }
        const action = () => this.openDayList(date);
        action.date = date;
        this.later(action);
        return;
      }
      if (e.target.closest('.mc-todo')) return;
      if (pending) {
        // A second click within 280 ms is a double-click: the quick-add form, not the day widget.
        this.cancelPendingClick();
        this.openQuickAdd(date);
        return;
      }
      this.focusGrid();
      const action = () => this.openDay(date);
      action.date = date;
      this.later(action);
    },

    onGridDblClick(e) {
      const cell = e.target.closest('.mc-cell');
      if (!cell) return;
      this.cancelPendingClick();
      const todoEl = e.target.closest('.mc-todo');
      if (todoEl) {
        const t = this.findTodo(todoEl.dataset.id);
        if (!t) return;
        if (G.isHabit(t)) this.openHabit(t);
        else this.startRename(todoEl, t);
        return;
      }
      if (e.target.closest('.mc-del')) return;
      if (!document.querySelector('.mq-form')) this.openQuickAdd(cell.dataset.date);
    },

    onKey(e) {
      if (typing()) return;
      const todoEl = document.activeElement && document.activeElement.closest && document.activeElement.closest('.mc-todo');
      if (todoEl && (e.key === 'Enter' || e.key === 'F2')) {
        const t = this.findTodo(todoEl.dataset.id);
        if (t && !G.isHabit(t)) { e.preventDefault(); this.startRename(todoEl, t); }
        return;
      }
      if (e.key === 'Escape') { this.closeMenus(); this.leaveLayoutAdjusting(); return; }
      const by = ARROWS[e.key];
      const grid = document.getElementById('monthGrid');
      if (!by || !grid || !grid.contains(document.activeElement)) return;
      e.preventDefault();
      const cur = G.parseYmd(this.selectedDate) || this.now();
      const next = G.addDays(cur, by);
      const date = G.ymd(next);
      if (next.getMonth() !== this.monthAnchor.getMonth() || next.getFullYear() !== this.monthAnchor.getFullYear()) {
        this.monthAnchor = G.firstOfMonth(next);
        this.selectedDate = date;
        this.renderMonth();
        this.refreshMonth();
        grid.focus();
      }
      this.select(date);
    },

    // ---- renaming -----------------------------------------------------------------

    startRename(el, t) {
      if (masked() || !G.editable(t)) return;
      const titleEl = el.querySelector('.mc-todo-title');
      const input = document.createElement('input');
      input.className = 'mc-rename';
      input.value = t.title || '';
      input.maxLength = 200;
      titleEl.replaceWith(input);
      this._renameInput = input;
      input.focus();
      let done = false;
      const finish = async (save) => {
        if (done) return;
        done = true;
        const title = window.TitleUnits ? window.TitleUnits.cut(input.value.trim(), 40) : input.value.trim();
        if (save && !title) {
          this.toast('error', 'edit_todo.err.title_empty');
          done = false;
          input.focus();
          return;
        }
        if (save && title !== t.title) {
          try {
            await window.API.updateTodo(t.id, { title });
            t.title = title;
          } catch (err) {
            this.warn('rename failed:', String((err && err.message) || err));
            this.toast('error', 'edit_todo.err.network');
          }
        }
        if (this._renameInput === input) this._renameInput = null;
        this.renderMonth();
      };
      input.addEventListener('keydown', (e) => {
        e.stopPropagation();
        if (e.key === 'Enter') finish(true);
        else if (e.key === 'Escape') finish(false);
      });
      input.addEventListener('blur', () => finish(true));
    },

    // ---- opening and deleting -----------------------------------------------------

    async openHabit(t) {
      const today = G.ymd(this.now());
      const occ = t.start_time ? G.ymd(G.parseTime(t.start_time)) : '';
      const done = G.isDone(t);
      const isToday = occ === today;
      const r = await this.cmd('open_habit_workbench', {
        habitId: (isToday && !done) || done ? String(t.habit_id ?? t.id) : null, theme: this.theme(), directCheckin: isToday && !done,
        readOnlyCheckin: done, occurrenceDate: occ, sourceView: 'desktop-month',
      });
      if (!r.ok) this.toast('error', 'month.open_failed');
    },

    async openTodo(t) {
      if (G.isHabit(t)) { this.openHabit(t); return; }
      if (G.editable(t) && !String(t.id).includes('@')) { this.openQuickAdd(G.ymd(G.parseTime(t.start_time) || this.now()), t); return; }
      if (t.linked_note_id) {
        await this.cmd('note_current_theme', { theme: this.theme() });
        const r = await this.cmd('open_note_editor', { noteId: String(t.linked_note_id), theme: this.theme() });
        if (!r.ok) this.toast('error', 'month.open_failed');
        return;
      }
      const name = (uid) => {
        const m = this.membersByUid.get(String(uid));
        return m ? String(m.nickname || m.username || '') : '';
      };
      const json = Object.assign({}, t, { _creator_name: name(t.created_by_id), _assignee_name: name(t.assignee_id), _theme: this.theme() });
      const r = await this.cmd('show_edit_todo_popup', { todoId: String(t.id), todoJson: JSON.stringify(json), replaceExisting: false });
      if (!r.ok) this.toast('error', 'month.open_failed');
    },

    async deleteTodo(t) {
      const dlg = window.ZDialog;
      const sure = dlg && typeof dlg.confirm === 'function'
        ? await dlg.confirm({ title: this.t('month.todo.delete_title'), message: this.t('month.todo.delete_message', { title: t.title || this.t('common.empty_title') }),
          danger: true, confirmText: this.t('common.delete'), cancelText: this.t('common.cancel') })
        : true;
      if (!sure) return;
      try {
        await window.API.deleteTodo(t.id);
      } catch (e) {
        this.warn('delete failed:', String((e && e.message) || e));
        this.toast('error', 'month.todo.delete_failed');
        return;
      }
      this.removeTodo(t.id);
      this.renderMonth();
      this.toast('success', 'toast.deleted');
    },

    // ---- dragging -----------------------------------------------------------------

    onPointerDown(e) {
      if (e.button !== 0 || masked()) return;
      const el = e.target.closest('.mc-todo');
      if (!el || e.target.closest('.mc-del, .mc-rename')) return;
      const t = this.findTodo(el.dataset.id);
      if (!t || !G.editable(t) || !t.start_time) return;
      this._drag = { todo: t, el, x: e.clientX, y: e.clientY, active: false };
    },

    onPointerMove(e) {
      const d = this._drag;
      if (!d) return;
      if (!d.active && (Math.abs(e.clientX - d.x) >= DRAG_PX || Math.abs(e.clientY - d.y) >= DRAG_PX)) {
        d.active = true;
        d.el.classList.add('dragging');
        document.body.classList.add('month-dragging');
        // Dragged out of a day's list: the list gives way to the cells under it.
        if (d.el.closest('.mm-daylist')) this.closeMenus();
        this.holdGrant(true);
      }
      if (!d.active) return;
      for (const c of document.querySelectorAll('.mc-cell.drop-target')) c.classList.remove('drop-target');
      const cell = this.cellAt(e.clientX, e.clientY);
      if (cell) cell.classList.add('drop-target');
    },

    cellAt(x, y) {
      const hit = typeof document.elementFromPoint === 'function' ? document.elementFromPoint(x, y) : null;
      return hit && hit.closest ? hit.closest('.mc-cell') : null;
    },

    cancelDrag() {
      const d = this._drag;
      this._drag = null;
      if (!d) return;
      d.el.classList.remove('dragging');
      document.body.classList.remove('month-dragging');
      for (const c of document.querySelectorAll('.mc-cell.drop-target')) c.classList.remove('drop-target');
      if (d.active && !this.overlayOpen()) this.holdGrant(false);
    },

    async onPointerUp(e) {
      const d = this._drag;
      if (!d) return;
      const active = d.active;
      const cell = active ? this.cellAt(e.clientX, e.clientY) : null;
      this.cancelDrag();
      if (!active) return;
      // The click that follows a drag's release is not a click on the cell.
      this._justDragged = true;
      setTimeout(() => { this._justDragged = false; }, 0);
      if (!cell) return;
      await this.moveTodo(d.todo, cell.dataset.date);
    },

    async moveTodo(t, date) {
      const times = G.movedTimes(t, date);
      if (!times || G.ymd(G.parseTime(t.start_time)) === date) return;
      try {
        await window.API.updateTodo(t.id, times);
        this.toast('success', 'month.todo.moved', { date });
      } catch (e) {
        this.warn('move failed:', String((e && e.message) || e));
        this.toast('error', 'month.todo.move_failed');
      }
      this.refreshMonth();
    },
  });
})();
