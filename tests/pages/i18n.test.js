'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { makeWindow, createBus, createHost, flush, fireStorage, TEXTS } = require('./helpers');

function open(opts = {}) {
  return makeWindow(Object.assign({ scripts: TEXTS }, opts));
}
function languages(list) {
  return (w) => {
    Object.defineProperty(w.navigator, 'language', { value: list[0] || '', configurable: true });
    Object.defineProperty(w.navigator, 'languages', { value: list, configurable: true });
  };
}

test('language choice at load: stored code, else detection, stored back', () => {
  const cases = [
    { stored: 'en-US', langs: ['zh-CN'], want: 'en-US' },
    { stored: null, langs: ['fr-FR', 'en-GB'], want: 'en-US' },
    { stored: null, langs: ['fr-FR'], want: 'zh-CN' },
    { stored: 'en', langs: ['en-AU'], want: 'en-US' },
    { stored: null, langs: ['zh-TW', 'en-US'], want: 'zh-CN' },
  ];
  for (const c of cases) {
    const { win, doc } = open({ storage: c.stored ? { lang: c.stored } : {}, before: languages(c.langs) });
    assert.equal(win.I18n.get(), c.want, JSON.stringify(c));
    assert.equal(win.localStorage.getItem('lang'), c.want);
    assert.equal(doc.documentElement.getAttribute('lang'), c.want);
  }
  const broken = open({ before(w) { Object.defineProperty(w, 'localStorage', { get() { throw new Error('no'); } }); } });
  assert.equal(broken.win.I18n.get(), 'zh-CN');
  broken.win.I18n.set('en-US');
  assert.equal(broken.win.I18n.get(), 'en-US');
});

test('t: fallback to Chinese, then the key; placeholders in order; has covers both dictionaries', () => {
  const { win } = open({ storage: { lang: 'en-US' } });
  const I = win.I18n;
  assert.equal(I.t('no.such.key'), 'no.such.key');
  assert.equal(I.t('common.resend_in', { sec: 5 }), 'Resend (5s)');
  assert.equal(I.t('common.cancel', { nothing: 1 }), 'Cancel');
  assert.equal(I.t('tray.screenshot'), 'Screenshot  Ctrl+Shift+S');
  I.sync('zh-CN');
  assert.equal(I.t('common.resend_in', { sec: 5 }), '重新发送 (5s)');
  assert.equal(I.t('common.resend_in', { sec: '{n}', n: 3 }), '重新发送 (3s)', 'a later placeholder inside a value is replaced too');
  assert.equal(I.t('common.resend_in', { sec: '<b>' }), '重新发送 (<b>s)', 't itself escapes nothing');
  assert.equal(I.tHtml('common.resend_in', { sec: '<img src=x onerror=alert(1)>' }), '重新发送 (&lt;img src=x onerror=alert(1)&gt;s)');
  assert.equal(I.has('common.ok'), true);
  assert.equal(I.has('common.nope'), false);
  assert.deepEqual(Array.from(I.list), ['zh-CN', 'en-US']);
});

test('apply fills every binding from the dictionary', async () => {
  const html = `<!doctype html><html><head></head><body>
    <span id="a" data-i18n="common.save"></span>
    <input id="b" data-i18n-placeholder="common.sms_code">
    <div id="c" contenteditable="true" data-i18n-placeholder="common.loading"></div>
    <button id="d" data-i18n-title="common.close" data-i18n-tip="common.copy" data-i18n-aria-label="common.cut"></button>
    <select id="e" data-i18n-quon-search="common.all" data-i18n-quon-empty="common.failed"></select>
    <span id="f" data-today-date></span>
    <span id="g" data-i18n="">keep</span>
    <span id="h" data-i18n="x.markup"></span>
    <span id="i" data-i18n="x.amp"></span>
  </body></html>`;
  const { win, doc } = open({ html, storage: { lang: 'en-US' } });
  await flush();
  const $ = (id) => doc.getElementById(id);
  assert.equal($('a').textContent, 'Save');
  assert.equal($('b').placeholder, 'SMS code');
  assert.equal($('c').getAttribute('data-placeholder'), 'Loading…');
  assert.equal($('d').title, 'Close');
  assert.equal($('d').getAttribute('data-tip'), 'Copy');
  assert.equal($('d').getAttribute('aria-label'), 'Cut');
  assert.equal($('e').getAttribute('data-quon-select-search'), 'All');
  assert.equal($('e').getAttribute('data-quon-select-empty'), 'Failed');
  const d = new win.Date();
  const wd = ['Sun', 'Mon', 'Tue', 'Wed', 'Thu', 'Fri', 'Sat'][d.getDay()];
  assert.equal($('f').textContent, `${d.getMonth() + 1}/${d.getDate()} ${wd}`);
  assert.equal($('g').textContent, 'keep');
  // Keys missing from the dictionaries show the key; use ones that look like text.
  $('h').setAttribute('data-i18n', 'common.save');
  win.I18n.sync('zh-CN');
  assert.equal($('a').textContent, '保存');
  assert.match($('f').textContent, /^\d+月\d+日 周[日一二三四五六]$/);
});

test('set broadcasts even for the current language; sync and bad codes do not', async () => {
  const bus = createBus();
  const host = createHost(bus);
  const { win } = open({ host, storage: { lang: 'zh-CN' } });
  await flush();
  let changed = 0;
  win.addEventListener('i18n:changed', () => changed++);
  host.calls.length = 0;

  win.I18n.set('zh-CN');
  await flush();
  assert.equal(changed, 1);
  assert.deepEqual(bus.emitted.map((e) => [e.name, e.payload]), [['lang-changed', 'zh-CN']]);
  assert.deepEqual(host.calls.map((c) => c.cmd).sort(), ['set_native_screenshot_labels', 'set_tray_menu_labels']);

  win.I18n.set('fr-FR');
  win.I18n.sync('zh-CN');
  assert.equal(changed, 1);
  assert.equal(bus.emitted.length, 1);

  win.I18n.sync('en-US');
  assert.equal(changed, 2);
  assert.equal(bus.emitted.length, 1, 'sync does not notify other windows');
});

test('other windows follow lang-changed, the storage event and frame messages', async () => {
  const bus = createBus();
  const a = open({ host: createHost(bus), storage: { lang: 'zh-CN' } });
  const b = open({ host: createHost(bus), storage: { lang: 'zh-CN' } });
  await flush();
  a.win.I18n.set('en-US');
  await flush();
  assert.equal(b.win.I18n.get(), 'en-US');

  const c = open({ storage: { lang: 'zh-CN' } });
  fireStorage(c.win, 'lang', 'en-US');
  assert.equal(c.win.I18n.get(), 'en-US');
  fireStorage(c.win, 'lang', 'de-DE');
  assert.equal(c.win.I18n.get(), 'en-US');
  c.win.dispatchEvent(new c.win.MessageEvent('message', { data: { type: 'i18n:sync', lang: 'zh-CN' }, origin: 'http://evil.example' }));
  assert.equal(c.win.I18n.get(), 'en-US', 'a foreign origin is ignored');
  c.win.dispatchEvent(new c.win.MessageEvent('message', { data: { type: 'i18n:sync', lang: 'zh-CN' }, origin: 'http://localhost' }));
  assert.equal(c.win.I18n.get(), 'zh-CN');
});

test('native label records: fields, texts and colour fallbacks', async () => {
  const host = createHost(null);
  open({ host, storage: { lang: 'en-US' } });
  await flush();
  const tray = host.calls.find((c) => c.cmd === 'set_tray_menu_labels');
  assert.deepEqual(JSON.parse(JSON.stringify(tray.args.labels)), { screenshot: 'Screenshot  Ctrl+Shift+S', quit: 'Quit' });
  const shot = host.calls.find((c) => c.cmd === 'set_native_screenshot_labels').args.labels;
  assert.equal(Object.keys(shot).length, 23);
  assert.equal(shot.todoCreated, 'Todo editor opened');
  assert.equal(shot.cancel, 'Cancel');
  assert.equal(shot.confirm, 'Done');
  assert.equal(shot.rect, 'Rect');
  assert.equal(Object.keys(shot)[20], 'hint');
  assert.deepEqual(Array.from(shot.accentRgb).length, 3);
  assert.deepEqual(Array.from(shot.dangerRgb).length, 3);
});

test('a host whose calls fail or throw leaves switching working', async () => {
  for (const o of [{ failInvoke: true, failEmit: true, failListen: true }, { throwInvoke: true }]) {
    const { win, doc } = open({ host: createHost(null, o), html: '<body><b data-i18n="common.ok"></b></body>', storage: { lang: 'zh-CN' } });
    win.I18n.set('en-US');
    await flush();
    assert.equal(doc.querySelector('b').textContent, 'OK');
  }
});

test('dictionary blocks merge in load order; fallback rules and markup', async () => {
  const blocks = [
    { 'zh-CN': { 'x.only_zh': '只有中文', 'x.blank_en': '中文', 'x.markup': '旧', 'x.amp': 'A & <B' }, 'en-US': { 'x.markup': 'old' } },
    { 'zh-CN': { 'x.markup': '按 <b>Ctrl</b> & 回车' }, 'en-US': { 'x.blank_en': '', 'x.markup': 'Press <b>Ctrl</b> & Enter', 'x.amp': 'A & <B' } },
  ];
  const html = '<body><span id="m" data-i18n="x.markup"></span><span id="a" data-i18n="x.amp"></span></body>';
  const { win, doc } = makeWindow({ html, storage: { lang: 'en-US' }, before(w) { w.I18N_DICTS = blocks; }, scripts: ['js/i18n.js'] });
  await flush();
  assert.equal(win.I18n.t('x.only_zh'), '只有中文');
  assert.equal(win.I18n.t('x.blank_en'), '', 'an empty text is a text, not a miss');
  assert.equal(win.I18n.has('x.only_zh'), true);
  assert.equal(doc.querySelector('#m b').textContent, 'Ctrl', 'the later block wins');
  assert.equal(doc.getElementById('a').textContent, 'A & <B');
  assert.equal(doc.getElementById('a').children.length, 0);
  win.I18n.sync('zh-CN');
  assert.equal(doc.getElementById('m').textContent, '按 Ctrl & 回车');
});
