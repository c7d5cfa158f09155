/* Before the styles load: the dispatch context and the page theme. */
(() => {
  'use strict';
  // The theme before the styles load: the context's, the query's, the stored one.
  const M = window.DispatchModel;
  const ctx = M.readContext(window);
  let query = null;
  let stored = null;
  try { query = new URLSearchParams(window.location.search).get('theme'); } catch (_) { query = null; }
  try { stored = window.localStorage.getItem('theme'); } catch (_) { stored = null; }
  const theme = M.pickTheme(ctx, query, stored);
  document.documentElement.classList.add('theme-' + theme);
  window.__DISPATCH_START__ = { ctx, theme };
  const onBody = () => document.body.classList.add('theme-' + theme);
  if (document.body) onBody(); else document.addEventListener('DOMContentLoaded', onBody);
})();
