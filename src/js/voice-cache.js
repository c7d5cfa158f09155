/* VoiceCache: a voice note id -> a playable local address. A recording never
 * changes for its id, so its bytes are downloaded once and kept in IndexedDB,
 * shared by every window of the program (one storage origin). */
(() => {
  'use strict';

  const DB_NAME = 'voice_cache_db';
  const DB_VERSION = 1;
  const STORE = 'clips';
  const INDEX = 'addedAt';
  const CAPACITY = 200;

  // One connection per page, opened on first use; null when there is no IndexedDB.
  let dbPromise = null;
  const openDb = () => {
    if (dbPromise) return dbPromise;
    dbPromise = new Promise((resolve) => {
      try {
        const idb = window.indexedDB;
        if (!idb) { resolve(null); return; }
        const req = idb.open(DB_NAME, DB_VERSION);
        req.onupgradeneeded = () => {
          const db = req.result;
          if (!db.objectStoreNames.contains(STORE)) {
            db.createObjectStore(STORE, { keyPath: 'id' }).createIndex(INDEX, INDEX, { unique: false });
          }
        };
        req.onsuccess = () => resolve(req.result);
        req.onerror = () => resolve(null);
        req.onblocked = () => resolve(null);
      } catch (_) {
        resolve(null);
      }
    });
    return dbPromise;
  };

  const request = (r) => new Promise((resolve, reject) => {
    r.onsuccess = () => resolve(r.result);
    r.onerror = () => reject(r.error);
  });

  const lookup = async (id) => {
    try {
      const db = await openDb();
      if (!db) return null;
      return (await request(db.transaction(STORE, 'readonly').objectStore(STORE).get(id))) || null;
    } catch (_) {
      return null; // a failed lookup is a miss
    }
  };

  const put = async (record) => {
    const db = await openDb();
    if (!db) return;
    await request(db.transaction(STORE, 'readwrite').objectStore(STORE).put(record));
  };

  // Deletes the oldest records by addedAt until at most CAPACITY are left.
  const evict = async () => {
    const db = await openDb();
    if (!db) return;
    const store = db.transaction(STORE, 'readwrite').objectStore(STORE);
    let excess = (await request(store.count())) - CAPACITY;
    if (excess <= 0) return;
    await new Promise((resolve, reject) => {
      const cursorReq = store.index(INDEX).openCursor();
      cursorReq.onerror = () => reject(cursorReq.error);
      cursorReq.onsuccess = () => {
        const cursor = cursorReq.result;
        if (!cursor || excess <= 0) { resolve(); return; }
        cursor.delete();
        excess -= 1;
        cursor.continue();
      };
    });
  };

  const quietly = (p) => { Promise.resolve(p).catch(() => {}); };

  const resolve = async (voiceNoteId, serverUrl, token) => {
    const id = voiceNoteId ? String(voiceNoteId) : '';
    if (!id || !serverUrl || !token) return null;
    const hit = await lookup(id);
    if (hit && hit.blob) {
      quietly(put({ id, blob: hit.blob, addedAt: Date.now() }));
      return URL.createObjectURL(hit.blob);
    }
    try {
      const url = `${String(serverUrl).replace(/\/+$/, '')}/api/voice-notes/${encodeURIComponent(id)}/audio`;
      const res = await fetch(url, { headers: { Authorization: `Bearer ${token}` } });
      if (!res.ok) throw new Error(`HTTP ${res.status}`);
      const blob = await res.blob();
      // Neither the store nor the eviction holds up the answer.
      quietly(put({ id, blob, addedAt: Date.now() }).then(evict));
      return URL.createObjectURL(blob);
    } catch (e) {
      console.log('[VoiceCache] resolve 失败:', e && e.message ? e.message : e);
      return null;
    }
  };

  window.VoiceCache = { resolve };
})();
