'use strict';
// The native screenshot on a real display: the overlay shown over the screen,
// a second start while it is shown and a real Esc both answering null.
const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');
const { test } = require('node:test');
const { useProgram, openPage, until } = require('./fixture.js');
const { overlayReady, overlayClosed } = require('./screen.js');

const ctx = useProgram();

const run = (cmd, args) => new Promise((resolve, reject) => {
  execFile(cmd, args, { timeout: 15000 }, (err, stdout) => (err ? reject(err) : resolve(stdout)));
});
const overlay = () => ctx.channel.value({ op: 'screenshot_overlay' });

async function startCapture(label) {
  await ctx.channel.eval(label, `
    window.shot = __HOST__.core.invoke('start_screenshot_capture', { consumeResult: true })
      .then((v) => ({ value: v }), (e) => ({ error: String(e) }));
    return null;`);
  await until(async () => (await overlay()).visible, { what: 'overlay shown' });
}
const answer = (label) => until(async () => {
  const r = await ctx.channel.eval(label, 'return await Promise.race([window.shot, new Promise((r) => setTimeout(() => r(null), 200))])');
  return r;
}, { what: 'capture answer' });

test('Esc, and a second start while the overlay is shown, answer null', async () => {
  await openPage(ctx.channel, 'shot-bg');
  await startCapture('shot-bg');
  await openPage(ctx.channel, 'shot-second');
  const second = await ctx.channel.eval('shot-second', "return await __HOST__.core.invoke('start_screenshot_capture', { consumeResult: true })");
  assert.equal(second, null);
  assert.equal((await overlay()).visible, true);
  // Until the display maps the overlay and it takes the keyboard, keys reach the window below.
  await overlayReady(ctx.channel);
  await run('xdotool', ['key', 'Escape']);
  assert.deepEqual(await answer('shot-bg'), { value: null });
  await overlayClosed(ctx.channel);
});
