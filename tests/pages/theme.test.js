'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { makeWindow, createBus, createHost, flush, fireStorage } = require('./helpers');

function open(url, opts = {}) {
  return makeWindow(Object.assign({ url: 'http://localhost/' + url, scripts: ['js/theme.js'] }, opts));
}
function strengths(win) {
  const s = win.document.documentElement.style;
  return ['bg', 'surface', 'card', 'field', 'popover'].map((k) => s.getPropertyValue('--widget-' + k + '-strength'));
}

test('theme comes from the query, then storage, then dark; only a non-query theme is reported', async () => {
  const cases = [
    { url: 'desktop-day.html?theme=ocean', stored: 'dark', shown: 'ocean', reported: null },
    { url: 'desktop-day.html', stored: 'mint', shown: 'mint', reported: 'mint' },
    { url: 'desktop-day.html?theme=pink', stored: 'sepia', shown: 'sepia', reported: 'sepia' },
    { url: 'desktop-day.html', stored: 'purple', shown: 'dark', reported: 'dark' },
    { url: 'desktop-day.html', stored: null, shown: 'dark', reported: 'dark' },
  ];
  for (const c of cases) {
    const host = createHost(null);
    const { win, doc } = open(c.url, { host, storage: c.stored ? { theme: c.stored } : {} });
    assert.ok(doc.body.classList.contains('theme-' + c.shown), c.url);
    assert.equal(win.Theme.get(), c.shown);
    assert.equal(win.localStorage.getItem('theme'), c.stored, 'storage untouched');
    const reports = host.calls.filter((x) => x.cmd === 'note_current_theme').map((x) => x.args.theme);
    assert.deepEqual(reports, c.reported ? [c.reported] : [], c.url);
  }
});

test('storage that throws falls back to dark and 80, and a page without the host still themes itself', () => {
  const { win, doc } = open('desktop-day.html', {
    before(w) {
      Object.defineProperty(w, 'localStorage', { get() { throw new Error('denied'); } });
    },
  });
  assert.ok(doc.body.classList.contains('theme-dark'));
  assert.deepEqual(strengths(win), ['80%', '52%', '46%', '34%', '62%']);
  win.Theme.set('mint');
  assert.ok(doc.body.classList.contains('theme-mint'));
});

test('opacity strengths follow the formulas, clamp, and are full under light themes except the embedded month', () => {
  const table = [
    ['60', ['60%', '42%', '39%', '29%', '53%']],
    ['80', ['80%', '52%', '46%', '34%', '62%']],
    ['100', ['100%', '63%', '53%', '40%', '72%']],
    ['55', ['60%', '42%', '39%', '29%', '53%']],
    ['abc', ['80%', '52%', '46%', '34%', '62%']],
    ['130', ['100%', '63%', '53%', '40%', '72%']],
  ];
  for (const [v, want] of table) {
    const { win } = open('desktop-day.html', { storage: { desktop_widget_opacity_v1: v } });
    assert.deepEqual(strengths(win), want, 'opacity ' + v);
  }
  const light = open('desktop-day.html?theme=light', { storage: { desktop_widget_opacity_v1: '60' } });
  assert.deepEqual(strengths(light.win), ['100%', '100%', '100%', '100%', '100%']);
  const month = open('desktop-month.html?theme=light', {
    html: '<html data-month-embedded><head></head><body></body></html>',
    storage: { desktop_widget_opacity_v1: '60' },
  });
  assert.deepEqual(strengths(month.win), ['60%', '42%', '39%', '29%', '53%']);
});

test('transparent marks follow dark on listed pages only', () => {
  const day = open('desktop-day.html');
  assert.equal(day.doc.documentElement.getAttribute('data-transparent-window'), '1');
  assert.equal(day.doc.body.getAttribute('data-transparent-window'), '1');
  assert.equal(day.doc.body.getAttribute('data-pc-window-page'), 'desktop-day.html');
  day.win.Theme.apply('mint');
  assert.equal(day.doc.body.hasAttribute('data-transparent-window'), false);
  assert.equal(day.doc.documentElement.hasAttribute('data-transparent-window'), false);
  const tools = open('tools-standalone.html');
  assert.equal(tools.doc.body.hasAttribute('data-transparent-window'), false);
});

test('set stores, reports and broadcasts; other windows follow by event or by storage; bad ids do nothing', async () => {
  const bus = createBus();
  const a = open('settings.html', { host: createHost(bus) });
  const b = open('desktop-day.html', { host: createHost(bus) });
  await flush();
  a.win.Theme.set('sepia');
  await flush();
  assert.equal(a.win.localStorage.getItem('theme'), 'sepia');
  assert.ok(bus.emitted.some((e) => e.name === 'theme-changed' && e.payload === 'sepia'));
  assert.ok(a.win.__HOST__.calls.some((c) => c.cmd === 'note_current_theme' && c.args.theme === 'sepia'));
  assert.equal(b.win.Theme.get(), 'sepia');
  assert.ok(b.doc.body.classList.contains('theme-sepia'));
  assert.equal(b.doc.body.classList.contains('theme-dark'), false);

  const c = open('desktop-month.html');
  fireStorage(c.win, 'theme', 'ink');
  assert.equal(c.win.Theme.get(), 'ink');

  const before = bus.emitted.length;
  a.win.Theme.set('pink');
  assert.equal(a.win.Theme.get(), 'sepia');
  assert.equal(bus.emitted.length, before);
  assert.deepEqual(a.win.Theme.list.length, 12);
});

test('a failing host bridge leaves Theme.set working', async () => {
  const host = createHost(null, { failInvoke: true, failEmit: true, failListen: true });
  const { win, doc } = open('about.html', { host });
  win.Theme.set('iris');
  await flush();
  assert.ok(doc.body.classList.contains('theme-iris'));
  const thrower = createHost(null, { throwInvoke: true });
  const t = open('about.html', { host: thrower });
  t.win.Theme.set('ocean');
  assert.ok(t.doc.body.classList.contains('theme-ocean'));
});

test('opacity events respect their sequence and frame messages can carry a theme', async () => {
  const bus = createBus();
  const host = createHost(bus);
  const { win } = open('desktop-day.html', { host });
  await flush();
  bus.deliver('widget-opacity-changed', { value: 90, seq: 9 });
  assert.equal(win.localStorage.getItem('desktop_widget_opacity_v1'), '90');
  bus.deliver('widget-opacity-changed', { value: 70, seq: 5 });
  assert.equal(win.localStorage.getItem('desktop_widget_opacity_v1'), '90');
  bus.deliver('widget-opacity-changed', 65);
  assert.equal(win.localStorage.getItem('desktop_widget_opacity_v1'), '65');
  assert.equal(strengths(win)[0], '65%');
  bus.deliver('widget-opacity-changed', 'x');
  assert.equal(win.localStorage.getItem('desktop_widget_opacity_v1'), '65');

  win.dispatchEvent(new win.MessageEvent('message', { data: { __widgetOpacity: 100, __widgetOpacitySeq: 3, __theme: 'mint' } }));
  assert.equal(win.localStorage.getItem('desktop_widget_opacity_v1'), '65', 'seq 3 is older than 9');
  win.dispatchEvent(new win.MessageEvent('message', { data: { __widgetOpacity: 100, __widgetOpacitySeq: 10, __theme: 'mint' } }));
  assert.equal(win.Theme.get(), 'mint');
  assert.equal(win.localStorage.getItem('desktop_widget_opacity_v1'), '100');
});

test('before body exists the class sits on html and moves to body when the document is ready', async () => {
  const { JSDOM } = require('jsdom');
  const fs = require('node:fs');
  const path = require('node:path');
  const inline = (file) => '<script>' + fs.readFileSync(path.join(__dirname, '../../src/js', file), 'utf8').replace(/<\/script/g, '<\\/script') + '</script>';
  const dom = new JSDOM(
    '<!doctype html><html class="embedded"><head>' + inline('page-kit.js') + inline('theme.js') +
    '<script>window.__early = document.documentElement.className;</script></head><body></body></html>',
    { url: 'http://localhost/tab.html?theme=sakura', runScripts: 'dangerously' });
  const { window } = dom;
  if (window.document.readyState === 'loading') {
    await new Promise((r) => window.document.addEventListener('DOMContentLoaded', () => setImmediate(r)));
  }
  assert.match(window.__early, /theme-sakura/);
  assert.ok(window.document.body.classList.contains('theme-sakura'));
  assert.equal(window.document.documentElement.classList.contains('theme-sakura'), false);
  assert.ok(window.document.documentElement.classList.contains('embedded-light'));
  window.close();
});
