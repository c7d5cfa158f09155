// Every visible character of the page with its box (CSS pixels, viewport
// coordinates) and font size: [char, left, top, right, bottom, font px].
(() => {
  const out = [];
  const shown = (el) => {
    for (let e = el; e && e.nodeType === 1; e = e.parentElement) {
      if (e.getAttribute('aria-hidden') === 'true') return false;
      const s = getComputedStyle(e);
      if (s.display === 'none' || s.visibility === 'hidden' || parseFloat(s.opacity) === 0) return false;
    }
    return true;
  };
  // Characters that an ancestor with hidden overflow cuts off are not shown.
  const clips = (el) => {
    const out = [];
    for (let e = el; e && e.nodeType === 1 && e !== document.body; e = e.parentElement) {
      const s = getComputedStyle(e);
      if (s.overflowX !== 'visible' || s.overflowY !== 'visible') out.push(e.getBoundingClientRect());
    }
    return out;
  };
  const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  const range = document.createRange();
  for (let node = walker.nextNode(); node; node = walker.nextNode()) {
    const el = node.parentElement;
    if (!el || !shown(el)) continue;
    const style = getComputedStyle(el);
    if (/rgba\(.*,\s*0\)$/.test(style.color)) continue;
    const fs = parseFloat(style.fontSize);
    const cut = clips(el);
    const text = node.data;
    for (let i = 0; i < text.length; i++) {
      let len = 1;
      const code = text.charCodeAt(i);
      if (code >= 0xd800 && code < 0xdc00) len = 2;
      range.setStart(node, i);
      range.setEnd(node, i + len);
      const rects = range.getClientRects();
      let ch = text.substr(i, len);
      i += len - 1;
      if (!rects.length) continue;
      const r = rects[0];
      if (r.width <= 0.01 || r.height <= 0) continue;
      if (r.right <= 0 || r.bottom <= 0 || r.left >= innerWidth || r.top >= innerHeight) continue;
      const cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
      if (cut.some((c) => cx < c.left || cx > c.right || cy < c.top || cy > c.bottom)) continue;
      if (/\s/.test(ch)) ch = ' ';
      else if (style.textTransform === 'uppercase') ch = ch.toUpperCase();
      else if (style.textTransform === 'lowercase') ch = ch.toLowerCase();
      out.push([ch, r.left, r.top, r.right, r.bottom, fs]);
    }
  }
  return JSON.stringify({ width: innerWidth, height: innerHeight, glyphs: out });
})();
