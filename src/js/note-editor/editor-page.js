/* The note editor page: loads one note at a time (re-targeted by the native
 * side), detects changes by signature and saves them on its own, and drives
 * its own title bar. */
(() => {
  'use strict';

  const { invoke, send, listen } = window.PageKit;
  const E = window.NoteEditorModel;
  const t = (key, vars) => window.I18n.t(key, vars);
  const enc = encodeURIComponent;
  const DEBOUNCE_MS = 3000;
  const CAP_MS = 12000;
  const RELOAD_RETRY_MS = 350;

  const $ = (id) => document.getElementById(id);
  const title = $('ne-title');
  const content = $('ne-content');
  const sections = () => [$('ne-images'), $('ne-files'), $('ne-audio')];

  const app = {
    ctx: { noteId: null, isNew: true, taskAssignmentId: '', taskNoteRole: '' },
    scope: { taskAssignmentId: '', taskNoteRole: '' },
    note: null,
    open: [],
    baseline: { title: '', sig: '' },
    dirty: false,
    readonly: false,
    composing: false,
  };
  window.NoteEditorPage = app;

  app.toast = (m) => { if (window.ZToast) window.ZToast.success(m); };
  app.toastError = (m) => { if (window.ZToast) window.ZToast.error(m); };
  app.scopeFor = (noteId) => (app.note && String(app.note.id) === String(noteId) ? app.scope : { taskAssignmentId: '', taskNoteRole: '' });

  const readCtx = () => {
    const raw = window.__NOTE_EDITOR_CTX__ || {};
    const scope = E.scopeOf(raw);
    app.ctx = { noteId: raw.noteId || null, isNew: !!raw.isNew || !raw.noteId, ...scope };
    app.scope = scope;
  };

  // ---- save state ----
  const state = $('ne-save-state');
  const setState = (key, vars) => { state.textContent = key ? t(key, vars) : ''; };
  let debounceTimer = 0;
  let capTimer = 0;
  const clearTimers = () => {
    window.clearTimeout(debounceTimer);
    window.clearTimeout(capTimer);
    debounceTimer = 0;
    capTimer = 0;
  };

  const current = () => ({ title: E.normalizeTitle(title.value), sig: E.signature(content, sections()) });
  const takeBaseline = () => { app.baseline = current(); app.dirty = false; };

  app.markDirty = () => {
    if (!app.note || app.readonly) return;
    const now = current();
    if (app.tools) app.tools.changed();
    if (now.sig === app.baseline.sig && now.title === app.baseline.title) return;
    app.dirty = true;
    setState('note_editor.editing');
    window.clearTimeout(debounceTimer);
    debounceTimer = window.setTimeout(() => { debounceTimer = 0; app.autoSave(); }, DEBOUNCE_MS);
    if (!capTimer) capTimer = window.setTimeout(() => { capTimer = 0; app.autoSave(); }, CAP_MS);
  };

  let saving = null;
  const pendingUploads = () => sections().reduce((n, s) => n + s.querySelectorAll('figure.ne-att-card.is-error').length, 0);

  app.saveNow = async ({ create = false } = {}) => {
    if (saving) await saving.catch(() => {});
    const note = app.note;
    if (!note || app.readonly) return false;
    if (!app.dirty && !(create && !note.id)) return true;
    if (app.composing) {
      window.setTimeout(() => app.autoSave(), 500);
      return false;
    }
    clearTimers();
    const snap = current();
    if (!note.id && !create && E.isEmptyNote(title.value, content, sections())) {
      app.baseline = snap;
      app.dirty = false;
      setState('');
      return true;
    }
    const body = { title: snap.title, content_html: E.saveHtml(content, sections()) };
    setState('note_editor.saving');
    const started = Date.now();
    saving = (async () => {
      const created = !note.id;
      const answer = created
        ? await window.API.request('POST', '/api/notes', Object.assign(body, { tags: '' }))
        : await window.API.request('PUT', E.withScope(`/api/notes/${enc(note.id)}`, app.scope), body);
      if (app.note !== note) return true;
      Object.assign(note, answer || {});
      if (created) {
        app.ctx.noteId = note.id;
        app.ctx.isNew = false;
        rememberOpen();
        if (app.rail) app.rail.loaded(note);
        // The buttons that need an id (reminder, duplicate, more) show now, not at the next open.
        applyAccess(note);
      }
      app.baseline = snap;
      const now = current();
      app.dirty = now.sig !== snap.sig || now.title !== snap.title;
      renderHeading();
      const wait = Math.max(0, 400 - (Date.now() - started));
      window.setTimeout(() => {
        if (app.dirty) return;
        const failed = pendingUploads();
        setState(failed ? 'note_editor.not_uploaded' : 'note_editor.saved', { n: failed });
      }, wait);
      invoke('notify_note_list_changed', { noteId: String(note.id), action: created ? 'created' : 'updated' }).catch(() => {});
      return true;
    })();
    try {
      return await saving;
    } catch (e) {
      setState('note_editor.save_failed');
      app.toastError(window.PageKit.errorText(e) || t('note_editor.save_failed'));
      return false;
    } finally {
      saving = null;
    }
  };
  app.autoSave = () => app.saveNow();

  // ---- filling the page ----
  const pad = (n) => String(n).padStart(2, '0');
  const renderHeading = () => {
    const name = E.normalizeTitle(title.value).trim();
    $('ne-crumb-title').textContent = name || t('note_editor.title_placeholder');
    document.title = name ? `${t('note_editor.doc_title')} · ${name}` : t('note_editor.doc_title');
    const n = app.note || {};
    const meta = $('ne-meta');
    meta.textContent = '';
    const chip = (text) => {
      const s = document.createElement('span');
      s.className = 'ne-chip';
      s.textContent = text;
      meta.appendChild(s);
    };
    const when = (iso) => {
      const d = new Date(iso);
      return Number.isNaN(d.getTime()) ? '' : `${d.getMonth() + 1}/${d.getDate()} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
    };
    if (n.created_at) chip(`${t('note_editor.created')} ${when(n.created_at)}`);
    if (n.updated_at && when(n.updated_at) !== when(n.created_at)) chip(`${t('note_editor.updated')} ${when(n.updated_at)}`);
    if (n.size_bytes && window.NotesFormat) chip(window.NotesFormat.sizeLabel(n.size_bytes));
    for (const tag of String(n.tags || '').split(/[,;]/).map((s) => s.trim()).filter(Boolean)) chip(`#${tag}`);
    const c = new Date(n.created_at || Date.now());
    $('ne-subtitle').textContent = `${t('note_editor.subtitle_prefix')} ${t('note_editor.subtitle_date', { m: c.getMonth() + 1, d: c.getDate() })} ${pad(c.getHours())}:${pad(c.getMinutes())}`;
    renderStatus();
  };
  app.renderHeading = () => renderHeading();

  // The bottom bar: characters of the body, attachment counts, the note's size.
  const renderStatus = () => {
    const n = app.note || {};
    const words = [...String(content.textContent || '').replace(/\s+/g, '')].length;
    const count = (id) => $(id).querySelectorAll('figure.ne-att-card').length;
    const parts = [t('note_editor.status.words', { n: words }), t('note_editor.status.attachments',
      { images: count('ne-images') + content.querySelectorAll('figure.ne-att-card[data-kind="image"]').length, files: count('ne-files'),
        audio: count('ne-audio') + content.querySelectorAll('figure.ne-att-card[data-kind="audio"]').length })];
    if (n.size_bytes && window.NotesFormat) parts.push(window.NotesFormat.sizeLabel(n.size_bytes));
    $('ne-status').textContent = parts.join(' · ');
  };
  app.renderStatus = renderStatus;

  // Which top-bar actions the open note allows.
  app.allowed = (act) => {
    const n = app.note || {};
    const pendingInvite = n.readonly && n.invite_status === 'pending';
    if (act === 'share') return !!n && !n.readonly && n.is_owner !== false && n.can_share !== false && !n.shared_by_name;
    if (act === 'duplicate') return !!n.id && !pendingInvite;
    if (act === 'reminder') return !n.readonly && !!n.id;
    return true;
  };

  const applyAccess = app.applyAccess = (n) => {
    app.readonly = !!n.readonly;
    content.setAttribute('contenteditable', app.readonly ? 'false' : 'true');
    title.readOnly = app.readonly;
    state.hidden = app.readonly;
    const wasHidden = $('ne-toolbar').hidden;
    $('ne-toolbar').hidden = app.readonly;
    // The ribbon is measured only while it shows.
    if (wasHidden && !app.readonly && app.tools) app.tools.fit();
    const pendingInvite = n.readonly && n.invite_status === 'pending';
    $('ne-reminder-btn').hidden = !app.allowed('reminder');
    $('ne-share-btn').hidden = !app.allowed('share');
    $('ne-dup-btn').hidden = !app.allowed('duplicate');
    $('ne-more-btn').hidden = pendingInvite || !n.id;
    const banner = $('ne-banner');
    const owner = n.is_owner !== false && !n.readonly && !n.shared_by_name;
    banner.hidden = owner || !n.id;
    if (!banner.hidden) {
      banner.textContent = t(n.invite_status === 'pending' ? 'note_editor.shared_pending' : 'note_editor.shared', { name: n.shared_by_name || '' });
    }
    $('ne-invite-bar').hidden = !(n.readonly && n.invite_status === 'pending');
  };

  const emptyNote = () => {
    const now = new Date().toISOString();
    return { id: '', _localId: `local-${Date.now().toString(36)}`, title: '', content_html: '', tags: '', attachments: [], size_bytes: 0,
      is_pinned: 0, created_at: now, updated_at: now };
  };

  const fill = (n) => {
    app.note = n;
    app.attachments.resetCaches();
    title.value = E.normalizeTitle(n.title || '');
    content.innerHTML = E.cleanHtml(n.content_html || '');
    for (const s of sections()) s.textContent = '';
    E.distributeCards(content, sections());
    for (const card of document.querySelectorAll('figure.ne-att-card')) app.attachments.decorate(card);
    app.attachments.counts();
    applyAccess(n);
    renderHeading();
    clearTimers();
    setState('');
    takeBaseline();
    if (window.QuonMermaid) window.QuonMermaid.enhance(content);
    if (app.tools) app.tools.reset();
    if (app.comments) app.comments.load();
    // Signed image addresses arrive later; a quiet note takes its baseline again.
    window.setTimeout(() => { if (!app.dirty && app.note === n) takeBaseline(); }, 800);
  };

  let seq = 0;
  const fetchNote = (id) => window.API.request('GET', E.withScope(`/api/notes/${enc(id)}`, app.scope));
  app.loadNote = async () => {
    const mine = ++seq;
    const id = app.ctx.noteId;
    if (app.ctx.isNew || !id) {
      fill(emptyNote());
      return true;
    }
    let n;
    try {
      n = await fetchNote(id);
    } catch (_) {
      await new Promise((r) => window.setTimeout(r, RELOAD_RETRY_MS));
      if (mine !== seq || app.ctx.noteId !== id) return false;
      try {
        n = await fetchNote(id);
      } catch (e) {
        if (mine === seq) app.toastError(window.PageKit.errorText(e) || t('note_editor.load_failed'));
        return false;
      }
    }
    if (mine !== seq || app.ctx.noteId !== id) return false;
    fill(n);
    // Listed as open once shown: a re-target arriving while its uploads are
    // restored must not leave it out.
    rememberOpen();
    await app.attachments.restorePending();
    return true;
  };

  const rememberOpen = () => {
    const entry = { noteId: app.ctx.noteId, title: title.value, taskAssignmentId: app.scope.taskAssignmentId, taskNoteRole: app.scope.taskNoteRole };
    const at = app.open.findIndex((o) => o.noteId === entry.noteId);
    if (at >= 0) app.open[at] = entry; else if (entry.noteId) app.open.push(entry);
  };

  // ---- hooks of the native side ----
  window.__loadNote = async () => {
    const before = app.ctx.noteId;
    const beforeScope = app.scope;
    if (app.dirty) await app.saveNow();
    readCtx();
    const same = app.note && before && app.ctx.noteId === before && beforeScope.taskAssignmentId === app.scope.taskAssignmentId
      && beforeScope.taskNoteRole === app.scope.taskNoteRole;
    if (same && app.open.some((o) => o.noteId === before)) {
      // Already open here: reloaded, never listed twice.
      const again = await app.loadNote();
      if (again && app.rail) app.rail.loaded(app.note);
      return again;
    }
    const ok = await app.loadNote();
    if (ok) rememberOpen();
    if (ok && app.rail) app.rail.loaded(app.note);
    return ok;
  };

  const dataUrlToBlob = async (dataUrl) => (await fetch(dataUrl)).blob();
  window.__openScreenshotNote = async (req) => {
    const noteId = req && req.noteId;
    const dataUrl = req && req.dataUrl;
    if (!noteId || !dataUrl) return false;
    if (!app.note || String(app.note.id) !== String(noteId)) {
      window.__NOTE_EDITOR_CTX__ = Object.assign({}, window.__NOTE_EDITOR_CTX__ || {}, { noteId, isNew: false });
      if (!(await window.__loadNote())) return false;
    }
    const blob = await dataUrlToBlob(dataUrl);
    const file = new File([blob], `quon-photo-${Date.now()}.png`, { type: blob.type || 'image/png' });
    await app.attachments.addImages([file]);
    return true;
  };

  // ---- the title bar ----
  const readMaximized = async () => {
    try {
      const max = await invoke('note_editor_is_maximized', {});
      const b = $('ne-max-btn');
      b.title = t(max ? 'note_editor.restore' : 'note_editor.maximize');
      b.setAttribute('aria-label', b.title);
      b.textContent = max ? '❐' : '□';
    } catch (_) { /* outside the program */ }
  };
  const closeWindow = async () => {
    if (app.clipboard) await app.clipboard.settle();
    if (app.dirty) await app.saveNow();
    try {
      await invoke('close_note_editor', {});
    } catch (_) {
      const h = window.PageKit.host();
      const w = h && h.window && h.window.getCurrentWindow && h.window.getCurrentWindow();
      if (w) w.close();
    }
  };
  const bindChrome = () => {
    $('ne-max-btn').addEventListener('click', async () => {
      try { await invoke('toggle_note_editor_maximized', {}); } catch (_) { /* ignored */ }
      readMaximized();
    });
    $('ne-top').addEventListener('dblclick', async (e) => {
      if (e.target.closest('button, input')) return;
      try { await invoke('toggle_note_editor_maximized', {}); } catch (_) { /* ignored */ }
      readMaximized();
    });
    $('ne-min-btn').addEventListener('click', () => {
      const h = window.PageKit.host();
      const w = h && h.window && h.window.getCurrentWindow && h.window.getCurrentWindow();
      if (w && w.minimize) w.minimize();
    });
    $('ne-close-btn').addEventListener('click', closeWindow);
    let resizeTimer = 0;
    const narrow = () => document.body.classList.toggle('ne-narrow', window.innerWidth < 720);
    narrow();
    window.addEventListener('resize', () => {
      narrow();
      window.clearTimeout(resizeTimer);
      resizeTimer = window.setTimeout(readMaximized, 120);
    });
  };

  const bindEditing = () => {
    title.addEventListener('input', () => { renderHeading(); app.markDirty(); });
    content.addEventListener('input', () => app.markDirty());
    for (const el of [title, content]) {
      el.addEventListener('compositionstart', () => { app.composing = true; });
      el.addEventListener('compositionend', () => { app.composing = false; app.markDirty(); });
    }
    content.addEventListener('click', (e) => {
      const a = e.target.closest && e.target.closest('a[href]');
      if (!a) return;
      e.preventDefault();
      // A plain click places the caret; Ctrl+click opens, and only web and mail links.
      if ((e.ctrlKey || e.metaKey) && E.linkAllowed(a.getAttribute('href'))) invoke('open_external_url', { url: a.getAttribute('href') }).catch(() => {});
    });
    content.addEventListener('paste', (e) => {
      const html = e.clipboardData && e.clipboardData.getData('text/html');
      if (!html) return;
      e.preventDefault();
      document.execCommand('insertHTML', false, E.cleanPaste(html));
      app.markDirty();
    });
    window.addEventListener('beforeunload', () => {
      if (app.clipboard) app.clipboard.settleNow();
      if (!app.dirty || !app.note) return;
      app.saveNow();
      if (app.note.id) send('notify_note_list_changed', { noteId: String(app.note.id), action: 'updated' });
    });
  };

  const start = async () => {
    if (!window.API) return;
    window.API.init();
    // Opened before any page stored the session: take the program's.
    if (!window.API.token && window.API.adoptHostSession) await window.API.adoptHostSession();
    if (window.I18n && window.I18n.apply) window.I18n.apply(document);
    readCtx();
    app.attachments = window.NoteAttachments.make(app);
    app.exporter = window.NoteEditorExport.make(app);
    app.recorder = window.NoteRecorder ? window.NoteRecorder.make(app) : null;
    app.profile = window.API.getUserInfo ? window.API.getUserInfo() : null;
    app.actions = window.NoteActions.make(app);
    app.share = window.NoteShare.make(app);
    app.comments = window.NoteComments.make(app);
    app.rail = window.NoteRail.make(app);
    app.tools = window.NoteTools.make(app);
    app.viewer = window.NoteViewer.make(app);
    app.paragraph = window.NoteParagraph.make(app);
    app.cardSelect = window.NoteCardSelect.make(app);
    app.clipboard = window.NoteClipboard.make(app);
    bindChrome();
    bindEditing();
    app.actions.bind();
    app.share.bind();
    app.comments.bind();
    app.rail.bind();
    app.tools.bind();
    app.viewer.bind();
    app.paragraph.bind();
    app.cardSelect.bind();
    app.clipboard.bind();
    app.attachments.bind();
    app.exporter.bind();
    if (app.recorder) app.recorder.bind();
    if (window.QuonMermaid) window.QuonMermaid.watch(content);
    listen('note-list-changed', (e) => app.rail.changed(window.PageKit.payloadOf(e)));
    listen('lang-changed', (e) => { const code = window.PageKit.payloadOf(e); if (code && window.I18n.set) window.I18n.set(code); });
    // Texts the page writes itself follow a language change too.
    window.addEventListener('i18n:changed', () => {
      app.tools.relabel();
      app.comments.relabel();
      renderHeading();
      app.rail.render();
    });
    readMaximized();
    app.quota = { plan: 'free', audio_seconds: 120 };
    window.API.request('GET', '/api/me/notes-quota').then((q) => { if (q && typeof q === 'object') app.quota = Object.assign(app.quota, q); }).catch(() => {});
    app.rail.refresh();
    const ok = await app.loadNote();
    if (ok) rememberOpen();
    if (ok) app.rail.loaded(app.note);
    const shot = window.__NOTE_EDITOR_PENDING_SCREENSHOT__;
    window.__NOTE_EDITOR_PENDING_SCREENSHOT__ = null;
    if (ok && shot && shot.dataUrl) {
      try {
        if (!(await window.__openScreenshotNote(shot))) app.toastError(t('note_editor.screenshot_failed'));
      } catch (e) { app.toastError(window.PageKit.errorText(e) || t('note_editor.screenshot_failed')); }
    }
  };

  app.ready = start();
})();
