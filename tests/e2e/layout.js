'use strict';
// Layout checks of a page as its window shows it, in the real web view: no
// two visible text boxes overlap, no text is cut off by a container that
// clips, nothing visible is drawn outside the window, no text key shows raw,
// every text stands out from what is painted behind it, and every character
// has a font that draws it. Pages run their views through `checkViews` in both
// languages, in a dark and a light palette, and some in all twelve.
const fs = require('node:fs');
const path = require('node:path');
const { until } = require('./program.js');

// In-page helpers both checks start with: an element's name for the messages,
// and whether it is shown at all.
const IN_PAGE = String.raw`
  const name = (el) => {
    const id = el.id ? '#' + el.id : '';
    const cls = typeof el.className === 'string' && el.className.trim() ? '.' + el.className.trim().split(/\s+/).join('.') : '';
    return el.tagName.toLowerCase() + id + cls;
  };
  const shown = (el) => {
    for (let e = el; e && e.nodeType === 1; e = e.parentElement) {
      const cs = getComputedStyle(e);
      if (cs.display === 'none' || cs.visibility === 'hidden' || Number(cs.opacity) === 0) return false;
    }
    return true;
  };
`;

// Runs in the page; answers a list of problems, each naming the text or element.
const MEASURE = IN_PAGE + String.raw`
  const W = window.innerWidth, H = window.innerHeight;
  const SLACK = 1;
  const area = (r) => Math.max(0, r.right - r.left) * Math.max(0, r.bottom - r.top);
  const meet = (a, b) => ({ left: Math.max(a.left, b.left), top: Math.max(a.top, b.top), right: Math.min(a.right, b.right), bottom: Math.min(a.bottom, b.bottom) });
  // A full-window layer (a modal's backdrop) over a text means the text is behind it.
  const isLayer = (el) => {
    const cs = getComputedStyle(el);
    if (cs.position !== 'fixed' && cs.position !== 'absolute') return false;
    const r = el.getBoundingClientRect();
    return r.width >= W * 0.95 && r.height >= H * 0.95;
  };
  const behindLayer = (el, r) => {
    const top = document.elementFromPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    if (!top || top === el || el.contains(top) || top.contains(el)) return false;
    for (let e = top; e && e !== document.body; e = e.parentElement) {
      if (e.contains(el)) return false;
      if (isLayer(e)) return true;
    }
    return false;
  };

  // The part of a box that a scrolling container shows; null when it is
  // scrolled out of view (a view of the page scrolls it in to check it).
  const scrollVisible = (el, r) => {
    let v = { left: r.left, top: r.top, right: r.right, bottom: r.bottom };
    for (let e = el.parentElement; e && e !== document.body && e !== document.documentElement; e = e.parentElement) {
      const cs = getComputedStyle(e);
      if (![cs.overflowX, cs.overflowY].some((o) => o === 'auto' || o === 'scroll')) continue;
      const b = e.getBoundingClientRect();
      v = meet(v, { left: b.left + e.clientLeft, top: b.top + e.clientTop, right: b.left + e.clientLeft + e.clientWidth, bottom: b.top + e.clientTop + e.clientHeight });
      if (v.right - v.left < 1 || v.bottom - v.top < 1) return null;
    }
    return v;
  };

  const problems = [];
  const texts = [];
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    const value = n.nodeValue.trim();
    const el = n.parentElement;
    if (!value || !el || ['SCRIPT', 'STYLE', 'NOSCRIPT', 'TEMPLATE', 'OPTION'].includes(el.tagName) || !shown(el)) continue;
    const range = document.createRange();
    range.selectNodeContents(n);
    for (const whole of range.getClientRects()) {
      if (whole.width < 1 || whole.height < 1) continue;
      const r = scrollVisible(el, whole);
      if (!r || behindLayer(el, r)) continue;
      texts.push({ el, value, r });
    }
  }

  const raw = (t) => typeof I18n === 'object' && I18n.has(String(t || '').trim());
  for (const t of texts) if (raw(t.value)) problems.push('raw key on screen: ' + t.value);
  for (const el of document.querySelectorAll('[placeholder], [title], [aria-label]')) {
    if (!shown(el)) continue;
    for (const a of ['placeholder', 'title', 'aria-label']) if (raw(el.getAttribute(a))) problems.push('raw key in ' + a + ' of ' + name(el) + ': ' + el.getAttribute(a));
  }

  const menuOf = (el) => {
    const m = el.closest('[role="menu"]');
    return m && ['fixed', 'absolute'].includes(getComputedStyle(m).position) ? m : null;
  };
  for (let i = 0; i < texts.length; i++) {
    for (let j = i + 1; j < texts.length; j++) {
      const a = texts[i], b = texts[j];
      if (a.el === b.el || a.el.contains(b.el) || b.el.contains(a.el)) continue;
      // An open menu floats over the page by design: it covers what it meets.
      if (menuOf(a.el) !== menuOf(b.el)) continue;
      const m = meet(a.r, b.r);
      if (m.right - m.left > SLACK && m.bottom - m.top > SLACK) {
        problems.push('text overlaps: "' + a.value + '" (' + name(a.el) + ') and "' + b.value + '" (' + name(b.el) + ')');
      }
    }
  }

  for (const t of texts) {
    for (let e = t.el; e && e !== document.documentElement; e = e.parentElement) {
      const cs = getComputedStyle(e);
      const clips = [cs.overflowX, cs.overflowY].some((o) => o === 'hidden' || o === 'clip');
      if (!clips) continue;
      const box = e.getBoundingClientRect();
      // The client sizes are before a scale transform; the box is after it.
      const sx = e.offsetWidth ? box.width / e.offsetWidth : 1, sy = e.offsetHeight ? box.height / e.offsetHeight : 1;
      const inner = { left: box.left + e.clientLeft * sx, top: box.top + e.clientTop * sy,
        right: box.left + (e.clientLeft + e.clientWidth) * sx, bottom: box.top + (e.clientTop + e.clientHeight) * sy };
      if (e === document.body) Object.assign(inner, { left: 0, top: 0, right: W, bottom: H });
      if (t.r.left < inner.left - SLACK || t.r.right > inner.right + SLACK || t.r.top < inner.top - SLACK || t.r.bottom > inner.bottom + SLACK) {
        problems.push('text clipped by ' + name(e) + ': "' + t.value + '"');
        break;
      }
    }
  }

  for (const el of document.body.querySelectorAll('*')) {
    if (!shown(el)) continue;
    const whole = el.getBoundingClientRect();
    if (whole.width < 1 || whole.height < 1) continue;
    const r = scrollVisible(el, whole);
    if (!r) continue;
    if (r.left < -SLACK || r.top < -SLACK || r.right > W + SLACK || r.bottom > H + SLACK) {
      problems.push('outside the window (' + W + 'x' + H + '): ' + name(el) + ' at ' + [r.left, r.top, r.right, r.bottom].map(Math.round).join(','));
    }
  }
  return [...new Set(problems)];
`;

// Runs in the page with `glyphs` (check the characters too) and `where` (the
// page, palette and language for the messages); answers { problems, unknown }.
// Each element with text of its own is measured against its ancestors'
// backgrounds, composited from the window up, over the web view's white; a
// see-through window (the dark palette's listed pages) shows the wallpaper
// instead, taken as black and as white, and both must pass. A backing that is
// an image, or mostly see-through, gives no colour to measure: the text goes
// to `unknown`.
const COLOURS = IN_PAGE + String.raw`
  const problems = [], unknown = [];
  // Computed colours are rgb(a)(...) or, from color-mix, color(srgb ...).
  const COLOUR = /rgba?\([^)]+\)|color\(srgb [^)]+\)/g;
  const parse = (text) => {
    const m = /^(rgba?|color)\((?:srgb )?([^)]+)\)$/.exec(String(text || '').trim());
    if (!m) return null;
    const v = m[2].split(/[\s,\/]+/).filter(Boolean).map(Number);
    const k = m[1] === 'color' ? 255 : 1;
    return { r: v[0] * k, g: v[1] * k, b: v[2] * k, a: v.length > 3 ? v[3] : 1 };
  };
  const over = (top, under) => ({
    r: top.r * top.a + under.r * (1 - top.a), g: top.g * top.a + under.g * (1 - top.a),
    b: top.b * top.a + under.b * (1 - top.a), a: 1 });
  const lum = (c) => {
    const f = (v) => { v /= 255; return v <= 0.03928 ? v / 12.92 : Math.pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * f(c.r) + 0.7152 * f(c.g) + 0.0722 * f(c.b);
  };
  const ratio = (a, b) => { const x = lum(a), y = lum(b); return (Math.max(x, y) + 0.05) / (Math.min(x, y) + 0.05); };
  const hex = (c) => '#' + [c.r, c.g, c.b].map((v) => Math.round(v).toString(16).padStart(2, '0')).join('');
  const see = document.documentElement.getAttribute('data-transparent-window') === '1';
  const BLACK = { r: 0, g: 0, b: 0, a: 1 }, WHITE = { r: 255, g: 255, b: 255, a: 1 };

  // The backgrounds behind el, window first: a list of fill lists (a
  // gradient gives each of its stops), or null where an image paints.
  const layers = (el) => {
    const out = [];
    for (let e = el; e; e = e.parentElement) {
      const cs = getComputedStyle(e);
      const fill = [];
      const img = cs.backgroundImage;
      if (img && img !== 'none') {
        if (/url\(/.test(img)) return null;
        for (const m of img.match(COLOUR) || []) fill.push(parse(m));
      }
      const bg = parse(cs.backgroundColor);
      if (bg && bg.a > 0) fill.push(bg);
      if (fill.length) out.unshift(fill.filter((c) => c.a > 0).length ? fill.filter((c) => c.a > 0) : fill);
    }
    return out;
  };
  // Every colour the backing can take, from each starting colour behind the window.
  const backings = (stack) => {
    let cover = 0;
    let now = see ? [BLACK, WHITE] : [WHITE];
    for (const fill of stack) {
      const next = [];
      for (const under of now) for (const c of fill) next.push(over(c, under));
      now = next.length > 16 ? next.filter((_, i) => i % Math.ceil(next.length / 16) === 0) : next;
      cover = 1 - (1 - cover) * (1 - Math.min(...fill.map((c) => c.a)));
    }
    return { now, cover };
  };

  const seen = new Set();
  const chars = new Map();
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    const value = n.nodeValue.trim();
    const el = n.parentElement;
    if (!value || !el || ['SCRIPT', 'STYLE', 'NOSCRIPT', 'TEMPLATE', 'OPTION'].includes(el.tagName)) continue;
    const range = document.createRange();
    range.selectNodeContents(n);
    if (![...range.getClientRects()].some((r) => r.width >= 1 && r.height >= 1) || !shown(el)) continue;
    const cs = getComputedStyle(el);
    if (glyphs) {
      const font = [cs.fontStyle, cs.fontWeight, '24px', cs.fontFamily].join(' ');
      if (!chars.has(font)) chars.set(font, new Map());
      for (const ch of value) if (/\S/.test(ch) && !chars.get(font).has(ch)) chars.get(font).set(ch, value);
    }
    if (seen.has(el)) continue;
    seen.add(el);
    if (el.closest(':disabled, [aria-disabled="true"]')) continue;
    // A colour emoji is drawn in its own colours, whatever the text colour.
    if (/^[\p{Extended_Pictographic}\u200d\ufe0f\s]+$/u.test(value)) continue;
    const text = value.length > 40 ? value.slice(0, 40) + '…' : value;
    const ink = parse(cs.webkitTextFillColor && cs.webkitTextFillColor !== cs.color ? cs.webkitTextFillColor : cs.color);
    if (!ink) { unknown.push('text colour ' + cs.color + ': "' + text + '"'); continue; }
    if (cs.webkitBackgroundClip === 'text' || cs.backgroundClip === 'text') { unknown.push('text painted by its background: "' + text + '"'); continue; }
    let fade = 1;
    for (let e = el; e; e = e.parentElement) fade *= Number(getComputedStyle(e).opacity);
    ink.a *= fade;
    const stack = layers(el);
    if (!stack) { unknown.push('over an image: "' + text + '"'); continue; }
    const { now, cover } = backings(stack);
    if (cover < 0.5) { unknown.push('over a see-through backing (' + Math.round(cover * 100) + '%): "' + text + '"'); continue; }
    const px = parseFloat(cs.fontSize);
    const large = px >= 24 || (px >= 18.66 && Number(cs.fontWeight) >= 700);
    const need = large ? 3 : 4.5;
    let worst = null;
    for (const back of now) {
      const r = ratio(over(ink, back), back);
      if (!worst || r < worst.r) worst = { r, back };
    }
    if (worst.r < need) {
      problems.push(where + ': contrast ' + worst.r.toFixed(2) + ':1 (needs ' + need + ') of "' + text + '" (' + name(el) + '), ' +
        hex(over(ink, worst.back)) + ' on ' + hex(worst.back));
    }
  }

  // A character no font has draws the same pixels as a private-use one that
  // nobody fills: the empty box.
  if (glyphs) {
    const canvas = document.createElement('canvas');
    canvas.width = 40; canvas.height = 40;
    const g = canvas.getContext('2d', { willReadFrequently: true });
    const draw = (font, ch) => {
      g.clearRect(0, 0, 40, 40);
      g.font = font;
      g.textBaseline = 'middle';
      g.fillStyle = '#000';
      g.fillText(ch, 4, 20);
      return { w: g.measureText(ch).width, px: g.getImageData(0, 0, 40, 40).data };
    };
    const same = (a, b) => {
      if (Math.abs(a.w - b.w) > 0.01) return false;
      for (let i = 0; i < a.px.length; i++) if (a.px[i] !== b.px[i]) return false;
      return true;
    };
    const missing = new Map();
    for (const [font, list] of chars) {
      const box = draw(font, '\u{10FFFD}');
      for (const [ch, value] of list) {
        if (same(draw(font, ch), box)) missing.set(ch, value);
      }
    }
    for (const [ch, value] of missing) {
      problems.push(where + ': no font draws "' + ch + '" (U+' + ch.codePointAt(0).toString(16).toUpperCase().padStart(4, '0') + ') in "' + value.slice(0, 40) + '"');
    }
  }
  return { problems: [...new Set(problems)], unknown: [...new Set(unknown)] };
`;

// The layout problems of the page in window `label` as it stands now.
function measure(channel, label) {
  return channel.eval(label, MEASURE);
}

// The colour problems of the page in window `label` as it stands now:
// { problems, unknown }. `glyphs` checks every character's drawing too.
function measureColours(channel, label, { glyphs = true, where = label } = {}) {
  return channel.eval(label, `const glyphs = ${JSON.stringify(glyphs)}, where = ${JSON.stringify(where)};\n${COLOURS}`);
}

// Lets the page settle: layout, the window fit it asks for, and a frame more.
// Entry animations that end (a toast dropping in) are run to their end first,
// so no colour is read half faded; endless ones (spinners) are left running.
async function settle(channel, label) {
  await channel.eval(label, 'await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); await new Promise((r) => setTimeout(r, 120));'
    + ' for (const a of document.getAnimations()) { if (Number.isFinite(a.effect?.getComputedTiming().endTime)) a.finish(); } return null;');
}

const COMBINATIONS = [
  { lang: 'zh-CN', theme: 'dark' },
  { lang: 'zh-CN', theme: 'light' },
  { lang: 'en-US', theme: 'dark' },
  { lang: 'en-US', theme: 'light' },
];
const PALETTES = ['dark', 'harbor', 'light', 'high-contrast', 'sepia', 'mint', 'sakura', 'ocean', 'iris', 'ink', 'lilac', 'mountain'];

// With NORLET_E2E_SHOTS=<folder>, each view checked in its four combinations
// is saved there, to be looked at.
async function shoot(channel, label, name) {
  const dir = process.env.NORLET_E2E_SHOTS;
  if (!dir) return;
  fs.mkdirSync(dir, { recursive: true });
  const file = `${name.replace(/[^\w.-]+/g, '_')}${process.env.FONTCONFIG_FILE ? '-desktop-fonts' : ''}.png`;
  await channel.screenshot(label, path.join(dir, file));
}

// Shows each view (`views`: [{ name, show: JS that puts the page into that
// view }]) in both languages, dark and light, and collects every problem with
// the view and combination it was found in. `reset` runs before each view.
// With `palettes: 'all'` each view, shown once more in Chinese, is also
// checked for colours in the other ten palettes, switched in place (a palette
// moves no text); `palettes: 'others'` does only that, for a page whose views
// take long enough to be checked in two tests. The texts whose backing has no colour to measure are in the
// answer's `unknown` (not enumerable).
async function checkViews(channel, label, views, { reset = '', palettes = 'two' } = {}) {
  const problems = [];
  const unknown = new Set();
  let page = label;
  try { page = await channel.eval(label, "return location.pathname.split('/').pop() || '';") || label; } catch (_) { /* keep the label */ }
  const colours = async (view, lang, theme, glyphs) => {
    const found = await measureColours(channel, label, { glyphs, where: `${page} ${view.name} [${lang}, ${theme}]` });
    problems.push(...found.problems);
    for (const u of found.unknown) unknown.add(u);
  };
  const show = async (view, lang, theme) => {
    await channel.eval(label, `I18n.sync(${JSON.stringify(lang)}); Theme.apply(${JSON.stringify(theme)}); ${reset}; ${view.show}; return null;`);
    await settle(channel, label);
  };
  for (const { lang, theme } of palettes === 'others' ? [] : COMBINATIONS) {
    for (const view of views) {
      await show(view, lang, theme);
      for (const p of await measure(channel, label)) problems.push(`${view.name} [${lang}, ${theme}]: ${p}`);
      await shoot(channel, label, `${page}-${view.name}-${lang}-${theme}`);
      await colours(view, lang, theme, theme === 'dark');
    }
  }
  if (palettes === 'all' || palettes === 'others') {
    // Colours that ease from one palette to the next would be read half way.
    await channel.eval(label, `const s = document.createElement('style'); s.id = '__still';
      s.textContent = '*, *::before, *::after { transition: none !important; }'; document.head.appendChild(s); return null;`);
    for (const view of views) {
      await show(view, 'zh-CN', 'dark');
      for (const theme of PALETTES.filter((t) => t !== 'dark' && t !== 'light')) {
        await channel.eval(label, `Theme.apply(${JSON.stringify(theme)}); await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); return null;`);
        await colours(view, 'zh-CN', theme, false);
      }
    }
    await channel.eval(label, "document.getElementById('__still')?.remove(); return null;");
  }
  Object.defineProperty(problems, 'unknown', { value: [...unknown] });
  return problems;
}

// Waits for a window's page to have loaded its scripts.
async function pageReady(channel, label, globalName) {
  await until(async () => {
    try {
      return await channel.eval(label, `return document.readyState === 'complete' && typeof window[${JSON.stringify(globalName)}] === 'object';`);
    } catch (_) {
      return false;
    }
  }, { what: `${label} page`, timeoutMs: 15000 });
}

module.exports = { checkViews, measure, measureColours, settle, pageReady, COMBINATIONS, PALETTES };
