/* Start of the team panel: the session from the native side, copied where
 * the API module and the unread store read it, then the controller. */
(() => {
  'use strict';

  const kit = window.PageKit;

  const start = async () => {
    // The program's session; outside the program the stored one.
    await window.API.adoptHostSession();
    try { if (window.UnreadStore && window.UnreadStore.init) window.UnreadStore.init(); } catch (_) { /* no store */ }
    await window.TeamPanelV2.init();
  };

  window.__teamStart = start;
  kit.onReady(() => { start(); });
})();
