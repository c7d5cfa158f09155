/* The note editor's attachments: image, file and recording cards, uploads
 * one at a time through a NotesPending claim, the retry rules, restoring
 * unfinished uploads after a load, deleting cards. */
(() => {
  'use strict';

  const E = window.NoteEditorModel;
  const P = window.NotesPending;
  const t = (key, vars) => window.I18n.t(key, vars);
  const MAX_FILE = 20 * 1024 * 1024;
  const MAX_IMAGE = 1.5 * 1024 * 1024;
  const MAX_EDGE = 2048;
  const UPLOAD_TIMEOUT_MS = 45000;
  const FILE_TYPES = ['pdf', 'docx', 'xlsx', 'pptx', 'txt', 'csv', 'zip', 'md'];
  const IMAGE_EXT = /\.(png|jpe?g|gif|webp|bmp|svg|heic|avif)$/i;
  const SECTION = { image: 'ne-images', file: 'ne-files', audio: 'ne-audio' };

  let tmpSeq = 0;
  const tmpId = () => `tmp-${Date.now().toString(36)}-${(++tmpSeq).toString(36)}`;
  const extOf = (name) => {
    const s = String(name || '');
    const dot = s.lastIndexOf('.');
    return dot >= 0 ? s.slice(dot + 1).toLowerCase() : '';
  };

  // A recording's name and type from what the recorder really made.
  const recordingName = (mime) => {
    const type = String(mime || '').split(';')[0].trim().toLowerCase() || 'audio/webm';
    const ext = { 'audio/mp4': 'm4a', 'audio/webm': 'webm', 'audio/ogg': 'ogg', 'audio/wav': 'wav', 'audio/mpeg': 'mp3', 'audio/aac': 'aac' }[type]
      || (type.split('/')[1] || 'webm').replace(/[^a-z0-9]/g, '') || 'webm';
    return { name: `recording.${ext}`, type };
  };

  // Longest edge at most 2048 px; JPEG 0.85 when resized, big or not JPEG, 0.7 when still big.
  const processImage = async (file) => {
    const canvasOk = typeof window.createImageBitmap === 'function' && document.createElement('canvas').getContext;
    if (!canvasOk) return { blob: file, width: 0, height: 0 };
    let bitmap;
    try { bitmap = await window.createImageBitmap(file); } catch (_) { return { blob: file, width: 0, height: 0 }; }
    const scale = Math.min(1, MAX_EDGE / Math.max(bitmap.width, bitmap.height));
    const width = Math.round(bitmap.width * scale);
    const height = Math.round(bitmap.height * scale);
    const isJpeg = /jpe?g$/i.test(file.type || '');
    if (scale === 1 && file.size <= MAX_IMAGE && isJpeg) return { blob: file, width, height };
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const g = canvas.getContext('2d');
    if (!g) return { blob: file, width, height };
    g.fillStyle = '#fff';
    g.fillRect(0, 0, width, height);
    g.drawImage(bitmap, 0, 0, width, height);
    const encode = (q) => new Promise((r) => canvas.toBlob((b) => r(b), 'image/jpeg', q));
    let blob = await encode(0.85);
    if (blob && blob.size > MAX_IMAGE) blob = await encode(0.7);
    if (!blob || blob.size > MAX_IMAGE) throw new Error(t('note_editor.image_too_big'));
    return { blob, width, height };
  };

  const make = (app) => {
    const urls = new Map();   // attachment id -> promise of {url, thumb_url}
    const local = new Map();  // temporary id -> object URL of the local bytes

    const resetCaches = () => {
      urls.clear();
      for (const u of local.values()) { try { URL.revokeObjectURL(u); } catch (_) { /* gone */ } }
      local.clear();
    };

    const urlsOf = (id) => {
      if (!urls.has(id)) {
        const p = window.API.request('GET', E.withScope(`/api/notes/attachments/${encodeURIComponent(id)}/url`, app.scope))
          .catch((e) => { urls.delete(id); throw e; });
        urls.set(id, p);
      }
      return urls.get(id);
    };

    const counts = () => {
      for (const [kind, id] of Object.entries(SECTION)) {
        const n = document.getElementById(id).querySelectorAll('figure.ne-att-card').length;
        document.getElementById(`ne-count-${kind === 'image' ? 'images' : kind === 'file' ? 'files' : 'audio'}`).textContent = String(n);
      }
    };

    // Chrome and media of one card; the saved form drops both again.
    const decorate = (card) => {
      card.setAttribute('contenteditable', 'false');
      // Focusable, so a card can be chosen from the keyboard (copy, cut, delete).
      card.tabIndex = 0;
      const kind = card.getAttribute('data-kind') || 'file';
      if (!card.querySelector('.ne-att-del')) {
        const del = document.createElement('span');
        del.className = 'ne-att-del';
        del.textContent = '×';
        del.title = t('note_editor.delete_att');
        card.appendChild(del);
      }
      const id = card.getAttribute('data-att-id') || '';
      const media = kind === 'image' ? card.querySelector('img') || card.insertBefore(document.createElement('img'), card.firstChild)
        : kind === 'audio' ? card.querySelector('audio') || card.insertBefore(document.createElement('audio'), card.firstChild) : null;
      if (media && kind === 'audio') media.setAttribute('controls', '');
      if (!media) return;
      if (id.startsWith('tmp-')) {
        if (local.has(id)) media.src = local.get(id);
        return;
      }
      if (id) {
        urlsOf(id).then((r) => {
          if (!card.isConnected) return;
          media.src = (kind === 'image' && r && r.thumb_url) || (r && r.url) || '';
        }).catch(() => {});
      }
    };

    const makeCard = (kind, id, name, size) => {
      const card = document.createElement('figure');
      card.className = 'ne-att-card';
      card.setAttribute('data-kind', kind);
      card.setAttribute('data-att-id', id);
      card.setAttribute('data-size-bytes', String(size || 0));
      const cap = document.createElement('figcaption');
      cap.className = 'ne-att-name';
      cap.textContent = name || '';
      card.appendChild(cap);
      decorate(card);
      return card;
    };

    const cardOf = (id) => document.querySelector(`figure.ne-att-card[data-att-id="${CSS.escape(id)}"]`);

    const showError = (card, err) => {
      card.classList.remove('is-pending');
      card.classList.add('is-error');
      let bar = card.querySelector('.ne-att-error');
      if (!bar) {
        bar = document.createElement('div');
        bar.className = 'ne-att-error';
        card.appendChild(bar);
      }
      bar.textContent = '';
      const msg = document.createElement('span');
      msg.textContent = `${window.PageKit.errorText(err)}${err.retryable ? ` · ${t('note_editor.kept_local')}` : t('note_editor.check_file')}`;
      const retry = document.createElement('button');
      retry.type = 'button';
      retry.className = 'ne-att-retry';
      retry.textContent = t('note_editor.retry');
      bar.append(msg, retry);
    };

    // One upload attempt; the lease keeps the background job off it meanwhile.
    const post = async (noteId, rec) => {
      const form = new FormData();
      form.append('kind', rec.kind);
      const file = rec.file instanceof Blob ? rec.file : new Blob([rec.file || '']);
      form.append('file', file, rec.file_name || 'file');
      for (const [k, v] of Object.entries(rec.extras || {})) form.append(k, String(v));
      const controller = typeof AbortController === 'function' ? new AbortController() : null;
      const timer = window.setTimeout(() => { if (controller) controller.abort(); }, UPLOAD_TIMEOUT_MS);
      let res;
      try {
        res = await fetch(window.API.baseURL + E.withScope(`/api/notes/${encodeURIComponent(noteId)}/attachments`, app.scopeFor(noteId)), {
          method: 'POST', headers: { Authorization: `Bearer ${window.API.token || ''}` }, body: form, signal: controller ? controller.signal : undefined,
        });
      } catch (e) {
        throw E.uploadError({ network: true, timeout: !!(controller && controller.signal.aborted), detail: e && e.message });
      } finally {
        window.clearTimeout(timer);
      }
      let body = {};
      try { body = await res.json(); } catch (_) { body = {}; }
      if (!res.ok) throw E.uploadError({ status: res.status, headers: res.headers, detail: body && body.detail });
      return body;
    };

    const tryUpload = async (id, { force = false, claimed = false } = {}) => {
      const rec = claimed ? await P.get(id) : await P.claimForUpload(id, force);
      if (!rec) return { ok: false, skipped: true };
      const card = cardOf(id);
      const own = card && app.note && String(rec.note_id) === String(app.note.id || app.note._localId);
      try {
        let noteId = rec.note_id;
        if (own && !app.note.id) {
          await app.saveNow({ create: true });
          if (!app.note.id) throw E.uploadError({ network: true, detail: t('note_editor.save_failed') });
          noteId = app.note.id;
          await Promise.all((await P.listByNote(rec.note_id)).map((r) => P.put(Object.assign({}, r, { note_id: noteId }))));
        }
        if (own) { card.classList.add('is-pending'); card.classList.remove('is-error'); }
        const att = await post(noteId, rec);
        await P.del(id);
        if (own && card.isConnected) {
          card.setAttribute('data-att-id', att.id);
          card.setAttribute('data-size-bytes', String(att.size_bytes || rec.size || 0));
          card.classList.remove('is-pending', 'is-error');
          const bar = card.querySelector('.ne-att-error');
          if (bar) bar.remove();
          if (local.has(id)) { local.set(att.id, local.get(id)); local.delete(id); }
          decorate(card);
          app.markDirty();
          await app.autoSave();
        }
        return { ok: true };
      } catch (err) {
        const e = err && err.message !== undefined && 'retryable' in err ? err : E.uploadError({ network: true, detail: err && err.message });
        if (e.retryable) await P.markFailed(id, e); else await P.markTerminal(id, e);
        if (own && card.isConnected) showError(card, e);
        return { ok: false, error: e };
      }
    };

    // Inserted at once, uploaded one after another.
    let chain = Promise.resolve();
    const queueUploads = (ids) => {
      const run = chain.then(async () => {
        const results = [];
        for (const id of ids) results.push(await tryUpload(id));
        return results;
      });
      chain = run.catch(() => {});
      return run;
    };

    const noteKey = () => (app.note.id || app.note._localId);

    const store = async (kind, blob, name, extras) => {
      const id = tmpId();
      local.set(id, URL.createObjectURL(blob));
      const card = makeCard(kind, id, name, blob.size);
      card.classList.add('is-pending');
      document.getElementById(SECTION[kind]).appendChild(card);
      counts();
      await P.put({ tmp_id: id, note_id: noteKey(), kind, file: blob, file_name: name, mime: blob.type, size: blob.size, extras });
      app.markDirty();
      return id;
    };

    const isImage = (file) => (file.type ? /^image\//i.test(file.type) : IMAGE_EXT.test(file.name || ''));
    const addImages = async (files) => {
      let rejection = '';
      const ids = [];
      for (const file of files) {
        // A PDF taken for an image would become a card that shows nothing.
        if (!isImage(file)) { rejection = t('note_editor.not_image'); continue; }
        if (file.size > MAX_FILE) { rejection = t('note_editor.too_big', { n: 20 }); continue; }
        try {
          const { blob, width, height } = await processImage(file);
          const name = /\.jpe?g$/i.test(file.name) || blob === file ? file.name : `${file.name.replace(/\.[^.]*$/, '')}.jpg`;
          ids.push(await store('image', blob, name, width ? { width, height } : {}));
        } catch (e) { rejection = window.PageKit.errorText(e) || t('notes.failed'); }
      }
      const results = await queueUploads(ids);
      const failed = results.filter((r) => !r.ok && !r.skipped).length;
      if (failed) app.toastError(t('note_editor.images_failed', { n: failed }));
      else if (rejection) app.toastError(rejection + (ids.length ? t('note_editor.added_suffix', { n: ids.length }) : ''));
      else if (ids.length > 1) app.toast(t('note_editor.images_added', { n: ids.length }));
      return results;
    };

    const addFiles = async (files) => {
      const ids = [];
      for (const file of files) {
        if (!FILE_TYPES.includes(extOf(file.name))) { app.toastError(t('note_editor.bad_type')); continue; }
        if (file.size > MAX_FILE) { app.toastError(t('note_editor.too_big', { n: 20 })); continue; }
        ids.push(await store('file', file, file.name, {}));
      }
      return queueUploads(ids);
    };

    const addRecording = async (blob, durationMs) => {
      const { name, type } = recordingName(blob.type);
      const typed = blob.type === type ? blob : new Blob([blob], { type });
      return queueUploads([await store('audio', typed, name, { duration_ms: Math.round(durationMs) })]);
    };

    // Bytes already known to the page: the local copy of a card, else its queue entry.
    const localBlob = async (id) => {
      if (local.has(id)) {
        try {
          const res = await fetch(local.get(id));
          if (res.ok) return await res.blob();
        } catch (_) { /* revoked: try the queue */ }
      }
      if (String(id).startsWith('tmp-')) {
        const rec = await P.get(id).catch(() => null);
        if (rec && rec.file instanceof Blob) return rec.file;
      }
      return null;
    };
    // Bytes that need no more checks (pasted attachments): a pending card, uploaded at once.
    const addBlob = async (kind, blob, name, extras = {}) => {
      const id = await store(SECTION[kind] ? kind : 'file', blob, name, extras);
      const [result] = await queueUploads([id]);
      return { id, result };
    };

    // After a load: cards for the note's unfinished uploads, each with its error bar.
    const restorePending = async () => {
      if (!app.note || !app.note.id) return 0;
      let recs = [];
      try { recs = await P.listByNote(app.note.id); } catch (_) { return 0; }
      for (const rec of recs) {
        if (cardOf(rec.tmp_id)) continue;
        const blob = rec.file instanceof Blob ? rec.file : new Blob([]);
        local.set(rec.tmp_id, URL.createObjectURL(blob));
        const card = makeCard(rec.kind, rec.tmp_id, rec.file_name, rec.size);
        document.getElementById(SECTION[rec.kind] || SECTION.file).appendChild(card);
        showError(card, { message: rec.last_error || t('note_editor.restored'), retryable: !rec.terminal });
      }
      counts();
      if (recs.length) app.toast(t('note_editor.restored_n', { n: recs.length }));
      return recs.length;
    };

    // The background job: this note's cards get their answer shown; other notes upload silently.
    const retryHandler = async (rec) => {
      if (cardOf(rec.tmp_id)) {
        const r = await tryUpload(rec.tmp_id, { claimed: true });
        return r.ok ? { ok: true } : r;
      }
      try {
        await post(rec.note_id, rec);
        return true;
      } catch (e) {
        return { ok: false, error: e };
      }
    };

    const deleteCard = async (card) => {
      const id = card.getAttribute('data-att-id') || '';
      if (id.startsWith('tmp-')) {
        await P.del(id).catch(() => {});
      } else if (id && app.note && app.note.id) {
        try {
          await window.API.request('DELETE', E.withScope(`/api/notes/${encodeURIComponent(app.note.id)}/attachments/${encodeURIComponent(id)}`, app.scope));
        } catch (e) {
          const msg = String(window.PageKit.errorText(e) || '');
          if (!/404|不存在|not found/i.test(msg)) { app.toastError(msg || t('notes.failed')); return false; }
        }
      }
      const next = card.nextElementSibling;
      if (next && next.tagName === 'P' && !next.textContent.trim()) next.remove();
      card.remove();
      counts();
      app.markDirty();
      return true;
    };

    // File pickers keep the desktop widgets below the dialog while open.
    const pick = (input, onFiles) => {
      window.PageKit.invoke('set_native_file_dialog_active', { active: true }).catch(() => {});
      let done = false;
      const finish = () => {
        if (done) return;
        done = true;
        window.PageKit.invoke('set_native_file_dialog_active', { active: false }).catch(() => {});
      };
      input.onchange = () => {
        finish();
        const files = [...(input.files || [])];
        input.value = '';
        if (files.length) onFiles(files);
      };
      input.oncancel = finish;
      window.addEventListener('focus', finish, { once: true });
      input.click();
    };

    // A double-clicked file card: an uploaded one is downloaded and opened by
    // the system, a pending one opens its local copy, a failed one has none.
    const openFile = async (card) => {
      const id = card.getAttribute('data-att-id') || '';
      const name = ((card.querySelector('.ne-att-name') || {}).textContent || '').trim();
      if (card.classList.contains('is-error')) { app.toastError(t('note_editor.file_not_uploaded')); return; }
      if (id.startsWith('tmp-')) {
        if (local.has(id)) window.open(local.get(id), '_blank');
        return;
      }
      app.toast(t('note_editor.opening_file'));
      try {
        const r = await urlsOf(id);
        if (!r || !r.url) throw new Error(t('note_editor.failed'));
        await window.PageKit.invoke('open_attachment_externally', { url: r.url, fileName: name });
      } catch (e) {
        app.toastError(window.PageKit.errorText(e, t('note_editor.failed')));
      }
    };

    const bind = () => {
      document.addEventListener('dblclick', (e) => {
        const card = e.target.closest && e.target.closest('figure.ne-att-card[data-kind="file"]');
        if (!card || (e.target.closest && e.target.closest('.ne-att-del, .ne-att-retry'))) return;
        e.preventDefault();
        openFile(card);
      });
      document.getElementById('ne-image-btn').addEventListener('click', () => pick(document.getElementById('ne-image-input'), addImages));
      document.getElementById('ne-file-btn').addEventListener('click', () => pick(document.getElementById('ne-file-input'), addFiles));
      document.addEventListener('click', (e) => {
        const card = e.target.closest && e.target.closest('figure.ne-att-card');
        if (!card) return;
        if (e.target.closest('.ne-att-del')) { e.preventDefault(); deleteCard(card); return; }
        if (e.target.closest('.ne-att-retry')) { e.preventDefault(); tryUpload(card.getAttribute('data-att-id'), { force: true }); }
      });
      P.setRetryHandler(retryHandler);
      P.startBackgroundRetry(60000);
    };

    return { bind, decorate, counts, addImages, addFiles, addRecording, restorePending, deleteCard, tryUpload, resetCaches, urlsOf, openFile,
      recordingName, localBlob, addBlob, cardOf };
  };

  window.NoteAttachments = { make, recordingName, processImage };
})();
