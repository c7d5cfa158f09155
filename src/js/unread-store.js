/* UnreadStore: unread team tasks by team, the team tab's new-activity flag and
 * the team notification count, kept for a cold start and reconciled with the
 * service. Team ids are kept as text so that ids restored from the snapshot
 * (object keys) and ids from the service (numbers) name the same team. */
(function () {
  'use strict';

  var SNAP_TASKS = 'unread_tasks_snapshot';
  var SNAP_V2 = 'unread_v2_snapshot';

  function given(v) { return v !== undefined && v !== null && v !== ''; }
  function teamKey(id) { return String(id); }

  function api() {
    return window.API || null;
  }
  function hasToken() {
    var a = api();
    return !!(a && a.token);
  }

  var store = {
    _byTeam: new Map(),
    _teamCounts: new Map(),
    _taskIds: new Set(),
    _hasUnseen: false,
    _teamNotifTotal: 0,
    _initialized: false,
    events: new EventTarget()
  };

  function emitChange() {
    try { store.events.dispatchEvent(new Event('change')); } catch (_) { /* a listener failed */ }
  }

  function persist() {
    try {
      var snap = {};
      store._byTeam.forEach(function (set, team) {
        if (set.size > 0) snap[team] = Array.from(set);
      });
      window.localStorage.setItem(SNAP_TASKS, JSON.stringify(snap));
      window.localStorage.setItem(SNAP_V2, JSON.stringify({ has_unseen: store._hasUnseen, team_notif_total: store._teamNotifTotal }));
    } catch (err) {
      console.warn('[UnreadStore] persist failed:', err);
    }
  }

  function changed() {
    persist();
    emitChange();
  }

  function loadSnapshot() {
    try {
      var raw = window.localStorage.getItem(SNAP_TASKS);
      var snap = raw ? JSON.parse(raw) : null;
      if (snap && typeof snap === 'object') {
        Object.keys(snap).forEach(function (team) {
          var ids = snap[team];
          if (!Array.isArray(ids)) return;
          store._byTeam.set(teamKey(team), new Set(ids));
          store._teamCounts.set(teamKey(team), ids.length);
          ids.forEach(function (id) { store._taskIds.add(id); });
        });
      }
      var raw2 = window.localStorage.getItem(SNAP_V2);
      var v2 = raw2 ? JSON.parse(raw2) : null;
      if (v2 && typeof v2 === 'object') {
        store._hasUnseen = !!v2.has_unseen;
        store._teamNotifTotal = typeof v2.team_notif_total === 'number' ? v2.team_notif_total : 0;
      }
    } catch (err) {
      console.warn('[UnreadStore] load local failed:', err);
    }
  }

  function teamOf(taskId) {
    var found = null;
    store._byTeam.forEach(function (set, team) {
      if (found === null && set.has(taskId)) found = team;
    });
    return found;
  }

  store.init = function () {
    if (store._initialized) return;
    store._initialized = true;
    loadSnapshot();
    store.refreshFromServer();
  };

  store.refreshFromServer = function () {
    var a = api();
    if (!hasToken() || typeof a.getUnreadTasks !== 'function') return Promise.resolve();
    return Promise.resolve().then(function () { return a.getUnreadTasks(); }).then(function (res) {
      var r = res || {};
      store._byTeam = new Map();
      store._teamCounts = new Map();
      store._taskIds = new Set();
      (Array.isArray(r.by_team) ? r.by_team : []).forEach(function (t) {
        if (!t || !given(t.team_id)) return;
        var team = teamKey(t.team_id);
        store._teamCounts.set(team, typeof t.count === 'number' ? t.count : 0);
        if (Array.isArray(t.task_ids) && t.task_ids.length) store._byTeam.set(team, new Set(t.task_ids));
      });
      (Array.isArray(r.task_ids) ? r.task_ids : []).forEach(function (id) { store._taskIds.add(id); });
      return Promise.resolve().then(function () {
        if (typeof a.getUnreadSummary !== 'function') throw new Error('no summary endpoint');
        return a.getUnreadSummary();
      }).then(function (s) {
        var sum = s || {};
        store._hasUnseen = !!sum.has_unseen;
        store._teamNotifTotal = typeof sum.team_notif_total === 'number' ? sum.team_notif_total : 0;
      }, function () {
        store._hasUnseen = store._taskIds.size > 0;
        console.warn('[UnreadStore] /api/me/unread-summary 不可用, 主红点降级用 task counts');
      }).then(changed);
    }, function (err) {
      console.warn('[UnreadStore] refreshFromServer failed:', err);
    });
  };

  store.add = function (taskId, teamId) {
    if (!given(taskId) || !given(teamId)) return;
    var team = teamKey(teamId);
    var set = store._byTeam.get(team);
    if (!set) { set = new Set(); store._byTeam.set(team, set); }
    set.add(taskId);
    if (!store._taskIds.has(taskId)) {
      store._taskIds.add(taskId);
      store._teamCounts.set(team, (store._teamCounts.get(team) || 0) + 1);
    }
    store._hasUnseen = true;
    changed();
  };

  store.removeTask = function (taskId, teamId) {
    if (!given(taskId)) return;
    var wasUnread = store._taskIds.has(taskId);
    store._taskIds.delete(taskId);
    var team = given(teamId) ? teamKey(teamId) : teamOf(taskId);
    if (team !== null) {
      var set = store._byTeam.get(team);
      if (set && set.delete(taskId)) wasUnread = true;
      // A task that was never unread leaves the service's count alone.
      var count = store._teamCounts.get(team) || 0;
      if (wasUnread && count > 0) store._teamCounts.set(team, count - 1);
    }
    changed();
  };

  store.removeTeam = function (teamId, taskIds) {
    if (!given(teamId)) return;
    var team = teamKey(teamId);
    var ids = Array.isArray(taskIds) ? taskIds : Array.from(store._byTeam.get(team) || []);
    ids.forEach(function (id) { store._taskIds.delete(id); });
    store._byTeam.delete(team);
    store._teamCounts.delete(team);
    changed();
  };

  function callService(method, arg, label) {
    var a = api();
    if (!hasToken() || typeof a[method] !== 'function') return Promise.resolve();
    return Promise.resolve().then(function () { return a[method](arg); })
      .then(function () {}, function (err) { console.warn(label, err); });
  }

  store.ackTask = function (taskId, teamId) {
    store.removeTask(taskId, teamId);
    if (!given(taskId)) return Promise.resolve();
    return callService('ackTaskUnread', taskId, '[UnreadStore] ackTask failed:');
  };

  store.ackTeamAll = function (teamId) {
    store.removeTeam(teamId);
    if (!given(teamId)) return Promise.resolve();
    return callService('ackTeamAllUnread', teamId, '[UnreadStore] ackTeamAll failed:');
  };

  store.markHasUnseen = function () {
    if (store._hasUnseen) return;
    store._hasUnseen = true;
    changed();
  };

  store.markTeamTabSeenLocal = function () {
    if (!store._hasUnseen) return;
    store._hasUnseen = false;
    changed();
  };

  store.markTeamTabSeen = function () {
    store.markTeamTabSeenLocal();
    return callService('markTeamTabSeen', undefined, '[UnreadStore] markTeamTabSeen API failed:');
  };

  store.addTeamNotif = function () {
    store._teamNotifTotal += 1;
    store._hasUnseen = true;
    changed();
  };

  store.decTeamNotif = function (n) {
    if (store._teamNotifTotal <= 0) return;
    var by = n === undefined || n === null ? 1 : Number(n);
    if (isNaN(by)) by = 1;
    store._teamNotifTotal = Math.max(0, store._teamNotifTotal - by);
    changed();
  };

  store.clearTeamNotif = function () {
    if (store._teamNotifTotal <= 0) return;
    store._teamNotifTotal = 0;
    changed();
  };

  store.totalCount = function () {
    var sum = 0;
    store._teamCounts.forEach(function (c) { sum += c; });
    return sum;
  };

  store.teamCount = function (teamId) {
    if (!given(teamId)) return 0;
    var team = teamKey(teamId);
    if (store._teamCounts.has(team)) return store._teamCounts.get(team);
    var set = store._byTeam.get(team);
    return set ? set.size : 0;
  };

  store.hasTask = function (taskId) { return store._taskIds.has(taskId); };

  store.teamTaskIds = function (teamId) {
    if (!given(teamId)) return [];
    return Array.from(store._byTeam.get(teamKey(teamId)) || []);
  };

  store.clear = function () {
    store._byTeam = new Map();
    store._teamCounts = new Map();
    store._taskIds = new Set();
    store._hasUnseen = false;
    store._teamNotifTotal = 0;
    try {
      window.localStorage.removeItem(SNAP_TASKS);
      window.localStorage.removeItem(SNAP_V2);
    } catch (err) {
      console.warn('[UnreadStore] persist failed:', err);
    }
    emitChange();
  };

  window.UnreadStore = store;
})();
