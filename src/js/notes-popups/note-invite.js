/* The note invitation popup: who shared which note, accept, decline, open. */
(() => {
  'use strict';

  const { invoke } = window.PageKit;
  const { t, readData, reveal, currentTheme, openNote, closeWindow } = window.NotePopupCard;

  const card = document.getElementById('card');
  const lead = document.getElementById('lead');
  const titleEl = document.getElementById('noteTitle');
  const acceptBtn = document.getElementById('acceptBtn');
  const rejectBtn = document.getElementById('rejectBtn');
  let data = {};

  const render = () => {
    lead.textContent = t('note_invite.lead', { name: data.fromUserDisplay || t('note_invite.who_default') });
    titleEl.textContent = data.noteTitle || t('common.empty_title');
  };

  const apply = (raw) => {
    data = readData(raw);
    if (data.theme && window.Theme) window.Theme.apply(data.theme);
    render();
    reveal(card, 'reveal_note_invite_popup', data.label);
  };

  const close = () => closeWindow(() => invoke('close_note_invite_popup', { noteId: data.noteId || '' }).catch(() => {}));

  // The answer goes to the service when everything it needs is there; the popup closes whatever comes back.
  const answer = async (verb) => {
    acceptBtn.disabled = true;
    rejectBtn.disabled = true;
    const id = data.shareMemberId || '';
    if (id && data.serverUrl && data.token) {
      try {
        const res = await fetch(`${data.serverUrl}/api/notes/share-members/${encodeURIComponent(id)}/${verb}`, {
          method: 'POST',
          headers: { Authorization: `Bearer ${data.token}`, 'Content-Type': 'application/json' },
        });
        if (!res.ok) console.warn(`[note-invite] ${verb} answered ${res.status}`);
      } catch (e) {
        console.warn(`[note-invite] ${verb} failed`, e && e.message);
      }
    }
    close();
  };

  acceptBtn.addEventListener('click', () => answer('accept'));
  rejectBtn.addEventListener('click', () => answer('reject'));
  document.getElementById('closeBtn').addEventListener('click', close);
  document.getElementById('noteBtn').addEventListener('click', async () => {
    await openNote(data.noteId || '', currentTheme(data.theme));
    close();
  });
  window.addEventListener('i18n:changed', render);

  window.__applyNoteInviteData = apply;
  apply(window.__NOTE_INVITE_DATA__);
})();
