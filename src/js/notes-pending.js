/* NotesPending: the local queue of attachment uploads still owed to the
 * service (IndexedDB "wym-notes-pending"). Records outlive windows; a 90 s
 * lease keeps two pages from uploading one record at once. */
(() => {
  'use strict';

  const DB_NAME = 'wym-notes-pending';
  const STORE = 'pending_uploads';
  const MAX_AUTO_ATTEMPTS = 5;
  const RETRY_DELAYS_MS = [60000, 120000, 300000, 900000];
  const LEASE_MS = 90000;
  const DEFAULT_INTERVAL_MS = 60000;
  const FIRST_RUN_MS = 3000;
  const ERROR_MAX = 200;

  const randomHex = (n) => {
    let s = '';
    for (let i = 0; i < n; i++) s += Math.floor(Math.random() * 16).toString(16);
    return s;
  };
  const makeWorkerId = () => {
    try {
      if (window.crypto && typeof window.crypto.randomUUID === 'function') return window.crypto.randomUUID();
    } catch (_) { /* fall through */ }
    return `retry-${Date.now()}-${randomHex(8)}`;
  };
  const workerId = makeWorkerId();

  let dbPromise = null;
  const open = () => {
    if (dbPromise) return dbPromise;
    dbPromise = new Promise((resolve, reject) => {
      const idb = window.indexedDB;
      if (!idb) { reject(new Error('IndexedDB unavailable')); return; }
      const req = idb.open(DB_NAME, 1);
      req.onupgradeneeded = () => {
        const store = req.result.createObjectStore(STORE, { keyPath: 'tmp_id' });
        store.createIndex('by_note', 'note_id', { unique: false });
      };
      req.onsuccess = () => resolve(req.result);
      req.onerror = () => reject(req.error || new Error('IndexedDB open failed'));
    });
    dbPromise.catch(() => { dbPromise = null; });
    return dbPromise;
  };

  // One transaction; body(store) returns a request whose result is the answer, or nothing.
  const withStore = async (mode, body) => {
    const db = await open();
    return new Promise((resolve, reject) => {
      const tx = db.transaction(STORE, mode);
      const store = tx.objectStore(STORE);
      let result;
      const out = body(store, (value) => { result = value; });
      if (out && typeof out === 'object' && 'onsuccess' in out) out.onsuccess = () => { result = out.result; };
      tx.oncomplete = () => resolve(result);
      tx.onerror = () => reject(tx.error || new Error('IndexedDB transaction failed'));
      tx.onabort = () => reject(tx.error || new Error('IndexedDB transaction aborted'));
    });
  };

  // Reads one record in a read-write transaction and lets change() decide what to store and answer.
  const update = (tmpId, change) => withStore('readwrite', (store, answer) => {
    const req = store.get(tmpId);
    req.onsuccess = () => {
      const rec = req.result;
      const out = change(rec);
      if (out && out.store) store.put(out.store);
      answer(out ? out.answer : null);
    };
  });

  const errorText = (error) => {
    if (error == null) return '';
    const text = typeof error === 'string' ? error : (error.message != null ? String(error.message) : String(error));
    return text.slice(0, ERROR_MAX);
  };

  const retryDelayMs = (attempts) => {
    const n = Number.isFinite(Number(attempts)) && attempts != null ? Number(attempts) : 1;
    const i = Math.min(Math.max(n - 1, 0), RETRY_DELAYS_MS.length - 1);
    return RETRY_DELAYS_MS[i];
  };

  const put = (entry) => {
    const e = entry || {};
    const file = e.file;
    const rec = {
      tmp_id: e.tmp_id,
      note_id: e.note_id,
      kind: e.kind,
      file,
      file_name: e.file_name || '',
      mime: e.mime || (file && file.type) || '',
      size: e.size || (file && file.size) || 0,
      extras: e.extras || {},
      attempts: 0,
      last_failed_at: 0,
      next_retry_at: 0,
      last_error: '',
      terminal: false,
      lease_owner: '',
      lease_until: 0,
      created_at: Date.now(),
    };
    return withStore('readwrite', (store, answer) => { store.put(rec); answer(rec); });
  };

  const get = (tmpId) => withStore('readonly', (store) => store.get(tmpId)).then((r) => r || null);
  const del = (tmpId) => withStore('readwrite', (store) => { store.delete(tmpId); });
  const listAll = () => withStore('readonly', (store) => store.getAll()).then((r) => r || []);
  const listByNote = (noteId) => withStore('readonly', (store) => store.index('by_note').getAll(noteId)).then((r) => r || []);
  const clearByNote = (noteId) => withStore('readwrite', (store) => {
    const req = store.index('by_note').getAllKeys(noteId);
    req.onsuccess = () => { for (const k of req.result || []) store.delete(k); };
  });

  const markFailed = (tmpId, error) => update(tmpId, (rec) => {
    if (!rec) return null;
    const now = Date.now();
    const attempts = (Number(rec.attempts) || 0) + 1;
    const after = error && Number(error.retryAfterMs) > 0 ? Number(error.retryAfterMs) : 0;
    Object.assign(rec, {
      attempts, last_failed_at: now, next_retry_at: now + Math.max(retryDelayMs(attempts), after),
      last_error: errorText(error), terminal: false, lease_owner: '', lease_until: 0,
    });
    return { store: rec, answer: rec };
  });

  const markTerminal = (tmpId, error) => update(tmpId, (rec) => {
    if (!rec) return null;
    Object.assign(rec, { last_failed_at: Date.now(), last_error: errorText(error), terminal: true, lease_owner: '', lease_until: 0 });
    return { store: rec, answer: rec };
  });

  const claim = (tmpId, owner, now, options) => {
    const at = Number.isFinite(now) ? now : Date.now();
    const force = !!(options && options.force);
    return update(tmpId, (rec) => {
      if (!rec) return null;
      if (rec.lease_owner && rec.lease_owner !== owner && Number(rec.lease_until) > at) return null;
      if (!force) {
        if (rec.terminal || Number(rec.attempts) >= MAX_AUTO_ATTEMPTS || Number(rec.next_retry_at) > at) return null;
      }
      rec.lease_owner = owner;
      rec.lease_until = at + LEASE_MS;
      return { store: rec, answer: rec };
    });
  };
  const claimForUpload = (tmpId, force) => claim(tmpId, workerId, Date.now(), { force: !!force });

  const releaseLease = (tmpId, owner) => update(tmpId, (rec) => {
    if (!rec) return null;
    if (rec.lease_owner && rec.lease_owner !== owner) return { answer: false };
    rec.lease_owner = '';
    rec.lease_until = 0;
    return { store: rec, answer: true };
  });

  let handler = null;
  let running = null;
  let loop = { first: null, every: null };
  const setRetryHandler = (fn) => { handler = typeof fn === 'function' ? fn : null; };

  const settle = async (rec, outcome, thrown) => {
    if (!thrown && (outcome === true || (outcome && outcome.ok === true))) {
      await del(rec.tmp_id);
      return 'uploaded';
    }
    const now = await get(rec.tmp_id);
    if (!now) return 'gone';
    // The handler may have recorded the failure itself.
    if (now.terminal || Number(now.attempts) > Number(rec.attempts)) {
      await releaseLease(rec.tmp_id, workerId);
      return 'released';
    }
    const error = thrown ? outcome : outcome && outcome.error;
    if (error && error.retryable === false) {
      await markTerminal(rec.tmp_id, error);
      return 'terminal';
    }
    await markFailed(rec.tmp_id, error || now.last_error);
    return 'failed';
  };

  const runOnce = async () => {
    const outcomes = [];
    if (!handler) return outcomes;
    for (const rec of await listAll()) {
      const claimed = await claim(rec.tmp_id, workerId, Date.now());
      if (!claimed) continue;
      let result;
      let thrown = false;
      try {
        result = await handler(claimed);
      } catch (e) {
        result = e;
        thrown = true;
      }
      outcomes.push({ tmp_id: rec.tmp_id, outcome: await settle(claimed, result, thrown) });
    }
    return outcomes;
  };

  // One run at a time per page; a second call shares the first's answer.
  const runRetryOnce = () => {
    if (running) return running;
    running = runOnce().catch((e) => {
      console.warn('[notes-pending] runRetryOnce error', e && e.message ? e.message : e);
      return [];
    }).finally(() => { running = null; });
    return running;
  };

  const stopBackgroundRetry = () => {
    if (loop.first) window.clearTimeout(loop.first);
    if (loop.every) window.clearInterval(loop.every);
    loop = { first: null, every: null };
  };
  const startBackgroundRetry = (intervalMs) => {
    stopBackgroundRetry();
    const every = Number(intervalMs) > 0 ? Number(intervalMs) : DEFAULT_INTERVAL_MS;
    loop.first = window.setTimeout(() => {
      loop.first = null;
      runRetryOnce();
      loop.every = window.setInterval(runRetryOnce, every);
    }, FIRST_RUN_MS);
  };

  window.NotesPending = {
    MAX_AUTO_ATTEMPTS, LEASE_MS, workerId,
    put, get, del, listByNote, listAll, clearByNote, markFailed, markTerminal,
    claim, claimForUpload, releaseLease, retryDelayMs,
    setRetryHandler, runRetryOnce, startBackgroundRetry, stopBackgroundRetry,
  };
})();
