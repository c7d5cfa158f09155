/* CacheStore: the last service data a page fetched, kept per user in
 * IndexedDB so widgets can draw at once, with change notices to other windows. */
(function () {
  'use strict';

  var DB_NAME = 'app_cache';
  var DB_VERSION = 1;
  var STORES = ['todos_by_date', 'team_tasks', 'teams_list', 'team_members', 'day_marks'];
  var CHANNEL = 'app-cache-changed';

  var dbPromise = null;
  var channel = null;
  var channelTried = false;
  var handlers = [];

  function userPrefix() {
    try {
      var raw = window.localStorage.getItem('user_info');
      if (!raw) return null;
      var info = JSON.parse(raw);
      if (!info || typeof info !== 'object') return null;
      var id = info.user_id;
      if (id === undefined || id === null || id === '') id = info.id;
      if (id === undefined || id === null || id === '') return null;
      return String(id) + ':';
    } catch (_) {
      return null;
    }
  }

  function openDb() {
    if (dbPromise) return dbPromise;
    dbPromise = new Promise(function (resolve, reject) {
      var req = window.indexedDB.open(DB_NAME, DB_VERSION);
      req.onupgradeneeded = function () {
        var db = req.result;
        // A new schema starts empty; the next fetches refill it.
        Array.prototype.slice.call(db.objectStoreNames).forEach(function (n) { db.deleteObjectStore(n); });
        STORES.forEach(function (n) { db.createObjectStore(n); });
      };
      req.onsuccess = function () { resolve(req.result); };
      req.onerror = function () { reject(req.error || new Error('indexedDB open failed')); };
      req.onblocked = function () { /* another window holds an older version; wait */ };
    });
    dbPromise.catch(function () { dbPromise = null; });
    return dbPromise;
  }

  // Resolves when the transaction commits, rejects when it errors or aborts.
  function done(tx) {
    return new Promise(function (resolve, reject) {
      tx.oncomplete = function () { resolve(); };
      tx.onerror = function () { reject(tx.error || new Error('transaction failed')); };
      tx.onabort = function () { reject(tx.error || new Error('transaction aborted')); };
    });
  }

  function request(req) {
    return new Promise(function (resolve, reject) {
      req.onsuccess = function () { resolve(req.result); };
      req.onerror = function () { reject(req.error); };
    });
  }

  function ensureChannel() {
    if (channel || channelTried) return channel;
    channelTried = true;
    try {
      if (typeof window.BroadcastChannel !== 'function') return null;
      channel = new window.BroadcastChannel(CHANNEL);
      channel.onmessage = function (e) {
        handlers.slice().forEach(function (h) {
          try { h(e.data); } catch (err) { console.error('[CacheStore] change handler failed:', err); }
        });
      };
    } catch (_) {
      channel = null;
    }
    return channel;
  }

  function broadcast(store, key, op) {
    var ch = ensureChannel();
    if (!ch) return;
    try { ch.postMessage({ store: store, key: key, op: op, ts: Date.now() }); } catch (_) { /* channel closed */ }
  }

  function get(store, key) {
    var prefix = userPrefix();
    if (!prefix) return Promise.resolve(null);
    return openDb().then(function (db) {
      var tx = db.transaction(store, 'readonly');
      return request(tx.objectStore(store).get(prefix + key));
    }).then(function (v) { return v || null; }, function (err) {
      console.error('[CacheStore] get failed:', store, key, err);
      return null;
    });
  }

  function write(store, key, op, fn, label) {
    var prefix = userPrefix();
    if (!prefix) return Promise.resolve();
    return openDb().then(function (db) {
      var tx = db.transaction(store, 'readwrite');
      var finished = done(tx);
      fn(tx.objectStore(store), prefix + key);
      return finished;
    }).then(function () {
      broadcast(store, key, op);
    }, function (err) {
      // Nothing was stored, so other windows must not be told otherwise.
      console.error('[CacheStore] ' + label + ' failed:', store, key, err);
    });
  }

  function put(store, key, value) {
    if (tooBig(value)) return del(store, key);
    return write(store, key, 'put', function (os, k) { os.put(value, k); }, 'put');
  }

  function del(store, key) {
    return write(store, key, 'delete', function (os, k) { os.delete(k); }, 'del');
  }

  function onChange(handler) {
    if (typeof handler !== 'function') return function () {};
    ensureChannel();
    handlers.push(handler);
    return function () {
      var i = handlers.indexOf(handler);
      if (i >= 0) handlers.splice(i, 1);
    };
  }

  function pad(n) { return (n < 10 ? '0' : '') + n; }
  function dayKey(t) {
    if (t === undefined || t === null || t === '') return null;
    var d = new Date(t);
    if (isNaN(d.getTime())) return null;
    return d.getFullYear() + '-' + pad(d.getMonth() + 1) + '-' + pad(d.getDate());
  }

  function itemsOf(v) { return v && Array.isArray(v.items) ? v.items : []; }

  // A bucket is read and written whole, so one that grows without end makes
  // every change cost more; past this it is not kept and the page fetches it.
  var MAX_BUCKET_ITEMS = 2000;

  function tooBig(value) { return itemsOf(value).length > MAX_BUCKET_ITEMS; }

  function dropFromBucket(store, key, id) {
    return get(store, key).then(function (v) {
      var items = itemsOf(v);
      var kept = items.filter(function (it) { return !it || it.id !== id; });
      if (kept.length === items.length) return undefined;
      return put(store, key, { items: kept, cached_at: Date.now() });
    });
  }

  function appendToBucket(store, key, item) {
    return get(store, key).then(function (v) {
      var items = itemsOf(v).filter(function (it) { return !it || it.id !== item.id; });
      items.push(item);
      return put(store, key, { items: items, cached_at: Date.now() });
    });
  }

  // Day-bucket changes of one page: a burst of pushed to-do events becomes one
  // read and one write per day, however many events it holds. While a day's
  // write runs, the changes that arrive wait and go out together in the next.
  var DROP = {};
  var dayChanges = new Map();   // day key -> { changes: Map(id -> to-do or DROP), waiters, running }

  function settle(waiters, value) { waiters.forEach(function (w) { w(value); }); }

  function writeDay(prefix, key, changes) {
    return openDb().then(function (db) {
      var tx = db.transaction('todos_by_date', 'readwrite');
      var finished = done(tx);
      var os = tx.objectStore('todos_by_date');
      var outcome = null;
      var req = os.get(prefix + key);
      req.onsuccess = function () {
        var items = itemsOf(req.result);
        var next = items.filter(function (it) { return !it || !changes.has(it.id); });
        var dropped = items.length - next.length;
        changes.forEach(function (todo) { if (todo !== DROP) next.push(todo); });
        // Only drops of to-dos the day never held: nothing to write.
        if (next.length === items.length && dropped === 0) return;
        if (next.length > MAX_BUCKET_ITEMS) {
          os.delete(prefix + key);
          outcome = 'delete';
        } else {
          os.put({ items: next, cached_at: Date.now() }, prefix + key);
          outcome = 'put';
        }
      };
      return finished.then(function () { if (outcome) broadcast('todos_by_date', key, outcome); });
    }).catch(function (err) {
      console.error('[CacheStore] put failed:', 'todos_by_date', key, err);
    });
  }

  function runDay(key) {
    var entry = dayChanges.get(key);
    var prefix = userPrefix();
    var changes = entry.changes;
    var waiters = entry.waiters;
    entry.changes = new Map();
    entry.waiters = [];
    entry.running = true;
    var written = prefix ? writeDay(prefix, key, changes) : Promise.resolve();
    written.then(function () {
      settle(waiters);
      entry.running = false;
      if (entry.changes.size) runDay(key);
      else dayChanges.delete(key);
    });
  }

  function changeDay(key, id, todo) {
    var entry = dayChanges.get(key);
    if (!entry) {
      entry = { changes: new Map(), waiters: [], running: false };
      dayChanges.set(key, entry);
    }
    // Later changes of one to-do replace earlier ones; a moved one goes last.
    entry.changes.delete(id);
    entry.changes.set(id, todo);
    var landed = new Promise(function (resolve) { entry.waiters.push(resolve); });
    if (!entry.running) runDay(key);
    return landed;
  }

  function upsertTodoInDateBucket(todo, oldStartTime) {
    if (!todo || todo.id === undefined || todo.id === null) return Promise.resolve();
    var newKey = dayKey(todo.start_time);
    var writes = [];
    if (oldStartTime !== undefined && oldStartTime !== null && oldStartTime !== '') {
      var oldKey = dayKey(oldStartTime);
      if (oldKey && oldKey !== newKey) writes.push(changeDay(oldKey, todo.id, DROP));
    }
    if (newKey) writes.push(changeDay(newKey, todo.id, todo));
    return Promise.all(writes).then(function () { return undefined; });
  }

  function prefixRange(prefix) {
    return window.IDBKeyRange.bound(prefix, prefix + '\uffff');
  }

  // Removals, like day changes, are gathered while one walk runs.
  var removal = { ids: new Set(), waiters: [], running: false };

  function walkRemovals(prefix, ids) {
    return openDb().then(function (db) {
      var tx = db.transaction('todos_by_date', 'readwrite');
      var finished = done(tx);
      var req = tx.objectStore('todos_by_date').openCursor(prefixRange(prefix));
      req.onsuccess = function () {
        var cur = req.result;
        if (!cur) return;
        var items = itemsOf(cur.value);
        if (items.some(function (it) { return it && ids.has(it.id); })) {
          cur.update({ items: items.filter(function (it) { return !it || !ids.has(it.id); }), cached_at: Date.now() });
        }
        cur.continue();
      };
      return finished;
    }).then(function () {
      broadcast('todos_by_date', '*', 'delete-all');
    }, function (err) {
      console.error('[CacheStore] removeTodoFromAllBuckets failed:', Array.from(ids).join(','), err);
    });
  }

  function runRemovals() {
    var ids = removal.ids;
    var waiters = removal.waiters;
    removal.ids = new Set();
    removal.waiters = [];
    removal.running = true;
    var prefix = userPrefix();
    (prefix ? walkRemovals(prefix, ids) : Promise.resolve()).then(function () {
      settle(waiters);
      removal.running = false;
      if (removal.ids.size) runRemovals();
    });
  }

  function removeTodoFromAllBuckets(todoId) {
    if (todoId === undefined || todoId === null || todoId === '' || !userPrefix()) return Promise.resolve();
    // A day write still waiting would put the to-do back after the walk.
    dayChanges.forEach(function (entry) { if (entry.changes.has(todoId)) entry.changes.set(todoId, DROP); });
    removal.ids.add(todoId);
    var landed = new Promise(function (resolve) { removal.waiters.push(resolve); });
    if (!removal.running) runRemovals();
    return landed;
  }

  function upsertTeamTask(teamId, task) {
    if (teamId === undefined || teamId === null || teamId === '' || !task || task.id === undefined || task.id === null) {
      return Promise.resolve();
    }
    return appendToBucket('team_tasks', teamId, task)
      .catch(function (err) { console.error('[CacheStore] put failed:', 'team_tasks', teamId, err); });
  }

  function removeTeamTask(teamId, taskId) {
    if (teamId === undefined || teamId === null || teamId === '') return Promise.resolve();
    return dropFromBucket('team_tasks', teamId, taskId)
      .catch(function (err) { console.error('[CacheStore] put failed:', 'team_tasks', teamId, err); });
  }

  function clearAll() {
    var prefix = userPrefix();
    if (!prefix) return Promise.resolve();
    return openDb().then(function (db) {
      var tx = db.transaction(STORES, 'readwrite');
      var finished = done(tx);
      STORES.forEach(function (name) {
        var req = tx.objectStore(name).openCursor(prefixRange(prefix));
        req.onsuccess = function () {
          var cur = req.result;
          if (!cur) return;
          cur.delete();
          cur.continue();
        };
      });
      return finished;
    }).catch(function (err) {
      console.error('[CacheStore] clearAll failed:', err);
    });
  }

  function guard(fn, label) {
    return function () {
      try {
        return fn.apply(null, arguments);
      } catch (err) {
        console.error('[CacheStore] ' + label + ' failed:', arguments[0], arguments[1], err);
        return Promise.resolve(label === 'get' ? null : undefined);
      }
    };
  }

  window.CacheStore = {
    get: guard(get, 'get'),
    put: guard(put, 'put'),
    del: guard(del, 'del'),
    onChange: onChange,
    upsertTodoInDateBucket: guard(upsertTodoInDateBucket, 'put'),
    removeTodoFromAllBuckets: guard(removeTodoFromAllBuckets, 'removeTodoFromAllBuckets'),
    upsertTeamTask: guard(upsertTeamTask, 'put'),
    removeTeamTask: guard(removeTeamTask, 'put'),
    clearAll: guard(clearAll, 'clearAll')
  };
})();
