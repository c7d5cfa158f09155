'use strict';
// The pages' font stacks name fonts that are there: the local faces, the
// families of the Debian font packages set-up installs or a Debian desktop
// brings, and generic names. A stack naming a font of another platform falls
// through to whatever the machine picks.
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { SRC } = require('./helpers');

const KNOWN = new Set([
  // src/css/fonts-local.css
  'fraunces', 'caveat',
  // fonts-noto-cjk, fonts-wqy-zenhei, fonts-wqy-microhei
  'noto sans cjk sc', 'noto serif cjk sc', 'wenquanyi zen hei', 'wenquanyi micro hei',
  // fonts-dejavu-core/-extra, fonts-liberation
  'dejavu sans', 'dejavu serif', 'dejavu sans mono', 'liberation sans', 'liberation serif', 'liberation mono',
  // generic families
  'system-ui', 'ui-monospace', 'sans-serif', 'serif', 'monospace', 'cursive', 'emoji', 'inherit',
]);

// Every family named in a font or font-family declaration of src/css.
function stacks() {
  const out = [];
  const dir = path.join(SRC, 'css');
  for (const f of fs.readdirSync(dir).filter((n) => n.endsWith('.css'))) {
    const css = fs.readFileSync(path.join(dir, f), 'utf8').replace(/\/\*[\s\S]*?\*\//g, '');
    if (f === 'fonts-local.css') continue; // declares the faces themselves
    for (const m of css.matchAll(/(?:^|[;{\s])font(-family)?\s*:\s*([^;}]+)/g)) {
      let value = m[2].trim().replace(/var\(--[\w-]+,\s*/g, '').replace(/\)/g, '');
      // A font shorthand: the family list follows the size (and line height).
      if (!m[1]) value = value.replace(/^.*?\d[\w.%]*(?:\/[\d.]+\w*)?\s+/, '');
      for (const name of value.split(',')) {
        const fam = name.trim().replace(/^['"]|['"]$/g, '').toLowerCase();
        if (fam && !/^var\(/.test(fam)) out.push({ file: f, fam });
      }
    }
  }
  return out;
}

test('the style sheets\' font stacks name only fonts the set-up or a Debian desktop provides', () => {
  const found = stacks();
  assert.ok(found.some((s) => s.fam === 'noto sans cjk sc'), 'the scan reads the stacks');
  const unknown = found.filter((s) => !KNOWN.has(s.fam)).map((s) => `${s.file}: ${s.fam}`);
  assert.deepEqual([...new Set(unknown)], []);
});
