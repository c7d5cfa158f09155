/* PinCard: the pin card page. It paints what the day widget sends, steps
 * through the list, drags its window, opens the day widget on a click and a
 * to-do's detail on a double-click, and hands right-clicks to the native menu. */
(() => {
  'use strict';

  const { invoke, emit, listen, payloadOf, escHtml, onReady } = window.PageKit;
  const S = window.PinCardState;
  const DRAG_PX = 4;
  const CLICK_MS = 250;

  const t = (key, vars) => window.I18n.t(key, vars);
  const $ = (id) => document.getElementById(id);
  const quiet = (p) => { if (p && typeof p.catch === 'function') p.catch(() => {}); };

  let state = S.initial();
  let clickTimer = null;

  // ---- painting -------------------------------------------------------------

  const paintStrip = () => {
    const v = S.view(state);
    const card = $('card');
    card.classList.toggle('empty', v.empty);
    card.classList.toggle('overdue', v.overdue);
    $('label').textContent = v.labelKey ? t(v.labelKey) : '';
    $('time').textContent = v.time;
    $('title').textContent = v.titleKey ? t(v.titleKey) : v.title;
    $('index').textContent = v.chip;
    $('index').hidden = !v.chip;
    $('recenter').hidden = !v.recenter;
    $('prev').disabled = v.prevDisabled;
    $('next').disabled = v.nextDisabled;
  };

  const paintList = () => {
    const box = $('list');
    if (!state.expanded) { box.innerHTML = ''; return; }
    const gs = S.groups(state.list);
    if (!gs.length) {
      box.innerHTML = `<div class="pc-list-empty">${escHtml(t('pin_card.list_empty'))}</div>`;
      return;
    }
    box.innerHTML = gs.map((g) => `<div class="pc-group pc-group-${g.kind}">`
      + `<div class="pc-group-head"><span>${escHtml(t(g.labelKey))}</span><span class="pc-group-count">${g.items.length}</span></div>`
      + g.items.map((it) => `<div class="pc-row" data-id="${escHtml(String(it.id ?? ''))}">`
        + `<span class="pc-row-title">${escHtml(it.title ? String(it.title) : t('common.empty_title'))}</span>`
        + `<span class="pc-row-time">${escHtml(it.time ? String(it.time) : '--:--')}</span></div>`).join('')
      + '</div>').join('');
  };

  const paint = () => {
    try {
      paintStrip();
      paintList();
    } catch (e) {
      console.error('[pin-card] render failed', e);
    }
  };

  // ---- actions --------------------------------------------------------------

  const setExpanded = (on) => {
    state = Object.assign({}, state, { expanded: on });
    document.body.classList.toggle('expanded', on);
    quiet(invoke('set_pin_card_size', { width: S.WIDTH, height: on ? S.EXPANDED : S.COLLAPSED }));
    paint();
  };
  const toggle = () => setExpanded(!state.expanded);

  const cancelClick = () => { if (clickTimer !== null) { clearTimeout(clickTimer); clickTimer = null; } };
  const clickLater = () => {
    cancelClick();
    clickTimer = setTimeout(() => { clickTimer = null; quiet(invoke('show_desktop_day_from_pin')); }, CLICK_MS);
  };
  const openDetail = (id) => {
    cancelClick();
    if (id === null || id === undefined || id === '') return;
    quiet(emit('pin_card_open_detail', { id }));
  };

  const onButton = (target) => !!(target && target.closest && target.closest('button'));

  // A press on the content may become a drag of the window; the CSS delta is
  // scaled to physical pixels like the day widget's top bar does.
  let press = null;
  const onPointerDown = (e) => {
    if (e.button !== 0 || onButton(e.target)) return;
    press = { sx: e.screenX, sy: e.screenY, origin: null, dragging: false, frame: null, last: null, pointer: e.pointerId };
    const mine = press;
    try { if (e.target.setPointerCapture && e.pointerId !== undefined) e.target.setPointerCapture(e.pointerId); } catch (_) { /* gone */ }
    invoke('get_pin_card_position').then((pos) => {
      if (press === mine && Array.isArray(pos)) mine.origin = { x: Number(pos[0]) || 0, y: Number(pos[1]) || 0 };
    }).catch(() => {});
  };
  const flushMove = () => {
    const p = press;
    if (!p) return;
    p.frame = null;
    if (!p.origin || !p.last) return;
    const ratio = window.devicePixelRatio || 1;
    quiet(invoke('set_pin_card_position', {
      x: Math.round(p.origin.x + p.last.dx * ratio),
      y: Math.round(p.origin.y + p.last.dy * ratio),
    }));
  };
  const onPointerMove = (e) => {
    const p = press;
    if (!p) return;
    const dx = e.screenX - p.sx;
    const dy = e.screenY - p.sy;
    if (!p.dragging && (Math.abs(dx) > DRAG_PX || Math.abs(dy) > DRAG_PX)) {
      p.dragging = true;
      cancelClick();
      document.body.classList.add('dragging');
    }
    if (!p.dragging) return;
    p.last = { dx, dy };
    if (p.frame === null) p.frame = requestAnimationFrame(flushMove);
  };
  const onPointerUp = (e) => {
    const p = press;
    press = null;
    if (!p) return;
    if (p.frame !== null) { cancelAnimationFrame(p.frame); press = p; flushMove(); press = null; }
    document.body.classList.remove('dragging');
    if (!p.dragging && e.type === 'pointerup') clickLater();
  };

  const wire = () => {
    $('prev').addEventListener('click', () => { state = S.step(state, -1); paint(); });
    $('next').addEventListener('click', () => { state = S.step(state, 1); paint(); });
    $('recenter').addEventListener('click', () => { state = S.recenter(state); paint(); });
    $('expand').addEventListener('click', toggle);
    const content = $('content');
    content.addEventListener('pointerdown', onPointerDown);
    window.addEventListener('pointermove', onPointerMove);
    window.addEventListener('pointerup', onPointerUp);
    window.addEventListener('pointercancel', onPointerUp);
    content.addEventListener('dblclick', (e) => {
      if (onButton(e.target)) return;
      openDetail(S.view(state).id);
    });
    const list = $('list');
    list.addEventListener('click', (e) => { if (e.target.closest('.pc-row')) clickLater(); });
    list.addEventListener('dblclick', (e) => {
      const row = e.target.closest('.pc-row');
      if (row) openDetail(String(row.dataset.id));
    });
    document.addEventListener('contextmenu', (e) => {
      e.preventDefault();
      quiet(invoke('show_pin_card_context_menu'));
    });
    window.addEventListener('i18n:changed', paint);
  };

  const start = async () => {
    wire();
    paint();
    try {
      await Promise.all([
        listen('pin-card-data', (e) => { state = S.receive(state, payloadOf(e)); paint(); }),
        listen('pin_card_toggle', toggle),
      ]);
    } catch (_) { /* no bridge: the card stays empty */ }
    quiet(emit('pin-card-request-data'));
  };

  window.PinCard = { state: () => state, toggle, paint };
  onReady(start);
})();
