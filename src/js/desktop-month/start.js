/* DesktopMonth, the wiring: header buttons and drag, the grid's pointer,
 * keyboard and menu events, the outside clicks and focus loss that close
 * forms and end the layout adjustment, then the start. */
(() => {
  'use strict';

  const D = window.DesktopMonth;
  const G = window.MonthGrid;
  const { onReady } = window.PageKit;
  const HEADER_DRAG_PX = 3;

  Object.assign(D, {
    step(months) {
      this.monthAnchor = new Date(this.monthAnchor.getFullYear(), this.monthAnchor.getMonth() + months, 1);
      this.renderMonth();
      this.refreshMonth();
    },

    bindHeader() {
      const $ = (id) => document.getElementById(id);
      $('monthPrev').addEventListener('click', () => this.step(-1));
      $('monthNext').addEventListener('click', () => this.step(1));
      $('monthOptions').addEventListener('click', (e) => {
        const r = e.currentTarget.getBoundingClientRect();
        this.openMenu(this.modeMenuItems(), r.left, r.bottom, (id) => this.chooseMode(id));
      });
      $('monthClose').addEventListener('click', () => this.cmd('close_desktop_month_view', { userInitiated: true }));
      const header = $('monthHeader');
      let press = null;
      header.addEventListener('pointerdown', (e) => {
        if (e.button !== 0 || e.target.closest('button')) return;
        press = { x: e.screenX, y: e.screenY };
      });
      window.addEventListener('pointermove', (e) => {
        if (!press) return;
        if (Math.abs(e.screenX - press.x) > HEADER_DRAG_PX || Math.abs(e.screenY - press.y) > HEADER_DRAG_PX) {
          press = null;
          const w = D.currentWindow();
          if (w && typeof w.startDragging === 'function') Promise.resolve(w.startDragging()).catch(() => {});
        }
      });
      window.addEventListener('pointerup', () => { press = null; });
    },

    bindUi() {
      this.bindHeader();
      this.bindResize();
      const grid = document.getElementById('monthGrid');
      grid.addEventListener('click', (e) => {
        const del = e.target.closest('.mc-del');
        if (del) {
          const t = this.findTodo(del.dataset.del);
          if (t) this.deleteTodo(t);
          return;
        }
        this.onGridClick(e);
      });
      grid.addEventListener('dblclick', (e) => this.onGridDblClick(e));
      grid.addEventListener('pointerdown', (e) => this.onPointerDown(e));
      window.addEventListener('pointermove', (e) => this.onPointerMove(e));
      window.addEventListener('pointerup', (e) => this.onPointerUp(e));
      document.addEventListener('contextmenu', (e) => this.onContextMenu(e));
      document.addEventListener('keydown', (e) => this.onKey(e));
      // A press outside an open form or menu closes it; one inside the page ends the layout adjustment.
      document.addEventListener('pointerdown', (e) => {
        if (!e.target.closest('.mq-form')) this.closeForm();
        if (!e.target.closest('.mm-menu, .mm-daylist')) this.closeMenus();
        if (this.layoutAdjusting && !e.target.closest('.mm-resize')) this.leaveLayoutAdjusting();
      }, true);
      window.addEventListener('blur', () => {
        this.closeForm();
        // A resize drag can take the focus away; the adjustment goes on until it ends.
        if (!this._resize) this.leaveLayoutAdjusting();
        this.cmd('deactivate_desktop_month_interaction');
      });
      window.addEventListener('beforeunload', () => { this.cmd('set_desktop_month_context_menu_active', { active: false }); });
    },
  });

  D.G = G;
  onReady(() => { D.init().catch((e) => D.warn('start failed:', String((e && e.message) || e))); });
})();
