/* The note editor's attachment clipboard: chosen cards are copied or cut with
 * Ctrl+C / Ctrl+X and pasted with Ctrl+V into this or another note open in the
 * window, where their bytes are uploaded as new attachments. A cut card leaves
 * at once and is deleted from its note after the paste; a cut that is never
 * pasted is put back. */
(() => {
  'use strict';

  const E = window.NoteEditorModel;
  const P = window.NotesPending;
  const t = (key, vars) => window.I18n.t(key, vars);
  const CARD = 'figure.ne-att-card';
  const SECTION = { image: 'ne-images', file: 'ne-files', audio: 'ne-audio' };
  const enc = encodeURIComponent;

  let tokenSeq = 0;

  const make = (app) => {
    let clip = null;

    const noteKey = () => (app.note ? String(app.note.id || app.note._localId || '') : '');
    const itemOf = async (card) => {
      const id = card.getAttribute('data-att-id') || '';
      const kind = card.getAttribute('data-kind') || 'file';
      const extras = {};
      if (card.getAttribute('data-width')) extras.width = card.getAttribute('data-width');
      if (card.getAttribute('data-duration-ms')) extras.duration_ms = card.getAttribute('data-duration-ms');
      const name = ((card.querySelector('.ne-att-name') || {}).textContent || '').trim() || card.getAttribute('data-file-name') || `${kind}`;
      // The local copy disappears when another note loads: take the bytes now.
      const blob = await app.attachments.localBlob(id);
      return { id, kind, name, extras, blob, card, parent: card.parentNode, next: card.nextSibling };
    };

    // The system clipboard gets the names, so a later copy of anything else
    // is told apart from ours at paste time.
    let ownCopy = false;
    const markSystemClipboard = (text) => {
      const area = document.createElement('textarea');
      area.value = text;
      area.setAttribute('readonly', '');
      area.style.cssText = 'position:fixed;left:-9999px;top:0;opacity:0';
      document.body.appendChild(area);
      const focus = document.activeElement;
      const sel = window.getSelection();
      const range = sel && sel.rangeCount ? sel.getRangeAt(0).cloneRange() : null;
      area.focus();
      area.select();
      let written = false;
      ownCopy = true;
      try { written = document.execCommand('copy') === true; } catch (_) { /* no system clipboard here */ }
      ownCopy = false;
      area.remove();
      if (focus && focus.focus) focus.focus();
      if (range) { sel.removeAllRanges(); sel.addRange(range); }
      return written;
    };

    const take = async (op) => {
      const cards = app.cardSelect ? app.cardSelect.selectedCards() : [];
      if (!cards.length || !app.note) return false;
      if (op === 'cut' && app.readonly) return false;
      await settle();
      const items = [];
      for (const card of cards) items.push(await itemOf(card));
      const token = `${Date.now().toString(36)}-${++tokenSeq}`;
      const marker = items.map((i) => i.name).join('\n');
      clip = { op, token, marker, sourceNote: noteKey(), sourceTitle: app.note.title || '', sourceScope: app.scope, items };
      clip.marked = markSystemClipboard(marker);
      if (op === 'cut') {
        for (const i of items) i.card.remove();
        if (app.cardSelect) app.cardSelect.exit();
        app.attachments.counts();
        app.markDirty();
        app.toast(t('note_editor.clip.cut', { n: items.length }));
      } else {
        if (app.cardSelect && app.cardSelect.selecting) app.cardSelect.exit();
        app.toast(t('note_editor.clip.copied', { n: items.length }));
      }
      return true;
    };

    const bytesOf = async (item, scope) => {
      if (item.blob) return item.blob;
      if (!item.id || item.id.startsWith('tmp-')) throw new Error(t('note_editor.clip.unreadable'));
      const res = await fetch(window.API.baseURL + E.withScope(`/api/notes/attachments/${enc(item.id)}/bytes`, scope), { headers: window.API.getHeaders() });
      if (!res.ok) throw new Error(t('note_editor.clip.unreadable'));
      return res.blob();
    };

    const deleteFromSource = async (c, item) => {
      if (item.id.startsWith('tmp-')) { await P.del(item.id).catch(() => {}); return; }
      try {
        await window.API.request('DELETE', E.withScope(`/api/notes/${enc(c.sourceNote)}/attachments/${enc(item.id)}`, c.sourceScope));
      } catch (e) {
        if (!/404|不存在|not found/i.test(String(window.PageKit.errorText(e) || ''))) throw e;
      }
    };

    const restoreCard = (i) => {
      const home = i.parent && i.parent.isConnected ? i.parent : document.getElementById(SECTION[i.kind] || SECTION.file);
      home.insertBefore(i.card, i.next && i.next.parentNode === home ? i.next : null);
      app.attachments.decorate(i.card);
    };
    // The cut cards go back to their note, which is saved.
    const putBack = async (c, items) => {
      if (!items.length) return;
      if (app.note && noteKey() === c.sourceNote) {
        for (const i of items) restoreCard(i);
        app.attachments.counts();
        app.markDirty();
        await app.saveNow();
        return;
      }
      // Another note is shown: its saved body gets the cards appended.
      const uploaded = items.filter((i) => !i.id.startsWith('tmp-'));
      if (!uploaded.length) return;
      try {
        const path = E.withScope(`/api/notes/${enc(c.sourceNote)}`, c.sourceScope);
        const n = await window.API.request('GET', path);
        const box = document.createElement('div');
        for (const i of uploaded) {
          box.appendChild(i.card);
          box.appendChild(document.createElement('p')).appendChild(document.createElement('br'));
        }
        const html = `${(n && n.content_html) || ''}${E.saveHtml(box, [])}`;
        await window.API.request('PUT', path, { title: (n && n.title) || c.sourceTitle, content_html: html });
        window.PageKit.invoke('notify_note_list_changed', { noteId: c.sourceNote, action: 'updated' }).catch(() => {});
      } catch (e) {
        app.toastError(window.PageKit.errorText(e) || t('note_editor.save_failed'));
      }
    };

    // A cut still waiting for its paste is undone.
    const settle = async () => {
      const c = clip;
      if (!c || c.op !== 'cut') return;
      clip = null;
      await putBack(c, c.items);
    };

    const paste = async () => {
      const c = clip;
      if (!c || !app.note || app.readonly) return false;
      if (c.op === 'cut') clip = null;
      let pasted = 0;
      const failed = [];
      for (const item of c.items) {
        let outcome;
        try {
          const blob = await bytesOf(item, c.sourceScope);
          outcome = await app.attachments.addBlob(item.kind, blob, item.name, item.extras);
        } catch (e) {
          outcome = { result: { ok: false, error: e } };
        }
        if (outcome.result && outcome.result.ok) {
          pasted += 1;
          if (c.op === 'cut') await deleteFromSource(c, item).catch(() => {});
        } else {
          failed.push(item);
          // A cut keeps its original: the copy that did not make it goes.
          const card = c.op === 'cut' && outcome.id ? app.attachments.cardOf(outcome.id) : null;
          if (card) await app.attachments.deleteCard(card);
        }
      }
      if (c.op === 'cut' && failed.length) {
        await putBack(c, failed);
        app.toastError(t('note_editor.clip.failed'));
      } else if (pasted) app.toast(t('note_editor.clip.pasted', { n: pasted }));
      return pasted;
    };

    const inField = (el) => !!(el && el.closest && el.closest('input, textarea'));
    const onKey = (e) => {
      if (!(e.ctrlKey || e.metaKey) || e.shiftKey || e.altKey || inField(e.target)) return;
      const k = String(e.key || '').toLowerCase();
      if (k !== 'c' && k !== 'x') return;
      const cards = app.cardSelect ? app.cardSelect.selectedCards() : [];
      if (!cards.length) return;
      // Whole tables belong to the table tools.
      const sel = window.getSelection();
      if (!(app.cardSelect && app.cardSelect.selecting) && sel && sel.rangeCount && [...document.querySelectorAll('#ne-content table')].some((tb) => sel.getRangeAt(0).intersectsNode(tb))) return;
      e.preventDefault();
      take(k === 'x' ? 'cut' : 'copy');
    };
    const onPaste = (e) => {
      if (!clip || inField(e.target)) return;
      const data = e.clipboardData;
      const text = data && typeof data.getData === 'function' ? data.getData('text/plain') : '';
      // Something else was copied after our cards: an ordinary paste. Without
      // our names on the system clipboard there is no telling; the cards win.
      if (clip.marked && text && text !== clip.marker) return;
      if (data && data.files && data.files.length) return;
      e.preventDefault();
      e.stopPropagation();
      paste();
    };

    // The page is going away: only what can be done at once, the cut cards of
    // the shown note go back before its last save.
    const settleNow = () => {
      if (!clip || clip.op !== 'cut' || noteKey() !== clip.sourceNote) return;
      const c = clip;
      clip = null;
      for (const i of c.items) restoreCard(i);
      app.markDirty();
    };

    // Text copied or cut in this page replaces the cards on the clipboard.
    const onForeignCopy = () => {
      if (ownCopy || !clip) return;
      if (clip.op === 'cut') settle(); else clip = null;
    };

    const bind = () => {
      document.addEventListener('keydown', onKey);
      document.addEventListener('copy', onForeignCopy, true);
      document.addEventListener('cut', onForeignCopy, true);
      document.addEventListener('paste', onPaste, true);
      // Outside an editable place the browser pastes only when a page claims it first.
      document.addEventListener('beforepaste', (e) => { if (clip && !inField(e.target)) e.preventDefault(); }, true);
    };

    return { bind, take, paste, settle, settleNow, get clip() { return clip; } };
  };

  window.NoteClipboard = { make };
})();
