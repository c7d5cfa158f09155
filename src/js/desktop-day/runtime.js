/* DayRuntime: setting the page up once a session is there, its runtime timers
 * and sleeping while the widget is hidden. make(D) takes the page with every
 * concern start.js built: each binds its part here, in this order. */
(() => {
  'use strict';
  const P = window.PageKit;
  const POLL_MS = 60000;
  const NOW_LINE_MS = 30000;
  const ROLLOVER_MS = 60000;
  const UPDATE_FIRST_MS = 30000;
  const UPDATE_EVERY_MS = 8 * 3600 * 1000;

  const make = (D) => {
    const self = {

      async _setUp() {
        D._myUserId = D.readUserId();
        D.views.readViewMode();
        D.lastTodayStr = D.todayStr();
        self._bindChrome();
        D.widgetMenu._restoreDisplayMode();
        D.timelineInput._bindTimeline();
        D.tabs._bindTabs();
        D.look._bindLook();
        D.scrollbar._bindScrollbar();
        D.dragSize._bindDragSize();
        D.actions._bindActions();
        if (window.CalendarUtil) window.CalendarUtil.init().then(() => D.timeline._renderDateHeader(), () => {});
        D.callIfPresent('AnniversaryStrip', 'init');
        D.notifyCenter.init();
        D.callIfPresent('AccountTab', 'init');
        D.callIfPresent('BookmarkStrip', 'init');
        D.callIfPresent('BookmarkManager', 'init');
        // The chime runs for as long as this page does: no other page stays open the whole session.
        D.callIfPresent('Chime', 'startWatcher');
        D.socket.connectWS();
        D.timeline._listenMonthEvents();
        D.timeline._restoreMonth();
        if (window.PinCardFeed) window.PinCardFeed.attach((t) => D.timelineInput.openTodoFromDayView(t));
        D.deskCards._listenCardEvents();
        D.noteSelect._listenNoteSelect();
        D.deskCards.restoreDesktopCards();
        self._listenWidgetEvents();
        D.cmd('get_widget_promote_state', { view: 'desktop-day' }).then((r) => {
          const on = r.ok && Array.isArray(r.value) && r.value[0] === true;
          document.body.classList.toggle('promoted', on);
          document.body.classList.toggle('promoted-solid', on);
        });
        self._startTimers();
        self._startPendingPoll();
        D.timeline._renderDateHeader();
        // The start's own team load counts as the lazy reload, so a render meanwhile starts no second one.
        D._teamReloading = true;
        D._teamReloadAt = Date.now();
        await D.timeline.refresh();
        try { await D.timeline._loadTeamContext(); } finally { D._teamReloading = false; }
        await D.timeline.refresh();
        D.timeline.scrollToFirstItem();
        D.actions.applyUserShortcuts().catch((e) => D.warn('shortcuts failed:', D.errText(e)));
      },

      _bindChrome() {
        const click = (id, fn) => { const b = D.$(id); if (b) b.addEventListener('click', fn); };
        click('dayPrev', () => D.timeline.changeDate(-1));
        click('dayNext', () => D.timeline.changeDate(1));
        click('dayToday', () => D.timeline.goToday());
        click('monthToggle', () => D.timeline.toggleMonth());
        click('widgetMenu', (e) => {
          e.stopPropagation();
          const r = e.currentTarget.getBoundingClientRect();
          D.widgetMenu._openWidgetMenu(r.left, r.bottom + 4);
        });
        click('annivAddFab', () => D.countdownCards._openAnnivWindow('add', null));
        for (const b of document.querySelectorAll('.vt-seg [data-mode]')) b.addEventListener('click', () => D.views.setViewMode(b.getAttribute('data-mode')));
        for (const b of document.querySelectorAll('#sourceChips [data-source]')) {
          b.addEventListener('click', () => { D._sourceFilter = b.getAttribute('data-source'); D.timeline.render(); });
        }
        window.addEventListener('i18n:changed', () => D.timeline.render());
      },

      _listenWidgetEvents() {
        P.listen('desktop-day-visibility', (e) => self._onVisibility(P.payloadOf(e) === true));
        P.listen('overdue_popup_closed', (e) => {
          const p = P.payloadOf(e);
          if (p && p.todoId !== undefined) D._shownOverdueIds.delete(String(p.todoId));
        });
        P.listen('desktop-widget-promoted', () => { document.body.classList.add('promoted', 'promoted-solid'); });
        P.listen('desktop-widget-demoted', () => { document.body.classList.remove('promoted', 'promoted-solid'); });
        P.listen('habit-state-changed', () => {
          D.timeline.scheduleRefresh();
          D.callIfPresent('AccountTab', 'refreshHabitBadge');
          if (window.HabitPanel && window.HabitPanel.isOpen && window.HabitPanel.isOpen()) D.callIfPresent('HabitPanel', 'refresh');
        });
        P.listen('screenshot-text-workflow', (e) => D.actions.openScreenshotTextWorkflow(P.payloadOf(e)));
        P.listen('toggle-bookmark-manager', () => D.callIfPresent('BookmarkManager', 'toggle'));
      },

      // The pending poll runs while the widget is hidden, so it lives apart from the others.
      _startPendingPoll() {
        if (D.pendingNotificationsTimer) return;
        D.pendingNotificationsTimer = setInterval(() => D.socket._fetchPendingNotifications(), POLL_MS);
      },

      _startTimers() {
        self._stopTimers();
        const T = D._timers;
        T.nowLine = setInterval(() => D.timeline.renderNowLine(), NOW_LINE_MS);
        T.rollover = setInterval(() => D.timeline.checkDayRollover(), ROLLOVER_MS);
        T.updateFirst = setTimeout(() => D.updatePrompt.checkUpdateSilent(), UPDATE_FIRST_MS);
        T.update = setInterval(() => D.updatePrompt.checkUpdateSilent(), UPDATE_EVERY_MS);
        D.timeline._tickClock();
        // From the next whole second, on the page's one shared second timer.
        D._clockTick = window.SecondTick.every(() => D.timeline._tickClock());
      },

      _stopTimers() {
        for (const [k, id] of Object.entries(D._timers)) { clearTimeout(id); clearInterval(id); delete D._timers[k]; }
        if (D._clockTick) window.SecondTick.stop(D._clockTick);
        D._clockTick = null;
      },

      _onVisibility(visible) {
        if (!visible) {
          if (D._isSleeping) return;
          D._isSleeping = true;
          self._stopTimers();
          D.tabs._scheduleHiddenUnloads();
          document.body.classList.add('desktop-day-sleeping');
          return;
        }
        const was = D._isSleeping;
        D._isSleeping = false;
        document.body.classList.remove('desktop-day-sleeping');
        if (was) D.tabs._wake();
        else { self._startTimers(); D.tabs._cancelAllFrameUnloads(); }
      },
    };
    return self;
  };

  window.DayRuntime = { make };
})();
