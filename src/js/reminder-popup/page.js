/* The reminder popup page: the native side's two hooks, the wait for the
 * first item, the choice of card, the × button, the queue bar and dragging. */
(() => {
  'use strict';

  const RP = window.ReminderPopup;
  const { state, str, joinUrl, enc } = RP;

  const DATA_WAIT_MS = 50;
  const DATA_WAIT_TRIES = 30;
  const DRAG_PX = 3;
  const THEMES = () => (window.Theme && Array.isArray(window.Theme.list) ? window.Theme.list : []);

  const popup = document.getElementById('popup');
  const card = document.getElementById('card');

  const applyTheme = (theme) => {
    if (!window.Theme) return;
    if (theme && THEMES().includes(theme)) window.Theme.apply(theme);
  };

  // What the last card left: its classes, parts, players and timers.
  const clearCard = () => {
    RP.reminderCard.reset();
    card.replaceChildren();
    card.className = 'rp-card';
    for (const k of Object.keys(card.dataset)) delete card.dataset[k];
    RP.setHeightRule(null);
  };

  const fillState = (data) => {
    state.queueKey = str(data.queueKey);
    state.rawData = data;
    state.kind = data.kind === 'overdue' || data.kind === 'task' ? data.kind : '';
    state.token = str(data.token);
    state.serverUrl = RP.serverOf(data);
    state.todoId = str(data.todoId);
    state.reminderId = str(data.reminderId);
    state.pendingId = str(data.pendingId);
    state.voiceNoteId = str(data.voiceNoteId);
    state.linkedNoteId = str(data.linkedNoteId);
    state.isAssignment = data.isAssignment === true;
    state.isHabit = state.reminderId.startsWith('habit-');
    state.habitId = state.isHabit ? state.reminderId.slice('habit-'.length) : '';
    state.isAnniv = !!str(data.annivId);
    state.api = state.todoId ? joinUrl(state.serverUrl, `/api/todos/${enc(state.todoId)}`) : '';
    const plainReminder = state.reminderId && !state.reminderId.startsWith('habit-') && !state.reminderId.startsWith('anniv-');
    state.reminderApi = plainReminder ? joinUrl(state.serverUrl, `/api/todos/reminders/${enc(state.reminderId)}`) : '';
    if (state.kind === 'task') {
      state.taskMode = str(data.taskMode) || str(data.mode) || 'assigned';
      state.taskApi = RP.taskCard.taskApiOf(state.taskMode, state.serverUrl, state.todoId);
      state.taskTeamId = str(data.teamId);
    }
  };

  const apply = (input) => {
    const data = input && typeof input === 'object' ? input : {};
    const theme = str(data.theme) || (window.Theme ? window.Theme.get() : '');
    applyTheme(theme);
    state.renderSequence += 1;
    const paged = state.navigationPending;
    state.navigationPending = false;
    clearCard();
    RP.resetState();
    fillState(data);
    RP.updateQueueBar(data.queueIndex, data.queueTotal);
    state.pendingChimeSource = paged ? '' : 'revealed-data';

    try {
      if (state.kind === 'task') {
        RP.taskCard.render(data, card);
        RP.setHeightRule(RP.taskCard.heightFor(state.taskMode));
      } else if (state.isAnniv) {
        RP.annivCard.render(data, card, theme);
      } else {
        RP.reminderCard.render(data, card);
      }
    } catch (e) {
      RP.log('render failed:', e && e.message ? e.message : e);
    }
    popup.style.visibility = '';

    if (state.isAnniv && state.kind !== 'task') {
      // A fixed 200: sized first, then revealed.
      const seq = state.renderSequence;
      RP.afterLayout(() => {
        if (seq !== state.renderSequence) return;
        const args = { reminderId: state.reminderId || state.queueKey || 'task', queueKey: state.queueKey, height: RP.FOLDED_HEIGHT };
        window.PageKit.invoke('resize_reminder_popup', args).catch(() => {}).then(() => {
          if (seq !== state.renderSequence) return;
          window.PageKit.invoke('reveal_reminder_popup', args).then(() => {
            const source = state.pendingChimeSource;
            state.pendingChimeSource = '';
            if (source && seq === state.renderSequence) RP.playSound(source);
          }, () => { state.pendingChimeSource = ''; });
        });
      });
    } else {
      RP.reveal();
    }
  };

  window.__applyReminderData = apply;
  window.__updateReminderQueueState = (index, total) => RP.updateQueueBar(index, total);

  // ---- controls ------------------------------------------------------------------

  // The × only ends the card here: the reminder stays as it is on the service.
  document.getElementById('closeX').addEventListener('click', () => RP.closeWin());
  document.getElementById('queuePrev').addEventListener('click', () => RP.page(-1));
  document.getElementById('queueNext').addEventListener('click', () => RP.page(1));
  // A language change draws the card again, without the sound of a new item.
  window.addEventListener('i18n:changed', () => {
    if (!state.rawData) return;
    state.navigationPending = true;
    apply(state.rawData);
  });

  const INTERACTIVE = 'button, input, textarea, select, a, label, [contenteditable="true"]';
  let press = null;
  document.addEventListener('mousedown', (e) => {
    press = e.button === 0 && !(e.target.closest && e.target.closest(INTERACTIVE)) ? { x: e.screenX, y: e.screenY } : null;
  });
  document.addEventListener('mousemove', (e) => {
    if (!press) return;
    if (Math.abs(e.screenX - press.x) > DRAG_PX || Math.abs(e.screenY - press.y) > DRAG_PX) {
      press = null;
      const w = RP.currentWindow();
      if (w && typeof w.startDragging === 'function') Promise.resolve(w.startDragging()).catch(() => {});
    }
  });
  document.addEventListener('mouseup', () => { press = null; });

  // ---- the first item ------------------------------------------------------------------

  let tries = 0;
  const waitForData = () => {
    if (state.renderSequence > 0) return; // a hook call came first
    if (window.__REMINDER_DATA__) {
      apply(window.__REMINDER_DATA__);
      return;
    }
    tries += 1;
    if (tries > DATA_WAIT_TRIES) {
      console.log('[ReminderPopup] 未收到提醒数据');
      return;
    }
    setTimeout(waitForData, DATA_WAIT_MS);
  };

  window.ReminderPopup.apply = apply;
  window.PageKit.onReady(waitForData);
})();
