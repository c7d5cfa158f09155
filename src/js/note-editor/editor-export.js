/* The note editor's export button: the open note as Markdown, one .md file
 * without attachments, else a zip through the native side. */
(() => {
  'use strict';

  const M = window.NoteMarkdown;
  const E = window.NoteEditorModel;
  const t = (key, vars) => window.I18n.t(key, vars);
  const frame = () => new Promise((r) => window.requestAnimationFrame(() => r()));

  const make = (app) => {
    let busy = false;
    const btn = () => document.getElementById('ne-export-btn');

    const setBusy = (on) => {
      const b = btn();
      const label = document.getElementById('ne-export-label');
      b.disabled = on;
      b.classList.toggle('is-loading', on);
      if (on) b.setAttribute('aria-busy', 'true'); else b.removeAttribute('aria-busy');
      const text = on ? t('notes.export.processing') : t('notes.editor.export');
      label.textContent = text;
      b.title = on ? text : t('notes.editor.export_title');
      b.setAttribute('aria-label', text);
      document.getElementById('ne-export-loading').hidden = !on;
    };

    const fileUrl = async (id) => {
      try {
        const r = await app.attachments.urlsOf(id);
        return (r && r.url) || '';
      } catch (_) { return ''; }
    };

    const run = async () => {
      const note = app.note;
      if (!note || busy) return null;
      busy = true;
      setBusy(true);
      try {
        await frame();
        await frame();
        const title = document.getElementById('ne-title').value;
        const content = document.getElementById('ne-content');
        const assets = M.collectExportAssets(note.attachments);
        const base = M.exportBaseName(title);
        const markdown = M.buildNoteMarkdown({
          title, bodyMarkdown: M.htmlToMarkdown(content), assets, richHtml: M.richBodyHtml(content),
        });
        const dialogTitle = t('notes.export.dialog_title');
        let saved;
        if (!assets.length) {
          saved = await window.PageKit.invoke('save_text_as', { content: markdown, fileName: `${base}.md`, title: dialogTitle });
        } else {
          app.toast(t('notes.export.packing'));
          const links = await Promise.all(assets.map((a) => fileUrl(a.id)));
          const files = assets.map((a, i) => ({
            name: a.assetName, url: links[i],
            fallbackUrl: window.API.baseURL + E.withScope(`/api/notes/attachments/${encodeURIComponent(a.id)}/bytes`, app.scope),
          }));
          try {
            saved = await window.PageKit.invoke('save_note_zip', {
              fileName: `${base}.zip`, mdName: `${base}.md`, mdContent: markdown, files, token: window.API.token || '', title: dialogTitle,
            });
          } catch (_) {
            throw new Error(t('notes.export.failed'));
          }
        }
        if (saved != null) app.toast(t('notes.export.done'));
        return saved;
      } catch (e) {
        app.toastError(window.PageKit.errorText(e) || t('common.failed'));
        return null;
      } finally {
        busy = false;
        setBusy(false);
      }
    };

    const bind = () => btn().addEventListener('click', run);
    return { bind, run };
  };

  window.NoteEditorExport = { make };
})();
