'use strict';
// The settings page in jsdom: a fake host on a bus, a fake fetch answering by
// "METHOD /path", and stand-ins for image decoding and the canvas.
const { openPage, createBus, createHost, flush } = require('./helpers');

function answer(status, body, headers = {}) {
  return { ok: status >= 200 && status < 300, status, headers: { get: (n) => headers[n] ?? headers[n.toLowerCase()] ?? null },
    json: async () => body };
}

// `routes` maps "METHOD /path" to a body, [status, body, headers] or a function of (body, url) answering either.
async function settingsPage({ query = '', storage = {}, results = {}, routes = {}, image = { width: 4000, height: 3000 }, platform } = {}) {
  const bus = createBus();
  const host = createHost(bus, { results });
  const requests = [];
  const encoded = []; // { width, height, quality } of every canvas encoding
  const w = openPage('settings.html', {
    url: `http://localhost/settings.html${query}`,
    storage: Object.assign({ lang: 'zh-CN', token: 'T1', server_url: 'http://127.0.0.1:9' }, storage),
    host,
    before(win) {
      win.console.error = () => {};
      win.console.warn = () => {};
      if (platform) Object.defineProperty(win.navigator, 'platform', { value: platform });
      win.fetch = async (url, opts = {}) => {
        const u = new URL(url);
        const key = `${(opts.method || 'GET').toUpperCase()} ${u.pathname}`;
        const body = opts.body && typeof opts.body === 'string' ? JSON.parse(opts.body) : opts.body;
        requests.push({ key, body, headers: opts.headers || {}, url: String(url) });
        let r = routes[key];
        if (typeof r === 'function') r = r(body, u);
        if (r && typeof r.then === 'function') r = await r;
        if (r === undefined) return answer(404, { detail: 'Not Found' });
        if (Array.isArray(r) && typeof r[0] === 'number') return answer(r[0], r[1], r[2]);
        return answer(200, r);
      };
      // Images "decode" to the size the test names; the canvas encodes its size and quality.
      win.Image = class {
        set src(v) {
          this._src = v;
          this.naturalWidth = image.width;
          this.naturalHeight = image.height;
          Promise.resolve().then(() => (image.fail ? this.onerror && this.onerror() : this.onload && this.onload()));
        }
        get src() { return this._src; }
      };
      win.HTMLCanvasElement.prototype.getContext = function () { return { drawImage() {} }; };
      win.HTMLCanvasElement.prototype.toDataURL = function (type, q) {
        const bytes = typeof image.bytes === 'function' ? image.bytes(q) : 100;
        encoded.push({ width: this.width, height: this.height, quality: q });
        return `data:${type};base64,${'A'.repeat(Math.ceil(bytes / 3) * 4)}`;
      };
    },
  });
  if (w.doc.readyState === 'loading') await new Promise((r) => w.doc.addEventListener('DOMContentLoaded', r));
  await flush();
  const $ = (sel) => w.doc.querySelector(sel);
  const $$ = (sel) => [...w.doc.querySelectorAll(sel)];
  return Object.assign(w, {
    bus, host, requests, encoded, $, $$,
    panel: () => w.doc.getElementById('settingsPanel'),
    active: () => ($('.settings-item.active') || { getAttribute: () => null }).getAttribute('data-section'),
    header: () => w.doc.getElementById('settingsTitle').textContent,
    show: async (id) => { $(`.settings-item[data-section="${id}"]`).click(); await flush(10); },
    calls: (cmd) => host.calls.filter((c) => c.cmd === cmd),
  });
}

module.exports = { settingsPage, answer };
