/* The notes page runs as a frame of the day widget: without a bridge of its
 * own it uses its parent's (same origin only). */
(() => {
  'use strict';
  try {
    if (!window.__HOST__ && window.parent && window.parent !== window && window.parent.__HOST__) {
      window.__HOST__ = window.parent.__HOST__;
    }
  } catch (_) { /* another origin: no bridge */ }
})();
