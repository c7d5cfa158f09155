'use strict';
const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');
const { test } = require('node:test');
const { useProgram, openPage, until } = require('./fixture.js');

const ctx = useProgram();

const listed = async (label) => (await ctx.channel.windows()).find((w) => w.label === label);

test('an event emitted in window A arrives in window B, and only listeners get it', async () => {
  await openPage(ctx.channel, 'win-a');
  await openPage(ctx.channel, 'win-b');
  await ctx.channel.eval('win-b', `
    window.got = [];
    await __HOST__.event.listen('ping', (e) => window.got.push(e.payload));
    return null;`);
  await ctx.channel.eval('win-a', "await __HOST__.event.emit('ping', { from: 'a', n: 1 }); return null;");
  const got = await until(async () => {
    const g = await ctx.channel.eval('win-b', 'return window.got');
    return g.length ? g : null;
  }, { what: 'event in win-b' });
  assert.deepEqual(got, [{ from: 'a', n: 1 }]);

  await ctx.channel.eval('win-a', "await __HOST__.event.emitTo('win-b', 'ping', 2); return null;");
  await until(async () => (await ctx.channel.eval('win-b', 'return window.got.length')) === 2, { what: 'emit_to' });
  assert.deepEqual(await ctx.channel.eval('win-b', 'return window.got'), [{ from: 'a', n: 1 }, 2]);
});

test('hide, show and close of the current window show in the windows list', async () => {
  await openPage(ctx.channel, 'win-c');
  assert.equal((await listed('win-c')).visible, true);
  await ctx.channel.eval('win-c', 'await __HOST__.window.getCurrentWindow().hide(); return null;');
  assert.equal((await listed('win-c')).visible, false);
  assert.equal(await ctx.channel.eval('win-c', 'return await __HOST__.window.getCurrentWindow().isVisible()'), false);
  await ctx.channel.eval('win-c', 'await __HOST__.window.getCurrentWindow().show(); return null;');
  assert.equal((await listed('win-c')).visible, true);
  // The page may be gone before the evaluation answers, so its error is no failure.
  await ctx.channel.eval('win-c', '__HOST__.window.getCurrentWindow().close(); return null;').catch(() => {});
  await until(async () => !(await listed('win-c')), { what: 'win-c closed' });
});

test('the window position from the bridge is the model rectangle', async () => {
  await ctx.channel.open('win-d', 'lib/licenses/DOMPurify-LICENSE.txt', { x: 40, y: 50, width: 320, height: 240 });
  await until(async () => {
    try { return await ctx.channel.eval('win-d', "return typeof __HOST__ === 'object'"); } catch (_) { return false; }
  }, { what: 'win-d bridge' });
  const pos = await ctx.channel.eval('win-d', 'const p = await __HOST__.window.getCurrentWindow().outerPosition(); return [p.x, p.y];');
  assert.deepEqual(pos, [40, 50]);
  const w = await listed('win-d');
  assert.deepEqual([w.x, w.y, w.width, w.height], [40, 50, 320, 240]);
});

test('a real move of the window goes into the model and reaches the page', async () => {
  await ctx.channel.eval('win-d', `
    window.moves = [];
    await __HOST__.window.getCurrentWindow().onMoved((e) => window.moves.push([e.payload.x, e.payload.y]));
    return null;`);
  // The test channel titles each window with its label.
  await new Promise((resolve, reject) => {
    execFile('xdotool', ['search', '--name', '^win-d$', 'windowmove', '%@', '300', '310'], { timeout: 10000 },
      (err) => (err ? reject(err) : resolve()));
  });
  const moves = await until(async () => {
    const m = await ctx.channel.eval('win-d', 'return window.moves');
    return m.length ? m : null;
  }, { what: 'moved event' });
  assert.deepEqual(moves[moves.length - 1], [300, 310]);
  const w = await listed('win-d');
  assert.deepEqual([w.x, w.y, w.width, w.height], [300, 310, 320, 240]);
});

test('a global shortcut registered natively fires on a real key press', async () => {
  await ctx.channel.value({ op: 'register_shortcut', modifiers: ['ctrl', 'alt'], key: 'K' });
  await new Promise((resolve, reject) => {
    execFile('xdotool', ['key', 'ctrl+alt+k'], { timeout: 10000 }, (err) => (err ? reject(err) : resolve()));
  });
  const presses = await until(async () => {
    const p = await ctx.channel.value({ op: 'shortcut_presses' });
    return p.some((e) => e.pressed) ? p : null;
  }, { what: 'shortcut press' });
  assert.deepEqual(presses[0], { key: 'K', modifiers: 5, pressed: true });  // ctrl | alt
  // NumLock on: the same combination still arrives.
  await new Promise((resolve, reject) => {
    execFile('xdotool', ['key', 'Num_Lock', 'ctrl+alt+k', 'Num_Lock'], { timeout: 10000 }, (err) => (err ? reject(err) : resolve()));
  });
  await until(async () => (await ctx.channel.value({ op: 'shortcut_presses' })).filter((e) => e.pressed).length >= 2,
    { what: 'shortcut press with NumLock' });
});
