/* The notes list's import: a Markdown or text file, or a zip read by the
 * native side, becomes a new note; the zip's attachments are uploaded one
 * after another. */
(() => {
  'use strict';

  const t = (key, vars) => window.I18n.t(key, vars);
  const stripExt = (name, re) => String(name || '').replace(re, '');

  const isZip = (file) => /\.zip$/i.test(file.name || '') || file.type === 'application/zip';
  // The native reader's bound on the file; a larger one is refused unread.
  // The native reader's bound: a note's own export of many attachments fits.
  const MAX_ZIP_MB = 256;

  const readText = (file) => (typeof file.text === 'function' ? file.text()
    : new Promise((resolve, reject) => {
      const r = new FileReader();
      r.onload = () => resolve(String(r.result || ''));
      r.onerror = () => reject(r.error);
      r.readAsText(file);
    }));

  // Multipart straight to the service address; the token stays in API.
  // `bytes` is a Uint8Array or a Blob.
  const uploadAttachment = async (noteId, name, bytes) => {
    const { kind, type } = window.NoteMarkdown.importTypeOf(name);
    const form = new FormData();
    form.append('kind', kind);
    form.append('file', new Blob([bytes], { type }), name);
    const res = await fetch(`${window.API.baseURL}/api/notes/${encodeURIComponent(noteId)}/attachments`, {
      method: 'POST', headers: { Authorization: `Bearer ${window.API.token || ''}` }, body: form,
    });
    if (!res.ok) {
      let detail = '';
      try { detail = (await res.json()).detail || ''; } catch (_) { /* no body */ }
      throw new Error(detail || `上传失败 ${res.status}`);
    }
    let att = null;
    try { att = await res.json(); } catch (_) { /* no body */ }
    return Object.assign({ kind, file_name: name, size_bytes: bytes instanceof Blob ? bytes.size : bytes.length }, att || {});
  };

  // The exported body leaves the attachment cards out; the imported note gets
  // one card per uploaded attachment, as the editor saves them.
  const cardsHtml = (attachments) => attachments.filter((a) => a && a.id != null).map((a) => {
    const card = document.createElement('figure');
    card.className = 'ne-att-card';
    card.setAttribute('data-kind', a.kind || 'file');
    card.setAttribute('data-att-id', String(a.id));
    card.setAttribute('data-size-bytes', String(a.size_bytes || 0));
    const name = document.createElement('figcaption');
    name.className = 'ne-att-name';
    name.textContent = a.file_name || '';
    card.appendChild(name);
    return `${card.outerHTML}<p><br></p>`;
  }).join('');

  const make = (app) => {
    const createNote = async (title, markdown) => window.API.request('POST', '/api/notes', {
      title, content_html: window.QuonMarkdownImport.convert(markdown),
    });

    const fromZip = async (file) => {
      if (!window.PageKit.hasBridge()) { app.toastError(null, 'notes.import.failed'); return null; }
      if (file.size > MAX_ZIP_MB * 1024 * 1024) {
        app.toastError(new Error(t('notes.import.too_large', { n: MAX_ZIP_MB })));
        return null;
      }
      app.toast(t('notes.import.unzipping'));
      // The file itself: the bridge reads it straight into the call it posts,
      // and the files' data come back as Blobs, which the upload sends as they
      // are; the page never holds the zip or its photos in its own memory.
      const content = await window.PageKit.invoke('read_note_zip', { data: file }, { bytesAs: 'blob' });
      const markdown = (content && content.md_content) || '';
      const base = stripExt(stripExt((content && content.md_name) || file.name, /\.(md|markdown)$/i), /\.zip$/i);
      const note = await createNote(window.QuonMarkdownImport.titleFrom(markdown, base), markdown);
      const files = (content && Array.isArray(content.files)) ? content.files : [];
      let ok = 0;
      let firstError = null;
      const uploaded = [];
      for (const f of files) {
        try {
          const data = f.data instanceof Blob || f.data instanceof Uint8Array ? f.data : new Uint8Array(f.data || []);
          uploaded.push(await uploadAttachment(note.id, f.name, data));
          ok += 1;
        } catch (e) {
          if (firstError === null) firstError = window.PageKit.errorText(e) || '';
        }
      }
      let linkError = '';
      if (uploaded.length) {
        try {
          const body = { title: note.title, content_html: `${note.content_html || ''}${cardsHtml(uploaded)}` };
          Object.assign(note, await window.API.request('PUT', `/api/notes/${encodeURIComponent(note.id)}`, body) || body);
        } catch (e) {
          linkError = window.PageKit.errorText(e, t('notes.failed'));
        }
      }
      let text = t('notes.import.done');
      if (files.length) text += ` · ${t('notes.import.att')} ${ok}/${files.length}`;
      const failed = files.length - ok;
      if (failed) text += `,${failed} ${t('notes.import.failed_n')}${firstError ? `(${firstError})` : ''}`;
      if (linkError) text += `(${linkError})`;
      if (failed || linkError) app.toastError(new Error(text)); else app.toast(text);
      return note;
    };

    const fromText = async (file) => {
      const markdown = await readText(file);
      const base = stripExt(file.name, /\.(md|markdown|txt)$/i);
      const note = await createNote(window.QuonMarkdownImport.titleFrom(markdown, base), markdown);
      app.toast(t('notes.import.done'));
      return note;
    };

    const importFile = async (file) => {
      try {
        const note = await (isZip(file) ? fromZip(file) : fromText(file));
        if (!note) return;
        app.addFirst(note);
        app.sheets.refreshQuota();
        app.openNote(note.id);
      } catch (e) {
        app.toastError(e, 'notes.import.failed');
      }
    };

    const bind = () => {
      const input = document.getElementById('nd-import-file');
      document.getElementById('nd-import-btn').addEventListener('click', () => input.click());
      input.addEventListener('change', () => {
        const file = input.files && input.files[0];
        input.value = '';
        if (file) importFile(file);
      });
    };

    return { bind, importFile };
  };

  window.NotesListImport = { make, uploadAttachment, cardsHtml };
})();
