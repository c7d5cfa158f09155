'use strict';
// VoiceCache on fake-indexeddb: one download shared by two pages, the 200-record
// cap by least recent use, and no request without a token.
const assert = require('node:assert/strict');
const { test } = require('node:test');
const { IDBFactory } = require('fake-indexeddb');
const { makeWindow } = require('./helpers.js');

// A page with VoiceCache on the given database, a fake fetch and object URLs.
function page(idb, fetched, opts = {}) {
  return makeWindow({
    scripts: ['js/voice-cache.js'],
    before(win) {
      win.indexedDB = idb;
      let n = 0;
      win.URL.createObjectURL = (blob) => `blob:test/${++n}/${blob.size}`;
      win.fetch = async (url, init) => {
        fetched.push({ url, auth: init && init.headers && init.headers.Authorization });
        if (opts.status && opts.status !== 200) return { ok: false, status: opts.status, blob: async () => new Blob([]) };
        return { ok: true, status: 200, blob: async () => new Blob([`audio of ${url}`]) };
      };
      if (opts.now) win.Date.now = opts.now;
    },
  }).win;
}

// The store and eviction are not awaited by resolve: wait until they are done.
const settle = () => new Promise((r) => setTimeout(r, 30));

async function ids(idb) {
  const db = await new Promise((res) => { const r = idb.open('voice_cache_db', 1); r.onsuccess = () => res(r.result); });
  const all = await new Promise((res) => { const r = db.transaction('clips').objectStore('clips').getAllKeys(); r.onsuccess = () => res(r.result); });
  db.close();
  return all;
}

test('a recording downloads once, with the bearer token, and a second page plays it from the store', async () => {
  const idb = new IDBFactory();
  const fetched = [];
  const first = page(idb, fetched);
  const url = await first.VoiceCache.resolve('v/1', 'http://127.0.0.1:9/', 'tok');
  assert.match(url, /^blob:/);
  assert.deepEqual(fetched, [{ url: 'http://127.0.0.1:9/api/voice-notes/v%2F1/audio', auth: 'Bearer tok' }]);
  await settle();
  const second = page(idb, fetched);
  assert.match(await second.VoiceCache.resolve('v/1', 'http://127.0.0.1:9', 'tok'), /^blob:/);
  assert.equal(fetched.length, 1);
});

test('missing id, address or token answers null without a request; a failed download answers null', async () => {
  const fetched = [];
  const win = page(new IDBFactory(), fetched);
  for (const args of [['', 'http://s', 't'], ['v', '', 't'], ['v', 'http://s', '']]) {
    assert.equal(await win.VoiceCache.resolve(...args), null, JSON.stringify(args));
  }
  assert.equal(fetched.length, 0);
  const failing = page(new IDBFactory(), fetched, { status: 404 });
  assert.equal(await failing.VoiceCache.resolve('v', 'http://s', 't'), null);
  assert.equal(fetched.length, 1);
});

test('the 201st recording evicts the least recently played one', async () => {
  const idb = new IDBFactory();
  const fetched = [];
  let clock = 1000;
  const win = page(idb, fetched, { now: () => clock });
  for (let i = 0; i < 200; i++) {
    clock += 1;
    await win.VoiceCache.resolve(`v${i}`, 'http://s', 't');
  }
  await settle();
  // Playing v0 again makes v1 the least recently used.
  clock += 1;
  await win.VoiceCache.resolve('v0', 'http://s', 't');
  await settle();
  clock += 1;
  await win.VoiceCache.resolve('v200', 'http://s', 't');
  await settle();
  const kept = await ids(idb);
  assert.equal(kept.length, 200);
  assert.ok(kept.includes('v0') && kept.includes('v200'));
  assert.ok(!kept.includes('v1'));
  assert.equal(fetched.length, 201);
});
