/* AnnivCard: one anniversary's countdown on the desktop. It draws the card
 * with AnnivTemplates, scales it to the window, moves and resizes the window
 * by hand, reports moves and sizes to the day widget and opens the anniversary
 * window on a double click. */
(() => {
  'use strict';

  const DRAG_PX = 3;
  const FIT_DELAY_MS = 30, FIT_TOLERANCE = 0.05, FIT_MIN_H = 60, FIT_MAX_H = 1000;
  const REPORT_MS = 250, FIRST_POSITION_MS = 350;
  const DAY_CHECK_MS = 30 * 60 * 1000;
  const MIN_W = 140, MIN_H = 90;
  const EDGE = 8, CORNER = 18, MENU_MARGIN = 4;

  const read = (name) => {
    try { return window[name]; } catch (_) { return undefined; }
  };
  const given = read('__ANNIV_CARD__') || {};
  const state = {
    id: typeof given.id === 'string' ? given.id : '',
    data: given.data === undefined ? null : given.data,
    drawnTemplate: null,
    natural: null, // {w, h} of the drawn card
    day: new Date().getDate(),
  };

  const el = (id) => document.getElementById(id);
  const currentWindow = () => {
    try { return PageKit.host()?.window?.getCurrentWindow?.() || null; } catch (_) { return null; }
  };
  const quiet = (p) => { Promise.resolve(p).catch(() => {}); };
  const cmd = (name, args) => quiet(PageKit.invoke(name, args));

  // ---- drawing and scaling --------------------------------------------------

  const card = () => el('anniv-stage')?.firstElementChild || null;
  const scaleFor = (ww, wh, nw, nh) => Math.round(Math.min(ww / nw, wh / nh) * 1000) / 1000;

  const rescale = () => {
    const c = card();
    if (!c) return;
    const nw = c.offsetWidth, nh = c.offsetHeight;
    if (!nw || !nh) return;
    state.natural = { w: nw, h: nh };
    c.style.transform = `scale(${scaleFor(window.innerWidth, window.innerHeight, nw, nh)})`;
  };

  // The native size table is a guess: correct the window to the card's own proportions.
  const fit = () => {
    const c = card();
    if (!c) return;
    const nw = c.offsetWidth, nh = c.offsetHeight;
    const ww = window.innerWidth, wh = window.innerHeight;
    if (!nw || !nh || !ww || !wh) return;
    const want = nw / nh;
    if (Math.abs(ww / wh - want) / want < FIT_TOLERANCE) return;
    const h = Math.round(ww / want);
    if (h >= FIT_MIN_H && h <= FIT_MAX_H) cmd('resize_anniv_card', { id: state.id, w: ww, h });
  };

  const draw = () => {
    const stage = el('anniv-stage');
    if (!stage) return;
    if (state.data === null || typeof state.data !== 'object') {
      stage.innerHTML = '';
      state.drawnTemplate = null;
      return;
    }
    const T = window.AnnivTemplates;
    const tpl = T.templateOf(state.data.template);
    stage.innerHTML = T.render(tpl, T.viewFromCard(state.data));
    rescale();
    if (tpl !== state.drawnTemplate) {
      state.drawnTemplate = tpl;
      setTimeout(fit, FIT_DELAY_MS);
    }
  };

  window.__annivCardApply = (data) => {
    state.data = data === undefined ? null : data;
    draw();
  };

  // ---- reports: one 250 ms after the last change ----------------------------

  const timers = { moved: 0, resized: 0 };
  const schedule = (kind, payload) => {
    clearTimeout(timers[kind]);
    timers[kind] = setTimeout(() => quiet(PageKit.emit(`anniv-card-${kind}`, { id: state.id, ...payload })), REPORT_MS);
  };
  const reportPosition = (pos) => {
    if (pos && Number.isFinite(pos.x) && Number.isFinite(pos.y)) schedule('moved', { x: pos.x, y: pos.y });
  };
  const onSizeChange = () => {
    rescale();
    schedule('resized', { w: window.innerWidth, h: window.innerHeight });
  };

  // ---- move: a drag after 3 px ---------------------------------------------

  let press = null;
  const onPress = (e) => {
    if (e.button !== 0 || e.target.closest('.anniv-close, .anniv-handle, .anniv-menu, .anniv-menu-mask')) return;
    press = { x: e.screenX, y: e.screenY };
  };
  const onPointerMove = (e) => {
    if (!press) return;
    if (Math.abs(e.screenX - press.x) > DRAG_PX || Math.abs(e.screenY - press.y) > DRAG_PX) {
      press = null;
      try { quiet(currentWindow()?.startDragging?.()); } catch (_) { /* no drag */ }
    }
  };
  const disarm = () => { press = null; };

  // ---- resize: eight handles ------------------------------------------------

  const HANDLES = ['n', 's', 'e', 'w', 'ne', 'nw', 'se', 'sw'];
  let gesture = null;
  let frameQueued = false;
  let lastPointer = null;

  // The size and place a handle gesture asks for, from the pointer's travel.
  const resizeStep = (g, dx, dy) => {
    const east = g.dir.includes('e'), west = g.dir.includes('w');
    const south = g.dir.includes('s'), north = g.dir.includes('n');
    let nw = east ? Math.max(MIN_W, g.sw + dx) : west ? Math.max(MIN_W, g.sw - dx) : g.sw;
    let nh = south ? Math.max(MIN_H, g.sh + dy) : north ? Math.max(MIN_H, g.sh - dy) : g.sh;
    if (g.aspect) {
      const horizontal = east || west, vertical = north || south;
      if (horizontal && vertical) {
        if (Math.abs(nw - g.sw) >= Math.abs(nh - g.sh)) nh = nw / g.aspect;
        else nw = nh * g.aspect;
      } else if (horizontal) {
        nh = nw / g.aspect;
      } else {
        nw = nh * g.aspect;
      }
      nw = Math.max(MIN_W, nw);
      nh = Math.max(MIN_H, nh);
    }
    const out = { id: state.id, w: nw, h: nh };
    if (west || north) {
      out.x = west ? g.x + Math.round((g.sw - nw) * g.ratio) : g.x;
      out.y = north ? g.y + Math.round((g.sh - nh) * g.ratio) : g.y;
    }
    return out;
  };

  const sendResize = () => {
    frameQueued = false;
    if (!gesture || !gesture.ready || !lastPointer) return;
    const dx = lastPointer.x - gesture.px, dy = lastPointer.y - gesture.py;
    cmd('resize_anniv_card', resizeStep(gesture, dx, dy));
  };
  const onHandlePress = async (e, dir) => {
    if (e.button !== 0) return;
    e.preventDefault();
    e.stopPropagation();
    press = null;
    const n = state.natural;
    const g = {
      dir, px: e.screenX, py: e.screenY, sw: window.innerWidth, sh: window.innerHeight,
      ratio: window.devicePixelRatio || 1, aspect: n && n.h ? n.w / n.h : 0, x: 0, y: 0,
      ready: !(dir.includes('w') || dir.includes('n')),
    };
    gesture = g;
    if (!g.ready) {
      try {
        const pos = await currentWindow()?.outerPosition?.();
        if (pos && Number.isFinite(pos.x) && Number.isFinite(pos.y)) { g.x = pos.x; g.y = pos.y; }
      } catch (_) { /* (0, 0) */ }
      g.ready = true;
    }
  };
  const onHandleMove = (e) => {
    if (!gesture) return;
    lastPointer = { x: e.screenX, y: e.screenY };
    if (frameQueued) return;
    frameQueued = true;
    window.requestAnimationFrame(sendResize);
  };
  const endGesture = () => { gesture = null; lastPointer = null; };

  // ---- menu, remove and open ------------------------------------------------

  const closeMenu = () => {
    el('anniv-menu').hidden = true;
    el('anniv-menu-mask').hidden = true;
  };
  // At the pointer, moved left or up to end 4 px before the right and bottom edges, never past the left or top.
  const menuPosition = (x, y, mw, mh, ww, wh) => ({
    left: Math.max(0, Math.min(x, ww - mw - MENU_MARGIN)),
    top: Math.max(0, Math.min(y, wh - mh - MENU_MARGIN)),
  });
  const openMenu = (e) => {
    const menu = el('anniv-menu');
    el('anniv-menu-mask').hidden = false;
    menu.hidden = false;
    const at = menuPosition(e.clientX, e.clientY, menu.offsetWidth, menu.offsetHeight, window.innerWidth, window.innerHeight);
    menu.style.left = `${at.left}px`;
    menu.style.top = `${at.top}px`;
  };
  const onContextMenu = (e) => {
    e.preventDefault();
    if (!el('anniv-menu').hidden) {
      closeMenu();
      return;
    }
    openMenu(e);
  };
  const remove = () => {
    closeMenu();
    quiet(PageKit.emit('anniv-card-closed', { id: state.id }));
    cmd('close_anniv_card', { id: state.id });
  };
  const openWindow = () => {
    PageKit.storage.set('anniv_pending_action', JSON.stringify({ action: 'preview', id: state.id, ts: Date.now() }));
    cmd('open_anniversary_window', {});
    quiet(PageKit.emit('anniv-pending-action', { action: 'preview', id: state.id }));
  };

  const checkDay = () => {
    const d = new Date().getDate();
    if (d !== state.day) {
      state.day = d;
      draw();
    }
  };

  PageKit.onReady(() => {
    if (window.AnnivTemplates) window.AnnivTemplates.injectStyle();
    const handles = el('anniv-handles');
    for (const dir of HANDLES) {
      const h = document.createElement('div');
      h.className = `anniv-handle ${dir}`;
      h.addEventListener('mousedown', (e) => onHandlePress(e, dir));
      handles.appendChild(h);
    }
    draw();
    document.addEventListener('mousedown', onPress);
    document.addEventListener('mousemove', (e) => { onPointerMove(e); onHandleMove(e); });
    document.addEventListener('mouseup', () => { disarm(); endGesture(); });
    document.addEventListener('dblclick', (e) => {
      if (!e.target.closest('.anniv-close, .anniv-menu, .anniv-menu-mask')) openWindow();
    });
    document.addEventListener('contextmenu', onContextMenu);
    document.addEventListener('selectstart', (e) => e.preventDefault());
    document.addEventListener('dragstart', (e) => e.preventDefault());
    document.body.addEventListener('mouseenter', () => document.body.classList.add('hover'));
    document.body.addEventListener('mouseleave', () => { document.body.classList.remove('hover'); disarm(); });
    el('anniv-close').addEventListener('mousedown', (e) => e.stopPropagation());
    el('anniv-close').addEventListener('click', remove);
    el('anniv-menu-remove').addEventListener('click', remove);
    el('anniv-menu-mask').addEventListener('mousedown', closeMenu);
    window.addEventListener('blur', closeMenu);
    window.addEventListener('resize', onSizeChange);
    window.addEventListener('i18n:changed', draw);
    try { new ResizeObserver(() => onSizeChange()).observe(el('anniv-stage')); } catch (_) { /* no observer */ }
    const w = currentWindow();
    try { if (w && typeof w.onMoved === 'function') w.onMoved((e) => reportPosition(PageKit.payloadOf(e))); } catch (_) { /* none */ }
    try { if (w && typeof w.onResized === 'function') w.onResized(() => onSizeChange()); } catch (_) { /* none */ }
    setTimeout(async () => {
      try { reportPosition(await currentWindow()?.outerPosition?.()); } catch (_) { /* position unknown */ }
    }, FIRST_POSITION_MS);
    setInterval(checkDay, DAY_CHECK_MS);
  });

  window.AnnivCard = { state, scaleFor, resizeStep, menuPosition, draw, fit, openWindow };
})();
