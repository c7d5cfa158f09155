'use strict';
// What the X screen really shows: a rectangle of the root window read with
// ImageMagick's import. A page's own paint (or a window the program hands to
// GTK) reaches the screen some time after the page or the program says so;
// tests that read the screen wait for it here, and for the screenshot
// overlay to hold the input before they send any.
const { execFile } = require('node:child_process');
const zlib = require('node:zlib');
const { until } = require('./program.js');

// { width, height, rgb } of the root window's rectangle [left, top, right, bottom).
function rootPixels([left, top, right, bottom]) {
  const width = Math.max(1, Math.round(right - left));
  const height = Math.max(1, Math.round(bottom - top));
  const crop = `${width}x${height}+${Math.round(left)}+${Math.round(top)}`;
  return new Promise((resolve, reject) => {
    execFile('import', ['-window', 'root', '-crop', crop, '-depth', '8', 'rgb:-'],
      { encoding: 'buffer', maxBuffer: 64 << 20, timeout: 15000 }, (err, rgb) => {
        if (err) return reject(err);
        if (rgb.length !== width * height * 3) return reject(new Error(`import gave ${rgb.length} bytes for ${crop}`));
        resolve({ width, height, rgb });
      });
  });
}

// The pixel at (x, y) of a rootPixels answer, as [r, g, b].
function pixelAt(shot, x, y) {
  const i = (y * shot.width + x) * 3;
  return [shot.rgb[i], shot.rgb[i + 1], shot.rgb[i + 2]];
}

// How many pixels have every channel at or below `max` (dark) / at or above `min` (light).
function countPixels(shot, test) {
  let n = 0;
  for (let i = 0; i < shot.rgb.length; i += 3) if (test(shot.rgb[i], shot.rgb[i + 1], shot.rgb[i + 2])) n += 1;
  return n;
}
const isDark = (r, g, b) => r <= 80 && g <= 80 && b <= 80;
const isWhite = (r, g, b) => r >= 245 && g >= 245 && b >= 245;

// An 8-bit RGB or RGBA PNG, not interlaced: { width, height, rgba }.
function decodePng(buf) {
  if (buf.subarray(0, 8).toString('latin1') !== '\x89PNG\r\n\x1a\n') throw new Error('not a PNG');
  let at = 8, width = 0, height = 0, channels = 0;
  const packed = [];
  while (at < buf.length) {
    const size = buf.readUInt32BE(at);
    const name = buf.toString('latin1', at + 4, at + 8);
    const body = buf.subarray(at + 8, at + 8 + size);
    if (name === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || (body[9] !== 2 && body[9] !== 6) || body[12] !== 0) throw new Error('unsupported PNG');
      channels = body[9] === 6 ? 4 : 3;
    } else if (name === 'IDAT') {
      packed.push(body);
    } else if (name === 'IEND') {
      break;
    }
    at += size + 12;
  }
  const raw = zlib.inflateSync(Buffer.concat(packed));
  const stride = width * channels;
  const out = Buffer.alloc(width * height * 4);
  let prior = Buffer.alloc(stride);
  for (let y = 0; y < height; y += 1) {
    const kind = raw[y * (stride + 1)];
    const row = Buffer.from(raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1)));
    for (let i = 0; i < stride; i += 1) {
      const a = i >= channels ? row[i - channels] : 0;
      const b = prior[i];
      const c = i >= channels ? prior[i - channels] : 0;
      let add = 0;
      if (kind === 1) add = a;
      else if (kind === 2) add = b;
      else if (kind === 3) add = (a + b) >> 1;
      else if (kind === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        add = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      row[i] = (row[i] + add) & 255;
    }
    for (let x = 0; x < width; x += 1) {
      for (let k = 0; k < 3; k += 1) out[(y * width + x) * 4 + k] = row[x * channels + k];
      out[(y * width + x) * 4 + 3] = channels === 4 ? row[x * channels + 3] : 255;
    }
    prior = row;
  }
  return { width, height, rgba: out };
}

// The screenshot overlay as the program reports it. It counts as shown
// (`visible`) before the display maps it; input sent through the display
// reaches it only while it holds the pointer and keyboard (`grabbed`), and
// reaches the windows below only once it has given them back.
const overlayState = (channel) => channel.value({ op: 'screenshot_overlay' });
const overlayReady = (channel, what = 'overlay holding the input') =>
  until(async () => {
    const s = await overlayState(channel);
    return s.visible && s.grabbed ? s : null;
  }, { what });
const overlayClosed = (channel, what = 'overlay closed and its grab given back') =>
  until(async () => {
    const s = await overlayState(channel);
    return !s.visible && !s.grabbed ? s : null;
  }, { what });

module.exports = { rootPixels, pixelAt, countPixels, isDark, isWhite, decodePng, overlayState, overlayReady, overlayClosed };
