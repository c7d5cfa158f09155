/* The home page: a small window with a title bar and the assistant in its
 * right-column panel mode. */
(() => {
  'use strict';
  const kit = window.PageKit;
  const THEME_ID = /^[a-z0-9_-]+$/i;
  const theme = () => {
    let q = '';
    try { q = new URLSearchParams(window.location.search).get('theme') || ''; } catch (_) { q = ''; }
    if (THEME_ID.test(q)) return q;
    const s = kit.storage.get('theme') || '';
    return THEME_ID.test(s) ? s : 'dark';
  };
  const frameUrl = () => 'chat-standalone.html?panel=1&homePanelFix=20260630&theme=' + encodeURIComponent(theme());
  // Set before the frame first loads.
  const frame = document.getElementById('homeFrame');
  if (frame) frame.src = frameUrl();

  kit.onReady(() => {
    document.body.classList.add('theme-' + theme());
    const title = () => { document.title = window.I18n.t('home.ai_window_title'); };
    title();
    window.addEventListener('i18n:changed', title);
    document.getElementById('homeClose').addEventListener('click', () => {
      if (!kit.hasBridge()) { window.close(); return; }
      kit.invoke(document.body.getAttribute('data-close-command') || 'close_chat_window').catch(() => {});
    });
    document.getElementById('homeMin').addEventListener('click', () => {
      try { kit.host().window.getCurrentWindow().minimize(); } catch (_) { /* no window interface */ }
    });
  });
  window.HomePage = { frameUrl };
})();
