/* The share-response popup: a member accepted or declined one of the user's shares. */
(() => {
  'use strict';

  const { t, readData, reveal, currentTheme, openNote, closeWindow } = window.NotePopupCard;

  const card = document.getElementById('card');
  const lead = document.getElementById('lead');
  const titleEl = document.getElementById('noteTitle');
  const icon = document.getElementById('icon');
  let data = {};

  const accepted = () => data.status === 'accepted';

  const render = () => {
    const who = data.memberName || t('share_resp.who_default');
    const verb = t(accepted() ? 'share_resp.verb_accept' : 'share_resp.verb_reject');
    lead.textContent = `${who} ${verb}${t('share_resp.lead_suffix')}`;
    titleEl.textContent = data.noteTitle || t('common.empty_title');
    icon.textContent = accepted() ? '✅' : '🚫';
    document.body.setAttribute('data-status', data.status);
  };

  const apply = (raw) => {
    data = readData(raw);
    if (!data.status) data.status = 'accepted';
    render();
    reveal(card, 'reveal_share_response_popup', data.label);
  };

  const close = () => closeWindow(null);

  document.getElementById('closeBtn').addEventListener('click', close);
  document.getElementById('closeAction').addEventListener('click', close);
  document.getElementById('viewBtn').addEventListener('click', async () => {
    await openNote(data.noteId || '', currentTheme(''));
    close();
  });
  window.addEventListener('i18n:changed', render);

  window.__applyShareRespData = apply;
  apply(window.__SHARE_RESP_DATA__);
})();
