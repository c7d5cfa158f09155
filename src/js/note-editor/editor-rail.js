/* The note editor's left rail: all notes as a timeline by year and month,
 * search, filters, today's recent notes, range and toggle selection with bulk
 * delete, the row menu, a preview card, and the cached first paint. */
(() => {
  'use strict';

  const F = window.NotesFormat;
  const t = (key, vars) => window.I18n.t(key, vars);
  const enc = encodeURIComponent;
  const store = window.PageKit.storage;
  // Storage keys (built from a prefix so they are not taken for text keys).
  const RAIL = 'note.editor.rail.';
  const RECENT_KEY = `${RAIL}recent.v1`;
  const COLLAPSE_KEY = `${RAIL}collapse.v1`;
  const SHELL_KEY = `${RAIL}shell-collapsed.v1`;
  const CACHE_KEY = 'wym-notes-list-cache-v1';
  const PAGE = 25;
  const RECENT_MAX = 30;
  const TODAY_MAX = 3;
  const CACHE_MAX = 50;
  const PREVIEW_DELAY_MS = 300;

  const readJson = (key, fallback) => {
    try {
      const v = JSON.parse(store.get(key) || 'null');
      return v == null ? fallback : v;
    } catch (_) { return fallback; }
  };
  const listOf = (r) => (r && Array.isArray(r.items) ? r.items : (Array.isArray(r) ? r : []));
  const stamp = (n) => Date.parse(n.updated_at || n.created_at) || 0;

  // Newest first, one entry per note, at most 30.
  const pushRecent = (list, note, now = Date.now()) => {
    const entry = { id: String(note.id), title: note.title || '', opened_at: new Date(now).toISOString(), updated_at: note.updated_at || null,
      size_bytes: note.size_bytes || 0 };
    return [entry, ...(list || []).filter((r) => String(r.id) !== entry.id)].slice(0, RECENT_MAX);
  };
  const openedToday = (list, now = new Date()) => (list || []).filter((r) => {
    const d = new Date(r.opened_at);
    return d.getFullYear() === now.getFullYear() && d.getMonth() === now.getMonth() && d.getDate() === now.getDate();
  }).slice(0, TODAY_MAX);

  const matches = (n, filter, q) => {
    if (filter === 'pinned' && !n.is_pinned) return false;
    if (filter === 'copy' && !n.is_copy) return false;
    if (filter === 'shared_to_me' && !n.shared_to_me) return false;
    if (!q) return true;
    return [n.title, n.plain_preview, n.tags].some((v) => String(v || '').toLowerCase().includes(q));
  };
  // Year groups, each with month groups, newest first by updated time.
  const timeline = (notes, filter, search) => {
    const q = String(search || '').trim().toLowerCase();
    const years = [];
    for (const n of (notes || []).filter((x) => matches(x, filter, q)).sort((a, b) => stamp(b) - stamp(a))) {
      const d = new Date(stamp(n));
      const y = d.getFullYear();
      const m = d.getMonth() + 1;
      let year = years[years.length - 1];
      if (!year || year.year !== y) years.push(year = { year: y, months: [] });
      let month = year.months[year.months.length - 1];
      if (!month || month.month !== m) year.months.push(month = { month: m, notes: [] });
      month.notes.push(n);
    }
    return years;
  };
  const railEntry = (n) => ({
    id: n.id, title: n.title || '', plain_preview: n.plain_preview || '', tags: n.tags || '', created_at: n.created_at,
    updated_at: n.updated_at, is_pinned: n.is_pinned, is_copy: n.is_copy, readonly: n.readonly, is_owner: n.is_owner,
    shared_to_me: !!n.shared_by_name,
  });
  const deletable = (n) => n && n.is_owner !== false && !n.readonly && !n.shared_to_me;

  const make = (app) => {
    const $ = (id) => document.getElementById(id);
    const state = {
      notes: readJson(CACHE_KEY, []).slice(0, CACHE_MAX),
      filter: 'all', search: '', active: null, selected: new Set(), anchor: null,
      collapse: Object.assign({ years: [], months: [] }, readJson(COLLAPSE_KEY, {})),
      recent: readJson(RECENT_KEY, []),
      collapsed: store.get(SHELL_KEY) === '1',
    };
    let loading = null;
    let previewTimer = 0;
    let menu = null;

    const saveRecent = () => store.set(RECENT_KEY, JSON.stringify(state.recent));
    const order = () => timeline(state.notes, state.filter, state.search).flatMap((y) => y.months.flatMap((m) => m.notes.map((n) => String(n.id))));
    const byId = (id) => state.notes.find((n) => String(n.id) === String(id));

    const refresh = () => {
      if (state.collapsed) return Promise.resolve(false);
      if (loading) return loading;
      loading = (async () => {
        try {
          const [own, shared] = await Promise.all([
            window.API.request('GET', `/api/notes?limit=${PAGE}&only=`),
            window.API.request('GET', `/api/me/notes-shared-to-me?limit=${PAGE}`),
          ]);
          const owned = listOf(own);
          const sharedList = listOf(shared);
          state.notes = F.merge(owned, sharedList);
          const complete = owned.length >= (Number(own && own.total) || owned.length) && sharedList.length < PAGE;
          if (complete) {
            const ids = new Set(state.notes.map((n) => String(n.id)));
            state.recent = state.recent.filter((r) => ids.has(String(r.id)));
            saveRecent();
          }
          render();
          return true;
        } catch (_) {
          return false;   // the cached rows stay
        } finally { loading = null; }
      })();
      return loading;
    };

    const row = (n, extra) => {
      const id = String(n.id);
      const b = document.createElement('button');
      b.type = 'button';
      b.className = `ne-rail-row${id === String(state.active) ? ' active' : ''}${state.selected.has(id) ? ' selected' : ''}${extra || ''}`;
      b.dataset.id = id;
      const title = document.createElement('span');
      title.className = 'ne-rail-row-title';
      title.textContent = `${n.is_pinned ? '📌 ' : ''}${n.title || t('notes.untitled')}`;
      const when = document.createElement('span');
      when.className = 'ne-rail-row-time';
      when.textContent = F.timeLabel(n.updated_at || n.opened_at || n.created_at);
      b.append(title, when);
      return b;
    };

    const render = () => {
      $('ne-rail').hidden = state.collapsed;
      $('ne-rail-expand').hidden = !state.collapsed;
      if (state.collapsed) return;
      $('ne-rail-count').textContent = String(state.notes.length);
      for (const b of $('ne-rail-filters').children) b.classList.toggle('active', b.dataset.filter === state.filter);
      const today = openedToday(state.recent);
      $('ne-rail-today').hidden = !today.length || !!state.search;
      const todayList = $('ne-rail-today-list');
      todayList.textContent = '';
      for (const r of today) todayList.appendChild(row(Object.assign({}, byId(r.id) || {}, r, { updated_at: r.opened_at }), ' recent'));
      const list = $('ne-rail-list');
      list.textContent = '';
      const searching = !!state.search.trim();
      const years = timeline(state.notes, state.filter, state.search);
      if (!years.length) {
        const e = document.createElement('div');
        e.className = 'ne-rail-empty';
        e.textContent = t('note_editor.rail.empty');
        list.appendChild(e);
      }
      for (const y of years) {
        const yk = String(y.year);
        const yClosed = !searching && state.collapse.years.includes(yk);
        list.appendChild(groupHead('year', yk, t('note_editor.rail.year', { y: y.year }), yClosed));
        if (yClosed) continue;
        for (const m of y.months) {
          const mk = `${y.year}-${m.month}`;
          const mClosed = !searching && state.collapse.months.includes(mk);
          list.appendChild(groupHead('month', mk, t('note_editor.rail.month', { m: m.month }), mClosed));
          if (!mClosed) for (const n of m.notes) list.appendChild(row(n));
        }
      }
      const bulk = $('ne-rail-bulk');
      bulk.hidden = state.selected.size === 0;
      $('ne-rail-bulk-count').textContent = t('note_editor.rail.selected', { n: state.selected.size });
    };

    const groupHead = (kind, key, label, closed) => {
      const h = document.createElement('button');
      h.type = 'button';
      h.className = `ne-rail-group ne-rail-${kind}${closed ? ' closed' : ''}`;
      h.dataset.group = kind;
      h.dataset.key = key;
      h.textContent = label;
      return h;
    };
    const toggleGroup = (kind, key) => {
      const list = state.collapse[kind === 'year' ? 'years' : 'months'];
      const at = list.indexOf(key);
      if (at >= 0) list.splice(at, 1); else list.push(key);
      store.set(COLLAPSE_KEY, JSON.stringify(state.collapse));
      render();
    };

    const open = async (id) => {
      if (String(id) === String(state.active) && !app.scope.taskAssignmentId) return false;
      window.__NOTE_EDITOR_CTX__ = { noteId: String(id), isNew: false };
      return window.__loadNote();
    };
    const openNew = async () => {
      window.__NOTE_EDITOR_CTX__ = { noteId: '', isNew: true };
      return window.__loadNote();
    };

    const clickRow = (id, e) => {
      const ids = order();
      if (e.shiftKey && state.anchor) {
        const a = ids.indexOf(state.anchor);
        const b = ids.indexOf(id);
        if (a >= 0 && b >= 0) {
          state.selected = new Set(ids.slice(Math.min(a, b), Math.max(a, b) + 1));
          render();
          return;
        }
      }
      if (e.ctrlKey || e.metaKey) {
        if (state.selected.has(id)) state.selected.delete(id); else state.selected.add(id);
        state.anchor = id;
        render();
        return;
      }
      state.anchor = id;
      if (state.selected.size) { state.selected.clear(); render(); }
      open(id);
    };

    const removeNotes = async (ids) => {
      const notes = ids.map(byId).filter(Boolean);
      if (!notes.length) return false;
      if (!notes.every(deletable)) { app.toastError(t('note_editor.rail.not_deletable')); return false; }
      const one = notes.length === 1;
      const ok = await window.ZDialog.confirm({
        title: one ? t('note_editor.delete_title', { name: notes[0].title || t('notes.untitled') }) : t('notes.delete.batch_title', { n: notes.length }),
        message: t('note_editor.delete_message'), confirmText: t('notes.delete.confirm'), danger: true,
      });
      if (!ok) return false;
      const ordered = order();
      const activeGone = notes.some((n) => String(n.id) === String(state.active));
      for (const n of notes) {
        const id = String(n.id);
        try {
          await window.API.request('DELETE', `/api/notes/${enc(id)}`);
        } catch (e) {
          app.toastError(window.PageKit.errorText(e) || t('note_editor.failed'));
          continue;
        }
        state.notes = state.notes.filter((x) => String(x.id) !== id);
        state.recent = state.recent.filter((r) => String(r.id) !== id);
        state.selected.delete(id);
        if (window.NotesPending) window.NotesPending.clearByNote(id).catch(() => {});
        window.PageKit.invoke('notify_note_list_changed', { noteId: id, action: 'deleted' }).catch(() => {});
      }
      saveRecent();
      app.toast(t('note_editor.deleted'));
      render();
      if (activeGone && !byId(state.active)) {
        const at = ordered.indexOf(String(state.active));
        const left = new Set(state.notes.map((n) => String(n.id)));
        const next = ordered.slice(at + 1).find((id) => left.has(id)) || ordered.slice(0, Math.max(0, at)).reverse().find((id) => left.has(id));
        app.dirty = false;
        if (next) await open(next); else await openNew();
      }
      return true;
    };

    // ---- row menu and preview ----
    const closeMenu = () => { if (menu) menu.remove(); menu = null; };
    const openMenu = (id, x, y) => {
      closeMenu();
      if (!state.selected.has(id)) { state.selected.clear(); state.anchor = id; }
      const ids = state.selected.size ? [...state.selected] : [id];
      menu = document.createElement('div');
      menu.className = 'ne-menu';
      menu.id = 'ne-rail-menu';
      const items = [];
      if (ids.length === 1) items.push(['duplicate', 'note_editor.rail.duplicate', () => app.actions.duplicate(ids[0])]);
      items.push(['delete', 'note_editor.rail.delete', () => removeNotes(ids)]);
      for (const [act, key, fn] of items) {
        const b = document.createElement('button');
        b.type = 'button';
        b.className = act === 'delete' ? 'ne-menu-item danger' : 'ne-menu-item';
        b.dataset.act = act;
        b.textContent = t(key);
        b.addEventListener('click', () => { closeMenu(); fn(); });
        menu.appendChild(b);
      }
      document.body.appendChild(menu);
      menu.style.left = `${Math.max(8, Math.min(x, window.innerWidth - (menu.offsetWidth || 160) - 8))}px`;
      menu.style.top = `${Math.max(8, Math.min(y, window.innerHeight - (menu.offsetHeight || 80) - 8))}px`;
    };

    const hidePreview = () => {
      window.clearTimeout(previewTimer);
      const p = $('ne-rail-preview');
      if (p) p.remove();
    };
    const showPreview = (rowEl) => {
      hidePreview();
      previewTimer = window.setTimeout(() => {
        const n = byId(rowEl.dataset.id);
        if (!n || !rowEl.isConnected) return;
        const card = document.createElement('div');
        card.className = 'ne-rail-preview';
        card.id = 'ne-rail-preview';
        const h = document.createElement('b');
        h.textContent = n.title || t('notes.untitled');
        const p = document.createElement('p');
        p.textContent = F.previewText(n.plain_preview) || t('note_editor.rail.no_preview');
        const meta = document.createElement('small');
        meta.textContent = [F.timeLabel(n.updated_at), n.size_bytes ? F.sizeLabel(n.size_bytes) : ''].filter(Boolean).join(' · ');
        card.append(h, p, meta);
        const r = rowEl.getBoundingClientRect();
        card.style.top = `${Math.max(8, Math.min(r.top, window.innerHeight - 160))}px`;
        card.style.left = `${r.right + 8}px`;
        document.body.appendChild(card);
      }, PREVIEW_DELAY_MS);
    };

    const setCollapsed = (on) => {
      state.collapsed = on;
      store.set(SHELL_KEY, on ? '1' : '0');
      if (on) { state.notes = []; state.selected.clear(); hidePreview(); }
      render();
      if (!on) refresh();
    };

    // After a load: the active row and the recent list.
    const loaded = (note) => {
      state.active = note && note.id ? String(note.id) : null;
      if (note && note.id) {
        state.recent = pushRecent(state.recent, note);
        saveRecent();
        const known = byId(note.id);
        if (known) Object.assign(known, { title: note.title, updated_at: note.updated_at, is_pinned: note.is_pinned });
        // A note opened from elsewhere (re-targeted, or older than the rail's page) joins the timeline.
        else if (!state.collapsed) state.notes.push(railEntry(note));
      }
      render();
    };

    const changed = (payload) => {
      const p = payload || {};
      if ((p.action === 'deleted' || p.action === 'hidden') && p.noteId) {
        state.recent = state.recent.filter((r) => String(r.id) !== String(p.noteId));
        saveRecent();
      }
      return refresh();
    };

    const bind = () => {
      $('ne-rail-collapse').addEventListener('click', () => setCollapsed(true));
      $('ne-rail-expand').addEventListener('click', () => setCollapsed(false));
      $('ne-rail-new').addEventListener('click', openNew);
      $('ne-rail-search').addEventListener('input', (e) => { state.search = e.target.value; render(); });
      $('ne-rail-filters').addEventListener('click', (e) => {
        const b = e.target.closest('[data-filter]');
        if (b) { state.filter = b.dataset.filter; render(); }
      });
      $('ne-rail-bulk-clear').addEventListener('click', () => { state.selected.clear(); render(); });
      $('ne-rail-bulk-delete').addEventListener('click', () => removeNotes([...state.selected]));
      const scroll = $('ne-rail-scroll');
      scroll.addEventListener('click', (e) => {
        const g = e.target.closest('.ne-rail-group');
        if (g) { toggleGroup(g.dataset.group, g.dataset.key); return; }
        const r = e.target.closest('.ne-rail-row');
        if (r) { hidePreview(); clickRow(r.dataset.id, e); }
      });
      scroll.addEventListener('contextmenu', (e) => {
        const r = e.target.closest('.ne-rail-row');
        if (!r) return;
        e.preventDefault();
        openMenu(r.dataset.id, e.clientX, e.clientY);
      });
      scroll.addEventListener('mouseover', (e) => {
        const r = e.target.closest('.ne-rail-row');
        if (r && !r.contains(e.relatedTarget)) showPreview(r);
      });
      scroll.addEventListener('mouseleave', hidePreview);
      document.addEventListener('click', (e) => { if (menu && !menu.contains(e.target)) closeMenu(); });
      render();
    };

    return { bind, refresh, render, loaded, changed, open, openNew, removeNotes, setCollapsed, state };
  };

  window.NoteRail = { make, pushRecent, openedToday, timeline };
})();
