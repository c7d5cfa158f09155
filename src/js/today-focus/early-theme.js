/* The dashboard's first look: the theme from the query, else the stored
 * one, else dark, as a class on the document now and on the body once it
 * exists. Only a theme id of letters, digits, '_' and '-' becomes a class. */
(() => {
  'use strict';
  const ID = /^[A-Za-z0-9_-]+$/;
  let asked = '';
  try { asked = new URLSearchParams(window.location.search).get('theme') || ''; } catch (_) { /* no query */ }
  let stored = '';
  try { stored = window.localStorage.getItem('theme') || ''; } catch (_) { /* storage closed */ }
  const theme = [asked, stored].find((x) => ID.test(x)) || 'dark';
  const put = (el) => {
    if (!el) return;
    for (const c of [...el.classList]) if (c.startsWith('theme-')) el.classList.remove(c);
    el.classList.add('theme-' + theme);
  };
  put(document.documentElement);
  if (document.body) put(document.body);
  else document.addEventListener('DOMContentLoaded', () => put(document.body));
  window.HomeEarlyTheme = { theme, put, ID };
})();
