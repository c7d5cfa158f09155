/* Toast: the older name of the page notice, kept for pages that still call it. */
(function () {
  'use strict';
  if (window.Toast) return;

  var MISSING = '[ui-toast] ZToast 未加载,请检查 HTML 是否引入 toast.js';

  function forward(member) {
    return function (text, options) {
      var z = window.ZToast;
      if (!z || typeof z[member] !== 'function') {
        console.warn(MISSING);
        return undefined;
      }
      return member === 'show' ? z.show(text, options || {}) : z[member](text, options);
    };
  }

  window.Toast = {
    show: forward('show'),
    success: forward('success'),
    error: forward('error'),
    warn: forward('warn'),
    info: forward('info')
  };
})();
