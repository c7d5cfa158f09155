/* BookmarkManager: the bottom sheet with all of the user's bookmarks by group
 * (add, edit, pin, delete, groups, import of a browser's bookmark file). It
 * shows BookmarkStrip's one copy and reloads it after every write. init(page)
 * takes the day page, which hands it the strip (D.bookmarkStrip). */
(() => {
  'use strict';
  const TAG = '[BookmarkManager]';
  const CLIP_MAX = 1024;
  const FOCUS_MS = 50;
  const CLICK_MS = 250;
  const IMPORT_BATCH = 500;
  const GROUP_NAME_MAX = 64;

  const t = (key, vars) => window.I18n.t(key, vars);
  // A service field as text; an object or a list where a text belongs is missing.
  const s = (v) => (v === undefined || v === null || typeof v === 'object' ? '' : String(v));
  const errText = (e) => String(window.PageKit.errorText(e) || e || '');
  // The page, handed in by init; the strip holds the one copy of the bookmarks.
  let day = null;
  const strip = () => day.bookmarkStrip;
  const api = () => window.API;
  const invoke = (cmd, args) => Promise.resolve()
    .then(() => window.PageKit.invoke(cmd, args))
    .catch((e) => { console.warn(TAG, cmd, 'failed:', errText(e)); });
  const el = (tag, cls, text) => {
    const n = document.createElement(tag);
    if (cls) n.className = cls;
    if (text !== undefined) n.textContent = text;
    return n;
  };
  const button = (cls, text, tip) => {
    const b = el('button', cls, text);
    b.type = 'button';
    if (tip) { b.title = tip; b.setAttribute('aria-label', tip); }
    return b;
  };

  // The bookmarks in their groups (the default group for a missing or unknown one), pinned first, then by sort_order.
  function groupBookmarks(bookmarks, groups, defaultGroupId) {
    const known = new Set((groups || []).map((g) => String(g.id)));
    const byGroup = new Map((groups || []).map((g) => [String(g.id), []]));
    for (const b of bookmarks || []) {
      const own = b.group_id === undefined || b.group_id === null ? '' : String(b.group_id);
      const key = known.has(own) ? own : s(defaultGroupId);
      if (byGroup.has(key)) byGroup.get(key).push(b);
    }
    const order = (a, b) => (Number(b.pinned) === 1) - (Number(a.pinned) === 1) || (Number(a.sort_order) || 0) - (Number(b.sort_order) || 0);
    return (groups || []).map((g) => ({ group: g, items: byGroup.get(String(g.id)).sort(order) }));
  }

  // A clipboard text the add row takes: an http(s) URL without blanks, shorter than 1,024 characters.
  function clipboardUrl(text) {
    const v = s(text).trim();
    if (!v || v.length >= CLIP_MAX || /\s/.test(v) || !/^https?:\/\/[^/?#]/i.test(v)) return '';
    return v;
  }

  function batches(list, size = IMPORT_BATCH) {
    const out = [];
    for (let i = 0; i < list.length; i += size) out.push(list.slice(i, i + size));
    return out;
  }

  const BookmarkManager = {
    groupBookmarks,
    clipboardUrl,
    batches,
    _opened: false,
    _sync: 'idle',
    _form: null,
    _prompt: null,

    init(page) {
      if (this._ready) return;
      this._ready = true;
      day = page;
      const S = strip();
      S.onChange(() => { if (this._opened) this._render(); });
      document.addEventListener('keydown', (e) => this._onKey(e), true);
      window.addEventListener('i18n:changed', () => this._relabel());
    },

    // An open sheet is built again in the new language; a form being filled keeps what it holds.
    _relabel() {
      if (!this._opened) return;
      const old = this._form;
      const kept = old && !old.row.hidden ? { editing: old.editing, url: old.url.value, name: old.name.value, pin: old.pin.checked,
        group: old.group.value, nameTyped: old.nameTyped, error: old.error.textContent } : null;
      this._closePrompt();
      if (this._backdrop) this._backdrop.remove();
      this._build();
      this._render();
      if (!kept) return;
      const f = this._form;
      Object.assign(f, { editing: kept.editing, nameTyped: kept.nameTyped });
      f.title.textContent = t(kept.editing ? 'bm.form.edit' : 'bm.add_tip');
      this._fillGroups(f.group, kept.group);
      f.url.value = kept.url;
      f.name.value = kept.name;
      f.pin.checked = kept.pin;
      f.row.hidden = false;
    },

    toggle() { return this._opened ? this.close() : this.open(); },

    open() {
      this.init();
      if (!this._opened) {
        this._opened = true;
        invoke('activate_desktop_day_for_input', {});
        this._build();
      }
      this._render();
      return this.reload();
    },

    close() {
      if (!this._opened) return;
      this._opened = false;
      this._closePrompt();
      clearTimeout(this._clickTimer);
      if (this._backdrop) this._backdrop.remove();
      this._backdrop = null;
      this._sheet = null;
      this._form = null;
      invoke('deactivate_desktop_day', {});
    },

    async reload() {
      const S = strip();
      this._setSync('syncing');
      const ok = await S.refresh();
      this._setSync(ok === false ? 'failed' : 'ok');
      return ok !== false;
    },

    // The add form with the clipboard's URL when it holds one; a refused clipboard leaves the form empty.
    async quickAdd() {
      await this.open();
      let clip = '';
      try {
        const c = navigator.clipboard;
        if (c && typeof c.readText === 'function') clip = clipboardUrl(await c.readText());
      } catch (e) { console.warn(TAG, 'clipboard refused:', errText(e)); }
      this.openForm(null, clip);
    },

    // Editing with a bookmark, adding without one.
    openForm(bookmark, clipUrl) {
      if (!this._opened) { this._opened = true; invoke('activate_desktop_day_for_input', {}); this._build(); this._render(); }
      const f = this._form;
      const st = strip().getState();
      const editing = !!(bookmark && bookmark.id !== undefined);
      f.editing = editing ? bookmark : null;
      f.title.textContent = t(editing ? 'bm.form.edit' : 'bm.add_tip');
      f.error.textContent = '';
      this._fillGroups(f.group, editing && bookmark.group_id !== null && bookmark.group_id !== undefined ? bookmark.group_id : st.defaultGroupId);
      f.url.value = editing ? s(bookmark.url) : s(clipUrl);
      f.name.value = editing ? s(bookmark.title) : (clipUrl ? strip().hostOf(clipUrl) : '');
      f.pin.checked = editing ? Number(bookmark.pinned) === 1 : true;
      f.nameTyped = editing || false;
      f.row.hidden = false;
      if (!editing && clipUrl) this._toast(t('bm.clip_found'));
      setTimeout(() => { try { f.url.focus(); } catch (_) { /* gone */ } }, FOCUS_MS);
    },

    _build() {
      const backdrop = el('div', 'bm-backdrop');
      backdrop.addEventListener('pointerdown', (e) => { if (e.target === backdrop) this.close(); });
      const sheet = el('div', 'bm-sheet');
      sheet.id = 'bmSheet';
      sheet.setAttribute('role', 'dialog');
      const head = el('div', 'bm-sheet-head');
      const file = el('input', 'bm-file');
      file.type = 'file';
      file.accept = '.html,.htm';
      file.hidden = true;
      file.addEventListener('change', () => { const f = file.files && file.files[0]; file.value = ''; if (f) this.importFile(f); });
      const importBtn = button('bm-head-btn bm-import', '⇪', t('bm.import_tip'));
      importBtn.addEventListener('click', () => file.click());
      const addBtn = button('bm-head-btn bm-add-btn', '+', t('bm.add_tip'));
      addBtn.addEventListener('click', () => this.quickAdd());
      const closeBtn = button('bm-head-btn bm-close', '×', t('bm.close'));
      closeBtn.addEventListener('click', () => this.close());
      head.append(el('h3', 'bm-sheet-title', t('bm.title')), importBtn, addBtn, closeBtn, file);
      const groups = el('div', 'bm-groups');
      const newGroup = button('bm-new-group', t('bm.group.new_button'));
      newGroup.addEventListener('click', () => this._groupPrompt(null));
      const sync = el('div', 'bm-sync');
      sheet.append(head, this._buildForm(), groups, newGroup, sync);
      // The sheet sits inside its backdrop, which covers the whole window.
      backdrop.appendChild(sheet);
      document.body.appendChild(backdrop);
      Object.assign(this, { _backdrop: backdrop, _sheet: sheet, _groupsBox: groups, _syncLine: sync });
      this._setSync(this._sync);
    },

    _buildForm() {
      const row = el('form', 'bm-form');
      row.hidden = true;
      const field = (cls, key, input) => {
        const label = el('label', `bm-field ${cls}`);
        label.append(el('span', 'bm-field-label', t(key)), input);
        return label;
      };
      const url = el('input', 'bm-url');
      url.type = 'text';
      url.placeholder = 'https://';
      url.setAttribute('aria-label', t('bm.form.url'));
      const name = el('input', 'bm-name');
      name.type = 'text';
      name.setAttribute('aria-label', t('bm.form.name'));
      const group = el('select', 'bm-group');
      const pin = el('input', 'bm-pin');
      pin.type = 'checkbox';
      const pinLabel = el('label', 'bm-pin-label');
      pinLabel.append(pin, el('span', '', t('bm.pin_tip')));
      const error = el('div', 'bm-form-error');
      const save = button('bm-form-save', t('bm.form.save'));
      save.type = 'submit';
      const cancel = button('bm-form-cancel', t('bm.cancel'));
      const title = el('div', 'bm-form-title');
      const actions = el('div', 'bm-form-actions');
      actions.append(pinLabel, cancel, save);
      row.append(title, field('bm-f-url', 'bm.form.url', url), field('bm-f-name', 'bm.form.name', name),
        field('bm-f-group', 'bm.form.group', group), actions, error);
      const f = { row, title, url, name, group, pin, error, editing: null, nameTyped: false };
      url.addEventListener('input', () => { if (!f.nameTyped) f.name.value = strip().hostOf(normalizeOrRaw(url.value)); });
      name.addEventListener('input', () => { f.nameTyped = true; });
      cancel.addEventListener('click', () => { row.hidden = true; });
      row.addEventListener('submit', (e) => { e.preventDefault(); this._save(); });
      this._form = f;
      return row;
    },

    _fillGroups(select, selected) {
      select.textContent = '';
      for (const g of strip().getState().groups) {
        const o = el('option', '', s(g.name));
        o.value = s(g.id);
        select.appendChild(o);
      }
      select.value = s(selected);
    },

    async _save() {
      const f = this._form;
      if (!f || this._saving) return;
      const S = strip();
      const url = S.normalizeUrl(f.url.value);
      if (!url) { f.error.textContent = t('bm.bad_url'); return; }
      const st = S.getState();
      const editingId = f.editing ? String(f.editing.id) : null;
      const othersPinned = st.bookmarks.filter((b) => Number(b.pinned) === 1 && String(b.id) !== editingId).length;
      if (f.pin.checked && othersPinned >= S.PINNED_MAX) { f.error.textContent = t('bm.pin_limit'); return; }
      const title = f.name.value.trim() || null;
      const groupId = f.group.value === '' ? null : groupValue(st.groups, f.group.value);
      const pinned = f.pin.checked ? 1 : 0;
      this._saving = true;
      try {
        if (f.editing) await api().updateBookmark(f.editing.id, { url, title, group_id: groupId, pinned });
        else await api().createBookmark({ url, title, group_id: groupId, pinned });
        this._toast(t(f.editing ? 'bm.saved' : 'bm.added'));
        f.row.hidden = true;
        this.reload();
      } catch (e) {
        f.error.textContent = errText(e) || t('bm.sync_failed');
      } finally {
        this._saving = false;
      }
    },

    _setSync(state) {
      this._sync = state;
      const line = this._syncLine;
      if (!line) return;
      if (state === 'syncing') line.textContent = t('bm.syncing');
      else if (state === 'failed') line.textContent = t('bm.sync_failed');
      else if (state === 'ok') line.textContent = t('bm.sync_count', { label: t('bm.synced'), n: strip().getState().bookmarks.length });
      else line.textContent = '';
      line.classList.toggle('failed', state === 'failed');
    },

    _render() {
      const box = this._groupsBox;
      if (!box) return;
      const st = strip().getState();
      box.textContent = '';
      if (!st.groups.length) { box.appendChild(el('div', 'bm-empty', t('bm.empty'))); return; }
      for (const { group, items } of groupBookmarks(st.bookmarks, st.groups, st.defaultGroupId)) {
        const sec = el('section', 'bm-group-sec');
        sec.setAttribute('data-group-id', s(group.id));
        const head = el('div', 'bm-group-head');
        head.append(el('span', 'bm-group-name', s(group.name)), el('span', 'bm-group-count', String(items.length)));
        if (Number(group.is_default) !== 1) {
          const rename = button('bm-group-rename', '✎', t('bm.group.rename'));
          rename.addEventListener('click', () => this._groupPrompt(group));
          const del = button('bm-group-delete', '×', t('bm.group.delete_title'));
          del.addEventListener('click', () => this._deleteGroupPrompt(group));
          head.append(rename, del);
        }
        sec.appendChild(head);
        if (!items.length) sec.appendChild(el('div', 'bm-empty', t('bm.empty')));
        const grid = el('div', 'bm-cards');
        for (const b of items) grid.appendChild(this._card(b));
        if (items.length) sec.appendChild(grid);
        box.appendChild(sec);
      }
    },

    _card(b) {
      const S = strip();
      const card = el('div', 'bm-card');
      card.setAttribute('data-id', s(b.id));
      card.title = s(b.title) || S.hostOf(b.url);
      const del = button('bm-card-delete', '×', t('bm.delete'));
      del.addEventListener('click', (e) => { e.stopPropagation(); this._delete(b); });
      const pinned = Number(b.pinned) === 1;
      const star = button(`bm-card-star${pinned ? ' on' : ''}`, '★', t(pinned ? 'bm.unpin_tip' : 'bm.pin_tip'));
      star.addEventListener('click', (e) => { e.stopPropagation(); this._togglePin(b); });
      const pic = el('span', 'bm-card-pic', S.fallbackChar(b));
      const src = S.iconSrc(b);
      if (src) {
        const img = el('img');
        img.alt = '';
        img.referrerPolicy = 'no-referrer';
        img.addEventListener('load', () => { if (img.naturalWidth > 1) { pic.textContent = ''; pic.appendChild(img); } });
        img.src = src;
      }
      card.append(del, star, pic, el('span', 'bm-card-title', s(b.title) || S.hostOf(b.url)));
      // A double click edits: the single click waits for it before it opens the site.
      card.addEventListener('click', () => {
        clearTimeout(this._clickTimer);
        this._clickTimer = setTimeout(() => S.open(b), CLICK_MS);
      });
      card.addEventListener('dblclick', () => { clearTimeout(this._clickTimer); this.openForm(b); });
      card.addEventListener('contextmenu', (e) => { e.preventDefault(); this._delete(b); });
      return card;
    },

    async _delete(b) {
      try { await api().deleteBookmark(b.id); this._toast(t('bm.deleted')); } catch (e) { this._toast(t('bm.sync_failed'), true); }
      this.reload();
    },

    async _togglePin(b) {
      const S = strip();
      const pin = Number(b.pinned) !== 1;
      const others = S.getState().bookmarks.filter((x) => Number(x.pinned) === 1 && String(x.id) !== String(b.id)).length;
      if (pin && others >= S.PINNED_MAX) { this._toast(t('bm.pin_limit'), true); return; }
      try {
        await api().updateBookmark(b.id, { pinned: pin ? 1 : 0 });
        this._toast(t(pin ? 'bm.pinned' : 'bm.unpinned'));
      } catch (e) { this._toast(errText(e) || t('bm.sync_failed'), true); }
      this.reload();
    },

    // ---- group prompts ----------------------------------------------------------------------------

    _openPrompt(title, build, onConfirm, okKey, danger) {
      this._closePrompt();
      const mask = el('div', 'bm-prompt-mask');
      const box = el('div', 'bm-prompt');
      box.setAttribute('role', 'dialog');
      const error = el('div', 'bm-prompt-error');
      const ok = button(`bm-prompt-ok${danger ? ' danger' : ''}`, t(okKey));
      const cancel = button('bm-prompt-cancel', t('bm.cancel'));
      const actions = el('div', 'bm-prompt-actions');
      actions.append(cancel, ok);
      box.append(el('div', 'bm-prompt-title', title), build(), error, actions);
      mask.appendChild(box);
      const p = { mask, error, busy: false };
      p.confirm = async () => {
        if (p.busy) return;
        p.busy = true;
        error.textContent = '';
        try {
          if ((await onConfirm()) !== false) { this._closePrompt(); this.reload(); }
        } catch (e) {
          error.textContent = errText(e) || t('bm.sync_failed');
        } finally {
          p.busy = false;
        }
      };
      ok.addEventListener('click', () => p.confirm());
      cancel.addEventListener('click', () => this._closePrompt());
      mask.addEventListener('pointerdown', (e) => { if (e.target === mask) this._closePrompt(); });
      box.addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); p.confirm(); } });
      (this._sheet || document.body).appendChild(mask);
      this._prompt = p;
      return p;
    },

    _closePrompt() {
      if (this._prompt) this._prompt.mask.remove();
      this._prompt = null;
    },

    // A new group without one, a rename with one.
    _groupPrompt(group) {
      const input = el('input', 'bm-prompt-input');
      input.type = 'text';
      input.maxLength = GROUP_NAME_MAX;
      input.placeholder = t('bm.group.name');
      input.setAttribute('aria-label', t('bm.group.name'));
      input.value = group ? s(group.name) : '';
      this._openPrompt(t(group ? 'bm.group.rename' : 'bm.group.new_title'), () => input, async () => {
        const name = input.value.trim().slice(0, GROUP_NAME_MAX);
        if (!name) return false;
        if (!group) await api().createBookmarkGroup({ name });
        else if (name !== s(group.name)) await api().updateBookmarkGroup(group.id, { name });
        return true;
      }, group ? 'bm.group.save' : 'bm.group.create');
      setTimeout(() => { try { input.focus(); } catch (_) { /* gone */ } }, FOCUS_MS);
    },

    _deleteGroupPrompt(group) {
      const p = this._openPrompt(t('bm.group.delete_title'), () => el('div', 'bm-prompt-text', t('bm.group.delete_msg', { name: s(group.name) })),
        async () => { await api().deleteBookmarkGroup(group.id); return true; }, 'bm.delete', true);
      setTimeout(() => { try { p.mask.querySelector('.bm-prompt-ok').focus(); } catch (_) { /* gone */ } }, FOCUS_MS);
    },

    // ---- import -----------------------------------------------------------------------------------

    async importFile(file) {
      let text = '';
      try { text = await file.text(); } catch (e) { this._toast(errText(e) || t('bm.import.failed'), true); return; }
      await this.importText(text);
    },

    async importText(html) {
      this._toast(t('bm.import.parsing'));
      const items = strip().parseBookmarkFile(html);
      if (!items.length) { this._toast(t('bm.import.none'), true); return; }
      const sum = { imported: 0, skipped: 0, groups: 0 };
      try {
        for (const batch of batches(items)) {
          const r = (await api().importBookmarks(batch)) || {};
          sum.imported += Number(r.imported) || 0;
          sum.skipped += Number(r.skipped) || 0;
          sum.groups += Number(r.groups_added) || 0;
        }
      } catch (e) {
        this._toast(errText(e) || t('bm.import.failed'), true);
        this.reload();
        return;
      }
      this._toast(t('bm.import.done', sum));
      this.reload();
    },

    // Escape: an open prompt first, then the add row, then the sheet.
    _onKey(e) {
      if (this._opened && e.key === 'Escape') {
        e.preventDefault();
        e.stopImmediatePropagation();
        if (this._prompt) this._closePrompt();
        else if (this._form && !this._form.row.hidden) this._form.row.hidden = true;
        else this.close();
        return;
      }
      if (!e.ctrlKey || e.altKey || e.metaKey || s(e.key).toLowerCase() !== 'b') return;
      e.preventDefault();
      if (e.shiftKey) this.quickAdd();
      else this.toggle();
    },

    _toast(text, error) {
      const S = strip();
      S.toast(text, error);
    },
  };

  // The URL as the title follows it: with https:// in front when it has no scheme yet.
  function normalizeOrRaw(raw) {
    const v = s(raw).trim();
    return /^[a-z][a-z0-9+.-]*:/i.test(v) ? v : `https://${v}`;
  }
  // The group id in the type the service gave it.
  function groupValue(groups, value) {
    const g = (groups || []).find((x) => String(x.id) === value);
    return g ? g.id : null;
  }

  window.BookmarkManager = BookmarkManager;
})();
