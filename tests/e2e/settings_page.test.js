'use strict';
// The settings window on the real program: every start section, the
// autostart switch and its XDG entry, a language and a theme change reaching
// the about window, a recorded shortcut re-registered natively, and the
// layout of every section.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { test, before, after } = require('node:test');
const { useProgram, openPage, until } = require('./fixture.js');
const { checkViews, pageReady } = require('./layout.js');
const { startFakeService } = require('../../dev/local-service/server.js');

let service;
before(async () => {
  service = await startFakeService({ host: '127.0.0.2' });
  service.state.tokens.set('tok-settings', service.state.users[0]);
  service.state.devices.push({ id: 1, device_name: 'Linux', platform: 'windows', is_current: true, last_seen_at: new Date().toISOString() },
    { id: 2, device_name: '<b>iPhone</b>', platform: 'ios', last_seen_at: new Date(Date.now() - 7200000).toISOString() });
  service.state.calendarBindings.push({ id: 1, platform_code: 'icloud', platform_name: 'iCloud', account_identifier: 'me@icloud.com',
    status: 'ok', last_sync_status: '', last_sync_at: new Date(Date.now() - 3600000).toISOString() });
});
after(async () => { if (service) await service.close(); });
const ctx = useProgram();

const ev = (label, js) => ctx.channel.eval(label, js);
// Commands go through the settings window once it is open; an answer without a value reads as null.
let via = 'caller';
const invoke = (cmd, args = {}) => ev(via, `const v = await __HOST__.core.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)});
  return v === undefined ? null : v;`);
// Signed in at the fake service with a token it knows.
const signIn = (label) => ev(label, `API.setBaseURL(${JSON.stringify(service.url)}); API.token = 'tok-settings'; return null;`);

test('every start section through open_settings_window', async () => {
  await openPage(ctx.channel, 'caller');
  await invoke('open_settings_window', { section: 'basic' });
  await pageReady(ctx.channel, 'settings', 'SettingsPage');
  via = 'settings';
  await signIn('settings');
  const cases = [['profile', 'profile'], ['devices', 'security'], ['quota', 'quota'], ['appearance', 'appearance'],
    ['shortcuts', 'shortcuts'], ['chime', 'chime'], ['reminder', 'reminder'], ['calendar', 'calendar'], ['basic', 'basic']];
  for (const [section, shown] of cases) {
    await invoke('open_settings_window', { section });
    await until(() => ev('settings', 'return SettingsPage.activeSection();').then((s) => s === shown), { what: `section ${section}` });
  }
});

test('the autostart switch writes and clears the XDG entry', async () => {
  const dir = path.join(ctx.program.home, 'xdg_config_home', 'autostart');
  const enabled = () => fs.existsSync(dir) && fs.readdirSync(dir).some((f) => f.endsWith('.desktop')
    && !/^Hidden=true$/m.test(fs.readFileSync(path.join(dir, f), 'utf8')));
  const click = () => ev('settings', `
    const sw = document.getElementById('tg-autostart');
    for (let i = 0; i < 400 && sw.disabled; i++) await new Promise((r) => setTimeout(r, 25));
    sw.click();
    for (let i = 0; i < 400 && sw.disabled; i++) await new Promise((r) => setTimeout(r, 25));
    return sw.getAttribute('data-on');`);
  await ev('settings', "SettingsPage.renderSection('basic'); await new Promise((r) => setTimeout(r, 300)); return null;");
  const first = await click();
  assert.equal(enabled(), first === '1');
  const second = await click();
  assert.notEqual(second, first);
  assert.equal(enabled(), second === '1');
  assert.equal(await invoke('get_autostart_enabled'), second === '1');
});

test('a language switch and a theme card reach the about window', async () => {
  await invoke('open_about_window', {});
  await pageReady(ctx.channel, 'about', 'AboutPage');
  await ev('settings', "I18n.set('zh-CN'); SettingsPage.renderSection('basic'); return null;");
  await ev('settings', "document.querySelector('[data-lang=\"en-US\"]').click(); return null;");
  await until(() => ev('about', "return document.querySelector('.win-title').textContent;").then((s) => s === 'About'), { what: 'about in English' });
  assert.equal(await ev('settings', "return document.querySelector('.panel-title').textContent;"), 'General');
  await ev('settings', "document.querySelector('.settings-item[data-section=\"appearance\"]').click(); document.querySelector('.theme-card[data-theme=\"sepia\"]').click(); return null;");
  await until(() => ev('about', "return document.body.classList.contains('theme-sepia');"), { what: 'about recoloured' });
  await ev('settings', "Theme.set('dark'); I18n.set('zh-CN'); return null;");
});

test('a recorded shortcut is stored at the service and registered natively', async () => {
  await ev('settings', `
    document.querySelector('.settings-item[data-section="shortcuts"]').click();
    for (let i = 0; i < 400 && !document.querySelector('.shortcut-row[data-action="bookmark"]'); i++) await new Promise((r) => setTimeout(r, 25));
    const btn = document.querySelector('.shortcut-row[data-action="bookmark"] .shortcut-change');
    btn.click();
    btn.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', code: 'KeyK', ctrlKey: true, altKey: true, bubbles: true, cancelable: true }));
    btn.blur();
    return null;`);
  await until(async () => (await invoke('get_shortcuts')).bookmark === 'Ctrl+Alt+K', { what: 'registered' });
  assert.equal(service.state.shortcuts.bookmark, 'Ctrl+Alt+K');
  assert.match(await ev('settings', "return document.querySelector('.shortcut-status').textContent;"), /Ctrl\+Alt\+K/);
});

const show = (s) => `document.querySelector('.settings-item[data-section="${s}"]').click(); await new Promise((r) => setTimeout(r, 250))`;
const bottom = "document.getElementById('settingsPanel').scrollTop = 100000; await new Promise((r) => setTimeout(r, 50))";
const VIEWS = ['profile', 'security', 'quota', 'basic', 'appearance', 'shortcuts', 'chime', 'reminder', 'calendar'].map((s) => ({ name: s, show: show(s) }))
  .concat(['appearance', 'chime'].map((s) => ({ name: s + ' scrolled down', show: `${show(s)}; ${bottom}` })));

const RESET = "for (const m of document.querySelectorAll('.zdlg-mask, .ztoast')) m.remove()";

test('every settings section fits its window in both languages, dark and light', async () => {
  await ev('settings', `localStorage.setItem('chime_settings_v1', JSON.stringify({ hourly: true, halfHour: true, showCard: true, playSound: true }));
    return null;`);
  const problems = await checkViews(ctx.channel, 'settings', VIEWS, { reset: RESET });
  assert.deepEqual(problems, []);
});

test('every settings section reads in the other ten palettes', async () => {
  assert.deepEqual(await checkViews(ctx.channel, 'settings', VIEWS, { palettes: 'others', reset: RESET }), []);
});
