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
      return Promise.resolve(options ? host().core.invoke(cmd, args, options) : host().core.invoke(cmd, args));
    } catch (e) {
      return Promise.reject(e);
    }
  };

  // {"<key>":[n,n,...]} for the bytes, written as text a megabyte at a time:
  // the array of numbers that JSON.stringify would need takes 8 bytes a byte.
  const DIGITS = [];
  for (let i = 0; i < 256; i++) DIGITS.push(Array.from(String(i), (c) => c.charCodeAt(0)));
  const bytesArgsJson = (key, bytes) => {
    const CHUNK = 1 << 20;
    const out = new Uint8Array(CHUNK * 4);
    const latin1 = new TextDecoder('latin1');
    const parts = [`{${JSON.stringify(String(key))}:[`];
    for (let start = 0; start < bytes.length; start += CHUNK) {
      const end = Math.min(bytes.length, start + CHUNK);
      let n = 0;
      for (let i = start; i < end; i++) {
        if (i) out[n++] = 44;
        const d = DIGITS[bytes[i]];
        out[n++] = d[0];
        if (d.length > 1) out[n++] = d[1];
        if (d.length > 2) out[n++] = d[2];
      }
      parts.push(latin1.decode(out.subarray(0, n)));
    }
    parts.push(']}');
    return parts.join('');
  };

  // JSON.parse for a result whose `"<key>":[n,n,...]` arrays are byte values:
  // each comes back as a Uint8Array, read from the text without ever being an
  // array of numbers. The key is not looked for inside strings: there a quote
  // is always escaped.
  const parseWithBytes = (text, key) => {
    const mark = `${JSON.stringify(String(key))}:[`;
    const found = [];
    const parts = [];
    let pos = 0;
    for (let at = text.indexOf(mark); at >= 0; at = text.indexOf(mark, pos)) {
      const open = at + mark.length;
      const close = text.indexOf(']', open);
      if (close < 0) break;
      let count = close > open ? 1 : 0;
      for (let i = open; i < close; i++) if (text.charCodeAt(i) === 44) count++;
      const bytes = new Uint8Array(count);
      let n = 0;
      let v = 0;
      for (let i = open; i < close; i++) {
        const c = text.charCodeAt(i);
        if (c === 44) { bytes[n++] = v; v = 0; } else if (c >= 48 && c <= 57) v = v * 10 + (c - 48);
        else if (c > 32) throw new SyntaxError(`not a byte array at ${i}`);
      }
      if (count) bytes[n] = v;
      parts.push(text.slice(pos, open - 1), `"\\u0000${found.length}"`);
      found.push(bytes);
      pos = close + 1;
    }
    parts.push(text.slice(pos));
    if (!found.length) return JSON.parse(text);
    return JSON.parse(parts.join(''), function (k, v) {
      return k === key && typeof v === 'string' && v.charCodeAt(0) === 0 ? found[Number(v.slice(1))] : v;
    });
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
    set(key, value) {
      try { window.localStorage.setItem(key, String(value)); } catch (_) { /* quota or no storage */ }
    },
    remove(key) {
      try { window.localStorage.removeItem(key); } catch (_) { /* no storage */ }
    },
  };

  window.PageKit = Object.freeze({ host, hasBridge, invoke, bytesArgsJson, parseWithBytes, send, emit, listen, payloadOf, errorText, escHtml, injectStyle, onReady, storage });
})();
