(function () {
  try {
    if (window.__pcThemeWindowBridge) return;
    window.__pcThemeWindowBridge = true;
    var head = document.head || document.getElementsByTagName('head')[0];
    if (!head) return;

    var SHEETS = ['css/theme.css', 'css/pc-theme-system.css', 'css/pc-theme-surfaces.css', 'css/pc-theme-components.css'];
    var LEGACY = ['settings.html', 'about.html', 'feedback.html', 'quick-input.html', 'chime-popup.html',
      'reminder-popup.html', 'reminder-card.html', 'task-popup.html', 'note-editor.html',
      'share-response-popup.html', 'edit-todo-popup.html', 'dispatch-standalone.html'];
    var TRANSPARENT = ['login.html', 'settings.html', 'about.html', 'feedback.html', 'chime-popup.html',
      'reminder-popup.html', 'reminder-card.html', 'task-popup.html', 'note-invite-popup.html',
      'share-response-popup.html', 'dispatch-standalone.html', 'dispatch-3d-workbench.html',
      'dispatch-3d-launcher.html', 'desktop-day.html', 'desktop-month.html', 'anniv-card.html',
      'anniversary.html', 'chat-standalone.html', 'edit-todo-popup.html', 'habit-workbench.html', 'home.html',
      'today-focus.html', 'note-card.html', 'note-editor.html', 'note-menu.html', 'note-select.html',
      'notes-standalone.html', 'pin-card.html', 'quick-input.html', 'screenshot-ocr-result.html',
      'team-standalone-v2.html', 'team-task-detail.html'];

    function hasSheet(href) {
      var links = document.querySelectorAll('link[rel="stylesheet"]');
      for (var i = 0; i < links.length; i++) {
        var h = links[i].getAttribute('href') || '';
        var q = h.indexOf('?');
        if (h === href || (q >= 0 && h.slice(0, q) === href)) return true;
      }
      return false;
    }
    SHEETS.forEach(function (href) {
      if (hasSheet(href)) return;
      var link = document.createElement('link');
      link.rel = 'stylesheet';
      link.href = href;
      head.appendChild(link);
    });

    var theme = '';
    try { theme = new URLSearchParams(location.search).get('theme') || ''; } catch (_) { theme = ''; }
    if (!theme) {
      try { theme = localStorage.getItem('theme') || ''; } catch (_) { theme = ''; }
    }
    if (!theme || !/^[a-z0-9_-]+$/i.test(theme)) theme = 'dark';

    function applyTheme(el) {
      if (!el) return;
      Array.prototype.slice.call(el.classList).forEach(function (c) {
        if (c.indexOf('theme-') === 0) el.classList.remove(c);
      });
      el.classList.add('theme-' + theme);
    }
    function applyAll() {
      applyTheme(document.documentElement);
      applyTheme(document.body);
    }

    var segments = (location.pathname || '').split('/');
    var page = (segments[segments.length - 1] || '').toLowerCase();
    var transparent = theme === 'dark' && TRANSPARENT.indexOf(page) >= 0;
    var legacy = LEGACY.indexOf(page) >= 0;

    function syncAttributes() {
      var root = document.documentElement;
      var body = document.body;
      root.setAttribute('data-pc-window-page', page);
      [root, body].forEach(function (el) {
        if (!el) return;
        if (transparent) el.setAttribute('data-transparent-window', '1');
        else el.removeAttribute('data-transparent-window');
      });
    }
    function markBody() {
      var body = document.body;
      if (!body) return;
      body.setAttribute('data-pc-theme-window', '1');
      body.setAttribute('data-pc-window-page', page);
      if (legacy) body.setAttribute('data-pc-window-legacy', '1');
      syncAttributes();
    }

    applyAll();
    markBody();
    document.addEventListener('DOMContentLoaded', function () {
      applyAll();
      markBody();
    }, { once: true });
  } catch (_) {
    // The theme module takes over later; a failing bridge leaves what it did.
  }
})();
