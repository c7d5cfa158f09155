/* DesktopDay: loading a day, the date header and navigation, the month widget's
 * events, and drawing the 24-hour timeline. */
(() => {
  'use strict';
  const D = window.DesktopDay;
  const L = window.DayLayout;
  const BUCKET = 'todos_by_date';
  const DEBOUNCE_MS = 250;
  const TEAM_RELOAD_GAP_MS = 5000;

  const $ = (id) => document.getElementById(id);
  const el = (tag, cls, text) => {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  };
  const isoDateValid = (v) => {
    const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(v || ''));
    if (!m) return null;
    const d = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
    return d.getFullYear() === Number(m[1]) && d.getMonth() === Number(m[2]) - 1 && d.getDate() === Number(m[3]) ? d : null;
  };
  const listOf = (body) => (Array.isArray(body) ? body : body && Array.isArray(body.items) ? body.items : []);

  Object.assign(D, {
    $, el, isoDateValid,
    _renderedItems: new Map(),
    _teamReloadAt: 0,
    _teamReloading: false,
    _monthToggleBusy: false,

    // ---- loading ---------------------------------------------------------------

    scheduleRefresh() {
      if (this._isSleeping) { this._refreshDirty = true; return; }
      if (this._refreshTimer) clearTimeout(this._refreshTimer);
      this._refreshTimer = setTimeout(() => { this._refreshTimer = null; this.refresh(); }, DEBOUNCE_MS);
    },

    async refresh() {
      if (this._isSleeping || this._refreshInflight) { this._refreshDirty = true; return; }
      this._refreshInflight = true;
      const date = this.dateStr();
      try {
        try {
          const cached = window.CacheStore ? await window.CacheStore.get(BUCKET, date) : null;
          if (cached && Array.isArray(cached.items) && cached.items.length && date === this.dateStr()) {
            this.todos = cached.items.filter((t) => t && t.start_time);
            this._daySummary = null;
            this.render();
          }
        } catch (_) { /* the cache is a head start only */ }
        try {
          const body = await window.API.getTodosByDate(date, { includeUndated: true });
          if (date !== this.dateStr()) { this._refreshDirty = true; return; }
          const all = listOf(body).filter((t) => t && typeof t === 'object');
          this.deskCards._reconcileReminderCards(all.filter((t) => t.start_time));
          // A huge day keeps what its views can show and the counts of the rest.
          const kept = window.DayAnswer.keepShown(all, this._dayRules());
          this._daySummary = kept.summary;
          this.todos = kept.items.filter((t) => t.start_time);
          this.undatedTodos = kept.items.filter((t) => !t.start_time);
          this._refused = false;
          if (window.CacheStore && window.DayAnswer.cacheable(this.todos)) {
            Promise.resolve(window.CacheStore.put(BUCKET, date, { items: this.todos, cached_at: Date.now() })).catch(() => {});
          }
          this.render();
          if (window.PinCardFeed) window.PinCardFeed.publish(this.todos);
        } catch (e) {
          this.warn('day fetch failed:', this.errText(e));
          if (window.DayAnswer.isRefused(e) && date === this.dateStr()) {
            // Nothing of the day can be shown; the hours and the reason can.
            this.todos = [];
            this.undatedTodos = [];
            this._daySummary = null;
            this._refused = true;
            this.render();
          } else {
            this.toast('error', this.t('day.refresh_failed'));
          }
        }
      } finally {
        this._refreshInflight = false;
        if (this._refreshDirty) { this._refreshDirty = false; this.scheduleRefresh(); }
      }
    },

    _updateCacheFromEvent(event, d) {
      const C = window.CacheStore;
      if (!C) return;
      const id = d.id ?? d.todo_id;
      try {
        if (event === 'todo_deleted') { if (id !== undefined) C.removeTodoFromAllBuckets(id); }
        else if (d.start_time && d.id !== undefined) C.upsertTodoInDateBucket(d);
      } catch (_) { /* ignored */ }
    },

    // ---- team context ---------------------------------------------------------------

    async _loadTeamContext() {
      let teams = [];
      try { teams = listOf(await window.API.listTeams()); } catch (e) { this.warn('teams failed:', this.errText(e)); return; }
      const members = new Map();
      for (const team of teams) {
        try {
          for (const m of listOf(await window.API.listTeamMembers(team.id))) {
            const uid = String(m.user_id ?? m.id);
            if (!members.has(uid)) members.set(uid, m);
          }
        } catch (e) {
          this.warn('members of a team failed:', this.errText(e));
        }
      }
      this._teams = teams;
      this._membersByUid = members;
    },

    async _lazyReloadTeamContext() {
      if (this._teamReloading || Date.now() - this._teamReloadAt < TEAM_RELOAD_GAP_MS) return;
      this._teamReloading = true;
      this._teamReloadAt = Date.now();
      try { await this._loadTeamContext(); } finally { this._teamReloading = false; }
      this.refresh();
    },

    peerOf(t) {
      const p = L.teamPeer(t, this._myUserId, this._membersByUid);
      if (p && !p.name) setTimeout(() => this._lazyReloadTeamContext(), 0);
      return p;
    },

    // ---- dates ------------------------------------------------------------------------

    _selectDate(d) {
      this.selectedDate = new Date(d.getFullYear(), d.getMonth(), d.getDate());
      this.clearSelection(true);
    },

    async changeDate(delta) {
      const d = new Date(this.selectedDate);
      d.setDate(d.getDate() + delta);
      this._selectDate(d);
      this._renderDateHeader();
      this.emitAll('desktop-day-date-changed', this.dateStr());
      await this.refresh();
      this.scrollToFirstItem();
    },

    async goToday() {
      this._selectDate(new Date());
      this._renderDateHeader();
      this.emitAll('desktop-day-date-changed', this.dateStr());
      await this.refresh();
      this.scrollToNow();
    },

    checkDayRollover() {
      const today = this.todayStr();
      if (today === this.lastTodayStr) return;
      const wasToday = this.dateStr() === this.lastTodayStr;
      this.lastTodayStr = today;
      if (!wasToday) return;
      this._selectDate(new Date());
      this.refresh();
      this.emitAll('desktop-day-date-changed', today);
    },

    _listenMonthEvents() {
      const P = window.PageKit;
      P.listen('desktop-month-date-clicked', async (e) => {
        const d = isoDateValid(P.payloadOf(e));
        if (!d) return;
        this._selectDate(d);
        await this.refresh();
        this.scrollToFirstItem();
      });
      P.listen('desktop-month-open-day-panel', async (e) => {
        const d = isoDateValid(P.payloadOf(e));
        if (!d) return;
        this.switchTab('day');
        if (this.viewMode !== 'day') this.setViewMode('day', true);
        const changed = L.ymd(d) !== this.dateStr();
        this._selectDate(d);
        if (changed) await this.refresh(); else this.render();
        this.scrollToFirstItem();
      });
      P.listen('desktop-month-visibility', (e) => this._onMonthVisibility(P.payloadOf(e) === true));
      P.listen('desktop-month-embedded-changed', (e) => this._onMonthEmbedded(P.payloadOf(e) === true));
    },

    _onMonthVisibility(visible) {
      const btn = $('monthToggle');
      if (btn) btn.title = this.t(visible ? 'day.month.collapse' : 'day.month.expand');
      const root = $('dayRoot');
      if (root) root.classList.toggle('month-expanded', visible);
      if (!visible) this._onMonthEmbedded(false);
    },

    _onMonthEmbedded(embedded) {
      const root = $('dayRoot');
      if (root) { if (embedded) root.setAttribute('data-month-embedded', ''); else root.removeAttribute('data-month-embedded'); }
      const btn = $('monthToggle');
      if (btn) btn.hidden = embedded;
    },

    async _restoreMonth() {
      const r = await this.cmd('get_desktop_month_embedded');
      if (r.ok) this._onMonthEmbedded(r.value === true || (Array.isArray(r.value) && r.value[0] === true));
      if (this.storageGet('desktop_month_embedded_v2') === '1') await this.cmd('ensure_desktop_month_view');
    },

    async toggleMonth() {
      if (this._monthToggleBusy) return;
      const btn = $('monthToggle');
      this._monthToggleBusy = true;
      if (btn) { btn.disabled = true; btn.classList.add('busy'); }
      try { await this.cmd('toggle_desktop_month_view'); } finally {
        this._monthToggleBusy = false;
        if (btn) { btn.disabled = false; btn.classList.remove('busy'); }
      }
    },

    // ---- header -----------------------------------------------------------------------

    _renderDateHeader() {
      const main = $('dateMain');
      const sub = $('dateSub');
      const pill = $('datePill');
      if (!main || !sub) return;
      const d = this.selectedDate;
      const today = new Date();
      const isToday = L.ymd(d) === L.ymd(today);
      if (pill) {
        pill.classList.toggle('is-today', isToday);
        pill.classList.toggle('is-view-title', this.viewMode === 'anniv');
      }
      if (this.viewMode === 'anniv') { main.textContent = this.t('day.header.countdown'); sub.textContent = ''; this.updateTopbarDate(); return; }
      main.textContent = L.dateMainLabel(d, this.lang(), this.t);
      let text = L.distanceLabel(L.dayDiff(d, today), this.t);
      if (this.lang() !== 'en-US') {
        const C = window.CalendarUtil;
        const lunar = C && C.getLunarLabel ? C.getLunarLabel(d) : '';
        if (lunar) text += ` · ${lunar}`;
        const hol = C && C.getHoliday ? C.getHoliday(L.ymd(d)) : null;
        if (hol && hol.name && (!isToday || !text.includes(hol.name))) text += ` · ${hol.name}`;
      }
      sub.textContent = text;
      this.updateTopbarDate();
    },

    _tickClock() {
      const c = $('dayClock');
      if (!c) return;
      const n = new Date();
      c.textContent = `${L.pad2(n.getHours())}:${L.pad2(n.getMinutes())}:${L.pad2(n.getSeconds())}`;
      if (this._topbarDateDay !== L.ymd(n)) this.updateTopbarDate();
    },

    // ---- render -------------------------------------------------------------------------

    render() {
      if (this._isSleeping) { this._refreshDirty = true; return; }
      this._renderDateHeader();
      this._applyViewMode();
      if (this.viewMode === 'quad') { this.renderQuadrant(); return; }
      if (this.viewMode === 'anniv') { this.renderCountdown(); return; }
      this._renderTimeline();
    },

    // What keepShown needs to know of the day's views.
    _dayRules() {
      const me = this._myUserId;
      return {
        sourceOf: (t) => L.sourceOf(t, me),
        hoursOf: (t) => L.expandHabits([t]).filter((x) => !L.isAllDayHabit(x)).map((x) => L.parseTime(x.start_time)).filter(Boolean).map((d) => d.getHours()),
        quadrantOf: L.quadrantOf,
      };
    },

    // How many of the day's items in `scope` pass the filter: `kept` when the day is held whole.
    _dayCount(scope, kept) {
      return this._daySummary ? window.DayAnswer.count(this._daySummary, scope, this._sourceFilter) : kept;
    },

    _updateSourceChips(items, scope = 'd') {
      const c = this._daySummary ? window.DayAnswer.sourceCounts(this._daySummary, scope) : L.sourceCounts(items, this._myUserId);
      for (const b of document.querySelectorAll('#sourceChips [data-source]')) {
        const s = b.getAttribute('data-source');
        b.textContent = this.t(`day.source.${s}`, { n: c[s] });
        b.classList.toggle('active', s === this._sourceFilter);
      }
    },

    _passes(t) { return L.passesFilter(t, this._sourceFilter, this._myUserId); },

    _renderTimeline() {
      const tl = $('timeline');
      if (!tl) return;
      tl.textContent = '';
      tl.style.height = `${24 * this.hourHeight}px`;
      for (let h = 0; h < 24; h++) {
        const row = el('div', 'hour-row');
        row.style.top = `${h * this.hourHeight}px`;
        row.dataset.hour = String(h);
        row.appendChild(el('span', 'hour-label', `${L.pad2(h)}:00`));
        tl.appendChild(row);
      }
      this._updateSourceChips(this.todos);
      const passing = this.todos.filter((t) => this._passes(t));
      this._renderAllDay(passing.filter(L.isAllDayHabit));
      const buckets = L.bucketByHour(L.expandHabits(this.todos), (t) => this._passes(t));
      const shown = [];
      const overflow = [];
      buckets.forEach((b, hour) => {
        const parts = L.splitBucket(b);
        shown.push(...parts.shown);
        const hidden = this._dayCount(`h${hour}`, b.length) - parts.shown.length;
        if (hidden > 0) overflow.push({ hour, items: parts.hidden, n: hidden });
      });
      const cols = L.computeLayoutColumns(shown);
      const lane = Math.max(0, (tl.clientWidth || 0) - L.LANE_LEFT - L.LANE_RIGHT);
      this._renderedItems = new Map();
      for (const t of shown) {
        const key = L.itemKey(t);
        this._renderedItems.set(key, t);
        tl.appendChild(this.createBlock(t, cols.get(key), lane));
      }
      for (const o of overflow) tl.appendChild(this._overflowChip(o.hour, o.items, o.n));
      if (this._refused) tl.appendChild(el('div', 'timeline-refused', this.t('day.too_large')));
      this.renderNowLine();
    },

    _renderAllDay(habits) {
      const box = $('allDayHabits');
      if (!box) return;
      box.textContent = '';
      box.hidden = habits.length === 0;
      if (!habits.length) return;
      const sorted = L.sortAllDay(habits);
      const limit = this.ALL_DAY_COLLAPSED_LIMIT;
      const list = this.allDayHabitsExpanded ? sorted : sorted.slice(0, limit);
      for (const h of list) {
        const b = el('button', 'all-day-habit' + (h.habit_occurrence_done ? ' completed' : ''));
        b.type = 'button';
        b.appendChild(el('span', 'title', h.title || this.t('common.empty_title')));
        b.appendChild(el('span', 'state', this.t(h.habit_occurrence_done ? 'day.habit.done' : 'day.habit.todo')));
        b.addEventListener('click', () => this.openTodoFromDayView(h));
        box.appendChild(b);
      }
      if (sorted.length > limit) {
        const more = el('button', 'all-day-more', this.allDayHabitsExpanded ? this.t('day.allday.collapse')
          : this.t('day.allday.more', { n: sorted.length - limit }));
        more.type = 'button';
        more.addEventListener('click', () => { this.allDayHabitsExpanded = !this.allDayHabitsExpanded; this.render(); });
        box.appendChild(more);
      }
    },

    _teamChips(t, peer, into) {
      if (!peer) return;
      const name = peer.name || this.t('day.team.unknown_user');
      const chip = el('span', `team-chip ${peer.kind}`, this.t(`day.team.${peer.kind}_chip`, { name }));
      chip.title = this.t(`day.team.${peer.kind}_tip`, { name });
      into.appendChild(chip);
      if (peer.kind === 'dispatched' && t.assignment_state === 'rejected') {
        const rej = el('span', 'team-chip rejected', this.t('day.team.rejected_chip'));
        rej.title = t.reject_reason ? this.t('day.team.rejected_reason_tip', { reason: t.reject_reason }) : this.t('day.team.rejected_tip');
        into.appendChild(rej);
      }
    },

    _teamActions(t, peer, into) {
      if (!peer || peer.kind !== 'dispatched' || t.status === 'completed') return false;
      if (t.assignment_state !== 'rejected') {
        const urge = el('button', 'team-act urge', '⚡');
        urge.type = 'button';
        urge.dataset.teamAction = 'urge';
        urge.title = this.t('day.team.urge_tip');
        into.appendChild(urge);
      }
      const cancel = el('button', 'team-act cancel', '✕');
      cancel.type = 'button';
      cancel.dataset.teamAction = 'cancel';
      cancel.title = this.t('day.team.cancel_tip');
      into.appendChild(cancel);
      return true;
    },

    createBlock(t, place, lane) {
      const shape = L.itemShape(t, place || { col: 0, total: 1 }, lane);
      const peer = L.isHabit(t) ? null : this.peerOf(t);
      const status = L.statusOf(t);
      const key = L.itemKey(t);
      const kindClass = shape.kind === 'point' ? 'todo-pin' : shape.kind === 'habit' ? 'habit-item' : 'todo-block';
      const b = el('div', `todo-item ${kindClass} ${status.cls}`);
      if (shape.kind === 'point' && shape.total > 1) b.classList.add('is-cramped');
      if (shape.titleClass) b.classList.add(shape.titleClass);
      if (shape.longSpan) b.classList.add('long-span');
      if (Number(t.priority) === 1 || Number(t.priority) === 2) b.classList.add(`priority-${Number(t.priority)}`);
      if (peer) b.classList.add(`team-${peer.kind}`);
      if (this.selectedTodoIds.has(String(t.id)) && !L.isHabit(t)) b.classList.add('selected');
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
      const head = el('div', 'item-head');
      head.appendChild(el('span', 'status-icon', status.icon));
      head.appendChild(el('span', 'item-time', time));
      b.appendChild(head);
      const body = shape.kind === 'span' ? el('div', 'item-body') : head;
      this._teamChips(t, peer, body);
      body.appendChild(el('span', 'item-title', t.title || this.t('common.empty_title')));
      if (shape.kind === 'habit') {
        body.appendChild(el('span', 'habit-state', this.t(t.habit_occurrence_done ? 'day.habit.done' : 'day.habit.todo')));
      }
      if (body !== head) b.appendChild(body);
      if (this._teamActions(t, peer, b)) b.classList.add('has-team-actions');
      if (!peer && !L.isHabit(t)) {
        const del = el('button', 'item-delete', '×');
        del.type = 'button';
        del.title = this.t('day.item.delete_tip');
        b.appendChild(del);
      }
      return b;
    },

    // `n`: how many the hour hides, of which `items` are held.
    _overflowChip(hour, items, n = items.length) {
      const chip = el('button', 'overflow-chip', this.t('day.overflow', { n }));
      chip.type = 'button';
      chip.style.top = `${(hour + 1) * this.hourHeight - 26}px`;
      chip.addEventListener('click', (e) => { e.stopPropagation(); this._toggleOverflowPopover(chip, hour, items, n); });
      return chip;
    },

    _toggleOverflowPopover(chip, hour, items, n = items.length) {
      const open = document.querySelector('.overflow-popover');
      const same = open && open._chip === chip;
      this._closeOverflowPopover();
      if (same) return;
      const pop = el('div', 'overflow-popover');
      pop._chip = chip;
      pop.style.top = `${chip.offsetTop + 28}px`;
      pop.appendChild(el('div', 'pop-head', this.t('day.overflow_head', { hour: L.pad2(hour), n })));
      const ordered = [...items.filter((t) => !L.isCompleted(t)), ...items.filter((t) => L.isCompleted(t))];
      for (const t of ordered) {
        const row = el('div', 'pop-row');
        row.dataset.id = String(t.id);
        row.appendChild(el('span', `dot ${L.statusOf(t).cls}`));
        const s = L.parseTime(t.start_time);
        row.appendChild(el('span', 'item-time', s ? L.hhmm(L.minuteOfDay(s)) : ''));
        const peer = L.isHabit(t) ? null : this.peerOf(t);
        this._teamChips(t, peer, row);
        row.appendChild(el('span', 'item-title', t.title || this.t('common.empty_title')));
        this._teamActions(t, peer, row);
        row.addEventListener('click', (e) => {
          const act = e.target.closest && e.target.closest('[data-team-action]');
          if (act) { e.stopPropagation(); this._handleTeamAction(act.dataset.teamAction, t); return; }
          this._closeOverflowPopover();
          this.openTodoFromDayView(t);
        });
        pop.appendChild(row);
      }
      if (n > items.length) pop.appendChild(el('div', 'pop-row pop-more', this.t('day.overflow', { n: n - items.length })));
      $('timeline').appendChild(pop);
      const away = (e) => {
        if (pop.contains(e.target) || chip.contains(e.target)) return;
        this._closeOverflowPopover();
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
      const tl = $('timeline');
      if (!tl) return;
      for (const old of tl.querySelectorAll('.now-line')) old.remove();
      const now = new Date();
      if (this.dateStr() === L.ymd(now)) {
        const line = el('div', 'now-line');
        line.style.top = `${L.minuteOfDay(now) * this.hourHeight / 60}px`;
        tl.appendChild(line);
      }
      // Local overdue colouring: only items whose state changed are touched.
      for (const b of tl.querySelectorAll('.todo-block, .todo-pin')) {
        const t = this._renderedItems.get(b.dataset.key);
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
      const box = $('timelineScroll');
      const tl = $('timeline');
      if (!box || !tl) return;
      box.scrollTop = Math.max(0, tl.offsetTop + L.minuteOfDay(new Date()) * this.hourHeight / 60 - 120);
    },

    scrollToFirstItem() {
      const box = $('timelineScroll');
      if (!box) return;
      if (this.todos.some(L.isAllDayHabit)) { box.scrollTop = 0; return; }
      const mins = L.expandHabits(this.todos).map((t) => L.parseTime(t.start_time)).filter(Boolean).map(L.minuteOfDay);
      if (!mins.length) { this.scrollToNow(); return; }
      box.scrollTop = Math.max(0, Math.min(...mins) * this.hourHeight / 60 - 60);
    },
  });
})();
