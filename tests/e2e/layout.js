'use strict';
// Layout checks of a page as its window shows it, in the real web view: no
// two visible text boxes overlap, no text is cut off by a container that
// clips, nothing visible is drawn outside the window, and no text key shows
// raw. Later pages run their views through `checkViews` in both languages and
// in a dark and a light theme.
const { until } = require('./program.js');

// Runs in the page; answers a list of problems, each naming the text or element.
const MEASURE = String.raw`
  const W = window.innerWidth, H = window.innerHeight;
  const SLACK = 1;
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

  for (let i = 0; i < texts.length; i++) {
    for (let j = i + 1; j < texts.length; j++) {
      const a = texts[i], b = texts[j];
      if (a.el === b.el || a.el.contains(b.el) || b.el.contains(a.el)) continue;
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
      const inner = { left: box.left + e.clientLeft, top: box.top + e.clientTop, right: box.left + e.clientLeft + e.clientWidth, bottom: box.top + e.clientTop + e.clientHeight };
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

// The layout problems of the page in window `label` as it stands now.
function measure(channel, label) {
  return channel.eval(label, MEASURE);
}

// Lets the page settle: layout, the window fit it asks for, and a frame more.
async function settle(channel, label) {
  await channel.eval(label, 'await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))); await new Promise((r) => setTimeout(r, 120)); return null;');
}

const COMBINATIONS = [
  { lang: 'zh-CN', theme: 'dark' },
  { lang: 'zh-CN', theme: 'light' },
  { lang: 'en-US', theme: 'dark' },
  { lang: 'en-US', theme: 'light' },
];

// Shows each view (`views`: [{ name, show: JS that puts the page into that
// view }]) in both languages, dark and light, and collects every problem with
// the view and combination it was found in. `reset` runs before each view.
async function checkViews(channel, label, views, { reset = '' } = {}) {
  const problems = [];
  for (const { lang, theme } of COMBINATIONS) {
    for (const view of views) {
      await channel.eval(label, `I18n.sync(${JSON.stringify(lang)}); Theme.apply(${JSON.stringify(theme)}); ${reset}; ${view.show}; return null;`);
      await settle(channel, label);
      for (const p of await measure(channel, label)) problems.push(`${view.name} [${lang}, ${theme}]: ${p}`);
    }
  }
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

module.exports = { checkViews, measure, settle, pageReady, COMBINATIONS };
