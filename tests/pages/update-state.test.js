'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { makeWindow, createBus, createHost, flush, fireStorage } = require('./helpers');

const KEY = 'updater_available_info_v1';

function stateWindow(opts = {}) {
  return makeWindow(Object.assign({ scripts: ['js/update-state.js'] }, opts));
}

test('compareVersions orders versions by the release rules', () => {
  const { win } = stateWindow();
  const cmp = win.QuonUpdateState.compareVersions;
  const cases = [
    ['v1.2.20', '1.2.20', 0],
    ['1.2', '1.2.0', 0],
    ['1.3.0-beta.2', '1.3.0-beta.10', -1],
    ['1.3.0', '1.3.0-rc.1', 1],
    ['1.3.0-rc.1', '1.3.0', -1],
    ['1.3.0-1', '1.3.0-alpha', -1],
    ['1.2.21+build.7', '1.2.21', 0],
    ['1.2.21', '1.2.20', 1],
    ['1.10.0', '1.9.0', 1],
    [' V2.0 ', '1.99.99', 1],
    ['1.0.0-alpha', '1.0.0-alpha.1', -1],
    ['1.0.0-beta', '1.0.0-alpha', 1],
    ['1.0.0-rc.1-hotfix', '1.0.0-rc.1', 0],
    ['1.0.0.1', '1.0.0', 1],
    [null, undefined, 0],
    ['x.y', '0.0.0', 0],
  ];
  for (const [l, r, want] of cases) assert.equal(cmp(l, r), want, `${l} vs ${r}`);
});

test('set, read and clear keep one normalised record and notify page and host', async () => {
  const bus = createBus();
  const host = createHost(bus);
  const { win } = stateWindow({ host });
  const S = win.QuonUpdateState;
  assert.equal(S.key, KEY);
  assert.equal(S.read(), null);

  const dom = [];
  win.addEventListener('quon-updater-state-changed', (e) => dom.push(e.detail));
  const rec = S.set({ version: '1.2.21', current_version: '1.2.20', body: null, detected_at: 0, extra: 1 });
  assert.equal(rec.version, '1.2.21');
  assert.equal(rec.current_version, '1.2.20');
  assert.equal(rec.body, '');
  assert.equal(typeof rec.detected_at, 'number');
  assert.notEqual(rec.detected_at, 0);
  assert.deepEqual([...Object.keys(rec)], ['version', 'current_version', 'body', 'detected_at']);
  assert.deepEqual(JSON.parse(win.localStorage.getItem(KEY)), { ...rec });
  assert.deepEqual({ ...S.read() }, { ...rec });
  assert.equal(S.set({ version: '1.3.0', detected_at: 42 }).detected_at, 42);

  for (const empty of [{}, null, { body: 'x' }]) {
    assert.equal(S.set(empty), null);
    assert.equal(win.localStorage.getItem(KEY), null);
  }
  assert.deepEqual(dom.map((d) => d && d.version), ['1.2.21', '1.3.0', null, null, null]);
  assert.deepEqual(bus.emitted.map((e) => [e.name, e.payload && e.payload.version]),
    [['updater-state-changed', '1.2.21'], ['updater-state-changed', '1.3.0'],
      ['updater-state-changed', null], ['updater-state-changed', null], ['updater-state-changed', null]]);

  win.localStorage.setItem(KEY, '{not json');
  assert.equal(S.read(), null);
  win.localStorage.setItem(KEY, JSON.stringify({ body: 'no version' }));
  assert.equal(S.read(), null);
});

test('readForCurrent drops a record that is not newer than the running version', () => {
  const { win } = stateWindow();
  const S = win.QuonUpdateState;
  S.set({ version: '1.2.20' });
  assert.equal(S.readForCurrent('1.2.20'), null);
  assert.equal(win.localStorage.getItem(KEY), null);

  S.set({ version: '1.2.21' });
  assert.equal(S.readForCurrent('1.2.20').version, '1.2.21');
  assert.equal(S.readForCurrent('').version, '1.2.21');
  assert.equal(S.readForCurrent(null).version, '1.2.21');
  assert.notEqual(win.localStorage.getItem(KEY), null);
});

test('subscribe hears this page, other windows and the host until unsubscribed', async () => {
  const bus = createBus();
  const a = stateWindow({ host: createHost(bus) });
  const b = stateWindow({ host: createHost(bus) });
  const heard = [];
  const stop = b.win.QuonUpdateState.subscribe((r) => heard.push(r && r.version));
  await flush();

  b.win.QuonUpdateState.set({ version: '1.4.0' });           // DOM event + host event in the writing window
  a.win.QuonUpdateState.set({ version: '1.5.0' });           // host event from another window
  b.win.localStorage.setItem(KEY, JSON.stringify({ version: '1.6.0' }));
  fireStorage(b.win, KEY, b.win.localStorage.getItem(KEY));  // storage event from another window
  fireStorage(b.win, 'other_key', 'x');
  assert.deepEqual(heard, ['1.4.0', '1.4.0', '1.5.0', '1.6.0']);

  stop();
  b.win.QuonUpdateState.set({ version: '1.7.0' });
  a.win.QuonUpdateState.clear();
  assert.equal(heard.length, 4);

  const noop = b.win.QuonUpdateState.subscribe('not a function');
  assert.equal(typeof noop, 'function');
  noop();
});

test('never throws when storage or the host fail', () => {
  const failing = createHost(null, { failEmit: true, failListen: true });
  const { win } = stateWindow({
    host: failing,
    before(w) {
      const broken = {
        getItem() { throw new Error('denied'); },
        setItem() { throw new Error('quota'); },
        removeItem() { throw new Error('denied'); },
      };
      Object.defineProperty(w, 'localStorage', { configurable: true, get() { return broken; } });
    },
  });
  const S = win.QuonUpdateState;
  const dom = [];
  win.addEventListener('quon-updater-state-changed', (e) => dom.push(e.detail));
  assert.equal(S.read(), null);
  assert.equal(S.set({ version: '2.0.0' }).version, '2.0.0');  // a failed write still notifies
  assert.equal(S.clear(), null);
  assert.equal(S.readForCurrent('1.0.0'), null);
  assert.deepEqual(dom.map((d) => d && d.version), ['2.0.0', null]);
  const stop = S.subscribe(() => {});
  stop();
});
