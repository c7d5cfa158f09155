/* Before the styles load: the task detail page's theme and window-page mark,
 * and the input hand-over (the window takes the keyboard only while a text
 * field has the focus). */
(() => {
  'use strict';

  const HAND_BACK_MS = 150;
  const root = document.documentElement;
  let theme = null;
  try { theme = new URLSearchParams(window.location.search).get('theme'); } catch (_) { theme = null; }
  if (!theme) {
    try { theme = window.localStorage.getItem('theme'); } catch (_) { theme = null; }
  }
  root.classList.add(`theme-${theme || 'dark'}`);
  root.classList.add('pc-window-page');

  const kit = window.PageKit;
  const editable = (el) => !!el && el.nodeType === 1 && (el.tagName === 'INPUT' || el.tagName === 'TEXTAREA' || el.isContentEditable);
  let handBack = null;
  document.addEventListener('focusin', (e) => {
    if (!editable(e.target)) return;
    clearTimeout(handBack);
    handBack = null;
    kit.send('activate_team_task_detail_for_input', {});
  }, true);
  const handBackSoon = () => {
    clearTimeout(handBack);
    handBack = setTimeout(() => {
      handBack = null;
      kit.send('deactivate_team_task_detail', {});
    }, HAND_BACK_MS);
  };
  document.addEventListener('focusout', (e) => {
    if (editable(e.target)) handBackSoon();
  }, true);
  // A field removed with its dialog (ended by Ctrl+Enter or Escape) fires no
  // focusout; the dialog says so itself, unless another field took the focus.
  const fieldRemoved = () => {
    if (!editable(document.activeElement)) handBackSoon();
  };
  window.TeamDetailInput = Object.freeze({ fieldRemoved });
})();
