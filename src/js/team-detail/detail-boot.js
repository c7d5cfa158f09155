/* Start of the task detail page: the session from the native side, the
 * close button, Escape anywhere, then the controller. */
(() => {
  'use strict';

  const kit = window.PageKit;
  const close = () => {
    if (kit.hasBridge()) kit.send('close_team_task_detail', {});
    else window.close();
  };

  const start = async () => {
    try {
      const creds = await kit.invoke('get_credentials', {});
      const [token, server] = Array.isArray(creds) ? creds : [];
      const API = window.API;
      if (server) {
        API.baseURL = API.normalizeLocalhost ? API.normalizeLocalhost(server) : server;
        kit.storage.set('server_url', server);
      }
      if (token) {
        API.token = token;
        kit.storage.set('token', token);
      }
    } catch (e) { console.warn('[team-task-detail] get_credentials failed', e && e.message); }
    document.getElementById('td-close').addEventListener('click', close);
    document.addEventListener('keydown', (e) => {
      if (e.key === 'Escape' && !e.defaultPrevented) close();
    });
    await window.TeamTaskDetail.init();
  };

  window.__teamTaskDetailStart = start;
  kit.onReady(() => { start(); });
})();
