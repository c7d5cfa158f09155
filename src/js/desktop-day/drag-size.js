/* DayDragSize: moving the widget by its top bar, the schedule's header with its
 * date pill and the headers of its frames, and keeping its size. make(D) takes
 * the page's helpers ($, cmd, storageGet, storageSet). */
(() => {
  'use strict';
  const SIZE_KEY = 'desktop_day_size';
  const MIN_W = 320;
  const MIN_H = 400;
  const RAISED_W = 468;
  const DRAWER_EXTRA = 360;
  const DEFAULT_W = 460;
  const RESIZE_DEBOUNCE_MS = 250;
  const TOPBAR_START_PX = 3;
  const NOT_A_HANDLE = 'button, a, input, textarea, select, iframe, [contenteditable], .todo-item';

  // [x, y] or {x, y} -> {x, y}; anything else null.
  const point = (v) => {
    if (Array.isArray(v) && v.length >= 2 && Number.isFinite(Number(v[0])) && Number.isFinite(Number(v[1]))) return { x: Number(v[0]), y: Number(v[1]) };
    if (v && typeof v === 'object' && Number.isFinite(Number(v.x)) && Number.isFinite(Number(v.y))) return { x: Number(v.x), y: Number(v.y) };
    return null;
  };

  const make = (D) => {
    const self = {
      _drag: null,
      _sideDrawerOpen: false,

      _bindDragSize() {
        const topbar = D.$('app-topbar');
        if (topbar) topbar.addEventListener('pointerdown', (e) => self._onHandleDown(e, true));
        // The schedule tab's header, with the date pill in it; its buttons stay buttons.
        const pill = D.$('datePill');
        const head = (pill && pill.closest('.day-top')) || pill;
        if (head) head.addEventListener('pointerdown', (e) => self._onHandleDown(e, false));
        window.addEventListener('pointermove', (e) => self._onDragMove(e.screenX, e.screenY));
        window.addEventListener('pointerup', (e) => self._endDrag(e.screenX, e.screenY));
        window.addEventListener('resize', () => self._onWindowResize());
        self.restoreSize();
      },

      _onHandleDown(e, topbar) {
        if (e.button !== 0 || (e.target.closest && e.target.closest(NOT_A_HANDLE))) return;
        self._startDrag(e.screenX, e.screenY, topbar);
      },

      // The start positions are read once; the month joins unless it is embedded or gives no position.
      async _startDrag(sx, sy, topbar) {
        const drag = { sx, sy, topbar, started: !topbar, day: null, month: null, latest: null, frame: 0, ended: false };
        self._drag = drag;
        let day = null;
        if (topbar) {
          try { day = point(await window.PageKit.host().window.getCurrentWindow().outerPosition()); } catch (_) { day = null; }
        }
        if (!day) { const r = await D.cmd('get_desktop_day_position'); day = r.ok ? point(r.value) : null; }
        if (!day || self._drag !== drag) { if (self._drag === drag) self._drag = null; return; }
        const embedded = document.getElementById('dayRoot') && document.getElementById('dayRoot').hasAttribute('data-month-embedded');
        if (!embedded) { const m = await D.cmd('get_desktop_month_position'); drag.month = m.ok ? point(m.value) : null; }
        // Nothing moves before both start positions are known, or a quick drag would leave the month behind.
        drag.day = day;
        if (drag.ended) {
          if (self._drag === drag) self._drag = null;
          self._sendPosition(drag);
          return;
        }
        if (self._drag === drag && drag.latest) self._queueMove();
      },

      _onDragMove(x, y) {
        const drag = self._drag;
        if (!drag) return;
        let dx = x - drag.sx;
        let dy = y - drag.sy;
        if (drag.topbar) {
          if (!drag.started && Math.abs(dx) < TOPBAR_START_PX && Math.abs(dy) < TOPBAR_START_PX) return;
          drag.started = true;
          const ratio = window.devicePixelRatio || 1;
          dx *= ratio;
          dy *= ratio;
        }
        drag.latest = { dx: Math.round(dx), dy: Math.round(dy) };
        if (drag.day) self._queueMove();
      },

      // At most one move per animation frame, with the latest pointer.
      _queueMove() {
        const drag = self._drag;
        if (!drag || drag.frame) return;
        drag.frame = window.requestAnimationFrame(() => { drag.frame = 0; self._sendPosition(drag); });
      },

      _sendPosition(drag) {
        if (!drag.day || !drag.latest) return;
        const { dx, dy } = drag.latest;
        D.cmd('set_desktop_day_position', { x: drag.day.x + dx, y: drag.day.y + dy,
          monthX: drag.month ? drag.month.x + dx : null, monthY: drag.month ? drag.month.y + dy : null });
      },

      _endDrag(x, y) {
        const drag = self._drag;
        if (!drag) return;
        if (drag.topbar && drag.started && x !== undefined) self._onDragMove(x, y);
        drag.ended = true;
        if (drag.day) self._finishDrag(drag);
      },

      // The top bar sends its final position on release.
      _finishDrag(drag) {
        if (self._drag === drag) self._drag = null;
        if (drag.frame) { window.cancelAnimationFrame(drag.frame); drag.frame = 0; if (!drag.topbar) self._sendPosition(drag); }
        if (drag.topbar && drag.started) self._sendPosition(drag);
      },

      // A frame's header forwards its pointer in screen coordinates.
      frameDrag(phase, x, y) {
        if (!Number.isFinite(x) || !Number.isFinite(y)) return;
        if (phase === 'start') self._startDrag(x, y, false);
        else if (phase === 'move') self._onDragMove(x, y);
        else if (phase === 'end') self._endDrag(x, y);
      },

      _readStoredSize() {
        try {
          const s = JSON.parse(D.storageGet(SIZE_KEY) || 'null');
          const w = Number(s && s.w);
          const h = Number(s && s.h);
          return Number.isFinite(w) && Number.isFinite(h) ? { w, h } : null;
        } catch (_) {
          return null;
        }
      },

      async restoreSize() {
        const s = self._readStoredSize();
        if (!s || s.w < MIN_W || s.h < MIN_H) return;
        if (s.w < RAISED_W) {
          s.w = RAISED_W;
          D.storageSet(SIZE_KEY, JSON.stringify(s));
        }
        await D.cmd('set_desktop_day_size', { width: s.w, height: s.h });
      },

      _onWindowResize() {
        clearTimeout(self._sizeTimer);
        self._sizeTimer = setTimeout(() => {
          self._sizeTimer = null;
          const w = window.innerWidth;
          const h = window.innerHeight;
          if (w >= MIN_W && h >= MIN_H && !self._sideDrawerOpen) D.storageSet(SIZE_KEY, JSON.stringify({ w, h }));
        }, RESIZE_DEBOUNCE_MS);
      },

      // A side drawer widens the widget; closing it goes back to the stored width.
      async setSideDrawer(open) {
        if (open === self._sideDrawerOpen) return;
        self._sideDrawerOpen = open;
        const s = self._readStoredSize();
        const w = s && s.w >= MIN_W ? s.w : DEFAULT_W;
        const h = s && s.h >= MIN_H ? s.h : window.innerHeight;
        await D.cmd('set_desktop_day_size', { width: open ? w + DRAWER_EXTRA : w, height: h });
      },
    };
    return self;
  };

  window.DayDragSize = { make };
})();
