/* Theme module: applies the theme class and widget opacity to this page and
 * keeps both in step with the other windows. */
(function () {
  'use strict';

  var IDS = ['dark', 'harbor', 'light', 'high-contrast', 'sepia', 'mint', 'sakura', 'ocean', 'iris', 'ink', 'lilac', 'mountain'];
  var LIGHT = ['light', 'sepia', 'mint', 'sakura', 'ocean', 'iris', 'lilac'];
  var TRANSPARENT_PAGES = [
    'login.html', 'settings.html', 'about.html', 'feedback.html', 'chime-popup.html', 'reminder-popup.html',
    'reminder-card.html', 'task-popup.html', 'note-invite-popup.html', 'share-response-popup.html',
    'dispatch-standalone.html', 'dispatch-3d-workbench.html', 'dispatch-3d-launcher.html', 'desktop-day.html',
    'desktop-month.html', 'anniv-card.html', 'anniversary.html', 'chat-standalone.html', 'edit-todo-popup.html',
    'habit-workbench.html', 'home.html', 'today-focus.html', 'note-card.html', 'note-editor.html', 'note-menu.html',
    'note-select.html', 'notes-standalone.html', 'pin-card.html', 'quick-input.html', 'screenshot-ocr-result.html',
    'team-standalone-v2.html', 'team-task-detail.html'
  ];
  var THEME_KEY = 'theme';
  var OPACITY_KEY = 'desktop_widget_opacity_v1';
  var DEFAULT_OPACITY = 80;

  var root = document.documentElement;
  var current = 'dark';
  var lastSeq = 0;

  function isId(v) { return typeof v === 'string' && IDS.indexOf(v) >= 0; }

  var kit = window.PageKit;
  var invoke = kit.send;
  var emit = kit.emit;
  var payloadOf = kit.payloadOf;
  var readStorage = kit.storage.get;
  var writeStorage = kit.storage.set;

  function platformName() {
    var nav = window.navigator || {};
    var text = '';
    try { text = (nav.userAgentData && nav.userAgentData.platform) || nav.platform || nav.userAgent || ''; } catch (_) { text = ''; }
    text = String(text).toLowerCase();
    if (/mac|iphone|ipad|ipod/.test(text)) return 'macos';
    if (text.indexOf('win') >= 0) return 'windows';
    return 'linux';
  }

  function pageName() {
    try {
      var path = window.location.pathname || '';
      var seg = path.split('/').pop() || '';
      return decodeURIComponent(seg).toLowerCase();
    } catch (_) {
      return '';
    }
  }

  function syncPageAttributes() {
    var name = pageName();
    var body = document.body;
    if (name) {
      root.setAttribute('data-pc-window-page', name);
      if (body) body.setAttribute('data-pc-window-page', name);
    }
    var transparent = current === 'dark' && TRANSPARENT_PAGES.indexOf(name) >= 0;
    [root, body].forEach(function (el) {
      if (!el) return;
      if (transparent) el.setAttribute('data-transparent-window', '1');
      else el.removeAttribute('data-transparent-window');
    });
  }

  function readOpacity() {
    var v = parseInt(readStorage(OPACITY_KEY), 10);
    if (isNaN(v)) v = DEFAULT_OPACITY;
    return Math.min(100, Math.max(60, v));
  }

  function isEmbeddedMonth() {
    var body = document.body;
    var page = root.getAttribute('data-pc-window-page') || (body && body.getAttribute('data-pc-window-page'));
    if (page !== 'desktop-month.html') return false;
    return root.hasAttribute('data-month-embedded') || !!(body && body.hasAttribute('data-month-embedded'));
  }

  // Math.round rounds halves up for the positive values used here.
  function strengths(theme) {
    if (theme !== 'dark' && !isEmbeddedMonth()) {
      return { bg: 100, surface: 100, card: 100, field: 100, popover: 100 };
    }
    var v = readOpacity();
    return {
      bg: v,
      surface: Math.round(10 + 0.525 * v),
      card: Math.round(18 + 0.35 * v),
      field: Math.round(12 + 0.28 * v),
      popover: Math.round(24 + 0.48 * v)
    };
  }

  function applyStrengths(theme) {
    var s = strengths(theme);
    var style = root.style;
    style.setProperty('--widget-bg-strength', s.bg + '%');
    style.setProperty('--widget-surface-strength', s.surface + '%');
    style.setProperty('--widget-card-strength', s.card + '%');
    style.setProperty('--widget-field-strength', s.field + '%');
    style.setProperty('--widget-popover-strength', s.popover + '%');
  }

  function applyTheme(id) {
    current = isId(id) ? id : 'dark';
    // The page name must be in place before the embedded-month test below.
    syncPageAttributes();
    applyStrengths(current);
    if (root.classList.contains('embedded')) {
      root.classList.toggle('embedded-light', LIGHT.indexOf(current) >= 0);
    }
    var body = document.body;
    IDS.forEach(function (t) {
      root.classList.remove('theme-' + t);
      if (body) body.classList.remove('theme-' + t);
    });
    (body || root).classList.add('theme-' + current);
    syncPageAttributes();
  }

  // Opacity messages carry a sequence so that a late, older value cannot undo a newer one.
  function acceptOpacity(value, seq) {
    var v = Number(value);
    if (value === null || value === undefined || value === '' || isNaN(v)) return false;
    var s = parseInt(seq, 10);
    if (isNaN(s)) s = 0;
    if (s !== 0 && s < lastSeq) return false;
    if (s !== 0) lastSeq = s;
    return true;
  }

  function onOpacityEvent(payload) {
    var value, seq;
    if (payload && typeof payload === 'object') {
      value = payload.value;
      seq = payload.seq;
    } else {
      value = payload;
      seq = 0;
    }
    if (!acceptOpacity(value, seq)) return;
    writeStorage(OPACITY_KEY, value);
    applyStrengths(current);
  }

  // A missing bridge skips the listeners; the page still themes itself.
  function registerHostListeners() {
    kit.listen('theme-changed', function (e) {
      var id = payloadOf(e);
      if (isId(id)) applyTheme(id);
    });
    kit.listen('widget-opacity-changed', function (e) { onOpacityEvent(payloadOf(e)); });
  }

  window.addEventListener('storage', function (e) {
    if (e.key === THEME_KEY && isId(e.newValue)) applyTheme(e.newValue);
    else if (e.key === OPACITY_KEY) applyStrengths(current);
  });

  window.addEventListener('message', function (e) {
    var d = e.data;
    if (!d || typeof d !== 'object' || d.__widgetOpacity === null || d.__widgetOpacity === undefined) return;
    if (!acceptOpacity(d.__widgetOpacity, d.__widgetOpacitySeq)) return;
    var theme = current;
    if (isId(d.__theme)) {
      theme = d.__theme;
      applyTheme(theme);
    }
    writeStorage(OPACITY_KEY, d.__widgetOpacity);
    applyStrengths(theme);
  });

  window.Theme = {
    get: function () {
      if (isId(current)) return current;
      var stored = readStorage(THEME_KEY);
      return isId(stored) ? stored : 'dark';
    },
    apply: function (id) {
      if (isId(id)) applyTheme(id);
    },
    set: function (id) {
      if (!isId(id)) return;
      writeStorage(THEME_KEY, id);
      applyTheme(id);
      invoke('note_current_theme', { theme: id });
      emit('theme-changed', id);
    },
    get list() { return IDS.slice(); }
  };

  // Start.
  root.setAttribute('data-pc-platform', platformName());
  var fromQuery = null;
  try {
    var q = new URLSearchParams(window.location.search).get('theme');
    if (isId(q)) fromQuery = q;
  } catch (_) { fromQuery = null; }
  var initial = fromQuery;
  if (!initial) {
    var stored = readStorage(THEME_KEY);
    initial = isId(stored) ? stored : 'dark';
    invoke('note_current_theme', { theme: initial });
  }
  registerHostListeners();
  if (document.body) {
    applyTheme(initial);
  } else {
    current = initial;
    IDS.forEach(function (t) { root.classList.remove('theme-' + t); });
    root.classList.add('theme-' + initial);
    applyStrengths(initial);
    syncPageAttributes();
    document.addEventListener('DOMContentLoaded', function () {
      root.classList.remove('theme-' + initial);
      applyTheme(current);
    });
  }
})();
