/* A to-do pinned to the desktop: title, source, time and state; selection,
 * removal, the one-item menu, a double-click into the editor, dragging and
 * the moved position reported back to the day widget. */
(() => {
  'use strict';

  const { invoke, emit, onReady, host } = window.PageKit;

  const DRAG_PX = 4;
  const MOVED_SETTLE_MS = 120;

  const given = window.__REMINDER_CARD__ && typeof window.__REMINDER_CARD__ === 'object' ? window.__REMINDER_CARD__ : {};
  const id = given.id === undefined || given.id === null ? '' : String(given.id);
  let data = given.data && typeof given.data === 'object' ? given.data : {};

  const t = (key, vars) => window.I18n.t(key, vars);
  const $ = (sel) => document.getElementById(sel);
  const card = $('card');
  const menu = $('menu');

  const currentWindow = () => {
    try {
      const w = host() && host().window;
      return w && typeof w.getCurrentWindow === 'function' ? w.getCurrentWindow() : null;
    } catch (_) {
      return null;
    }
  };
  const windowCall = (name, ...args) => {
    const w = currentWindow();
    if (!w || typeof w[name] !== 'function') return Promise.resolve(null);
    try { return Promise.resolve(w[name](...args)).catch(() => null); } catch (_) { return Promise.resolve(null); }
  };

  const two = (n) => String(n).padStart(2, '0');
  const parseTime = (text) => {
    if (!text) return null;
    const d = new Date(text);
    return Number.isNaN(d.getTime()) ? null : d;
  };
  const formatTime = (d) => `${d.getFullYear()}/${two(d.getMonth() + 1)}/${two(d.getDate())} ${two(d.getHours())}:${two(d.getMinutes())}`;

  const sourceOf = (d) => (d.__reminder_source === 'received' || d.__reminder_source === 'dispatched' ? d.__reminder_source : 'personal');

  const pillText = (d) => {
    const source = sourceOf(d);
    const name = d.__reminder_peer_name ? String(d.__reminder_peer_name) : '';
    if (source === 'received') return name ? t('day.reminder_desktop.source_received_from', { name }) : t('day.reminder_desktop.source_received');
    if (source === 'dispatched') return name ? t('day.reminder_desktop.source_dispatched_to', { name }) : t('day.reminder_desktop.source_dispatched');
    return t('day.reminder_desktop.source_personal');
  };

  const render = () => {
    const d = data;
    $('title').textContent = d.title ? String(d.title) : t('common.empty_title');
    const source = sourceOf(d);
    $('pill').textContent = pillText(d);
    card.dataset.source = source;
    const start = parseTime(d.start_time);
    const label = source === 'personal' ? t('day.reminder_desktop.remind_time_label') : t('day.reminder_desktop.deadline_time_label');
    $('meta').textContent = start ? label + formatTime(start) : t('day.reminder_desktop.no_time');
    let state = 'normal';
    if (d.status === 'completed') state = 'completed';
    else if (start && start.getTime() < Date.now()) state = 'overdue';
    card.dataset.state = state;
  };

  // ---- selection, removal, menu --------------------------------------------

  const select = (on) => { card.classList.toggle('selected', on); };
  const hideMenu = () => { menu.hidden = true; };

  let removed = false;
  const remove = () => {
    if (removed) return;
    removed = true;
    hideMenu();
    emit('reminder-card-closed', { id });
    invoke('close_reminder_card', { id }).catch(() => {});
  };

  document.addEventListener('keydown', (e) => {
    if (!card.classList.contains('selected')) return;
    if (e.key === 'Delete' || e.key === 'Backspace') {
      e.preventDefault();
      remove();
    } else if (e.key === 'Escape') {
      select(false);
      hideMenu();
    }
  });
  window.addEventListener('blur', () => select(false));

  document.addEventListener('contextmenu', (e) => {
    e.preventDefault();
    select(true);
    menu.hidden = false;
    const maxX = Math.max(0, window.innerWidth - (menu.offsetWidth || 120));
    const maxY = Math.max(0, window.innerHeight - (menu.offsetHeight || 32));
    menu.style.left = `${Math.min(e.clientX || 0, maxX)}px`;
    menu.style.top = `${Math.min(e.clientY || 0, maxY)}px`;
  });
  $('removeItem').addEventListener('click', remove);

  card.addEventListener('dblclick', () => {
    invoke('show_edit_todo_popup', { todoId: id, todoJson: JSON.stringify(data), replaceExisting: false }).catch(() => {});
  });

  // ---- press, drag, moved ----------------------------------------------------

  let press = null;
  document.addEventListener('mousedown', (e) => {
    if (e.button !== 0) return;
    if (!menu.hidden && !menu.contains(e.target)) hideMenu();
    if (menu.contains(e.target)) return;
    if (!card.contains(e.target)) return;
    select(true);
    windowCall('setFocus');
    press = { x: e.screenX, y: e.screenY };
  });
  document.addEventListener('mousemove', (e) => {
    if (!press) return;
    if (Math.abs(e.screenX - press.x) > DRAG_PX || Math.abs(e.screenY - press.y) > DRAG_PX) {
      press = null;
      windowCall('startDragging');
    }
  });
  document.addEventListener('mouseup', () => { press = null; });

  let movedTimer = null;
  const onMoved = (pos) => {
    clearTimeout(movedTimer);
    movedTimer = setTimeout(async () => {
      let p = pos && Number.isFinite(Number(pos.x)) ? pos : await windowCall('outerPosition');
      if (!p) return;
      emit('reminder-card-moved', { id, x: Math.round(Number(p.x)), y: Math.round(Number(p.y)) });
    }, MOVED_SETTLE_MS);
  };
  windowCall('onMoved', (e) => onMoved(e && e.payload !== undefined ? e.payload : e));

  window.__reminderCardApply = (next) => {
    data = next && typeof next === 'object' ? next : {};
    render();
  };
  window.addEventListener('i18n:changed', render);

  window.ReminderCard = { render, remove, onMoved };
  onReady(render);
})();
