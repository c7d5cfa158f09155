'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { IDBFactory, IDBKeyRange, IDBObjectStore } = require('fake-indexeddb');
const { makeWindow, flush } = require('./helpers');

// In-process stand-in for the shared channel: like the real one it never
// delivers a message back to the object that posted it.
function channelHub() {
  const members = new Set();
  class FakeChannel {
    constructor(name) { this.name = name; this.onmessage = null; members.add(this); }
    postMessage(data) {
      const copy = JSON.parse(JSON.stringify(data));
      for (const m of members) if (m !== this && m.name === this.name && m.onmessage) m.onmessage({ data: copy });
    }
    close() { members.delete(this); }
  }
  return FakeChannel;
}

function cacheWindow(idb, Channel, userInfo) {
  return makeWindow({
    storage: userInfo === undefined ? {} : { user_info: userInfo },
    before(w) { w.indexedDB = idb; w.IDBKeyRange = IDBKeyRange; if (Channel) w.BroadcastChannel = Channel; },
    scripts: ['js/cache-store.js'],
  });
}

function quiet(win) {
  const errors = [];
  win.console.error = (...a) => errors.push(a.map(String).join(' '));
  return errors;
}

test('CacheStore: per-user prefix, put and delete broadcast to other windows only', async () => {
  const idb = new IDBFactory();
  const Channel = channelHub();
  const a = cacheWindow(idb, Channel, JSON.stringify({ user_id: 7 }));
  const b = cacheWindow(idb, Channel, JSON.stringify({ id: 7 }));
  const other = cacheWindow(idb, Channel, JSON.stringify({ user_id: 8 }));
  const heardA = [];
  const heardB = [];
  a.win.CacheStore.onChange((m) => heardA.push(m));
  const off = b.win.CacheStore.onChange((m) => heardB.push(m));
  b.win.CacheStore.onChange(() => { throw new Error('bad handler'); });
  const errors = quiet(b.win);

  await a.win.CacheStore.put('teams_list', 'all', { items: [{ id: 1 }], cached_at: 5 });
  assert.deepEqual(JSON.parse(JSON.stringify(await b.win.CacheStore.get('teams_list', 'all'))), { items: [{ id: 1 }], cached_at: 5 });
  assert.equal(await other.win.CacheStore.get('teams_list', 'all'), null, 'another user sees nothing');
  assert.equal(heardA.length, 0, 'the writer does not hear itself');
  assert.equal(heardB.length, 1);
  assert.deepEqual({ ...heardB[0], ts: 0 }, { store: 'teams_list', key: 'all', op: 'put', ts: 0 });
  assert.equal(errors.length, 1, 'a throwing handler is logged and does not stop the others');

  await a.win.CacheStore.del('teams_list', 'all');
  assert.equal(await b.win.CacheStore.get('teams_list', 'all'), null);
  assert.equal(heardB[1].op, 'delete');
  off();
  await a.win.CacheStore.put('teams_list', 'all', { items: [] });
  assert.equal(heardB.length, 2, 'unregistered handler hears nothing more');
  assert.equal(typeof a.win.CacheStore.onChange(42), 'function');
});

test('CacheStore: signed out does nothing and broadcasts nothing; bad store names are swallowed', async () => {
  const idb = new IDBFactory();
  const Channel = channelHub();
  const out = cacheWindow(idb, Channel, undefined);
  const broken = cacheWindow(idb, Channel, '{not json');
  const listener = cacheWindow(idb, Channel, JSON.stringify({ user_id: 1 }));
  const heard = [];
  listener.win.CacheStore.onChange((m) => heard.push(m));
  await out.win.CacheStore.put('teams_list', 'all', { items: [1] });
  await broken.win.CacheStore.put('teams_list', 'all', { items: [1] });
  assert.equal(await out.win.CacheStore.get('teams_list', 'all'), null);
  assert.equal(heard.length, 0);

  const errors = quiet(listener.win);
  const other = cacheWindow(idb, Channel, JSON.stringify({ user_id: 1 }));
  const errs2 = quiet(other.win);
  await other.win.CacheStore.put('no_such_store', 'k', { items: [] });
  assert.equal(await other.win.CacheStore.get('no_such_store', 'k'), null);
  assert.equal(heard.length, 0);
  assert.ok(errs2.some((e) => e.startsWith('[CacheStore] put failed:')));
  assert.ok(errs2.some((e) => e.startsWith('[CacheStore] get failed:')));
  assert.equal(errors.length, 0);

  // Without any channel the module still stores.
  const lone = cacheWindow(new IDBFactory(), null, JSON.stringify({ user_id: 2 }));
  await lone.win.CacheStore.put('day_marks', 'a:b', { items: [3] });
  assert.equal((await lone.win.CacheStore.get('day_marks', 'a:b')).items[0], 3);
});

test('CacheStore: a transaction that aborts reports the failure and does not broadcast', async () => {
  const idb = new IDBFactory();
  const Channel = channelHub();
  const writer = cacheWindow(idb, Channel, JSON.stringify({ user_id: 1 }));
  const reader = cacheWindow(idb, Channel, JSON.stringify({ user_id: 1 }));
  const heard = [];
  reader.win.CacheStore.onChange((m) => heard.push(m));
  await writer.win.CacheStore.put('teams_list', 'all', { items: [] });
  assert.equal(heard.length, 1);

  const errors = quiet(writer.win);
  const store = IDBObjectStore.prototype;
  const realPut = store.put;
  store.put = function (...args) { const req = realPut.apply(this, args); this.transaction.abort(); return req; };
  try {
    await writer.win.CacheStore.put('teams_list', 'all', { items: [{ id: 9 }] });
  } finally {
    store.put = realPut;
  }
  assert.equal(heard.length, 1, 'no broadcast for a write that never landed');
  assert.ok(errors.some((e) => e.startsWith('[CacheStore] put failed:')));
  assert.deepEqual((await reader.win.CacheStore.get('teams_list', 'all')).items.length, 0);
});

test('CacheStore buckets: upsert moves between days, removal walks every bucket, clearAll keeps other users', async () => {
  const idb = new IDBFactory();
  const Channel = channelHub();
  const { win } = cacheWindow(idb, Channel, JSON.stringify({ user_id: 3 }));
  const otherUser = cacheWindow(idb, Channel, JSON.stringify({ user_id: 4 }));
  const spy = cacheWindow(idb, Channel, JSON.stringify({ user_id: 3 }));
  const heard = [];
  spy.win.CacheStore.onChange((m) => heard.push(m));
  const C = win.CacheStore;
  const ids = async (store, key) => ((await C.get(store, key)) || { items: [] }).items.map((t) => t.id);

  await C.upsertTodoInDateBucket({ id: 1, title: 'no time' });
  assert.equal(heard.length, 0, 'no start time and no old time writes nothing');

  await C.upsertTodoInDateBucket({ id: 1, start_time: '2026-03-01T09:00:00' });
  await C.upsertTodoInDateBucket({ id: 2, start_time: '2026-03-01T10:00:00' });
  await C.upsertTodoInDateBucket({ id: 1, start_time: '2026-03-01T11:00:00', v: 2 });
  assert.deepEqual(await ids('todos_by_date', '2026-03-01'), [2, 1]);
  await C.upsertTodoInDateBucket({ id: 1, start_time: '2026-03-02T09:00:00' }, '2026-03-01T11:00:00');
  assert.deepEqual(await ids('todos_by_date', '2026-03-01'), [2]);
  assert.deepEqual(await ids('todos_by_date', '2026-03-02'), [1]);
  await C.upsertTodoInDateBucket({ id: '2', start_time: '2026-03-01T10:00:00' });
  assert.deepEqual(await ids('todos_by_date', '2026-03-01'), [2, '2'], 'ids match strictly');

  await C.put('todos_by_date', 'range:2026-03-01:2026-03-31', { items: [{ id: 2 }, { id: 5 }], cached_at: 1 });
  await otherUser.win.CacheStore.put('todos_by_date', '2026-03-01', { items: [{ id: 2 }] });
  heard.length = 0;
  await C.removeTodoFromAllBuckets(2);
  assert.deepEqual(await ids('todos_by_date', '2026-03-01'), ['2']);
  assert.deepEqual(await ids('todos_by_date', 'range:2026-03-01:2026-03-31'), [5]);
  assert.deepEqual((await otherUser.win.CacheStore.get('todos_by_date', '2026-03-01')).items.length, 1);
  assert.deepEqual(heard.map((m) => [m.store, m.key, m.op]), [['todos_by_date', '*', 'delete-all']]);
  await C.removeTodoFromAllBuckets(999);
  assert.equal(heard.length, 2, 'delete-all is sent even when nothing matched');

  await C.upsertTeamTask(10, { id: 'a' });
  await C.upsertTeamTask(10, { id: 'b' });
  await C.upsertTeamTask(10, { id: 'a', v: 2 });
  assert.deepEqual(await ids('team_tasks', 10), ['b', 'a']);
  const before = heard.length;
  await C.removeTeamTask(10, 'zzz');
  assert.equal(heard.length, before, 'unchanged bucket is not written');
  await C.removeTeamTask(10, 'b');
  assert.deepEqual(await ids('team_tasks', 10), ['a']);

  heard.length = 0;
  await C.clearAll();
  assert.equal(heard.length, 0);
  assert.equal(await C.get('team_tasks', 10), null);
  assert.equal(await C.get('todos_by_date', '2026-03-02'), null);
  assert.ok(await otherUser.win.CacheStore.get('todos_by_date', '2026-03-01'));
});

function unreadWindow(api, storage = {}) {
  const w = makeWindow({ storage, before(win) { if (api) win.API = api; }, scripts: ['js/unread-store.js'] });
  w.logs = [];
  w.win.console.warn = (...a) => w.logs.push(a.map(String).join(' '));
  return w;
}

test('UnreadStore counts: add once, removeTask only lowers for unread tasks, removeTeam, queries', () => {
  const { win } = unreadWindow(null);
  const U = win.UnreadStore;
  let changes = 0;
  U.events.addEventListener('change', () => changes++);
  U.add(1, 10);
  U.add(1, 10);
  U.add(2, 10);
  U.add(3, 20);
  U.add(null, 20);
  assert.equal(U.teamCount(10), 2);
  assert.equal(U.totalCount(), 3);
  assert.equal(U._hasUnseen, true);
  assert.equal(changes, 4);

  U.removeTask(99, 10);
  assert.equal(U.teamCount(10), 2, 'a task that was never unread leaves the count alone');
  assert.equal(changes, 5, 'still persisted and dispatched');
  U.removeTask(2);
  assert.equal(U.teamCount(10), 1);
  assert.equal(U.hasTask(2), false);
  assert.deepEqual(Array.from(U.teamTaskIds(10)), [1]);
  assert.deepEqual(Array.from(U.teamTaskIds(77)), []);

  U.removeTeam(20, []);
  assert.equal(U.hasTask(3), true, 'an empty list removes no ids');
  assert.equal(U.teamCount(20), 0);
  U.removeTeam(10);
  assert.equal(U.hasTask(1), false);
  assert.equal(U.totalCount(), 0);
  assert.equal(U.teamCount(), 0);

  const snap = JSON.parse(win.localStorage.getItem('unread_tasks_snapshot'));
  assert.deepEqual(snap, {});
  U.clear();
  assert.equal(win.localStorage.getItem('unread_tasks_snapshot'), null);
  assert.equal(win.localStorage.getItem('unread_v2_snapshot'), null);
});

test('UnreadStore snapshot: reload restores counts and numeric team ids still match', async () => {
  const storage = {
    unread_tasks_snapshot: JSON.stringify({ 10: [1, 2], 20: [3], bad: 'x' }),
    unread_v2_snapshot: JSON.stringify({ has_unseen: true, team_notif_total: 'x' }),
  };
  const { win } = unreadWindow(null, storage);
  win.UnreadStore.init();
  win.UnreadStore.init();
  assert.equal(win.UnreadStore.teamCount(10), 2);
  assert.equal(win.UnreadStore.teamCount('10'), 2);
  assert.deepEqual(Array.from(win.UnreadStore.teamTaskIds(20)), [3]);
  assert.equal(win.UnreadStore.totalCount(), 3);
  assert.equal(win.UnreadStore._teamNotifTotal, 0);
  assert.equal(win.UnreadStore._hasUnseen, true);
  win.UnreadStore.removeTask(3, 20);
  assert.equal(win.UnreadStore.teamCount(20), 0);

  const broken = unreadWindow(null, { unread_tasks_snapshot: '{oops' });
  broken.win.UnreadStore.init();
  assert.ok(broken.logs.some((l) => l.startsWith('[UnreadStore] load local failed:')));
});

test('UnreadStore refresh and service calls: token gate, summary fallback, failures keep local data', async () => {
  const calls = [];
  const api = {
    token: 't',
    getUnreadTasks: async () => ({ task_ids: [5, 6], by_team: [{ team_id: 1, count: 4, task_ids: [5] }, { team_id: 2, task_ids: [] }, { count: 9 }] }),
    getUnreadSummary: async () => { throw new Error('404'); },
    ackTaskUnread: async (id) => { calls.push(['ack', id]); throw new Error('down'); },
    ackTeamAllUnread: async (id) => { calls.push(['ackAll', id]); },
    markTeamTabSeen: async () => { calls.push(['seen']); },
  };
  const w = unreadWindow(api);
  const U = w.win.UnreadStore;
  await U.refreshFromServer();
  assert.equal(U.teamCount(1), 4);
  assert.equal(U.teamCount(2), 0);
  assert.equal(U.totalCount(), 4);
  assert.equal(U.hasTask(6), true);
  assert.equal(U._hasUnseen, true, 'lit because tasks are unread');
  assert.ok(w.logs.includes('[UnreadStore] /api/me/unread-summary 不可用, 主红点降级用 task counts'));

  await U.ackTask(5, 1);
  assert.equal(U.teamCount(1), 3);
  assert.ok(w.logs.some((l) => l.startsWith('[UnreadStore] ackTask failed:')));
  await U.ackTeamAll(1);
  await U.markTeamTabSeen();
  assert.deepEqual(calls, [['ack', 5], ['ackAll', 1], ['seen']]);
  assert.equal(U._hasUnseen, false);

  api.getUnreadSummary = async () => ({ has_unseen: false, team_notif_total: 2 });
  await U.refreshFromServer();
  assert.equal(U._hasUnseen, false);
  assert.equal(U._teamNotifTotal, 2);

  api.getUnreadTasks = async () => { throw new Error('offline'); };
  await U.refreshFromServer();
  assert.equal(U.teamCount(1), 4, 'kept');
  assert.ok(w.logs.some((l) => l.startsWith('[UnreadStore] refreshFromServer failed:')));

  api.token = '';
  calls.length = 0;
  await U.ackTask(6, 1);
  await U.refreshFromServer();
  assert.deepEqual(calls, [], 'no calls without a token');
  const noApi = unreadWindow(null);
  await noApi.win.UnreadStore.refreshFromServer();
  await noApi.win.UnreadStore.ackTeamAll(3);
});

test('UnreadStore flags and notification count change only when they change', () => {
  const { win } = unreadWindow(null);
  const U = win.UnreadStore;
  let changes = 0;
  U.events.addEventListener('change', () => changes++);
  U.markTeamTabSeenLocal();
  U.decTeamNotif();
  U.clearTeamNotif();
  assert.equal(changes, 0);
  U.markHasUnseen();
  U.markHasUnseen();
  assert.equal(changes, 1);
  U.addTeamNotif();
  U.addTeamNotif();
  U.decTeamNotif(5);
  assert.equal(U._teamNotifTotal, 0);
  assert.equal(changes, 4);
  assert.deepEqual(JSON.parse(win.localStorage.getItem('unread_v2_snapshot')), { has_unseen: true, team_notif_total: 0 });
});

test('ServerClock: offsets from server time, unparsable values ignored', () => {
  const { win } = makeWindow({ scripts: ['js/server-clock.js'] });
  const S = win.ServerClock;
  S.sync('not a date');
  S.sync('');
  S.sync(null);
  assert.equal(S.isSynced(), false);
  assert.equal(S.getOffsetMs(), 0);
  S.sync(new Date(Date.now() + 90000).toISOString());
  assert.ok(Math.abs(S.getOffsetMs() - 90000) < 1000);
  assert.ok(Math.abs(S.nowMs() - Date.now() - 90000) < 1000);
  assert.ok(S.now() instanceof win.Date);
  S.sync(new Date(Date.now() - 5000).toUTCString());
  assert.ok(S.getOffsetMs() <= -4000 && S.getOffsetMs() > -7000, 'each sync replaces the offset');
  assert.equal(S.isSynced(), true);
});

test('CacheStore day buckets: a burst of changes is one write per day, and an oversized day is not kept', async () => {
  const idb = new IDBFactory();
  const Channel = channelHub();
  const { win } = cacheWindow(idb, Channel, JSON.stringify({ user_id: 3 }));
  const spy = cacheWindow(idb, Channel, JSON.stringify({ user_id: 3 }));
  const heard = [];
  spy.win.CacheStore.onChange((m) => heard.push(m));
  const C = win.CacheStore;
  const day = (n) => ({ items: Array.from({ length: n }, (_, i) => ({ id: i, title: 't' + i })), cached_at: 1 });
  await C.put('todos_by_date', '2026-03-01', day(1500));

  const store = IDBObjectStore.prototype;
  const realPut = store.put;
  let writes = 0;
  store.put = function (...args) { writes += 1; return realPut.apply(this, args); };
  try {
    const burst = [];
    for (let i = 0; i < 10000; i++) {
      burst.push(C.upsertTodoInDateBucket({ id: i % 1600, start_time: '2026-03-01T09:00:00', v: i }));
    }
    burst.push(C.removeTodoFromAllBuckets(3));
    burst.push(C.upsertTodoInDateBucket({ id: 4, start_time: '2026-03-02T09:00:00' }, '2026-03-01T09:00:00'));
    await Promise.all(burst);
  } finally {
    store.put = realPut;
  }
  assert.ok(writes <= 4, `${writes} writes for the burst`);
  const items = (await C.get('todos_by_date', '2026-03-01')).items;
  assert.equal(items.length, 1598, 'ids 0..1599 but the removed and the moved one');
  assert.equal(items.find((t) => t.id === 1599).v, 9599, 'the last change of each to-do wins');
  assert.ok(!items.some((t) => t.id === 3 || t.id === 4));
  assert.deepEqual((await C.get('todos_by_date', '2026-03-02')).items.map((t) => t.id), [4]);

  heard.length = 0;
  await C.put('todos_by_date', '2026-03-03', day(2001));
  assert.equal(await C.get('todos_by_date', '2026-03-03'), null, 'a day past the bound is not kept');
  await Promise.all(Array.from({ length: 500 }, (_, i) => C.upsertTodoInDateBucket({ id: 5000 + i, start_time: '2026-03-01T10:00:00' })));
  assert.equal(await C.get('todos_by_date', '2026-03-01'), null, 'a day that grows past the bound is dropped');
  assert.equal(heard[0].op, 'delete');
  assert.equal(heard[heard.length - 1].op, 'delete');
});
