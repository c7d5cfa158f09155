/* PageKit: the helpers every page and shared module needs, so that none keeps
 * its own copy. Every page loads this script first.
 *
 * One dialect for the page scripts: classic scripts (no ES modules), each an
 * arrow-function IIFE in strict mode that sets its globals on `window`;
 * `const`/`let` (never `var`), arrow functions, template literals, async/await
 * and optional chaining, which this web view runs natively. Older files still
 * written with `var` and `function` move to it when they are next reworked. */
(() => {
  'use strict';

  // ---- the host bridge: absent when a page is opened outside the program ----

  const host = () => {
    try { return window.__HOST__ || null; } catch (_) { return null; }
  };

  const hasBridge = () => {
    const h = host();
    return !!(h && h.core && typeof h.core.invoke === 'function');
  };

  // Always a promise: it rejects without a bridge and when the call throws.
  const invoke = (cmd, args, options) => {
    try {
      return Promise.resolve(host().core.invoke(cmd, args, options));
    } catch (e) {
      return Promise.reject(e);
    }
  };

  // For calls whose answer nobody reads: failures are swallowed.
  const send = (cmd, args) => {
    if (hasBridge()) invoke(cmd, args).catch(() => {});
  };

  // A host event to every window; a missing bridge or a failure is ignored.
  const emit = (name, payload) => {
    try {
      const h = host();
      if (!h || !h.event || typeof h.event.emit !== 'function') return;
      const p = h.event.emit(name, payload);
      if (p && typeof p.catch === 'function') p.catch(() => {});
    } catch (_) { /* events are best effort */ }
  };

  // A host event listener. Resolves with the function that removes it, or null
  // when it could not be registered.
  const listen = (name, fn) => {
    const noop = () => {};
    try {
      const h = host();
      if (!h || !h.event || typeof h.event.listen !== 'function') return Promise.resolve(null);
      return Promise.resolve(h.event.listen(name, fn)).then((off) => (typeof off === 'function' ? off : noop), () => null);
    } catch (_) {
      return Promise.resolve(null);
    }
  };

  // The text of a rejection: the command bridge rejects with a plain string,
  // the service module and page code with an Error. Anything without a text
  // of its own (null, an empty message, a bare object) gives the fallback.
  const errorText = (e, fallback = '') => {
    if (typeof e === 'string') return e.trim() ? e : fallback;
    if (e && typeof e === 'object' && typeof e.message === 'string' && e.message.trim()) return e.message;
    return fallback;
  };

  // Host events arrive as {event, payload}; relayed ones may be bare values.
  const payloadOf = (e) => ((e && typeof e === 'object' && 'payload' in e) ? e.payload : e);

  // ---- markup ----------------------------------------------------------------

  const ENTITIES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };

  // Safe both as element content and inside quoted attribute values.
  const escHtml = (text) => (text === null || text === undefined ? '' : String(text).replace(/[&<>"']/g, (c) => ENTITIES[c]));

  // Adds a module's style sheet once per page; later calls find it by id.
  const injectStyle = (id, css) => {
    const existing = document.getElementById(id);
    if (existing) return existing;
    const parent = document.head || document.documentElement;
    if (!parent) return null;
    const el = document.createElement('style');
    el.id = id;
    el.textContent = css;
    parent.appendChild(el);
    return el;
  };

  const onReady = (fn) => {
    if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', fn, { once: true });
    else fn();
  };

  // ---- page storage: unavailable storage reads as empty and skips writes ------

  const storage = {
    get(key) {
      try { return window.localStorage.getItem(key); } catch (_) { return null; }
    },
    // Answers whether the value was kept; a page that loads WriteFailure hears of both outcomes.
    set(key, value) {
      const wf = window.WriteFailure;
      try {
        window.localStorage.setItem(key, String(value));
      } catch (e) {
        if (wf) wf.failed(key, e);
        return false;
      }
      if (wf) wf.written();
      return true;
    },
    remove(key) {
      try { window.localStorage.removeItem(key); } catch (_) { /* no storage */ }
    },
  };

  window.PageKit = Object.freeze({ host, hasBridge, invoke, send, emit, listen, payloadOf, errorText, escHtml, injectStyle, onReady, storage });
})();
