/* The tools page object and the small helpers its cards share: texts, toasts,
 * element lookups and the host bridge (or a stand-in that always fails). */
(() => {
  'use strict';

  const BRIDGE_UNAVAILABLE = 'HOST_BRIDGE_UNAVAILABLE';

  const kit = () => window.PageKit;
  const host = () => (kit() ? kit().host() : window.__HOST__ || null);
  const hasBridge = () => {
    const h = host();
    return !!(h && h.core && typeof h.core.invoke === 'function');
  };

  const bridgeError = () => {
    const e = new Error('The host bridge is unavailable.');
    e.code = BRIDGE_UNAVAILABLE;
    return e;
  };

  // Always a promise; without a bridge it fails with the bridge-missing code.
  const invoke = (cmd, args) => {
    if (!hasBridge()) return Promise.reject(bridgeError());
    if (kit()) return kit().invoke(cmd, args);
    try {
      return Promise.resolve(host().core.invoke(cmd, args));
    } catch (e) {
      return Promise.reject(e);
    }
  };

  // Resolves with the remover, or null when nobody can be listened to.
  const listen = (name, fn) => {
    if (kit()) return kit().listen(name, fn);
    const h = host();
    if (!h || !h.event || typeof h.event.listen !== 'function') return Promise.resolve(null);
    return Promise.resolve(h.event.listen(name, fn)).catch(() => null);
  };

  const t = (key, vars) => (window.I18n && typeof window.I18n.t === 'function' ? window.I18n.t(key, vars) : key);

  const toast = (kind, key, vars) => {
    const z = window.ZToast;
    if (!z || typeof z.show !== 'function') return;
    try { z.show(t(key, vars), kind); } catch (_) { /* a toast must not break the page */ }
  };

  const $ = (id) => document.getElementById(id);

  // A text drawn by code: the key goes to data-i18n too, so a language change redraws it.
  const setKey = (el, key, vars) => {
    if (!el) return;
    if (vars) el.removeAttribute('data-i18n'); else el.setAttribute('data-i18n', key);
    el.textContent = t(key, vars);
  };

  const show = (el, on) => { if (el) el.hidden = !on; };

  const codeOf = (error) => {
    if (error && typeof error === 'object') return String(error.code || (error.error && error.error.code) || '');
    if (typeof error === 'string') {
      try {
        const parsed = JSON.parse(error);
        if (parsed && typeof parsed === 'object') return String(parsed.code || '');
      } catch (_) { /* a plain text */ }
    }
    return '';
  };

  window.ToolsUi = Object.freeze({ BRIDGE_UNAVAILABLE, host, hasBridge, invoke, listen, t, toast, $, setKey, show, codeOf });

  window.ToolsApp = {
    activeView: 'home',
    shareController: null,
    importController: null,
    busy: false,
    sharePreparingTimer: null,
    shareExpiryTimer: null,
    shareExpiryAt: 0,
    lastShareFailureSequence: null,
    shareExpirySeconds: 1800,
    shareExpiryCustom: false,
    keepAwake: { enabled: false, keep_display_on: false, supported: true },
    keepAwakeBusy: false,
  };
})();
