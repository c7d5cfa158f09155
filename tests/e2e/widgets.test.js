'use strict';
// The day widget in the real program on the simulated desktop: built at start,
// put away by its page without a session, then in resident mode through
// Win+D, an application in front, a file dialog and a click on the desktop.
// Virtual clock: the widget's 100 ms timer runs only when the test advances it.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test } = require('node:test');
const { useProgram, openPage, until } = require('./fixture.js');

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'norlet-widgets-'));
const ctx = useProgram({ env: { NORLET_TEST_CLOCK: 'virtual', TMPDIR: tmp } });
const LOG = path.join(tmp, `norlet-${os.userInfo().uid}`, 'quon-wind-debug.log');

const debugLog = () => (fs.existsSync(LOG) ? fs.readFileSync(LOG, 'utf8') : '');
const count = (text, part) => text.split('\n').filter((l) => l.includes(part)).length;
const invoke = (cmd, args = {}) =>
  ctx.channel.eval('helper', `return await __HOST__.core.invoke(${JSON.stringify(cmd)}, ${JSON.stringify(args)});`);
const day = async () => (await ctx.channel.desktop()).find((w) => w.label === 'desktop-day');
// The widget's timer work runs after the clock moves, on the program's own
// threads: step the clock until what it should have done shows (bounded).
// A miss says what the widget code last logged, to tell a slow step from a wrong one.
const settle = (check, what) => until(async () => {
  const r = await check();
  if (r) return r;
  await ctx.channel.advanceClock(100);
  return null;
}, { what, timeoutMs: 15000, everyMs: 20 }).catch((e) => {
  e.message += `\n-- debug log (end) --\n${debugLog().slice(-2500)}\n-- stderr (end) --\n${ctx.program.stderr().slice(-2500)}`;
  throw e;
});
const NOACTIVATE = 0x08000000;
const TOOLWINDOW = 0x80;

test('the day widget is built at desk level and its page puts it away without a session', async () => {
  await until(async () => (await ctx.channel.windows()).some((w) => w.label === 'login'), { what: 'login window' });
  await until(async () => (await day()) && (await day()).rect.left === -32000, { what: 'day widget parked' });
  const w = await day();
  assert.equal(w.visible, true, 'parked, not hidden');
  assert.ok(w.props.includes('QuonDeskWidget'));
  assert.equal(w.ex_style & (NOACTIVATE | TOOLWINDOW), NOACTIVATE | TOOLWINDOW);
  const err = ctx.program.stderr();
  assert.ok(err.includes('[desktop-day] open via BUILD (no existing webview)'), err);
  assert.ok(err.includes('[desktop-day] close via OFFSCREEN-MOVE'), err);
  assert.ok(debugLog().includes('install_no_minimize_hook OK: subclassed + 100ms timer set'));
  // The parked widget counts as visible: the start-up safety net stays quiet.
  await ctx.channel.advanceClock(6000);
  assert.equal(ctx.program.stderr().includes('[startup-safety-net]'), false);
});

test('resident mode keeps the widget over the shown desktop and gives it back to the application', async () => {
  await openPage(ctx.channel, 'helper');
  assert.equal(await invoke('set_desktop_widget_display_mode', { view: 'desktop-day', mode: 'resident' }), 'resident');
  await invoke('open_desktop_day_view');
  const editor = (await ctx.channel.foregroundApp([100, 100, 700, 500], { class: 'Notepad' })).handle;
  await ctx.channel.advanceClock(300);
  let w = await day();
  assert.equal(w.rect.left, 1444, 'back at its place');
  assert.equal(w.topmost, false);

  // Over the shown desktop: topmost and above the shell's lifted desktop window.
  const overDesktop = async () => {
    const top = await ctx.channel.desktop();
    const at = (x) => top.indexOf(x);
    const d = top.find((x) => x.label === 'desktop-day');
    return d.topmost && at(d) < at(top.find((x) => x.class === 'Progman')) ? d : null;
  };
  await ctx.channel.showDesktop();
  await ctx.channel.advanceClock(300);
  w = await settle(overDesktop, 'raised over the shown desktop');
  assert.equal(w.visible, true, 'the hide was stripped');
  assert.equal(w.minimized, false);
  // The timer's tick or the watchdog, whichever looks first after Win+D,
  // raises it; only the tick's rescue writes its line, once an episode.
  const sink = debugLog().split('\n').filter((l) => l.includes('desk sink rescue'));
  assert.ok(sink.length <= 1, sink.join('\n'));
  for (const l of sink) assert.match(l, /action=force-raise anchor=none action_ok=true still_below=false/);
  await ctx.channel.advanceClock(1000);
  assert.ok(await overDesktop(), 'it stays there while the desktop is shown');
  assert.equal(count(debugLog(), 'desk sink rescue'), sink.length);

  await ctx.channel.showDesktop();
  await ctx.channel.advanceClock(300);
  w = await settle(async () => {
    const d = await day();
    return !d.topmost && debugLog().includes('[display-desktop-end]') ? d : null;
  }, 'episode ended');
  assert.equal(w.topmost, false, 'the restored application ends the episode');
  assert.ok(debugLog().includes('[display-desktop-end] view=desktop-day had_show_desktop=true'));
  await ctx.channel.closeApp(editor);
});

test('an application in front, a file dialog and a desktop click', async () => {
  const browser = (await ctx.channel.foregroundApp([0, 0, 1920, 1040], { maximized: true, class: 'Chrome_WidgetWin_1' })).handle;
  await ctx.channel.advanceClock(200);
  let top = await ctx.channel.desktop();
  const order = top.map((x) => x.handle);
  const w = top.find((x) => x.label === 'desktop-day');
  const progman = top.find((x) => x.class === 'Progman');
  assert.equal(order.indexOf(w.handle), order.indexOf(progman.handle) - 1, 'just above the desktop');
  assert.ok(order.indexOf(browser) < order.indexOf(w.handle));
  await ctx.channel.closeApp(browser);

  const dialog = (await ctx.channel.shell('file-dialog', { rect: [1300, 200, 1800, 600], owner: 'helper' })).handle;
  await ctx.channel.advanceClock(200);
  // The timer or the watchdog, whichever looks first: one line per dialog.
  await settle(() => count(debugLog(), '[file-dialog-z] source=day-') > 0, 'dialog seen');
  assert.equal(count(debugLog(), '[file-dialog-z] source=day-'), 1);
  await ctx.channel.closeApp(dialog);
  await ctx.channel.advanceClock(200);
  await settle(() => count(debugLog(), 'dialog ended previous=0x') > 0, 'dialog end seen');
  assert.equal(count(debugLog(), 'dialog ended previous=0x'), 1);

  const before = count(debugLog(), 'desk sink rescue');
  await ctx.channel.click(300, 1000);
  await ctx.channel.advanceClock(300);
  top = await ctx.channel.desktop();
  assert.equal(top[top.length - 1].class, 'Progman', 'a click leaves the desktop at the bottom');
  assert.equal(count(debugLog(), 'desk sink rescue'), before);
});

test('page commands, the file-dialog lock, a click on the exposed widget and Win+D while promoted', async () => {
  assert.equal(await invoke('set_desktop_widget_display_mode', { view: 'desktop-day', mode: 'normal' }), 'normal');
  await invoke('open_desktop_day_view');
  assert.equal(await invoke('set_desktop_day_position', { x: 1444, y: -50 }), null);
  assert.deepEqual(await invoke('get_desktop_day_position'), [1444, 20], 'y kept inside the work area');
  assert.equal(await invoke('set_desktop_day_size', { width: 100, height: 100 }), null);
  let w = await day();
  assert.deepEqual([w.rect.right - w.rect.left, w.rect.bottom - w.rect.top], [320, 400]);
  await invoke('set_desktop_day_size', { width: 468, height: 1000 });

  const dialog = (await ctx.channel.shell('file-dialog', { rect: [200, 200, 800, 600], owner: 'helper' })).handle;
  assert.equal(await invoke('set_native_file_dialog_active', { active: true }), null);
  let top = await ctx.channel.desktop();
  const progman = top.find((x) => x.class === 'Progman');
  const at = (list, h) => list.map((x) => x.handle).indexOf(h);
  w = await day();
  assert.equal(at(top, w.handle), at(top, progman.handle) - 1, 'locked just above the desktop');
  assert.equal(await invoke('set_native_file_dialog_active', { active: false }), null);
  assert.ok(debugLog().includes('native file dialog -> widgets locked below applications'));
  assert.ok(debugLog().includes('native file dialog -> widget z-order lock released'));
  await ctx.channel.closeApp(dialog);

  const editor = (await ctx.channel.foregroundApp([1000, 100, 1600, 900], { class: 'Notepad' })).handle;
  await ctx.channel.click(1800, 500);
  await until(async () => (await invoke('get_widget_promote_state', { view: 'desktop-day' }))[0] === true, {
    what: 'promoted by a click on its exposed part',
  });
  assert.ok(debugLog().includes('[widget-click] exposed desktop-day hit while foreground app is above'));

  await ctx.channel.click(1100, 500);  // the editor takes the foreground back; the widget yields
  await ctx.channel.showDesktop();
  await ctx.channel.showDesktop();
  await until(async () => debugLog().includes('application restore transaction -> reapply elevated z-order'), {
    what: 'restore transaction',
  });
  top = await ctx.channel.desktop();
  w = top.find((x) => x.label === 'desktop-day');
  assert.ok(at(top, w.handle) < at(top, editor), 'promoted again in front of the restored editor');
  await ctx.channel.click(300, 1000);
  await ctx.channel.closeApp(editor);
});
