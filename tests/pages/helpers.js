'use strict';
// Shared fixtures for the page tests: a jsdom window that runs the real module
// files, a virtual clock, and a fake host bridge on a shared event bus.
const fs = require('node:fs');
const path = require('node:path');
const vm = require('node:vm');
const { JSDOM } = require('jsdom');

const ROOT = path.resolve(__dirname, '..', '..');
const SRC = path.join(ROOT, 'src');

const LIBS = {
  lunar: path.join(ROOT, 'node_modules/lunar-javascript/lunar.js'),
  qrcode: path.join(ROOT, 'node_modules/qrcodejs/qrcode.min.js'),
  purify: path.join(ROOT, 'node_modules/dompurify/dist/purify.min.js'),
  markdownit: path.join(ROOT, 'node_modules/markdown-it/dist/markdown-it.min.js'),
};
// The library files as the pages name them in the asset table.
const PAGE_LIBS = {
  'lib/lunar.js': LIBS.lunar,
  'lib/qrcode.min.js': LIBS.qrcode,
  'lib/purify.min.js': LIBS.purify,
  'lib/markdown-it.min.js': LIBS.markdownit,
  // The diagram library does not run in jsdom; a stand-in renders fixed SVG.
  'lib/mermaid.min.js': path.join(ROOT, 'tests/pages/fixtures/mermaid-stub.js'),
};

// Every dictionary data script, then the texts module that merges them.
const I18N_DATA = fs.readdirSync(path.join(SRC, 'js', 'i18n')).filter((f) => f.endsWith('.js')).sort().map((f) => `js/i18n/${f}`);
const TEXTS = [...I18N_DATA, 'js/i18n.js'];
const KIT = 'js/page-kit.js';

const scriptCache = new Map();
function compiled(file) {
  let s = scriptCache.get(file);
  if (!s) {
    s = new vm.Script(fs.readFileSync(file, 'utf8'), { filename: file });
    scriptCache.set(file, s);
  }
  return s;
}

function resolveScript(name) {
  return LIBS[name] || PAGE_LIBS[name] || path.join(SRC, name);
}

// The scripts a page loads, in document order, as written in its src attributes.
function pageScripts(html) {
  return [...html.matchAll(/<script\s+src="([^"]+)"/g)].map((m) => m[1].replace(/\?.*$/, ''));
}

// Virtual timers: nothing runs until tick() moves the clock.
function installClock(win) {
  let now = 0;
  let seq = 0;
  const timers = new Map();
  function add(fn, ms, args, repeat) {
    const id = ++seq;
    timers.set(id, { fn, at: now + Math.max(0, Number(ms) || 0), args, repeat: repeat ? Math.max(1, Number(ms) || 0) : 0 });
    return id;
  }
  win.setTimeout = (fn, ms, ...args) => add(fn, ms, args, false);
  win.setInterval = (fn, ms, ...args) => add(fn, ms, args, true);
  win.clearTimeout = win.clearInterval = (id) => { timers.delete(id); };
  win.requestAnimationFrame = (fn) => add(() => fn(now), 16, [], false);
  win.cancelAnimationFrame = (id) => { timers.delete(id); };
  const clock = {
    get now() { return now; },
    pending() { return timers.size; },
    tick(ms) {
      const end = now + ms;
      for (let guard = 0; guard < 100000; guard++) {
        let nextId = null;
        let next = null;
        for (const [id, t] of timers) {
          if (t.at <= end && (!next || t.at < next.at || (t.at === next.at && id < nextId))) { next = t; nextId = id; }
        }
        if (!next) break;
        now = next.at;
        if (next.repeat) next.at += next.repeat; else timers.delete(nextId);
        if (typeof next.fn === 'function') next.fn(...next.args);
      }
      now = end;
    },
  };
  return clock;
}

// One bus per test: every fake host on it hears every emitted event.
function createBus() {
  const hosts = [];
  return {
    hosts,
    emitted: [],
    deliver(name, payload) {
      for (const h of hosts) {
        for (const l of h._listeners.filter((x) => x.name === name)) l.fn({ event: name, payload });
      }
    },
  };
}

// What the real bridge rejects with: a command's message text, or the plain
// {code, message} object of a structured failure; never an Error.
const bridgeError = (e) => (Object.prototype.toString.call(e) === '[object Error]' ? String(e.message) : e);

function createHost(bus, opts = {}) {
  const host = {
    calls: [],
    _listeners: [],
    core: {
      // As the real bridge: always a promise, and an Error thrown or
      // rejected by a test's answer arrives as its text.
      invoke(cmd, args) {
        // Uint8Array arguments travel as bytes and reach the command as arrays of byte values.
        const isBytes = (v) => Object.prototype.toString.call(v) === '[object Uint8Array]';
        if (args && typeof args === 'object' && Object.values(args).some(isBytes)) {
          args = Object.fromEntries(Object.entries(args).map(([k, v]) => [k, isBytes(v) ? Array.from(v) : v]));
        }
        host.calls.push({ cmd, args });
        if (opts.failInvoke) return Promise.reject('invoke failed');
        if (opts.throwInvoke) throw new Error('invoke threw');
        const r = opts.results && opts.results[cmd];
        return new Promise((resolve) => resolve(typeof r === 'function' ? r(args) : r === undefined ? null : r))
          .catch((e) => { throw bridgeError(e); });
      },
    },
    event: {
      listen(name, fn) {
        if (opts.failListen) return Promise.reject(new Error('listen failed'));
        host._listeners.push({ name, fn });
        return Promise.resolve(() => {});
      },
      emit(name, payload) {
        if (opts.failEmit) return Promise.reject(new Error('emit failed'));
        if (bus) {
          bus.emitted.push({ name, payload });
          bus.deliver(name, payload);
        }
        return Promise.resolve();
      },
    },
  };
  if (bus) bus.hosts.push(host);
  return host;
}

function makeWindow(opts = {}) {
  const dom = new JSDOM(opts.html || '<!doctype html><html><head></head><body></body></html>', {
    url: opts.url || 'http://localhost/tools-standalone.html',
    runScripts: 'outside-only',
    pretendToBeVisual: false,
  });
  const win = dom.window;
  // The web view has it; jsdom does not.
  if (!win.TextDecoder) win.TextDecoder = TextDecoder;
  const clock = installClock(win);
  if (opts.storage) {
    for (const [k, v] of Object.entries(opts.storage)) win.localStorage.setItem(k, v);
  }
  if (opts.host) win.__HOST__ = opts.host;
  // The program hands every page the service address before its scripts run.
  win.__NORLET_SERVICE__ = opts.service || 'https://api.norlet.app';
  if (opts.before) opts.before(win);
  const ctx = dom.getInternalVMContext();
  const load = (name) => compiled(resolveScript(name)).runInContext(ctx);
  // Every page loads the kit first; a test that names it keeps its own order.
  const scripts = opts.scripts || [];
  if (opts.kit !== false && !scripts.includes(KIT)) load(KIT);
  for (const s of scripts) load(s);
  return { dom, win, doc: win.document, clock, load };
}

// A page of src/ as the program shows it: its markup without the script tags,
// then its own scripts in its own order.
function openPage(file, opts = {}) {
  const html = fs.readFileSync(path.join(SRC, file), 'utf8');
  const markup = html.replace(/<script\s+src="[^"]*"><\/script>\n?/g, '');
  return makeWindow(Object.assign({ url: `http://localhost/${file}`, html: markup, scripts: pageScripts(html) }, opts));
}

// Let promise chains inside the window settle.
async function flush(n = 5) {
  for (let i = 0; i < n; i++) await new Promise((r) => setImmediate(r));
}

function fireStorage(win, key, newValue) {
  const e = new win.StorageEvent('storage', { key, newValue });
  win.dispatchEvent(e);
}

function key(win, target, k, extra = {}) {
  const e = new win.KeyboardEvent('keydown', Object.assign({ key: k, bubbles: true, cancelable: true }, extra));
  target.dispatchEvent(e);
  return e;
}

function rect(el, r) {
  const full = Object.assign({ left: 0, top: 0, width: 0, height: 0 }, r);
  full.right = full.left + full.width;
  full.bottom = full.top + full.height;
  full.x = full.left;
  full.y = full.top;
  el.getBoundingClientRect = () => full;
}

module.exports = { makeWindow, openPage, pageScripts, createBus, createHost, bridgeError, flush, fireStorage, key, rect, SRC, ROOT, LIBS, TEXTS, I18N_DATA };
