/* QuonUpdateState: whether a newer version is available, kept in the shared
 * web-view storage so every window shows the same indicator. Windows hear each
 * other through the storage event and the host event, so a subscriber may be
 * told about one change more than once. Storage and host failures never throw. */
(function () {
  'use strict';

  var KEY = 'updater_available_info_v1';
  var DOM_EVENT = 'quon-updater-state-changed';
  var HOST_EVENT = 'updater-state-changed';

  var kit = window.PageKit;

  function text(v) {
    return v === undefined || v === null ? '' : String(v);
  }

  function normalise(info) {
    if (!info || typeof info !== 'object') return null;
    if (info.version === undefined || info.version === null || info.version === '') return null;
    var at = info.detected_at;
    return {
      version: String(info.version),
      current_version: text(info.current_version),
      body: text(info.body),
      detected_at: typeof at === 'number' && isFinite(at) && at !== 0 ? at : Date.now()
    };
  }

  // Sign, core numbers and pre-release identifiers of a version text.
  function parseVersion(value) {
    var s = text(value).trim().replace(/^[vV]/, '');
    var plus = s.indexOf('+');
    if (plus >= 0) s = s.slice(0, plus);
    var parts = s.split('-');
    var core = parts[0].split('.').map(function (p) {
      var n = parseInt(p, 10);
      return isNaN(n) ? 0 : n;
    });
    var pre = parts.length > 1 && parts[1] !== '' ? parts[1].split('.') : null;
    return { core: core, pre: pre };
  }

  var ALL_DIGITS = /^[0-9]+$/;

  function compareIdentifiers(a, b) {
    var da = ALL_DIGITS.test(a);
    var db = ALL_DIGITS.test(b);
    if (da && db) {
      var na = Number(a);
      var nb = Number(b);
      return na === nb ? 0 : (na > nb ? 1 : -1);
    }
    if (da) return -1;
    if (db) return 1;
    return a === b ? 0 : (a > b ? 1 : -1);
  }

  function compareVersions(left, right) {
    var l = parseVersion(left);
    var r = parseVersion(right);
    var len = Math.max(l.core.length, r.core.length, 3);
    for (var i = 0; i < len; i++) {
      var a = l.core[i] || 0;
      var b = r.core[i] || 0;
      if (a !== b) return a > b ? 1 : -1;
    }
    if (!l.pre && !r.pre) return 0;
    if (!l.pre) return 1;
    if (!r.pre) return -1;
    var n = Math.max(l.pre.length, r.pre.length);
    for (var j = 0; j < n; j++) {
      if (j >= l.pre.length) return -1;
      if (j >= r.pre.length) return 1;
      var c = compareIdentifiers(l.pre[j], r.pre[j]);
      if (c !== 0) return c;
    }
    return 0;
  }

  function notify(record) {
    try {
      window.dispatchEvent(new CustomEvent(DOM_EVENT, { detail: record }));
    } catch (_) { /* a listener failed */ }
    kit.emit(HOST_EVENT, record);
  }

  function read() {
    try {
      var raw = window.localStorage.getItem(KEY);
      if (!raw) return null;
      return normalise(JSON.parse(raw));
    } catch (_) {
      return null;
    }
  }

  function clear() {
    try { window.localStorage.removeItem(KEY); } catch (_) { /* storage unavailable */ }
    notify(null);
    return null;
  }

  function set(info) {
    var record = normalise(info);
    if (!record) return clear();
    try { window.localStorage.setItem(KEY, JSON.stringify(record)); } catch (_) { /* storage full or closed */ }
    notify(record);
    return record;
  }

  function readForCurrent(currentVersion) {
    var record = read();
    var current = text(currentVersion);
    if (record && current !== '' && compareVersions(record.version, current) <= 0) return clear();
    return record;
  }

  function subscribe(handler) {
    if (typeof handler !== 'function') return function () {};
    var active = true;
    function call(record) {
      if (!active) return;
      try { handler(record); } catch (_) { /* the subscriber's own failure */ }
    }
    function onDom(e) { call(e && e.detail ? e.detail : null); }
    function onStorage(e) {
      if (e && (e.key === KEY || e.key === null)) call(read());
    }
    window.addEventListener(DOM_EVENT, onDom);
    window.addEventListener('storage', onStorage);
    var unlisten = null;
    kit.listen(HOST_EVENT, function (e) { call(normalise(kit.payloadOf(e))); }).then(function (fn) {
      if (!active && fn) fn();
      else unlisten = fn;
    });
    return function () {
      active = false;
      window.removeEventListener(DOM_EVENT, onDom);
      window.removeEventListener('storage', onStorage);
      if (typeof unlisten === 'function') {
        try { unlisten(); } catch (_) { /* already gone */ }
      }
    };
  }

  window.QuonUpdateState = {
    key: KEY,
    read: read,
    readForCurrent: readForCurrent,
    set: set,
    clear: clear,
    subscribe: subscribe,
    compareVersions: compareVersions
  };
})();
