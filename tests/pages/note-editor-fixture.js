'use strict';
// The note editor page in jsdom against a table of fake service answers.
const { IDBFactory, IDBKeyRange } = require('fake-indexeddb');
const { openPage, createBus, createHost, flush } = require('./helpers');

const plain = (v) => JSON.parse(JSON.stringify(v));

function fakeFetch(routes, seen) {
  return async (url, init = {}) => {
    const u = new URL(url);
    const k = `${init.method || 'GET'} ${u.pathname}`;
    seen.push({ k, url, init, body: typeof init.body === 'string' ? JSON.parse(init.body) : init.body });
    let r = routes[k];
    if (typeof r === 'function') r = await r(init, u);
    if (r === undefined) r = { status: 404, body: { detail: 'Not Found' } };
    if (!(r && r.status)) r = { status: 200, body: r };
    const headers = new Map(Object.entries(r.headers || {}).map(([a, b]) => [a.toLowerCase(), b]));
    return { ok: r.status < 300, status: r.status, json: async () => JSON.parse(JSON.stringify(r.body)), headers: { get: (n) => headers.get(n.toLowerCase()) ?? null },
      blob: async () => new Blob([typeof r.body === 'string' ? r.body : JSON.stringify(r.body)]) };
  };
}

const NOTE = { id: 'n1', title: '周报', content_html: '<p>hello</p>', attachments: [], created_at: '2026-05-01T08:00:00Z', updated_at: '2026-05-01T08:00:00Z' };

async function open({ ctx = { noteId: 'n1', isNew: false }, routes = {}, wait = true, storage = {}, results = {}, before } = {}) {
  const seen = [];
  const host = createHost(createBus(), { results });
  const all = Object.assign({ 'GET /api/notes/n1': NOTE, 'PUT /api/notes/n1': (init) => Object.assign({}, NOTE, JSON.parse(init.body)),
    'POST /api/notes': (init) => Object.assign({ id: 'made1' }, JSON.parse(init.body)), 'GET /api/me/notes-quota': { plan: 'free' } }, routes);
  const page = openPage('note-editor.html', {
    host,
    storage: Object.assign({ lang: 'zh-CN', token: 'tok', server_url: 'http://127.0.0.1:1' }, storage),
    before: (w) => {
      w.fetch = fakeFetch(all, seen);
      w.indexedDB = new IDBFactory();
      w.IDBKeyRange = IDBKeyRange;
      w.__NOTE_EDITOR_CTX__ = ctx;
      w.URL.createObjectURL = () => 'blob:local';
      w.URL.revokeObjectURL = () => {};
      w.CSS = w.CSS || { escape: (s) => String(s).replace(/"/g, '\\"') };
      if (before) before(w);
    },
  });
  if (wait) await page.win.NoteEditorPage.ready;
  await flush(10);
  const doc = page.doc;
  const saves = () => seen.filter((s) => /^PUT \/api\/notes\/[^/]+$/.test(s.k) || s.k === 'POST /api/notes');
  const type = (text) => {
    doc.getElementById('ne-content').innerHTML += `<p>${text}</p>`;
    doc.getElementById('ne-content').dispatchEvent(new page.win.Event('input'));
  };
  const calls = (cmd) => plain(host.calls.filter((c) => c.cmd === cmd).map((c) => c.args));
  return { ...page, host, seen, saves, type, calls, app: page.win.NoteEditorPage };
}


module.exports = { open, plain, fakeFetch, NOTE };
