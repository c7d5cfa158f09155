/* The team-task card of the popup: one row of texts and buttons per notice
 * mode, the reject reason, and the answers to the service. */
(() => {
  'use strict';

  const RP = window.ReminderPopup;
  const { state, t, str, el, button, fire, checked, closeWin, joinUrl, enc } = RP;
  const { invoke, emit } = window.PageKit;

  const REASON_MAX = 200;
  const NO_ACK = ['assignee_overdue', 'accepted', 'rejected', 'completed', 'urged'];
  const EVENT_MODES = ['accepted', 'rejected', 'completed'];
  const FROM_LINE_MODES = ['urged', 'modified', 'cancelled', 'assignee_overdue'];
  const ICONS = {
    assigned: 'T', accepted: 'OK', rejected: 'X', completed: 'OK', urged: '!', modified: '!', cancelled: 'X',
    invite: 'T', join_request: 'T', assignee_overdue: '!',
  };

  const toneOf = (mode) => {
    if (mode === 'accepted' || mode === 'completed') return 'success';
    if (mode === 'rejected' || mode === 'cancelled') return 'danger';
    if (mode === 'urged' || mode === 'modified' || mode === 'assignee_overdue') return 'warning';
    return 'accent';
  };

  // A display name that is a mobile number is not shown.
  const nameOf = (display) => {
    const s = str(display).trim();
    return /^1\d{10}$/.test(s) ? '' : s;
  };

  const taskApiOf = (mode, serverUrl, id) => {
    if (mode === 'invite') return joinUrl(serverUrl, `/api/teams/invitations/${enc(id)}`);
    if (mode === 'join_request') return joinUrl(serverUrl, `/api/teams/join-requests/${enc(id)}`);
    return joinUrl(serverUrl, `/api/todos/${enc(id)}`);
  };

  const lang = () => (window.I18n && window.I18n.get() === 'en-US' ? 'en-US' : 'zh-CN');
  // Month, day, hour and minute on the 24-hour clock, without the comma.
  const shortDate = (text) => {
    const d = RP.parseTime(text);
    if (!d) return '';
    const opts = { month: 'short', day: 'numeric', hour: '2-digit', minute: '2-digit', hour12: false };
    return d.toLocaleString(lang(), opts).replace(/,/g, '');
  };

  const collapse = (s) => str(s).replace(/\s+/g, '');
  const description = (data) => {
    const text = str(data.body) || str(data.description);
    return text && collapse(text) !== collapse(data.title) ? text : '';
  };

  const leadOf = (mode, name) => {
    const anyName = name || t('task_popup.from_unknown');
    switch (mode) {
      case 'assigned': return name ? t('task_popup.lead.assigned', { name }) : t('task_popup.lead.assigned_unknown');
      case 'accepted': return t('task_popup.lead.accepted_from', { name: anyName });
      case 'rejected': return t('task_popup.lead.rejected_from', { name: anyName });
      case 'completed': return t('task_popup.lead.completed_from', { name: anyName });
      case 'urged': return t('task_popup.lead.urged');
      case 'modified': return t('task_popup.lead.modified');
      case 'cancelled': return t('task_popup.lead.cancelled');
      case 'invite': return name ? `${name} ${t('task_popup.lead.invite')}` : t('task_popup.lead.invite');
      case 'join_request': return name ? `${name} ${t('task_popup.lead.join_request')}` : t('task_popup.lead.join_request');
      case 'assignee_overdue': return t('task_popup.lead.assignee_overdue');
      default: return name ? t('task_popup.lead.assigned', { name }) : t('task_popup.lead.assigned_unknown');
    }
  };

  const timeOf = (mode, data) => {
    if (EVENT_MODES.includes(mode)) {
      const when = str(data.eventTime) || str(data.created_at) || str(data.startTime) || new Date();
      const key = { accepted: 'task_popup.accepted_time', rejected: 'task_popup.rejected_time', completed: 'task_popup.completed_time' }[mode];
      return t(key, { time: RP.fullDate(when) });
    }
    if (mode === 'invite' || mode === 'join_request') {
      return str(data.startTime) ? t('task_popup.request_time', { time: RP.fullDate(data.startTime) }) : '';
    }
    const due = shortDate(data.startTime);
    return due ? t('task_popup.due_by', { time: due }) : '';
  };

  const bodyOf = (mode, data) => {
    if (mode === 'rejected') return str(data.reason) ? '' : description(data);
    if (mode === 'completed') return str(data.resultNote) ? t('task_popup.result_prefix') + str(data.resultNote) : description(data);
    if (mode === 'assignee_overdue') return t('task_popup.assignee_overdue.subtitle');
    if (mode === 'modified') {
      const parts = [];
      if (data.titleChanged) parts.push(t('task_popup.modified.title_changed'));
      if (data.startChanged) {
        const due = shortDate(data.startTime);
        parts.push(due ? t('task_popup.modified.deadline_at', { time: due }) : t('task_popup.modified.deadline_changed'));
      }
      return parts.join(' · ');
    }
    return description(data);
  };

  const cutCodePoints = (s, max) => Array.from(s).slice(0, max).join('');

  const render = (data, root) => {
    const mode = state.taskMode;
    const name = nameOf(data.fromUserDisplay || data.assignerDisplay);
    root.classList.add('rp-task');
    root.dataset.tone = toneOf(mode);
    root.dataset.mode = mode;

    const head = el('div', 'rp-head');
    head.append(el('span', 'rp-icon rp-task-icon', ICONS[mode] || 'T'), el('span', 'rp-title', str(data.title)));
    root.append(head, el('div', 'rp-lead', leadOf(mode, name)));
    if (FROM_LINE_MODES.includes(mode) && name) root.append(el('div', 'rp-from', t('task_popup.from_prefix') + name));
    const time = timeOf(mode, data);
    if (time) root.append(el('div', 'rp-time', time));
    const body = bodyOf(mode, data);
    if (body) root.append(el('div', 'rp-body', body));

    const error = el('div', 'rp-error');
    error.hidden = true;
    const actions = el('div', 'rp-actions');
    const buttons = [];
    const add = (cls, key, fn) => {
      const b = button(cls, t(key), fn);
      buttons.push(b);
      actions.append(b);
      return b;
    };
    const busy = (on) => { for (const b of root.querySelectorAll('button')) b.disabled = on; };
    // An answer the service does not replay: on failure the card stays, with its buttons.
    const answer = async (path, body, after) => {
      busy(true);
      error.hidden = true;
      const ok = await checked('POST', `${state.taskApi}${path}`, body);
      if (ok) {
        if (after) after();
        closeWin();
        return;
      }
      busy(false);
      error.textContent = t('reminder.answer_failed');
      error.hidden = false;
      RP.resize();
    };
    const ack = async () => {
      if (!NO_ACK.includes(mode) && state.todoId) await fire('POST', joinUrl(state.serverUrl, `/api/tasks/${enc(state.todoId)}/ack`));
      closeWin();
    };
    const team = mode === 'invite' || mode === 'join_request';
    const refresh = () => emit('team-window-refresh', {});

    let zone = null;
    if (mode === 'assigned' || team) {
      add('rp-btn', mode === 'assigned' ? 'task_popup.reject' : 'task_popup.request_reject', () => {
        if (team) answer('/reject', undefined, refresh);
        else openZone();
      });
      const acceptKey = mode === 'invite' ? 'task_popup.invite_accept' : mode === 'join_request' ? 'task_popup.joinreq_accept' : 'task_popup.accept';
      add('rp-btn rp-primary', acceptKey, () => answer('/accept', undefined, team ? refresh : null));
    } else {
      if (mode === 'rejected') {
        add('rp-btn', 'task_popup.view_reason', async () => {
          await invoke('open_team_task_detail', { teamId: state.taskTeamId, taskId: state.todoId }).catch((e) => {
            RP.log('open_team_task_detail failed:', e && e.message ? e.message : e);
          });
          ack();
        });
      }
      add('rp-btn rp-primary', mode === 'accepted' || mode === 'completed' ? 'reminder.dismiss' : 'task_popup.ack', ack);
    }
    root.append(actions);

    function openZone() {
      if (!zone) {
        zone = el('div', 'rp-reject-zone');
        const input = el('textarea', 'rp-reason');
        input.rows = 2;
        input.placeholder = t('task_popup.reject_reason_placeholder');
        input.addEventListener('input', () => {
          const cut = cutCodePoints(input.value, REASON_MAX);
          if (cut !== input.value) input.value = cut;
        });
        const row = el('div', 'rp-actions');
        row.append(
          button('rp-btn', t('task_popup.cancel'), () => {
            zone.hidden = true;
            actions.hidden = false;
            error.hidden = true;
            RP.resize();
          }),
          button('rp-btn rp-danger', t('task_popup.reject_submit'), () => {
            const reason = input.value.trim();
            if (!reason) {
              input.focus();
              return;
            }
            answer('/reject', { reason });
          }),
        );
        zone.append(input, row);
        root.insertBefore(zone, error);
      }
      zone.hidden = false;
      actions.hidden = true;
      RP.resize();
      zone.querySelector('textarea').focus();
    }
    root.append(error);
  };

  // Folded for the event notices; the others show their buttons in full.
  const heightFor = (mode) => (EVENT_MODES.includes(mode) ? () => RP.FOLDED_HEIGHT : RP.measured);

  RP.taskCard = { render, heightFor, taskApiOf, nameOf, toneOf };
})();
