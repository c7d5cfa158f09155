/* DayTimeline: loading a day, the date header and navigation, the month
 * widget's events, and drawing the 24-hour timeline. make(D) takes the page:
 * its helpers ($, el, cmd, t, lang, toast, warn, errText, storage, emitAll),
 * its state (todos, selection, dates, team, refresh flags), D.views for the
 * other two views, D.timelineInput for opening, the menu and team actions,
 * D.tabs for the tab and top-bar date and D.deskCards' reminder cards. */
(() => {
  'use strict';
  const L = window.DayLayout;
  const BUCKET = 'todos_by_date';
  const DEBOUNCE_MS = 250;
  const TEAM_RELOAD_GAP_MS = 5000;

  const isoDateValid = (v) => {
    const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(v || ''));
    if (!m) return null;
    const d = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
    return d.getFullYear() === Number(m[1]) && d.getMonth() === Number(m[2]) - 1 && d.getDate() === Number(m[3]) ? d : null;
  };
  const listOf = (body) => (Array.isArray(body) ? body : body && Array.isArray(body.items) ? body.items : []);

  const make = (D) => {
    const self = {
      isoDateValid,

      // ---- loading ---------------------------------------------------------------

      scheduleRefresh() {
        if (D._isSleeping) { D._refreshDirty = true; return; }
        if (D._refreshTimer) clearTimeout(D._refreshTimer);
        D._refreshTimer = setTimeout(() => { D._refreshTimer = null; self.refresh(); }, DEBOUNCE_MS);
      },

      async refresh() {
        if (D._isSleeping || D._refreshInflight) { D._refreshDirty = true; return; }
        D._refreshInflight = true;
        const date = D.dateStr();
        try {
          try {
            const cached = await window.CacheStore.get(BUCKET, date);
            if (cached && Array.isArray(cached.items) && cached.items.length && date === D.dateStr()) {
              D.todos = cached.items.filter((t) => t && t.start_time);
              D._daySummary = null;
              self.render();
            }
          } catch (_) { /* the cache is a head start only */ }
          try {
            const body = await window.API.getTodosByDate(date, { includeUndated: true });
            if (date !== D.dateStr()) { D._refreshDirty = true; return; }
            const all = listOf(body).filter((t) => t && typeof t === 'object');
            D.deskCards._reconcileReminderCards(all.filter((t) => t.start_time));
            // A huge day keeps what its views can show and the counts of the rest.
            const kept = window.DayAnswer.keepShown(all, self._dayRules());
            D._daySummary = kept.summary;
            D.todos = kept.items.filter((t) => t.start_time);
            D.undatedTodos = kept.items.filter((t) => !t.start_time);
            D._refused = false;
            if (window.DayAnswer.cacheable(D.todos)) {
              Promise.resolve(window.CacheStore.put(BUCKET, date, { items: D.todos, cached_at: Date.now() })).catch(() => {});
            }
            self.render();
            D.pinCardFeed.publish(D.todos);
          } catch (e) {
            D.warn('day fetch failed:', D.errText(e));
            if (window.DayAnswer.isRefused(e) && date === D.dateStr()) {
              // Nothing of the day can be shown; the hours and the reason can.
              D.todos = [];
              D.undatedTodos = [];
              D._daySummary = null;
              D._refused = true;
              self.render();
            } else {
              D.toast('error', D.t('day.refresh_failed'));
            }
          }
        } finally {
          D._refreshInflight = false;
          if (D._refreshDirty) { D._refreshDirty = false; self.scheduleRefresh(); }
        }
      },

      _updateCacheFromEvent(event, d) {
        const C = window.CacheStore;
        const id = d.id ?? d.todo_id;
        try {
          if (event === 'todo_deleted') { if (id !== undefined) C.removeTodoFromAllBuckets(id); }
          else if (d.start_time && d.id !== undefined) C.upsertTodoInDateBucket(d);
        } catch (_) { /* ignored */ }
      },

      // ---- team context ---------------------------------------------------------------

      async _loadTeamContext() {
        let teams = [];
        try { teams = listOf(await window.API.listTeams()); } catch (e) { D.warn('teams failed:', D.errText(e)); return; }
        const members = new Map();
        for (const team of teams) {
          try {
            for (const m of listOf(await window.API.listTeamMembers(team.id))) {
              const uid = String(m.user_id ?? m.id);
              if (!members.has(uid)) members.set(uid, m);
            }
          } catch (e) {
            D.warn('members of a team failed:', D.errText(e));
          }
        }
        D._teams = teams;
        D._membersByUid = members;
      },

      async _lazyReloadTeamContext() {
        if (D._teamReloading || Date.now() - D._teamReloadAt < TEAM_RELOAD_GAP_MS) return;
        D._teamReloading = true;
        D._teamReloadAt = Date.now();
        try { await self._loadTeamContext(); } finally { D._teamReloading = false; }
        self.refresh();
      },

      peerOf(t) {
        const p = L.teamPeer(t, D._myUserId, D._membersByUid);
        if (p && !p.name) setTimeout(() => self._lazyReloadTeamContext(), 0);
        return p;
      },

      // ---- dates ------------------------------------------------------------------------

      _selectDate(d) {
        D.selectedDate = new Date(d.getFullYear(), d.getMonth(), d.getDate());
        D.timelineInput.clearSelection(true);
      },

      async changeDate(delta) {
        const d = new Date(D.selectedDate);
        d.setDate(d.getDate() + delta);
        self._selectDate(d);
        self._renderDateHeader();
        D.emitAll('desktop-day-date-changed', D.dateStr());
        await self.refresh();
        self.scrollToFirstItem();
      },

      async goToday() {
        self._selectDate(new Date());
        self._renderDateHeader();
        D.emitAll('desktop-day-date-changed', D.dateStr());
        await self.refresh();
        self.scrollToNow();
      },

      checkDayRollover() {
        const today = D.todayStr();
        if (today === D.lastTodayStr) return;
        const wasToday = D.dateStr() === D.lastTodayStr;
        D.lastTodayStr = today;
        if (!wasToday) return;
        self._selectDate(new Date());
        self.refresh();
        D.emitAll('desktop-day-date-changed', today);
      },

      _listenMonthEvents() {
        const P = window.PageKit;
        P.listen('desktop-month-date-clicked', async (e) => {
          const d = isoDateValid(P.payloadOf(e));
          if (!d) return;
          self._selectDate(d);
          await self.refresh();
          self.scrollToFirstItem();
        });
        P.listen('desktop-month-open-day-panel', async (e) => {
          const d = isoDateValid(P.payloadOf(e));
          if (!d) return;
          D.tabs.switchTab('day');
          if (D.viewMode !== 'day') D.views.setViewMode('day', true);
          const changed = L.ymd(d) !== D.dateStr();
          self._selectDate(d);
          if (changed) await self.refresh(); else self.render();
          self.scrollToFirstItem();
        });
        P.listen('desktop-month-visibility', (e) => self._onMonthVisibility(P.payloadOf(e) === true));
        P.listen('desktop-month-embedded-changed', (e) => self._onMonthEmbedded(P.payloadOf(e) === true));
      },

      _onMonthVisibility(visible) {
        const btn = D.$('monthToggle');
        if (btn) btn.title = D.t(visible ? 'day.month.collapse' : 'day.month.expand');
        const root = D.$('dayRoot');
        if (root) root.classList.toggle('month-expanded', visible);
        if (!visible) self._onMonthEmbedded(false);
      },

      _onMonthEmbedded(embedded) {
        const root = D.$('dayRoot');
        if (root) { if (embedded) root.setAttribute('data-month-embedded', ''); else root.removeAttribute('data-month-embedded'); }
        const btn = D.$('monthToggle');
        if (btn) btn.hidden = embedded;
      },

      async _restoreMonth() {
        const r = await D.cmd('get_desktop_month_embedded');
        if (r.ok) self._onMonthEmbedded(r.value === true || (Array.isArray(r.value) && r.value[0] === true));
        if (D.storageGet('desktop_month_embedded_v2') === '1') await D.cmd('ensure_desktop_month_view');
      },

      async toggleMonth() {
        if (D._monthToggleBusy) return;
        const btn = D.$('monthToggle');
        D._monthToggleBusy = true;
        if (btn) { btn.disabled = true; btn.classList.add('busy'); }
        try { await D.cmd('toggle_desktop_month_view'); } finally {
          D._monthToggleBusy = false;
          if (btn) { btn.disabled = false; btn.classList.remove('busy'); }
        }
      },

      // ---- header -----------------------------------------------------------------------

      _renderDateHeader() {
        const main = D.$('dateMain');
        const sub = D.$('dateSub');
        const pill = D.$('datePill');
        if (!main || !sub) return;
        const d = D.selectedDate;
        const today = new Date();
        const isToday = L.ymd(d) === L.ymd(today);
        if (pill) {
          pill.classList.toggle('is-today', isToday);
          pill.classList.toggle('is-view-title', D.viewMode === 'anniv');
        }
        if (D.viewMode === 'anniv') { main.textContent = D.t('day.header.countdown'); sub.textContent = ''; D.tabs.updateTopbarDate(); return; }
        main.textContent = L.dateMainLabel(d, D.lang(), D.t);
        let text = L.distanceLabel(L.dayDiff(d, today), D.t);
        if (D.lang() !== 'en-US') {
          const C = window.CalendarUtil;
          const lunar = C.getLunarLabel(d);
          if (lunar) text += ` · ${lunar}`;
          const hol = C.getHoliday(L.ymd(d));
          if (hol && hol.name && (!isToday || !text.includes(hol.name))) text += ` · ${hol.name}`;
        }
        sub.textContent = text;
        D.tabs.updateTopbarDate();
      },

      _tickClock() {
        const c = D.$('dayClock');
        if (!c) return;
        const n = new Date();
        c.textContent = `${L.pad2(n.getHours())}:${L.pad2(n.getMinutes())}:${L.pad2(n.getSeconds())}`;
        if (D._topbarDateDay !== L.ymd(n)) D.tabs.updateTopbarDate();
      },

      // ---- render -------------------------------------------------------------------------

      render() {
        if (D._isSleeping) { D._refreshDirty = true; return; }
        self._renderDateHeader();
        D.views._applyViewMode();
        if (D.viewMode === 'quad') { D.views.renderQuadrant(); return; }
        if (D.viewMode === 'anniv') { D.views.renderCountdown(); return; }
        self._renderTimeline();
      },

      // What keepShown needs to know of the day's views.
      _dayRules() {
        const me = D._myUserId;
        return {
          sourceOf: (t) => L.sourceOf(t, me),
          hoursOf: (t) => L.expandHabits([t]).filter((x) => !L.isAllDayHabit(x)).map((x) => L.parseTime(x.start_time)).filter(Boolean).map((d) => d.getHours()),
          quadrantOf: L.quadrantOf,
        };
      },

      // How many of the day's items in `scope` pass the filter: `kept` when the day is held whole.
      _dayCount(scope, kept) {
        return D._daySummary ? window.DayAnswer.count(D._daySummary, scope, D._sourceFilter) : kept;
      },

      _updateSourceChips(items, scope = 'd') {
        const c = D._daySummary ? window.DayAnswer.sourceCounts(D._daySummary, scope) : L.sourceCounts(items, D._myUserId);
        for (const b of document.querySelectorAll('#sourceChips [data-source]')) {
          const s = b.getAttribute('data-source');
          b.textContent = D.t(`day.source.${s}`, { n: c[s] });
          b.classList.toggle('active', s === D._sourceFilter);
        }
      },

      _passes(t) { return L.passesFilter(t, D._sourceFilter, D._myUserId); },

      _renderTimeline() {
        const tl = D.$('timeline');
        if (!tl) return;
        tl.textContent = '';
        tl.style.height = `${24 * D.hourHeight}px`;
        for (let h = 0; h < 24; h++) {
          const row = D.el('div', 'hour-row');
          row.style.top = `${h * D.hourHeight}px`;
          row.dataset.hour = String(h);
          row.appendChild(D.el('span', 'hour-label', `${L.pad2(h)}:00`));
          tl.appendChild(row);
        }
        self._updateSourceChips(D.todos);
        const passing = D.todos.filter((t) => self._passes(t));
        self._renderAllDay(passing.filter(L.isAllDayHabit));
        const buckets = L.bucketByHour(L.expandHabits(D.todos), (t) => self._passes(t));
        const shown = [];
        const overflow = [];
        buckets.forEach((b, hour) => {
          const parts = L.splitBucket(b);
          shown.push(...parts.shown);
          const hidden = self._dayCount(`h${hour}`, b.length) - parts.shown.length;
          if (hidden > 0) overflow.push({ hour, items: parts.hidden, n: hidden });
        });
        const cols = L.computeLayoutColumns(shown);
        const lane = Math.max(0, (tl.clientWidth || 0) - L.LANE_LEFT - L.LANE_RIGHT);
        D._renderedItems = new Map();
        for (const t of shown) {
          const key = L.itemKey(t);
          D._renderedItems.set(key, t);
          tl.appendChild(self.createBlock(t, cols.get(key), lane));
        }
        for (const o of overflow) tl.appendChild(self._overflowChip(o.hour, o.items, o.n));
        if (D._refused) tl.appendChild(D.el('div', 'timeline-refused', D.t('day.too_large')));
        self.renderNowLine();
      },

      _renderAllDay(habits) {
        const box = D.$('allDayHabits');
        if (!box) return;
        box.textContent = '';
        box.hidden = habits.length === 0;
        if (!habits.length) return;
        const sorted = L.sortAllDay(habits);
        const limit = D.ALL_DAY_COLLAPSED_LIMIT;
        const list = D.allDayHabitsExpanded ? sorted : sorted.slice(0, limit);
        for (const h of list) {
          const b = D.el('button', 'all-day-habit' + (h.habit_occurrence_done ? ' completed' : ''));
          b.type = 'button';
          b.appendChild(D.el('span', 'title', h.title || D.t('common.empty_title')));
          b.appendChild(D.el('span', 'state', D.t(h.habit_occurrence_done ? 'day.habit.done' : 'day.habit.todo')));
          b.addEventListener('click', () => D.timelineInput.openTodoFromDayView(h));
          box.appendChild(b);
        }
        if (sorted.length > limit) {
          const more = D.el('button', 'all-day-more', D.allDayHabitsExpanded ? D.t('day.allday.collapse')
            : D.t('day.allday.more', { n: sorted.length - limit }));
          more.type = 'button';
          more.addEventListener('click', () => { D.allDayHabitsExpanded = !D.allDayHabitsExpanded; self.render(); });
          box.appendChild(more);
        }
      },

      _teamChips(t, peer, into) {
        if (!peer) return;
        const name = peer.name || D.t('day.team.unknown_user');
        const chip = D.el('span', `team-chip ${peer.kind}`, D.t(`day.team.${peer.kind}_chip`, { name }));
        chip.title = D.t(`day.team.${peer.kind}_tip`, { name });
        into.appendChild(chip);
        if (peer.kind === 'dispatched' && t.assignment_state === 'rejected') {
          const rej = D.el('span', 'team-chip rejected', D.t('day.team.rejected_chip'));
          rej.title = t.reject_reason ? D.t('day.team.rejected_reason_tip', { reason: t.reject_reason }) : D.t('day.team.rejected_tip');
          into.appendChild(rej);
        }
      },

      _teamActions(t, peer, into) {
        if (!peer || peer.kind !== 'dispatched' || t.status === 'completed') return false;
        if (t.assignment_state !== 'rejected') {
          const urge = D.el('button', 'team-act urge', '⚡');
          urge.type = 'button';
          urge.dataset.teamAction = 'urge';
          urge.title = D.t('day.team.urge_tip');
          into.appendChild(urge);
        }
        const cancel = D.el('button', 'team-act cancel', '✕');
        cancel.type = 'button';
        cancel.dataset.teamAction = 'cancel';
        cancel.title = D.t('day.team.cancel_tip');
        into.appendChild(cancel);
        return true;
      },

      createBlock(t, place, lane) {
        const shape = L.itemShape(t, place || { col: 0, total: 1 }, lane);
        const peer = L.isHabit(t) ? null : self.peerOf(t);
        const status = L.statusOf(t);
        const key = L.itemKey(t);
        const kindClass = shape.kind === 'point' ? 'todo-pin' : shape.kind === 'habit' ? 'habit-item' : 'todo-block';
        const b = D.el('div', `todo-item ${kindClass} ${status.cls}`);
        if (shape.kind === 'point' && shape.total > 1) b.classList.add('is-cramped');
        if (shape.kind === 'span' && shape.total > 1) b.classList.add('shared-hour');
        if (shape.titleClass) b.classList.add(shape.titleClass);
        if (shape.longSpan) b.classList.add('long-span');
        if (Number(t.priority) === 1 || Number(t.priority) === 2) b.classList.add(`priority-${Number(t.priority)}`);
        if (peer) b.classList.add(`team-${peer.kind}`);
        if (D.selectedTodoIds.has(String(t.id)) && !L.isHabit(t)) b.classList.add('selected');
        b.dataset.key = key;
        b.dataset.id = String(t.id);
        b.tabIndex = -1;
        b.title = String(t.title || '');
        Object.assign(b.style, { top: `${shape.top}px`, height: `${shape.height}px`, left: shape.left, width: shape.cssWidth });
        const s = L.parseTime(t.start_time);
        let time = s ? L.hhmm(L.minuteOfDay(s)) : '';
        if (shape.kind === 'span') {
          const e = L.parseTime(t.end_time);
          if (e) time += ` - ${L.hhmm(L.minuteOfDay(e))}`;
        }
        const head = D.el('div', 'item-head');
        head.appendChild(D.el('span', 'status-icon', status.icon));
        head.appendChild(D.el('span', 'item-time', time));
        b.appendChild(head);
        const body = shape.kind === 'span' ? D.el('div', 'item-body') : head;
        self._teamChips(t, peer, body);
        body.appendChild(D.el('span', 'item-title', t.title || D.t('common.empty_title')));
        if (shape.kind === 'habit') {
          body.appendChild(D.el('span', 'habit-state', D.t(t.habit_occurrence_done ? 'day.habit.done' : 'day.habit.todo')));
        }
        if (body !== head) b.appendChild(body);
        if (self._teamActions(t, peer, b)) b.classList.add('has-team-actions');
        if (!peer && !L.isHabit(t)) {
          const del = D.el('button', 'item-delete', '×');
          del.type = 'button';
          del.title = D.t('day.item.delete_tip');
          b.appendChild(del);
        }
        return b;
      },

      // `n`: how many the hour hides, of which `items` are held.
      _overflowChip(hour, items, n = items.length) {
        const chip = D.el('button', 'overflow-chip', D.t('day.overflow', { n }));
        chip.type = 'button';
        chip.style.top = `${(hour + 1) * D.hourHeight - 26}px`;
        chip.addEventListener('click', (e) => { e.stopPropagation(); self._toggleOverflowPopover(chip, hour, items, n); });
        return chip;
      },

      _toggleOverflowPopover(chip, hour, items, n = items.length) {
        const open = document.querySelector('.overflow-popover');
        const same = open && open._chip === chip;
        self._closeOverflowPopover();
        if (same) return;
        const pop = D.el('div', 'overflow-popover');
        pop._chip = chip;
        pop.style.top = `${chip.offsetTop + 28}px`;
        pop.appendChild(D.el('div', 'pop-head', D.t('day.overflow_head', { hour: L.pad2(hour), n })));
        const ordered = [...items.filter((t) => !L.isCompleted(t)), ...items.filter((t) => L.isCompleted(t))];
        for (const t of ordered) {
          const row = D.el('div', 'pop-row');
          row.dataset.id = String(t.id);
          row.appendChild(D.el('span', `dot ${L.statusOf(t).cls}`));
          const s = L.parseTime(t.start_time);
          row.appendChild(D.el('span', 'item-time', s ? L.hhmm(L.minuteOfDay(s)) : ''));
          const peer = L.isHabit(t) ? null : self.peerOf(t);
          self._teamChips(t, peer, row);
          row.appendChild(D.el('span', 'item-title', t.title || D.t('common.empty_title')));
          self._teamActions(t, peer, row);
          row.addEventListener('click', (e) => {
            const act = e.target.closest && e.target.closest('[data-team-action]');
            if (act) { e.stopPropagation(); D.timelineInput._handleTeamAction(act.dataset.teamAction, t); return; }
            self._closeOverflowPopover();
            D.timelineInput.openTodoFromDayView(t);
          });
          pop.appendChild(row);
        }
        if (n > items.length) pop.appendChild(D.el('div', 'pop-row pop-more', D.t('day.overflow', { n: n - items.length })));
        D.$('timeline').appendChild(pop);
        const away = (e) => {
          if (pop.contains(e.target) || chip.contains(e.target)) return;
          self._closeOverflowPopover();
        };
        pop._away = away;
        document.addEventListener('pointerdown', away, true);
      },

      _closeOverflowPopover() {
        for (const p of document.querySelectorAll('.overflow-popover')) {
          if (p._away) document.removeEventListener('pointerdown', p._away, true);
          p.remove();
        }
      },

      renderNowLine() {
        const tl = D.$('timeline');
        if (!tl) return;
        const now = new Date();
        // The line is touched only when it moves (once a minute): a tick that
        // rebuilt it unchanged cost a style pass and a repaint every 30 s.
        const top = D.dateStr() === L.ymd(now) ? `${L.minuteOfDay(now) * D.hourHeight / 60}px` : null;
        let line = null;
        for (const old of tl.querySelectorAll('.now-line')) {
          if (!line && top !== null) line = old;
          else old.remove();
        }
        if (top !== null) {
          if (!line) line = D.el('div', 'now-line');
          if (line.style.top !== top) line.style.top = top;
          if (tl.lastElementChild !== line) tl.appendChild(line);
        }
        // Local overdue colouring: only items whose state changed are touched.
        for (const b of tl.querySelectorAll('.todo-block, .todo-pin')) {
          const t = D._renderedItems.get(b.dataset.key);
          const s = t && L.parseTime(t.start_time);
          if (!s) continue;
          const overdue = !L.isCompleted(t) && s.getTime() < now.getTime();
          if (!!t.is_overdue === overdue) continue;
          t.is_overdue = overdue;
          const st = L.statusOf(t);
          b.classList.remove('overdue', 'pending', 'completed');
          b.classList.add(st.cls);
          const icon = b.querySelector('.status-icon');
          if (icon) icon.textContent = st.icon;
        }
      },

      scrollToNow() {
        const box = D.$('timelineScroll');
        const tl = D.$('timeline');
        if (!box || !tl) return;
        box.scrollTop = Math.max(0, tl.offsetTop + L.minuteOfDay(new Date()) * D.hourHeight / 60 - 120);
      },

      scrollToFirstItem() {
        const box = D.$('timelineScroll');
        if (!box) return;
        if (D.todos.some(L.isAllDayHabit)) { box.scrollTop = 0; return; }
        const mins = L.expandHabits(D.todos).map((t) => L.parseTime(t.start_time)).filter(Boolean).map(L.minuteOfDay);
        if (!mins.length) { self.scrollToNow(); return; }
        box.scrollTop = Math.max(0, Math.min(...mins) * D.hourHeight / 60 - 60);
      },
    };
    return self;
  };

  window.DayTimeline = { make };
})();
