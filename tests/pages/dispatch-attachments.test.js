'use strict';
// The dispatch attachments: the refusals in their order, sizes, the upload
// with its abort and retry, and the payload of uploaded items only.
const test = require('node:test');
const assert = require('node:assert/strict');
const { makeWindow, flush } = require('./helpers');

const MIB = 1024 * 1024;
const plain = (x) => JSON.parse(JSON.stringify(x));

function setup() {
  const uploads = [];
  const { win } = makeWindow({
    scripts: ['js/dispatch-attachments.js'],
    before(w) {
      // Files stand in by their size; the form keeps what was appended.
      w.FormData = class { constructor() { this.parts = []; } append(...a) { this.parts.push(a); } };
      w.fetch = (url, opts) => new Promise((resolve, reject) => {
        const u = { url, opts, resolve: (status, body) => resolve({ ok: status < 300, status, json: async () => body }) };
        opts.signal.addEventListener('abort', () => { u.aborted = true; reject(new Error('aborted')); });
        uploads.push(u);
      });
    },
  });
  const errors = [];
  const store = win.DispatchAttachments.createStore({
    getBaseURL: () => 'http://svc.test//', getToken: () => 'tok', onError: (key, values) => errors.push([key, { ...values }]),
  });
  return { win, store, uploads, errors, D: win.DispatchAttachments };
}
const file = (name, size, type) => ({ name, size, type });

test('refusals come in order before any upload; three files of exactly 10 MiB fill the quota', () => {
  const { store, uploads, errors, D } = setup();
  assert.equal(Object.isFrozen(D), true);
  assert.equal(store.add(file('a.zip', 10, 'application/zip')), false);
  assert.equal(store.add(file('big.pdf', 10.5 * MIB, 'application/pdf')), false);
  assert.deepEqual(errors, [['dispatch.attach.bad_type', {}], ['dispatch.attach.too_big', { size: '10.5 MB' }]]);
  assert.equal(uploads.length, 0, 'nothing refused was sent');
  for (const n of [1, 2, 3]) assert.equal(store.add(file(`f${n}.PNG`, 10 * MIB, 'IMAGE/PNG')), true);
  assert.equal(store.totalSize(), 30 * MIB);
  assert.equal(store.add(file('fourth.txt', 1, 'text/plain')), false);
  assert.deepEqual(errors.at(-1), ['dispatch.attach.max_count', {}]);
  assert.equal(uploads.length, 3);
  assert.equal(uploads[0].url, 'http://svc.test/api/dispatch/attachments');
  assert.deepEqual(plain(uploads[0].opts.headers), { Authorization: 'Bearer tok' });
  assert.deepEqual(plain(store.items.map((i) => [i.kind, i.status, i.progress])), Array(3).fill(['image', 'uploading', 10]));
  assert.equal(store.hasUploading(), true);
});

test('the quota check names what is left, and the size texts switch at 1 MiB', () => {
  const { store, errors, D } = setup();
  store.add(file('a.csv', 10 * MIB, 'text/csv'));
  store.add(file('b.xlsx', 10 * MIB, 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet'));
  store.remove(store.items[0].id);
  store.add(file('c.doc', 10 * MIB, 'application/msword'));
  assert.equal(store.items.length, 2);
  assert.equal(D.formatSize(1023 * 1024), '1023 KB');
  assert.equal(D.formatSize(MIB), '1.0 MB');
  assert.equal(D.kindForMime('text/plain'), 'text');
  assert.equal(errors.length, 0);
});

test('an upload fills in the item; a failure shows its text and retries; a removed item drops its answer', async () => {
  const { store, uploads, errors } = setup();
  store.add(file('a.pdf', 100, 'application/pdf'));
  store.add(file('b.pdf', 100, 'application/pdf'));
  uploads[0].resolve(200, { oss_key: 'k1', signed_url: 'https://x/1', file_name: 'a-renamed.pdf' });
  uploads[1].resolve(422, { detail: [{ msg: 'bad' }], message: 'too many' });
  await flush(5);
  assert.deepEqual(plain(store.items.map((i) => [i.status, i.progress])), [['done', 100], ['error', 10]]);
  assert.deepEqual(errors, [['dispatch.attach.upload_failed', { msg: 'too many' }]], 'a list-valued detail is no message');
  assert.deepEqual(JSON.parse(JSON.stringify(store.payload())),
    [{ oss_key: 'k1', file_name: 'a-renamed.pdf', mime_type: 'application/pdf', size_bytes: 100, kind: 'doc' }]);
  assert.equal(store.hasFailed(), true);
  store.retry(store.items[1].id);
  assert.equal(uploads.length, 3);
  const id = store.items[1].id;
  store.remove(id);
  assert.equal(uploads[2].aborted, true, 'removing aborts the running upload');
  await flush(5);
  assert.equal(errors.length, 1, 'the aborted upload says nothing');
  store.add(file('c.pdf', 100, 'application/pdf'));
  store.reset();
  assert.equal(uploads[3].aborted, true);
  assert.deepEqual(plain(store.items), []);
});
