/* DesktopDay: the view switch, the quadrant view and the countdown view. */
(() => {
  'use strict';
  const D = window.DesktopDay;
  const L = window.DayLayout;
  const MODES = ['day', 'quad', 'anniv'];

  Object.assign(D, {
    _activeAddQ: 0,
    _activeAddInput: null,
    _annivFetching: null,
    _quadDragGuardUntil: 0,

    readViewMode() {
      const v = this.storageGet('day_view_mode');
      this.viewMode = MODES.includes(v) ? v : 'day';
    },

    setViewMode(mode, quiet) {
      if (!MODES.includes(mode)) return;
      this.viewMode = mode;
      this.storageSet('day_view_mode', mode);
      if (!quiet) this.render(); else this._applyViewMode();
    },

    _applyViewMode() {
      const m = this.viewMode;
      const root = this.$('dayRoot');
      if (root) root.setAttribute('data-day-view-mode', m);
      for (const b of document.querySelectorAll('.vt-seg [data-mode]')) b.classList.toggle('active', b.getAttribute('data-mode') === m);
      for (const id of ['dayPrev', 'dayToday', 'dayNext']) { const b = this.$(id); if (b) b.disabled = m === 'anniv'; }
      const show = (id, on) => { const n = this.$(id); if (n) n.hidden = !on; };
      show('annivAddFab', m === 'anniv');
      show('aiFab', m === 'day');
      show('timelineScroll', m === 'day');
      show('quadView', m === 'quad');
      show('annivView', m === 'anniv');
      show('sourceChips', m !== 'anniv');
      show('dayStats', m !== 'anniv');
      if (m !== 'day') show('allDayHabits', false);
    },

    // ---- quadrants ---------------------------------------------------------------

    renderQuadrant() {
      const view = this.$('quadView');
      if (!view) return;
      const pool = [...this.todos, ...this.undatedTodos];
      this._updateSourceChips(pool, 'p');
      const groups = { 1: [], 2: [], 3: [], 4: [] };
      // Habits of the day are items of the day too: the chips count them, so the quadrants show them.
      for (const t of pool) if (this._passes(t)) groups[L.quadrantOf(t)].push(t);
      if (!view.children.length) {
        for (let q = 1; q <= 4; q++) {
          const box = this.el('section', `quad q${q}`);
          box.dataset.q = String(q);
          const head = this.el('header', 'quad-head');
          head.appendChild(this.el('span', 'quad-title', this.t(L.QUADRANT_KEYS[q])));
          head.appendChild(this.el('span', 'quad-count', '0'));
          const plus = this.el('button', 'quad-plus', '+');
          plus.type = 'button';
          plus.addEventListener('click', () => this._openQuadInlineAdd(q));
          head.appendChild(plus);
          box.appendChild(head);
          const body = this.el('div', 'quad-body');
          body.addEventListener('dblclick', (e) => { if (e.target === body) this._openQuadInlineAdd(q); });
          box.appendChild(body);
          view.appendChild(box);
        }
      }
      for (let q = 1; q <= 4; q++) {
        const box = view.querySelector(`.quad[data-q="${q}"]`);
        box.querySelector('.quad-title').textContent = this.t(L.QUADRANT_KEYS[q]);
        // A field the user is typing in survives a refresh.
        if (this._activeAddQ === q && this._activeAddInput && this._activeAddInput.isConnected) continue;
        const total = this._dayCount(`q${q}`, groups[q].length);
        box.querySelector('.quad-count').textContent = String(total);
        const body = box.querySelector('.quad-body');
        body.textContent = '';
        for (const t of groups[q]) body.appendChild(this._quadRow(t));
        if (total > groups[q].length) body.appendChild(this.el('div', 'quad-item quad-more', this.t('day.overflow', { n: total - groups[q].length })));
        const add = this.el('button', 'quad-add-row');
        add.type = 'button';
        add.appendChild(this.el('span', 'plus', '+'));
        add.appendChild(this.el('span', '', this.t('quadrant.add_row')));
        add.addEventListener('click', () => this._openQuadInlineAdd(q));
        body.appendChild(add);
      }
    },

    _quadRow(t) {
      const row = this.el('div', 'quad-item');
      row.dataset.id = String(t.id);
      if (L.isCompleted(t)) row.classList.add('done');
      if (t.is_overdue) row.classList.add('overdue');
      const title = this.el('span', 'item-title', t.title || this.t('common.empty_title'));
      title.title = String(t.title || '');
      row.appendChild(title);
      const s = L.parseTime(t.start_time);
      if (s) row.appendChild(this.el('span', 'item-time', L.hhmm(L.minuteOfDay(s))));
      row.addEventListener('click', () => {
        if (Date.now() < this._quadDragGuardUntil) return;
        this.openTodoFromDayView(this.todoById(t.id), true);
      });
      row.addEventListener('pointerdown', (e) => this._quadDrag(e, row, t));
      row.addEventListener('contextmenu', (e) => { e.preventDefault(); this._quadMenu(t, e.clientX, e.clientY, row); });
      return row;
    },

    _quadAt(x, y) {
      const n = document.elementFromPoint ? document.elementFromPoint(x, y) : null;
      const box = n && n.closest ? n.closest('.quad') : null;
      return box ? Number(box.dataset.q) : 0;
    },

    _quadDrag(e, row, t) {
      // A habit's importance is not the to-do's to change, as its time is not on the timeline.
      if (e.button !== 0 || L.isHabit(t)) return;
      const x0 = e.clientX;
      const y0 = e.clientY;
      const from = L.quadrantOf(t);
      let ghost = null;
      const move = (ev) => {
        if (!ghost && Math.hypot(ev.clientX - x0, ev.clientY - y0) >= 4) {
          ghost = this.el('div', 'quad-ghost', t.title || this.t('common.empty_title'));
          document.body.appendChild(ghost);
          row.classList.add('dimmed');
          row.closest('.quad').classList.add('drag-source');
        }
        if (!ghost) return;
        ghost.style.left = `${ev.clientX + 12}px`;
        ghost.style.top = `${ev.clientY - 6}px`;
        const q = this._quadAt(ev.clientX, ev.clientY);
        for (const b of document.querySelectorAll('.quad')) b.classList.toggle('drop-target', Number(b.dataset.q) === q && q !== from);
      };
      const up = async (ev) => {
        window.removeEventListener('pointermove', move);
        window.removeEventListener('pointerup', up);
        if (!ghost) return;
        ghost.remove();
        row.classList.remove('dimmed');
        for (const b of document.querySelectorAll('.quad')) b.classList.remove('drop-target', 'drag-source');
        this._quadDragGuardUntil = Date.now() + 50;
        const q = this._quadAt(ev.clientX, ev.clientY);
        if (q && q !== from) await this.moveToQuadrant(t, q);
      };
      window.addEventListener('pointermove', move);
      window.addEventListener('pointerup', up);
    },

    async moveToQuadrant(t, q) {
      try {
        await window.API.request('PUT', `/api/quadrant/${encodeURIComponent(t.id)}`, L.quadrantFlags(q));
        this.toast('success', this.t('quadrant.moved', { quadrant: this.t(L.QUADRANT_KEYS[q]) }));
      } catch (err) {
        this.warn('quadrant move failed:', this.errText(err));
        this.toast('error', this.t('quadrant.move_failed'));
        return;
      }
      this.refresh();
    },

    _quadMenu(t, x, y, row) {
      const entries = [{ id: 'edit', key: 'day.menu.edit' }, { id: 'complete', key: 'day.menu.complete' },
        { id: 'delete', key: 'day.menu.delete', danger: true }];
      const menu = this.openMenu(entries, Math.max(4, x), Math.max(4, y), async (id) => {
        if (id === 'edit') this.openTodoFromDayView(this.todoById(t.id), true);
        else if (id === 'complete') {
          try {
            await window.API.request('POST', `/api/todos/${encodeURIComponent(t.id)}/mark-complete`, {});
            this.playCompletionFeedback(row);
          } catch (err) { this.warn('complete failed:', this.errText(err)); }
          this.refresh();
        } else if (id === 'delete') {
          const Z = window.ZDialog;
          const yes = Z && Z.confirm ? await Z.confirm({ title: this.t('quadrant.delete_title'),
            message: this.t('quadrant.delete_msg', { title: t.title || this.t('quadrant.delete_default_title') }),
            confirmText: this.t('common.delete'), cancelText: this.t('common.cancel'), danger: true }) : false;
          if (!yes) return;
          try { await window.API.deleteTodo(t.id); } catch (err) { this.warn('delete failed:', this.errText(err)); }
          this.refresh();
        }
      }, 6);
      if (menu) {
        const esc = (e) => { if (e.key === 'Escape') { this._closeMenu(); document.removeEventListener('keydown', esc, true); } };
        document.addEventListener('keydown', esc, true);
      }
    },

    _openQuadInlineAdd(q) {
      if (this._activeAddQ && this._activeAddInput) {
        if (this._activeAddInput.isConnected) { this._activeAddInput.focus(); return; }
        this._activeAddQ = 0;
        this._activeAddInput = null;
      }
      const body = document.querySelector(`.quad[data-q="${q}"] .quad-body`);
      if (!body) return;
      const addRow = body.querySelector('.quad-add-row');
      const input = this.el('input', 'quad-add-input');
      input.type = 'text';
      input.placeholder = this.t('quadrant.add_placeholder');
      input.addEventListener('input', () => {
        const cut = window.TitleUnits.cut(input.value, this.TODO_TITLE_MAX);
        if (cut !== input.value) input.value = cut;
      });
      if (addRow) addRow.replaceWith(input); else body.appendChild(input);
      this._activeAddQ = q;
      this._activeAddInput = input;
      let done = false;
      const finish = async (commit) => {
        if (done) return;
        done = true;
        const title = input.value.trim();
        this._activeAddQ = 0;
        this._activeAddInput = null;
        if (commit && title) {
          try {
            await window.API.request('POST', '/api/todos', Object.assign({ title }, L.quadrantFlags(q)));
          } catch (err) {
            this.warn('quadrant add failed:', this.errText(err));
            this.toast('error', this.t('quadrant.add_failed'));
          }
        }
        this.cmd('deactivate_desktop_day');
        this.refresh();
      };
      input.addEventListener('keydown', (e) => {
        if (e.key === 'Enter') { e.preventDefault(); finish(true); }
        else if (e.key === 'Escape') { e.preventDefault(); e.stopPropagation(); finish(false); }
      });
      input.addEventListener('blur', () => finish(true));
      this.cmd('activate_desktop_day_for_input');
      setTimeout(() => { try { input.focus(); } catch (_) { /* ignored */ } }, 50);
    },

    // ---- countdowns ---------------------------------------------------------------

    _dropAnniversaries() {
      this.anniversaries = null;
      if (this.viewMode === 'anniv') this.fetchAnniversaries();
    },

    fetchAnniversaries() {
      if (this._annivFetching) return this._annivFetching;
      this.annivLoading = true;
      this._annivFetching = (async () => {
        try {
          const body = await window.API.request('GET', '/api/anniversaries');
          this.anniversaries = Array.isArray(body && body.items) ? body.items : [];
          this.annivFetchError = '';
        } catch (err) {
          this.annivFetchError = this.errText(err);
          if (!this.anniversaries) this.anniversaries = [];
          this.warn('anniversaries failed:', this.annivFetchError);
        } finally {
          this.annivLoading = false;
          this._annivFetching = null;
        }
        if (this.viewMode === 'anniv') this.renderCountdown();
      })();
      return this._annivFetching;
    },

    renderCountdown() {
      const view = this.$('annivView');
      if (!view) return;
      if (this.anniversaries === null && !this._annivFetching) this.fetchAnniversaries();
      const items = this.anniversaries || [];
      view.textContent = '';
      if (!items.length) {
        if (this.annivLoading) return;
        const Z = window.ZEmpty;
        const box = this.el('div', 'anniv-empty');
        if (Z && typeof Z.render === 'function') {
          try { Z.render(box, { illustration: 'anniversary', compact: true, title: this.t('day.anniv.empty_title'), subtitle: this.t('day.anniv.empty_sub') }); } catch (_) { /* plain text below */ }
        }
        if (!box.children.length) {
          box.appendChild(this.el('div', 'empty-title', this.t('day.anniv.empty_title')));
          box.appendChild(this.el('div', 'empty-sub', this.t('day.anniv.empty_sub')));
        }
        view.appendChild(box);
        return;
      }
      for (const g of L.groupAnniversaries(items)) {
        const sec = this.el('section', `anniv-group g-${g.group}`);
        sec.appendChild(this.el('h3', 'anniv-group-label', this.t(g.key)));
        for (const a of g.items) sec.appendChild(this.countdownCards.annivCard(a));
        view.appendChild(sec);
      }
    },
  });
})();
