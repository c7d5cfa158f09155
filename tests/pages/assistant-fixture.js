'use strict';
// The assistant page in jsdom with a fake bridge and a scripted service.
const { openPage, createHost, flush } = require('./helpers');

const json = (status, body) => ({ ok: status < 300, status, json: async () => body });

// `answers` maps "METHOD /path" (no query) to a body, [status, body] or a function of the request.
async function chatPage(opts = {}) {
  const requests = [];
  const answers = Object.assign({
    'GET /api/me/ai-usage': { today_limit_calls: 20, today_remaining_calls: 12 },
    'GET /api/ai/welcome-suggestions': {},
    'GET /api/chat/capabilities': { schema_version: 'ai_capability_catalog.v1', categories: [] },
  }, opts.answers || {});
  const host = opts.noBridge ? null : createHost(opts.bus || null, { results: Object.assign({
    get_credentials: ['T1', 'http://127.0.0.1:9'],
  }, opts.results || {}) });
  if (host) host.window = { getCurrentWindow: () => ({ setTitle: async () => {}, minimize: async () => {} }) };
  const w = openPage('chat-standalone.html', {
    url: 'http://localhost/chat-standalone.html' + (opts.query || ''),
    storage: Object.assign({ lang: 'zh-CN' }, opts.storage || {}),
    host: host || undefined,
    before(win) {
      win.console.warn = () => {};
      win.console.error = () => {};
      win.HTMLElement.prototype.scrollIntoView = () => {};
      if (opts.before) opts.before(win);
      win.fetch = async (url, init) => {
        const u = new URL(url);
        const method = (init && init.method) || 'GET';
        let body = init && init.body;
        if (typeof body === 'string') { try { body = JSON.parse(body); } catch (_) { /* raw */ } }
        const req = { method, path: u.pathname, query: u.search, body, headers: (init && init.headers) || {} };
        requests.push(req);
        let a = answers[method + ' ' + u.pathname];
        if (typeof a === 'function') a = await a(req);
        if (a === undefined) return json(404, { detail: 'Not Found' });
        if (a instanceof Error) throw a;
        if (Array.isArray(a) && typeof a[0] === 'number') return json(a[0], a[1]);
        return json(200, a);
      };
    },
  });
  if (w.doc.readyState === 'loading') await new Promise((r) => w.doc.addEventListener('DOMContentLoaded', r));
  await flush(10);
  const base = Date.UTC(2026, 0, 5, 2, 0, 0);
  w.win.Date.now = () => base + w.clock.now;
  const $ = (id) => w.doc.getElementById(id);
  const app = w.win.ChatApp;
  const sent = () => requests.filter((r) => r.path === '/api/chat/send').map((r) => r.body);
  const rows = () => [...$('messages').children].filter((el) => el.id !== 'welcome');
  const texts = () => rows().map((r) => (r.querySelector('.bubble') || r).textContent);
  return Object.assign(w, { $, app, host, requests, answers, sent, rows, texts, flush });
}

module.exports = { chatPage, json };
