/* Runs before any style of the habit workbench loads: the theme class and
 * the bare check-in look are on the root from the first frame. */
(() => {
  'use strict';
  let q;
  try { q = new URLSearchParams(window.location.search); } catch (_) { q = new URLSearchParams(''); }
  let theme = q.get('theme') || '';
  if (!theme) {
    try { theme = window.localStorage.getItem('theme') || ''; } catch (_) { theme = ''; }
  }
  const id = /^[a-z0-9-]+$/i.test(theme) ? theme : 'dark';
  const root = document.documentElement;
  root.classList.add(`theme-${id}`);
  const mode = q.get('mode');
  if (mode === 'checkin' || mode === 'checkin-readonly') root.setAttribute('data-direct-checkin', '');
})();
