'use strict';
// The simulated desktop driven from outside the pages: the model's windows,
// the shell's scenarios through the low-level hooks, and the virtual clock.
const assert = require('node:assert/strict');
const { test } = require('node:test');
const { useProgram, openPage, until } = require('./fixture.js');

const ctx = useProgram({ env: { NORLET_TEST_CLOCK: 'virtual' } });
const SHELL_PID = 4242;

const find = (list, pred) => list.find(pred);
const byHandle = (list, h) => list.find((w) => w.handle === h);
const zIndex = (order, h) => order.indexOf(h);

test('desktop lists our windows with their labels beside the simulated shell windows', async () => {
  // The day widget's page asks for the login window at start; once it is up
  // it can no longer take the focus from the window opened next.
  await until(async () => (await ctx.channel.windows()).some((w) => w.label === 'login'), { what: 'login window' });
  await openPage(ctx.channel, 'main');
  // The real focus reaches the model once; wait for it so later scenarios start from a settled state.
  await until(() => ctx.channel.eval('main', 'return document.hasFocus()'), { what: 'focus in main' });
  const top = await ctx.channel.desktop();
  const main = find(top, (w) => w.label === 'main');
  assert.ok(main, 'our window is listed');
  assert.equal(main.ours, true);
  assert.equal(main.visible, true);
  assert.equal(main.minimized, false);
  const progman = find(top, (w) => w.class === 'Progman');
  const tray = find(top, (w) => w.class === 'Shell_TrayWnd');
  for (const w of [progman, tray]) {
    assert.equal(w.process, SHELL_PID);
    assert.equal(w.ours, false);
    assert.equal('label' in w, false);
  }
  assert.equal(progman.title, 'Program Manager');
  assert.equal(tray.topmost, true);
  // Top first: the taskbar's topmost band, our window, the desktop at the bottom.
  const order = top.map((w) => w.handle);
  assert.ok(zIndex(order, tray.handle) < zIndex(order, main.handle));
  assert.equal(order[order.length - 1], progman.handle);
  assert.deepEqual(Object.keys(main.rect), ['left', 'top', 'right', 'bottom']);
  assert.ok(Array.isArray(main.props));
});

test('show-desktop played twice leaves the model as it was', async () => {
  // As in the desktop-model tests: the desktop at the bottom, applications above our window.
  const editor = (await ctx.channel.foregroundApp([100, 100, 700, 500], { class: 'Notepad' })).handle;
  const browser = (await ctx.channel.foregroundApp([0, 0, 1920, 1040],
    { maximized: true, title: 'News - Browser', class: 'Chrome_WidgetWin_1' })).handle;
  const main = find(await ctx.channel.desktop(), (w) => w.label === 'main').handle;
  const progman = find(await ctx.channel.desktop(), (w) => w.class === 'Progman').handle;

  const first = await ctx.channel.showDesktop();
  assert.equal(first.before[first.before.length - 1], progman);
  assert.equal(first.passed, true);
  assert.equal(first.shown, true);
  assert.equal(first.foreground[1], progman);
  const shown = await ctx.channel.desktop();
  for (const h of [editor, browser, main]) assert.equal(byHandle(shown, h).minimized, true, `window ${h} minimized`);
  const order = shown.map((w) => w.handle);
  for (const h of [editor, browser, main]) assert.ok(zIndex(order, progman) < zIndex(order, h), 'desktop host above');

  // The second press as a key chord: Win+D through the hooks again.
  const second = await ctx.channel.key('D', ['win']);
  assert.equal(second.passed, true);
  assert.equal(second.shown, false);
  assert.deepEqual(second.after, first.before, 'the z-order is back');
  // The window that had the foreground gets it back (the browser, unless the
  // real focus of our window reached the model in between).
  assert.deepEqual(second.foreground, [progman, first.foreground[0]]);
  const back = await ctx.channel.desktop();
  assert.equal(byHandle(back, editor).minimized, false);
  assert.equal(byHandle(back, main).minimized, false);
  assert.deepEqual([byHandle(back, browser).minimized, byHandle(back, browser).maximized], [false, true]);
  await ctx.channel.closeApp(browser);
  await ctx.channel.closeApp(editor);
});

test('a foreign window takes the foreground and a click on the desktop activates the shell', async () => {
  const opened = await ctx.channel.foregroundApp([100, 100, 500, 400], { title: 'notes.txt - Editor' });
  assert.equal(opened.created.length, 1);
  const editor = opened.created[0];
  assert.equal(editor.handle, opened.handle);
  assert.deepEqual([editor.class, editor.title, editor.ours, editor.foreground], ['Notepad', 'notes.txt - Editor', false, true]);
  assert.equal(opened.foreground[1], editor.handle);
  const main = find(await ctx.channel.desktop(), (w) => w.label === 'main');
  assert.ok(zIndex(opened.after, editor.handle) < zIndex(opened.after, main.handle), 'the new window is above ours');

  // An empty spot of the desktop (the day widget stands at the right edge): the
  // click reaches the icon view, and its root takes the foreground.
  const clicked = await ctx.channel.click(200, 950);
  assert.equal(clicked.passed, true);
  const progman = find(await ctx.channel.desktop(), (w) => w.class === 'Progman');
  assert.notEqual(clicked.target, 0);
  // (The real focus of our window may have reached the model since: the click
  // is compared with what the model held just before it.)
  assert.equal(clicked.foreground[1], progman.handle);
  const changed = Object.fromEntries(clicked.changed.map((c) => [c.handle, c.fields]));
  assert.ok(changed[progman.handle].includes('foreground'));
  assert.ok(changed[clicked.foreground[0]].includes('foreground'));

  const closed = await ctx.channel.closeApp();
  assert.deepEqual(closed.destroyed, [editor.handle]);
  await assert.rejects(ctx.channel.closeApp(), /no application window is open/);
  await assert.rejects(ctx.channel.closeApp(main.handle), /closes through its page/);
});

test('the shell opens input-method windows, the tray overflow and file dialogs', async () => {
  const main = find(await ctx.channel.desktop(), (w) => w.label === 'main').handle;
  const ime = await ctx.channel.shell('ime', { rect: [800, 600, 1120, 700] });
  assert.deepEqual([ime.created[0].class, ime.created[0].topmost, ime.created[0].foreground],
    ['Microsoft.IME.UIManager.CandidateWindow.Host', true, false]);
  assert.equal(ime.foreground[0], ime.foreground[1], 'an input-method window does not take the foreground');

  const flyout = await ctx.channel.shell('tray-overflow');
  assert.equal(flyout.created[0].class, 'TopLevelWindowForOverflowXamlIsland');
  assert.equal(flyout.foreground[1], flyout.handle);

  const dialog = await ctx.channel.shell('file-dialog', { owner: 'main', title: 'Open' });
  assert.deepEqual([dialog.created[0].class, dialog.created[0].owner, dialog.created[0].title, dialog.created[0].ours],
    ['#32770', main, 'Open', true]);
  await ctx.channel.closeApp(dialog.handle);
  await ctx.channel.closeApp(flyout.handle);
  await ctx.channel.closeApp(ime.handle);
  await assert.rejects(ctx.channel.shell('file-dialog', { owner: 'nobody' }), /no such owner window/);
  await assert.rejects(ctx.channel.shell('wave'), /unknown shell action wave/);
});

test('clock advances timers deterministically, stopping at each deadline', async () => {
  const start = await ctx.channel.advanceClock(0);
  assert.deepEqual(start.fired, []);
  await ctx.channel.timer(7, 100);
  const a = await ctx.channel.advanceClock(250);
  assert.equal(a.now_ms, start.now_ms + 250);
  assert.equal(a.unix_ms - start.unix_ms, 250);
  assert.deepEqual(a.fired, [{ id: 7, at_ms: start.now_ms + 100 }, { id: 7, at_ms: start.now_ms + 200 }]);
  const b = await ctx.channel.advanceClock(50);
  assert.deepEqual(b.fired, [{ id: 7, at_ms: start.now_ms + 300 }]);

  await ctx.channel.timer(8, 30);
  const c = await ctx.channel.advanceClock(100);
  assert.deepEqual(c.fired.map((f) => [f.id, f.at_ms - start.now_ms]), [[8, 330], [8, 360], [8, 390], [7, 400]]);

  await ctx.channel.timer(7, 0);
  await ctx.channel.timer(8, 0);
  assert.deepEqual((await ctx.channel.advanceClock(1000)).fired, []);
  await assert.rejects(ctx.channel.timer(0, 10), /positive integer/);
});
