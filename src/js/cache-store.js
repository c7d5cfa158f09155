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

  function upsertTodoInDateBucket(todo, oldStartTime) {
    if (!todo || todo.id === undefined || todo.id === null) return Promise.resolve();
    var newKey = dayKey(todo.start_time);
    var chain = Promise.resolve();
    if (oldStartTime !== undefined && oldStartTime !== null && oldStartTime !== '') {
      var oldKey = dayKey(oldStartTime);
      if (oldKey && oldKey !== newKey) {
        chain = chain.then(function () { return dropFromBucket('todos_by_date', oldKey, todo.id); });
      }
    }
    if (newKey) chain = chain.then(function () { return appendToBucket('todos_by_date', newKey, todo); });
    return chain.catch(function (err) { console.error('[CacheStore] put failed:', 'todos_by_date', newKey, err); });
  }

  function prefixRange(prefix) {
    return window.IDBKeyRange.bound(prefix, prefix + '\uffff');
  }

  function removeTodoFromAllBuckets(todoId) {
    var prefix = userPrefix();
    if (todoId === undefined || todoId === null || todoId === '' || !prefix) return Promise.resolve();
    return openDb().then(function (db) {
      var tx = db.transaction('todos_by_date', 'readwrite');
      var finished = done(tx);
      var req = tx.objectStore('todos_by_date').openCursor(prefixRange(prefix));
      req.onsuccess = function () {
        var cur = req.result;
        if (!cur) return;
        var items = itemsOf(cur.value);
        if (items.some(function (it) { return it && it.id === todoId; })) {
          cur.update({ items: items.filter(function (it) { return !it || it.id !== todoId; }), cached_at: Date.now() });
        }
        cur.continue();
      };
      return finished;
    }).then(function () {
      broadcast('todos_by_date', '*', 'delete-all');
    }, function (err) {
      console.error('[CacheStore] removeTodoFromAllBuckets failed:', todoId, err);
    });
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
