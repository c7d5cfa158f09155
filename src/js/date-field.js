/* QuonDateField: date, time and date-time fields that take typed digits and
 * arrow steps. This web view's own date field shows today's date in its parts
 * while its value stays empty and ignores typed digits, so the fields are
 * plain text fields here, edited part by part. The field keeps its element,
 * and its `value` reads and takes the same forms as the web's own fields:
 * "YYYY-MM-DD", "HH:MM", "YYYY-MM-DDTHH:MM", or "" while incomplete. */
(function () {
  'use strict';

  var KINDS = { date: 'date', time: 'time', 'datetime-local': 'datetime' };
  var PARTS = {
    y: { len: 4, min: 1, max: 9999, hint: 'yyyy' },
    m: { len: 2, min: 1, max: 12, hint: 'mm' },
    d: { len: 2, min: 1, max: 31, hint: 'dd' },
    h: { len: 2, min: 0, max: 23, hint: '--' },
    i: { len: 2, min: 0, max: 59, hint: '--' }
  };
  var SEPARATORS = '/-:. ,';
  var NATIVE = Object.getOwnPropertyDescriptor(window.HTMLInputElement.prototype, 'value');
  var fields = new Set();

  function pad(n, len) { return String(n).padStart(len, '0'); }
  function daysIn(y, m) { return new Date(Date.UTC(y, m, 0)).getUTCDate(); }
  function lang() {
    try { return window.I18n && typeof window.I18n.get === 'function' ? window.I18n.get() : 'zh-CN'; } catch (_) { return 'zh-CN'; }
  }

  // The parts and the text between them, in the reading order of `language`.
  function layout(kind, language) {
    var date = language === 'en-US' ? ['m', '/', 'd', '/', 'y'] : ['y', '/', 'm', '/', 'd'];
    if (kind === 'date') return date;
    if (kind === 'time') return ['h', ':', 'i'];
    return date.concat([' ', 'h', ':', 'i']);
  }
  function partKeys(kind) {
    return kind === 'date' ? ['y', 'm', 'd'] : kind === 'time' ? ['h', 'i'] : ['y', 'm', 'd', 'h', 'i'];
  }

  function dayMax(v) {
    return v.m ? daysIn(v.y || 2000, v.m) : 31;
  }
  function valid(v, key) {
    var p = PARTS[key];
    var n = v[key];
    if (n === null || n === undefined || n < p.min) return false;
    return n <= (key === 'd' ? dayMax(v) : p.max);
  }

  // "YYYY-MM-DD", "HH:MM" or "YYYY-MM-DDTHH:MM" from complete parts, else "".
  function iso(kind, v) {
    var keys = partKeys(kind);
    for (var i = 0; i < keys.length; i++) if (!valid(v, keys[i])) return '';
    var date = pad(v.y, 4) + '-' + pad(v.m, 2) + '-' + pad(v.d, 2);
    var time = pad(v.h, 2) + ':' + pad(v.i, 2);
    return kind === 'date' ? date : kind === 'time' ? time : date + 'T' + time;
  }

  // Parts from a text: the web forms above, or the date in `language`'s order
  // ("12/25/2026" in English); a first group of four digits is always a year.
  function parse(kind, text, language) {
    var groups = String(text || '').match(/\d+/g) || [];
    var v = { y: null, m: null, d: null, h: null, i: null };
    var order = partKeys(kind);
    if (kind !== 'time' && groups.length && groups[0].length !== 4 && language === 'en-US') {
      order = ['m', 'd', 'y'].concat(kind === 'datetime' ? ['h', 'i'] : []);
    }
    if (groups.length < order.length) return null;
    order.forEach(function (key, n) { v[key] = Number(groups[n]); });
    return iso(kind, v) ? v : null;
  }

  function attach(input) {
    if (!input || input.tagName !== 'INPUT' || input.__quonDateField) return input && input.__quonDateField;
    var kind = KINDS[String(input.getAttribute('type') || input.type || '').toLowerCase()];
    if (!kind) return null;
    var v = { y: null, m: null, d: null, h: null, i: null };
    var active = 0;
    var typed = '';
    var atFocus = '';
    var spans = [];

    var keys = function () { return layout(kind, lang()).filter(function (k) { return PARTS[k]; }); };
    var empty = function () { return partKeys(kind).every(function (k) { return v[k] === null; }); };
    var focused = function () { return input.ownerDocument.activeElement === input; };

    function render() {
      spans = [];
      var text = '';
      if (!empty() || focused()) {
        layout(kind, lang()).forEach(function (k) {
          var p = PARTS[k];
          if (!p) { text += k; return; }
          var shown = v[k] === null ? p.hint : pad(v[k], p.len);
          spans.push([text.length, text.length + shown.length]);
          text += shown;
        });
      }
      NATIVE.set.call(input, text);
      input.setAttribute('aria-invalid', String(!empty() && !iso(kind, v)));
    }
    function select() {
      if (!focused() || !spans[active]) return;
      try { input.setSelectionRange(spans[active][0], spans[active][1]); } catch (_) { /* not selectable */ }
    }
    // Every edit is an input, as with the web's own fields; a change waits for the blur.
    function changed() {
      render();
      select();
      input.dispatchEvent(new window.Event('input', { bubbles: true }));
    }
    function clampDay() {
      if (v.d !== null && v.m !== null && v.d > dayMax(v)) v.d = dayMax(v);
    }
    function move(to) {
      var n = keys().length;
      active = Math.max(0, Math.min(n - 1, to));
      typed = '';
      render();
      select();
    }

    function digit(ch) {
      var key = keys()[active];
      var p = PARTS[key];
      typed = (typed + ch).slice(-p.len);
      var n = Number(typed);
      var max = key === 'd' ? dayMax(v) : p.max;
      var full = typed.length >= p.len || n * 10 > max;
      v[key] = full ? Math.max(p.min, Math.min(max, n)) : n;
      if (key !== 'd') clampDay();
      if (full && active < keys().length - 1) { active += 1; typed = ''; } else if (full) typed = '';
    }
    function step(delta) {
      var key = keys()[active];
      var p = PARTS[key];
      var max = key === 'd' ? dayMax(v) : p.max;
      if (v[key] === null) v[key] = key === 'y' ? new Date().getFullYear() : delta > 0 ? p.min : max;
      else if (key === 'y') v[key] = Math.max(p.min, Math.min(p.max, v[key] + delta));
      else v[key] = v[key] + delta > max ? p.min : v[key] + delta < p.min ? max : v[key] + delta;
      if (key !== 'd') clampDay();
      typed = '';
    }

    input.addEventListener('keydown', function (e) {
      if (e.ctrlKey || e.metaKey || e.altKey) return;
      var last = keys().length - 1;
      var k = e.key;
      if (/^[0-9]$/.test(k)) { digit(k); e.preventDefault(); return changed(); }
      if (k === 'ArrowUp' || k === 'ArrowDown') { step(k === 'ArrowUp' ? 1 : -1); e.preventDefault(); return changed(); }
      if (k === 'ArrowLeft' || k === 'ArrowRight') { e.preventDefault(); return move(active + (k === 'ArrowLeft' ? -1 : 1)); }
      if (k === 'Home' || k === 'End') { e.preventDefault(); return move(k === 'Home' ? 0 : last); }
      if (k === 'Tab') {
        var to = active + (e.shiftKey ? -1 : 1);
        if (to < 0 || to > last) return undefined;
        e.preventDefault();
        return move(to);
      }
      if (k === 'Backspace' || k === 'Delete') {
        e.preventDefault();
        var key = keys()[active];
        if (v[key] === null && k === 'Backspace' && active > 0) return move(active - 1);
        v[key] = null;
        typed = '';
        return changed();
      }
      if (k.length === 1) {
        e.preventDefault();
        if (SEPARATORS.indexOf(k) >= 0 && typed) move(active + 1);
      }
      return undefined;
    });
    input.addEventListener('paste', function (e) {
      e.preventDefault();
      var text = e.clipboardData ? e.clipboardData.getData('text') : '';
      var got = parse(kind, text, lang());
      if (!got) return;
      v = got;
      changed();
    });
    // Typed text the keys above did not take (a drop, an input method) is read whole.
    input.addEventListener('beforeinput', function (e) {
      if (e.inputType === 'insertFromPaste') return;
      e.preventDefault();
    });
    input.addEventListener('focus', function () {
      atFocus = iso(kind, v);
      typed = '';
      render();
      select();
    });
    input.addEventListener('mouseup', function (e) {
      var at = NATIVE.get.call(input).length ? input.selectionStart : 0;
      var n = 0;
      for (var i = 0; i < spans.length; i++) if (at >= spans[i][0]) n = i;
      e.preventDefault();
      move(n);
    });
    input.addEventListener('blur', function () {
      typed = '';
      render();
      if (iso(kind, v) !== atFocus) input.dispatchEvent(new window.Event('change', { bubbles: true }));
    });

    Object.defineProperty(input, 'value', {
      configurable: true,
      get: function () { return iso(kind, v); },
      set: function (text) {
        var got = parse(kind, text, 'zh-CN');
        v = got || { y: null, m: null, d: null, h: null, i: null };
        active = 0;
        typed = '';
        render();
        select();
      }
    });

    var initial = NATIVE.get.call(input) || input.getAttribute('value') || '';
    input.type = 'text';
    input.setAttribute('data-quon-date-field', kind);
    input.setAttribute('inputmode', 'numeric');
    input.setAttribute('autocomplete', 'off');
    input.spellcheck = false;
    var api = {
      kind: kind,
      // A new order starts again at its first part.
      render: function () {
        active = 0;
        typed = '';
        input.placeholder = layout(kind, lang()).map(function (k) { return PARTS[k] ? PARTS[k].hint : k; }).join('');
        render();
        select();
      }
    };
    input.__quonDateField = api;
    fields.add(api);
    input.value = initial;
    api.render();
    return api;
  }

  function attachAll(root) {
    var list = (root || document).querySelectorAll('input[type="date"], input[type="time"], input[type="datetime-local"]');
    Array.prototype.forEach.call(list, attach);
  }

  // The parts follow the language's reading order.
  window.addEventListener('i18n:changed', function () { fields.forEach(function (f) { f.render(); }); });
  if (window.PageKit && typeof window.PageKit.onReady === 'function') window.PageKit.onReady(function () { attachAll(document); });

  window.QuonDateField = { attach: attach, attachAll: attachAll, parse: function (kind, text, language) {
    var k = KINDS[kind] || kind;
    var got = parse(k, text, language);
    return got ? iso(k, got) : '';
  } };
})();
