/* The first look of a frameless window, before its style sheets and the theme
 * module run: the class of a `theme` query value that looks like a theme id.
 * Pages marked `data-glass-window` also follow the stored theme and, under
 * dark, paint glass over the transparent window. */
(() => {
  'use strict';
  const root = document.documentElement;
  let asked = '';
  try { asked = new URLSearchParams(window.location.search).get('theme') || ''; } catch (_) { /* no query */ }
  if (/^[a-z0-9_-]+$/i.test(asked)) root.classList.add('theme-' + asked);
  if (!root.hasAttribute('data-glass-window')) return;
  let stored = '';
  try { stored = window.localStorage.getItem('theme') || ''; } catch (_) { /* storage closed */ }
  const theme = asked || stored || 'dark';
  if (theme === 'dark') {
    root.classList.add('theme-dark');
    root.setAttribute('data-transparent-window', '1');
  }
})();
