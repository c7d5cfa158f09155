/* DesktopDay: moving the widget by its top bar, the schedule's header with its
 * date pill and the headers of its frames, and keeping its size. */
(() => {
  'use strict';
  const D = window.DesktopDay;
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

  Object.assign(D, {
    _drag: null,
    _sideDrawerOpen: false,

    _bindDragSize() {
      const topbar = this.$('app-topbar');
      if (topbar) topbar.addEventListener('pointerdown', (e) => this._onHandleDown(e, true));
      // The schedule tab's header, with the date pill in it; its buttons stay buttons.
      const pill = this.$('datePill');
      const head = (pill && pill.closest('.day-top')) || pill;
      if (head) head.addEventListener('pointerdown', (e) => this._onHandleDown(e, false));
      window.addEventListener('pointermove', (e) => this._onDragMove(e.screenX, e.screenY));
      window.addEventListener('pointerup', (e) => this._endDrag(e.screenX, e.screenY));
      window.addEventListener('resize', () => this._onWindowResize());
      this.restoreSize();
    },

    _onHandleDown(e, topbar) {
      if (e.button !== 0 || (e.target.closest && e.target.closest(NOT_A_HANDLE))) return;
      this._startDrag(e.screenX, e.screenY, topbar);
    },

    // The start positions are read once; the month joins unless it is embedded or gives no position.
    async _startDrag(sx, sy, topbar) {
      const drag = { sx, sy, topbar, started: !topbar, day: null, month: null, latest: null, frame: 0, ended: false };
      this._drag = drag;
      let day = null;
      if (topbar) {
        try { day = point(await window.PageKit.host().window.getCurrentWindow().outerPosition()); } catch (_) { day = null; }
      }
      if (!day) { const r = await this.cmd('get_desktop_day_position'); day = r.ok ? point(r.value) : null; }
      if (!day || this._drag !== drag) { if (this._drag === drag) this._drag = null; return; }
      const embedded = document.getElementById('dayRoot') && document.getElementById('dayRoot').hasAttribute('data-month-embedded');
      if (!embedded) { const m = await this.cmd('get_desktop_month_position'); drag.month = m.ok ? point(m.value) : null; }
      // Nothing moves before both start positions are known, or a quick drag would leave the month behind.
      drag.day = day;
      if (drag.ended) {
        if (this._drag === drag) this._drag = null;
        this._sendPosition(drag);
        return;
      }
      if (this._drag === drag && drag.latest) this._queueMove();
    },

    _onDragMove(x, y) {
      const drag = this._drag;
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
      if (drag.day) this._queueMove();
    },

    // At most one move per animation frame, with the latest pointer.
    _queueMove() {
      const drag = this._drag;
      if (!drag || drag.frame) return;
      drag.frame = window.requestAnimationFrame(() => { drag.frame = 0; this._sendPosition(drag); });
    },

    _sendPosition(drag) {
      if (!drag.day || !drag.latest) return;
      const { dx, dy } = drag.latest;
      this.cmd('set_desktop_day_position', { x: drag.day.x + dx, y: drag.day.y + dy,
        monthX: drag.month ? drag.month.x + dx : null, monthY: drag.month ? drag.month.y + dy : null });
    },

    _endDrag(x, y) {
      const drag = this._drag;
      if (!drag) return;
      if (drag.topbar && drag.started && x !== undefined) this._onDragMove(x, y);
      drag.ended = true;
      if (drag.day) this._finishDrag(drag);
    },

    // The top bar sends its final position on release.
    _finishDrag(drag) {
      if (this._drag === drag) this._drag = null;
      if (drag.frame) { window.cancelAnimationFrame(drag.frame); drag.frame = 0; if (!drag.topbar) this._sendPosition(drag); }
      if (drag.topbar && drag.started) this._sendPosition(drag);
    },

    // A frame's header forwards its pointer in screen coordinates.
    frameDrag(phase, x, y) {
      if (!Number.isFinite(x) || !Number.isFinite(y)) return;
      if (phase === 'start') this._startDrag(x, y, false);
      else if (phase === 'move') this._onDragMove(x, y);
      else if (phase === 'end') this._endDrag(x, y);
    },

    _readStoredSize() {
      try {
        const s = JSON.parse(this.storageGet(SIZE_KEY) || 'null');
        const w = Number(s && s.w);
        const h = Number(s && s.h);
        return Number.isFinite(w) && Number.isFinite(h) ? { w, h } : null;
      } catch (_) {
        return null;
      }
    },

    async restoreSize() {
      const s = this._readStoredSize();
      if (!s || s.w < MIN_W || s.h < MIN_H) return;
      if (s.w < RAISED_W) {
        s.w = RAISED_W;
        this.storageSet(SIZE_KEY, JSON.stringify(s));
      }
      await this.cmd('set_desktop_day_size', { width: s.w, height: s.h });
    },

    _onWindowResize() {
      clearTimeout(this._sizeTimer);
      this._sizeTimer = setTimeout(() => {
        this._sizeTimer = null;
        const w = window.innerWidth;
        const h = window.innerHeight;
        if (w >= MIN_W && h >= MIN_H && !this._sideDrawerOpen) this.storageSet(SIZE_KEY, JSON.stringify({ w, h }));
      }, RESIZE_DEBOUNCE_MS);
    },

    // A side drawer widens the widget; closing it goes back to the stored width.
    async setSideDrawer(open) {
      if (open === this._sideDrawerOpen) return;
      this._sideDrawerOpen = open;
      const s = this._readStoredSize();
      const w = s && s.w >= MIN_W ? s.w : DEFAULT_W;
      const h = s && s.h >= MIN_H ? s.h : window.innerHeight;
      await this.cmd('set_desktop_day_size', { width: open ? w + DRAWER_EXTRA : w, height: h });
    },
  });
})();
