/* One wrapper per service endpoint, on the client of js/api.js (loaded
 * right after it): a table of plain routes, then the wrappers with rules of
 * their own. */
(function () {
  'use strict';

  var API = window.API;
  var text = API._text;
  var currentLang = API._currentLang;
  var isEmail = API._isEmail;
  var read = window.PageKit.storage.get;
  var formatErrorDetail = window.formatErrorDetail;
  var describeFetchError = window.describeFetchError;

  // ---- endpoint wrappers ------------------------------------------------

  function enc(v) { return encodeURIComponent(v === undefined || v === null ? '' : String(v)); }
  // Form-encoded query from an object; undefined and null values are left out.
  function query(params) {
    if (!params || typeof params !== 'object') return '';
    var q = new URLSearchParams();
    Object.keys(params).forEach(function (k) {
      var v = params[k];
      if (v !== undefined && v !== null) q.append(k, String(v));
    });
    var s = q.toString();
    return s ? '?' + s : '';
  }
  // Missing optional body values go as null.
  function nulls(body) {
    if (!body || typeof body !== 'object' || Array.isArray(body)) return body;
    Object.keys(body).forEach(function (k) { if (body[k] === undefined) body[k] = null; });
    return body;
  }
  function given(body, key, value) {
    if (value !== undefined && value !== null && value !== '') body[key] = value;
    return body;
  }
  function deviceId() { return API._ensureDeviceId(); }
  var DATA = 'data';

  // name, HTTP method, path ({arg} is percent-encoded), argument names, and the
  // body: none, DATA (the argument `data` as given), or a function of the arguments.
  var ROUTES = [
    ['sendRegisterCode', 'POST', '/api/auth/send-code', ['email'], function (a) { return { email: a.email, purpose: 'register' }; }],
    ['sendSmsCode', 'POST', '/api/auth/send-sms-code', ['phone', 'purpose', 'captchaId', 'captchaAnswer'], function (a) {
      return { phone: a.phone, purpose: a.purpose, captcha_id: a.captchaId || '', captcha_answer: a.captchaAnswer || '', device_id: deviceId() };
    }],
    ['captchaNew', 'POST', '/api/auth/captcha/new', [], function () { return {}; }],
    ['qrLoginCreate', 'POST', '/api/auth/qr-login/create', [], function () { return { device_id: deviceId(), device_name: API._deviceName() }; }],
    ['qrLoginPoll', 'GET', '/api/auth/qr-login/poll?session_id={sessionId}', ['sessionId']],
    ['wechatLoginStart', 'POST', '/api/auth/wechat-login/start', ['revokeDeviceId'], function (a) {
      return given({ device_id: deviceId() }, 'revoke_device_id', a.revokeDeviceId);
    }],
    ['wechatLoginPoll', 'GET', '/api/auth/wechat-login/poll?session_id={sessionId}', ['sessionId']],

    ['getMyProfile', 'GET', '/api/auth/me', []],
    ['sendProfileSmsCode', 'POST', '/api/auth/me/send-sms-code', ['purpose', 'newPhone'], function (a) {
      return given({ purpose: a.purpose }, 'new_phone', a.newPhone);
    }],
    ['sendDeactivateSmsCode', 'POST', '/api/auth/me/send-sms-code', [], function () { return { purpose: 'deactivate' }; }],
    ['deactivateMyAccount', 'POST', '/api/auth/me/deactivate', ['code'], function (a) { return { code: a.code }; }],
    ['cancelMyDeactivation', 'POST', '/api/auth/me/deactivate/cancel', []],

    ['createTodo', 'POST', '/api/todos', [DATA], DATA],
    ['toggleComplete', 'POST', '/api/todos/{id}/complete', ['id']],

    ['listBookmarks', 'GET', '/api/bookmarks', []],
    ['createBookmark', 'POST', '/api/bookmarks', [DATA], DATA],
    ['updateBookmark', 'PATCH', '/api/bookmarks/{id}', ['id', DATA], DATA],
    ['deleteBookmark', 'DELETE', '/api/bookmarks/{id}', ['id']],
    ['reorderBookmarks', 'POST', '/api/bookmarks/reorder', ['items'], function (a) { return { items: a.items }; }],
    ['clickBookmark', 'POST', '/api/bookmarks/{id}/click', ['id']],
    ['fetchFaviconFallback', 'POST', '/api/bookmarks/fetch-favicon', ['url'], function (a) { return { url: a.url }; }],
    ['importBookmarks', 'POST', '/api/bookmarks/import', ['items'], function (a) { return { items: a.items }; }],
    ['listBookmarkGroups', 'GET', '/api/bookmark-groups', []],
    ['createBookmarkGroup', 'POST', '/api/bookmark-groups', [DATA], DATA],
    ['updateBookmarkGroup', 'PATCH', '/api/bookmark-groups/{id}', ['id', DATA], DATA],
    ['deleteBookmarkGroup', 'DELETE', '/api/bookmark-groups/{id}', ['id']],

    ['listHabits', 'GET', '/api/habits', []],
    ['checkinHabit', 'POST', '/api/habits/{id}/checkin', ['id', DATA], function (a) { return a.data || {}; }],
    ['getAllHabitLogs', 'GET', '/api/habits/logs?from={fromDate}&to={toDate}', ['fromDate', 'toDate']],
    ['getHabitLogs', 'GET', '/api/habits/{id}/logs?from={fromDate}&to={toDate}', ['id', 'fromDate', 'toDate']],

    ['listTeams', 'GET', '/api/teams', []],
    ['createTeam', 'POST', '/api/teams', ['name'], function (a) { return { name: a.name }; }],
    ['getTeam', 'GET', '/api/teams/{teamId}', ['teamId']],
    ['updateTeam', 'PUT', '/api/teams/{teamId}', ['teamId', DATA], DATA],
    ['disbandTeam', 'DELETE', '/api/teams/{teamId}', ['teamId']],
    ['leaveTeam', 'POST', '/api/teams/{teamId}/leave', ['teamId']],
    ['listTeamMembers', 'GET', '/api/teams/{teamId}/members', ['teamId']],
    ['listTeamUnreadTasks', 'GET', '/api/teams/{teamId}/tasks/unread', ['teamId']],
    ['archiveTask', 'POST', '/api/todos/{todoId}/archive', ['todoId']],
    ['unarchiveTask', 'POST', '/api/todos/{todoId}/unarchive', ['todoId']],
    ['removeTeamMember', 'DELETE', '/api/teams/{teamId}/members/{userId}', ['teamId', 'userId']],
    ['transferOwner', 'POST', '/api/teams/{teamId}/transfer', ['teamId', 'newOwnerUserId'], function (a) {
      return { new_owner_user_id: a.newOwnerUserId };
    }],
    ['searchUserForInvite', 'GET', '/api/teams/{teamId}/search-user?q={q}', ['teamId', 'q']],
    ['createInvite', 'POST', '/api/teams/{teamId}/invites', ['teamId', 'inviteeId', 'message'], function (a) {
      return { invitee_id: a.inviteeId, message: a.message };
    }],
    ['listTeamInvites', 'GET', '/api/teams/{teamId}/invites', ['teamId']],
    ['cancelInvite', 'DELETE', '/api/teams/{teamId}/invites/{inviteId}', ['teamId', 'inviteId']],
    ['getMyInvitations', 'GET', '/api/teams/invitations', []],
    ['acceptInvitation', 'POST', '/api/teams/invitations/{inviteId}/accept', ['inviteId']],
    ['rejectInvitation', 'POST', '/api/teams/invitations/{inviteId}/reject', ['inviteId']],
    ['lookupTeam', 'GET', '/api/teams/lookup?code={code}', ['code']],
    ['createJoinRequest', 'POST', '/api/teams/{teamId}/join-requests', ['teamId', 'message'], function (a) { return { message: a.message }; }],
    ['getMyJoinRequests', 'GET', '/api/teams/join-requests/mine', []],
    ['getReceivedJoinRequests', 'GET', '/api/teams/join-requests/received', []],
    ['listTeamJoinRequests', 'GET', '/api/teams/{teamId}/join-requests', ['teamId']],
    ['acceptJoinRequest', 'POST', '/api/teams/join-requests/{reqId}/accept', ['reqId']],
    ['rejectJoinRequest', 'POST', '/api/teams/join-requests/{reqId}/reject', ['reqId']],
    ['markTeamNotificationRead', 'POST', '/api/teams/notifications/{notifId}/read', ['notifId']],
    ['markAllTeamNotificationsRead', 'POST', '/api/teams/notifications/read-all', []],
    ['deleteTeamNotification', 'DELETE', '/api/teams/notifications/{notifId}', ['notifId']],

    ['getUnreadTasks', 'GET', '/api/me/unread-tasks', []],
    ['ackTaskUnread', 'POST', '/api/tasks/{taskId}/ack', ['taskId']],
    ['ackTeamAllUnread', 'POST', '/api/teams/{teamId}/ack-all', ['teamId']],
    ['getUnreadSummary', 'GET', '/api/me/unread-summary', []],
    ['markTeamTabSeen', 'POST', '/api/me/team-tab-seen', []],
    ['logoutWs', 'POST', '/api/me/logout-ws', []],

    ['assignTask', 'POST', '/api/todos/{todoId}/assign', ['todoId', 'assigneeId', 'teamId'], function (a) {
      return { assignee_id: a.assigneeId, team_id: a.teamId };
    }],
    ['acceptTask', 'POST', '/api/todos/{todoId}/accept', ['todoId']],
    ['rejectTask', 'POST', '/api/todos/{todoId}/reject', ['todoId', 'reason'], function (a) { return { reason: a.reason }; }],
    ['completeAssignment', 'POST', '/api/todos/{todoId}/complete-assignment',
      ['todoId', 'resultNote', 'linkedNoteId', 'linkedNotePermission'], function (a) {
        var linked = a.linkedNoteId !== undefined && a.linkedNoteId !== null && a.linkedNoteId !== '';
        return { result_note: a.resultNote, linked_note_id: a.linkedNoteId, linked_note_permission: linked ? (a.linkedNotePermission || 'view') : null };
      }],
    ['urgeTask', 'POST', '/api/todos/{todoId}/urge', ['todoId']],
    ['cancelAssignment', 'POST', '/api/todos/{todoId}/cancel-assignment', ['todoId']],
    ['withdrawAssignment', 'POST', '/api/todos/{childTodoId}/withdraw', ['childTodoId', 'reason'], function (a) { return { reason: a.reason }; }],
    ['reDispatchTask', 'POST', '/api/todos/{todoId}/re-dispatch', ['todoId', 'payload'], function (a) { return a.payload; }],
    ['assignBatch', 'POST', '/api/todos/{todoId}/assign-batch', ['todoId', 'assigneeIds', 'teamId'], function (a) {
      return { assignee_ids: a.assigneeIds, team_id: a.teamId };
    }],
    ['listComments', 'GET', '/api/todos/{todoId}/comments', ['todoId']],
    ['postComment', 'POST', '/api/todos/{todoId}/comments', ['todoId', 'content', 'mentions'], function (a) {
      return { content: a.content, mentions: a.mentions || [] };
    }],

    ['createSemester', 'POST', '/api/semesters', [DATA], DATA],
    ['deleteSemester', 'DELETE', '/api/semesters/{id}', ['id']],
    ['parseCourseText', 'POST', '/api/courses/parse-text', ['semesterId', 'text'], function (a) { return { semester_id: a.semesterId, text: a.text }; }],
    ['batchCreateCourses', 'POST', '/api/courses/batch', ['semesterId', 'courses'], function (a) { return { semester_id: a.semesterId, courses: a.courses }; }],
    ['listCourses', 'GET', '/api/courses?semester_id={semesterId}', ['semesterId']],

    ['chatWithAI', 'POST', '/api/ai/chat', ['message', 'context'], function (a) { return { message: a.message, context: a.context }; }],
    ['confirmDispatch', 'POST', '/api/chat/dispatch-confirm', [DATA], DATA],
    ['cancelDispatch', 'POST', '/api/chat/dispatch-cancel', [DATA], DATA],
    ['getMyAiUsage', 'GET', '/api/me/ai-usage', []],
    ['getMyInviteInfo', 'GET', '/api/me/invite-info', []],

    ['listDayMarks', 'GET', '/api/day-marks?start_date={startDate}&end_date={endDate}', ['startDate', 'endDate']],
    ['upsertDayMark', 'PUT', '/api/day-marks/{date}', ['date', 'color', 'label'], function (a) { return { color: a.color, label: a.label }; }],
    ['deleteDayMark', 'DELETE', '/api/day-marks/{date}', ['date']],
    ['getMyStats', 'GET', '/api/me/stats', []],
    ['getMyPreferences', 'GET', '/api/me/preferences', []],
    ['updateMyPreferences', 'PUT', '/api/me/preferences', ['items'], function (a) { return { items: a.items }; }],

    ['getNote', 'GET', '/api/notes/{id}', ['id']],
    ['createNote', 'POST', '/api/notes', [DATA], DATA],
    ['updateNote', 'PUT', '/api/notes/{id}', ['id', DATA], DATA],
    ['deleteNote', 'DELETE', '/api/notes/{id}', ['id']],
    ['duplicateNote', 'POST', '/api/notes/{id}/duplicate', ['id']],
    ['noteAttachmentUrl', 'GET', '/api/notes/attachments/{attId}/url', ['attId']],
    ['deleteNoteAttachment', 'DELETE', '/api/notes/{noteId}/attachments/{attId}', ['noteId', 'attId']],
    ['addNoteReminder', 'POST', '/api/notes/{noteId}/reminders', ['noteId', 'delayMinutes', 'preset'], function (a) {
      return { delay_minutes: a.delayMinutes, preset: a.preset || '' };
    }],
    ['listNoteReminders', 'GET', '/api/notes/{noteId}/reminders', ['noteId']],
    ['deleteNoteReminder', 'DELETE', '/api/notes/reminders/{reminderId}', ['reminderId']],
    ['myNoteReminders', 'GET', '/api/me/note-reminders', []],
    ['myNotesQuota', 'GET', '/api/me/notes-quota', []],
    ['createNoteShare', 'POST', '/api/notes/{noteId}/share', ['noteId', 'scope', 'expDays'], function (a) {
      return { scope: a.scope || 'public_web', expires_days: a.expDays || 0 };
    }],
    ['listNoteShares', 'GET', '/api/notes/{noteId}/shares', ['noteId']],
    ['revokeNoteShare', 'POST', '/api/notes/shares/{shareId}/revoke', ['shareId']],
    ['ownedTeamsForShare', 'GET', '/api/me/owned-teams-for-share', []],
    ['shareNoteToTeam', 'POST', '/api/notes/{noteId}/team-share', ['noteId', 'teamId', 'memberIds', 'notify'], function (a) {
      return { team_id: a.teamId, member_user_ids: a.memberIds, notify: !!a.notify };
    }],
    ['listNoteTeamShares', 'GET', '/api/notes/{noteId}/team-shares', ['noteId']],
    ['revokeNoteTeamShare', 'POST', '/api/notes/team-shares/{shareId}/revoke', ['shareId']],
    ['listNoteComments', 'GET', '/api/notes/{noteId}/comments?limit={limit}', ['noteId', 'limit'], null, { limit: 20 }],
    ['addNoteComment', 'POST', '/api/notes/{noteId}/comments', ['noteId', 'content', 'quoteText'], function (a) {
      return { content: a.content, quote_text: a.quoteText || '' };
    }],
    ['deleteNoteComment', 'DELETE', '/api/notes/comments/{commentId}', ['commentId']],

    ['getAiWelcomeSuggestions', 'GET', '/api/ai/welcome-suggestions?lang={lang}', ['lang'], null, { lang: 'zh-CN' }],
    ['getChatHistory', 'GET', '/api/chat/history?session_id={sessionId}&limit={limit}', ['sessionId', 'limit'], null,
      { sessionId: '', limit: 20 }],
    ['checkAppLatest', 'GET', '/api/app/latest?platform={platform}&current_code={currentCode}', ['platform', 'currentCode'], null,
      { currentCode: 0 }],
    ['getTeamNotifications', 'GET', '/api/teams/notifications?limit={limit}&offset={offset}&only_unread={onlyUnread}',
      ['limit', 'offset', 'onlyUnread'], null, { limit: 50, offset: 0, onlyUnread: 0 }, { onlyUnread: function (v) { return v ? 1 : 0; } }]
  ];

  function fillPath(template, args) {
    return template.replace(/\{(\w+)\}/g, function (_, name) { return enc(args[name]); });
  }

  ROUTES.forEach(function (row) {
    var name = row[0], method = row[1], template = row[2], params = row[3], body = row[4];
    var defaults = row[5] || {}, shape = row[6] || {};
    API[name] = function () {
      var a = {};
      for (var i = 0; i < params.length; i++) {
        var v = arguments[i];
        if ((v === undefined || v === null) && Object.prototype.hasOwnProperty.call(defaults, params[i])) v = defaults[params[i]];
        if (shape[params[i]]) v = shape[params[i]](v);
        a[params[i]] = v;
      }
      var payload;
      if (body === DATA) payload = a.data;
      else if (typeof body === 'function') payload = nulls(body(a));
      return API.request(method, fillPath(template, a), payload);
    };
  });

  // ---- wrappers with their own rules ------------------------------------

  API.login = async function (username, password, revokeDeviceId) {
    var res = await API.request('POST', '/api/auth/login',
      given({ username: username, password: password, device_id: deviceId() }, 'revoke_device_id', revokeDeviceId));
    var typedEmail = isEmail(username) ? String(username).toLowerCase() : null;
    return API._storeLoginResult(res, { email: typedEmail }, false);
  };

  API.register = async function (email, password, code) {
    var res = await API.request('POST', '/api/auth/register', { email: email, password: password, code: code });
    var r = Object.assign({}, res, { email: String(email || '').toLowerCase() || null });
    await API._storeLoginResult(r, {}, false);
    return res;
  };

  API.registerPhone = async function (username, phone, code, password, inviteCode, agreed) {
    var res = await API.request('POST', '/api/auth/register-phone', given({
      username: username, phone: phone, code: code, password: password, agreed: !!agreed, device_id: deviceId()
    }, 'invite_code', inviteCode));
    return API._storeLoginResult(res, { phone: phone }, false);
  };

  API.loginPhoneCode = async function (phone, code, revokeDeviceId, agreed) {
    var res = await API.request('POST', '/api/auth/login-phone-code', given({
      phone: phone, code: code, device_id: deviceId(), agreed: !!agreed
    }, 'revoke_device_id', revokeDeviceId));
    return API._storeLoginResult(res, { phone: phone }, false);
  };

  // A login result that arrived by polling: token and record both awaited, so
  // the native side holds them before the day widget opens.
  API.qrLoginStoreResult = function (result) { return API._storeLoginResult(result, {}, true); };

  API.wechatLoginComplete = async function (sessionId, revokeDeviceId) {
    var res = await API.request('POST', '/api/auth/wechat-login/complete',
      nulls({ session_id: sessionId, revoke_device_id: revokeDeviceId }));
    return API._storeLoginResult(res, {}, true);
  };

  API.resetPasswordPhone = async function (phone, code, password) {
    var res = await API.request('POST', '/api/auth/reset-password-phone', { phone: phone, code: code, password: password });
    if (res && res.token) await API.setToken(res.token);
    return res;
  };

  API.changePassword = async function (newPassword) {
    var res = await API.request('POST', '/api/auth/change-password', { new_password: newPassword });
    if (res && res.token) await API.setToken(res.token);
    return res;
  };

  API.refreshToken = async function () {
    var res = await API.request('POST', '/api/auth/refresh');
    if (res && res.token) await API.setToken(res.token);
    return res;
  };

  API.preLoginCheck = async function (phone) {
    try {
      var res = await API.request('POST', '/api/auth/pre-login-check', { phone: phone, device_id: deviceId() });
      if (!res || !Object.keys(res).length) return { challenge: 'slider', reason: 'empty_body', score: 0 };
      return res;
    } catch (e) {
      return { challenge: 'slider', reason: (e && e.message) || 'exception', score: 0 };
    }
  };

  API.getLegalDoc = function (docType, lang) {
    return API.request('GET', '/api/legal/' + enc(docType) + '?lang=' + enc(lang || currentLang()));
  };

  var PROFILE_FIELDS = ['user_id', 'username', 'nickname', 'phone'];

  API.updateProfile = async function (fields) {
    var f = fields || {};
    var body = {};
    ['nickname', 'phone', 'email'].forEach(function (k) { if (f[k] !== undefined && f[k] !== null) body[k] = f[k]; });
    var res = await API.request('PATCH', '/api/auth/profile', body);
    return API._storeRecord(res, ['user_id', 'username', 'nickname', 'email']);
  };

  API.changeMyUsername = async function (newUsername, code) {
    var res = await API.request('PATCH', '/api/auth/me/username', given({ new_username: newUsername }, 'code', code));
    return API._storeRecord(res, PROFILE_FIELDS);
  };

  API.changeMyPhone = async function (newPhone, code) {
    var res = await API.request('PATCH', '/api/auth/me/phone', nulls({ new_phone: newPhone, code: code }));
    return API._storeRecord(res, PROFILE_FIELDS);
  };

  API.changeMyNickname = async function (nickname) {
    var res = await API.request('PATCH', '/api/auth/me/nickname', { nickname: nickname });
    return API._storeRecord(res, PROFILE_FIELDS);
  };

  API.uploadMyAvatar = async function (fileOrBlob) {
    var dataUri = await new Promise(function (resolve, reject) {
      try {
        var reader = new FileReader();
        reader.onload = function () { resolve(reader.result); };
        reader.onerror = function () { reject(new Error(text('error.image_read_failed', '图片读取失败,请重试'))); };
        reader.readAsDataURL(fileOrBlob);
      } catch (_) {
        reject(new Error(text('error.image_read_failed', '图片读取失败,请重试')));
      }
    });
    return API.request('POST', '/api/auth/me/avatar/base64', { data_uri: dataUri });
  };

  API.getTodos = function (params) { return API.request('GET', '/api/todos' + query(params)); };
  API.getTodosByDate = function (date, opts) {
    return API.request('GET', '/api/todos/date/' + enc(date) + (opts && opts.includeUndated ? '?include_undated=1' : ''));
  };
  API.getTodosInRange = function (startDate, endDate) {
    return API.request('GET', '/api/todos' + query({ start_date: startDate, end_date: endDate, include_habits: 1 }));
  };
  API.getTodosExpanded = function (startDate, endDate) {
    return API.request('GET', '/api/todos' + query({ start_date: startDate, end_date: endDate, expand: '1' }));
  };
  function scopeQuery(opts) {
    var o = opts || {};
    return query({ scope: o.scope || undefined, occurrence_date: o.occurrence_date || undefined });
  }
  API.updateTodo = function (id, data, opts) { return API.request('PUT', '/api/todos/' + enc(id) + scopeQuery(opts), data); };
  API.deleteTodo = function (id, opts) { return API.request('DELETE', '/api/todos/' + enc(id) + scopeQuery(opts)); };

  API.listTeamTasks = function (teamId, opts) {
    var o = opts || {};
    var q = query({ since_days: o.sinceDays, offset: o.offset, limit: o.limit, include_archived: o.includeArchived ? 'true' : undefined });
    return API.request('GET', '/api/teams/' + enc(teamId) + '/tasks' + q);
  };

  API.listSemesters = function (activeOnly) { return API.request('GET', '/api/semesters' + (activeOnly ? '?active=1' : '')); };
  API.listNotes = function (params) { return API.request('GET', '/api/notes' + query(params)); };
  API.notesSharedToMe = function (params) { return API.request('GET', '/api/me/notes-shared-to-me' + query(params)); };

  API.sendChatMessage = function (message, sessionId, defaultDate, mentions, ctx) {
    var comps = [];
    try {
      var cards = window.InteractionCards;
      if (cards && typeof cards.componentIds === 'function') comps = cards.componentIds() || [];
    } catch (_) { comps = []; }
    var body = {
      message: message,
      session_id: sessionId === undefined ? null : sessionId,
      lang: currentLang(),
      interaction_card_version: 2,
      interaction_card_capabilities: {
        schemas: ['choice_card.v1', 'choice_card.v2'], components: comps, submit_protocols: ['interaction_submit.v1']
      }
    };
    if (defaultDate) body.default_date = defaultDate;
    if (Array.isArray(mentions) && mentions.length) {
      body.mentions = mentions.map(function (m) { return { user_id: m.user_id, name: m.name, team_id: m.team_id }; });
    }
    var c = ctx || {};
    ['current_team_id', 'current_task_id', 'dispatch_start_time', 'dispatch_priority'].forEach(function (k) {
      if (c[k] !== undefined && c[k] !== null) body[k] = c[k];
    });
    return API.request('POST', '/api/chat/send', body);
  };

  API.clearChatHistory = function (sessionId) {
    if (!sessionId) return Promise.reject(new Error('clearChatHistory requires a sessionId'));
    return API.request('POST', '/api/chat/clear?session_id=' + enc(sessionId));
  };

  // Multipart uploads go around request(): no time limit, no renewal, no recovery.
  async function upload(path, form, failText) {
    var headers = {};
    if (API.token) headers.Authorization = 'Bearer ' + API.token;
    var res;
    try {
      res = await fetch(API.baseURL + path, { method: 'POST', headers: headers, body: form });
    } catch (e) {
      throw new Error(describeFetchError(e, API.baseURL));
    }
    var body;
    try { body = await res.json(); } catch (_) { body = {}; }
    if (!res.ok) throw new Error(failText(res.status, body || {}));
    return body;
  }
  API.uploadHabitLogImage = function (file) {
    var form = new FormData();
    form.append('file', file);
    return upload('/api/habits/log-images', form, function (status, body) {
      return formatErrorDetail(body.detail) || text('error.upload_failed_fmt', '上传失败 {status}').split('{status}').join(String(status));
    });
  };
  API.parseCourseImage = function (semesterId, imageFile) {
    var form = new FormData();
    form.append('semester_id', semesterId);
    form.append('image', imageFile);
    return upload('/api/courses/parse-image', form, function (status) { return 'parse-image ' + status; });
  };

})();
