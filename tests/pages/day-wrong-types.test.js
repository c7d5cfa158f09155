'use strict';
// The day widget against the local service whose answers carry wrong-typed
// fields (a list as an object, a text as an object, a number as a text): the
// page shows its own failure or empty texts, never a script error or
// "[object Object]", and the account name comes back with the service.
const test = require('node:test');
const assert = require('node:assert/strict');
const { dayPage, advance, flush } = require('./day-fixture');
const { startFakeService } = require('../../dev/local-service/server.js');

// Every field of an answer object, and of each object in its lists, turned
// to a value of another type.
const WRONG = { array: () => ({ length: 1 }), string: () => ({ text: 'x' }), number: () => 'x', boolean: () => 'yes', object: () => 'x' };
const kind = (v) => (Array.isArray(v) ? 'array' : v === null ? 'null' : typeof v);
const wrongTyped = (body, depth = 0) => {
  if (Array.isArray(body)) return depth ? body.map((x) => wrongTyped(x, depth)) : WRONG.array();
  if (!body || typeof body !== 'object') return body;
  const out = {};
  for (const [k, v] of Object.entries(body)) {
    if (Array.isArray(v) && depth === 0) out[k] = k === 'items' ? v.map((x) => wrongTyped(x, 1)) : WRONG.array();
    else out[k] = WRONG[kind(v)] ? WRONG[kind(v)]() : v;
  }
  return out;
};
// Every list's entries turned to texts, numbers and nulls where records belong.
const wrongEntries = (body) => {
  if (Array.isArray(body)) return body.length ? ['x', 7, null] : body;
  if (!body || typeof body !== 'object') return body;
  return Object.fromEntries(Object.entries(body).map(([k, v]) => [k, wrongEntries(v)]));
};
const RAW = /is not a function|is not iterable|Cannot read|undefined|\[object Object\]|NaN|TypeError|Unexpected token/;

for (const [what, transform] of [['wrong-typed fields', wrongTyped], ['lists of wrong-typed entries', wrongEntries]]) {
test(`${what} give the page's own texts, and the name comes back with the service`, async (t) => {
  const service = await startFakeService({ host: '127.0.0.1', seed: true });
  t.after(() => service.close());
  service.state.tokens.set('tok-w', service.state.users[0]);
  let wrong = true;
  const page = dayPage({ results: { get_credentials: ['tok-w', service.url] }, user: false });
  page.win.fetch = async (url, opts = {}) => {
    const res = await fetch(String(url), { method: opts.method || 'GET', headers: opts.headers, body: opts.body });
    const text = await res.text();
    let body = text;
    if (wrong && res.ok && /json/.test(res.headers.get('content-type') || '')) {
      try { body = JSON.stringify(transform(JSON.parse(text))); } catch (_) { body = text; }
    }
    return { status: res.status, ok: res.ok, headers: { get: (n) => res.headers.get(n) }, text: async () => body, json: async () => JSON.parse(body) };
  };
  const settle = async (ms) => {
    for (let i = 0; i < 30; i += 1) { await new Promise((r) => setImmediate(r)); await new Promise((r) => setTimeout(r, 5)); await advance(page, ms / 30); }
  };
  await settle(3000);
  const shown = () => {
    const doc = page.doc;
    const texts = [doc.body.textContent, ...[...doc.querySelectorAll('[title]')].map((e) => e.title)];
    return texts.join('\n').split('\n').map((l) => l.trim()).filter((l) => RAW.test(l));
  };
  const toasts = () => page.toasts.map(([, m]) => String(m)).filter((m) => RAW.test(m));
  assert.deepEqual([shown(), toasts()], [[], []], 'under wrong-typed answers');
  assert.notEqual(page.doc.getElementById('footAccount').textContent, '');
  // Anniversaries whose day count is no number are left out, not shown as today.
  assert.equal(page.doc.querySelectorAll('.anniv-chip').length, 0);
  wrong = false;
  page.doc.getElementById('globalRefresh').click();
  await settle(3000);
  assert.equal(page.doc.getElementById('footAccount').textContent, 'Alice', 'the name once the service is back');
  assert.deepEqual([shown(), toasts()], [[], []], 'after the service is back');
});
}
