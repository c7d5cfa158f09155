'use strict';
// The native screenshot on a real display: the overlay over a page of one
// colour, the dimming on the root window, a real pointer drag, Enter answering
// the selection as a PNG, Esc and a second start answering null.
const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { test, after } = require('node:test');
const { useProgram, openPage, until } = require('./fixture.js');

const ctx = useProgram();
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'norlet-shot-e2e-'));
after(() => fs.rmSync(tmp, { recursive: true, force: true }));

const run = (cmd, args) => new Promise((resolve, reject) => {
  execFile(cmd, args, { timeout: 15000 }, (err, stdout) => (err ? reject(err) : resolve(stdout)));
});
const overlay = () => ctx.channel.value({ op: 'screenshot_overlay' });

// The colour of one pixel of a PNG file, as [r, g, b].
async function pixel(file, x, y) {
  const out = await run('convert', [file, '-format', `%[fx:int(255*p{${x},${y}}.r)],%[fx:int(255*p{${x},${y}}.g)],%[fx:int(255*p{${x},${y}}.b)]`, 'info:-']);
  return out.trim().split(',').map(Number);
}
async function rootPixel(x, y) {
  const file = path.join(tmp, `root-${Date.now()}.png`);
  await run('import', ['-window', 'root', file]);
  return pixel(file, x, y);
}
const near = (got, want) => got.every((v, i) => Math.abs(v - want[i]) <= 2);
const RED = [200, 30, 60];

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

test('a drag selects, Enter answers the selection as a PNG of its size and colour', async () => {
  await ctx.channel.open('shot-bg', 'lib/licenses/DOMPurify-LICENSE.txt', { x: 0, y: 0, width: 1920, height: 1080 });
  await until(async () => {
    try { return await ctx.channel.eval('shot-bg', "return document.readyState === 'complete' && typeof __HOST__ === 'object'"); } catch (_) { return false; }
  }, { what: 'background page' });
  await ctx.channel.eval('shot-bg', `
    document.body.textContent = '';
    document.documentElement.style.background = 'rgb(${RED.join(',')})';
    document.body.style.background = 'rgb(${RED.join(',')})';
    return null;`);
  await new Promise((r) => setTimeout(r, 300));
  await run('xdotool', ['mousemove', '960', '600']);
  await startCapture('shot-bg');
  // Before anything is chosen the whole screen is dimmed at 82 of 255.
  const dim = RED.map((v) => Math.floor(v * (255 - 82) / 255));
  await until(async () => near(await rootPixel(960, 600), dim), { what: 'dimmed overlay on screen' });

  await run('xdotool', ['mousemove', '300', '300', 'mousedown', '1', 'mousemove', '400', '350', 'mousemove', '500', '400', 'mouseup', '1']);
  await until(async () => (await overlay()).hasSelection, { what: 'selection' });
  const state = await overlay();
  assert.deepEqual(state.selection, [300, 300, 500, 400]);
  await until(async () => near(await rootPixel(400, 350), RED), { what: 'selection undimmed' });
  // The toolbar panel below the selection (its fill between the two rows).
  assert.deepEqual(await rootPixel(320, 471), [20, 22, 30]);

  await run('xdotool', ['key', 'Return']);
  const got = await answer('shot-bg');
  assert.ok(got.value && got.value.startsWith('data:image/png;base64,'), JSON.stringify(got).slice(0, 200));
  const file = path.join(tmp, 'selection.png');
  fs.writeFileSync(file, Buffer.from(got.value.slice('data:image/png;base64,'.length), 'base64'));
  assert.equal((await run('identify', ['-format', '%w %h', file])).trim(), '200 100');
  assert.ok(near(await pixel(file, 100, 50), RED));
  assert.equal((await overlay()).visible, false);
});

test('Esc, and a second start while the overlay is shown, answer null', async () => {
  await startCapture('shot-bg');
  await openPage(ctx.channel, 'shot-second');
  const second = await ctx.channel.eval('shot-second', "return await __HOST__.core.invoke('start_screenshot_capture', { consumeResult: true })");
  assert.equal(second, null);
  assert.equal((await overlay()).visible, true);
  await run('xdotool', ['key', 'Escape']);
  assert.deepEqual(await answer('shot-bg'), { value: null });
  assert.equal((await overlay()).visible, false);
});
