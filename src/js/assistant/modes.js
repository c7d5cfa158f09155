/* ChatModes: which of its three places the assistant page runs in (its own
 * window, the day widget's AI tab, the home page's right column), the theme it
 * takes there, the parent's bridge in the embedded places, and the widget
 * tab's input activation and header dragging. */
(() => {
  'use strict';
  const LIGHT = ['light', 'sepia', 'mint', 'sakura', 'ocean', 'iris', 'lilac'];
  const THEME_ID = /^[a-z0-9_-]+$/i;
  const PICKER_OPEN_MS = 8000;
  const PICKER_CLOSED_MS = 500;
  const FIELD_BLUR_MS = 500;
  const WINDOW_BLUR_MS = 250;

  const detect = (search) => {
    let q;
    try { q = new URLSearchParams(search || ''); } catch (_) { q = new URLSearchParams(''); }
    if (q.get('panel') === '1') return 'panel';
    if (q.get('embedded') === '1') return 'embedded';
    return 'window';
  };

  const queryTheme = (search) => {
    try {
      const t = new URLSearchParams(search || '').get('theme') || '';
      return THEME_ID.test(t) ? t : '';
    } catch (_) { return ''; }
  };

  // The parent is ours only when it has this page's own origin.
  const sameOriginParent = () => {
    try {
      if (!window.parent || window.parent === window) return null;
      return window.parent.location.origin === window.location.origin ? window.parent : null;
    } catch (_) { return null; }
  };

  const parentThemeClass = () => {
    const p = sameOriginParent();
    if (!p) return '';
    try {
      const classes = [...p.document.body.classList, ...p.document.documentElement.classList];
      const hit = classes.find((c) => c.startsWith('theme-') && THEME_ID.test(c.slice(6)));
      return hit ? hit.slice(6) : '';
    } catch (_) { return ''; }
  };

  const storedTheme = () => {
    const t = window.PageKit.storage.get('theme') || '';
    return THEME_ID.test(t) ? t : '';
  };

  const themeFor = (mode, src) => {
    const s = src || {};
    if (mode === 'window') return s.query || s.stored || 'dark';
    return s.parent || s.query || s.stored || 'dark';
  };

  const currentTheme = (mode) => themeFor(mode, {
    query: queryTheme(window.location.search),
    parent: mode === 'window' ? '' : parentThemeClass(),
    stored: storedTheme(),
  });

  const applyTheme = (mode, theme) => {
    if (!THEME_ID.test(theme || '')) return;
    const body = document.body;
    const root = document.documentElement;
    [...body.classList].filter((c) => c.startsWith('theme-')).forEach((c) => body.classList.remove(c));
    body.classList.add('theme-' + theme);
    if (mode !== 'window') {
      root.classList.toggle('embedded-light', LIGHT.includes(theme));
      body.setAttribute('data-panel-theme', theme);
    }
    try { if (window.Theme && window.Theme.apply) window.Theme.apply(theme); } catch (_) { /* theme module absent */ }
  };

  const markMode = (mode) => {
    const root = document.documentElement;
    root.classList.toggle('std', mode === 'window');
    root.classList.toggle('embedded', mode !== 'window');
    root.classList.toggle('panel', mode === 'panel');
  };

  // Embedded pages have no bridge of their own: borrow the parent's, only from our own origin.
  const borrowBridge = (mode) => {
    if (mode === 'window' || window.__HOST__) return;
    const p = sameOriginParent();
    try { if (p && p.__HOST__) window.__HOST__ = p.__HOST__; } catch (_) { /* not ours */ }
  };

  // ---- the day widget's tab: the widget takes keys only while a field is in use ----
  const isField = (el) => !!el && (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || el.isContentEditable ||
    el.getAttribute && el.getAttribute('contenteditable') === 'true');

  const pickerOpen = () => Number(window.__chatNativePickerOpenUntil || 0) > Date.now();

  const installWidgetInput = () => {
    let composing = false;
    let timer = null;
    const later = (ms, windowCase) => {
      clearTimeout(timer);
      timer = setTimeout(() => {
        if (composing || pickerOpen() || isField(document.activeElement)) return;
        if (windowCase && document.hasFocus()) return;
        window.PageKit.send('deactivate_desktop_day');
      }, ms);
    };
    document.addEventListener('compositionstart', () => { composing = true; });
    document.addEventListener('compositionend', () => { composing = false; });
    document.addEventListener('focusin', (e) => {
      if (!isField(e.target)) return;
      clearTimeout(timer);
      window.PageKit.send('activate_desktop_day_for_input');
    });
    document.addEventListener('focusout', (e) => { if (isField(e.target)) later(FIELD_BLUR_MS, false); });
    window.addEventListener('blur', () => later(WINDOW_BLUR_MS, true));
    window.addEventListener('__chatNativePickerOpening', () => { window.__chatNativePickerOpenUntil = Date.now() + PICKER_OPEN_MS; });
    window.addEventListener('__chatNativePickerClosed', () => { window.__chatNativePickerOpenUntil = Date.now() + PICKER_CLOSED_MS; });
  };

  const markPickerOpening = () => {
    window.__chatNativePickerOpenUntil = Date.now() + PICKER_OPEN_MS;
    try { window.dispatchEvent(new window.Event('__chatNativePickerOpening')); } catch (_) { /* old engine */ }
  };
  const markPickerClosed = () => {
    window.__chatNativePickerOpenUntil = Date.now() + PICKER_CLOSED_MS;
    try { window.dispatchEvent(new window.Event('__chatNativePickerClosed')); } catch (_) { /* old engine */ }
  };

  const installHeaderDrag = (header) => {
    const p = sameOriginParent();
    if (!header || !p) return;
    const post = (phase, e) => { try { p.postMessage({ __widgetDrag: phase, x: e.screenX, y: e.screenY }, window.location.origin); } catch (_) { /* parent gone */ } };
    let dragging = false;
    header.addEventListener('pointerdown', (e) => {
      const t = e.target;
      if (t.closest && (t.closest('button') || t.closest('#quota-tip') || t.closest('.no-drag'))) return;
      dragging = true;
      try { header.setPointerCapture(e.pointerId); } catch (_) { /* synthetic */ }
      post('start', e);
    });
    header.addEventListener('pointermove', (e) => { if (dragging) post('move', e); });
    const end = (e) => {
      if (!dragging) return;
      dragging = false;
      post('end', e);
    };
    header.addEventListener('pointerup', end);
    header.addEventListener('pointercancel', end);
  };

  window.ChatModes = Object.freeze({
    LIGHT, detect, queryTheme, themeFor, currentTheme, applyTheme, markMode, borrowBridge, sameOriginParent,
    installWidgetInput, installHeaderDrag, markPickerOpening, markPickerClosed,
  });
})();
