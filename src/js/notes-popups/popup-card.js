/* What both note-sharing popups share: data from a window global and a hook,
 * the reveal with the measured card height, the theme report, the close. */
(() => {
  'use strict';

  const { invoke, host } = window.PageKit;

  const t = (key, vars) => (window.I18n ? window.I18n.t(key, vars) : key);

  // Copies the data the native side placed; the server address loses trailing "/".
  const readData = (raw) => {
    const data = Object.assign({}, raw || {});
    if (typeof data.serverUrl === 'string') data.serverUrl = data.serverUrl.replace(/\/+$/, '');
    return data;
  };

  // On the next frame: measure the card, let the native side place the window, show the card.
  const reveal = (card, command, label) => {
    window.requestAnimationFrame(() => {
      const height = Math.ceil(card.getBoundingClientRect().height || 0) + 6;
      if (label) invoke(command, { label, height }).catch(() => {});
      card.classList.add('revealed');
    });
  };

  const currentTheme = (given) => {
    if (given) return given;
    const fromModule = window.Theme && window.Theme.get && window.Theme.get();
    if (fromModule) return fromModule;
    return window.PageKit.storage.get('theme') || 'dark';
  };

  // Reports the theme, opens the note; both failures are only logged.
  const openNote = async (noteId, theme) => {
    try { await invoke('note_current_theme', { theme }); } catch (e) { console.warn('[note-popup] theme report failed', e && e.message); }
    try { await invoke('open_note_editor', { noteId, theme }); } catch (e) { console.warn('[note-popup] open note failed', e && e.message); }
  };

  // The window's own close; the fallback command only when the window API is missing.
  const closeWindow = (fallback) => {
    const h = host();
    const win = h && h.window && h.window.getCurrentWindow && h.window.getCurrentWindow();
    if (win && typeof win.close === 'function') {
      Promise.resolve().then(() => win.close()).catch(() => { if (fallback) fallback(); });
      return;
    }
    if (fallback) fallback();
  };

  window.NotePopupCard = { t, readData, reveal, currentTheme, openNote, closeWindow };
})();
