/* DesktopDay's composition root: builds the page's concerns in one block,
 * each handed the page, and starts the page. Loaded last. */
(() => {
  'use strict';
  const D = window.DesktopDay;

  // The concerns, built in one block; each reaches the others through the page.
  D.runtime = window.DayRuntime.make(D);
  D.tabs = window.DayTabs.make(D);
  D.timeline = window.DayTimeline.make(D);
  D.timelineInput = window.DayTimelineInput.make(D);
  D.views = window.DayViews.make(D);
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
  D.notifyCenter = window.DayNotifyCenter.make(D);
  // The bell's panel keeps the name the tests and the end-to-end runs reach it by.
  window.NotifyCenter = D.notifyCenter;

  // What the tests call on the page itself.
  D.HEAVY_FRAME_IDLE_MS = D.tabs.HEAVY_FRAME_IDLE_MS;
  D._isSafeToUnload = (frame) => D.tabs._isSafeToUnload(frame);
  D.switchTab = (name) => D.tabs.switchTab(name);
  D.frameOf = (name) => D.tabs.frameOf(name);
  D.refresh = () => D.timeline.refresh();
  D.checkDayRollover = () => D.timeline.checkDayRollover();
  D.todoById = (id) => D.timelineInput.todoById(id);
  D.checkConflictAndSuggest = (t, b) => D.timelineInput.checkConflictAndSuggest(t, b);
  D.deleteSelectedTodos = () => D.timelineInput.deleteSelectedTodos();
  D._openCreatePopup = (minute, x, y) => D.timelineInput._openCreatePopup(minute, x, y);
  D.setViewMode = (mode, quiet) => D.views.setViewMode(mode, quiet);
  D.moveToQuadrant = (t, q) => D.views.moveToQuadrant(t, q);
  D._openQuadInlineAdd = (q) => D.views._openQuadInlineAdd(q);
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
