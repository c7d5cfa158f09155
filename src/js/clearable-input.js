/* Adds a clear button to text fields marked data-clearable. */
(function () {
  'use strict';
  if (window.__CLEARABLE_INPUT_INIT__) return;
  window.__CLEARABLE_INPUT_INIT__ = true;

  var CSS = [
    '.clearable-input-wrap{position:relative;display:inline-flex;width:100%;flex:1 1 auto;min-width:0}',
    '.clearable-input-wrap>input,.clearable-input-wrap>textarea{width:100%;min-width:0}',
    '.clearable-input-wrap.is-input>input{padding-right:30px!important}',
    '.clearable-input-wrap.is-textarea>textarea{padding-right:28px!important}',
    '.input-clear-x{position:absolute;right:8px;width:18px;height:18px;padding:0;border:0;border-radius:50%;cursor:pointer;',
    'display:none;align-items:center;justify-content:center;font-size:13px;line-height:1;',
    'background:color-mix(in srgb,var(--pc-text,#f1f5f9) 14%,transparent);color:var(--pc-text-2)}',
    '.input-clear-x:hover{background:color-mix(in srgb,var(--pc-text,#f1f5f9) 24%,transparent);color:var(--pc-text,#f1f5f9)}',
    '.clearable-input-wrap.is-input .input-clear-x{top:50%;transform:translateY(-50%)}',
    '.clearable-input-wrap.is-textarea .input-clear-x{top:8px}',
    '.clearable-input-wrap.show-clear .input-clear-x{display:inline-flex}'
  ].join('\n');

  function ensureStyles() { window.PageKit.injectStyle('clearable-input-styles', CSS); }

  function label() {
    try {
      if (window.I18n && typeof window.I18n.t === 'function' && window.I18n.has('common.clear')) return window.I18n.t('common.clear');
    } catch (_) { /* texts module broken */ }
    return '清空';
  }

  function decorate(field) {
    if (field.getAttribute('data-clearable-decorated') === '1') return;
    if (field.tagName === 'INPUT' && String(field.type).toLowerCase() === 'password') return;
    if (field.disabled || field.readOnly) return;
    field.setAttribute('data-clearable-decorated', '1');
    ensureStyles();
    var isArea = field.tagName === 'TEXTAREA';
    var wrap = document.createElement('span');
    wrap.className = 'clearable-input-wrap ' + (isArea ? 'is-textarea' : 'is-input');
    field.parentNode.insertBefore(wrap, field);
    wrap.appendChild(field);
    var btn = document.createElement('button');
    btn.type = 'button';
    btn.className = 'input-clear-x';
    btn.tabIndex = -1;
    btn.textContent = '×';
    var text = label();
    btn.setAttribute('aria-label', text);
    btn.title = text;
    wrap.appendChild(btn);

    var blurTimer = null;
    function update() {
      var focused = document.activeElement === field;
      wrap.classList.toggle('show-clear', !!field.value && focused);
    }
    field.addEventListener('input', update);
    field.addEventListener('focus', update);
    field.addEventListener('blur', function () {
      clearTimeout(blurTimer);
      blurTimer = setTimeout(update, 120);
    });
    // Keep the focus in the field while the button is pressed.
    btn.addEventListener('mousedown', function (e) { e.preventDefault(); });
    btn.addEventListener('click', function () {
      field.value = '';
      field.dispatchEvent(new Event('input', { bubbles: true }));
      try { field.focus(); } catch (_) { /* detached */ }
      wrap.classList.remove('show-clear');
    });
  }

  function scan(root) {
    if (!root || root.nodeType !== 1) return;
    if (root.matches && root.matches('input[data-clearable],textarea[data-clearable]')) decorate(root);
    var found = root.querySelectorAll ? root.querySelectorAll('input[data-clearable],textarea[data-clearable]') : [];
    Array.prototype.forEach.call(found, decorate);
  }

  function start() {
    scan(document.body || document.documentElement);
    if (typeof MutationObserver !== 'function') return;
    new MutationObserver(function (records) {
      records.forEach(function (r) {
        Array.prototype.forEach.call(r.addedNodes, function (n) {
          // Our own wrapping moves a field; it is already marked.
          scan(n);
        });
      });
    }).observe(document.documentElement, { childList: true, subtree: true });
  }

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
