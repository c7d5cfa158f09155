/* The notes list's sheets and bars: the reminder dialog and the reminders
 * view, the storage bar, shares waiting for an answer and hidden shares. */
(() => {
  'use strict';

  const F = window.NotesFormat;
  const t = (key, vars) => window.I18n.t(key, vars);
  const enc = encodeURIComponent;
  const PRESETS = [[5, '5min', 'notes.reminder.p5', 'notes.reminder.p5_tag'], [30, '30min', 'notes.reminder.p30', 'notes.reminder.p30_tag'],
    [60, '1h', 'notes.reminder.p60', 'notes.reminder.p60_tag'], [1440, 'tomorrow', 'notes.reminder.p1440', 'notes.reminder.p1440_tag']];

  const make = (app) => {
    const { el } = window.NotesListView;
    const sheet = document.getElementById('nd-sheet');
    const box = document.getElementById('nd-sheet-box');
    let onClose = null;

    const closeSheet = () => {
      sheet.hidden = true;
      box.textContent = '';
      box.className = 'nd-sheet';
      const fn = onClose;
      onClose = null;
      if (fn) fn();
    };
    const openSheet = (cls, title, count) => {
      box.textContent = '';
      box.className = `nd-sheet ${cls}`;
      const head = el('div', 'nd-sheet-head');
      head.appendChild(el('span', 'nd-sheet-title', title));
      if (count !== undefined) head.appendChild(el('span', 'nd-sheet-count', String(count)));
      const x = el('button', 'nd-sheet-x', '×');
      x.type = 'button';
      x.setAttribute('aria-label', t('common.close'));
      x.addEventListener('click', closeSheet);
      head.appendChild(x);
      box.appendChild(head);
      sheet.hidden = false;
      return box;
    };
    sheet.addEventListener('click', (e) => { if (e.target === sheet) closeSheet(); });

    // ---- reminder dialog ----
    const reminderDialog = (note) => new Promise((resolve) => {
      const b = openSheet('nd-reminder-sheet', t('notes.reminder.title'));
      onClose = () => resolve(false);
      b.appendChild(el('div', 'nd-reminder-note', note.title || t('common.empty_title')));
      let chosen = 30;
      const buttons = [];
      const grid = el('div', 'nd-presets');
      const custom = el('input', 'nd-custom');
      custom.type = 'datetime-local';
      if (window.QuonDateField) window.QuonDateField.attach(custom);
      const error = el('div', 'nd-error');
      for (const [min, , label, tag] of PRESETS) {
        const p = el('button', min === chosen ? 'nd-preset active' : 'nd-preset');
        p.type = 'button';
        p.dataset.minutes = String(min);
        p.append(el('b', '', t(label)), el('small', '', t(tag)));
        p.addEventListener('click', () => {
          chosen = min;
          custom.value = '';
          for (const x of buttons) x.classList.toggle('active', x === p);
        });
        buttons.push(p);
        grid.appendChild(p);
      }
      custom.addEventListener('input', () => {
        chosen = null;
        for (const x of buttons) x.classList.remove('active');
      });
      const label = el('label', 'nd-custom-label', t('notes.reminder.custom'));
      label.appendChild(custom);
      const ok = el('button', 'nd-primary', t('notes.reminder.ok'));
      ok.type = 'button';
      ok.id = 'nd-reminder-ok';
      ok.addEventListener('click', async () => {
        let body;
        if (chosen) {
          body = { delay_minutes: chosen, preset: PRESETS.find((p) => p[0] === chosen)[1] };
        } else {
          const d = F.customDelay(custom.value);
          if (d.error) { error.textContent = t(d.error); return; }
          body = { delay_minutes: d.minutes, preset: 'custom' };
        }
        ok.disabled = true;
        try {
          await window.API.request('POST', `/api/notes/${enc(note.id)}/reminders`, body);
          app.toast(t('notes.reminder.done'));
          onClose = null;
          closeSheet();
          resolve(true);
          app.load();
          if (app.state.view === 'reminders') loadReminders();
        } catch (e) {
          ok.disabled = false;
          app.toastError(e, 'notes.failed');
        }
      });
      b.append(grid, label, error, ok);
    });

    // ---- reminders view ----
    const renderReminders = () => {
      const view = document.getElementById('nd-reminders');
      view.textContent = '';
      const list = [...app.state.reminders].sort((a, b) => Date.parse(a.due_at) - Date.parse(b.due_at));
      const badge = document.getElementById('nd-reminder-badge');
      badge.textContent = String(list.length);
      badge.hidden = list.length === 0;
      if (!list.length) {
        const empty = el('div', 'nd-empty');
        empty.append(el('div', 'nd-empty-title', t('notes.reminders.empty_title')), el('div', 'nd-empty-hint', t('notes.reminders.empty_hint')));
        view.appendChild(empty);
        return;
      }
      for (const r of list) {
        const note = r.note || {};
        const row = el('div', Date.parse(r.due_at) < Date.now() ? 'nd-rem expired' : 'nd-rem');
        row.append(el('span', 'nd-rem-when', F.reminderWhen(r.due_at)), el('span', 'nd-rem-title', note.title || t('common.empty_title')),
          el('span', 'nd-rem-preview', String(note.plain_preview || '').slice(0, 80)), el('span', 'nd-rem-rel', F.reminderRelative(r.due_at)));
        const x = el('button', 'nd-rem-x', '×');
        x.type = 'button';
        x.addEventListener('click', async (e) => {
          e.stopPropagation();
          try {
            await window.API.request('DELETE', `/api/notes/reminders/${enc(r.id)}`);
            app.state.reminders = app.state.reminders.filter((y) => y.id !== r.id);
            renderReminders();
            app.toast(t('notes.reminders.deleted'));
          } catch (err) { app.toastError(err, 'notes.failed'); }
        });
        row.appendChild(x);
        row.addEventListener('click', () => app.openNote(note.id));
        view.appendChild(row);
      }
    };
    const loadReminders = async () => {
      try {
        const r = await window.API.request('GET', '/api/me/note-reminders');
        app.state.reminders = Array.isArray(r) ? r : (r && Array.isArray(r.items) ? r.items : []);
      } catch (_) { app.state.reminders = []; }
      renderReminders();
    };

    // ---- storage bar ----
    const refreshQuota = async () => {
      const bar = document.getElementById('nd-quota');
      let q = null;
      try { q = await window.API.request('GET', '/api/me/notes-quota'); } catch (_) { q = null; }
      const level = F.quotaLevel(q);
      bar.hidden = !level;
      if (!level) return;
      bar.classList.toggle('red', level.red);
      document.getElementById('nd-quota-text').textContent = `${level.used} / ${level.total}`;
      document.getElementById('nd-quota-fill').style.width = `${level.percent}%`;
      document.getElementById('nd-quota-clean').hidden = !level.cleanable;
    };

    // ---- shares waiting for an answer ----
    let busyMember = null;
    const shareRow = (item, extra) => {
      const row = el('div', 'nd-share-row');
      const body = el('div', 'nd-share-body');
      body.append(el('div', 'nd-share-title', item.title || t('common.empty_title')), el('div', 'nd-share-preview', item.preview || ''),
        el('div', 'nd-share-meta', [item.shared_by_name, item.team_name, extra].filter(Boolean).join(' · ')));
      row.appendChild(body);
      return { row, body };
    };
    const renderInviteBanner = () => {
      const n = app.state.invitations.length;
      document.getElementById('nd-invite-banner').hidden = n === 0;
      document.getElementById('nd-invite-count').textContent = String(n);
    };
    const loadInvitations = async () => {
      try {
        const r = await window.API.request('GET', '/api/me/notes-pending-invitations');
        app.state.invitations = (r && Array.isArray(r.items)) ? r.items : [];
      } catch (_) { app.state.invitations = []; }
      renderInviteBanner();
    };
    const openInvitations = () => {
      const b = openSheet('nd-invites', t('notes.invites.sheet_title'), app.state.invitations.length);
      for (const item of app.state.invitations) {
        const { row, body } = shareRow(item);
        body.appendChild(el('span', 'nd-share-more', `${t('notes.invites.view_full')} ›`));
        body.addEventListener('click', () => { closeSheet(); app.openNote(item.note_id); });
        for (const verb of ['reject', 'accept']) {
          const btn = el('button', verb === 'accept' ? 'nd-primary' : 'nd-ghost', t(`notes.invites.${verb}`));
          btn.type = 'button';
          btn.dataset.verb = verb;
          btn.addEventListener('click', () => answerInvite(item, verb));
          row.appendChild(btn);
        }
        b.appendChild(row);
      }
    };
    const answerInvite = async (item, verb) => {
      if (busyMember) return;
      busyMember = item.share_member_id;
      for (const b of box.querySelectorAll('button[data-verb]')) b.disabled = true;
      try {
        await window.API.request('POST', `/api/notes/share-members/${enc(item.share_member_id)}/${verb}`);
        app.state.invitations = app.state.invitations.filter((x) => x.share_member_id !== item.share_member_id);
        app.toast(t(verb === 'accept' ? 'notes.invites.accepted' : 'notes.invites.rejected'));
        renderInviteBanner();
        if (verb === 'accept') app.load();
      } catch (e) {
        app.toastError(e, verb === 'accept' ? 'notes.invites.accept_failed' : 'notes.invites.reject_failed');
      } finally {
        busyMember = null;
      }
      if (!app.state.invitations.length) closeSheet();
      else if (!sheet.hidden) openInvitations();
    };

    // ---- hidden shares ----
    const openHidden = async () => {
      try {
        const r = await window.API.request('GET', '/api/me/notes-shared-hidden');
        app.state.hidden = (r && Array.isArray(r.items)) ? r.items : [];
      } catch (_) { app.state.hidden = []; }
      const b = openSheet('nd-hidden', t('notes.hidden.sheet_title'), app.state.hidden.length);
      if (!app.state.hidden.length) { b.appendChild(el('div', 'nd-empty-hint', t('notes.hidden.empty'))); return; }
      for (const item of app.state.hidden) {
        const { row } = shareRow(item, t('notes.hidden.at', { time: F.timeLabel(item.hidden_at) }));
        const btn = el('button', 'nd-ghost', t('notes.hidden.restore'));
        btn.type = 'button';
        btn.addEventListener('click', async () => {
          try {
            await window.API.request('POST', `/api/notes/share-members/${enc(item.share_member_id)}/unhide`);
            app.toast(t('notes.hidden.restored'));
            app.load();
            app.state.hidden = app.state.hidden.filter((x) => x.share_member_id !== item.share_member_id);
            row.remove();
            if (!app.state.hidden.length) closeSheet();
          } catch (_) { app.toastError(null, 'notes.hidden.restore_failed'); }
        });
        row.appendChild(btn);
        b.appendChild(row);
      }
    };

    return { reminderDialog, renderReminders, loadReminders, refreshQuota, loadInvitations, openInvitations, openHidden, closeSheet,
      sheetOpen: () => !sheet.hidden };
  };

  window.NotesListSheets = { make, PRESETS };
})();
