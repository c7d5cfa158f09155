/* The note editor's comments column: the list, newest first, and the input
 * of at most 200 characters. */
(() => {
  'use strict';

  const t = (key, vars) => window.I18n.t(key, vars);
  const enc = encodeURIComponent;
  const MAX = 200;
  const lengthOf = (s) => [...String(s || '')].length;
  const pad = (n) => String(n).padStart(2, '0');
  const when = (iso) => {
    const d = new Date(iso);
    return Number.isNaN(d.getTime()) ? '' : `${d.getMonth() + 1}/${d.getDate()} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
  };

  const make = (app) => {
    const $ = (id) => document.getElementById(id);
    const scoped = (path) => window.NoteEditorModel.withScope(path, app.scope);
    let seq = 0;
    let sending = false;

    let shown = null;
    const render = (items) => {
      shown = items;
      const list = $('ne-comments');
      list.textContent = '';
      $('ne-comment-count').textContent = String(items.length);
      if (!items.length) {
        const li = document.createElement('li');
        li.className = 'ne-comment-empty';
        li.textContent = t('note_editor.comments.empty');
        list.appendChild(li);
        return;
      }
      for (const c of items) {
        const li = document.createElement('li');
        li.className = 'ne-comment';
        const head = document.createElement('div');
        head.className = 'ne-comment-head';
        const who = document.createElement('b');
        who.textContent = c.author_name || '';
        const at = document.createElement('span');
        at.textContent = when(c.created_at);
        head.append(who, at);
        const body = document.createElement('div');
        body.className = 'ne-comment-text';
        body.textContent = c.content || '';
        li.append(head, body);
        list.appendChild(li);
      }
    };

    const load = async () => {
      const mine = ++seq;
      const note = app.note;
      if (!note || !note.id) { render([]); return []; }
      try {
        const r = await window.API.request('GET', scoped(`/api/notes/${enc(note.id)}/comments?limit=50`));
        if (mine !== seq) return null;
        const items = (Array.isArray(r) ? r : (r && Array.isArray(r.items) ? r.items : []))
          .slice().sort((a, b) => (Date.parse(b.created_at) || 0) - (Date.parse(a.created_at) || 0));
        render(items);
        return items;
      } catch (_) {
        if (mine === seq) render([]);
        return null;
      }
    };

    const counter = () => {
      const n = lengthOf($('ne-comment-input').value);
      const c = $('ne-comment-counter');
      c.textContent = `${n}/${MAX}`;
      c.classList.toggle('warn', n >= MAX * 0.9);
    };

    const send = async () => {
      const input = $('ne-comment-input');
      const button = $('ne-comment-send');
      const content = input.value.trim();
      const note = app.note;
      if (!content || sending || !note || !note.id) return false;
      if (lengthOf(content) > MAX) {
        app.toastError(t('note_editor.comments.too_long'));
        return false;
      }
      sending = true;
      button.disabled = true;
      button.textContent = t('note_editor.comments.sending');
      try {
        await window.API.request('POST', scoped(`/api/notes/${enc(note.id)}/comments`), { content, quote_text: '' });
        input.value = '';
        counter();
        app.toast(t('note_editor.comments.sent'));
        await load();
        return true;
      } catch (e) {
        app.toastError(window.PageKit.errorText(e) || t('note_editor.failed'));
        return false;
      } finally {
        sending = false;
        button.disabled = false;
        button.textContent = t('note_editor.comments.send');
      }
    };

    const bind = () => {
      const input = $('ne-comment-input');
      input.addEventListener('input', counter);
      input.addEventListener('keydown', (e) => {
        if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
          e.preventDefault();
          send();
        }
      });
      $('ne-comment-send').addEventListener('click', send);
      counter();
    };

    // A language change: the list drawn again from what it shows.
    const relabel = () => { if (shown) render(shown); };

    return { bind, load, send, relabel };
  };

  window.NoteComments = { make, MAX };
})();
