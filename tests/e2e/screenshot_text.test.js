'use strict';
// Screenshot output on a real display: known text selected in the real
// overlay is recognised into the result window and copied, sent to a
// listening day widget as a to-do, and saved as a PNG through a save dialog
// answered by the channel, after which quick save needs no dialog.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { execFile } = require('node:child_process');
const { afterEach, test } = require('node:test');
const { useProgram, openPage, until, PAGE } = require('./fixture.js');
const { rootPixels, pixelAt, countPixels, isDark, isWhite, overlayReady, overlayClosed } = require('./screen.js');

const ctx = useProgram();

const BUTTON_SAVE = 6;
const BUTTON_SAVE_AS = 7;
const BUTTON_RECOGNIZE = 8;
const BUTTON_TODO = 9;
const PHRASE = 'Quarterly report ready';

const xdo = (...args) => new Promise((resolve, reject) => {
  execFile('xdotool', args.map(String), { timeout: 15000 }, (err, stdout) => (err ? reject(err) : resolve(stdout)));
});
const overlay = () => ctx.channel.value({ op: 'screenshot_overlay' });

// A wait that failed says what the capture printed and where the overlay stood.
async function explained(wait) {
  try {
    return await wait;
  } catch (e) {
    const lines = ctx.program.stderr().split('\n').filter((l) => l.startsWith('[screenshot')).slice(-10);
    const state = await overlay().catch((err) => String(err));
    e.message += `\noverlay: ${JSON.stringify(state)}\n${lines.join('\n')}`;
    throw e;
  }
}

// A test that failed with the overlay up must not leave its grab to the next suites.
afterEach(async () => {
  try {
    if ((await overlay()).grabbed) await xdo('key', 'Escape');
    await overlayClosed(ctx.channel);
  } catch (_) { /* program gone */ }
});

// A window showing the phrase large on white, in a corner of its own (the
// login window the program opens at start sits in the middle, and may come up
// after this one); the phrase's screen rectangle once the screen shows it
// uncovered, with the padding a selection takes around it all white.
const SOURCE = { x: 40, y: 40, width: 700, height: 200 };
const PAD = 16;
let phrase = null;
let shown = null;
// `icon`, markup drawn before the text.
async function showPhrase(text = PHRASE, icon = '', font = '600 40px sans-serif') {
  if (shown !== text + icon + font) {
    if (!phrase) await openPage(ctx.channel, 'ocr-source', PAGE, SOURCE);
    const box = await ctx.channel.eval('ocr-source', `
      document.body.innerHTML = '';
      Object.assign(document.body.style, { margin: '0', background: '#fff' });
      const p = document.createElement('p');
      p.innerHTML = ${JSON.stringify(icon)};
      p.append(${JSON.stringify(text)});
      Object.assign(p.style, { font: ${JSON.stringify(font)}, color: '#111', margin: '40px', display: 'inline-block' });
      document.body.appendChild(p);
      const r = p.getBoundingClientRect();
      return [r.left, r.top, r.right, r.bottom].map(Math.round);`);
    const win = (await ctx.channel.windows()).find((w) => w.label === 'ocr-source');
    phrase = { left: win.x + box[0], top: win.y + box[1], right: win.x + box[2], bottom: win.y + box[3] };
    shown = text + icon + font;
  }
  // The page's paint reaches the X screen later than its animation frames say.
  await until(async () => {
    const shot = await rootPixels([phrase.left - PAD, phrase.top - PAD, phrase.right + PAD, phrase.bottom + PAD]);
    const inPhrase = (x, y) => x >= PAD - 2 && x < shot.width - PAD + 2 && y >= PAD - 2 && y < shot.height - PAD + 2;
    let dark = 0;
    for (let y = 0; y < shot.height; y += 1) {
      for (let x = 0; x < shot.width; x += 1) {
        const px = pixelAt(shot, x, y);
        if (!inPhrase(x, y) && !isWhite(...px)) return false;
        if (isDark(...px)) dark += 1;
      }
    }
    return dark > 200;
  }, { what: 'phrase on screen, uncovered', timeoutMs: 20000 });
  return phrase;
}
// White page left of the phrase: dimmed once the overlay shows.
const marginStrip = () => [phrase.left - PAD, phrase.top, phrase.left - PAD + 8, phrase.top + 8];

// Starts a capture, drags a selection around `r` (padded) and waits for its toolbar.
async function select(r) {
  // Off every window: the overlay shows the window under the pointer undimmed.
  await xdo('mousemove', 1910, 1070);
  await ctx.channel.eval('ocr-source', "__HOST__.core.invoke('start_screenshot_capture', { consumeResult: false }); return null;");
  // The overlay thread shows its window before GTK maps it and takes the
  // pointer: input sent before that reaches the page underneath.
  await explained(overlayReady(ctx.channel));
  await explained(until(async () => countPixels(await rootPixels(marginStrip()), isWhite) === 0, { what: 'overlay dim on screen' }));
  const x1 = Math.max(1, Math.round(r.left) - PAD);
  const y1 = Math.max(1, Math.round(r.top) - PAD);
  await xdo('mousemove', x1, y1);
  await xdo('mousedown', 1);
  await xdo('mousemove', x1 + 20, y1 + 20);
  const x2 = Math.round(r.right) + PAD;
  const y2 = Math.round(r.bottom) + PAD;
  await xdo('mousemove', x2, y2);
  await xdo('mouseup', 1);
  // The toolbar also shows during the drag, placed by the selection so far:
  // its buttons count only once the selection reaches the release point.
  return explained(until(async () => {
    const s = await overlay();
    const done = s.hasSelection && Math.abs(s.selection[2] - x2) <= 2 && Math.abs(s.selection[3] - y2) <= 2;
    return done && s.buttons.length ? s : null;
  }, { what: 'selection toolbar' }));
}
async function press(state, id) {
  const b = state.buttons.find((x) => x.id === id);
  assert.ok(b, `toolbar button ${id} shown`);
  await xdo('mousemove', Math.round((b.rect[0] + b.rect[2]) / 2), Math.round((b.rect[1] + b.rect[3]) / 2));
  await xdo('click', 1);
}

test('recognise text opens the result window with the text, and its copy succeeds', async () => {
  const state = await select(await showPhrase());
  await press(state, BUTTON_RECOGNIZE);
  await explained(until(async () => (await ctx.channel.windows()).some((w) => w.label === 'screenshot-ocr-result' && w.visible),
    { what: 'result window', timeoutMs: 60000 }));
  await until(async () => !(await overlay()).visible, { what: 'overlay closed' });
  const text = await until(async () => {
    try {
      return await ctx.channel.eval('screenshot-ocr-result',
        "return window.ScreenshotOcrResult && document.querySelectorAll('.ocr-token').length ? document.getElementById('ocrContent').textContent : null");
    } catch (_) {
      return null;
    }
  }, { what: 'result text' });
  assert.match(text, /Quarter[\s\S]*ready/i);
  const copied = await ctx.channel.eval('screenshot-ocr-result', `
    document.getElementById('selectAllBtn').click();
    try { return { ok: await __HOST__.core.invoke('copy_screenshot_ocr_text', { value: ' ' + document.getElementById('ocrContent').textContent + ' ' }) }; }
    catch (e) { return { error: String(e) }; }`);
  assert.deepEqual(copied, { ok: null });
  // Escape closes it (and uncovers the phrase for the next tests).
  await ctx.channel.eval('screenshot-ocr-result', `
    document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    return null;`).catch(() => null);
  await until(async () => !(await ctx.channel.windows()).some((w) => w.label === 'screenshot-ocr-result'),
    { what: 'result window closed' });
});

// 14 px text, where the model reads no space between Chinese and digits.
test('small Chinese text beside digits and Latin letters is read with its spaces', async () => {
  const state = await select(await showPhrase('\u5171 12 \u9879 B2 \u4F1A\u8BAE\u5BA4 92 \u5929 2022 \u5E74 1 \u6708 3 \u65E5', '', '14px sans-serif'));
  await press(state, BUTTON_RECOGNIZE);
  await explained(until(async () => (await ctx.channel.windows()).some((w) => w.label === 'screenshot-ocr-result' && w.visible),
    { what: 'result window', timeoutMs: 60000 }));
  const text = await until(async () => {
    try {
      return await ctx.channel.eval('screenshot-ocr-result',
        "return window.ScreenshotOcrResult && document.querySelectorAll('.ocr-token').length ? document.getElementById('ocrContent').textContent : null");
    } catch (_) {
      return null;
    }
  }, { what: 'result text' });
  assert.equal(text.trim(), '\u5171 12 \u9879 B2 \u4F1A\u8BAE\u5BA4 92 \u5929 2022 \u5E74 1 \u6708 3 \u65E5');
  await ctx.channel.eval('screenshot-ocr-result', `
    document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
    return null;`).catch(() => null);
  await until(async () => !(await ctx.channel.windows()).some((w) => w.label === 'screenshot-ocr-result'),
    { what: 'result window closed' });
});

test('create-todo reaches a listening desktop-day three times with one id', async () => {
  // The program opens its day widget at start; the channel opens one when it has not.
  if (!(await ctx.channel.windows()).some((w) => w.label === 'desktop-day')) {
    await openPage(ctx.channel, 'desktop-day', PAGE, { x: 20, y: 20, width: 400, height: 240 });
  }
  await until(async () => {
    try {
      return await ctx.channel.eval('desktop-day', "return typeof window.__HOST__ === 'object'");
    } catch (_) {
      return false;
    }
  }, { what: 'day widget bridge' });
  await ctx.channel.eval('desktop-day', `
    window.flows = [];
    await __HOST__.event.listen('screenshot-text-workflow', (e) => window.flows.push(e.payload));
    return null;`);
  const state = await select(await showPhrase());
  await press(state, BUTTON_TODO);
  const flows = await until(async () => {
    const f = await ctx.channel.eval('desktop-day', 'return window.flows');
    return f.length >= 3 ? f : null;
  }, { what: 'three workflow events', timeoutMs: 60000 });
  assert.equal(flows.length, 3);
  assert.equal(flows[0].action, 'create-todo');
  assert.match(flows[0].title, /Quarter[\s\S]*ready/i);
  assert.equal(flows[0].imageDataUrl, null);
  assert.ok(flows.every((f) => f.id === flows[0].id));
});

test('a save as answered by pick writes the PNG and the folder; the next quick save needs no dialog', async () => {
  const dir = fs.mkdtempSync(path.join(ctx.program.home, 'shots-'));
  const chosen = path.join(dir, 'chosen.png');
  await ctx.channel.pick(chosen);
  const phrase = await showPhrase();
  await press(await select(phrase), BUTTON_SAVE_AS);
  await until(async () => fs.existsSync(chosen) && !(await overlay()).visible, { what: 'saved as' });
  assert.deepEqual([...fs.readFileSync(chosen).subarray(1, 4)], [0x50, 0x4e, 0x47]);  // "PNG"
  const settings = fs.readdirSync(path.join(ctx.program.home, 'xdg_data_home'))
    .map((id) => path.join(ctx.program.home, 'xdg_data_home', id, 'screenshot-save-settings.json'))
    .find((p) => fs.existsSync(p));
  assert.deepEqual(JSON.parse(fs.readFileSync(settings, 'utf8')), { default_dir: dir });

  const asked = (await ctx.channel.picked()).length;
  await press(await select(phrase), BUTTON_SAVE);
  await until(() => fs.readdirSync(dir).some((n) => /^quon-screenshot-\d+\.png$/.test(n)), { what: 'quick save' });
  assert.equal((await ctx.channel.picked()).length, asked);
});
