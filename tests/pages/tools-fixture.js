'use strict';
// Opens the real tools page in jsdom with its scripts, a fake host bridge on a
// bus, recorded toasts and scripted confirmation answers.
const fs = require('node:fs');
const path = require('node:path');
const { makeWindow, createBus, createHost, flush, SRC, LIBS } = require('./helpers');

const PAGE = fs.readFileSync(path.join(SRC, 'tools-standalone.html'), 'utf8');
const SCRIPTS = [...PAGE.matchAll(/<script src="([^"]+)"><\/script>/g)].map((m) => m[1])
  .map((s) => (s === 'lib/qrcode.min.js' ? 'qrcode' : s))
  .filter((s) => LIBS[s] || fs.existsSync(path.join(SRC, s)));

async function page({ results = {}, host = true, hostOpts = {}, url } = {}) {
  const bus = createBus();
  const h = host ? createHost(bus, Object.assign({ results }, hostOpts)) : null;
  const p = makeWindow({
    html: PAGE,
    url: url || 'http://localhost/tools-standalone.html?embedded=1',
    host: h,
    before: (win) => {
      win.matchMedia = win.matchMedia || (() => ({ matches: false, addEventListener() {}, removeEventListener() {}, addListener() {}, removeListener() {} }));
    },
  });
  Object.assign(p, { bus, host: h, toasts: [], confirms: [], answer: true });
  const { win } = p;
  for (const s of SCRIPTS) {
    if (s === 'js/tools/tools.js') {
      // Toasts and dialogs as the page asks for them, before the page starts.
      const show = win.ZToast.show;
      win.ZToast.show = (msg, kind) => { p.toasts.push({ msg, kind }); return show(msg, kind); };
      win.ZDialog.confirm = (o) => { p.confirms.push(o); return Promise.resolve(p.answer); };
    }
    p.load(s);
  }
  await win.ToolsApp.started;
  await flush();
  return Object.assign(p, { app: win.ToolsApp, t: (k, v) => win.I18n.t(k, v) });
}

const $ = (p, id) => p.doc.getElementById(id);
const click = (p, el) => el.dispatchEvent(new p.win.MouseEvent('click', { bubbles: true }));
const visibleViews = (p) => [...p.doc.querySelectorAll('[data-view]')].filter((v) => !v.hidden).map((v) => v.getAttribute('data-view'));

const plain = (v) => JSON.parse(JSON.stringify(v));

module.exports = { page, $, click, visibleViews, plain, PAGE };
