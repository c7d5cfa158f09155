'use strict';
// The workbench page in jsdom: a fake host, a fake service behind fetch, a
// stand-in for the three.js scene module (which does not run in jsdom), and
// Date.now on the page's virtual clock.
const { openPage, createBus, createHost, flush } = require('./helpers');

// The page's "now": 1 January 2026, 09:00 local time, plus the virtual clock.
const T0 = new Date(2026, 0, 1, 9, 0, 0).getTime();
const CTX = { memberSnapshot: null, teamId: 'T1', teamName: 'Alpha', theme: 'dark', widgetOpacity: 80 };

function workbench({ results = {}, ctx = CTX, scene = true } = {}) {
  const bus = createBus();
  const host = createHost(bus, { results: { get_credentials: ['tok', 'http://svc.test'], ...results } });
  const holder = {};
  const page = openPage('dispatch-3d-workbench.html', {
    url: 'http://localhost/dispatch-3d-workbench.html?theme=dark',
    storage: { lang: 'zh-CN' },
    host,
    before(w) {
      // holder.held: time the page spent held, its timers not running (a busy machine).
      w.Date.now = () => T0 + (holder.clock ? holder.clock.now : 0) + (holder.held || 0);
      w.__DISPATCH_3D_CTX__ = ctx;
      w.fetch = async (url) => {
        const path = String(url).replace('http://svc.test', '');
        const body = holder.fetch ? holder.fetch(path) : { items: [] };
        return { status: 200, json: async () => body };
      };
    },
  });
  holder.clock = page.clock;
  const $ = (id) => page.doc.getElementById(id);
  // A stand-in for the three.js scene module, which does not run in jsdom;
  // with scene 'later' the test puts it in, as the module's late load would.
  const made = [];
  page.made = made;
  page.installScene = () => {
    page.win.Dispatch3dScene = { create: (el, hooks) => {
      const s = { hooks, frames: 0, fpsSamples: [], init() {}, build() {}, applyTheme() {}, setSelection() {}, setAutoRotate() {},
        toOwner() {}, toOverview() {}, refreshSeat() {}, flyCard() {}, setOwnerOpen() {}, screenPoint: () => ({ x: 10, y: 10 }),
        start(first) { s.first = first; }, dispose() { s.disposed = true; } };
      made.push(s);
      return s;
    } };
    page.win.dispatchEvent(new page.win.Event('dispatch3d:scene-ready'));
  };
  if (scene === true) page.installScene();
  return { ...page, bus, host, holder, $ };
}

const settle = async (W, ms = 100, rounds = 20) => {
  for (let i = 0; i < rounds; i += 1) { await flush(); W.clock.tick(ms / rounds); }
  await flush();
};

module.exports = { workbench, settle, CTX, T0 };
