'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { SRC, makeWindow } = require('./helpers');

const read = (p) => fs.readFileSync(path.join(SRC, p), 'utf8');
const THEMES = ['dark', 'harbor', 'light', 'high-contrast', 'sepia', 'mint', 'sakura', 'ocean', 'iris', 'ink', 'lilac', 'mountain'];
const WITH_OWN_HOVER = ['dark', 'harbor', 'sepia', 'ocean', 'iris'];

function blocks(css) {
  const out = [];
  const re = /([^{}]+)\{([^{}]*)\}/g;
  let m;
  while ((m = re.exec(css.replace(/\/\*[\s\S]*?\*\//g, '')))) out.push({ selector: m[1].trim(), body: m[2] });
  return out;
}
function declared(body) {
  return new Set([...body.matchAll(/(--[a-z0-9-]+)\s*:/g)].map((m) => m[1]));
}

test('every theme defines all palette tokens; only five carry their own accent hover', () => {
  const css = read('css/theme.css');
  const all = blocks(css);
  const dark = all.find((b) => b.selector.includes('body.theme-dark'));
  assert.ok(dark.selector.includes(':root'), 'dark is also the root palette');
  const tokens = declared(dark.body);
  assert.equal(tokens.size, 57);
  for (const id of THEMES) {
    const b = all.find((x) => x.selector.split(',').map((s) => s.trim()).includes('body.theme-' + id));
    assert.ok(b, id);
    const got = declared(b.body);
    for (const t of tokens) {
      if (t === '--accent-hover' && !WITH_OWN_HOVER.includes(id)) {
        assert.equal(got.has(t), false, id + ' inherits the root accent hover');
      } else {
        assert.ok(got.has(t), `${id} lacks ${t}`);
      }
    }
  }
  const telling = {
    harbor: ['#0B2A55', '#4FB8FF', 'blur(18px) saturate(118%)'],
    'high-contrast': ['#000', '#00e5ff', '0 0 0 2px #fff', 'blur(0)'],
    iris: ['rgba(252, 245, 254, 0.94)', 'rgba(252, 245, 254, 0.72)', '#352243', '#A14AB8'],
    mountain: ['#2d4a5a', '#355668', '#86efac'],
  };
  for (const [id, values] of Object.entries(telling)) {
    const b = all.find((x) => x.selector === 'body.theme-' + id);
    for (const v of values) assert.ok(b.body.includes(': ' + v + ';'), `${id} ${v}`);
  }
});

test('every custom property used without a fallback is defined somewhere', () => {
  const files = [
    ...['css/theme.css', 'css/pc-theme-system.css', 'css/fonts-local.css'],
    ...fs.readdirSync(path.join(SRC, 'js')).filter((f) => f.endsWith('.js')).map((f) => 'js/' + f),
  ];
  const defined = new Set(['--widget-bg-strength', '--widget-surface-strength', '--widget-card-strength',
    '--widget-field-strength', '--widget-popover-strength']);
  const texts = files.map((f) => [f, read(f)]);
  for (const [, text] of texts) for (const m of text.matchAll(/(--[a-z0-9-]+)\s*:/g)) defined.add(m[1]);
  const missing = [];
  for (const [f, text] of texts) {
    for (const m of text.matchAll(/var\(\s*(--[a-z0-9-]+)\s*\)/g)) {
      if (!defined.has(m[1])) missing.push(`${f}: ${m[1]}`);
    }
  }
  assert.deepEqual([...new Set(missing)], []);
});

test('style sheets parse in the page and the semantic layer resolves to the palette', () => {
  const html = `<!doctype html><html><head><style>${read('css/theme.css')}</style><style>${read('css/pc-theme-system.css')}</style></head>
    <body class="theme-mint"><div id="x"></div></body></html>`;
  const { win, doc } = makeWindow({ html });
  assert.ok(doc.styleSheets.length === 2);
  for (const sheet of doc.styleSheets) assert.ok(sheet.cssRules.length > 20);
  const body = win.getComputedStyle(doc.body);
  assert.equal(body.getPropertyValue('--accent').trim(), '#7C8A6F');
  assert.equal(body.getPropertyValue('--pc-accent').trim(), 'var(--accent)');
  const css = read('css/fonts-local.css');
  for (const f of ['fraunces-latin.woff2', 'fraunces-latin-italic.woff2', 'caveat-latin.woff2']) assert.ok(css.includes('../fonts/' + f));
});
