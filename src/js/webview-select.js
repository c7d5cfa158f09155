/* QuonSelect: draws single-choice selects as a themed button with a list.
 * The native select stays the holder of the value, so page code keeps
 * reading it and listening to its change event. */
(function () {
  'use strict';

  var MARGIN = 8;
  var GAP = 5;
  var MIN_WIDTH = 120;
  var MIN_HEIGHT = 48;
  var LABEL_CLASSES = ['form-label', 'field-label', 'lbl'];

  var controls = new Set();
  var bySelect = new Map();
  var idCounter = 0;
  var openCtl = null;
  var pageObserver = null;
  var globalBound = false;

  function isTakeable(el) {
    return !!el && el.nodeType === 1 && el.tagName === 'SELECT' && !el.multiple &&
      !(Number(el.size) > 1) && el.getAttribute('data-quon-select') !== 'off';
  }

  function optionLabel(opt) {
    return String(opt.label || opt.textContent || '').trim();
  }

  function hasClass(el, list) {
    for (var i = 0; i < list.length; i++) if (el.classList.contains(list[i])) return true;
    return false;
  }

  function accessibleName(select) {
    var own = select.getAttribute('aria-label');
    if (own) return own;
    var wrapLabel = select.closest ? select.closest('label') : null;
    if (wrapLabel) {
      var kids = wrapLabel.children;
      for (var i = 0; i < kids.length; i++) {
        var k = kids[i];
        if (k === select) continue;
        if (k.tagName === 'SPAN' || hasClass(k, LABEL_CLASSES)) {
          var t = k.textContent.trim();
          if (t) return t;
        }
      }
    }
    var prev = select.previousElementSibling;
    while (prev) {
      if (prev.tagName === 'LABEL' || hasClass(prev, LABEL_CLASSES)) {
        var pt = prev.textContent.trim();
        if (pt) return pt;
        break;
      }
      prev = prev.previousElementSibling;
    }
    return '';
  }

  function signature(select) {
    return Array.prototype.map.call(select.options, function (o) {
      return [o.value, optionLabel(o), o.disabled ? 1 : 0, o.getAttribute('data-quon-placeholder') === '1' ? 1 : 0,
        o.hidden ? 1 : 0, o.getAttribute('data-quon-search') || ''].join('\u0001');
    }).join('\u0002');
  }

  function viewport() {
    return {
      w: window.innerWidth || document.documentElement.clientWidth || 0,
      h: window.innerHeight || document.documentElement.clientHeight || 0
    };
  }

  function maxHeightSetting(select) {
    var v = parseInt(select.getAttribute('data-quon-select-max-height'), 10);
    if (isNaN(v)) return Infinity;
    return Math.max(MIN_HEIGHT, v);
  }

  function build(select) {
    var genId = 'quon-select-' + (++idCounter);
    var search = select.hasAttribute('data-quon-select-search');
    var ctl = {
      select: select, genId: genId, search: search, sig: null, observer: null,
      prevTabIndex: select.getAttribute('tabindex'), prevAriaHidden: select.getAttribute('aria-hidden')
    };

    var wrap = document.createElement('div');
    wrap.className = 'quon-select';
    wrap.setAttribute('data-quon-select-for', select.id || genId);

    var trigger = document.createElement('button');
    trigger.type = 'button';
    trigger.className = 'quon-select-trigger';
    Array.prototype.forEach.call(select.classList, function (c) {
      if (c !== 'quon-select-native') trigger.classList.add(c);
    });
    trigger.setAttribute('aria-haspopup', 'listbox');
    trigger.setAttribute('aria-expanded', 'false');
    trigger.setAttribute('aria-controls', genId + '-menu');

    var value = document.createElement('span');
    value.className = 'quon-select-value';
    trigger.appendChild(value);

    var input = null;
    if (search) {
      input = document.createElement('input');
      input.type = 'text';
      input.className = 'quon-select-search-input';
      input.setAttribute('autocomplete', 'off');
      input.setAttribute('spellcheck', 'false');
      input.hidden = true;
      trigger.appendChild(input);
    }

    var caret = document.createElement('span');
    caret.className = 'quon-select-caret';
    caret.setAttribute('aria-hidden', 'true');
    trigger.appendChild(caret);
    wrap.appendChild(trigger);

    var menu = document.createElement('div');
    menu.className = 'quon-select-menu';
    menu.id = genId + '-menu';
    menu.setAttribute('role', 'listbox');
    menu.hidden = true;
    var list = menu;
    var empty = null;
    if (search) {
      list = document.createElement('div');
      list.className = 'quon-select-list';
      list.setAttribute('role', 'presentation');
      menu.appendChild(list);
      empty = document.createElement('div');
      empty.className = 'quon-select-empty';
      empty.hidden = true;
      menu.appendChild(empty);
    }
    (document.body || document.documentElement).appendChild(menu);

    ctl.wrap = wrap;
    ctl.trigger = trigger;
    ctl.value = value;
    ctl.input = input;
    ctl.menu = menu;
    ctl.list = list;
    ctl.empty = empty;

    select.classList.add('quon-select-native');
    select.setAttribute('aria-hidden', 'true');
    select.tabIndex = -1;
    if (select.parentNode) select.parentNode.insertBefore(wrap, select.nextSibling);
    try {
      var cs = window.getComputedStyle(select);
      if (cs && cs.flexGrow && cs.flexGrow !== '0') wrap.style.flex = cs.flex;
    } catch (_) { /* no layout */ }

    trigger.addEventListener('click', function (e) {
      if (isOpen(ctl) && input && e.target === input) return;
      if (isOpen(ctl)) close(ctl, 'toggle'); else open(ctl, 'click');
    });
    trigger.addEventListener('keydown', function (e) {
      if (e.target === input) return;
      if (e.ctrlKey || e.altKey || e.metaKey) return;
      if (e.key === 'Escape' && isOpen(ctl)) { e.preventDefault(); close(ctl, 'escape'); }
      else if (e.key === 'ArrowDown' || e.key === 'ArrowUp') { e.preventDefault(); if (!isOpen(ctl)) open(ctl, 'key'); }
    });
    if (input) {
      input.addEventListener('mousedown', function (e) { e.stopPropagation(); });
      input.addEventListener('input', function () { filter(ctl); });
      input.addEventListener('keydown', function (e) {
        if (e.ctrlKey || e.altKey || e.metaKey) return;
        if (e.key === 'Escape') { e.preventDefault(); e.stopPropagation(); close(ctl, 'escape'); }
        else if (e.key === 'ArrowDown') {
          e.preventDefault();
          e.stopPropagation();
          var first = navigable(ctl)[0];
          if (first) first.focus();
        } else if (e.key === ' ' || e.key === 'Enter') {
          // Typing a blank must not toggle the trigger button around the field.
          e.stopPropagation();
          if (e.key === 'Enter') e.preventDefault();
        }
      });
      input.addEventListener('keyup', function (e) { if (e.key === ' ') e.preventDefault(); });
    }
    menu.addEventListener('click', function (e) {
      var btn = e.target && e.target.closest ? e.target.closest('.quon-select-option') : null;
      if (!btn || btn.disabled || !menu.contains(btn)) return;
      choose(ctl, Number(btn.getAttribute('data-index')));
    });
    menu.addEventListener('keydown', function (e) {
      if (e.ctrlKey || e.altKey || e.metaKey) return;
      var items = navigable(ctl);
      var at = items.indexOf(document.activeElement);
      var next = null;
      if (e.key === 'Escape') { e.preventDefault(); close(ctl, 'escape'); return; }
      if (e.key === 'ArrowDown') next = items.length ? items[(at + 1) % items.length] : null;
      else if (e.key === 'ArrowUp') next = items.length ? items[at <= 0 ? items.length - 1 : at - 1] : null;
      else if (e.key === 'Home') next = items[0] || null;
      else if (e.key === 'End') next = items[items.length - 1] || null;
      else return;
      e.preventDefault();
      if (next) next.focus();
    });

    if (typeof MutationObserver === 'function') {
      ctl.observer = new MutationObserver(function () { sync(select); });
      ctl.observer.observe(select, {
        childList: true, subtree: true, characterData: true, attributes: true,
        attributeFilter: ['disabled', 'aria-label', 'label', 'selected', 'value', 'data-quon-placeholder', 'hidden']
      });
    }
    ctl.onChange = function () { sync(select); };
    select.addEventListener('change', ctl.onChange);

    controls.add(ctl);
    bySelect.set(select, ctl);
    bindGlobal();
    sync(select);
    return ctl;
  }

  function isOpen(ctl) { return !!ctl && !ctl.menu.hidden; }

  function optionButtons(ctl) {
    return Array.prototype.slice.call(ctl.list.querySelectorAll('.quon-select-option'));
  }

  function navigable(ctl) {
    return optionButtons(ctl).filter(function (b) { return !b.hidden && !b.disabled; });
  }

  function rebuildList(ctl) {
    var select = ctl.select;
    ctl.list.innerHTML = '';
    Array.prototype.forEach.call(select.options, function (opt, index) {
      if (opt.getAttribute('data-quon-placeholder') === '1') return;
      var b = document.createElement('button');
      b.type = 'button';
      b.className = 'quon-select-option';
      b.setAttribute('role', 'option');
      b.setAttribute('data-index', String(index));
      b.setAttribute('data-value', opt.value);
      b.setAttribute('data-search-text', String(opt.getAttribute('data-quon-search') || optionLabel(opt)).toLowerCase());
      b.disabled = opt.disabled;
      var label = optionLabel(opt);
      b.textContent = label;
      b.title = label;
      if (opt.hidden) b.hidden = true;
      ctl.list.appendChild(b);
    });
  }

  function refreshMarks(ctl) {
    var sel = ctl.select.selectedIndex;
    optionButtons(ctl).forEach(function (b) {
      var on = Number(b.getAttribute('data-index')) === sel;
      b.setAttribute('aria-selected', on ? 'true' : 'false');
      b.classList.toggle('is-selected', on);
    });
  }

  function sync(select) {
    var ctl = bySelect.get(select);
    if (!ctl) return null;
    var opt = select.options[select.selectedIndex] || null;
    var placeholder = !opt || opt.getAttribute('data-quon-placeholder') === '1';
    ctl.value.textContent = opt ? optionLabel(opt) : '';
    ctl.wrap.classList.toggle('is-placeholder', placeholder);
    ctl.value.classList.toggle('is-placeholder', placeholder);
    ctl.wrap.classList.toggle('is-disabled', !!select.disabled);
    ctl.trigger.disabled = !!select.disabled;
    var name = accessibleName(select);
    [ctl.trigger, ctl.menu, ctl.input].forEach(function (el) {
      if (!el) return;
      if (name) el.setAttribute('aria-label', name); else el.removeAttribute('aria-label');
    });
    if (ctl.input) ctl.input.placeholder = select.getAttribute('data-quon-select-search') || '';
    var sig = signature(select);
    if (sig !== ctl.sig) {
      ctl.sig = sig;
      rebuildList(ctl);
      if (isOpen(ctl) && ctl.search) filter(ctl);
    }
    refreshMarks(ctl);
    if (select.disabled && isOpen(ctl)) close(ctl, 'disabled');
    return ctl.wrap;
  }

  function filter(ctl) {
    if (!ctl.search) return;
    var kw = String(ctl.input.value || '').trim().toLowerCase();
    var visible = 0;
    optionButtons(ctl).forEach(function (b) {
      var opt = ctl.select.options[Number(b.getAttribute('data-index'))];
      var show = (!opt || !opt.hidden) && (!kw || String(b.getAttribute('data-search-text')).indexOf(kw) >= 0);
      b.hidden = !show;
      if (show) visible++;
    });
    if (visible === 0) {
      var text = ctl.input.getAttribute('data-empty-text') || ctl.select.getAttribute('data-quon-select-empty') || '';
      ctl.empty.textContent = text;
      ctl.empty.hidden = !text;
    } else {
      ctl.empty.hidden = true;
    }
  }

  function place(ctl) {
    var vp = viewport();
    var r = ctl.trigger.getBoundingClientRect();
    var width = Math.min(Math.max(r.width, MIN_WIDTH), Math.max(MIN_WIDTH, vp.w - 2 * MARGIN));
    var left = Math.max(MARGIN, Math.min(r.left, vp.w - MARGIN - width));
    var menu = ctl.menu;
    menu.style.position = 'fixed';
    menu.style.width = width + 'px';
    menu.style.left = left + 'px';
    menu.style.maxHeight = '';
    var configured = maxHeightSetting(ctl.select);
    var full = menu.scrollHeight || 0;
    var wanted = Math.min(full, vp.h - 2 * MARGIN, configured);
    var below = vp.h - r.bottom - MARGIN;
    var above = r.top - MARGIN;
    var downward = below >= Math.min(wanted, 160) || below >= above;
    var room = (downward ? below : above) - GAP;
    var maxH = Math.max(MIN_HEIGHT, Math.min(room, configured));
    menu.style.maxHeight = maxH + 'px';
    menu.setAttribute('data-placement', downward ? 'below' : 'above');
    if (downward) {
      menu.style.top = (r.bottom + GAP) + 'px';
    } else {
      var h = Math.min(full || maxH, maxH);
      menu.style.top = Math.max(MARGIN, r.top - GAP - h) + 'px';
    }
  }

  function open(ctl, how) {
    if (!ctl || ctl.select.disabled) return;
    if (openCtl && openCtl !== ctl) close(openCtl, 'other');
    sync(ctl.select);
    ctl.menu.hidden = false;
    ctl.trigger.setAttribute('aria-expanded', 'true');
    ctl.wrap.classList.add('is-open');
    openCtl = ctl;
    if (ctl.search) {
      ctl.input.value = '';
      ctl.value.hidden = true;
      ctl.input.hidden = false;
      filter(ctl);
      place(ctl);
      try { ctl.input.focus(); } catch (_) { /* not focusable */ }
      return;
    }
    place(ctl);
    if (how === 'click' || how === 'key') {
      var items = navigable(ctl);
      var chosen = items.filter(function (b) { return Number(b.getAttribute('data-index')) === ctl.select.selectedIndex; })[0];
      var target = chosen || items[0];
      if (target) target.focus();
    }
  }

  function close(ctl, reason) {
    if (!ctl || !isOpen(ctl)) return;
    var hadFocusInSearch = ctl.input && document.activeElement === ctl.input;
    ctl.menu.hidden = true;
    ctl.trigger.setAttribute('aria-expanded', 'false');
    ctl.wrap.classList.remove('is-open');
    if (ctl.search) {
      ctl.input.hidden = true;
      ctl.input.value = '';
      ctl.value.hidden = false;
    }
    if (openCtl === ctl) openCtl = null;
    if (reason === 'choose' || reason === 'escape' || hadFocusInSearch) {
      try { ctl.trigger.focus(); } catch (_) { /* detached */ }
    }
  }

  function choose(ctl, index) {
    var select = ctl.select;
    close(ctl, 'choose');
    if (select.selectedIndex === index) return;
    select.selectedIndex = index;
    sync(select);
    select.dispatchEvent(new Event('change', { bubbles: true }));
  }

  function inside(ctl, node) {
    return !!node && (ctl.wrap.contains(node) || ctl.menu.contains(node));
  }

  function bindGlobal() {
    if (globalBound) return;
    globalBound = true;
    document.addEventListener('pointerdown', onOutsidePress, true);
    document.addEventListener('mousedown', onOutsidePress, true);
    document.addEventListener('focusin', function (e) {
      if (openCtl && !inside(openCtl, e.target)) close(openCtl, 'outside');
    }, true);
    document.addEventListener('scroll', function (e) {
      if (!openCtl) return;
      var t = e.target;
      if (t && t.nodeType === 1 && openCtl.menu.contains(t)) return;
      close(openCtl, 'scroll');
    }, true);
    window.addEventListener('resize', function () { if (openCtl) place(openCtl); });
    document.addEventListener('reset', function (e) {
      var form = e.target;
      setTimeout(function () {
        controls.forEach(function (c) { if (form && form.contains && form.contains(c.select)) sync(c.select); });
      }, 0);
    }, true);
    window.addEventListener('i18n:changed', function () {
      controls.forEach(function (c) { sync(c.select); });
    });
  }

  function onOutsidePress(e) {
    if (openCtl && !inside(openCtl, e.target)) close(openCtl, 'outside');
  }

  function enhance(select) {
    if (!isTakeable(select)) return null;
    var ctl = bySelect.get(select);
    if (ctl) return sync(select);
    return build(select).wrap;
  }

  function enhanceAll(root) {
    var scope = root || document;
    if (scope.nodeType === 1 && scope.tagName === 'SELECT') enhance(scope);
    if (typeof scope.querySelectorAll !== 'function') return;
    Array.prototype.forEach.call(scope.querySelectorAll('select'), enhance);
  }

  function remove(select) {
    var ctl = bySelect.get(select);
    if (!ctl) return;
    close(ctl, 'remove');
    if (ctl.observer) ctl.observer.disconnect();
    select.removeEventListener('change', ctl.onChange);
    if (ctl.wrap.parentNode) ctl.wrap.parentNode.removeChild(ctl.wrap);
    if (ctl.menu.parentNode) ctl.menu.parentNode.removeChild(ctl.menu);
    select.classList.remove('quon-select-native');
    if (ctl.prevAriaHidden === null) select.removeAttribute('aria-hidden'); else select.setAttribute('aria-hidden', ctl.prevAriaHidden);
    if (ctl.prevTabIndex === null) select.removeAttribute('tabindex'); else select.setAttribute('tabindex', ctl.prevTabIndex);
    controls.delete(ctl);
    bySelect.delete(select);
  }

  function watchPage() {
    if (pageObserver || typeof MutationObserver !== 'function' || !document.body) return;
    pageObserver = new MutationObserver(function (records) {
      records.forEach(function (r) {
        Array.prototype.forEach.call(r.addedNodes, function (n) { if (n.nodeType === 1) enhanceAll(n); });
        if (r.removedNodes.length) {
          controls.forEach(function (c) { if (!c.select.isConnected) remove(c.select); });
        }
      });
    });
    pageObserver.observe(document.body, { childList: true, subtree: true });
  }

  function start() {
    enhanceAll(document);
    watchPage();
  }

  window.QuonSelect = Object.freeze({
    enhance: enhance,
    enhanceAll: enhanceAll,
    sync: function (select) { return bySelect.has(select) ? sync(select) : null; },
    remove: remove,
    containsTarget: function (select, node) {
      var ctl = bySelect.get(select);
      return !!ctl && inside(ctl, node);
    },
    close: function () { if (openCtl) close(openCtl, 'api'); },
    dispose: function () {
      if (pageObserver) { pageObserver.disconnect(); pageObserver = null; }
      Array.from(controls).forEach(function (c) { remove(c.select); });
    }
  });

  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', start);
  else start();
})();
