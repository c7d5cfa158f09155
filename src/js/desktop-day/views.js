/* DayViews: the view switch, the quadrant view and the countdown view.
 * make(D) takes the page: its helpers ($, el, cmd, t, toast, warn, errText,
 * storage), its state (viewMode, anniversaries, the quadrant's add field),
 * D.timeline (render, refresh, the source filter), D.timelineInput (menu,
 * opening a to-do, the completion feedback) and D.countdownCards' cards. */
(() => {
  'use strict';
  const L = window.DayLayout;
  const MODES = ['day', 'quad', 'anniv'];

  const make = (D) => {
    const self = {

      readViewMode() {
        const v = D.storageGet('day_view_mode');
        D.viewMode = MODES.includes(v) ? v : 'day';
      },

      setViewMode(mode, quiet) {
        if (!MODES.includes(mode)) return;
        D.viewMode = mode;
        D.storageSet('day_view_mode', mode);
        if (!quiet) D.timeline.render(); else self._applyViewMode();
      },

      _applyViewMode() {
        const m = D.viewMode;
        const root = D.$('dayRoot');
        if (root) root.setAttribute('data-day-view-mode', m);
        for (const b of document.querySelectorAll('.vt-seg [data-mode]')) b.classList.toggle('active', b.getAttribute('data-mode') === m);
        for (const id of ['dayPrev', 'dayToday', 'dayNext']) { const b = D.$(id); if (b) b.disabled = m === 'anniv'; }
        const show = (id, on) => { const n = D.$(id); if (n) n.hidden = !on; };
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
        const view = D.$('quadView');
        if (!view) return;
        const pool = [...D.todos, ...D.undatedTodos];
        D.timeline._updateSourceChips(pool);
        const groups = { 1: [], 2: [], 3: [], 4: [] };
        // Habits of the day are items of the day too: the chips count them, so the quadrants show them.
        for (const t of pool) if (D.timeline._passes(t)) groups[L.quadrantOf(t)].push(t);
        if (!view.children.length) {
          for (let q = 1; q <= 4; q++) {
            const box = D.el('section', `quad q${q}`);
            box.dataset.q = String(q);
            const head = D.el('header', 'quad-head');
            head.appendChild(D.el('span', 'quad-title', D.t(L.QUADRANT_KEYS[q])));
            head.appendChild(D.el('span', 'quad-count', '0'));
            const plus = D.el('button', 'quad-plus', '+');
            plus.type = 'button';
            plus.addEventListener('click', () => self._openQuadInlineAdd(q));
            head.appendChild(plus);
            box.appendChild(head);
            const body = D.el('div', 'quad-body');
            body.addEventListener('dblclick', (e) => { if (e.target === body) self._openQuadInlineAdd(q); });
            box.appendChild(body);
            view.appendChild(box);
          }
        }
        for (let q = 1; q <= 4; q++) {
          const box = view.querySelector(`.quad[data-q="${q}"]`);
          box.querySelector('.quad-title').textContent = D.t(L.QUADRANT_KEYS[q]);
          // A field the user is typing in survives a refresh.
          if (D._activeAddQ === q && D._activeAddInput && D._activeAddInput.isConnected) continue;
          box.querySelector('.quad-count').textContent = String(groups[q].length);
          const body = box.querySelector('.quad-body');
          body.textContent = '';
          for (const t of groups[q]) body.appendChild(self._quadRow(t));
          const add = D.el('button', 'quad-add-row');
          add.type = 'button';
          add.appendChild(D.el('span', 'plus', '+'));
          add.appendChild(D.el('span', '', D.t('quadrant.add_row')));
          add.addEventListener('click', () => self._openQuadInlineAdd(q));
          body.appendChild(add);
        }
      },

      _quadRow(t) {
        const row = D.el('div', 'quad-item');
        row.dataset.id = String(t.id);
        if (L.isCompleted(t)) row.classList.add('done');
        if (t.is_overdue) row.classList.add('overdue');
        const title = D.el('span', 'item-title', t.title || D.t('common.empty_title'));
        title.title = String(t.title || '');
        row.appendChild(title);
        const s = L.parseTime(t.start_time);
        if (s) row.appendChild(D.el('span', 'item-time', L.hhmm(L.minuteOfDay(s))));
        row.addEventListener('click', () => {
          if (Date.now() < D._quadDragGuardUntil) return;
          D.timelineInput.openTodoFromDayView(D.timelineInput.todoById(t.id), true);
        });
        row.addEventListener('pointerdown', (e) => self._quadDrag(e, row, t));
        row.addEventListener('contextmenu', (e) => { e.preventDefault(); self._quadMenu(t, e.clientX, e.clientY, row); });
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
            ghost = D.el('div', 'quad-ghost', t.title || D.t('common.empty_title'));
            document.body.appendChild(ghost);
            row.classList.add('dimmed');
            row.closest('.quad').classList.add('drag-source');
          }
          if (!ghost) return;
          ghost.style.left = `${ev.clientX + 12}px`;
          ghost.style.top = `${ev.clientY - 6}px`;
          const q = self._quadAt(ev.clientX, ev.clientY);
          for (const b of document.querySelectorAll('.quad')) b.classList.toggle('drop-target', Number(b.dataset.q) === q && q !== from);
        };
        const up = async (ev) => {
          window.removeEventListener('pointermove', move);
          window.removeEventListener('pointerup', up);
          if (!ghost) return;
          ghost.remove();
          row.classList.remove('dimmed');
          for (const b of document.querySelectorAll('.quad')) b.classList.remove('drop-target', 'drag-source');
          D._quadDragGuardUntil = Date.now() + 50;
          const q = self._quadAt(ev.clientX, ev.clientY);
          if (q && q !== from) await self.moveToQuadrant(t, q);
        };
        window.addEventListener('pointermove', move);
        window.addEventListener('pointerup', up);
      },

      async moveToQuadrant(t, q) {
        try {
          await window.API.request('PUT', `/api/quadrant/${encodeURIComponent(t.id)}`, L.quadrantFlags(q));
          D.toast('success', D.t('quadrant.moved', { quadrant: D.t(L.QUADRANT_KEYS[q]) }));
        } catch (err) {
          D.warn('quadrant move failed:', D.errText(err));
          D.toast('error', D.t('quadrant.move_failed'));
          return;
        }
        D.timeline.refresh();
      },

      _quadMenu(t, x, y, row) {
        const entries = [{ id: 'edit', key: 'day.menu.edit' }, { id: 'complete', key: 'day.menu.complete' },
          { id: 'delete', key: 'day.menu.delete', danger: true }];
        const menu = D.timelineInput.openMenu(entries, Math.max(4, x), Math.max(4, y), async (id) => {
          if (id === 'edit') D.timelineInput.openTodoFromDayView(D.timelineInput.todoById(t.id), true);
          else if (id === 'complete') {
            try {
              await window.API.request('POST', `/api/todos/${encodeURIComponent(t.id)}/mark-complete`, {});
              D.timelineInput.playCompletionFeedback(row);
            } catch (err) { D.warn('complete failed:', D.errText(err)); }
            D.timeline.refresh();
          } else if (id === 'delete') {
            const Z = window.ZDialog;
            const yes = Z && Z.confirm ? await Z.confirm({ title: D.t('quadrant.delete_title'),
              message: D.t('quadrant.delete_msg', { title: t.title || D.t('quadrant.delete_default_title') }),
              confirmText: D.t('common.delete'), cancelText: D.t('common.cancel'), danger: true }) : false;
            if (!yes) return;
            try { await window.API.deleteTodo(t.id); } catch (err) { D.warn('delete failed:', D.errText(err)); }
            D.timeline.refresh();
          }
        }, 6);
        if (menu) {
          const esc = (e) => { if (e.key === 'Escape') { D.timelineInput._closeMenu(); document.removeEventListener('keydown', esc, true); } };
          document.addEventListener('keydown', esc, true);
        }
      },

      _openQuadInlineAdd(q) {
        if (D._activeAddQ && D._activeAddInput) {
          if (D._activeAddInput.isConnected) { D._activeAddInput.focus(); return; }
          D._activeAddQ = 0;
          D._activeAddInput = null;
        }
        const body = document.querySelector(`.quad[data-q="${q}"] .quad-body`);
        if (!body) return;
        const addRow = body.querySelector('.quad-add-row');
        const input = D.el('input', 'quad-add-input');
        input.type = 'text';
        input.placeholder = D.t('quadrant.add_placeholder');
        input.addEventListener('input', () => {
          const cut = window.TitleUnits.cut(input.value, D.TODO_TITLE_MAX);
          if (cut !== input.value) input.value = cut;
        });
        if (addRow) addRow.replaceWith(input); else body.appendChild(input);
        D._activeAddQ = q;
        D._activeAddInput = input;
        let done = false;
        const finish = async (commit) => {
          if (done) return;
          done = true;
          const title = input.value.trim();
          D._activeAddQ = 0;
          D._activeAddInput = null;
          if (commit && title) {
            try {
              await window.API.request('POST', '/api/todos', Object.assign({ title }, L.quadrantFlags(q)));
            } catch (err) {
              D.warn('quadrant add failed:', D.errText(err));
              D.toast('error', D.t('quadrant.add_failed'));
            }
          }
          D.cmd('deactivate_desktop_day');
          D.timeline.refresh();
        };
        input.addEventListener('keydown', (e) => {
          if (e.key === 'Enter') { e.preventDefault(); finish(true); }
          else if (e.key === 'Escape') { e.preventDefault(); e.stopPropagation(); finish(false); }
        });
        input.addEventListener('blur', () => finish(true));
        D.cmd('activate_desktop_day_for_input');
        setTimeout(() => { try { input.focus(); } catch (_) { /* ignored */ } }, 50);
      },

      // ---- countdowns ---------------------------------------------------------------

      _dropAnniversaries() {
        D.anniversaries = null;
        if (D.viewMode === 'anniv') self.fetchAnniversaries();
      },

      fetchAnniversaries() {
        if (D._annivFetching) return D._annivFetching;
        D.annivLoading = true;
        D._annivFetching = (async () => {
          try {
            const body = await window.API.request('GET', '/api/anniversaries');
            D.anniversaries = Array.isArray(body && body.items) ? body.items : [];
            D.annivFetchError = '';
          } catch (err) {
            D.annivFetchError = D.errText(err);
            if (!D.anniversaries) D.anniversaries = [];
            D.warn('anniversaries failed:', D.annivFetchError);
          } finally {
            D.annivLoading = false;
            D._annivFetching = null;
          }
          if (D.viewMode === 'anniv') self.renderCountdown();
        })();
        return D._annivFetching;
      },

      renderCountdown() {
        const view = D.$('annivView');
        if (!view) return;
        if (D.anniversaries === null && !D._annivFetching) self.fetchAnniversaries();
        const items = D.anniversaries || [];
        view.textContent = '';
        if (!items.length) {
          if (D.annivLoading) return;
          const Z = window.ZEmpty;
          const box = D.el('div', 'anniv-empty');
          if (Z && typeof Z.render === 'function') {
            try { Z.render(box, { illustration: 'anniversary', compact: true, title: D.t('day.anniv.empty_title'), subtitle: D.t('day.anniv.empty_sub') }); } catch (_) { /* plain text below */ }
          }
          if (!box.children.length) {
            box.appendChild(D.el('div', 'empty-title', D.t('day.anniv.empty_title')));
            box.appendChild(D.el('div', 'empty-sub', D.t('day.anniv.empty_sub')));
          }
          view.appendChild(box);
          return;
        }
        for (const g of L.groupAnniversaries(items)) {
          const sec = D.el('section', `anniv-group g-${g.group}`);
          sec.appendChild(D.el('h3', 'anniv-group-label', D.t(g.key)));
          for (const a of g.items) sec.appendChild(D.countdownCards.annivCard(a));
          view.appendChild(sec);
        }
      },
    };
    return self;
  };

  window.DayViews = { make };
})();
