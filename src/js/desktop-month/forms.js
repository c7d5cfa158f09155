/* DesktopMonth, forms and menus: the quick-add form, the list behind
 * "+N", the day, mode and to-do menus with the day marks, the embedded and
 * display modes, and the layout-adjusting state. */
(() => {
  'use strict';

  const D = window.DesktopMonth;
  const G = window.MonthGrid;
  const { storage, escHtml: esc } = window.PageKit;
  const TITLE_MAX = 40;
  const REMINDER_KEYS = { '-1': 'month.remind.none', 0: 'month.remind.on_time', 5: 'month.remind.m5', 10: 'month.remind.m10',
    30: 'month.remind.m30', 60: 'month.remind.h1' };
  const MARK_KEYS = { red: 'month.mark.red', yellow: 'month.mark.yellow', green: 'month.mark.green', blue: 'month.mark.blue', purple: 'month.mark.purple' };
  const READABILITY_KEYS = { light: 'month.readability.light', standard: 'month.readability.standard', strong: 'month.readability.strong' };
  const MODE_KEYS = { normal: 'month.mode.normal', resident: 'month.mode.resident', topmost: 'month.mode.topmost' };

  const units = (s) => (window.TitleUnits ? window.TitleUnits.units(s) : String(s).length);
  const cut = (s) => (window.TitleUnits ? window.TitleUnits.cut(s, TITLE_MAX) : String(s).slice(0, TITLE_MAX));

  Object.assign(D, {
    _grant: false,

    // An embedded month takes keys only while it holds a grant.
    async holdGrant(on) {
      if (!this.embedded || on === this._grant) return;
      this._grant = on;
      await this.cmd(on ? 'activate_desktop_month_interaction' : 'deactivate_desktop_month_interaction');
    },

    overlayOpen() { return !!document.querySelector('.mq-form, .mm-menu, .mm-daylist'); },

    place(el, x, y) {
      document.body.appendChild(el);
      const w = el.offsetWidth || 0;
      const h = el.offsetHeight || 0;
      el.style.left = `${Math.max(4, Math.min(x, window.innerWidth - w - 4))}px`;
      el.style.top = `${Math.max(4, Math.min(y, window.innerHeight - h - 4))}px`;
    },

    cellPoint(date) {
      const cell = document.querySelector(`.mc-cell[data-date="${date}"]`);
      const r = cell ? cell.getBoundingClientRect() : { left: 20, bottom: 60 };
      return { x: r.left, y: r.bottom };
    },

    // ---- quick-add --------------------------------------------------------------------

    reminderSettings() {
      try { return JSON.parse(storage.get('reminder_settings_v1') || 'null'); } catch (_) { return null; }
    },

    openQuickAdd(date, todo) {
      this.closeMenus();
      const times = G.quickTimes(date, this.now(), todo || null);
      const remind = G.quickReminder(this.reminderSettings(), todo || null);
      const form = document.createElement('form');
      form.className = 'mq-form';
      form.dataset.date = date;
      form.innerHTML = `<div class="mq-head">${esc(this.t(todo ? 'month.quick_edit_title' : 'month.quick_add_title', { date }))}</div>`
        + `<div class="mq-title-row"><input class="mq-title" name="title" autocomplete="off" placeholder="${esc(this.t('month.quick_add_placeholder'))}">`
        + '<span class="mq-count"></span></div>'
        + `<label class="mq-field"><span>${esc(this.t('month.quick_time'))}</span><select name="time">`
        + times.list.map((v) => `<option value="${v}"${v === times.chosen ? ' selected' : ''}>${v}</option>`).join('') + '</select></label>'
        + `<label class="mq-field"><span>${esc(this.t('month.quick_remind'))}</span><select name="remind">`
        + G.REMINDERS.map((v) => `<option value="${v}"${v === remind ? ' selected' : ''}>${esc(this.t(REMINDER_KEYS[v]))}</option>`).join('')
        + '</select></label>'
        + `<div class="mq-actions"><button type="button" class="mq-cancel">${esc(this.t('common.cancel'))}</button>`
        + `<button type="submit" class="mq-save">${esc(this.t('common.save'))}</button></div>`;
      const title = form.querySelector('.mq-title');
      const count = form.querySelector('.mq-count');
      const sync = () => {
        const fitted = cut(title.value);
        if (fitted !== title.value) title.value = fitted;
        count.textContent = `${units(title.value)}/${TITLE_MAX}`;
      };
      title.value = todo ? cut(todo.title || '') : '';
      title.addEventListener('input', sync);
      sync();
      form.addEventListener('submit', (e) => { e.preventDefault(); this.saveQuickAdd(form, date, todo); });
      form.querySelector('.mq-cancel').addEventListener('click', () => this.closeForm());
      form.addEventListener('keydown', (e) => { if (e.key === 'Escape') { e.stopPropagation(); this.closeForm(); } });
      const p = this.cellPoint(date);
      this.place(form, p.x, p.y);
      if (window.QuonSelect && typeof window.QuonSelect.enhanceAll === 'function') window.QuonSelect.enhanceAll(form);
      this.holdGrant(true);
      title.focus();
      return form;
    },

    async saveQuickAdd(form, date, todo) {
      const title = cut(form.querySelector('.mq-title').value.trim());
      if (!title) { this.toast('error', 'edit_todo.err.title_empty'); return; }
      const time = form.querySelector('[name="time"]').value;
      const body = { title, start_time: `${date}T${time}:00`, remind_before: Number(form.querySelector('[name="remind"]').value) };
      try {
        if (todo) await window.API.updateTodo(todo.id, body);
        else await window.API.createTodo(Object.assign(body, { priority: 0 }));
      } catch (e) {
        this.warn('quick add failed:', String((e && e.message) || e));
        this.toast('error', todo ? 'edit_todo.err.network' : 'month.quick_add_failed');
        return;
      }
      this.closeForm();
      this.refreshMonth();
    },

    closeForm() {
      const form = document.querySelector('.mq-form');
      if (form) form.remove();
      if (!this.overlayOpen()) this.holdGrant(false);
    },

    openDayList(date) {
      this.closeMenus();
      const box = document.createElement('div');
      box.className = 'mm-daylist';
      const todos = this.monthTodosByDate[date] || [];
      box.innerHTML = `<div class="mq-head">${esc(date)}</div>` + todos.map((t) => this.todoHtml(t)).join('');
      box.addEventListener('click', (e) => {
        const el = e.target.closest('.mc-todo');
        const t = el && this.findTodo(el.dataset.id);
        if (!t) return;
        this.closeMenus();
        if (e.target.closest('.mc-del')) this.deleteTodo(t);
        else this.openTodo(t);
      });
      const p = this.cellPoint(date);
      this.place(box, p.x, p.y);
      this.holdGrant(true);
    },

    // ---- menus --------------------------------------------------------------------

    menuItem(id, key, opts = {}) { return Object.assign({ id, key }, opts); },

    dayMenuItems(date) {
      const mark = this.dayMarksByDate[date];
      const items = [this.menuItem('embed', this.embedded ? 'month.exit_desktop_embed' : 'month.embed_desktop')];
      if (this.embedded) {
        items.push({ head: 'month.readability.title' });
        for (const r of Object.keys(READABILITY_KEYS)) items.push(this.menuItem(`readability:${r}`, READABILITY_KEYS[r], { checked: this.readability === r }));
      }
      items.push({ head: 'month.mark.title' });
      for (const c of this.MARK_COLORS) items.push(this.menuItem(`mark:${c}`, MARK_KEYS[c], { checked: !!mark && mark.color === c, swatch: c }));
      if (mark) items.push(this.menuItem('mark:remove', 'month.mark.remove'));
      return items;
    },

    modeMenuItems() {
      const items = [this.menuItem('embed', this.embedded ? 'month.exit_desktop_embed' : 'month.embed_desktop'),
        this.menuItem('lunar', 'month.show_lunar', { checked: this.lunarEnabled })];
      items.push({ head: 'month.mode.title' });
      for (const m of Object.keys(MODE_KEYS)) items.push(this.menuItem(`mode:${m}`, MODE_KEYS[m], { checked: !this.embedded && this.displayMode === m }));
      if (this.embedded) {
        items.push({ head: 'month.readability.title' });
        for (const r of Object.keys(READABILITY_KEYS)) items.push(this.menuItem(`readability:${r}`, READABILITY_KEYS[r], { checked: this.readability === r }));
      }
      return items;
    },

    todoMenuItems(t) {
      const items = [this.menuItem('open', G.editable(t) ? 'common.edit' : 'month.todo.view_details')];
      if (this.isPersonal(t)) items.push(this.menuItem('delete', 'common.delete', { danger: true }));
      return items;
    },

    openMenu(items, x, y, onChoose) {
      this.closeMenus();
      const menu = document.createElement('div');
      menu.className = 'mm-menu';
      menu.setAttribute('role', 'menu');
      menu.innerHTML = items.map((it) => (it.head
        ? `<div class="mm-head">${esc(this.t(it.head))}</div>`
        : `<button type="button" role="menuitem" class="mm-item${it.danger ? ' danger' : ''}${it.checked ? ' checked' : ''}" data-id="${esc(it.id)}">`
          + (it.swatch ? `<span class="mm-swatch mark-${it.swatch}"></span>` : '') + `<span>${esc(this.t(it.key))}</span></button>`)).join('');
      menu.addEventListener('click', (e) => {
        const b = e.target.closest('.mm-item');
        if (!b) return;
        this.closeMenus();
        onChoose(b.dataset.id);
      });
      this.place(menu, x, y);
      this.cmd('set_desktop_month_context_menu_active', { active: true });
      this.holdGrant(true);
    },

    closeMenus() {
      const had = document.querySelector('.mm-menu, .mm-daylist');
      for (const el of document.querySelectorAll('.mm-menu, .mm-daylist')) el.remove();
      if (had) this.cmd('set_desktop_month_context_menu_active', { active: false });
      if (!this.overlayOpen()) this.holdGrant(false);
    },

    onContextMenu(e) {
      e.preventDefault();
      const todoEl = e.target.closest('.mc-todo');
      const cell = e.target.closest('.mc-cell');
      if (todoEl) {
        const t = this.findTodo(todoEl.dataset.id);
        if (t) this.openMenu(this.todoMenuItems(t), e.clientX, e.clientY, (id) => (id === 'delete' ? this.deleteTodo(t) : this.openTodo(t)));
        return;
      }
      if (cell) {
        const date = cell.dataset.date;
        this.openMenu(this.dayMenuItems(date), e.clientX, e.clientY, (id) => this.chooseDay(date, id));
        return;
      }
      this.openMenu(this.modeMenuItems(), e.clientX, e.clientY, (id) => this.chooseMode(id));
    },

    async chooseDay(date, id) {
      if (id.startsWith('mark:')) { await this.setMark(date, id.slice(5)); return; }
      this.chooseMode(id);
    },

    async chooseMode(id) {
      if (id === 'embed') { this.setEmbedded(!this.embedded); return; }
      if (id === 'lunar') {
        this.lunarEnabled = !this.lunarEnabled;
        storage.set(this.KEYS.lunar, this.lunarEnabled ? '1' : '0');
        if (this.lunarEnabled) this.loadLunar(); else this.renderMonth();
        return;
      }
      if (id.startsWith('readability:')) { this.setReadability(id.slice(12)); return; }
      if (id.startsWith('mode:')) await this.setDisplayMode(id.slice(5));
    },

    async setMark(date, what) {
      const old = this.dayMarksByDate[date];
      try {
        if (what === 'remove') {
          await window.API.deleteDayMark(date);
          delete this.dayMarksByDate[date];
        } else {
          await window.API.upsertDayMark(date, what, old ? old.label || '' : '');
          this.dayMarksByDate[date] = { color: what, label: old ? old.label || '' : '' };
        }
      } catch (e) {
        this.warn('day mark failed:', String((e && e.message) || e));
        this.toast('error', 'month.mark.failed');
      }
      this.renderMonth();
    },

    setReadability(r) {
      if (!READABILITY_KEYS[r]) return;
      this.readability = r;
      storage.set(this.KEYS.readability, r);
      document.body.dataset.readability = r;
    },

    // ---- modes --------------------------------------------------------------------

    setEmbedded(on, opts = {}) {
      this.embedded = on;
      document.body.toggleAttribute('data-month-embedded', on);
      document.body.classList.toggle('desktop-embedded', on);
      document.body.dataset.readability = this.readability;
      if (opts.store !== false) storage.set(this.KEYS.embedded, on ? '1' : '0');
      if (on) {
        this.leaveLayoutAdjusting();
        this.cancelDrag();
        this.closeMenus();
        this.closeForm();
        document.body.classList.remove('promoted', 'promoted-solid');
      }
      const done = this.cmd('set_desktop_month_embedded', { embedded: on });
      if (!on && !opts.initial) {
        done.then(() => this.cmd('set_desktop_widget_display_mode', { view: 'desktop-month', mode: this.displayMode }));
        this.enterLayoutAdjusting();
      }
      return done;
    },

    async setDisplayMode(choice) {
      const prev = this.displayMode;
      const mode = G.modeToSend(choice, prev, this.embedded);
      const r = await this.cmd('set_desktop_widget_display_mode', { view: 'desktop-month', mode });
      if (!r.ok) { this.displayMode = prev; this.toast('error', 'month.mode.failed'); return; }
      if (this.embedded) return;
      this.displayMode = mode;
      storage.set(this.KEYS.mode, mode);
    },

    enterLayoutAdjusting() {
      if (this.embedded || this.layoutAdjusting) return;
      this.layoutAdjusting = true;
      document.body.classList.add('layout-adjusting');
      this.cmd('activate_desktop_month_interaction');
    },

    leaveLayoutAdjusting() {
      if (!this.layoutAdjusting) return;
      this.layoutAdjusting = false;
      document.body.classList.remove('layout-adjusting');
      this.cmd('deactivate_desktop_month_interaction');
    },
  });
})();
