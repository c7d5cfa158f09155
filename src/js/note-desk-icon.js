/* NoteDeskIcon: the artwork of a note on the desktop, shared by the card and
 * the multi-select overlay: the logo (a dark rounded square with a warm dot
 * and eight rays) and the shortcut arrow at its lower left. */
(() => {
  'use strict';

  const rays = () => {
    const out = [];
    for (let i = 0; i < 8; i++) {
      const a = (Math.PI / 4) * i;
      const x1 = 32 + Math.cos(a) * 13, y1 = 30 + Math.sin(a) * 13;
      const x2 = 32 + Math.cos(a) * 19, y2 = 30 + Math.sin(a) * 19;
      out.push(`<line x1="${x1.toFixed(1)}" y1="${y1.toFixed(1)}" x2="${x2.toFixed(1)}" y2="${y2.toFixed(1)}"/>`);
    }
    return out.join('');
  };

  const SVG = `<svg class="note-desk-glyph" viewBox="0 0 64 64" aria-hidden="true">
<rect x="2" y="2" width="60" height="60" rx="14" fill="#1f2330"/>
<circle cx="32" cy="30" r="8" fill="#ffb347"/>
<g stroke="#ffcf85" stroke-width="3" stroke-linecap="round">${rays()}</g>
<rect x="3" y="41" width="20" height="20" rx="5" fill="#fff"/>
<path d="M8 56 L18 46 M12 46 H18 V52" stroke="#2b6de8" stroke-width="2.6" fill="none" stroke-linecap="round" stroke-linejoin="round"/>
</svg>`;

  window.NoteDeskIcon = Object.freeze({ svg: () => SVG });
})();
