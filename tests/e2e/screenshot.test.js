'use strict';
// The native screenshot on a real display: the overlay shown over the screen,
// a second start while it is shown and a real Esc both answering null; what
// the screen shows while choosing and after a pointer drag, and Enter
// answering the selection's pixels, with the day widget put away meanwhile.
const assert = require('node:assert/strict');
const { execFile } = require('node:child_process');
const { test } = require('node:test');
const { useProgram, openPage, until, PAGE } = require('./fixture.js');
const { rootPixels, pixelAt, decodePng } = require('./screen.js');
const { startFakeService } = require('../fake-service/server.js');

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
  await run('xdotool', ['key', 'Escape']);
  assert.deepEqual(await answer('shot-bg'), { value: null });
  assert.equal((await overlay()).visible, false);
});

// One colour over a whole window in a corner of its own (the login window sits
// in the middle), away from the pointer so the overlay highlights no window.
const COLOUR = [40, 160, 220];
const AREA = { x: 60, y: 300, width: 560, height: 400 };
const CHOOSING_DIM = 82;
const OUTSIDE_DIM = 138;
const dimmed = (c, opacity) => c.map((v) => Math.round((v * (255 - opacity)) / 255));
const near = (px, want, slack = 3) => px.every((v, i) => Math.abs(v - want[i]) <= slack);
const screenAt = async (x, y) => pixelAt(await rootPixels([x, y, x + 1, y + 1]), 0, 0);
const dayVisible = async () => (await ctx.channel.windows()).find((w) => w.label === 'desktop-day')?.visible;

test('the screen while choosing and after a drag, and Enter answering the selection in its colour', async () => {
  await openPage(ctx.channel, 'shot-colour', PAGE, AREA);
  await ctx.channel.eval('shot-colour', `
    document.body.innerHTML = '';
    document.documentElement.style.background = document.body.style.background = 'rgb(${COLOUR.join(',')})';
    return null;`);
  const inside = [AREA.x + 200, AREA.y + 150];
  const outside = [AREA.x + 480, AREA.y + 20];  // clear of the toolbar below and the size label
  // The page's paint reaches the screen after the page says it is done.
  await until(async () => near(await screenAt(...inside), COLOUR, 0), { what: 'colour on screen', timeoutMs: 20000 });
  await run('xdotool', ['mousemove', 1910, 1070]);
  const dayWasVisible = await dayVisible();

  await startCapture('shot-colour');
  if (dayWasVisible) assert.equal(await dayVisible(), false, 'day widget put away during the capture');
  const choosing = dimmed(COLOUR, CHOOSING_DIM);
  await until(async () => near(await screenAt(...inside), choosing), { what: 'choosing dim on screen' });

  const sel = { left: AREA.x + 100, top: AREA.y + 60, right: AREA.x + 340, bottom: AREA.y + 220 };
  await run('xdotool', ['mousemove', sel.left, sel.top]);
  await run('xdotool', ['mousedown', '1']);
  await run('xdotool', ['mousemove', sel.left + 20, sel.top + 20]);
  await run('xdotool', ['mousemove', sel.right, sel.bottom]);
  await run('xdotool', ['mouseup', '1']);
  const state = await until(async () => {
    const st = await overlay();
    return st.hasSelection && st.buttons.length ? st : null;
  }, { what: 'selection toolbar' });
  assert.deepEqual(state.selection, [sel.left, sel.top, sel.right, sel.bottom]);
  await until(async () => near(await screenAt(...inside), COLOUR, 0) && near(await screenAt(...outside), dimmed(COLOUR, OUTSIDE_DIM)),
    { what: 'selection undimmed, the rest dimmed' });
  // The toolbar's panel is painted over the dimmed page.
  const [l, t, r, b] = state.buttons[0].rect;
  const panel = await rootPixels([l, t, r, b]);
  const painted = [...Array(panel.width * panel.height).keys()]
    .some((i) => !near(pixelAt(panel, i % panel.width, Math.floor(i / panel.width)), dimmed(COLOUR, OUTSIDE_DIM), 8));
  assert.ok(painted, 'toolbar painted');

  await run('xdotool', ['key', 'Return']);
  const answered = await answer('shot-colour');
  assert.match(answered.value, /^data:image\/png;base64,/);
  const png = decodePng(Buffer.from(answered.value.slice(answered.value.indexOf(',') + 1), 'base64'));
  assert.deepEqual([png.width, png.height], [sel.right - sel.left, sel.bottom - sel.top]);
  let off = 0;
  for (let i = 0; i < png.rgba.length; i += 4) if (!near([png.rgba[i], png.rgba[i + 1], png.rgba[i + 2]], COLOUR, 0)) off += 1;
  assert.equal(off, 0, 'every pixel in the page colour');
  if (dayWasVisible) await until(dayVisible, { what: 'day widget back after the capture' });
});

test('Ctrl+Shift+S is ignored signed out and starts a capture signed in', async () => {
  const service = await startFakeService({ host: '127.0.0.6' });
  try {
    await run('xdotool', ['key', 'ctrl+shift+s']);
    await until(() => ctx.program.stderr().includes('action=screenshot'), { what: 'signed-out line' });
    assert.equal((await overlay()).visible, false);

    service.state.tokens.set('tok-shot', service.state.users[0]);
    await openPage(ctx.channel, 'shot-helper');
    await ctx.channel.eval('shot-helper',
      `return await __HOST__.core.invoke('save_credentials', { token: 'tok-shot', serverUrl: ${JSON.stringify(service.url)} })`);
    await run('xdotool', ['key', 'ctrl+shift+s']);
    await until(async () => (await overlay()).visible, { what: 'overlay shown by the shortcut' });
    await run('xdotool', ['key', 'Escape']);
    await until(async () => !(await overlay()).visible, { what: 'overlay closed' });
  } finally {
    await service.close();
  }
});
