'use strict';
// The native screenshot on the real X screen: Ctrl+Shift+S ignored signed out
// and starting a capture signed in; the choosing dim, the drag's undimmed
// selection with its toolbar, and Enter answering a PNG of the selection in
// the page's colour, with the day widget put away meanwhile and back after;
// a shortcut capture of the day widget's place holding the desktop, and
// another program's window highlighted and picked.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFile, spawn } = require('node:child_process');
const { after, afterEach, test } = require('node:test');
const { useProgram, channelCalls, openPage, until, PAGE } = require('./fixture.js');
const { rootPixels, pixelAt, decodePng, overlayState, overlayReady, overlayClosed } = require('./screen.js');
const { startFakeService } = require('../../dev/local-service/server.js');

const ctx = useProgram();

const run = (cmd, args) => new Promise((resolve, reject) => {
  execFile(cmd, args.map(String), { timeout: 15000 }, (err, stdout) => (err ? reject(err) : resolve(stdout)));
});
const { invoke } = channelCalls(ctx);
const win = async (label) => (await ctx.channel.windows()).find((w) => w.label === label);

// A wait that failed says where the overlay and the day widget stood and what the capture printed.
async function explained(wait) {
  try {
    return await wait;
  } catch (e) {
    const lines = ctx.program.stderr().split('\n').filter((l) => /^\[(screenshot|desktop-day|shortcuts)/.test(l)).slice(-12);
    const state = await overlayState(ctx.channel).catch((err) => String(err));
    const day = await win('desktop-day').catch((err) => String(err));
    e.message += `\noverlay: ${JSON.stringify(state)}\nday: ${JSON.stringify(day)}\n${lines.join('\n')}`;
    throw e;
  }
}

// A test that failed with the overlay up must not leave its grab to the next one.
afterEach(async () => {
  try {
    const s = await overlayState(ctx.channel);
    if (s.grabbed || s.visible) await run('xdotool', ['key', 'Escape']);
    await overlayClosed(ctx.channel);
  } catch (_) { /* program gone */ }
});

let service = null;
after(async () => { if (service) await service.close(); });

// Signed out, the day page hands over to the login window and parks the
// widget off screen, hidden as far as the capture is concerned. Signing in
// the way the login page does brings it back on screen, signed in.
const PARKED = '[desktop-day] close via OFFSCREEN-MOVE';
const onScreen = (w) => !!w && w.visible && w.x >= 0 && w.x < 1920 && w.y >= 0 && w.y < 1080;
// Also waits for the widget to be back after an earlier capture.
async function signIn() {
  if (!service) {
    await until(() => ctx.program.stderr().includes(PARKED), { what: 'day page hand-over', timeoutMs: 15000 });
    service = await startFakeService({ host: '127.0.0.6' });
    const user = service.state.users[0];
    service.state.tokens.set('tok-shot', user);
    await openPage(ctx.channel, 'shot-helper');
    await invoke('shot-helper', 'save_credentials', { token: 'tok-shot', serverUrl: service.url });
    await invoke('shot-helper', 'save_user_info', { userInfo: JSON.stringify({ user_id: user.user_id, username: user.username }) });
    await invoke('shot-helper', 'on_login_success');
  }
  await explained(until(async () => {
    try {
      return onScreen(await win('desktop-day')) &&
        (await ctx.channel.eval('desktop-day', "return typeof DesktopDay === 'object' && !!API.token"));
    } catch (_) {
      return false;
    }
  }, { what: 'day widget on screen, signed in', timeoutMs: 15000 }));
}

test('Ctrl+Shift+S is ignored signed out and starts a capture signed in', async () => {
  // The shortcut is taken at start; until it is, a press reaches no one, so it goes again.
  const IGNORED = '[shortcuts] 未登录,忽略 action=screenshot';
  await explained(until(async () => {
    if (ctx.program.stderr().includes(IGNORED)) return true;
    await run('xdotool', ['key', 'ctrl+shift+s']);
    return false;
  }, { what: 'signed-out line', everyMs: 300 }));
  assert.equal((await overlayState(ctx.channel)).visible, false);

  await signIn();
  await run('xdotool', ['key', 'ctrl+shift+s']);
  await explained(overlayReady(ctx.channel, 'overlay shown by the shortcut'));
  await run('xdotool', ['key', 'Escape']);
  await explained(overlayClosed(ctx.channel));

  // Still held, the shortcut keeps the keyboard: the overlay takes it once the keys are let go.
  await run('xdotool', ['keydown', 'ctrl+shift+s']);
  try {
    await explained(until(async () => (await overlayState(ctx.channel)).visible, { what: 'overlay shown, keys held' }));
    await new Promise((r) => setTimeout(r, 300));
  } finally {
    await run('xdotool', ['keyup', 'ctrl+shift+s']);
  }
  await explained(overlayReady(ctx.channel, 'overlay holding the input after the keys were let go'));
  await run('xdotool', ['key', 'Escape']);
  await explained(overlayClosed(ctx.channel));
});

// One colour over a whole window in a corner of its own (the login window sits
// in the middle, the day widget on the right), away from the pointer so the
// overlay highlights no window.
const COLOUR = [40, 160, 220];
const AREA = { x: 60, y: 300, width: 560, height: 400 };
const CHOOSING_DIM = 82;
const OUTSIDE_DIM = 138;
const PARK = [5, 1075];
const dimmed = (c, opacity) => c.map((v) => Math.round((v * (255 - opacity)) / 255));
const near = (px, want, slack = 3) => px.every((v, i) => Math.abs(v - want[i]) <= slack);
const screenAt = async (x, y) => pixelAt(await rootPixels([x, y, x + 1, y + 1]), 0, 0);

test('the screen while choosing and after a drag, and Enter answering the selection in its colour', async () => {
  await signIn();
  await openPage(ctx.channel, 'shot-colour', PAGE, AREA);
  await ctx.channel.eval('shot-colour', `
    document.body.innerHTML = '';
    document.documentElement.style.background = document.body.style.background = 'rgb(${COLOUR.join(',')})';
    return null;`);
  const inside = [AREA.x + 200, AREA.y + 150];
  const outside = [AREA.x + 480, AREA.y + 20];  // clear of the toolbar below and the size label
  // The page's paint reaches the screen after the page says it is done.
  await until(async () => near(await screenAt(...inside), COLOUR, 0), { what: 'colour on screen', timeoutMs: 20000 });
  await run('xdotool', ['mousemove', ...PARK]);

  await ctx.channel.eval('shot-colour', `
    window.shot = __HOST__.core.invoke('start_screenshot_capture', { consumeResult: true })
      .then((v) => ({ value: v }), (e) => ({ error: String(e) }));
    return null;`);
  await explained(overlayReady(ctx.channel));
  assert.equal((await win('desktop-day')).visible, false, 'day widget put away during the capture');
  const choosing = dimmed(COLOUR, CHOOSING_DIM);
  await explained(until(async () => near(await screenAt(...inside), choosing), { what: 'choosing dim on screen' }));

  const sel = { left: AREA.x + 100, top: AREA.y + 60, right: AREA.x + 340, bottom: AREA.y + 220 };
  await run('xdotool', ['mousemove', sel.left, sel.top]);
  await run('xdotool', ['mousedown', 1]);
  await run('xdotool', ['mousemove', sel.left + 20, sel.top + 20]);
  await run('xdotool', ['mousemove', sel.right, sel.bottom]);
  await run('xdotool', ['mouseup', 1]);
  // The toolbar's buttons are published once the drag has ended.
  const state = await explained(until(async () => {
    const s = await overlayState(ctx.channel);
    return s.hasSelection && s.buttons.length ? s : null;
  }, { what: 'selection toolbar' }));
  assert.deepEqual(state.selection, [sel.left, sel.top, sel.right, sel.bottom]);
  // The drag's own frames show the selection undimmed too, without the
  // toolbar: all three only on the frame after the release.
  const [l, t, r, b] = state.buttons[0].rect;
  const toolbarPainted = async () => {
    const panel = await rootPixels([l, t, r, b]);
    for (let i = 0; i < panel.width * panel.height; i += 1) {
      if (!near(pixelAt(panel, i % panel.width, Math.floor(i / panel.width)), dimmed(COLOUR, OUTSIDE_DIM), 8)) return true;
    }
    return false;
  };
  await explained(until(async () => near(await screenAt(...inside), COLOUR, 0) &&
      near(await screenAt(...outside), dimmed(COLOUR, OUTSIDE_DIM)) && (await toolbarPainted()),
  { what: 'selection undimmed, the rest dimmed, the toolbar painted' }));

  await run('xdotool', ['key', 'Return']);
  const answered = await explained(until(
    () => ctx.channel.eval('shot-colour', 'return await Promise.race([window.shot, new Promise((r) => setTimeout(() => r(null), 200))])'),
    { what: 'capture answer' }));
  assert.match(answered.value, /^data:image\/png;base64,/);
  const png = decodePng(Buffer.from(answered.value.slice(answered.value.indexOf(',') + 1), 'base64'));
  assert.deepEqual([png.width, png.height], [sel.right - sel.left, sel.bottom - sel.top]);
  let off = 0;
  for (let i = 0; i < png.rgba.length; i += 4) if (!near([png.rgba[i], png.rgba[i + 1], png.rgba[i + 2]], COLOUR, 0)) off += 1;
  assert.equal(off, 0, 'every pixel in the page colour');
  await explained(until(async () => onScreen(await win('desktop-day')), { what: 'day widget back after the capture' }));
});

// The desktop in one colour of its own, so that what a capture holds tells
// the desktop from any window; back to black (Xvfb's own) afterwards.
const DESKTOP = [0, 128, 96];
async function paintDesktop(rgb) {
  const file = path.join(ctx.program.home, `root-${rgb.join('-')}.png`);
  await run('convert', ['-size', '8x8', `xc:rgb(${rgb.join(',')})`, file]);
  // display sets the root's background and ends; its status says nothing useful.
  await run('display', ['-window', 'root', file]).catch(() => {});
}

// Quick save writes into the folder the settings file names.
function quickSaveInto(dir) {
  const data = path.join(ctx.program.home, 'xdg_data_home');
  const ids = fs.readdirSync(data).filter((n) => fs.statSync(path.join(data, n)).isDirectory());
  const id = ids.find((n) => fs.existsSync(path.join(data, n, 'webview'))) || ids[0] || 'app.norlet.desktop';
  fs.mkdirSync(path.join(data, id), { recursive: true });
  fs.writeFileSync(path.join(data, id, 'screenshot-save-settings.json'), JSON.stringify({ default_dir: dir }));
}
const BUTTON_SAVE = 6;

async function dragSelect(sel) {
  await run('xdotool', ['mousemove', sel.left, sel.top]);
  await run('xdotool', ['mousedown', 1]);
  await run('xdotool', ['mousemove', sel.left + 20, sel.top + 20]);
  await run('xdotool', ['mousemove', sel.right, sel.bottom]);
  await run('xdotool', ['mouseup', 1]);
  return explained(until(async () => {
    const s = await overlayState(ctx.channel);
    return s.hasSelection && s.buttons.length ? s : null;
  }, { what: 'selection toolbar' }));
}

test('a capture by Ctrl+Shift+S holds the desktop where the day widget stood, not the widget', async () => {
  await signIn();
  await paintDesktop(DESKTOP);
  try {
    const day = await win('desktop-day');
    // Inside the widget and the screen, clear of its rounded corners.
    const sel = {
      left: Math.max(day.x, 0) + 12, top: Math.max(day.y, 0) + 12,
      right: Math.min(day.x + day.width, 1920) - 12, bottom: Math.min(day.y + day.height, 1080) - 12,
    };
    assert.ok(sel.right - sel.left > 40 && sel.bottom - sel.top > 40, `day widget on screen: ${JSON.stringify(day)}`);
    const isDesktop = (px) => near(px, DESKTOP, 0);
    const widgetShown = async () => {
      const shot = await rootPixels([sel.left, sel.top, sel.right, sel.bottom]);
      let other = 0;
      for (let i = 0; i < shot.width * shot.height; i += 1) {
        if (!isDesktop(pixelAt(shot, i % shot.width, Math.floor(i / shot.width)))) other += 1;
      }
      return other > (shot.width * shot.height) / 4;
    };
    await explained(until(widgetShown, { what: 'day widget painted on screen', timeoutMs: 20000 }));
    const dir = fs.mkdtempSync(path.join(ctx.program.home, 'quick-'));
    quickSaveInto(dir);

    await run('xdotool', ['mousemove', ...PARK]);
    await run('xdotool', ['key', 'ctrl+shift+s']);
    await explained(overlayReady(ctx.channel, 'overlay shown by the shortcut'));
    const state = await dragSelect(sel);
    assert.deepEqual(state.selection, [sel.left, sel.top, sel.right, sel.bottom]);
    const save = state.buttons.find((b) => b.id === BUTTON_SAVE);
    assert.ok(save, `quick save offered: ${JSON.stringify(state.buttons)}`);
    const [l, t, r, b] = save.rect;
    await run('xdotool', ['mousemove', Math.round((l + r) / 2), Math.round((t + b) / 2)]);
    await run('xdotool', ['click', 1]);
    const file = await explained(until(() => fs.readdirSync(dir).find((n) => /^quon-screenshot-\d+\.png$/.test(n)),
      { what: 'quick-saved PNG' }));
    const png = decodePng(fs.readFileSync(path.join(dir, file)));
    assert.deepEqual([png.width, png.height], [sel.right - sel.left, sel.bottom - sel.top]);
    let widget = 0;
    for (let i = 0; i < png.rgba.length; i += 4) if (!isDesktop([png.rgba[i], png.rgba[i + 1], png.rgba[i + 2]])) widget += 1;
    assert.equal(widget, 0, `${widget} of ${png.width * png.height} pixels are not the desktop's`);
    await explained(until(async () => onScreen(await win('desktop-day')), { what: 'day widget back after the capture' }));
  } finally {
    await paintDesktop([0, 0, 0]);
  }
});

// Another X client's plain window, borderless so that its rectangle is exact.
const PROBE = { name: 'norlet-probe', x: 80, y: 760, width: 360, height: 220 };
test("another program's window under the pointer is highlighted, and a click selects exactly its rectangle", async () => {
  await signIn();
  await paintDesktop(DESKTOP);
  const probe = spawn('xmessage', ['-bw', '0', '-name', PROBE.name, '-geometry',
    `${PROBE.width}x${PROBE.height}+${PROBE.x}+${PROBE.y}`, 'another program'], { stdio: 'ignore' });
  try {
    const rect = [PROBE.x, PROBE.y, PROBE.x + PROBE.width, PROBE.y + PROBE.height];
    // Its own background, a little inside its top-left corner, once it is on screen.
    const inside = [PROBE.x + 10, PROBE.y + 10];
    const outside = [PROBE.x + PROBE.width + 30, PROBE.y + 30];
    const own = await explained(until(async () => {
      const px = await screenAt(...inside);
      return near(px, DESKTOP, 0) ? null : px;
    }, { what: 'the other program on screen' }));

    await run('xdotool', ['mousemove', ...PARK]);
    await run('xdotool', ['key', 'ctrl+shift+s']);
    await explained(overlayReady(ctx.channel, 'overlay shown by the shortcut'));
    await explained(until(async () => (await overlayState(ctx.channel)).windowRects > 0, { what: 'window rectangles' }));
    await run('xdotool', ['mousemove', PROBE.x + PROBE.width / 2, PROBE.y + PROBE.height / 2]);
    // Highlighted: undimmed inside, the desktop around it dimmed.
    await explained(until(async () => near(await screenAt(...inside), own) &&
        near(await screenAt(...outside), dimmed(DESKTOP, OUTSIDE_DIM)),
    { what: 'the other program highlighted' }));
    await run('xdotool', ['click', 1]);
    const state = await explained(until(async () => {
      const s = await overlayState(ctx.channel);
      return s.hasSelection ? s : null;
    }, { what: 'the window selected' }));
    assert.deepEqual(state.selection, rect);
  } finally {
    probe.kill();
    await paintDesktop([0, 0, 0]);
  }
});
