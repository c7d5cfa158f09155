/* BookmarkReorder: the long-press drag of the bookmark strip. Held still for
 * 200 ms an icon follows the pointer; dropped between icons it moves there
 * (sort_order 10, 20, …), dropped on the overflow chip it is unpinned, and
 * Escape puts everything back. */
(() => {
  'use strict';
  const TAG = '[BookmarkStrip]';
  const LONG_PRESS_MS = 200;
  const STILL_PX = 4;
  const SORT_STEP = 10;

  const t = (key, vars) => window.I18n.t(key, vars);
  const errText = (e) => String(window.PageKit.errorText(e) || e || '');

  // The pinned ids after moving `id` to `target` among the other shown icons (the hidden ones keep their places after
  // them), numbered 10, 20, …; null when nothing moves.
  function reorderPinned(ids, id, target, shown) {
    const from = ids.indexOf(id);
    if (from < 0) return null;
    const visible = ids.slice(0, shown).filter((x) => x !== id);
    const rest = ids.slice(shown).filter((x) => x !== id);
    const at = Math.max(0, Math.min(visible.length, target));
    visible.splice(at, 0, id);
    const order = visible.concat(rest);
    if (order.every((x, i) => x === ids[i])) return null;
    return order.map((x, i) => ({ id: x, sort_order: (i + 1) * SORT_STEP }));
  }

  // The index among the other icons: the first whose middle lies right of x, else the end.
  function targetIndex(middles, x) {
    const i = middles.findIndex((m) => m > x);
    return i < 0 ? middles.length : i;
  }

  function attach(strip) {
    const area = strip._area;
    if (!area || area._reorderBound) return;
    area._reorderBound = true;
    area.addEventListener('pointerdown', (e) => {
      if (e.button !== 0) return;
      const icon = e.target.closest && e.target.closest('.bm-icon');
      if (!icon || !area.contains(icon)) return;
      press(strip, icon, e);
    });
  }

  function press(strip, icon, e) {
    const start = { x: e.clientX, y: e.clientY };
    let drag = null;
    const timer = setTimeout(() => { drag = begin(strip, icon, start); }, LONG_PRESS_MS);
    const move = (ev) => {
      if (!drag) {
        if (Math.abs(ev.clientX - start.x) > STILL_PX || Math.abs(ev.clientY - start.y) > STILL_PX) stop();
        return;
      }
      follow(strip, drag, ev.clientX, ev.clientY);
    };
    const key = (ev) => {
      if (ev.key !== 'Escape' || !drag) return;
      ev.preventDefault();
      ev.stopImmediatePropagation();
      drag.cancelled = true;
      finish();
    };
    const up = () => finish();
    function stop() {
      clearTimeout(timer);
      window.removeEventListener('pointermove', move, true);
      window.removeEventListener('pointerup', up, true);
      window.removeEventListener('pointercancel', up, true);
      document.removeEventListener('keydown', key, true);
    }
    function finish() {
      stop();
      if (drag) drop(strip, drag);
    }
    window.addEventListener('pointermove', move, true);
    window.addEventListener('pointerup', up, true);
    window.addEventListener('pointercancel', up, true);
    document.addEventListener('keydown', key, true);
  }

  function begin(strip, icon, start) {
    const area = strip._area;
    const id = icon.getAttribute('data-id');
    const r = icon.getBoundingClientRect();
    const others = [...area.querySelectorAll('.bm-icon')].filter((n) => n !== icon);
    const middles = others.map((n) => { const b = n.getBoundingClientRect(); return b.left + b.width / 2; });
    const holder = document.createElement('span');
    holder.className = 'bm-placeholder';
    icon.parentNode.insertBefore(holder, icon);
    icon.classList.add('bm-dragging');
    icon.style.position = 'fixed';
    icon.style.left = `${r.left}px`;
    icon.style.top = `${r.top}px`;
    icon.style.zIndex = '60';
    icon.style.pointerEvents = 'none';
    document.body.appendChild(icon);
    strip._dragClickBlock = true;
    return { id, icon, holder, others, middles, grab: { x: start.x - r.left, y: start.y - r.top }, target: null, onChip: false, cancelled: false };
  }

  function follow(strip, drag, x, y) {
    drag.icon.style.left = `${x - drag.grab.x}px`;
    drag.icon.style.top = `${y - drag.grab.y}px`;
    const chip = strip._area.querySelector('.bm-more');
    let onChip = false;
    if (chip) {
      const c = chip.getBoundingClientRect();
      onChip = x >= c.left && x <= c.right && y >= c.top && y <= c.bottom;
      chip.classList.toggle('bm-drop-target', onChip);
    }
    drag.onChip = onChip;
    drag.target = targetIndex(drag.middles, x);
    const before = drag.others[drag.target];
    const parent = drag.holder.parentNode;
    if (!parent) return;
    if (before) parent.insertBefore(drag.holder, before);
    else if (chip && chip.parentNode === parent) parent.insertBefore(drag.holder, chip);
    else parent.appendChild(drag.holder);
  }

  async function drop(strip, drag) {
    drag.icon.remove();
    drag.holder.remove();
    // The click that ends the press must not open the site.
    setTimeout(() => { strip._dragClickBlock = false; }, 0);
    const api = window.API;
    if (drag.cancelled) { strip._draw(); return; }
    if (drag.onChip) {
      try { await api.updateBookmark(drag.id, { pinned: 0 }); } catch (e) { console.warn(TAG, 'unpin failed:', errText(e)); strip.toast(t('bm.sync_failed'), true); }
      strip.refresh();
      return;
    }
    const pinned = strip.pinnedOf(strip.getState().bookmarks);
    const ids = pinned.map((b) => String(b.id));
    const items = drag.target === null ? null : reorderPinned(ids, String(drag.id), drag.target, strip._shownCount || ids.length);
    if (!items) { strip._draw(); return; }
    const byId = new Map(pinned.map((b) => [String(b.id), b]));
    const body = items.map((it) => {
      const b = byId.get(it.id);
      b.sort_order = it.sort_order;
      return { id: b.id, sort_order: it.sort_order };
    });
    strip._draw();
    try {
      await api.reorderBookmarks(body);
    } catch (e) {
      console.warn(TAG, 'reorder failed:', errText(e));
      strip.toast(t('bm.sync_failed'), true);
      strip.refresh();
    }
  }

  window.BookmarkReorder = { attach, reorderPinned, targetIndex };
})();
