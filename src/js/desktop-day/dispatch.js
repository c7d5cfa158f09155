/* DayDispatch: what each pushed service event leads to, first matching row wins.
 * make(D) takes the page: its helpers (cmd, t, warn, toast, emitAll,
 * callIfPresent, storage, deviceId), its state (the shown popup ids,
 * _myUserId, _membersByUid, _updateNudgeTimer), D.socket for the display
 * claim, the acknowledgement and the quiet hours, and from the other concerns
 * D.updatePrompt for the update check, D.deskCards for the desktop cards
 * (_reminderCardOnTodoEvent, _scheduleAnnivCardSync, _scheduleNoteCardSync),
 * and scheduleRefresh, _updateCacheFromEvent and _dropAnniversaries. */
(() => {
  'use strict';

  const TODO_EVENTS = new Set(['todo_created', 'todo_updated', 'todo_deleted', 'todo_completed']);
  const ANNIV_EVENTS = new Set(['anniversary_due', 'anniversary_created', 'anniversary_updated', 'anniversary_deleted', 'anniversary_pinned']);
  // One text, so event names that look like text keys are not taken for them.
  const UNREAD_EVENTS = new Set('task.acked team.acked_all me.team_tab_seen team_notif.read team_notif.read_all'.split(' '));
  const MEMBERSHIP_EVENTS = new Set(['team_invite_received', 'team_invite_cancelled', 'team_invite_accepted', 'team_invite_rejected',
    'team_join_requested', 'team_join_accepted', 'team_join_rejected', 'team_membership_changed', 'team_member_left']);
  const HABIT_EVENTS = new Set(['habit_checked', 'habit_reverted', 'habit_freeze_used', 'habit_archived', 'habit_unarchived',
    'habit_created', 'habit_deleted']);
  const CLOSED_TASK_EVENTS = new Set(['task.cancelled', 'task.withdrawn', 'task.reassigned']);
  const FEEDBACK_EVENTS = new Set(['task.accepted', 'task.rejected', 'task.completed_by_assignee']);
  const MEMBERSHIP_POPUP_TEXT = {
    team_invite_accepted: 'team.ws.invite_accepted', team_invite_rejected: 'team.ws.invite_rejected',
    team_join_accepted: 'team.ws.join_accepted', team_join_rejected: 'team.ws.join_rejected', team_member_left: 'team.ws.member_left',
  };

  const s = (v) => (v === undefined || v === null ? '' : String(v));
  const given = (v) => v !== undefined && v !== null && v !== '';
  const nowIso = () => new Date().toISOString();

  const make = (D) => {
    const senderNames = new Map();

    // The table: [test, handler(msg, data)]. Each handler may be async.
    const ROWS = [
      [(e) => e === 'device_revoked', (m, d) => self._onDeviceRevoked(d)],
      [(e) => e === 'app_update_available', () => self._nudgeUpdateCheck()],
      [(e, m) => e.startsWith('bookmark_') && D.callIfPresent('BookmarkStrip', 'handleWsEvent', m) === true, () => {}],
      [(e, m) => e.startsWith('anniversary_') && D.callIfPresent('AnniversaryStrip', 'handleWsEvent', m) === true,
        (m, d) => (ANNIV_EVENTS.has(m.event) ? self._onAnnivEvent(m, d) : undefined)],
      [(e) => e === 'anniversary_due', (m, d) => self._onAnnivEvent(m, d)],
      [(e) => e.startsWith('note_'), (m, d) => self._onNoteEvent(m, d)],
      [(e) => TODO_EVENTS.has(e), (m, d) => self._onTodoEvent(m, d)],
      [(e) => e === 'reminder_triggered', (m, d) => self.handleReminderTriggered(m, d)],
      [(e) => e === 'reminder_resolved', (m, d) => self._onReminderResolved(d)],
      [(e) => e === 'user_profile_updated', (m, d) => self._onProfileUpdated(d)],
      [(e) => e === 'user_deactivation_changed', (m, d) => self._onDeactivationChanged(d)],
      [(e, m, d) => e.startsWith('task.') && given(d.recipient_user_id) && D._myUserId && s(d.recipient_user_id) !== D._myUserId,
        (m) => D.warn('ignored', m.event, 'for another account')],
      [(e) => e === 'task.assigned', (m, d) => self._onTaskAssigned(m, d)],
      [(e) => e === 'task.urged', (m, d) => self._onTaskUrged(m, d)],
      [(e) => UNREAD_EVENTS.has(e), (m, d) => { D.callIfPresent('UnreadStore', 'refreshFromServer'); self._relay('team', m.event, d); }],
      [(e) => MEMBERSHIP_EVENTS.has(e), (m, d) => self.handleTeamMembershipEvent(m, d)],
      [(e) => e === 'task.modified_by_owner', (m, d) => self._onTaskModified(m, d)],
      [(e) => CLOSED_TASK_EVENTS.has(e), (m, d) => self._onTaskClosed(m, d)],
      [(e) => e === 'task.assignee_overdue', (m) => { if (given(m.id)) D.socket._ackPending([m.id]); }],
      [(e) => e === 'todo.overdue', (m, d) => self.handleOverdue(m, d)],
      [(e) => e === 'habit_reminder', (m, d) => self._onHabitReminder(m, d)],
      [(e) => HABIT_EVENTS.has(e), () => self._onHabitChanged()],
      [(e) => e === 'notify_center_cleared' || e === 'notify_center_read', (m, d) => D.emitAll(m.event, d)],
      [(e) => e === 'notification_acked', (m, d) => self._onNotificationAcked(d)],
      [(e) => FEEDBACK_EVENTS.has(e), (m, d) => self._onTaskFeedback(m, d)],
    ];

    const self = {
      handleMessage(msg) {
        const data = msg.data && typeof msg.data === 'object' ? msg.data : {};
        for (const [test, handler] of ROWS) {
          if (test(msg.event, msg, data)) return handler(msg, data);
        }
        return undefined;
      },

      // Posts {type: 'ws-relay'} to a tab frame that exists; nothing when it does not.
      _relay(tab, event, data) {
        const frame = document.querySelector(`iframe[data-tab="${tab}"]`);
        if (!frame || !frame.contentWindow) return;
        try { frame.contentWindow.postMessage({ type: 'ws-relay', event, data }, '*'); } catch (_) { /* frame gone */ }
      },

      _onDeviceRevoked(d) {
        if (s(d.device_id) !== s(D.deviceId())) return;
        try { window.API._forceLogout(); } catch (_) { /* logout best effort */ }
        D.toast('error', D.t('error.device_revoked'));
      },

      _nudgeUpdateCheck() {
        if (D._updateNudgeTimer) return;
        D._updateNudgeTimer = setTimeout(() => {
          D._updateNudgeTimer = null;
          D.updatePrompt.checkUpdateSilent();
        }, Math.floor(Math.random() * 90000));
      },

      _onAnnivEvent(m, d) {
        D.views._dropAnniversaries();
        D.deskCards._scheduleAnnivCardSync();
        if (m.event === 'anniversary_due') return self.handleAnniversaryDue(m, d);
        return undefined;
      },

      async _onNoteEvent(m, d) {
        self._relay('notes', m.event, d);
        D.deskCards._scheduleNoteCardSync();
        if (m.event === 'note_reminder_triggered') {
          D.toast('info', '⏰ ' + (d.title || D.t('note.reminder.default_title')));
        } else if (m.event === 'note_shared') {
          await D.cmd('show_note_invite_popup', {
            noteId: s(d.note_id), noteTitle: d.title || D.t('reminder.note.untitled'),
            fromUserDisplay: d.shared_by_name || D.t('reminder.note.user'), shareMemberId: s(d.share_member_id),
          });
        } else if (m.event === 'note_share_response_popup' && given(d.note_id)) {
          await D.cmd('show_share_response_popup', {
            noteId: s(d.note_id), noteTitle: d.note_title || d.title || D.t('reminder.note.untitled'),
            memberName: d.member_name || D.t('reminder.note.member'), status: d.status || 'accepted', shareId: s(d.share_id),
          });
        }
      },

      _onTodoEvent(m, d) {
        D.deskCards._reminderCardOnTodoEvent(m.event, d);
        D.timeline._updateCacheFromEvent(m.event, d);
        D.timeline.scheduleRefresh();
        self._relay('team', m.event, d);
      },

      async handleReminderTriggered(m, d) {
        const rem = d.reminder && typeof d.reminder === 'object' ? d.reminder : {};
        const todo = d.todo && typeof d.todo === 'object' ? d.todo : {};
        const rid = s(rem.id);
        if (D._shownReminderIds.has(rid)) return;
        // Held while the claim runs, so a replay racing the live push shows it once.
        D._shownReminderIds.add(rid);
        const claim = await D.socket._claimNotificationDisplay(m.id, 'popup');
        if (!claim.show) { D._shownReminderIds.delete(rid); return; }
        // Kept on purpose: a reminder silenced by quiet hours counts as handled, so a replay does not show it later.
        if (D.socket._shouldSuppressByQuiet(d.quiet)) return;
        if (given(todo.id)) await D.cmd('close_task_popup', { todoId: s(todo.id) });
        const r = await D.cmd('show_reminder_popup', {
          title: todo.title || D.t('reminder.title') || 'Norlet',
          time: todo.start_time || rem.remind_time || '',
          description: s(todo.description), todoId: s(todo.id), reminderId: rid,
          isAssignment: todo.is_assignment === true,
          assignerDisplay: todo.from_user_display || d.from_user_display || '',
          voiceNoteId: s(todo.voice_note_id ?? rem.voice_note_id), linkedNoteId: s(todo.linked_note_id),
          pendingId: s(m.id),
        });
        if (r.ok) D.socket._markNotificationDisplayed(m.id);
        else D._shownReminderIds.delete(rid);
      },

      async _onReminderResolved(d) {
        const rid = s(d.reminder_id);
        D._shownReminderIds.delete(rid);
        await D.cmd('close_reminder_popup', { reminderId: rid });
        D.timeline.scheduleRefresh();
      },

      _storeUserFields(d, fields) {
        let info = {};
        try { info = JSON.parse(D.storageGet('user_info') || '{}') || {}; } catch (_) { info = {}; }
        for (const f of fields) if (d[f] !== undefined) info[f] = d[f];
        window.API.setUserInfo(info);
      },

      _onProfileUpdated(d) {
        self._storeUserFields(d, ['user_id', 'username', 'nickname', 'phone', 'avatar_url']);
        D.callIfPresent('AccountTab', 'renderProfile');
        D.emitAll('user_profile_updated', d);
      },

      _onDeactivationChanged(d) {
        self._storeUserFields(d, ['deactivated_at', 'deactivate_finalize_at']);
        D.callIfPresent('AccountTab', 'renderBanner');
        D.emitAll('user_deactivation_changed', d);
      },

      _senderName(d) {
        const known = D._membersByUid.get(s(d.from_user_id));
        return d.from_user_display || d.from_user_name || window.DayLayout.memberName(known) || '';
      },

      async _onTaskAssigned(m, d) {
        const from = self._senderName(d);
        if (given(d.from_user_id) && from) senderNames.set(s(d.from_user_id), from);
        const id = s(d.todo_id);
        if (id && !D._shownTaskAssignedIds.has(id)) {
          D._shownTaskAssignedIds.add(id);
          const r = await D.cmd('show_task_popup', {
            todoId: id, title: d.title || D.t('common.empty_title'), fromUserDisplay: from,
            description: s(d.description), startTime: s(d.start_time),
          });
          if (!r.ok) D._shownTaskAssignedIds.delete(id);
        }
        D.timeline.scheduleRefresh();
        D.callIfPresent('UnreadStore', 'add', d.todo_id, d.team_id);
        D.emitAll('task-incoming', { todoId: d.todo_id, teamId: d.team_id });
        self._relay('team', m.event, d);
      },

      async _onTaskUrged(m, d) {
        await D.cmd('show_task_popup', { todoId: s(d.todo_id), title: d.title || D.t('common.empty_title'),
          fromUserDisplay: self._senderName(d), mode: 'urged' });
        D.callIfPresent('UnreadStore', 'add', d.todo_id, d.team_id);
        D.emitAll('task-state-changed', { todoId: d.todo_id, teamId: d.team_id, event: m.event });
        self._relay('team', m.event, d);
      },

      async handleTeamMembershipEvent(m, d) {
        const e = m.event;
        D.emitAll('team-window-refresh', {});
        self._relay('team', e, d);
        if (e !== 'team_membership_changed') D.callIfPresent('UnreadStore', 'markHasUnseen');
        if (e === 'team_invite_received' && given(d.invite_id)) {
          await D.cmd('show_task_popup', { todoId: s(d.invite_id), title: s(d.team_name), fromUserDisplay: s(d.inviter_name),
            description: s(d.message), startTime: d.created_at || nowIso(), mode: 'invite' });
        } else if (e === 'team_join_requested' && given(d.request_id)) {
          await D.cmd('show_task_popup', { todoId: s(d.request_id), title: s(d.team_name), fromUserDisplay: s(d.applicant_name),
            description: s(d.message), startTime: d.created_at || nowIso(), mode: 'join_request' });
        } else if (MEMBERSHIP_POPUP_TEXT[e]) {
          await D.cmd('show_reminder_popup', { title: D.t(MEMBERSHIP_POPUP_TEXT[e]), time: '',
            eventTime: d.created_at || d.event_time || nowIso(), teamEvent: e, description: '', todoId: '',
            reminderId: `team-${Date.now()}`, isAssignment: false });
        }
      },

      async _onTaskModified(m, d) {
        await D.cmd('show_task_popup', { todoId: s(d.todo_id), title: d.title || D.t('common.empty_title'),
          fromUserDisplay: self._senderName(d), startTime: s(d.start_time), titleChanged: d.title_changed === true,
          startChanged: d.start_changed === true, mode: 'modified' });
        D.emitAll('task-state-changed', { todoId: d.todo_id, teamId: d.team_id, event: m.event });
      },

      async _onTaskClosed(m, d) {
        D.emitAll('task-state-changed', { todoId: d.todo_id, teamId: d.team_id, event: m.event });
        if (m.event !== 'task.cancelled') {
          D.emitAll('task-event-snapshot', { taskId: d.todo_id, teamId: d.team_id, title: d.title, fromName: self._senderName(d) });
        }
        await D.cmd('close_task_popup', { todoId: s(d.todo_id) });
        D._shownTaskAssignedIds.delete(s(d.todo_id));
        await D.cmd('show_task_popup', { todoId: s(d.todo_id), title: d.title || D.t('common.empty_title'),
          fromUserDisplay: self._senderName(d), description: s(d.description), mode: 'cancelled' });
        D.callIfPresent('UnreadStore', 'add', d.todo_id, d.team_id);
      },

      async handleOverdue(m, d) {
        if (D.socket._shouldSuppressByQuiet(d.quiet)) return;
        const claim = await D.socket._claimNotificationDisplay(m.id, 'popup');
        if (!claim.show) return;
        const id = s(d.todo_id ?? d.id);
        if (D._shownOverdueIds.has(id)) return;
        const r = await D.cmd('show_overdue_popup', {
          todoId: id, title: d.title || D.t('common.empty_title'), startTime: s(d.start_time), pendingId: s(m.id),
          isAssignment: d.is_assignment === true, assignerDisplay: s(d.from_user_display), linkedNoteId: s(d.linked_note_id),
        });
        if (r.ok) { D._shownOverdueIds.add(id); D.socket._markNotificationDisplayed(m.id); }
        else D._shownOverdueIds.delete(id);
        D.timeline.scheduleRefresh();
      },

      async _onHabitReminder(m, d) {
        if (D.socket._shouldSuppressByQuiet(d.quiet)) return;
        await D.cmd('show_reminder_popup', {
          title: d.title || D.t('reminder.habit.default_title'), time: s(d.time), description: '', todoId: '',
          reminderId: given(d.habit_id) ? `habit-${d.habit_id}` : String(Date.now()), isAssignment: false,
          habitIcon: d.icon || '✨',
          habitTarget: D.t('reminder.habit.target', { count: d.target_count || 1, unit: d.target_unit || D.t('reminder.habit.unit') }),
        });
      },

      _onHabitChanged() {
        D.callIfPresent('HabitPanel', 'refreshBadge');
        D.timeline.scheduleRefresh();
      },

      async handleAnniversaryDue(m, d) {
        if (D.socket._shouldSuppressByQuiet(d.quiet)) return;
        const days = Number(d.days_left);
        const theme = window.Theme.get() || D.storageGet('theme') || 'dark';
        const r = await D.cmd('show_reminder_popup', {
          title: d.push_title || d.title || D.t('reminder.anniv.default_title'), time: '', description: s(d.push_body),
          todoId: '', reminderId: given(d.id) ? `anniv-${d.id}` : String(Date.now()),
          pendingId: s(given(m.id) ? m.id : d.pending_id), isAssignment: false, habitIcon: '', habitTarget: '',
          annivId: s(d.id), annivIcon: d.icon || '🎉', annivColor: s(d.color), annivDaysLeft: Number.isFinite(days) ? Math.trunc(days) : 0,
          annivRecurrence: s(d.recurrence), annivNextDate: d.next_occurrence || d.target_date || '', theme,
        });
        if (r.ok) D.socket._markNotificationDisplayed(given(m.id) ? m.id : d.pending_id);
      },

      async _onNotificationAcked(d) {
        const items = Array.isArray(d.items) ? d.items : [];
        for (const it of items) {
          if (!it || !given(it.ref_id)) continue;
          const id = s(it.ref_id);
          if (it.event === 'todo.overdue') {
            await D.cmd('close_overdue_popup', { todoId: id });
            D._shownOverdueIds.delete(id);
          } else if (it.event === 'task.assigned') {
            await D.cmd('close_task_popup', { todoId: id });
          }
        }
      },

      async _onTaskFeedback(m, d) {
        const id = s(d.todo_id);
        if (d.recipient_role === 'assignee') {
          D.callIfPresent('UnreadStore', 'removeTask', d.todo_id, d.team_id);
          D._shownTaskAssignedIds.delete(id);
          await D.cmd('close_task_popup', { todoId: id });
        } else if (d.recipient_role === 'owner') {
          if (m.event !== 'task.accepted') {
            D.callIfPresent('UnreadStore', 'add', d.child_id ?? d.todo_id, d.team_id);
            D.callIfPresent('UnreadStore', 'markHasUnseen');
          }
          const mode = m.event === 'task.accepted' ? 'accepted' : m.event === 'task.rejected' ? 'rejected' : 'completed';
          await D.cmd('show_task_popup', { todoId: id, title: d.title || D.t('common.empty_title'),
            fromUserDisplay: s(d.by_user_display), teamId: s(d.team_id), eventTime: d.created_at || d.event_time || nowIso(),
            mode, reason: s(d.reason), resultNote: s(d.result_note) });
        }
        D.emitAll('task-state-changed', { todoId: d.todo_id, teamId: d.team_id, event: m.event });
        D.timeline.scheduleRefresh();
      },
    };
    return self;
  };

  window.DayDispatch = { make };
})();
