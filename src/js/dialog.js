/* ZDialog: the single modal dialog of a page (confirm, form, info) and the
 * light Markdown converter used for agreement and policy texts. */
(function () {
  'use strict';

  var CSS = [
    '.zdlg-mask{position:fixed;inset:0;z-index:99000;display:flex;align-items:center;justify-content:center;',
    'background:var(--pc-overlay-bg,rgba(0,0,0,.45));animation:zdlg-fade .18s ease-out}',
    '.zdlg{position:relative;box-sizing:border-box;max-width:calc(100vw - 32px);display:flex;flex-direction:column;',
    // Opaque: the popover colour is see-through on the widget pages, and a
    // backdrop blur is not drawn on every window, so the text under the
    // dialog would show between its lines.
    'background:var(--pc-window-solid-bg);color:var(--pc-text);',
    'border:1px solid var(--pc-line,rgba(255,255,255,.10));border-radius:var(--pc-radius-xl,16px);',
    'box-shadow:var(--pc-shadow-popover,0 18px 44px rgba(0,0,0,.28));animation:zdlg-pop .20s cubic-bezier(.32,.72,0,1)}',
    '.zdlg-confirm{width:340px;padding:22px 22px 18px}',
    '.zdlg-form{width:380px;max-height:80vh;overflow:hidden}',
    '.zdlg-info{width:400px;max-height:80vh;overflow:hidden}',
    '.zdlg h3{margin:0 0 8px;font-size:16px;font-weight:700;color:var(--pc-text,#f1f5f9)}',
    '.zdlg-confirm p{margin:0 0 18px;font-size:13.5px;line-height:1.6;color:var(--pc-text-2,rgba(241,245,249,.82));white-space:pre-line}',
    '.zdlg-actions{display:flex;gap:10px}',
    '.zdlg-actions .zdlg-btn{flex:1 1 0}',
    '.zdlg-btn{height:36px;padding:0 16px;border-radius:var(--pc-radius-sm,8px);font-size:13.5px;font-weight:650;cursor:pointer;',
    'border:1px solid var(--pc-line,rgba(255,255,255,.10));background:var(--pc-control-bg,rgba(255,255,255,.08));color:var(--pc-text,#f1f5f9);',
    'transition:background .15s,border-color .15s,color .15s,opacity .15s}',
    '.zdlg-btn:disabled{opacity:.55;cursor:default}',
    '.zdlg-btn-ghost:hover{background:var(--pc-control-bg-hover,rgba(255,255,255,.16))}',
    '.zdlg-btn-primary{background:var(--pc-accent,#D0AD8E);border-color:transparent;color:var(--pc-on-accent,#fff)}',
    '.zdlg-btn-primary:hover{background:var(--pc-accent-hover,#D9BFA3)}',
    '.zdlg-btn-danger{background:var(--pc-danger-solid);border-color:transparent;color:#fff}',
    '.zdlg-btn-danger:hover{background:var(--pc-danger-hover,#dc2626)}',
    '.zdlg-hero{position:relative;flex:0 0 70px;height:70px;display:flex;align-items:center;gap:12px;padding:0 20px;box-sizing:border-box;',
    'background:radial-gradient(120% 140% at 0% 0%,color-mix(in srgb,var(--illu-primary,#ff9a5f) 26%,transparent),transparent 70%)}',
    '.zdlg-quon{flex:0 0 28px;width:28px;height:28px;border-radius:50%;',
    'background:radial-gradient(circle at 38% 36%,var(--illu-core-1,#fff7e6),var(--illu-core-2,#ffe2a3) 46%,var(--illu-primary,#ff9a5f) 100%);',
    'box-shadow:0 0 14px 3px color-mix(in srgb,var(--illu-primary,#ff9a5f) 55%,transparent)}',
    '.zdlg-titles h3{margin:0;font-size:15px}',
    '.zdlg-titles p{margin:2px 0 0;font-size:12px;color:var(--pc-text-3,rgba(241,245,249,.55))}',
    '.zdlg-body{flex:1 1 auto;overflow:auto;padding:6px 20px 14px;font-size:13.5px;line-height:1.65;color:var(--pc-text-2,rgba(241,245,249,.82))}',
    '.zdlg-body input,.zdlg-body textarea,.zdlg-body select{box-sizing:border-box;width:100%;min-height:34px;padding:6px 10px;',
    'border-radius:var(--pc-radius-sm,8px);border:1px solid var(--pc-field-border,var(--pc-line,rgba(255,255,255,.10)));',
    'background:var(--pc-field-bg,rgba(255,255,255,.08));color:var(--pc-text,#f1f5f9);font:inherit;outline:none}',
    '.zdlg-body input:focus,.zdlg-body textarea:focus,.zdlg-body select:focus{border-color:var(--pc-focus-line,var(--pc-accent,#D0AD8E));',
    'box-shadow:var(--pc-focus-ring,0 0 0 3px rgba(208,173,142,.16))}',
    '.zdlg-foot{display:flex;justify-content:flex-end;gap:10px;padding:12px 20px 16px;border-top:1px solid var(--pc-line-subtle,rgba(255,255,255,.06))}',
    '.zdlg-preset-grid{display:grid;grid-template-columns:1fr 1fr;gap:8px}',
    '.zdlg-preset{display:flex;flex-direction:column;align-items:flex-start;gap:2px;padding:10px 12px;text-align:left;cursor:pointer;',
    'border-radius:var(--pc-radius-md,10px);border:1px solid var(--pc-line,rgba(255,255,255,.10));background:var(--pc-card-bg,rgba(255,255,255,.04));color:var(--pc-text,#f1f5f9)}',
    '.zdlg-preset .lbl{font-size:13px;font-weight:650}.zdlg-preset .sub{font-size:11.5px;color:var(--pc-text-3,rgba(241,245,249,.55))}',
    '.zdlg-preset.active{border-color:var(--pc-accent,#D0AD8E);background:var(--pc-accent-soft,rgba(208,173,142,.16))}',
    '.zdlg-head{padding:20px 20px 8px}',
    '.zdlg-head h3{display:flex;align-items:center;gap:8px;margin:0}',
    '.zdlg-ver{font-size:11px;font-weight:650;padding:2px 8px;border-radius:999px;background:var(--pc-accent-soft,rgba(208,173,142,.16));color:var(--pc-accent-text)}',
    '.zdlg-date{margin-top:4px;font-size:12px;color:var(--pc-text-3,rgba(241,245,249,.55))}',
    '.zdlg-info .zdlg-body h1,.zdlg-info .zdlg-body h2{font-size:16px;margin:14px 0 6px;color:var(--pc-text,#f1f5f9)}',
    '.zdlg-info .zdlg-body h3,.zdlg-info .zdlg-body h4{font-size:14px;margin:12px 0 6px;color:var(--pc-text,#f1f5f9)}',
    '.zdlg-info .zdlg-body h5,.zdlg-info .zdlg-body h6{font-size:13px;margin:10px 0 4px;color:var(--pc-text,#f1f5f9)}',
    '.zdlg-info .zdlg-body p{margin:0 0 8px}',
    '.zdlg-info .zdlg-body ul,.zdlg-info .zdlg-body ol{margin:0 0 8px;padding-left:20px}',
    '.zdlg-info .zdlg-body code{padding:1px 5px;border-radius:4px;background:var(--pc-control-bg,rgba(255,255,255,.08));font-size:12px}',
    '.zdlg-info .zdlg-body hr{border:0;border-top:1px solid var(--pc-line,rgba(255,255,255,.10));margin:12px 0}',
    '.zdlg-info section{margin:0 0 12px}',
    '.zdlg-info section h4{margin:0 0 6px;font-size:13px;color:var(--pc-text,#f1f5f9)}',
    '.zdlg-msg-lines{white-space:pre-line}',
    '.zdlg[aria-busy="true"]{cursor:progress}',
    // Theme adaptations: the card follows the theme tokens; these only tune depth.
    '.theme-dark .zdlg,.theme-ink .zdlg{background:var(--pc-popover-bg,#1b2130)}',
    '.theme-mountain .zdlg{background:var(--pc-popover-bg,#2d4a5a);box-shadow:0 18px 40px rgba(0,0,0,.34)}',
    '.theme-harbor .zdlg{background:var(--pc-popover-bg,#143f69);border-color:rgba(124,203,255,.18)}',
    '.theme-sepia .zdlg{box-shadow:0 18px 44px rgba(56,40,31,.20)}',
    '.theme-high-contrast .zdlg{background:#000;border:2px solid #fff;box-shadow:none}',
    '.theme-high-contrast .zdlg-btn{border:1px solid #fff}',
    '[data-transparent-window="1"] .zdlg-mask,.theme-dark.pc-tabbed-root .zdlg-mask,',
    '[data-pc-window-page="desktop-day.html"].theme-dark .zdlg-mask,[data-pc-window-page="desktop-month.html"].theme-dark .zdlg-mask{',
    'backdrop-filter:blur(3px);-webkit-backdrop-filter:blur(3px)}',
    '[data-transparent-window="1"] .zdlg,.theme-dark.pc-tabbed-root .zdlg,',
    '[data-pc-window-page="desktop-day.html"].theme-dark .zdlg,[data-pc-window-page="desktop-month.html"].theme-dark .zdlg{',
    // The card's fill is the dialog strength above a 60 % floor, as the theme
    // derives it: the strength alone let the page show through the text.
    'background:var(--pc-dialog-bg,color-mix(in srgb,#1b222e 88%,transparent));',
    'backdrop-filter:blur(24px) saturate(140%);-webkit-backdrop-filter:blur(24px) saturate(140%)}',
    '@keyframes zdlg-fade{from{opacity:0}to{opacity:1}}',
    '@keyframes zdlg-pop{from{opacity:0;transform:translateY(8px) scale(.94)}to{opacity:1;transform:none}}'
  ].join('\n');

  function ensureStyles() { window.PageKit.injectStyle('zdialog-styles', CSS); }
  window.PageKit.onReady(ensureStyles);

  var esc = window.PageKit.escHtml;

  // HTML that pages hand over for the info body (agreements and policies from
  // the service among them) is cleaned before it reaches the DOM.
  var SAFE_TAGS = ['P', 'BR', 'HR', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'UL', 'OL', 'LI', 'STRONG', 'B', 'EM', 'I', 'CODE',
    'PRE', 'BLOCKQUOTE', 'SPAN', 'DIV', 'SECTION', 'SMALL', 'SUB', 'SUP', 'TABLE', 'THEAD', 'TBODY', 'TR', 'TH', 'TD'];
  function sanitize(html) {
    var text = html === null || html === undefined ? '' : String(html);
    var purify = window.DOMPurify;
    if (purify && typeof purify.sanitize === 'function') {
      return purify.sanitize(text, { USE_PROFILES: { html: true } });
    }
    // Without the library keep a small set of text tags and no attributes.
    var doc = new window.DOMParser().parseFromString('<body>' + text + '</body>', 'text/html');
    function clean(node, out) {
      Array.prototype.forEach.call(node.childNodes, function (n) {
        if (n.nodeType === 3) {
          out.appendChild(document.createTextNode(n.nodeValue));
        } else if (n.nodeType === 1) {
          if (SAFE_TAGS.indexOf(n.tagName) >= 0) {
            var el = document.createElement(n.tagName.toLowerCase());
            clean(n, el);
            out.appendChild(el);
          } else if (['SCRIPT', 'STYLE', 'TEMPLATE', 'IFRAME', 'OBJECT', 'EMBED', 'NOSCRIPT'].indexOf(n.tagName) < 0) {
            clean(n, out);
          }
        }
      });
    }
    var holder = document.createElement('div');
    clean(doc.body, holder);
    return holder.innerHTML;
  }

  var active = null; // { mask, card, onKey, settle }

  function teardown(d) {
    if (!d) return;
    document.removeEventListener('keydown', d.onKey, true);
    if (d.mask.parentNode) d.mask.parentNode.removeChild(d.mask);
    if (active === d) active = null;
  }

  // A dialog that a newer one replaces answers as if dismissed, so nobody waits forever.
  function replaceActive() {
    var prev = active;
    var stale = document.querySelectorAll('.zdlg-mask');
    Array.prototype.forEach.call(stale, function (m) { if (!prev || m !== prev.mask) m.parentNode.removeChild(m); });
    if (!prev) return;
    teardown(prev);
    if (typeof prev.settle === 'function') {
      try { prev.settle(); } catch (_) { /* ignored */ }
    }
  }

  function open(kindClass, keys, onMask) {
    ensureStyles();
    replaceActive();
    var mask = document.createElement('div');
    mask.className = 'zdlg-mask';
    var card = document.createElement('div');
    card.className = 'zdlg ' + kindClass;
    card.setAttribute('role', 'dialog');
    card.setAttribute('aria-modal', 'true');
    mask.appendChild(card);
    var d = { mask: mask, card: card, settle: null };
    d.onKey = function (e) {
      if (active !== d) return;
      var fn = keys[e.key];
      if (!fn) return;
      e.preventDefault();
      fn(e);
    };
    mask.addEventListener('click', function (e) {
      if (e.target === mask && onMask) onMask();
    });
    document.addEventListener('keydown', d.onKey, true);
    (document.body || document.documentElement).appendChild(mask);
    active = d;
    return d;
  }

  function button(cls, text, attr) {
    var b = document.createElement('button');
    b.type = 'button';
    b.className = cls;
    b.setAttribute(attr, '');
    b.textContent = text;
    return b;
  }

  function confirm(options) {
    var o = options || {};
    var d;
    var settled = false;
    var resolveFn;
    var promise = new Promise(function (resolve) { resolveFn = resolve; });
    function finish(v) {
      if (settled) return;
      settled = true;
      teardown(d);
      resolveFn(v);
    }
    d = open('zdlg-confirm', {
      Escape: function () { finish(false); },
      Enter: function () { finish(true); }
    }, function () { if (!o.danger) finish(false); });
    d.settle = function () { if (!settled) { settled = true; resolveFn(false); } };
    var html = '';
    if (o.title) html += '<h3>' + esc(o.title) + '</h3>';
    html += '<p data-zdlg-msg>' + esc(o.message) + '</p>';
    d.card.innerHTML = html;
    var actions = document.createElement('div');
    actions.className = 'zdlg-actions';
    var cancel = button('zdlg-btn zdlg-btn-ghost pc-btn-state pc-action-ghost', o.cancelText || '取消', 'data-cancel');
    var ok = button('zdlg-btn ' + (o.danger ? 'zdlg-btn-danger pc-btn-state pc-action-danger' : 'zdlg-btn-primary pc-btn-state pc-action-accent'),
      o.confirmText || '确定', 'data-ok');
    cancel.addEventListener('click', function () { finish(false); });
    ok.addEventListener('click', function () { finish(true); });
    actions.appendChild(cancel);
    actions.appendChild(ok);
    d.card.appendChild(actions);
    var msgEl = d.card.querySelector('[data-zdlg-msg]');
    promise.setMessage = function (text) {
      if (settled) return;
      msgEl.textContent = text === null || text === undefined ? '' : String(text);
    };
    return promise;
  }

  function form(options) {
    var o = options || {};
    var busy = false;
    var closed = false;
    var d;
    function close() {
      if (closed) return;
      closed = true;
      teardown(d);
    }
    function cancelIt() {
      if (busy || closed) return;
      close();
      if (typeof o.onCancel === 'function') {
        try { o.onCancel(); } catch (err) { console.error('[ZDialog] form cancel failed:', err); }
      }
    }
    d = open('zdlg-form', { Escape: cancelIt }, null);
    var hero = '<div class="zdlg-hero"><div class="zdlg-quon"></div><div class="zdlg-titles"><h3>' + esc(o.title) + '</h3>' +
      (o.subtitle ? '<p>' + esc(o.subtitle) + '</p>' : '') + '</div></div>';
    d.card.innerHTML = hero + '<div class="zdlg-body"></div>';
    // The form content is the calling page's own markup (fields, preset grids).
    d.card.querySelector('.zdlg-body').innerHTML = o.content == null ? '' : String(o.content);
    var foot = document.createElement('div');
    foot.className = 'zdlg-foot';
    var cancel = button('zdlg-btn zdlg-btn-ghost pc-btn-state pc-action-ghost', o.cancelText || '取消', 'data-cancel');
    var ok = button('zdlg-btn zdlg-btn-primary pc-btn-state pc-action-accent', o.confirmText || '保存', 'data-ok');
    foot.appendChild(cancel);
    foot.appendChild(ok);
    d.card.appendChild(foot);

    function setBusy(on) {
      busy = on;
      cancel.disabled = on;
      ok.disabled = on;
      d.card.setAttribute('aria-busy', on ? 'true' : 'false');
    }
    function afterResult(result) {
      if (result === false) return;
      close();
    }
    function submit() {
      if (busy || closed) return;
      var result;
      try {
        result = typeof o.onSubmit === 'function' ? o.onSubmit() : undefined;
      } catch (err) {
        console.error('[ZDialog] form submit failed:', err);
        return;
      }
      if (result && typeof result.then === 'function') {
        setBusy(true);
        result.then(afterResult, function (err) {
          console.error('[ZDialog] form submit failed:', err);
        }).then(function () {
          if (!closed) setBusy(false);
          else busy = false;
        });
      } else {
        afterResult(result);
      }
    }
    cancel.addEventListener('click', cancelIt);
    ok.addEventListener('click', submit);
    return { close: close };
  }

  function info(options) {
    var o = options || {};
    var d;
    var settled = false;
    var resolveFn;
    var promise = new Promise(function (resolve) { resolveFn = resolve; });
    function done() {
      if (settled) return;
      settled = true;
      teardown(d);
      resolveFn();
    }
    d = open('zdlg-info', { Escape: done, Enter: done }, done);
    d.settle = function () { if (!settled) { settled = true; resolveFn(); } };
    var head = '<div class="zdlg-head"><h3>' + esc(o.title) +
      (o.version ? ' <span class="zdlg-ver">' + esc(o.version) + '</span>' : '') + '</h3>' +
      (o.date ? '<div class="zdlg-date">' + esc(o.date) + '</div>' : '') + '</div>';
    var body;
    var sections = Array.isArray(o.sections) ? o.sections.filter(function (s) {
      return s && Array.isArray(s.items) && s.items.length > 0;
    }) : [];
    if (o.bodyHtml) {
      body = sanitize(o.bodyHtml);
    } else if (sections.length) {
      body = sections.map(function (s) {
        return '<section><h4>' + esc(s.label) + '</h4><ul>' +
          s.items.map(function (it) { return '<li>' + esc(it) + '</li>'; }).join('') + '</ul></section>';
      }).join('');
    } else {
      body = '<p class="zdlg-msg-lines">' + esc(o.message).replace(/\r?\n/g, '<br>') + '</p>';
    }
    d.card.innerHTML = head + '<div class="zdlg-body">' + body + '</div>';
    var foot = document.createElement('div');
    foot.className = 'zdlg-foot';
    var close = button('zdlg-btn zdlg-btn-primary pc-btn-state pc-action-accent', o.closeText || '知道了', 'data-close');
    close.addEventListener('click', done);
    foot.appendChild(close);
    d.card.appendChild(foot);
    return promise;
  }

  function inline(s) {
    return s
      .replace(/\*\*(.+?)\*\*/g, '<strong>$1</strong>')
      .replace(/__(.+?)__/g, '<strong>$1</strong>')
      .replace(/`([^`]+?)`/g, '<code>$1</code>')
      .replace(/(^|[^*])\*([^*]+?)\*/g, '$1<em>$2</em>');
  }

  function mdToHtml(text) {
    if (!text) return '';
    var lines = esc(text).split(/\r?\n/);
    var blocks = [];
    var para = null;
    var list = null; // { tag, items }
    function endPara() { if (para) { blocks.push('<p>' + para.join('<br>') + '</p>'); para = null; } }
    function endList() {
      if (list) {
        blocks.push('<' + list.tag + '>' + list.items.map(function (i) { return '<li>' + i + '</li>'; }).join('') + '</' + list.tag + '>');
        list = null;
      }
    }
    lines.forEach(function (raw) {
      var line = raw.trim();
      var m;
      if (!line) { endPara(); endList(); return; }
      if ((m = /^(#{1,6}) (.*)$/.exec(line))) {
        endPara(); endList();
        blocks.push('<h' + m[1].length + '>' + inline(m[2].trim()) + '</h' + m[1].length + '>');
      } else if (/^(-{3,}|\*{3,}|_{3,})$/.test(line)) {
        endPara(); endList();
        blocks.push('<hr>');
      } else if ((m = /^[-*+] (.*)$/.exec(line)) || (m = /^\d+\. (.*)$/.exec(line))) {
        var tag = /^\d/.test(line) ? 'ol' : 'ul';
        endPara();
        if (list && list.tag !== tag) endList();
        if (!list) list = { tag: tag, items: [] };
        list.items.push(inline(m[1].trim()));
      } else {
        endList();
        if (!para) para = [];
        para.push(inline(line));
      }
    });
    endPara();
    endList();
    return blocks.join('\n');
  }

  window.ZDialog = { confirm: confirm, form: form, info: info, mdToHtml: mdToHtml };
})();
