/* PanelShared: styles of the day widget's panels, drawers and modals, plus
 * forwarders to the shared toast and confirm dialog. */
(function () {
  'use strict';

  var CSS = [
    '.hidden{display:none!important}',
    '.ps-panel{position:fixed;inset:0;z-index:9997;display:flex;background:var(--pc-overlay-bg,rgba(0,0,0,.45))}',
    '.ps-panel-card{flex:1 1 auto;display:flex;flex-direction:column;margin:8px;border-radius:12px;overflow:hidden;',
    'background:var(--pc-popover-bg,var(--pc-card-bg,#1b2130));color:var(--pc-text,#f1f5f9);box-shadow:var(--pc-shadow-popover,0 18px 44px rgba(0,0,0,.28));',
    'border:1px solid var(--pc-line,rgba(255,255,255,.10))}',
    '.ps-panel-header{display:flex;align-items:center;justify-content:space-between;gap:8px;padding:10px 12px;',
    'background:linear-gradient(135deg,var(--pc-accent,#D0AD8E),color-mix(in srgb,var(--pc-accent,#D0AD8E) 70%,#000))}',
    '.ps-panel-title{margin:0;font-size:14px;font-weight:700;color:#fff}',
    '.ps-panel-close,.ps-modal-close{width:28px;height:28px;border-radius:50%;border:0;cursor:pointer;display:inline-flex;align-items:center;justify-content:center;',
    'background:rgba(255,255,255,.18);color:#fff;font-size:16px;line-height:1}',
    '.ps-panel-close:hover{background:rgba(255,255,255,.30)}',
    '.ps-panel-body{flex:1 1 auto;overflow:auto;padding:12px}',
    '.ps-panel-footer{display:flex;justify-content:flex-end;gap:8px;padding:10px 12px;border-top:1px solid var(--pc-line-subtle,rgba(255,255,255,.06))}',
    '.ps-drawer{left:auto;width:360px;background:none}',
    '.ps-drawer .ps-panel-card{margin:0;border-radius:0;border-width:0 0 0 1px;box-shadow:-12px 0 32px rgba(0,0,0,.22)}',
    '.ps-modal{position:fixed;inset:0;z-index:9999;display:flex;align-items:center;justify-content:center;padding:12px;box-sizing:border-box;',
    'background:var(--pc-overlay-bg,rgba(0,0,0,.45))}',
    '.ps-modal-card{width:100%;max-width:320px;max-height:90vh;display:flex;flex-direction:column;overflow:hidden;border-radius:12px;',
    'background:var(--pc-popover-bg,var(--pc-card-bg,#1b2130));color:var(--pc-text,#f1f5f9);border:1px solid var(--pc-line,rgba(255,255,255,.10));',
    'box-shadow:var(--pc-shadow-popover,0 18px 44px rgba(0,0,0,.28))}',
    '.ps-modal-header{display:flex;align-items:center;justify-content:space-between;padding:12px 14px 6px;font-size:15px;font-weight:700}',
    '.ps-modal-close{background:var(--pc-control-bg,rgba(255,255,255,.08));color:var(--pc-text-2,rgba(241,245,249,.82))}',
    '.ps-modal-body{padding:6px 14px 12px;overflow:auto;font-size:13px;line-height:1.6;color:var(--pc-text-2,rgba(241,245,249,.82))}',
    '.ps-modal-footer{display:flex;justify-content:flex-end;gap:8px;padding:10px 14px 14px}',
    '.ps-modal-hero .ps-modal-card{padding:0}',
    '.ps-hero{position:relative;height:96px;display:flex;align-items:center;justify-content:center;',
    'background:radial-gradient(120% 140% at 50% 0%,color-mix(in srgb,var(--pc-accent,#D0AD8E) 30%,transparent),transparent 72%)}',
    '.ps-hero-icon{width:56px;height:56px;border-radius:50%;display:flex;align-items:center;justify-content:center;font-size:26px;',
    'background:var(--pc-accent-soft,rgba(208,173,142,.16));color:var(--pc-accent-text)}',
    '.ps-hero-content{padding:8px 18px 4px;text-align:center}',
    '.ps-hero-actions{display:flex;gap:10px;padding:12px 18px 18px}',
    '.ps-hero-actions .ps-btn{flex:1 1 0}',
    '.ps-btn{height:34px;padding:0 14px;border-radius:8px;cursor:pointer;font-size:13px;font-weight:650;',
    'border:1px solid var(--pc-line,rgba(255,255,255,.10));background:var(--pc-control-bg,rgba(255,255,255,.08));color:var(--pc-text,#f1f5f9);',
    'transition:background .15s,border-color .15s}',
    '.ps-btn:hover{background:var(--pc-control-bg-hover,rgba(255,255,255,.16))}',
    '.ps-btn-primary{background:var(--pc-accent);border-color:transparent;color:var(--pc-on-accent)}',
    '.ps-btn-primary:hover{background:var(--pc-accent-hover,#D9BFA3)}',
    '.ps-btn-danger{color:var(--pc-danger-text);border-color:color-mix(in srgb,var(--pc-danger,#ef4444) 40%,transparent);background:transparent}',
    '.ps-btn-danger:hover{background:var(--pc-danger-bg,rgba(239,68,68,.16))}',
    '.ps-btn-danger-solid{background:var(--pc-danger-solid);border-color:transparent;color:#fff}',
    '.ps-btn-danger-solid:hover{background:var(--pc-danger-hover,#dc2626)}',
    '.ps-btn-block{display:flex;width:100%;align-items:center;justify-content:center}',
    '.ps-form-group{display:flex;flex-direction:column;gap:6px;margin-bottom:12px}',
    '.ps-form-group label{font-size:12px;color:var(--pc-text-3,rgba(241,245,249,.55))}',
    '.ps-details{border-radius:10px;border:1px solid var(--pc-line-subtle,rgba(255,255,255,.06))}',
    '.ps-details>summary{list-style:none;cursor:pointer;display:flex;align-items:center;gap:6px;padding:8px 10px}',
    '.ps-details>summary::-webkit-details-marker{display:none}',
    '.ps-details-arrow{display:inline-block;transition:transform .15s}',
    '.ps-details[open] .ps-details-arrow{transform:rotate(90deg)}',
    '.ps-fab{position:fixed;right:16px;bottom:16px;width:48px;height:48px;border-radius:50%;border:0;cursor:pointer;',
    'background:var(--pc-accent);color:var(--pc-on-accent);font-size:22px;box-shadow:0 8px 22px color-mix(in srgb,var(--pc-accent,#D0AD8E) 40%,transparent)}',
    '.ps-card{padding:12px;border-radius:12px;background:var(--pc-card-bg,rgba(255,255,255,.04));border:1px solid var(--pc-line-subtle,rgba(255,255,255,.06))}',
    '.ps-list-item{display:flex;align-items:center;gap:10px;padding:10px 12px;border-radius:10px;cursor:pointer;',
    'background:var(--pc-card-bg,rgba(255,255,255,.04));border:1px solid var(--pc-line-subtle,rgba(255,255,255,.06));transition:background .15s}',
    '.ps-list-item:hover{background:var(--pc-card-bg-hover,rgba(255,255,255,.07))}'
  ].join('\n');

  function ensureStyles() { window.PageKit.injectStyle('panel-shared-styles', CSS); }

  function toast(message, kind, durationMs) {
    var z = window.ZToast;
    if (!z || typeof z.show !== 'function') {
      console.warn('[PanelShared] ZToast 未加载:', message);
      return undefined;
    }
    return z.show(message, kind || 'info', durationMs);
  }

  function confirm(options) {
    var o = options || {};
    var z = window.ZDialog;
    if (z && typeof z.confirm === 'function') {
      return z.confirm({ title: o.title, message: o.message, confirmText: o.confirmText, cancelText: o.cancelText, danger: o.danger });
    }
    var text = [o.title, o.message].filter(function (s) { return s; }).join('\n');
    // This web view's confirm may answer with a promise, and a refused one
    // rejects: that is a no, never a yes.
    try {
      return Promise.resolve(window.confirm(text)).then(function (answer) { return answer === true; }, function () { return false; });
    } catch (_) {
      return Promise.resolve(false);
    }
  }

  var escHtml = window.PageKit.escHtml;

  // Clicking anywhere on a date or time field opens the picker, not only its icon.
  if (!window.__psDatePickerClick) {
    window.__psDatePickerClick = true;
    document.addEventListener('click', function (e) {
      var el = e.target;
      if (!el || el.tagName !== 'INPUT') return;
      var type = String(el.type || '').toLowerCase();
      if (type !== 'date' && type !== 'time' && type !== 'datetime-local') return;
      if (el.disabled || el.readOnly) return;
      try { if (typeof el.showPicker === 'function') el.showPicker(); } catch (_) { /* picker refused */ }
    }, true);
  }

  window.PageKit.onReady(ensureStyles);

  window.PanelShared = { ensureStyles: ensureStyles, toast: toast, confirm: confirm, escHtml: escHtml };
})();
