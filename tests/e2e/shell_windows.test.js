'use strict';
// The settings, about and feedback windows, theme recolouring and a real
// global shortcut press, on the real program under Xvfb.
const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');
const { test } = require('node:test');
const { useProgram, channelCalls, openPage, until } = require('./fixture.js');

const ctx = useProgram();

const { invoke, labels } = channelCalls(ctx);
const count = (text, line) => text.split('\n').filter((l) => l.includes(line)).length;

test('the settings, about and feedback windows open by label and are reused', async () => {
  await openPage(ctx.channel, 'caller');
  assert.equal(await invoke('caller', 'open_settings_window', { section: 'profile', theme: 'mint leaf' }), null);
  assert.equal(await invoke('caller', 'open_about_window', { theme: 'dark' }), null);
  assert.equal(await invoke('caller', 'open_feedback_window', {}), null);
  await until(async () => {
    const ls = await labels();
    return ['settings', 'about', 'feedback'].every((l) => ls.includes(l));
  }, { what: 'three windows' });
  const listed = await ctx.channel.windows();
  const settings = listed.find((w) => w.label === 'settings');
  assert.match(settings.url, /settings\.html\?section=profile&theme=mint%20leaf$/);
  assert.deepEqual([settings.width, settings.height], [820, 580]);
  assert.match(listed.find((w) => w.label === 'about').url, /about\.html\?theme=dark$/);
  assert.match(listed.find((w) => w.label === 'feedback').url, /feedback\.html\?theme=dark$/);

  assert.equal(await invoke('caller', 'open_settings_window', { section: 'security' }), null);
  assert.equal(await invoke('caller', 'open_about_window', { theme: 'light' }), null);
  const again = await labels();
  assert.equal(again.filter((l) => l === 'settings').length, 1);
  assert.equal(again.filter((l) => l === 'about').length, 1);
  await until(() => ctx.program.stderr().includes("[open_settings_window] reuse existing, section='security'"),
    { what: 'reuse line' });
  assert.equal(count(ctx.program.stderr(), '[open_settings_window] new window'), 1);

  assert.equal(await invoke('caller', 'close_settings_window'), null);
  await until(async () => !(await labels()).includes('settings'), { what: 'settings closed' });
  assert.equal(await invoke('caller', 'close_settings_window'), null);
});

test('note_current_theme recolours the captions of the open caption windows', async () => {
  await openPage(ctx.channel, 'note-editor');
  assert.equal(await invoke('note-editor', 'note_current_theme', { theme: 'mint' }), null);
  await until(() => ctx.program.stderr().includes('[note-editor] apply_sage_mint_caption hr_caption=0x0 hr_text=0x0'),
    { what: 'caption line' });
  assert.equal(await invoke('note-editor', 'note_current_theme', { theme: 'Mint' }), null);
  assert.equal(count(ctx.program.stderr(), 'apply_sage_mint_caption'), 1);
});

test('the page-load bridge marks every page with its theme', async () => {
  await openPage(ctx.channel, 'plain');
  const seen = await ctx.channel.eval('plain', `return [window.__pcThemeWindowBridge === true,
    document.body.getAttribute('data-pc-theme-window'), document.documentElement.className.includes('theme-')];`);
  assert.deepEqual(seen, [true, '1', true]);
});

test('a real Ctrl+Shift+D reaches the shortcut handler', async () => {
  await new Promise((resolve, reject) => {
    execFile('xdotool', ['key', 'ctrl+shift+d'], { timeout: 10000 }, (err) => (err ? reject(err) : resolve()));
  });
  // Signed out, the handler says so and does nothing else.
  await until(() => ctx.program.stderr().includes('[shortcuts] 未登录,忽略 action=toggle-day'), { what: 'handler line' });
});
