/* The reminder card of the popup: to-do reminders, overdue notices, habit
 * and anniversary reminders, the snooze panel, the linked note and the voice
 * note row. */
(() => {
  'use strict';

  const RP = window.ReminderPopup;
  const { state, t, str, el, button, fire, closeWin, joinUrl, enc } = RP;
  const { invoke } = window.PageKit;

  const SNOOZE_CHOICES = [[5, 'reminder.snooze.min5'], [15, 'reminder.snooze.min15'], [30, 'reminder.snooze.min30']];
  const SNOOZE_MAX = 1440;

  const two = (n) => String(n).padStart(2, '0');
  const parseTime = (text) => {
    const s = str(text).trim();
    if (!s) return null;
    const d = new Date(/^\d{4}-\d{2}-\d{2} \d/.test(s) ? s.replace(' ', 'T') : s);
    return Number.isNaN(d.getTime()) ? null : d;
  };
  const lang = () => (window.I18n && window.I18n.get() === 'en-US' ? 'en-US' : 'zh-CN');
  // The page's full date format; an unreadable value is shown as it is.
  const fullDate = (text) => {
    const d = text instanceof Date ? text : parseTime(text);
    if (!d) return str(text);
    const hm = `${two(d.getHours())}:${two(d.getMinutes())}`;
    if (lang() === 'en-US') return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} ${hm}`;
    return `${d.getFullYear()}年${d.getMonth() + 1}月${d.getDate()}日 ${hm}`;
  };

  // ---- answers ----------------------------------------------------------------

  let answering = false;
  const answerOnce = (fn) => async () => {
    if (answering) return;
    answering = true;
    try { await fn(); } finally { closeWin(); }
  };

  const closeOverdueOrReminder = async () => {
    if (state.kind === 'overdue') {
      if (state.pendingId) await fire('DELETE', joinUrl(state.serverUrl, '/api/notifications/pending'), { ids: [state.pendingId] });
    } else if (state.reminderApi) {
      await fire('POST', `${state.reminderApi}/dismiss`);
    }
  };

  const dismiss = answerOnce(async () => {
    // An overdue notice of the user's own to-do is answered by completing it.
    if (state.kind === 'overdue' && !state.isAssignment && state.api) await fire('POST', `${state.api}/mark-complete`);
    await closeOverdueOrReminder();
  });

  const done = answerOnce(async () => {
    if (state.isHabit) {
      if (state.habitId) await fire('POST', joinUrl(state.serverUrl, `/api/habits/${enc(state.habitId)}/checkin`), {});
    } else if (state.isAssignment && state.api) {
      await fire('POST', `${state.api}/complete-assignment`, { result_note: null });
    } else if (state.api) {
      await fire('POST', `${state.api}/mark-complete`);
    }
    await closeOverdueOrReminder();
  });

  const snooze = (minutes) => {
    const m = Number(minutes);
    if (!Number.isInteger(m) || m < 1 || m > SNOOZE_MAX) return false;
    answerOnce(async () => {
      if (state.reminderApi) await fire('POST', `${state.reminderApi}/snooze`, { delay_minutes: m });
    })();
    return true;
  };

  // ---- parts ------------------------------------------------------------------------

  const leadText = (data) => {
    const name = str(data.assignerDisplay || data.fromUserDisplay);
    if (state.kind === 'overdue') {
      if (state.isAssignment) return name ? t('reminder.lead.task_from.overdue', { name }) : t('reminder.lead.task.overdue');
      return t('reminder.lead.personal.overdue');
    }
    const at = parseTime(data.time);
    const n = at ? Math.round((at.getTime() - Date.now()) / 60000) : 0;
    const future = n >= 1;
    if (state.isAssignment) {
      if (name) return t(future ? 'reminder.lead.task_from.future' : 'reminder.lead.task_from.now', { name, n });
      return t(future ? 'reminder.lead.task.future' : 'reminder.lead.task.now', { n });
    }
    return t(future ? 'reminder.lead.personal.future' : 'reminder.lead.personal.now', { n });
  };

  const timeText = (data) => {
    if (data.teamEvent === 'team_invite_accepted') return t('task_popup.accepted_time', { time: fullDate(data.eventTime) });
    return fullDate(data.time);
  };

  // A target such as "今天 8 杯水": the first number stands out.
  const targetLine = (text) => {
    const line = el('div', 'rp-target');
    const m = /\d+(?:\.\d+)?/.exec(text);
    if (!m) {
      line.textContent = text;
      return line;
    }
    line.append(document.createTextNode(text.slice(0, m.index)), el('strong', '', m[0]), document.createTextNode(text.slice(m.index + m[0].length)));
    return line;
  };

  const noteLink = (data) => {
    const link = el('a', 'rp-note-link', str(data.title) || str(data.body));
    link.href = '#';
    link.addEventListener('click', async (e) => {
      e.preventDefault();
      const theme = window.Theme ? window.Theme.get() : 'dark';
      try {
        await invoke('note_current_theme', { theme });
        await invoke('open_note_editor', { noteId: state.linkedNoteId, theme });
      } catch (err) {
        RP.log('open note failed:', err && err.message ? err.message : err);
      }
      dismiss();
    });
    return link;
  };

  // ---- voice note ----------------------------------------------------------------

  let voice = null; // {audio, url}
  const stopVoice = () => {
    if (!voice) return;
    try { voice.audio.pause(); } catch (_) { /* gone */ }
    if (voice.url) URL.revokeObjectURL(voice.url);
    voice = null;
  };

  const voiceRow = () => {
    const row = el('div', 'rp-voice');
    const play = button('rp-voice-btn', `▶ ${t('reminder.voice.play')}`);
    const status = el('span', 'rp-voice-status');
    row.append(play, status);
    play.addEventListener('click', async () => {
      if (voice) {
        if (voice.audio.paused) {
          voice.audio.play().catch(() => {});
          play.textContent = `❚❚ ${t('reminder.voice.pause')}`;
        } else {
          voice.audio.pause();
          play.textContent = `▶ ${t('reminder.voice.play')}`;
        }
        return;
      }
      const seq = state.renderSequence;
      play.disabled = true;
      status.textContent = t('reminder.voice.loading');
      const token = await RP.currentToken();
      const url = window.VoiceCache ? await window.VoiceCache.resolve(state.voiceNoteId, state.serverUrl, token) : null;
      // The page moved on to another item while the recording loaded.
      if (seq !== state.renderSequence) {
        if (url) URL.revokeObjectURL(url);
        return;
      }
      play.disabled = false;
      if (!url) {
        status.textContent = t('reminder.voice.failed');
        return;
      }
      status.textContent = '';
      const audio = new window.Audio(url);
      voice = { audio, url };
      audio.addEventListener('ended', () => { play.textContent = `▶ ${t('reminder.voice.play')}`; });
      audio.play().catch(() => {});
      play.textContent = `❚❚ ${t('reminder.voice.pause')}`;
    });
    return row;
  };

  // ---- snooze panel -------------------------------------------------------------------

  const snoozePanel = (root) => {
    const panel = el('div', 'rp-snooze');
    panel.hidden = true;
    panel.append(el('div', 'rp-snooze-title', t('reminder.snooze.title')));
    const choices = el('div', 'rp-snooze-choices');
    for (const [m, key] of SNOOZE_CHOICES) choices.append(button('rp-btn rp-chip', t(key), () => snooze(m)));
    panel.append(choices);
    const custom = el('div', 'rp-snooze-custom');
    const input = el('input', 'rp-snooze-input');
    input.type = 'number';
    input.min = '1';
    input.max = String(SNOOZE_MAX);
    input.placeholder = t('reminder.snooze.custom');
    const typed = () => (/^\d+$/.test(input.value.trim()) ? Number(input.value.trim()) : NaN);
    input.addEventListener('keydown', (e) => { if (e.key === 'Enter') { e.preventDefault(); snooze(typed()); } });
    const back = button('rp-btn', t('reminder.snooze.back'), () => {
      panel.hidden = true;
      root.classList.remove('snoozing');
      RP.setHeightRule(null);
      RP.resize();
    });
    custom.append(input, button('rp-btn rp-primary', t('reminder.snooze.confirm'), () => snooze(typed())), back);
    panel.append(custom);
    return panel;
  };

  // ---- the card ------------------------------------------------------------------------

  const render = (data, root) => {
    const reminderId = str(data.reminderId);
    const annivOnly = reminderId.startsWith('anniv-');
    const overdue = state.kind === 'overdue';
    root.classList.add('rp-reminder');
    if (overdue) root.classList.add('rp-overdue');
    if (state.isHabit) root.classList.add('rp-habit');

    const head = el('div', 'rp-head');
    let title;
    if (state.isHabit) {
      head.append(el('span', 'rp-icon', str(data.habitIcon) || '✨'));
      title = str(data.title) || t('reminder.habit.badge');
    } else if (annivOnly) {
      head.append(el('span', 'rp-icon', str(data.habitIcon) || '🎉'));
      title = str(data.title) || t('reminder.anniv.title');
    } else if (state.linkedNoteId) {
      title = t('reminder.note.title');
    } else {
      title = str(data.title) || t('reminder.title');
    }
    head.append(el('span', 'rp-title', title));
    root.append(head);

    let lead;
    if (state.isHabit) lead = t('reminder.habit.lead');
    else if (annivOnly) lead = t('reminder.anniv.lead');
    else if (state.linkedNoteId && !overdue) lead = '';
    else lead = leadText(data);
    if (state.linkedNoteId && overdue) lead = '';
    if (lead) root.append(el('div', 'rp-lead', lead));

    const time = el('div', 'rp-time');
    if (state.isHabit) {
      time.append(el('span', 'rp-tag', t('reminder.habit.today')), document.createTextNode(` ${str(data.time) ? timeOfDay(data.time) : ''}`));
    } else if (!annivOnly) {
      time.textContent = timeText(data);
    }
    if (time.textContent.trim()) root.append(time);

    if (state.isHabit) {
      if (str(data.habitTarget)) root.append(targetLine(str(data.habitTarget)));
    } else if (annivOnly) {
      const body = str(data.description) || str(data.body);
      if (body) root.append(el('div', 'rp-body', body));
    } else if (state.linkedNoteId) {
      const body = el('div', 'rp-body');
      body.append(noteLink(data));
      root.append(body);
    } else if (str(data.body)) {
      root.append(el('div', 'rp-body', str(data.body)));
    }

    if (state.voiceNoteId) root.append(voiceRow());

    const actions = el('div', 'rp-actions');
    const simple = state.isHabit || annivOnly;
    const canSnooze = !overdue && !state.isAssignment && !!state.todoId && !simple;
    let panel = null;
    if (canSnooze) {
      panel = snoozePanel(root);
      actions.append(button('rp-btn', t('reminder.snooze'), () => {
        panel.hidden = false;
        root.classList.add('snoozing');
        RP.setHeightRule(RP.snoozeHeight);
        RP.resize();
      }));
    }
    const dismissBtn = button(state.isAssignment ? 'rp-btn rp-dismiss' : 'rp-btn rp-primary rp-dismiss',
      state.isHabit ? t('reminder.habit.dismiss') : t('reminder.dismiss'), dismiss);
    actions.append(dismissBtn);
    if (state.isHabit) {
      const checkin = button('rp-btn rp-checkin', t('reminder.habit.checkin'), done);
      checkin.hidden = true;
      actions.append(checkin);
    } else if (state.isAssignment) {
      actions.append(button('rp-btn rp-primary rp-done', t('reminder.done'), done));
    }
    root.append(actions);
    if (panel) root.append(panel);
  };

  const timeOfDay = (text) => {
    const d = parseTime(text);
    return d ? `${two(d.getHours())}:${two(d.getMinutes())}` : str(text);
  };

  const reset = () => {
    answering = false;
    stopVoice();
  };

  RP.reminderCard = { render, reset, dismiss, done, snooze };
  RP.fullDate = fullDate;
  RP.parseTime = parseTime;
})();
