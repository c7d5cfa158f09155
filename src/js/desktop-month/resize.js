/* DesktopMonth, resizing: while the layout is being adjusted, the four
 * corner handles resize the window through the program (pages cannot size
 * their own windows), at most one request per animation frame. */
(() => {
  'use strict';

  const D = window.DesktopMonth;
  const G = window.MonthGrid;
  const { host } = window.PageKit;
  const MIN_W = 360;
  const MIN_H = 420;

  const currentWindow = () => {
    try {
      const w = host() && host().window;
      return w && typeof w.getCurrentWindow === 'function' ? w.getCurrentWindow() : null;
    } catch (_) { return null; }
  };

  Object.assign(D, {
    // The program's window of this page (the header drag uses it too).
    currentWindow,

    _resize: null,

    bindResize() {
      for (const handle of document.querySelectorAll('.mm-resize')) {
        handle.addEventListener('pointerdown', (e) => this.startResize(e, handle.dataset.dir));
      }
      window.addEventListener('pointermove', (e) => this.moveResize(e.screenX, e.screenY));
      window.addEventListener('pointerup', (e) => this.endResize(e.screenX, e.screenY));
      window.addEventListener('pointercancel', () => this.endResize());
    },

    // The window's outer rectangle is read once, in physical pixels.
    async startResize(e, dir) {
      if (e.button !== 0 || this.embedded || !this.layoutAdjusting || !G.RESIZE_DIRS.includes(dir)) return;
      e.preventDefault();
      e.stopPropagation();
      const r = { dir, sx: e.screenX, sy: e.screenY, start: null, latest: null, frame: 0, ended: false };
      this._resize = r;
      document.body.classList.add('month-resizing');
      const w = currentWindow();
      let pos = null;
      let size = null;
      try { [pos, size] = await Promise.all([w.outerPosition(), w.outerSize()]); } catch (err) {
        this.warn('resize: window bounds unknown:', String((err && err.message) || err));
      }
      if (this._resize !== r) return;
      if (!pos || !size) { this.cancelResize(); return; }
      r.start = { x: pos.x, y: pos.y, width: size.width, height: size.height };
      if (r.latest) this.queueResize();
      if (r.ended) this.finishResize(r);
    },

    moveResize(x, y) {
      const r = this._resize;
      if (!r || r.ended || !Number.isFinite(x) || !Number.isFinite(y)) return;
      const ratio = window.devicePixelRatio || 1;
      r.latest = { dx: (x - r.sx) * ratio, dy: (y - r.sy) * ratio };
      if (r.start) this.queueResize();
    },

    queueResize() {
      const r = this._resize;
      if (!r || r.frame) return;
      r.frame = window.requestAnimationFrame(() => { r.frame = 0; this.sendBounds(r); });
    },

    sendBounds(r) {
      if (!r.start || !r.latest) return;
      const ratio = window.devicePixelRatio || 1;
      const b = G.resizedBounds(r.start, r.dir, r.latest.dx, r.latest.dy, { width: Math.round(MIN_W * ratio), height: Math.round(MIN_H * ratio) });
      if (r.sent && r.sent.x === b.x && r.sent.y === b.y && r.sent.width === b.width && r.sent.height === b.height) return;
      r.sent = b;
      this.cmd('set_desktop_month_bounds', b);
    },

    endResize(x, y) {
      const r = this._resize;
      if (!r) return;
      if (x !== undefined) this.moveResize(x, y);
      r.ended = true;
      if (r.start) this.finishResize(r);
    },

    // The release sends the final rectangle at once.
    finishResize(r) {
      if (r.frame) { window.cancelAnimationFrame(r.frame); r.frame = 0; }
      this.sendBounds(r);
      this.cancelResize();
    },

    cancelResize() {
      const r = this._resize;
      this._resize = null;
      if (r && r.frame) window.cancelAnimationFrame(r.frame);
      document.body.classList.remove('month-resizing');
    },
  });
})();
