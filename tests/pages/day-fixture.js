'use strict';
// The day widget page in jsdom with a fake host, a fake service behind fetch
// and a fake WebSocket, all on the virtual clock of the helpers.
const { openPage, createHost, createBus, flush } = require('./helpers');

function fakeService(routes = {}) {
  const svc = { requests: [], routes, fail: new Set() };
  svc.fetch = async (url, opts = {}) => {
    const u = new URL(url);
    const method = (opts.method || 'GET').toUpperCase();
    let body = null;
    try { body = opts.body ? JSON.parse(opts.body) : null; } catch (_) { body = opts.body; }
    const key = `${method} ${u.pathname}`;
    svc.requests.push({ method, path: u.pathname + u.search, body, keepalive: !!opts.keepalive });
    if (svc.fail.has(key)) throw new TypeError('Failed to fetch');
    const route = routes[key] || (() => [200, {}]);
    const [status, answer, headers = {}] = await route(body, u);
    return { status, ok: status >= 200 && status < 300, headers: { get: (n) => headers[String(n).toLowerCase()] ?? null }, json: async () => answer };
  };
  svc.paths = (method) => svc.requests.filter((r) => !method || r.method === method).map((r) => r.path);
  return svc;
}

function fakeSockets() {
  const list = [];
  class FakeSocket {
    constructor(url) {
      this.url = url;
      this.readyState = 0;
      this.sent = [];
      this.handlers = {};
      list.push(this);
    }
    addEventListener(name, fn) { (this.handlers[name] = this.handlers[name] || []).push(fn); }
    fire(name, e = {}) { for (const fn of this.handlers[name] || []) fn(e); }
    send(data) { this.sent.push(data); }
    close() { this.readyState = 3; this.fire('close'); }
    open() { this.readyState = 1; this.fire('open'); }
    push(msg) { this.fire('message', { data: typeof msg === 'string' ? msg : JSON.stringify(msg) }); }
  }
  FakeSocket.OPEN = 1;
  return { list, FakeSocket, last: () => list[list.length - 1] };
}

const USER = JSON.stringify({ user_id: 1, username: 'alice' });
// Commands the texts and theme modules send by themselves.
const BACKGROUND = new Set(['set_tray_menu_labels', 'set_native_screenshot_labels', 'pin_log', 'save_credentials', 'note_current_theme']);

function dayPage({ results = {}, routes = {}, storage = {}, hostOpts = {}, session = true, user = true } = {}) {
  const bus = createBus();
  const host = createHost(bus, Object.assign({
    results: Object.assign({ get_credentials: session ? ['tok-1', 'http://127.0.0.1:9'] : ['', 'http://127.0.0.1:9'] }, results),
  }, hostOpts));
  const svc = fakeService(routes);
  const sockets = fakeSockets();
  const store = Object.assign({ lang: 'zh-CN' }, user ? { user_info: USER } : {}, storage);
  const page = openPage('desktop-day.html', {
    host,
    storage: store,
    before(win) {
      win.fetch = svc.fetch;
      win.WebSocket = sockets.FakeSocket;
      win.console.warn = () => {};
      win.console.log = () => {};
      win.console.error = () => {};
      win.matchMedia = () => ({ matches: true, addEventListener() {}, removeEventListener() {} });
    },
  });
  const D = page.win.DesktopDay;
  const calls = (names) => host.calls.filter((c) => !BACKGROUND.has(c.cmd) && (!names || names.includes(c.cmd)));
  const toasts = [];
  page.win.ZToast = { show: (m) => toasts.push(['show', m]), success: (m) => toasts.push(['success', m]),
    error: (m) => toasts.push(['error', m]), warn: (m) => toasts.push(['warn', m]), info: (m) => toasts.push(['info', m]) };
  return Object.assign(page, { host, bus, svc, sockets, D, calls, toasts, cmds: (names) => calls(names).map((c) => c.cmd) });
}

// Runs the clock forward in steps, letting promise chains settle between them.
async function advance(page, ms, step = 50) {
  for (let t = 0; t < ms; t += step) {
    page.clock.tick(Math.min(step, ms - t));
    await flush(4);
  }
}

// A started page with an open socket.
async function startedPage(opts) {
  const page = dayPage(opts);
  await flush(20);
  const ws = page.sockets.last();
  if (ws) { ws.open(); await flush(10); }
  return page;
}

module.exports = { dayPage, startedPage, advance, fakeService, USER, flush };
