/* DesktopDay: setting the page up once a session is there, its runtime timers
 * and sleeping while the widget is hidden. Loaded last: it starts the page. */
(() => {
  'use strict';
  const D = window.DesktopDay;
  const P = window.PageKit;
  const POLL_MS = 60000;
  const NOW_LINE_MS = 30000;
  const ROLLOVER_MS = 60000;
  const UPDATE_FIRST_MS = 30000;
  const UPDATE_EVERY_MS = 8 * 3600 * 1000;

  Object.assign(D, {
    _timers: {},

    async _setUp() {
      this._myUserId = this.readUserId();
      this.readViewMode();
      this.lastTodayStr = this.todayStr();
      this._bindChrome();
      this.widgetMenu._restoreDisplayMode();
      this._bindTimeline();
      this._bindTabs();
      this.look._bindLook();
      this.scrollbar._bindScrollbar();
      this.dragSize._bindDragSize();
      this.actions._bindActions();
      if (window.CalendarUtil) window.CalendarUtil.init().then(() => this._renderDateHeader(), () => {});
      this.callIfPresent('AnniversaryStrip', 'init');
      this.callIfPresent('NotifyCenter', 'init');
      this.callIfPresent('AccountTab', 'init');
      this.callIfPresent('BookmarkStrip', 'init');
      this.callIfPresent('BookmarkManager', 'init');
      // The chime runs for as long as this page does: no other page stays open the whole session.
      this.callIfPresent('Chime', 'startWatcher');
      this.socket.connectWS();
      this._listenMonthEvents();
      this._restoreMonth();
      if (window.PinCardFeed) window.PinCardFeed.attach((t) => this.openTodoFromDayView(t));
      this.deskCards._listenCardEvents();
      this.noteSelect._listenNoteSelect();
      this.deskCards.restoreDesktopCards();
      this._listenWidgetEvents();
      this.cmd('get_widget_promote_state', { view: 'desktop-day' }).then((r) => {
        const on = r.ok && Array.isArray(r.value) && r.value[0] === true;
        document.body.classList.toggle('promoted', on);
        document.body.classList.toggle('promoted-solid', on);
      });
      this._startTimers();
      this._startPendingPoll();
      this._renderDateHeader();
      // The start's own team load counts as the lazy reload, so a render meanwhile starts no second one.
      this._teamReloading = true;
      this._teamReloadAt = Date.now();
      await this.refresh();
      try { await this._loadTeamContext(); } finally { this._teamReloading = false; }
      await this.refresh();
      this.scrollToFirstItem();
      this.actions.applyUserShortcuts().catch((e) => this.warn('shortcuts failed:', this.errText(e)));
    },

    _bindChrome() {
      const click = (id, fn) => { const b = this.$(id); if (b) b.addEventListener('click', fn); };
      click('dayPrev', () => this.changeDate(-1));
      click('dayNext', () => this.changeDate(1));
      click('dayToday', () => this.goToday());
      click('monthToggle', () => this.toggleMonth());
      click('widgetMenu', (e) => {
        e.stopPropagation();
        const r = e.currentTarget.getBoundingClientRect();
        this.widgetMenu._openWidgetMenu(r.left, r.bottom + 4);
      });
      click('annivAddFab', () => this.countdownCards._openAnnivWindow('add', null));
      for (const b of document.querySelectorAll('.vt-seg [data-mode]')) b.addEventListener('click', () => this.setViewMode(b.getAttribute('data-mode')));
      for (const b of document.querySelectorAll('#sourceChips [data-source]')) {
        b.addEventListener('click', () => { this._sourceFilter = b.getAttribute('data-source'); this.render(); });
      }
      window.addEventListener('i18n:changed', () => this.render());
    },

    _listenWidgetEvents() {
      P.listen('desktop-day-visibility', (e) => this._onVisibility(P.payloadOf(e) === true));
      P.listen('overdue_popup_closed', (e) => {
        const p = P.payloadOf(e);
        if (p && p.todoId !== undefined) this._shownOverdueIds.delete(String(p.todoId));
      });
      P.listen('desktop-widget-promoted', () => { document.body.classList.add('promoted', 'promoted-solid'); });
      P.listen('desktop-widget-demoted', () => { document.body.classList.remove('promoted', 'promoted-solid'); });
      P.listen('habit-state-changed', () => {
        this.scheduleRefresh();
        this.callIfPresent('AccountTab', 'refreshHabitBadge');
        if (window.HabitPanel && window.HabitPanel.isOpen && window.HabitPanel.isOpen()) this.callIfPresent('HabitPanel', 'refresh');
      });
      P.listen('screenshot-text-workflow', (e) => this.actions.openScreenshotTextWorkflow(P.payloadOf(e)));
      P.listen('toggle-bookmark-manager', () => this.callIfPresent('BookmarkManager', 'toggle'));
    },

    // The pending poll runs while the widget is hidden, so it lives apart from the others.
    _startPendingPoll() {
      if (this.pendingNotificationsTimer) return;
      this.pendingNotificationsTimer = setInterval(() => this.socket._fetchPendingNotifications(), POLL_MS);
    },

    _startTimers() {
      this._stopTimers();
      const T = this._timers;
      T.nowLine = setInterval(() => this.renderNowLine(), NOW_LINE_MS);
      T.rollover = setInterval(() => this.checkDayRollover(), ROLLOVER_MS);
      T.updateFirst = setTimeout(() => this.updatePrompt.checkUpdateSilent(), UPDATE_FIRST_MS);
      T.update = setInterval(() => this.updatePrompt.checkUpdateSilent(), UPDATE_EVERY_MS);
      this._tickClock();
      // From the next whole second, on the page's one shared second timer.
      this._clockTick = window.SecondTick.every(() => this._tickClock());
    },

    _stopTimers() {
      for (const [k, id] of Object.entries(this._timers)) { clearTimeout(id); clearInterval(id); delete this._timers[k]; }
      if (this._clockTick) window.SecondTick.stop(this._clockTick);
      this._clockTick = null;
    },

    _onVisibility(visible) {
      if (!visible) {
        if (this._isSleeping) return;
        this._isSleeping = true;
        this._stopTimers();
        this._scheduleHiddenUnloads();
        document.body.classList.add('desktop-day-sleeping');
        return;
      }
      const was = this._isSleeping;
      this._isSleeping = false;
      document.body.classList.remove('desktop-day-sleeping');
      if (was) this._wake();
      else { this._startTimers(); this._cancelAllFrameUnloads(); }
    },
  });

  // The concerns, built in one block; each reaches the others through the page.
  D.socket = window.DaySocket.make(D);
  D.dispatch = window.DayDispatch.make(D);
  D.updatePrompt = window.DayUpdatePrompt.make(D);
  D.widgetMenu = window.DayWidgetMenu.make(D);
  D.scrollbar = window.DayScrollbar.make(D);
  D.dragSize = window.DayDragSize.make(D);
  D.look = window.DayLook.make(D);
  D.noteSelect = window.DayNoteSelect.make(D);
  D.actions = window.DayActions.make(D);
  D.countdownCards = window.DayCountdownCards.make(D);
  D.deskCards = window.DayDeskCards.make(D);

  // What the tests call on the page itself.
  D._claimNotificationDisplay = (pendingId, surface) => D.socket._claimNotificationDisplay(pendingId, surface);
  D._shouldSuppressByQuiet = (hint, now) => D.socket._shouldSuppressByQuiet(hint, now);
  D.checkUpdateSilent = () => D.updatePrompt.checkUpdateSilent();
  D._chooseDisplayMode = (mode) => D.widgetMenu._chooseDisplayMode(mode);
  D._onFrameMessage = (e) => D.scrollbar._onFrameMessage(e);
  D.scheduleScrollbarUpdate = () => D.scrollbar.scheduleScrollbarUpdate();
  D._frameScroll = D.scrollbar._frameScroll;
  D.setSideDrawer = (open) => D.dragSize.setSideDrawer(open);
  D._applyWidgetOpacityVars = (value, opts) => D.look._applyWidgetOpacityVars(value, opts);
  D._onStorage = (e) => D.look._onStorage(e);
  D.openScreenshotTextWorkflow = (p) => D.actions.openScreenshotTextWorkflow(p);
  D._readCards = (key) => D.deskCards._readCards(key);
  D._cardKey = (key) => D.deskCards._cardKey(key);
  D._annivToggleDesktop = (a) => D.deskCards._annivToggleDesktop(a);
  D._reminderCardPin = (t) => D.deskCards._reminderCardPin(t);
  // The notes list reaches these through the day window.
  D._isNoteOnDesktop = (id) => D.deskCards._isNoteOnDesktop(id);
  D._noteToggleDesktop = (n) => D.deskCards._noteToggleDesktop(n);

  D.socket.init().catch((e) => D.warn('start failed:', D.errText(e)));
})();
