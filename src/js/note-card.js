/* NoteCard: a note pinned to the desktop, drawn like a desktop icon. It
 * reports its moves, size and removal to the day widget by events and opens
 * the editor on a double-click; Ctrl+click starts the multi-select mode. */
(() => {
  'use strict';

  const DRAG_START_PX = 4;
  const MIN_GRIP_PX = 24, MAX_GRIP_PX = 128;
  const DEFAULT_PX = 48;
  const MOVE_REPORT_MS = 250, FIRST_REPORT_MS = 350;

  const read = (name) => {
    try { return window[name]; } catch (_) { return undefined; }
  };
  const card = read('__NOTE_CARD__') || {};
  const state = {
    id: typeof card.id === 'string' ? card.id : '',
    data: card.data === undefined ? null : card.data,
    px: DEFAULT_PX,
    selected: false,
  };

  const iconPx = (v) => {
    const n = Number(v);
    return Number.isFinite(n) && Math.round(n) >= 20 ? Math.round(n) : DEFAULT_PX;
  };
  state.px = iconPx(read('__NOTE_ICON_PX__'));

  const el = (id) => document.getElementById(id);
  const t = (key) => (window.I18n ? window.I18n.t(key) : key);
  const currentWindow = () => {
    try { return PageKit.host()?.window?.getCurrentWindow?.() || null; } catch (_) { return null; }
  };

  const renderTitle = () => {
    const title = state.data && typeof state.data.title === 'string' ? state.data.title : '';
    const box = el('note-card-title');
    if (box) box.textContent = title || t('note_desk.untitled');
  };
  const renderSize = () => {
    const logo = el('note-card-logo');
    if (logo) {
      logo.style.width = `${state.px}px`;
      logo.style.height = `${state.px}px`;
    }
  };
  const setSelected = (on) => {
    state.selected = !!on;
    el('note-card')?.classList.toggle('selected', state.selected);
  };

  const theme = () => {
    try {
      const th = window.Theme && window.Theme.get ? window.Theme.get() : '';
      if (th) return th;
    } catch (_) { /* fall through */ }
    return PageKit.storage.get('theme') || 'dark';
  };

  const openEditor = async () => {
    const th = theme();
    try { await PageKit.invoke('note_current_theme', { theme: th }); } catch (_) { /* only a report */ }
    try { await PageKit.invoke('open_note_editor', { noteId: state.id, theme: th }); } catch (_) { /* logged natively */ }
  };

  const removeFromDesktop = () => {
    PageKit.emit('note-card-closed', { id: state.id });
    PageKit.send('close_note_card', { id: state.id });
  };

  // ---- pointer: select, drag after 4 px, double-click, the grip ------------

  let press = null;
  let dragged = false;
  const onPress = (e) => {
    if (e.button !== 0 || e.target === el('note-card-grip')) return;
    if (e.ctrlKey) {
      PageKit.emit('note-select-enter', { id: state.id });
      return;
    }
    setSelected(true);
    try { currentWindow()?.setFocus?.(); } catch (_) { /* focus is a nicety */ }
    press = { x: e.screenX, y: e.screenY };
    dragged = false;
  };
  const onMove = (e) => {
    if (!press) return;
    if (Math.abs(e.screenX - press.x) > DRAG_START_PX || Math.abs(e.screenY - press.y) > DRAG_START_PX) {
      press = null;
      dragged = true;
      try { Promise.resolve(currentWindow()?.startDragging?.()).catch(() => {}); } catch (_) { /* no drag */ }
    }
  };
  const onRelease = () => { press = null; };
  const onDoubleClick = (e) => {
    if (dragged || e.ctrlKey) {
      dragged = false;
      return;
    }
    openEditor();
  };

  let grip = null;
  let resizeQueued = false;
  const queueResize = () => {
    if (resizeQueued) return;
    resizeQueued = true;
    window.requestAnimationFrame(() => {
      resizeQueued = false;
      PageKit.send('resize_note_card', { id: state.id, size: state.px });
    });
  };
  const onGripPress = (e) => {
    if (e.button !== 0) return;
    e.preventDefault();
    e.stopPropagation();
    grip = { x: e.screenX, size: state.px };
  };
  const onGripMove = (e) => {
    if (!grip) return;
    const size = Math.min(MAX_GRIP_PX, Math.max(MIN_GRIP_PX, Math.round(grip.size + (e.screenX - grip.x))));
    if (size === state.px) return;
    state.px = size;
    renderSize();
    queueResize();
  };
  const onGripRelease = () => {
    if (!grip) return;
    grip = null;
    PageKit.emit('note-card-resized', { id: state.id, size: state.px });
  };

  const onKey = (e) => {
    if (!state.selected) return;
    if (e.key === 'Delete' || e.key === 'Backspace') {
      e.preventDefault();
      removeFromDesktop();
    } else if (e.key === 'Escape') {
      setSelected(false);
    }
  };
  const onContextMenu = (e) => {
    e.preventDefault();
    setSelected(true);
    const ratio = window.devicePixelRatio || 1;
    PageKit.send('open_note_menu', { id: state.id, x: Math.round(e.screenX * ratio), y: Math.round(e.screenY * ratio) });
  };

  // ---- moves: one report 250 ms after the last move, one after load ----------

  let moveTimer = 0;
  const reportMove = (pos) => {
    if (!pos || !Number.isFinite(pos.x) || !Number.isFinite(pos.y)) return;
    PageKit.emit('note-card-moved', { id: state.id, x: pos.x, y: pos.y });
  };
  const reportPosition = async () => {
    try { reportMove(await currentWindow()?.outerPosition?.()); } catch (_) { /* position unknown */ }
  };
  const watchMoves = () => {
    const w = currentWindow();
    try {
      if (w && typeof w.onMoved === 'function') {
        w.onMoved((e) => {
          const pos = PageKit.payloadOf(e);
          clearTimeout(moveTimer);
          moveTimer = setTimeout(() => reportMove(pos), MOVE_REPORT_MS);
        });
      }
    } catch (_) { /* no move events */ }
    setTimeout(reportPosition, FIRST_REPORT_MS);
  };

  window.__noteCardApply = (data) => {
    state.data = data === undefined ? null : data;
    renderTitle();
  };
  window.__noteCardSetIconPx = (px) => {
    state.px = iconPx(px);
    renderSize();
  };
  window.__noteCardHover = (on) => setSelected(on);

  PageKit.onReady(() => {
    const logo = el('note-card-logo');
    if (logo && window.NoteDeskIcon) logo.insertAdjacentHTML('afterbegin', window.NoteDeskIcon.svg());
    renderTitle();
    renderSize();
    document.addEventListener('mousedown', onPress);
    document.addEventListener('mousemove', (e) => { onMove(e); onGripMove(e); });
    document.addEventListener('mouseup', () => { onRelease(); onGripRelease(); });
    document.addEventListener('dblclick', onDoubleClick);
    document.addEventListener('keydown', onKey);
    document.addEventListener('contextmenu', onContextMenu);
    el('note-card-grip')?.addEventListener('mousedown', onGripPress);
    window.addEventListener('focus', () => setSelected(true));
    window.addEventListener('blur', () => setSelected(false));
    window.addEventListener('i18n:changed', renderTitle);
    watchMoves();
  });

  window.NoteCard = { state, openEditor };
})();
