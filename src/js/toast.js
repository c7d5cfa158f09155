/* ZToast: the single short notice of a page. The newest toast replaces any
 * other; it floats above dialogs and takes its colours from the theme. */
(function () {
  'use strict';

  var KINDS = {
    success: { ms: 1500, tone: 'var(--pc-status-completed, #10b981)' },
    info: { ms: 1500, tone: 'var(--pc-accent, #6b7b8c)' },
    warn: { ms: 2000, tone: 'var(--pc-warning, #f59e0b)' },
    error: { ms: 2500, tone: 'var(--pc-danger, #ef4444)' }
  };
  var POSITIONS = ['tc', 'bc', 'tl', 'tr', 'bl', 'br'];
  var MODAL_WORDS = ['modal', 'dialog', 'overlay', 'popup', 'sheet'];
  var LEAVE_MS = 200;
  var EDGE = 8;

  var ICONS = {
    success: '<svg viewBox="0 0 14 14" width="14" height="14" aria-hidden="true"><circle cx="7" cy="7" r="6.2" fill="none" stroke="currentColor" stroke-width="1.4"/><path d="M4.2 7.2l1.9 1.9 3.8-4" fill="none" stroke="currentColor" stroke-width="1.5" stroke-linecap="round" stroke-linejoin="round"/></svg>',
    info: '<svg viewBox="0 0 14 14" width="14" height="14" aria-hidden="true"><circle cx="7" cy="7" r="6.2" fill="none" stroke="currentColor" stroke-width="1.4"/><circle cx="7" cy="4.2" r="0.9" fill="currentColor"/><path d="M7 6.4v4" stroke="currentColor" stroke-width="1.5" stroke-linecap="round"/></svg>',
    warn: '<svg viewBox="0 0 14 14" width="14" height="14" aria-hidden="true"><path d="M7 1.4l6 10.8H1z" fill="none" stroke="currentColor" stroke-width="1.4" stroke-linejoin="round"/><path d="M7 5.2v3.4" stroke="currentColor" stroke-width="1.5" stroke-linecap="round"/><circle cx="7" cy="10.3" r="0.85" fill="currentColor"/></svg>',
    error: '<svg viewBox="0 0 14 14" width="14" height="14" aria-hidden="true"><circle cx="7" cy="7" r="6.2" fill="none" stroke="currentColor" stroke-width="1.4"/><path d="M4.8 4.8l4.4 4.4M9.2 4.8l-4.4 4.4" stroke="currentColor" stroke-width="1.5" stroke-linecap="round"/></svg>'
  };

  var CSS = [
    '.ztoast{position:fixed;z-index:100000;display:flex;align-items:center;gap:10px;padding:11px 18px;border-radius:12px;',
    'font-size:14px;font-weight:600;line-height:1.4;max-width:380px;min-height:44px;box-sizing:border-box;white-space:pre-line;',
    'user-select:none;-webkit-user-select:none;pointer-events:none;',
    'background:var(--pc-toast-bg,color-mix(in srgb,var(--pc-accent,#6b7b8c) 14%,var(--pc-popover-bg,#1b2130)));',
    'color:var(--pc-toast-text,var(--pc-text,#f1f5f9));box-shadow:var(--pc-toast-shadow,0 12px 32px rgba(0,0,0,.28));',
    'border:1px solid var(--pc-toast-line,rgba(255,255,255,.10));opacity:1;',
    'transition:opacity .22s cubic-bezier(.32,.72,0,1),transform .22s cubic-bezier(.32,.72,0,1)}',
    '.ztoast-ic{display:inline-flex;flex:0 0 14px;width:14px;height:14px}',
    '.ztoast-ic svg{display:block}',
    '.ztoast-msg{min-width:0}',
    '.ztoast-rich{max-width:min(360px,calc(100vw - 32px));padding:12px 16px}',
    '.ztoast-rich .ztoast-msg{display:flex;flex-direction:column;gap:2px}',
    '.ztoast-title{font-size:14px;font-weight:700}',
    '.ztoast-detail{font-size:12.5px;font-weight:500;opacity:.72;white-space:nowrap;overflow:hidden;text-overflow:ellipsis;max-width:100%}',
    '.ztoast-pos-tc{top:20px;left:50%;transform:translateX(-50%);animation:ztoast-drop .26s cubic-bezier(.32,.72,0,1)}',
    '.ztoast-pos-bc{bottom:24px;left:50%;transform:translateX(-50%);animation:ztoast-rise .26s cubic-bezier(.32,.72,0,1)}',
    '.ztoast-pos-tl{top:24px;left:24px}.ztoast-pos-tr{top:24px;right:24px}',
    '.ztoast-pos-bl{bottom:24px;left:24px}.ztoast-pos-br{bottom:24px;right:24px}',
    '.ztoast-pos-tl,.ztoast-pos-tr,.ztoast-pos-bl,.ztoast-pos-br{animation:ztoast-corner .22s cubic-bezier(.32,.72,0,1)}',
    '.ztoast-placed{animation:ztoast-corner .22s cubic-bezier(.32,.72,0,1)}',
    '.ztoast-leave{opacity:0}',
    '.ztoast-leave.ztoast-pos-tc,.ztoast-leave.ztoast-pos-bc{transform:translate(-50%,-4px)}',
    '.ztoast-leave:not(.ztoast-pos-tc):not(.ztoast-pos-bc){transform:translateY(-4px)}',
    '@keyframes ztoast-drop{from{opacity:0;transform:translate(-50%,-24px)}to{opacity:1;transform:translate(-50%,0)}}',
    '@keyframes ztoast-rise{from{opacity:0;transform:translate(-50%,24px)}to{opacity:1;transform:translate(-50%,0)}}',
    '@keyframes ztoast-corner{from{opacity:0;transform:translateY(6px)}to{opacity:1;transform:translateY(0)}}',
    '.ztoast-success .ztoast-ic{color:' + KINDS.success.tone + '}',
    '.ztoast-info .ztoast-ic{color:' + KINDS.info.tone + '}',
    '.ztoast-warn .ztoast-ic{color:' + KINDS.warn.tone + '}',
    '.ztoast-error .ztoast-ic{color:' + KINDS.error.tone + '}'
  ].join('\n');

  function ensureStyles() { window.PageKit.injectStyle('ztoast-styles', CSS); }
  window.PageKit.onReady(ensureStyles);

  function isElement(v) {
    return !!v && typeof v === 'object' && v.nodeType === 1;
  }

  function resolveArgs(message, kindOrOptions, duration) {
    var opts;
    if (kindOrOptions && typeof kindOrOptions === 'object' && !isElement(kindOrOptions)) {
      opts = {};
      Object.keys(kindOrOptions).forEach(function (k) { opts[k] = kindOrOptions[k]; });
    } else {
      opts = { type: kindOrOptions || 'info', duration: duration };
    }
    opts.type = opts.type || 'info';
    return { message: message, opts: opts };
  }

  function viewport() {
    return {
      w: window.innerWidth || document.documentElement.clientWidth || 0,
      h: window.innerHeight || document.documentElement.clientHeight || 0
    };
  }

  function findModal() {
    var all = document.querySelectorAll('[class]');
    for (var i = all.length - 1; i >= 0; i--) {
      var el = all[i];
      var cls = String(el.getAttribute('class') || '');
      if (/(^|\s)ztoast/.test(cls)) continue;
      var hit = false;
      for (var w = 0; w < MODAL_WORDS.length; w++) if (cls.indexOf(MODAL_WORDS[w]) >= 0) { hit = true; break; }
      if (!hit) continue;
      var r = el.getBoundingClientRect();
      if (!r || !r.width || !r.height) continue;
      if (r.width >= 100 && r.height >= 60) return r;
    }
    return null;
  }

  function clamp(v, lo, hi) { return Math.max(lo, Math.min(hi, v)); }

  function placeAt(el, left, top) {
    el.classList.add('ztoast-placed');
    el.style.left = Math.round(left) + 'px';
    el.style.top = Math.round(top) + 'px';
  }

  function place(el, opts) {
    var vp = viewport();
    if (isElement(opts.anchor)) {
      el.style.visibility = 'hidden';
      el.style.left = '0px';
      el.style.top = '0px';
      var tr = el.getBoundingClientRect();
      var ar = opts.anchor.getBoundingClientRect();
      var left = ar.left + ar.width / 2 - tr.width / 2;
      left = clamp(left, EDGE, Math.max(EDGE, vp.w - EDGE - tr.width));
      var top = ar.top - 8 - tr.height;
      if (top < EDGE) top = ar.bottom + 8;
      placeAt(el, left, top);
      el.style.visibility = '';
      return;
    }
    if (opts.position && POSITIONS.indexOf(opts.position) >= 0) {
      el.classList.add('ztoast-pos-' + opts.position);
      return;
    }
    var modal = findModal();
    if (modal) {
      var mr = el.getBoundingClientRect();
      var l = modal.left + modal.width / 2 - mr.width / 2;
      l = clamp(l, EDGE, Math.max(EDGE, vp.w - EDGE - mr.width));
      placeAt(el, l, Math.max(EDGE, modal.top + 16));
      return;
    }
    el.classList.add('ztoast-pos-tc');
  }

  function removeAll() {
    var old = document.querySelectorAll('.ztoast');
    Array.prototype.forEach.call(old, function (n) {
      if (n.__ztoastTimers) n.__ztoastTimers.forEach(function (id) { clearTimeout(id); });
      if (n.parentNode) n.parentNode.removeChild(n);
    });
  }

  function show(message, kindOrOptions, duration) {
    ensureStyles();
    var a = resolveArgs(message, kindOrOptions, duration);
    var opts = a.opts;
    var kind = opts.type;
    var known = KINDS[kind];
    var ms = Number(opts.duration) > 0 ? Number(opts.duration) : (known ? known.ms : 1500);

    removeAll();

    var rich = !!(opts.title || opts.detail);
    var el = document.createElement('div');
    el.className = 'ztoast ztoast-' + kind + (rich ? ' ztoast-rich' : '');
    el.setAttribute('role', kind === 'error' || kind === 'warn' ? 'alert' : 'status');
    var ic = document.createElement('span');
    ic.className = 'ztoast-ic';
    ic.innerHTML = ICONS[known ? kind : 'info'];
    var msg = document.createElement('span');
    msg.className = 'ztoast-msg';
    if (rich) {
      var title = document.createElement('span');
      title.className = 'ztoast-title';
      title.textContent = String(opts.title || (a.message == null ? '' : a.message));
      msg.appendChild(title);
      if (opts.detail) {
        var detail = document.createElement('span');
        detail.className = 'ztoast-detail';
        detail.textContent = String(opts.detail);
        detail.title = String(opts.detail);
        msg.appendChild(detail);
      }
    } else {
      msg.textContent = a.message == null ? '' : String(a.message);
    }
    el.appendChild(ic);
    el.appendChild(msg);
    (document.body || document.documentElement).appendChild(el);
    place(el, opts);

    var timers = [];
    el.__ztoastTimers = timers;
    timers.push(setTimeout(function () {
      el.classList.add('ztoast-leave');
      timers.push(setTimeout(function () {
        if (el.parentNode) el.parentNode.removeChild(el);
      }, LEAVE_MS));
    }, ms));
    return el;
  }

  function kindShortcut(kind) {
    return function (message, options) {
      var o = {};
      if (options && typeof options === 'object') Object.keys(options).forEach(function (k) { o[k] = options[k]; });
      o.type = kind;
      return show(message, o);
    };
  }

  window.ZToast = {
    show: show,
    success: kindShortcut('success'),
    error: kindShortcut('error'),
    warn: kindShortcut('warn'),
    info: kindShortcut('info')
  };
  if (typeof window.toast !== 'function') window.toast = show;
})();
