/* The notes list page: the user's own and shared notes as cards with search,
 * filters, the note menu and multi-select; the day widget's frame messages. */
(() => {
  'use strict';

  const { invoke, storage } = window.PageKit;
  const F = window.NotesFormat;
  const V = window.NotesListView;
  const t = (key, vars) => window.I18n.t(key, vars);
  const enc = encodeURIComponent;
  const CACHE_KEY = 'wym-notes-list-cache-v1';

  const params = new URLSearchParams(window.location.search);
  const embedded = params.get('embedded') === '1';
  const queryTheme = /^[A-Za-z0-9_-]+$/.test(params.get('theme') || '') ? params.get('theme') : '';

  const state = {
    notes: [], reminders: [], view: 'list', filter: 'all', search: '', menuNote: null, selecting: false, selected: new Set(),
    invitations: [], hidden: [], creatingShot: false, shown: [],
  };

  const toastApi = () => window.ZToast;
  const app = {
    state,
    toast: (msg) => { if (toastApi()) toastApi().success(msg); },
    toastError: (e, fallbackKey) => {
      const msg = window.PageKit.errorText(e) || (fallbackKey ? t(fallbackKey) : t('notes.failed'));
      if (toastApi()) toastApi().error(msg);
    },
  };

  // The theme the page shows now: a theme change after load wins over the address.
  const pageTheme = () => (window.Theme && window.Theme.get()) || queryTheme || storage.get('theme') || 'dark';

  app.openNote = async (noteId, extra) => {
    try { await invoke('note_current_theme', { theme: pageTheme() }); } catch (_) { /* only a report */ }
    try {
      await invoke('open_note_editor', Object.assign({ noteId: noteId == null ? null : String(noteId), theme: pageTheme() }, extra || {}));
      return true;
    } catch (e) {
      if (toastApi()) toastApi().error(`${t('notes.open_failed')}: ${window.PageKit.errorText(e) || e}`, { duration: 4000 });
      return false;
    }
  };

  const render = () => V.renderList(app);
  app.addFirst = (note) => {
    state.notes = [Object.assign({}, note, { shared_to_me: false })].concat(state.notes.filter((n) => String(n.id) !== String(note.id)));
    render();
  };

  const readCache = () => {
    try {
      const list = JSON.parse(storage.get(CACHE_KEY) || '[]');
      return Array.isArray(list) ? list : [];
    } catch (_) { return []; }
  };
  const listOf = (r) => (r && Array.isArray(r.items) ? r.items : (Array.isArray(r) ? r : []));

  let loading = null;
  app.load = () => {
    if (loading) return loading;
    loading = (async () => {
      try {
        const [own, shared] = await Promise.all([
          window.API.request('GET', '/api/notes?limit=100&only='),
          window.API.request('GET', '/api/me/notes-shared-to-me?limit=100').catch(() => ({ items: [] })),
        ]);
        state.notes = F.merge(listOf(own), listOf(shared));
        storage.set(CACHE_KEY, JSON.stringify(state.notes.map(F.slim)));
        render();
        app.sheets.refreshQuota();
        app.sheets.loadInvitations();
      } catch (e) {
        app.toastError(e, 'notes.load_failed');
      } finally {
        loading = null;
      }
    })();
    return loading;
  };

  let refreshTimer = 0;
  const refreshSoon = () => {
    window.clearTimeout(refreshTimer);
    refreshTimer = window.setTimeout(() => { refreshTimer = 0; app.load(); }, 250);
  };

  // ---- input focus in the embedded frame ----
  let keysHeld = false;
  const holdKeys = (on) => {
    if (!embedded || on === keysHeld) return;
    keysHeld = on;
    invoke(on ? 'activate_desktop_day_for_input' : 'deactivate_desktop_day', {}).catch(() => {});
  };
  let blurTimer = 0;
  const isField = (e) => e && (e.tagName === 'INPUT' || e.tagName === 'TEXTAREA' || e.isContentEditable);
  const selectionHoldsKeys = () => state.selecting && state.selected.size > 0;

  // ---- multi-select ----
  const renderSelectBar = () => {
    document.getElementById('nd-select-bar').hidden = !state.selecting;
    document.getElementById('nd-select-count').textContent = String(state.selected.size);
    const none = state.selected.size === 0;
    document.getElementById('nd-select-exit').disabled = false;
    document.getElementById('nd-select-clear').disabled = none;
    document.getElementById('nd-select-delete').disabled = none;
    document.getElementById('nd-root').classList.toggle('selecting', state.selecting);
    if (!isField(document.activeElement)) holdKeys(selectionHoldsKeys());
  };
  const setSelecting = (on) => {
    state.selecting = on;
    if (!on) state.selected.clear();
    renderSelectBar();
    render();
  };
  const toggleSelected = (id) => {
    const k = String(id);
    if (state.selected.has(k)) state.selected.delete(k); else state.selected.add(k);
    renderSelectBar();
    render();
  };

  // ---- the note menu ----
  const menu = document.getElementById('nd-menu');
  const closeMenu = () => { menu.hidden = true; state.menuNote = null; };
  const desktopDay = () => {
    try { return window.parent && window.parent !== window ? window.parent.DesktopDay : null; } catch (_) { return null; }
  };
  const openMenu = (note, where) => {
    const day = desktopDay();
    const onDesktop = !!(day && typeof day._isNoteOnDesktop === 'function' && day._isNoteOnDesktop(note.id));
    V.renderMenu(app, note, onDesktop);
    state.menuNote = note;
    menu.hidden = false;
    const r = menu.getBoundingClientRect();
    const pos = V.menuPosition(where, { width: r.width, height: r.height }, { width: window.innerWidth, height: window.innerHeight });
    menu.style.left = `${pos.left}px`;
    menu.style.top = `${pos.top}px`;
  };

  const confirm = (opts) => (window.ZDialog ? window.ZDialog.confirm(opts) : Promise.resolve(null));

  const actions = {
    async copy(n) {
      const ok = await confirm({ title: t('notes.copy.title'), message: t('notes.copy.message'), confirmText: t('notes.copy.confirm') });
      if (!ok) return;
      const copy = await window.API.request('POST', `/api/notes/${enc(n.id)}/duplicate`);
      app.addFirst(copy);
      app.toast(t('notes.copy.done'));
      app.openNote(copy.id);
    },
    async desktop(n) {
      const day = desktopDay();
      if (!day || typeof day._noteToggleDesktop !== 'function') { app.toastError(null, 'notes.desktop.unavailable'); return; }
      await day._noteToggleDesktop(n);
    },
    async reminder(n) { if (window.ZDialog) await app.sheets.reminderDialog(n); },
    async pin(n) {
      const next = n.is_pinned ? 0 : 1;
      const answer = await window.API.request('PUT', `/api/notes/${enc(n.id)}`, { is_pinned: next });
      Object.assign(n, answer && typeof answer === 'object' ? answer : {}, { is_pinned: answer && answer.is_pinned !== undefined ? answer.is_pinned : next });
      render();
      app.toast(t(next ? 'notes.pin.done' : 'notes.unpin.done'));
    },
    async delete(n) {
      const ok = await confirm({ title: t('notes.delete.title', { name: n.title || t('common.empty_title') }), message: t('notes.delete.message'),
        confirmText: t('notes.delete.confirm'), danger: true });
      if (!ok) return;
      await window.API.request('DELETE', `/api/notes/${enc(n.id)}`);
      state.notes = state.notes.filter((x) => String(x.id) !== String(n.id));
      state.reminders = state.reminders.filter((r) => !r.note || String(r.note.id) !== String(n.id));
      render();
      app.toast(t('notes.delete.done'));
    },
  };
  menu.addEventListener('click', async (e) => {
    const b = e.target.closest('button[data-action]');
    if (!b || b.disabled || !state.menuNote) return;
    const note = state.menuNote;
    closeMenu();
    try { await actions[b.dataset.action](note); } catch (err) { app.toastError(err, 'notes.failed'); }
  });

  const batchDelete = async () => {
    const ids = [...state.selected];
    if (!ids.length) return;
    const ok = await confirm({ title: t('notes.delete.batch_title', { n: ids.length }), message: t('notes.delete.message'),
      confirmText: t('notes.delete.confirm'), danger: true });
    if (!ok) return;
    let done = 0;
    for (const id of ids) {
      try {
        await window.API.request('DELETE', `/api/notes/${enc(id)}`);
        done += 1;
        state.notes = state.notes.filter((x) => String(x.id) !== id);
      } catch (_) { /* the others still go */ }
    }
    setSelecting(false);
    app.toast(done > 1 ? `${t('notes.delete.done')} ${done}` : t('notes.delete.done'));
  };

  // ---- the screenshot note ----
  const escapeHtml = window.PageKit.escHtml;
  const screenshotNote = async (text, imageDataUrl) => {
    if (state.creatingShot) return;
    const body = String(text || '').trim();
    if (!body || !imageDataUrl) { app.toastError(null, 'notes.screenshot.failed'); return; }
    state.creatingShot = true;
    try {
      const d = new Date();
      const title = t('notes.screenshot.auto_title', { year: d.getFullYear(), month: d.getMonth() + 1, day: d.getDate() }).slice(0, 200);
      const html = String(text).split(/\r?\n/).map((line) => (line ? `<p>${escapeHtml(line)}</p>` : '<p><br></p>')).join('');
      const note = await window.API.request('POST', '/api/notes', { title, content_html: html });
      app.addFirst(note);
      if (await app.openNote(note.id, { screenshotDataUrl: imageDataUrl })) app.toast(t('notes.screenshot.done'));
      else await app.openNote(note.id);
      app.load();
    } catch (e) {
      app.toastError(e, 'notes.screenshot.failed');
    } finally {
      state.creatingShot = false;
    }
  };

  // ---- scroll reports to the day widget ----
  const activeView = () => document.getElementById('nd-view');
  let scrollBound = null;
  const reportScroll = () => {
    if (!embedded || window.parent === window) return;
    const v = activeView();
    const root = document.getElementById('nd-root').getBoundingClientRect();
    const r = v.getBoundingClientRect();
    window.parent.postMessage({
      __widgetScroll: true, tab: 'notes', visible: v.scrollHeight - v.clientHeight > 1, scrollTop: v.scrollTop,
      scrollHeight: v.scrollHeight, clientHeight: v.clientHeight, trackTop: r.top - root.top, trackHeight: r.height,
    }, window.location.origin === 'null' ? '*' : window.location.origin);
  };
  const bindScroll = () => {
    const v = activeView();
    if (scrollBound === v) return;
    v.addEventListener('scroll', reportScroll);
    scrollBound = v;
  };

  const onFrameMessage = (e) => {
    // Only the day widget above, on the program's own origin.
    if (e.source !== window.parent || e.origin !== window.location.origin) return;
    const m = e.data;
    if (!m || typeof m !== 'object') return;
    if (m.type === 'ws-relay' && typeof m.event === 'string' && m.event.startsWith('note_')) refreshSoon();
    else if (m.type === 'parent-refresh' && m.tab === 'notes') app.load();
    else if (m.type === 'widget-scroll-set') { activeView().scrollTop = Number(m.scrollTop) || 0; reportScroll(); }
    else if (m.type === 'widget-scroll-request') { bindScroll(); reportScroll(); }
    else if (m.type === 'screenshot-create-note') screenshotNote(m.text, m.imageDataUrl);
  };

  window.__notesHandleEscape = () => {
    const menuOpen = !menu.hidden;
    closeMenu();
    if (!state.selecting) return menuOpen;
    if (state.selected.size) { state.selected.clear(); renderSelectBar(); render(); } else setSelecting(false);
    return true;
  };

  // ---- events ----
  const noteOf = (id) => state.notes.find((n) => String(n.id) === String(id));
  const bind = () => {
    const grid = document.getElementById('nd-grid');
    grid.addEventListener('click', (e) => {
      const c = e.target.closest('.nd-card');
      if (!c) return;
      const n = noteOf(c.dataset.id);
      if (!n) return;
      if (e.target.closest('.nd-card-more')) {
        e.stopPropagation();
        openMenu(n, { anchor: e.target.closest('.nd-card-more').getBoundingClientRect() });
        return;
      }
      if (e.target.closest('.nd-check')) {
        if (!state.selecting) { state.selecting = true; state.selected.clear(); }
        toggleSelected(n.id);
        return;
      }
      if (state.selecting) { toggleSelected(n.id); return; }
      app.openNote(n.id);
    });
    grid.addEventListener('contextmenu', (e) => {
      const c = e.target.closest('.nd-card');
      if (!c || state.selecting) return;
      const n = noteOf(c.dataset.id);
      if (n) openMenu(n, { x: e.clientX, y: e.clientY });
    });
    let holdTimer = 0;
    grid.addEventListener('touchstart', (e) => {
      const c = e.target.closest('.nd-card');
      if (!c) return;
      holdTimer = window.setTimeout(() => { state.selecting = true; toggleSelected(c.dataset.id); }, 500);
    });
    for (const ev of ['touchend', 'touchmove', 'touchcancel']) grid.addEventListener(ev, () => window.clearTimeout(holdTimer));

    document.getElementById('nd-chips').addEventListener('click', (e) => {
      const chip = e.target.closest('[data-filter]');
      if (!chip) return;
      state.filter = chip.dataset.filter;
      for (const c of document.querySelectorAll('.nd-chip')) c.classList.toggle('active', c === chip);
      render();
    });
    let searchTimer = 0;
    document.getElementById('nd-search').addEventListener('input', (e) => {
      window.clearTimeout(searchTimer);
      const value = e.target.value;
      searchTimer = window.setTimeout(() => { state.search = value; render(); }, 150);
    });
    document.getElementById('nd-new-btn').addEventListener('click', () => app.openNote(null));
    const refreshBtn = document.getElementById('nd-refresh-btn');
    refreshBtn.addEventListener('click', () => {
      refreshBtn.classList.add('spin');
      window.setTimeout(() => refreshBtn.classList.remove('spin'), 600);
      app.load();
      if (state.view === 'reminders') app.sheets.loadReminders();
    });
    document.getElementById('nd-reminders-btn').addEventListener('click', () => {
      state.view = state.view === 'list' ? 'reminders' : 'list';
      document.getElementById('nd-grid').hidden = state.view !== 'list';
      document.getElementById('nd-reminders').hidden = state.view !== 'reminders';
      if (state.view === 'reminders') app.sheets.loadReminders();
    });
    const more = document.getElementById('nd-more-menu');
    document.getElementById('nd-more-btn').addEventListener('click', (e) => { e.stopPropagation(); more.hidden = !more.hidden; });
    document.getElementById('nd-hidden-open').addEventListener('click', () => { more.hidden = true; app.sheets.openHidden(); });
    document.getElementById('nd-invite-banner').addEventListener('click', () => app.sheets.openInvitations());
    document.getElementById('nd-quota-clean').addEventListener('click', () => app.toast(t('notes.quota.clean_hint')));
    document.getElementById('nd-select-all').addEventListener('click', () => {
      const ids = state.shown.map((n) => String(n.id));
      const all = ids.length && ids.every((id) => state.selected.has(id));
      state.selected = all ? new Set() : new Set(ids);
      renderSelectBar();
      render();
    });
    document.getElementById('nd-select-clear').addEventListener('click', () => { state.selected.clear(); renderSelectBar(); render(); });
    document.getElementById('nd-select-exit').addEventListener('click', () => setSelecting(false));
    document.getElementById('nd-select-delete').addEventListener('click', batchDelete);

    document.addEventListener('click', (e) => {
      if (!menu.hidden && !menu.contains(e.target)) closeMenu();
      if (!more.hidden && !more.contains(e.target)) more.hidden = true;
    });
    document.addEventListener('keydown', (e) => {
      if (e.key === 'Escape') { window.__notesHandleEscape(); return; }
      const reload = e.key === 'F5' || ((e.ctrlKey || e.metaKey) && !e.shiftKey && (e.key === 'r' || e.key === 'R'));
      if (reload) e.preventDefault();
    });
    document.addEventListener('contextmenu', (e) => e.preventDefault());
    window.addEventListener('blur', closeMenu);
    activeView().addEventListener('scroll', closeMenu);
    let leaveTimer = 0;
    document.documentElement.addEventListener('mouseleave', () => { leaveTimer = window.setTimeout(closeMenu, 350); });
    document.documentElement.addEventListener('mouseenter', () => window.clearTimeout(leaveTimer));
    window.addEventListener('resize', reportScroll);
    window.addEventListener('message', onFrameMessage);
    document.addEventListener('focusin', (e) => {
      if (!isField(e.target)) return;
      window.clearTimeout(blurTimer);
      holdKeys(true);
    });
    document.addEventListener('focusout', (e) => {
      if (!isField(e.target)) return;
      window.clearTimeout(blurTimer);
      blurTimer = window.setTimeout(() => holdKeys(selectionHoldsKeys()), 150);
    });
    window.addEventListener('i18n:changed', () => { render(); renderSelectBar(); });
  };

  const start = () => {
    if (queryTheme) document.documentElement.classList.add(`theme-${queryTheme}`);
    if (embedded) document.documentElement.classList.add('embedded');
    window.API.init();
    if (window.I18n && window.I18n.apply) window.I18n.apply(document);
    app.sheets = window.NotesListSheets.make(app);
    app.importer = window.NotesListImport.make(app);
    app.importer.bind();
    bind();
    window.PageKit.listen('note-list-changed', refreshSoon);
    const cached = readCache();
    if (cached.length) {
      state.notes = cached;
      render();
      app.sheets.refreshQuota();
    }
    app.load();
  };

  window.NotesListPage = { app, start, screenshotNote, refreshSoon };
  start();
})();
