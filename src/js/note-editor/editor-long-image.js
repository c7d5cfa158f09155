/* The share panel's long image: the note drawn on a canvas 720 px wide, text
 * and images in body order, images from the same-origin bytes endpoint so the
 * canvas stays exportable. */
(() => {
  'use strict';

  const t = (key, vars) => window.I18n.t(key, vars);
  const FONT = '"PingFang SC", "Noto Sans CJK SC", sans-serif';
  // The footer's fixed code: where the program is downloaded.
  const DOWNLOAD_URL = 'https://norlet.app/download';
  const QR_PX = 96;
  const QR_INK = '#2b2118';

  // The code's modules (rows of booleans) from the page's QR library, made
  // once; null when the library is missing or fails.
  let qrCache;
  const qrModules = () => {
    if (qrCache !== undefined) return qrCache;
    qrCache = null;
    const QR = window.QRCode;
    if (typeof QR !== 'function') return qrCache;
    try {
      const code = new QR(document.createElement('div'), { text: DOWNLOAD_URL, width: QR_PX, height: QR_PX,
        correctLevel: QR.CorrectLevel ? QR.CorrectLevel.M : 0 });
      const model = code._oQRCode;
      const n = model.getModuleCount();
      qrCache = Array.from({ length: n }, (_, r) => Array.from({ length: n }, (__, c) => !!model.isDark(r, c)));
    } catch (_) { qrCache = null; }
    return qrCache;
  };
  // The preview's copy of the code: one SVG path over the module grid.
  const qrSvg = () => {
    const m = qrModules();
    if (!m) return null;
    const ns = 'http://www.w3.org/2000/svg';
    const svg = document.createElementNS(ns, 'svg');
    const n = m.length;
    svg.setAttribute('viewBox', `-2 -2 ${n + 4} ${n + 4}`);
    svg.setAttribute('width', String(QR_PX));
    svg.setAttribute('height', String(QR_PX));
    svg.setAttribute('class', 'ne-long-qr');
    const bg = document.createElementNS(ns, 'rect');
    for (const [k, v] of [['x', -2], ['y', -2], ['width', n + 4], ['height', n + 4], ['fill', '#fff']]) bg.setAttribute(k, String(v));
    const path = document.createElementNS(ns, 'path');
    let d = '';
    m.forEach((row, r) => row.forEach((dark, c) => { if (dark) d += `M${c} ${r}h1v1h-1z`; }));
    path.setAttribute('d', d);
    path.setAttribute('fill', QR_INK);
    svg.append(bg, path);
    return svg;
  };
  const drawQr = (g, x, y) => {
    const m = qrModules();
    if (!m) return false;
    const cell = QR_PX / (m.length + 4);
    g.fillStyle = '#fff';
    g.fillRect(x, y, QR_PX, QR_PX);
    g.fillStyle = QR_INK;
    m.forEach((row, r) => row.forEach((dark, c) => { if (dark) g.fillRect(x + (c + 2) * cell, y + (r + 2) * cell, cell, cell); }));
    return true;
  };

  // Line breaks of a text within a width, character by character (CJK has no blanks).
  const wrap = (g, text, width) => {
    const lines = [];
    for (const para of String(text || '').split('\n')) {
      let line = '';
      for (const ch of para) {
        if (line && g.measureText(line + ch).width > width) {
          lines.push(line);
          line = ch;
        } else line += ch;
      }
      lines.push(line);
    }
    return lines;
  };

  const imageOf = async (attId) => {
    const path = `/api/notes/attachments/${encodeURIComponent(attId)}/bytes`;
    const res = await fetch(window.API.baseURL + path, { headers: window.API.getHeaders() });
    if (!res.ok) throw new Error(`${res.status}`);
    return window.createImageBitmap(await res.blob());
  };

  // The note as a list of blocks: text runs and images, in body order.
  const blocksOf = () => {
    const out = [];
    const content = document.getElementById('ne-content');
    for (const node of content.children) {
      const card = node.matches('figure.ne-att-card') ? node : null;
      if (card && card.getAttribute('data-kind') === 'image') out.push({ image: card.getAttribute('data-att-id') });
      else if (node.textContent.trim()) out.push({ text: node.textContent.trim(), heading: /^H[1-6]$/.test(node.tagName) });
      for (const img of node.querySelectorAll ? node.querySelectorAll('figure.ne-att-card[data-kind="image"]') : []) out.push({ image: img.getAttribute('data-att-id') });
    }
    for (const card of document.querySelectorAll('#ne-images figure.ne-att-card')) out.push({ image: card.getAttribute('data-att-id') });
    for (const [id, key] of [['ne-files', 'note_editor.files'], ['ne-audio', 'note_editor.recordings']]) {
      const names = [...document.querySelectorAll(`#${id} figure.ne-att-card`)].map((c) => (c.querySelector('.ne-att-name') || c).textContent.trim());
      if (names.length) out.push({ text: t(key), heading: true }, { text: names.join('\n') });
    }
    return out.filter((b) => b.text || (b.image && !String(b.image).startsWith('tmp-')));
  };

  const render = async (app, { width, pad, scaleOf }) => {
    const note = app.note;
    const inner = width - 2 * pad;
    const probe = document.createElement('canvas').getContext('2d');
    if (!probe) throw new Error('canvas');
    const items = [];
    const text = (s, size, color, weight) => {
      probe.font = `${weight || 400} ${size}px ${FONT}`;
      for (const line of wrap(probe, s, inner)) items.push({ kind: 'text', s: line, size, color, weight, h: Math.round(size * 1.6) });
    };
    const who = app.profile ? (app.profile.nickname || app.profile.username || '') : '';
    text(`${who} · ${t('note_editor.share.from')}`, 14, '#8a7a69', 600);
    text(new Date().toLocaleString(), 12, '#8a7a69');
    text(note.title || t('note_editor.title_placeholder'), 26, '#2b2118', 700);
    if (note.updated_at) text(`${t('note_editor.updated')} ${new Date(note.updated_at).toLocaleString()}`, 12, '#8a7a69');
    items.push({ kind: 'gap', h: 12 });
    for (const b of blocksOf()) {
      if (b.text) { text(b.text, b.heading ? 20 : 16, '#2b2118', b.heading ? 700 : 400); continue; }
      try {
        const bmp = await imageOf(b.image);
        const w = Math.min(inner, bmp.width);
        items.push({ kind: 'image', bmp, w, h: Math.round(bmp.height * (w / bmp.width)) + 10 });
      } catch (_) { /* an image that cannot be read is left out */ }
    }
    items.push({ kind: 'gap', h: 20 });
    // Brand and slogan at the left, the download code at the right.
    items.push({ kind: 'footer', h: QR_PX + 24 });
    const height = pad * 2 + items.reduce((n, i) => n + i.h, 0);
    const scale = scaleOf(width, height);
    const canvas = document.createElement('canvas');
    canvas.width = Math.max(1, Math.floor(width * scale));
    canvas.height = Math.max(1, Math.floor(height * scale));
    const g = canvas.getContext('2d');
    g.scale(scale, scale);
    g.fillStyle = '#fbf6ee';
    g.fillRect(0, 0, width, height);
    let y = pad;
    for (const i of items) {
      if (i.kind === 'text') {
        g.font = `${i.weight || 400} ${i.size}px ${FONT}`;
        g.fillStyle = i.color;
        g.textBaseline = 'top';
        g.fillText(i.s, pad, y + (i.h - i.size) / 2);
      } else if (i.kind === 'image') {
        g.drawImage(i.bmp, pad, y, i.w, i.h - 10);
      } else if (i.kind === 'footer') {
        g.textBaseline = 'top';
        g.font = `700 16px ${FONT}`;
        g.fillStyle = '#c9773b';
        g.fillText(t('note_editor.share.brand'), pad, y + 28);
        g.font = `400 12px ${FONT}`;
        g.fillStyle = '#8a7a69';
        g.fillText(t('note_editor.share.slogan'), pad, y + 54);
        const qx = width - pad - QR_PX;
        if (drawQr(g, qx, y)) {
          g.textAlign = 'center';
          g.fillText(t('note_editor.share.qr_caption'), qx + QR_PX / 2, y + QR_PX + 6);
          g.textAlign = 'start';
        }
      }
      y += i.h;
    }
    const blob = await new Promise((r) => canvas.toBlob((b) => r(b), 'image/png'));
    if (!blob) throw new Error('toBlob');
    return blob;
  };

  window.NoteLongImage = { render, wrap, qrModules, qrSvg, DOWNLOAD_URL };
})();
