'use strict';
// NotesPending against fake-indexeddb: delays, the attempt limit, leases, the retry run.
const test = require('node:test');
const assert = require('node:assert/strict');
const { IDBFactory, IDBKeyRange } = require('fake-indexeddb');
const { makeWindow, flush } = require('./helpers');

function pending() {
  const page = makeWindow({ scripts: ['js/notes-pending.js'], before: (w) => { w.indexedDB = new IDBFactory(); w.IDBKeyRange = IDBKeyRange; } });
  return { ...page, P: page.win.NotesPending };
}

const entry = (id, note = 'n1') => ({ tmp_id: id, note_id: note, kind: 'image', file: 'bytes', file_name: 'a.png', mime: 'image/png', size: 5 });

test('retry delays follow the table and the last entry holds from the fourth failure on', () => {
  const { P } = pending();
  const min = 60000;
  for (const [attempts, want] of [[undefined, 1], [0, 1], [1, 1], [2, 2], [3, 5], [4, 15], [9, 15]]) {
    assert.equal(P.retryDelayMs(attempts), want * min, `attempts ${attempts}`);
  }
  assert.equal(P.MAX_AUTO_ATTEMPTS, 5);
});

test('records keep their fields, list by note and clear by note', async () => {
  const { P } = pending();
  const rec = await P.put({ tmp_id: 'tmp-1', note_id: 'n1', kind: 'file', file: { type: 'text/plain', size: 3 } });
  assert.equal(rec.mime, 'text/plain');
  assert.equal(rec.size, 3);
  assert.equal(rec.file_name, '');
  assert.deepEqual({ ...rec.extras }, {});
  assert.equal(rec.attempts, 0);
  assert.equal(rec.terminal, false);
  await P.put(entry('tmp-2', 'n1'));
  await P.put(entry('tmp-3', 'n2'));
  assert.deepEqual((await P.listByNote('n1')).map((r) => r.tmp_id).sort(), ['tmp-1', 'tmp-2']);
  await P.clearByNote('n1');
  assert.deepEqual((await P.listAll()).map((r) => r.tmp_id), ['tmp-3']);
  assert.equal(await P.get('tmp-1'), null);
  await P.del('tmp-3');
  assert.deepEqual(await P.listAll(), []);
});

test('a failure schedules the next attempt; the service retry-after wins when it is longer', async () => {
  const { P } = pending();
  await P.put(entry('a'));
  let r = await P.markFailed('a', new Error('x'.repeat(300)));
  assert.equal(r.attempts, 1);
  assert.equal(r.next_retry_at - r.last_failed_at, 60000);
  assert.equal(r.last_error.length, 200);
  r = await P.markFailed('a', { message: 'busy', retryAfterMs: 600000 });
  assert.equal(r.attempts, 2);
  assert.equal(r.next_retry_at - r.last_failed_at, 600000);
  r = await P.markFailed('a', { message: 'busy', retryAfterMs: 1000 });
  assert.equal(r.next_retry_at - r.last_failed_at, 300000);
  r = await P.markTerminal('a', 'too large');
  assert.equal(r.terminal, true);
  assert.equal(r.attempts, 3);
  assert.equal(r.last_error, 'too large');
  assert.equal(await P.markFailed('missing', 'x'), null);
});

test('claims: leases of another owner block even with force, until they end; limits need force', async () => {
  const { P } = pending();
  await P.put(entry('a'));
  const t0 = 1e12;
  assert.ok(await P.claim('a', 'w1', t0));
  assert.equal(await P.claim('a', 'w2', t0 + 89999, { force: true }), null);
  assert.ok(await P.claim('a', 'w1', t0 + 1000), 'the holder claims again');
  assert.ok(await P.claim('a', 'w2', t0 + 1000 + 90000), 'after 90 s another owner may');
  assert.equal(await P.releaseLease('a', 'w1'), false);
  assert.equal(await P.releaseLease('a', 'w2'), true);
  assert.equal(await P.claim('missing', 'w1', t0), null);

  const cases = [
    { name: 'five attempts', set: async () => { for (let i = 0; i < 5; i++) await P.markFailed('b', 'e'); }, now: Date.now() + 3600000 },
    { name: 'terminal', set: () => P.markTerminal('b', 'e'), now: Date.now() },
    { name: 'not due yet', set: () => P.markFailed('b', 'e'), now: Date.now() },
  ];
  for (const c of cases) {
    await P.put(entry('b'));
    await c.set();
    assert.equal(await P.claim('b', 'w1', c.now), null, c.name);
    assert.ok(await P.claim('b', 'w1', c.now, { force: true }), `${c.name} with force`);
  }
});

test('a retry run settles each outcome of the handler', async () => {
  const { P } = pending();
  const cases = [
    { id: 'ok', answer: () => true, want: 'uploaded', left: null },
    { id: 'okobj', answer: () => ({ ok: true }), want: 'uploaded', left: null },
    { id: 'fail', answer: () => ({ ok: false, error: { message: '503', retryable: true } }), want: 'failed', left: { attempts: 1, terminal: false, last_error: '503' } },
    { id: 'final', answer: () => ({ ok: false, error: { message: '413', retryable: false } }), want: 'terminal', left: { attempts: 0, terminal: true, last_error: '413' } },
    { id: 'threw', answer: () => { throw new Error('offline'); }, want: 'failed', left: { attempts: 1, terminal: false, last_error: 'offline' } },
    { id: 'self', answer: async (rec) => { await P.markFailed(rec.tmp_id, 'own'); return false; }, want: 'released', left: { attempts: 1, terminal: false, last_error: 'own' } },
  ];
  for (const c of cases) await P.put(entry(c.id));
  const byId = Object.fromEntries(cases.map((c) => [c.id, c]));
  P.setRetryHandler((rec) => byId[rec.tmp_id].answer(rec));
  const outcomes = await P.runRetryOnce();
  assert.deepEqual(Object.fromEntries(outcomes.map((o) => [o.tmp_id, o.outcome])), Object.fromEntries(cases.map((c) => [c.id, c.want])));
  for (const c of cases) {
    const rec = await P.get(c.id);
    if (!c.left) { assert.equal(rec, null, c.id); continue; }
    assert.deepEqual({ attempts: rec.attempts, terminal: rec.terminal, last_error: rec.last_error }, c.left, c.id);
    assert.equal(rec.lease_owner, '', `${c.id} lease released`);
  }
  // Nothing is due now: the next run claims nothing.
  assert.equal((await P.runRetryOnce()).length, 0);
});

test('the background loop runs 3 s after start, then every interval, and stops', async () => {
  const { P, clock } = pending();
  let runs = 0;
  P.setRetryHandler(() => { runs += 1; return true; });
  await P.put(entry('a'));
  P.startBackgroundRetry(10000);
  clock.tick(2999);
  await flush(20);
  assert.equal(runs, 0);
  clock.tick(1);
  for (let i = 0; i < 20 && runs === 0; i++) await flush(5);
  assert.equal(runs, 1);
  await P.put(entry('b'));
  clock.tick(10000);
  for (let i = 0; i < 20 && runs === 1; i++) await flush(5);
  assert.equal(runs, 2);
  P.stopBackgroundRetry();
  await P.put(entry('c'));
  clock.tick(60000);
  await flush(20);
  assert.equal(runs, 2);
});
