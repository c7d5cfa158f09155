'use strict';
// What the X screen really shows: a rectangle of the root window read with
// ImageMagick's import. A page's own paint (or a window the program hands to
// GTK) reaches the screen some time after the page or the program says so;
// tests that read the screen wait for it here.
const { execFile } = require('node:child_process');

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

module.exports = { rootPixels, pixelAt, countPixels, isDark, isWhite };
