/* The note editor's top-bar actions: the reminder dialog, duplicate, the more
 * menu (pin, plain text, delete or hide) and the invitation bar. */
(() => {
  'use strict';

  const F = window.NotesFormat;
  const t = (key, vars) => window.I18n.t(key, vars);
  const enc = encodeURIComponent;
  const PRESETS = [[5, '5min', 'notes.reminder.p5'], [30, '30min', 'notes.reminder.p30'], [60, '1h', 'notes.reminder.p60'],
    [1440, 'tomorrow', 'notes.reminder.p1440']];
  const CLOSE_DELAY_MS = 600;

  const el = (tag, cls, text) => {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text != null) e.textContent = text;
    return e;
  };
  const errText = (e, key) => window.PageKit.errorText(e) || t(key || 'note_editor.failed');

  // The request body of a reminder choice, or the key of the error to show.
  const reminderBody = (preset, custom, now = Date.now()) => {
    if (preset) {
      const p = PRESETS.find((x) => x[0] === preset);
      return p ? { delay_minutes: p[0], preset: p[1] } : { error: 'notes.reminder.bad_time' };
    }
    const d = F.customDelay(custom, now);
    return d.error ? { error: d.error } : { delay_minutes: d.minutes, preset: 'custom' };
  };

  // The more menu: 4 px below its button, its left edge 180 px left of the button's right edge.
  const menuPlace = (button, width, height, view) => {
    let left = button.right - 180;
    let top = button.bottom + 4;
    left = Math.max(8, Math.min(left, view.width - width - 8));
    if (top + height > view.height - 8) top = Math.max(8, button.top - height - 4);
    return { left, top };
  };

  const make = (app) => {
    const $ = (id) => document.getElementById(id);
    const notify = (noteId, action) => window.PageKit.invoke('notify_note_list_changed', { noteId: String(noteId), action }).catch(() => {});
    const scoped = (path) => window.NoteEditorModel.withScope(path, app.scope);
    const closeEditor = () => window.PageKit.invoke('close_note_editor', {}).catch(() => {});

    // ---- reminder ----
    const reminderDialog = () => {
      const note = app.note;
      if (!note || app.readonly) return null;
      let chosen = 30;
      const box = el('div', 'ne-rem');
      box.appendChild(el('div', 'ne-rem-note', note.title || t('note_editor.title_placeholder')));
      const grid = el('div', 'ne-rem-presets');
      const buttons = [];
      for (const [min, , label] of PRESETS) {
        const b = el('button', min === chosen ? 'ne-rem-preset active' : 'ne-rem-preset', t(label));
        b.type = 'button';
        b.dataset.minutes = String(min);
        buttons.push(b);
        grid.appendChild(b);
      }
      const custom = el('input', 'ne-rem-custom');
      custom.type = 'datetime-local';
      custom.id = 'ne-rem-custom';
      if (window.QuonDateField) window.QuonDateField.attach(custom);
      const label = el('label', 'ne-rem-custom-label', t('notes.reminder.custom'));
      label.appendChild(custom);
      const error = el('div', 'ne-rem-error');
      error.id = 'ne-rem-error';
      box.append(grid, label, error);
      const dlg = window.ZDialog.form({
        title: t('notes.reminder.title'), content: '', confirmText: t('notes.reminder.ok'), cancelText: t('notes.reminder.cancel'),
        onSubmit: async () => {
          const body = reminderBody(chosen, custom.value);
          if (body.error) { error.textContent = t(body.error); return false; }
          try {
            await window.API.request('POST', scoped(`/api/notes/${enc(note.id)}/reminders`), body);
          } catch (e) {
            app.toastError(errText(e));
            return false;
          }
          app.toast(t('note_editor.reminder_done'));
          refreshMeta(note);
          notify(note.id, 'reminder');
          return true;
        },
      });
      const host = document.querySelector('.zdlg-form .zdlg-body');
      if (host) host.appendChild(box);
      grid.addEventListener('click', (e) => {
        const b = e.target.closest('.ne-rem-preset');
        if (!b) return;
        chosen = Number(b.dataset.minutes);
        custom.value = '';
        error.textContent = '';
        for (const x of buttons) x.classList.toggle('active', x === b);
      });
      custom.addEventListener('input', () => {
        chosen = null;
        for (const x of buttons) x.classList.remove('active');
      });
      return dlg;
    };

    // The note's meta after a change elsewhere; the body being edited stays.
    const refreshMeta = async (note) => {
      try {
        const fresh = await window.API.request('GET', scoped(`/api/notes/${enc(note.id)}`));
        if (app.note !== note || !fresh) return;
        for (const k of ['updated_at', 'size_bytes', 'tags', 'is_pinned', 'has_reminder', 'comment_count']) if (k in fresh) note[k] = fresh[k];
        app.renderHeading();
      } catch (_) { /* the meta stays */ }
    };

    // ---- duplicate ----
    const duplicate = async (noteId = app.note && app.note.id) => {
      if (!noteId) return false;
      const ok = await window.ZDialog.confirm({ title: t('note_editor.dup_title'), message: t('note_editor.dup_message'),
        confirmText: t('notes.copy.confirm') });
      if (!ok) return false;
      if (app.note && String(app.note.id) === String(noteId) && app.dirty) await app.saveNow();
      let copy;
      try {
        copy = await window.API.request('POST', scoped(`/api/notes/${enc(noteId)}/duplicate`));
      } catch (e) {
        app.toastError(errText(e));
        return false;
      }
      if (!copy || !copy.id) return false;
      app.toast(t('note_editor.dup_done'));
      notify(copy.id, 'created');
      app.attachments.resetCaches();
      window.__NOTE_EDITOR_CTX__ = { noteId: String(copy.id), isNew: false };
      await window.__loadNote();
      return true;
    };

    // ---- more menu ----
    let menu = null;
    const closeMenu = () => {
      if (menu) menu.remove();
      menu = null;
    };
    const menuItems = () => {
      const n = app.note || {};
      const items = [];
      if (!n.id) return items;
      const accepted = n.readonly && n.invite_status === 'accepted';
      if (!n.readonly) items.push(['pin', n.is_pinned ? 'note_editor.unpin' : 'note_editor.pin']);
      items.push(['copy_text', 'note_editor.copy_text']);
      // The buttons a narrow window hides are offered here instead.
      const narrow = document.body.classList.contains('ne-narrow');
      for (const [act, key] of [['share', 'note_editor.act.share'], ['duplicate', 'note_editor.act.duplicate'], ['export', 'notes.editor.export']]) {
        if (narrow && app.allowed(act)) items.push([act, key]);
      }
      if (accepted) items.push(['hide', 'note_editor.hide']);
      else if (n.is_owner !== false && !n.readonly) items.push(['delete', 'note_editor.delete']);
      return items;
    };
    const openMenu = () => {
      if (menu) { closeMenu(); return; }
      const items = menuItems();
      if (!items.length) return;
      menu = el('div', 'ne-menu');
      menu.id = 'ne-more-menu';
      menu.setAttribute('role', 'menu');
      for (const [act, key] of items) {
        const b = el('button', act === 'delete' ? 'ne-menu-item danger' : 'ne-menu-item', t(key));
        b.type = 'button';
        b.dataset.act = act;
        b.addEventListener('click', () => { closeMenu(); run(act); });
        menu.appendChild(b);
      }
      document.body.appendChild(menu);
      const r = $('ne-more-btn').getBoundingClientRect();
      const at = menuPlace(r, menu.offsetWidth || 180, menu.offsetHeight || items.length * 32, { width: window.innerWidth, height: window.innerHeight });
      menu.style.left = `${at.left}px`;
      menu.style.top = `${at.top}px`;
    };

    const pin = async () => {
      const n = app.note;
      const next = n.is_pinned ? 0 : 1;
      try {
        const answer = await window.API.request('PUT', scoped(`/api/notes/${enc(n.id)}`), { is_pinned: next });
        n.is_pinned = answer && 'is_pinned' in answer ? answer.is_pinned : next;
        app.toast(t(next ? 'note_editor.pinned' : 'note_editor.unpinned'));
        notify(n.id, 'updated');
      } catch (e) { app.toastError(errText(e)); }
    };

    const copyText = async () => {
      const text = ($('ne-content').innerText || $('ne-content').textContent || '').trim();
      try {
        await navigator.clipboard.writeText(text);
        app.toast(t('note_editor.copied_text'));
      } catch (e) { app.toastError(errText(e)); }
    };

    const remove = async () => {
      const n = app.note;
      const name = n.title || t('note_editor.title_placeholder');
      const ok = await window.ZDialog.confirm({ title: t('note_editor.delete_title', { name }), message: t('note_editor.delete_message'),
        confirmText: t('notes.delete.confirm'), danger: true });
      if (!ok) return false;
      try {
        await window.API.request('DELETE', `/api/notes/${enc(n.id)}`);
      } catch (e) {
        app.toastError(errText(e));
        return false;
      }
      app.dirty = false;
      app.toast(t('note_editor.deleted'));
      if (window.NotesPending) await window.NotesPending.clearByNote(String(n.id)).catch(() => {});
      notify(n.id, 'deleted');
      closeEditor();
      return true;
    };

    const hide = async () => {
      const n = app.note;
      if (!n.share_member_id) { app.toastError(t('note_editor.invite_missing')); return false; }
      try {
        await window.API.request('POST', `/api/notes/share-members/${enc(n.share_member_id)}/hide`);
      } catch (e) {
        app.toastError(errText(e));
        return false;
      }
      app.toast(t('note_editor.hidden'));
      notify(n.id, 'hidden');
      window.setTimeout(closeEditor, CLOSE_DELAY_MS);
      return true;
    };

    const run = (act) => {
      if (act === 'pin') return pin();
      if (act === 'copy_text') return copyText();
      if (act === 'share') return app.share && app.share.open();
      if (act === 'duplicate') return duplicate();
      if (act === 'export') return app.exporter.run();
      if (act === 'delete') return remove();
      if (act === 'hide') return hide();
      return null;
    };

    // ---- invitation bar ----
    const answerInvite = async (verb) => {
      const n = app.note;
      const btns = [$('ne-accept-btn'), $('ne-decline-btn')];
      if (!n) return false;
      if (!n.share_member_id) { app.toastError(t('note_editor.invite_missing')); return false; }
      for (const b of btns) b.disabled = true;
      try {
        await window.API.request('POST', `/api/notes/share-members/${enc(n.share_member_id)}/${verb}`);
      } catch (e) {
        for (const b of btns) b.disabled = false;
        app.toastError(errText(e));
        return false;
      }
      for (const b of btns) b.disabled = false;
      if (verb === 'accept') {
        app.toast(t('note_editor.accepted'));
        notify(n.id, 'accepted');
        await app.loadNote();
        if (app.note) {
          // The service may answer before it records the answer: shown as accepted either way.
          if (app.note.invite_status === 'pending') app.note.invite_status = 'accepted';
          app.applyAccess(app.note);
        }
      } else {
        app.toast(t('note_editor.declined'));
        window.setTimeout(closeEditor, CLOSE_DELAY_MS);
      }
      return true;
    };

    const bind = () => {
      $('ne-reminder-btn').addEventListener('click', reminderDialog);
      $('ne-dup-btn').addEventListener('click', () => duplicate());
      $('ne-more-btn').addEventListener('click', (e) => { e.stopPropagation(); openMenu(); });
      $('ne-accept-btn').addEventListener('click', () => answerInvite('accept'));
      $('ne-decline-btn').addEventListener('click', () => answerInvite('reject'));
      document.addEventListener('click', (e) => { if (menu && !menu.contains(e.target)) closeMenu(); });
      document.addEventListener('keydown', (e) => { if (e.key === 'Escape') closeMenu(); });
    };

    return { bind, reminderDialog, duplicate, openMenu, closeMenu, menuItems, run, answerInvite, refreshMeta };
  };

  window.NoteActions = { make, reminderBody, menuPlace };
})();
