/* NoteMenu: the context menu of a note card on the desktop. Its one action
 * takes the card off the desktop; a blur or Escape closes the menu. */
(() => {
  'use strict';

  const menu = (() => {
    try { return window.__NOTE_MENU__ || {}; } catch (_) { return {}; }
  })();
  const id = typeof menu.id === 'string' ? menu.id : '';

  const closeSelf = () => {
    try {
      const w = PageKit.host()?.window?.getCurrentWindow?.();
      if (w && typeof w.close === 'function') return Promise.resolve(w.close()).catch(() => {});
    } catch (_) { /* no window API */ }
    return Promise.resolve();
  };

  const remove = async () => {
    PageKit.emit('note-card-closed', { id });
    try { await PageKit.invoke('close_note_card', { id }); } catch (_) { /* the card may be gone */ }
    await closeSelf();
  };

  PageKit.onReady(() => {
    document.getElementById('note-menu-remove')?.addEventListener('click', remove);
    document.addEventListener('keydown', (e) => {
      if (e.key === 'Escape') closeSelf();
    });
    window.addEventListener('blur', closeSelf);
    document.addEventListener('contextmenu', (e) => e.preventDefault());
    document.getElementById('note-menu-remove')?.focus();
  });

  window.NoteMenu = { id, remove, close: closeSelf };
})();
