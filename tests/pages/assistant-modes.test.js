'use strict';
// The assistant page's three places and the home page that hosts the third.
const test = require('node:test');
const assert = require('node:assert/strict');
const { chatPage } = require('./assistant-fixture');
const { openPage, createHost, createBus, flush } = require('./helpers');

test('modes by query, their marks and theme sources', async () => {
  const cases = [
    ['', { std: true, embedded: false, panel: false }],
    ['?embedded=1&theme=mint', { std: false, embedded: true, panel: false, light: true, theme: 'mint' }],
    ['?panel=1&theme=dark', { std: false, embedded: true, panel: true, light: false, theme: 'dark' }],
  ];
  for (const [query, want] of cases) {
    const p = await chatPage({ query });
    const root = p.doc.documentElement.classList;
    assert.equal(root.contains('std'), want.std, query);
    assert.equal(root.contains('embedded'), want.embedded, query);
    assert.equal(root.contains('panel'), want.panel, query);
    if ('light' in want) assert.equal(root.contains('embedded-light'), want.light, query);
    if (want.theme) assert.equal(p.doc.body.getAttribute('data-panel-theme'), want.theme);
  }
  const p = await chatPage();
  const M = p.win.ChatModes;
  assert.equal(M.themeFor('window', { query: '', parent: 'sepia', stored: 'mint' }), 'mint');
  assert.equal(M.themeFor('embedded', { query: 'ocean', parent: 'sepia', stored: 'mint' }), 'sepia');
  assert.equal(M.themeFor('panel', {}), 'dark');
  assert.equal(M.queryTheme('?theme=a"b'), '');
});

test('the window follows theme-changed; the close button asks the program; the title is set', async () => {
  const bus = createBus();
  const p = await chatPage({ bus, query: '?theme=dark' });
  assert.ok(p.doc.body.classList.contains('theme-dark'));
  bus.deliver('theme-changed', 'sakura');
  assert.ok(p.doc.body.classList.contains('theme-sakura'));
  assert.ok(!p.doc.body.classList.contains('theme-dark'));
  p.$('closeBtn').click();
  await flush();
  assert.ok(p.host.calls.some((c) => c.cmd === 'close_chat_window'));
  assert.equal(p.doc.title, 'Norlet · AI 助手');
  assert.equal(p.win.localStorage.getItem('token'), 'T1');
});

test('the widget tab activates the day widget for input and lets it go after a field loses focus', async () => {
  const p = await chatPage({ query: '?embedded=1' });
  p.clock.tick(300); // the start's own focus of the composer
  p.$('composer').blur();
  p.host.calls.length = 0;
  const cmds = () => p.host.calls.map((c) => c.cmd).filter((c) => c.includes('desktop_day'));
  p.$('composer').dispatchEvent(new p.win.FocusEvent('focusin', { bubbles: true }));
  await flush();
  assert.deepEqual(cmds(), ['activate_desktop_day_for_input']);
  p.$('composer').blur();
  p.$('composer').dispatchEvent(new p.win.FocusEvent('focusout', { bubbles: true }));
  p.clock.tick(499);
  await flush();
  assert.deepEqual(cmds(), ['activate_desktop_day_for_input']);
  p.clock.tick(1);
  await flush();
  assert.deepEqual(cmds(), ['activate_desktop_day_for_input', 'deactivate_desktop_day']);
  // A native picker keeps it for 8 seconds.
  p.win.ChatModes.markPickerOpening();
  p.$('composer').dispatchEvent(new p.win.FocusEvent('focusout', { bubbles: true }));
  p.clock.tick(600);
  await flush();
  assert.equal(cmds().length, 2);
});

test('the home page sets its frame before the first load and closes through the body attribute', async () => {
  const host = createHost(null);
  const w = openPage('home.html', { url: 'http://localhost/home.html?theme=mint', storage: { lang: 'en-US' }, host });
  if (w.doc.readyState === 'loading') await new Promise((r) => w.doc.addEventListener('DOMContentLoaded', r));
  await flush();
  assert.equal(w.doc.getElementById('homeFrame').getAttribute('src'), 'chat-standalone.html?panel=1&homePanelFix=20260630&theme=mint');
  assert.equal(w.doc.title, 'Norlet · AI Assistant');
  w.doc.body.setAttribute('data-close-command', 'close_home_window');
  w.doc.getElementById('homeClose').click();
  await flush();
  assert.deepEqual(host.calls.map((c) => c.cmd).filter((c) => c.startsWith('close')), ['close_home_window']);
});
