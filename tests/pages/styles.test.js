'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { SRC, makeWindow } = require('./helpers');

const read = (p) => fs.readFileSync(path.join(SRC, p), 'utf8');
// The theme system's layers, in the order every page links them.
const THEME_LAYERS = ['css/pc-theme-system.css', 'css/pc-theme-surfaces.css', 'css/pc-theme-components.css'];
const THEMES = ['dark', 'harbor', 'light', 'high-contrast', 'sepia', 'mint', 'sakura', 'ocean', 'iris', 'ink', 'lilac', 'mountain'];
const WITH_OWN_HOVER = ['dark', 'harbor', 'sepia', 'ocean', 'iris'];

const TOKENS = ['--bg-panel-grad-1', '--bg-panel-grad-2', '--bg-month-grad-1', '--bg-month-grad-2', '--bg-widget-grad-1',
  '--bg-widget-grad-2', '--panel-shadow', '--panel-border', '--panel-blur', '--text-primary', '--text-secondary', '--text-muted',
  '--text-faint', '--border-subtle', '--border-default', '--border-strong', '--bg-control', '--bg-control-hover', '--bg-cell',
  '--bg-cell-hover', '--accent', '--accent-hover', '--accent-bg-soft', '--accent-border-soft', '--color-today-bg', '--color-holiday',
  '--color-holiday-bg', '--color-makeup', '--color-jieqi', '--color-weekend', '--todo-bg', '--todo-priority1-bg',
  '--todo-priority2-bg', '--todo-completed-bg', '--now-line', '--mark-red', '--mark-yellow', '--mark-green', '--mark-blue',
  '--mark-purple', '--danger', '--danger-bg', '--danger-hover', '--success', '--success-bg', '--success-hover', '--warning',
  '--warning-bg', '--warning-hover', '--neutral', '--neutral-bg', '--neutral-hover', '--illu-primary', '--illu-primary-soft',
  '--illu-core-1', '--illu-core-2', '--illu-deco'];

// A page with both sheets and the theme class on body. jsdom applies the
// selectors and their order; inheritance and var() are completed here.
function themed(id) {
  const html = `<!doctype html><html><head><style>${read('css/theme.css')}</style><style>${THEME_LAYERS.map(read).join('\n')}</style></head>
    <body class="${id ? 'theme-' + id : ''}"></body></html>`;
  const { win, doc } = makeWindow({ html });
  const own = (el, name) => win.getComputedStyle(el).getPropertyValue(name).trim();
  const resolve = (name, depth = 0) => {
    let raw = '';
    for (let el = doc.body; el && !raw; el = el.parentElement) raw = own(el, name);
    if (depth > 10) return raw;
    return raw.replace(/var\(\s*(--[a-z0-9-]+)\s*(?:,\s*([^)]*))?\)/g, (_, ref, fallback) => resolve(ref, depth + 1) || (fallback || '').trim());
  };
  return { resolve, doc };
}

// The dark palette in full; a page without a theme class shows it too.
const DARK = {
  '--bg-panel-grad-1': 'rgba(17, 22, 35, 0.80)', '--bg-panel-grad-2': 'rgba(24, 30, 46, 0.80)',
  '--bg-month-grad-1': 'rgba(15, 20, 32, 0.80)', '--bg-month-grad-2': 'rgba(22, 28, 44, 0.80)',
  '--bg-widget-grad-1': 'rgba(17, 22, 35, 0.40)', '--bg-widget-grad-2': 'rgba(24, 30, 46, 0.40)',
  '--panel-shadow': '0 12px 40px rgba(0, 0, 0, 0.55)', '--panel-border': '1px solid rgba(255, 255, 255, 0.08)',
  '--panel-blur': 'blur(28px) saturate(160%)', '--text-primary': '#f1f5f9', '--text-secondary': 'rgba(241, 245, 249, 0.82)',
  '--text-muted': 'rgba(241, 245, 249, 0.72)', '--text-faint': 'rgba(241, 245, 249, 0.38)',
  '--border-subtle': 'rgba(255, 255, 255, 0.06)', '--border-default': 'rgba(255, 255, 255, 0.10)',
  '--border-strong': 'rgba(255, 255, 255, 0.20)', '--bg-control': 'rgba(255, 255, 255, 0.08)',
  '--bg-control-hover': 'rgba(255, 255, 255, 0.16)', '--bg-cell': 'rgba(255, 255, 255, 0.03)',
  '--bg-cell-hover': 'rgba(255, 255, 255, 0.07)', '--accent': '#D0AD8E', '--accent-hover': '#D9BFA3',
  '--accent-bg-soft': 'rgba(208, 173, 142, 0.16)', '--accent-border-soft': 'rgba(208, 173, 142, 0.42)',
  '--color-today-bg': '#f87171', '--color-holiday': '#fca5a5', '--color-holiday-bg': 'rgba(252, 165, 165, 0.10)',
  '--color-makeup': '#fcd34d', '--color-jieqi': '#6ee7b7', '--color-weekend': '#fda4af', '--todo-bg': 'rgba(100, 116, 139, 0.78)',
  '--todo-priority1-bg': 'rgba(180, 110, 60, 0.78)', '--todo-priority2-bg': 'rgba(160, 80, 100, 0.78)',
  '--todo-completed-bg': 'rgba(71, 85, 105, 0.55)', '--now-line': '#f87171', '--mark-red': 'rgba(252, 165, 165, 0.55)',
  '--mark-yellow': 'rgba(253, 224, 71, 0.55)', '--mark-green': 'rgba(110, 231, 183, 0.55)', '--mark-blue': 'rgba(147, 197, 253, 0.55)',
  '--mark-purple': 'rgba(196, 181, 253, 0.55)', '--danger': '#ef4444', '--danger-bg': 'rgba(239, 68, 68, 0.16)',
  '--danger-hover': '#dc2626', '--success': '#10b981', '--success-bg': 'rgba(16, 185, 129, 0.16)', '--success-hover': '#059669',
  '--warning': '#f59e0b', '--warning-bg': 'rgba(245, 158, 11, 0.16)', '--warning-hover': '#d97706', '--neutral': '#a78bfa',
  '--neutral-bg': 'rgba(167, 139, 250, 0.16)', '--neutral-hover': '#8b5cf6', '--illu-primary': '#ff9a5f',
  '--illu-primary-soft': '#d4a07a', '--illu-core-1': '#fff7e6', '--illu-core-2': '#ffe2a3', '--illu-deco': '#0a0a0c',
};

// The telling tokens of each theme: panel, widget, text, accent, blur.
const TELLING = [
  ['dark', 'rgba(17, 22, 35, 0.80)', 'rgba(17, 22, 35, 0.40)', '#f1f5f9', '#D0AD8E', 'blur(28px) saturate(160%)'],
  ['harbor', '#0B2A55', 'rgba(11, 42, 85, 0.90)', '#EEF7FF', '#4FB8FF', 'blur(18px) saturate(118%)'],
  ['light', 'rgba(245, 241, 234, 0.90)', 'rgba(245, 241, 234, 0.62)', '#2c2724', '#6B7B8C', 'blur(32px) saturate(110%)'],
  ['sepia', 'rgba(255, 250, 244, 0.90)', 'rgba(255, 250, 244, 0.64)', '#38281f', '#EEA166', 'blur(32px) saturate(120%)'],
  ['mint', 'rgba(232, 235, 226, 0.90)', 'rgba(232, 235, 226, 0.62)', '#2c2f24', '#7C8A6F', 'blur(32px) saturate(115%)'],
  ['sakura', 'rgba(251, 240, 242, 0.90)', 'rgba(251, 240, 242, 0.62)', '#4A2A30', '#C97B8E', 'blur(32px) saturate(115%)'],
  ['ocean', 'rgba(245, 251, 255, 0.92)', 'rgba(245, 251, 255, 0.66)', '#163246', '#2F7EA6', 'blur(32px) saturate(112%)'],
  ['ink', 'rgba(26, 42, 53, 0.90)', 'rgba(26, 42, 53, 0.86)', '#E8E1D2', '#C5A572', 'blur(28px) saturate(150%)'],
  ['lilac', 'rgba(245, 240, 248, 0.92)', 'rgba(245, 240, 248, 0.65)', '#2D2540', '#6E5DA0', 'blur(32px) saturate(115%)'],
  ['iris', 'rgba(252, 245, 254, 0.94)', 'rgba(252, 245, 254, 0.72)', '#352243', '#A14AB8', 'blur(32px) saturate(116%)'],
  ['mountain', '#2d4a5a', '#355668', '#f0f9ff', '#86efac', 'blur(0)'],
  ['high-contrast', '#000', '#000', '#fff', '#00e5ff', 'blur(0)'],
];

test('each theme resolves all palette tokens through the cascade, with its telling values', () => {
  assert.equal(TOKENS.length, 57);
  for (const [id, panel, widget, text, accent, blur] of TELLING) {
    const { resolve } = themed(id);
    for (const t of TOKENS) assert.notEqual(resolve(t), '', `${id} ${t}`);
    assert.deepEqual(['--bg-panel-grad-1', '--bg-widget-grad-1', '--text-primary', '--accent', '--panel-blur'].map((t) => resolve(t)),
      [panel, widget, text, accent, blur], id);
    const hover = resolve('--accent-hover');
    if (!WITH_OWN_HOVER.includes(id)) assert.equal(hover, DARK['--accent-hover'], `${id} inherits the root accent hover`);
    else if (id !== 'dark') assert.notEqual(hover, DARK['--accent-hover'], `${id} has its own accent hover`);
  }
  for (const id of ['dark', '']) {
    const { resolve } = themed(id);
    for (const [t, v] of Object.entries(DARK)) assert.equal(resolve(t), v, `${id || 'no theme'} ${t}`);
  }
  assert.equal(themed('high-contrast').resolve('--panel-shadow'), '0 0 0 2px #fff');
  // The groups: a light palette and a dark one keep their own action colours.
  assert.notEqual(themed('sepia').resolve('--danger'), DARK['--danger']);
  assert.equal(themed('ink').resolve('--danger'), DARK['--danger']);
});

test('every custom property used without a fallback is defined somewhere', () => {
  const files = [
    ...['css/theme.css', ...THEME_LAYERS, 'css/fonts-local.css'],
    ...fs.readdirSync(path.join(SRC, 'js'), { recursive: true }).filter((f) => f.endsWith('.js')).map((f) => 'js/' + f),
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
  const html = `<!doctype html><html><head><style>${read('css/theme.css')}</style><style>${THEME_LAYERS.map(read).join('\n')}</style></head>
    <body class="theme-mint"><div id="x"></div></body></html>`;
  const { win, doc } = makeWindow({ html });
  assert.ok(doc.styleSheets.length === 2);
  for (const sheet of doc.styleSheets) assert.ok(sheet.cssRules.length > 20);
  assert.equal(win.getComputedStyle(doc.body).getPropertyValue('--accent').trim(), '#7C8A6F');
  assert.equal(themed('mint').resolve('--pc-accent'), '#7C8A6F', 'the semantic accent is the palette accent');
});

test('the local fonts are three faces over their weight ranges', () => {
  const { doc } = makeWindow({ html: `<!doctype html><html><head><style>${read('css/fonts-local.css')}</style></head><body></body></html>` });
  const faces = {};
  for (const rule of doc.styleSheets[0].cssRules) {
    const st = rule.style;
    const key = `${st.getPropertyValue('font-family').replace(/['"]/g, '')} ${st.getPropertyValue('font-style')}`;
    faces[key] = [st.getPropertyValue('font-weight'), st.getPropertyValue('src').replace(/["']/g, '')];
    assert.equal(st.getPropertyValue('font-display'), 'swap', key);
  }
  assert.deepEqual(faces, {
    'Fraunces normal': ['300 700', 'url(../fonts/fraunces-latin.woff2) format(woff2)'],
    'Fraunces italic': ['300 600', 'url(../fonts/fraunces-latin-italic.woff2) format(woff2)'],
    'Caveat normal': ['400 700', 'url(../fonts/caveat-latin.woff2) format(woff2)'],
  });
});
