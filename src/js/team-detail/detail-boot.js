/* Start of the task detail page: the session from the native side, the
 * close button, Escape anywhere, then the controller. */
(() => {
  'use strict';

  const kit = window.PageKit;
  const close = async () => {
    await window.TeamTaskDetail.announceClose();
    if (kit.hasBridge()) kit.send('close_team_task_detail', {});
    else window.close();
  };

  const start = async () => {
    // The program's session; outside the program the stored one.
    await window.API.adoptHostSession();
    document.getElementById('td-close').addEventListener('click', close);
    document.addEventListener('keydown', (e) => {
      if (e.key === 'Escape' && !e.defaultPrevented) close();
    });
    await window.TeamTaskDetail.init();
  };

  window.__teamTaskDetailStart = start;
  kit.onReady(() => { start(); });
})();
