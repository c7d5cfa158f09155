/* NoteSelect: the multi-select overlay over the note cards. It draws a copy
 * of every card; the user selects copies with a box, by click or with Shift,
 * moves the selection as a group and marks copies for deletion. The result
 * goes to the day widget, which applies it and closes the overlay. */
(() => {
  'use strict';

  const DEFAULT_PX = 48;
  const data = (() => {
    try { return window.__SELECT__ || {}; } catch (_) { return {}; }
  })();
  const scale = Number(data.scale) > 0 ? Number(data.scale) : 1;
  const icons = (Array.isArray(data.icons) ? data.icons : []).map((icon) => {
    const glyph = Number(icon.size) || DEFAULT_PX;
    const w = Number(icon.w) > 0 ? icon.w / scale : Math.max(1.7 * glyph, 86);
    const h = Number(icon.h) > 0 ? icon.h / scale : glyph + 50;
    return {
      id: String(icon.id ?? ''), x: Number(icon.x) || 0, y: Number(icon.y) || 0, glyph,
      title: typeof icon.title === 'string' ? icon.title : '',
      left: (Number(icon.x) || 0) / scale, top: (Number(icon.y) || 0) / scale, width: w, height: h,
      selected: false, deleted: false, el: null,
    };
  });

  const el = (id) => document.getElementById(id);
  const t = (key, vars) => (window.I18n ? window.I18n.t(key, vars) : key);
  const live = () => icons.filter((c) => !c.deleted);
  const count = () => icons.filter((c) => c.selected && !c.deleted).length;

  const place = (c) => {
    c.el.style.left = `${c.left}px`;
    c.el.style.top = `${c.top}px`;
    c.el.style.width = `${c.width}px`;
    c.el.style.height = `${c.height}px`;
    c.el.classList.toggle('selected', c.selected);
    c.el.classList.toggle('deleted', c.deleted);
  };
  const render = () => {
    for (const c of icons) place(c);
    const n = count();
    const counter = el('note-select-count');
    if (counter) counter.textContent = t('note_desk.selected', { n });
    const del = el('note-select-delete');
    if (del) del.disabled = n === 0;
  };

  const build = () => {
    const layer = el('note-select-layer');
    for (const c of icons) {
      const copy = document.createElement('div');
      copy.className = 'note-select-copy';
      copy.innerHTML = `<div class="note-select-logo" style="width:${c.glyph}px;height:${c.glyph}px">` +
        `${window.NoteDeskIcon ? window.NoteDeskIcon.svg() : ''}</div>` +
        `<div class="note-select-title">${PageKit.escHtml(c.title || t('note_desk.untitled'))}</div>`;
      copy.addEventListener('mousedown', (e) => pressCopy(e, c));
      c.el = copy;
      layer?.appendChild(copy);
    }
    render();
  };

  const overlaps = (c, r) => c.left <= r.right && c.left + c.width >= r.left && c.top <= r.bottom && c.top + c.height >= r.top;

  let drag = null;
  const pressCopy = (e, c) => {
    if (e.button !== 0 || c.deleted) return;
    e.stopPropagation();
    if (!c.selected) {
      if (!e.shiftKey) for (const o of icons) o.selected = false;
      c.selected = true;
    } else if (e.shiftKey) {
      c.selected = false;
    }
    drag = { kind: 'move', x: e.clientX, y: e.clientY, from: live().filter((o) => o.selected).map((o) => [o, o.left, o.top]) };
    render();
  };
  const pressBackdrop = (e) => {
    if (e.button !== 0 || el('note-select-toolbar')?.contains(e.target)) return;
    if (!e.shiftKey) for (const o of icons) o.selected = false;
    drag = { kind: 'box', x: e.clientX, y: e.clientY, shift: e.shiftKey };
    render();
  };
  const move = (e) => {
    if (!drag) return;
    if (drag.kind === 'move') {
      for (const [c, left, top] of drag.from) {
        c.left = left + (e.clientX - drag.x);
        c.top = top + (e.clientY - drag.y);
      }
    } else {
      const r = { left: Math.min(drag.x, e.clientX), top: Math.min(drag.y, e.clientY),
        right: Math.max(drag.x, e.clientX), bottom: Math.max(drag.y, e.clientY) };
      const box = el('note-select-box');
      if (box) {
        box.hidden = false;
        Object.assign(box.style, { left: `${r.left}px`, top: `${r.top}px`, width: `${r.right - r.left}px`, height: `${r.bottom - r.top}px` });
      }
      for (const c of live()) {
        if (overlaps(c, r)) c.selected = true;
        else if (!drag.shift) c.selected = false;
      }
    }
    render();
  };
  const release = () => {
    drag = null;
    const box = el('note-select-box');
    if (box) box.hidden = true;
  };

  const deleteSelected = () => {
    for (const c of icons) {
      if (c.selected) {
        c.deleted = true;
        c.selected = false;
      }
    }
    render();
  };
  const commit = () => {
    const deleted = icons.filter((c) => c.deleted).map((c) => c.id);
    const moved = [];
    for (const c of live()) {
      const x = Math.round(c.left * scale), y = Math.round(c.top * scale);
      if (x !== c.x || y !== c.y) moved.push({ id: c.id, x, y });
    }
    PageKit.emit('note-select-commit', { deleted, moved });
  };
  const cancel = () => PageKit.emit('note-select-commit', { deleted: [], moved: [] });

  PageKit.onReady(() => {
    build();
    document.addEventListener('mousedown', pressBackdrop);
    document.addEventListener('mousemove', move);
    document.addEventListener('mouseup', release);
    el('note-select-delete')?.addEventListener('click', deleteSelected);
    el('note-select-cancel')?.addEventListener('click', cancel);
    el('note-select-done')?.addEventListener('click', commit);
    document.addEventListener('keydown', (e) => {
      if (e.key === 'Delete' || e.key === 'Backspace') deleteSelected();
      else if (e.key === 'Enter') commit();
      else if (e.key === 'Escape') cancel();
    });
    document.addEventListener('contextmenu', (e) => e.preventDefault());
    window.addEventListener('i18n:changed', render);
  });

  window.NoteSelect = { icons, commit, cancel, deleteSelected };
})();
