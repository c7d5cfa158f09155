/* Start of the team panel: the session from the native side, copied where
 * the API module and the unread store read it, then the controller. */
(() => {
  'use strict';

  const kit = window.PageKit;

  const start = async () => {
    try {
      const creds = await kit.invoke('get_credentials', {});
      const [token, server] = Array.isArray(creds) ? creds : [];
      // Loaded as they are: the native side already holds this session.
      const API = window.API;
      if (server) {
        API.baseURL = API.normalizeLocalhost ? API.normalizeLocalhost(server) : server;
        kit.storage.set('server_url', server);
      }
      if (token) {
        API.token = token;
        kit.storage.set('token', token);
      }
    } catch (_) { /* outside the program: the stored session, if any */ }
    try { if (window.UnreadStore && window.UnreadStore.init) window.UnreadStore.init(); } catch (_) { /* no store */ }
    await window.TeamPanelV2.init();
  };

  window.__teamStart = start;
  kit.onReady(() => { start(); });
})();
