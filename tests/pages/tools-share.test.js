'use strict';
// The share card's model: merging snapshots, the progress gate and the
// controller's command calls, with a fake bridge and a virtual clock.
const test = require('node:test');
const assert = require('node:assert/strict');
const { makeWindow, createBus, createHost, flush } = require('./helpers');

// Values made in the window compare by content only.
const plain = (v) => JSON.parse(JSON.stringify(v));

function load() {
  return makeWindow({ scripts: ['js/tools/share.js'] });
}

test('normalizeSession takes snake_case, then camelCase, then the default', () => {
  const { win } = load();
  const { normalizeSession } = win.ToolsShare;
  assert.equal(normalizeSession(null), null);
  const cases = [
    [{ sessionId: 'a', phase: 'ready', transferredBytes: 5 }, { session_id: 'a', status: 'ready', transferred_bytes: 5, completed_downloads: 0 }],
    [{ session_id: 'b', sessionId: 'x', status: 'paused', phase: 'ready' }, { session_id: 'b', status: 'paused' }],
    [{}, { session_id: '', status: 'preparing', max_downloads: 0, expires_at: 0, access_code_required: false }],
    [{ expiresAt: 9000, accessCodeRequired: true, maxDownloads: 3, url: 'http://x' }, { expires_at: 9000, access_code_required: true, max_downloads: 3, url: 'http://x' }],
  ];
  for (const [raw, want] of cases) {
    const got = normalizeSession(raw);
    for (const [k, v] of Object.entries(want)) assert.equal(got[k], v, `${JSON.stringify(raw)} ${k}`);
  }
});

test('mergeSession keeps the newer record and, at equal sequences, the later phase', () => {
  const { win } = load();
  const { mergeSession } = win.ToolsShare;
  const rec = (id, sequence, status, extra = {}) => Object.assign({ session_id: id, sequence, status }, extra);
  const held = rec('s1', 5, 'transferring', { url: 'u' });
  const cases = [
    ['no current', null, rec('s1', 1, 'ready'), 'incoming'],
    ['no incoming', held, null, 'current'],
    ['another session', held, rec('s2', 1, 'ready'), 'incoming'],
    ['lower sequence', held, rec('s1', 4, 'paused'), 'current'],
    ['equal, lower phase', held, rec('s1', 5, 'ready'), 'current'],
    ['equal, higher phase', held, rec('s1', 5, 'paused'), 'merged'],
    ['equal, same phase', held, rec('s1', 5, 'transferring', { transferred_bytes: 9 }), 'merged'],
    ['higher sequence, lower phase', held, rec('s1', 6, 'ready'), 'merged'],
    ['unknown phase counts as 0', rec('s1', 5, 'preparing'), rec('s1', 5, 'weird'), 'merged'],
  ];
  for (const [name, current, incoming, want] of cases) {
    const got = mergeSession(current, incoming);
    if (want === 'incoming') assert.equal(got, incoming, name);
    else if (want === 'current') assert.equal(got, current, name);
    else {
      assert.notEqual(got, current, name);
      assert.equal(got.status, incoming.status, name);
      assert.equal(got.url, current.url, `${name}: held fields stay`);
    }
  }
});

test('the progress gate draws only the last value per interval and drops stale sequences', () => {
  const { win, clock } = load();
  const drawn = [];
  const gate = win.ToolsShare.createProgressGate((v) => drawn.push(v.sequence), 5);
  assert.equal(gate.interval, 200);
  gate.push({ sequence: 1 });
  gate.push({ sequence: 2 });
  gate.push({ sequence: 3 });
  clock.tick(199);
  assert.deepEqual(drawn, []);
  clock.tick(1);
  assert.deepEqual(drawn, [3]);
  gate.push({ sequence: 3 });
  clock.tick(200);
  gate.push({ sequence: 2 });
  clock.tick(200);
  assert.deepEqual(drawn, [3], 'not above the last drawn');
  gate.push({ sequence: 4 });
  gate.dispose();
  clock.tick(400);
  assert.deepEqual(drawn, [3], 'dispose forgets the value');
  for (const [hz, ms] of [[0, 200], [undefined, 200], [0.5, 1000], [3, 334], [60, 200]]) {
    assert.equal(win.ToolsShare.createProgressGate(() => {}, hz).interval, ms, `maxHz ${hz}`);
  }
});

function controller(win, results, opts = {}) {
  const bus = createBus();
  const host = createHost(bus, { results });
  const c = new win.ToolsShare.ShareController({
    invoke: (cmd, args) => host.core.invoke(cmd, args),
    listen: (name, fn) => host.event.listen(name, fn),
    onState: opts.onState || (() => {}),
    onProgress: opts.onProgress || (() => {}),
    pollIntervalMs: opts.pollIntervalMs,
  });
  return { c, host, bus };
}

test('createSelected needs a source and sends the exact input, then polls only while preparing', async () => {
  const { win, clock } = load();
  let phase = 'preparing';
  const { c, host } = controller(win, {
    select_local_share_sources: [{ handle: 'h1', name: 'Docs' }, { handle: '' }, { name: 'no handle' }],
    create_local_share_session: { sessionId: 's1', phase: 'preparing', sequence: 1 },
    get_local_share_session: () => ({ sessionId: 's1', phase, sequence: 2 }),
  }, { pollIntervalMs: 100 });
  await assert.rejects(c.createSelected({ expiresInSeconds: 60 }), (e) => e.code === 'SHARE_SOURCE_REQUIRED');
  assert.equal(host.calls.length, 0);

  await c.selectSource('directory');
  await c.createSelected({ expiresInSeconds: 61, maxDownloads: 7, accessCode: '' });
  const create = host.calls.find((x) => x.cmd === 'create_local_share_session');
  assert.deepEqual(plain(create.args), { input: { sourceHandles: ['h1'], expiresInMinutes: 2, maxDownloads: 7, accessCode: null } });

  clock.tick(100);
  await flush();
  clock.tick(100);
  await flush();
  const polls = () => host.calls.filter((x) => x.cmd === 'get_local_share_session').length;
  assert.equal(polls(), 2);
  phase = 'ready';
  clock.tick(100);
  await flush();
  assert.equal(c.session.status, 'ready');
  clock.tick(1000);
  await flush();
  assert.equal(polls(), 3, 'polling ends once the share is ready');
});

test('state events of another session are ignored; a stop lays stopped over the record at sequence + 1', async () => {
  const { win } = load();
  const states = [];
  const { c, bus, host } = controller(win, {
    select_local_share_sources: [{ handle: 'h1' }],
    create_local_share_session: { sessionId: 's1', phase: 'ready', sequence: 3, url: 'http://10.0.0.2:5000/s/t' },
    stop_local_share_session: { ok: true },
  }, { onState: (s) => states.push(s.status) });
  await c.selectSource('directory');
  await c.createSelected({ expiresInSeconds: 1800, maxDownloads: 5 });
  assert.equal(c.bindEvents(), c.bindEvents(), 'bound once');
  bus.deliver('local-share-state-changed', { sessionId: 'other', phase: 'failed', sequence: 99 });
  assert.equal(c.session.status, 'ready');
  bus.deliver('local-share-state-changed', { sessionId: 's1', phase: 'transferring', sequence: 4 });
  assert.equal(c.session.status, 'transferring');

  await c.stop();
  assert.deepEqual(plain(host.calls.at(-1)), { cmd: 'stop_local_share_session', args: { sessionId: 's1' } });
  assert.equal(c.session.status, 'stopped');
  assert.equal(c.session.sequence, 5);
  assert.equal(c.session.url, 'http://10.0.0.2:5000/s/t');
  bus.deliver('local-share-state-changed', { sessionId: 's1', phase: 'transferring', sequence: 4 });
  assert.equal(c.session.status, 'stopped', 'a late event does not bring it back');
  assert.deepEqual(states, ['ready', 'transferring', 'stopped']);
});

test('an empty selection answers none and keeps the held sources', async () => {
  const { win } = load();
  const { c } = controller(win, { select_local_share_sources: [] });
  c.sources = [{ handle: 'keep' }];
  assert.equal(await c.selectSource('directory'), null);
  assert.deepEqual(plain(c.sources.map((s) => s.handle)), ['keep']);
});
