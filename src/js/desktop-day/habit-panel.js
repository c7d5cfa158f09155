/* HabitPanel: the habit entry of the day widget. It opens the habit
 * workbench beside the widget, in normal mode, optionally on one habit's card. */
(() => {
  'use strict';

  const state = { ready: false };

  const theme = () => {
    try {
      const th = window.Theme.get();
      if (th) return th;
    } catch (_) { /* the stored one */ }
    const stored = PageKit.storage.get('theme');
    if (stored) return stored;
    try { return new URLSearchParams(window.location.search).get('theme') || ''; } catch (_) { return ''; }
  };

  const toastError = (e) => {
    const message = (e && (e.message || (typeof e === 'string' ? e : ''))) || String(e || '');
    window.ZToast.error(message);
  };

  const openWorkbench = async (habitId) => {
    try {
      await PageKit.invoke('open_habit_workbench', { habitId, theme: theme(), sourceView: 'desktop-day' });
    } catch (e) {
      toastError(e);
    }
  };

  const panel = () => document.getElementById('habit-panel');

  const init = () => {
    if (state.ready) return;
    state.ready = true;
    PageKit.injectStyle('habit-panel', '.habit-panel[hidden]{display:none!important}');
    if (!panel() && document.body) {
      const shell = document.createElement('div');
      shell.id = 'habit-panel';
      shell.className = 'habit-panel';
      shell.hidden = true;
      document.body.appendChild(shell);
    }
    const btn = document.getElementById('habit-btn');
    if (btn) btn.addEventListener('click', () => open());
  };

  const open = () => openWorkbench(null);
  const openCheckinFor = (habitId) => openWorkbench(habitId == null ? null : String(habitId));
  const closeCheckinModal = () => {
    const p = panel();
    if (p) p.hidden = true;
    Promise.resolve(PageKit.invoke('deactivate_desktop_day', {})).catch(() => {});
  };
  // The workbench owns the habit list; the widget's entry has no count of its own to refresh.
  const refreshBadge = () => {};

  PageKit.onReady(init);

  window.HabitPanel = { init, open, openCheckinFor, closeCheckinModal, refreshBadge, theme };
})();
