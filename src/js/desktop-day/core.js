/* DesktopDay: the day widget page's one global. This file holds its state and
 * the small helpers every concern uses; start.js builds the concerns, each
 * handed this object, and hangs them on it (D.timeline, D.tabs, ...). */
(() => {
  'use strict';
  const TAG = '[DesktopDay]';

  const t = (key, vars) => window.I18n.t(key, vars);
  const lang = () => window.I18n.get();

  // A message of an error without the request body or token.
  const errText = (e) => String(window.PageKit.errorText(e) || e || '').slice(0, 200);

  const $ = (id) => document.getElementById(id);
  const el = (tag, cls, text) => {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  };

  const DesktopDay = {
    TAG,
    hourHeight: 50,
    snapMin: 15,
    ALL_DAY_COLLAPSED_LIMIT: 4,
    TODO_TITLE_MAX: 40,

    // popups on screen
    _shownReminderIds: new Set(),
    _shownOverdueIds: new Set(),
    _shownTaskAssignedIds: new Set(),

    ws: null,
    reconnectTimer: null,
    pendingNotificationsTimer: null,
    _updateNudgeTimer: null,
    _isSleeping: false,
    _refreshDirty: false,
    _refreshTimer: null,
    _refreshInflight: false,
    _waitingForLogin: false,

    selectedDate: new Date(),
    lastTodayStr: '',
    todos: [],
    undatedTodos: [],
    viewMode: 'day',
    _sourceFilter: 'all',
    allDayHabitsExpanded: false,
    selectedTodoIds: new Set(),
    _myUserId: '',
    _teams: [],
    _membersByUid: new Map(),
    anniversaries: null,
    // The widget's display mode, as the native side last confirmed it.
    _displayMode: 'normal',
    annivLoading: false,
    annivFetchError: '',

    // the tabs and their frames
    _activeTab: 'day',
    _tabLoaded: { day: true, me: true },
    _heavyFrameIdleTimers: {},

    // the timeline
    _renderedItems: new Map(),
    _teamReloadAt: 0,
    _teamReloading: false,
    _monthToggleBusy: false,

    // the timeline's pointer and keys
    _lastDragEnd: { key: '', at: 0 },
    _praiseIdx: 0,

    // the quadrant and countdown views
    _activeAddQ: 0,
    _activeAddInput: null,
    _annivFetching: null,
    _quadDragGuardUntil: 0,

    // the runtime timers
    _timers: {},

    t,
    lang,
    errText,
    $,
    el,

    log(...args) { console.log(TAG, ...args); },
    warn(...args) { console.warn(TAG, ...args); },

    // A native call that never throws: {ok, value} or {ok: false, error}, the failure logged.
    async cmd(name, args) {
      try {
        const value = await window.PageKit.invoke(name, args);
        return { ok: true, value };
      } catch (e) {
        console.warn(TAG, name, 'failed:', errText(e));
        return { ok: false, error: errText(e) };
      }
    },

    // The page loaded again (after a sign-in); a seam the tests replace.
    _reload() { window.location.reload(); },

    emitAll(name, payload) { window.PageKit.emit(name, payload); },

    toast(kind, text) {
      const z = window.ZToast;
      try {
        if (z && typeof z[kind] === 'function') z[kind](text);
        else if (z) z.show(text, { type: kind });
      } catch (_) { /* a notice is best effort */ }
    },

    storageGet(key) { try { return window.localStorage.getItem(key); } catch (_) { return null; } },
    storageSet(key, value) { try { window.localStorage.setItem(key, value); } catch (_) { /* ignored */ } },
    storageRemove(key) { try { window.localStorage.removeItem(key); } catch (_) { /* ignored */ } },

    readUserId() {
      try {
        const u = JSON.parse(this.storageGet('user_info') || 'null');
        const id = u && (u.user_id ?? u.id);
        return id === undefined || id === null ? '' : String(id);
      } catch (_) {
        return '';
      }
    },

    deviceId() {
      try { return window.API._ensureDeviceId() || 'pc'; } catch (_) { return 'pc'; }
    },

    todayStr() { return window.DayLayout.ymd(new Date()); },
    dateStr() { return window.DayLayout.ymd(this.selectedDate); },

    // Where a part-two module is present, the page calls it; absent, nothing happens.
    callIfPresent(objName, fn, ...args) {
      const o = window[objName];
      if (!o || typeof o[fn] !== 'function') return undefined;
      try { return o[fn](...args); } catch (e) { this.warn(objName + '.' + fn, 'failed:', errText(e)); return undefined; }
    },
  };

  window.DesktopDay = DesktopDay;
})();
