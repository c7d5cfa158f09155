'use strict';
// The rest of the service's endpoints the pages call (the endpoint wrappers'
// catalogue): team administration, invitations and join requests, team
// notices, unread marks, task assignment and comments, semesters and
// courses, chat history, stats, the app version and the profile. They keep
// what they are given in the models the other files serve, or answer the
// empty lists and plain acknowledgements a fresh account gets.
function createMissingRoutes(state, pushEvent) {
  state.semesters = state.semesters || [];
  state.courses = state.courses || [];
  state.taskComments = state.taskComments || {};
  state.teamTabSeenAt = state.teamTabSeenAt || null;
  const model = state.teamModel;
  const teamOf = (id) => model.teams.get(Number(id)) || [...model.teams.values()].find((t) => String(t.id) === String(id));
  const taskOf = (id) => {
    for (const team of model.teams.values()) {
      const task = team.tasks.find((t) => String(t.id) === String(id));
      if (task) return { team, task };
    }
    return null;
  };
  const me = () => state.users[0];
  const ok = [200, { ok: true }];
  const now = () => new Date().toISOString();

  const ROUTES = [
    ['POST', /^\/api\/auth\/send-code$/, () => ok],
    ['GET', /^\/api\/auth\/wechat-login\/poll$/, () => [200, { status: 'error', detail: 'wechat unavailable' }]],
    ['PATCH', /^\/api\/auth\/profile$/, (m, body) => {
      const u = me();
      for (const k of ['nickname', 'phone', 'email']) if (body[k] !== undefined) u[k] = body[k] === '' ? null : body[k];
      return [200, { user_id: u.user_id, username: u.username, nickname: u.nickname, email: u.email, phone: u.phone }];
    }],
    ['PUT', /^\/api\/teams\/(\d+)$/, (m, body) => {
      const team = teamOf(m[1]);
      if (!team) return [404, { detail: '团队不存在' }];
      if (typeof body.name === 'string' && body.name.trim()) team.name = body.name.trim();
      return [200, { id: team.id, name: team.name, member_count: team.members.length, code: team.code, role: 'owner' }];
    }],
    ['DELETE', /^\/api\/teams\/(\d+)$/, (m) => (model.teams.delete(teamOf(m[1]) ? teamOf(m[1]).id : -1) ? ok : [404, { detail: '团队不存在' }])],
    ['POST', /^\/api\/teams\/(\d+)\/leave$/, (m) => {
      const team = teamOf(m[1]);
      if (!team) return [404, { detail: '团队不存在' }];
      team.members = team.members.filter((x) => x.user_id !== me().user_id);
      return ok;
    }],
    ['DELETE', /^\/api\/teams\/(\d+)\/members\/(\d+)$/, (m) => {
      const team = teamOf(m[1]);
      if (!team) return [404, { detail: '团队不存在' }];
      team.members = team.members.filter((x) => String(x.user_id) !== m[2]);
      return ok;
    }],
    ['POST', /^\/api\/teams\/(\d+)\/transfer$/, (m, body) => {
      const team = teamOf(m[1]);
      const to = team && team.members.find((x) => x.user_id === Number(body.new_owner_user_id));
      if (!to) return [404, { detail: '成员不存在' }];
      for (const x of team.members) if (x.role === 'owner') x.role = 'member';
      to.role = 'owner';
      return ok;
    }],
    // An exact search: a user with that user name or phone, else none.
    ['GET', /^\/api\/teams\/(\d+)\/search-user$/, (m, body, url) => {
      const q = String(url.searchParams.get('q') || '').trim();
      const u = state.users.find((x) => x.username === q || x.phone === q);
      const team = teamOf(m[1]);
      if (!u) return [404, { detail: '未找到该用户' }];
      return [200, { user_id: u.user_id, display_name: u.nickname || u.username, username: u.username,
        phone_masked: u.phone ? `${u.phone.slice(0, 3)}****${u.phone.slice(-4)}` : null, email_masked: null,
        relation: team && team.members.some((x) => x.user_id === u.user_id) ? 'member' : 'none' }];
    }],
    ['POST', /^\/api\/teams\/(\d+)\/invites$/, () => [404, { detail: '用户不存在' }]],
    ['DELETE', /^\/api\/teams\/(\d+)\/invites\/([^/]+)$/, () => ok],
    ['GET', /^\/api\/teams\/lookup$/, (m, body, url) => {
      const team = [...model.teams.values()].find((t) => t.code === url.searchParams.get('code'));
      const owner = team && team.members.find((x) => x.role === 'owner');
      return team ? [200, { id: team.id, name: team.name, member_count: team.members.length, owner_name: owner ? owner.nickname : null,
        allow_join_request: true }] : [404, { detail: '团队不存在' }];
    }],
    ['POST', /^\/api\/teams\/(\d+)\/join-requests$/, () => [400, { detail: '你已经是该团队成员' }]],
    ['GET', /^\/api\/teams\/join-requests\/mine$/, () => [200, { items: [] }]],
    ['GET', /^\/api\/teams\/(\d+)\/join-requests$/, () => [200, { items: [] }]],
    ['POST', /^\/api\/teams\/notifications\/read-all$/, () => {
      for (const n of model.notifications) n.is_read = true;
      pushEvent('team_notif.read_all', {});
      return ok;
    }],
    ['POST', /^\/api\/teams\/notifications\/([^/]+)\/read$/, (m) => {
      const n = model.notifications.find((x) => String(x.id) === decodeURIComponent(m[1]));
      if (n) n.is_read = true;
      pushEvent('team_notif.read', { id: n ? n.id : null });
      return ok;
    }],
    ['DELETE', /^\/api\/teams\/notifications\/([^/]+)$/, (m) => {
      model.notifications = model.notifications.filter((x) => String(x.id) !== decodeURIComponent(m[1]));
      return ok;
    }],
    // Unseen: a team notice that came after the team tab was last looked at.
    ['GET', /^\/api\/me\/unread-summary$/, () => [200, {
      has_unseen: model.notifications.some((n) => !n.is_read && (!state.teamTabSeenAt || String(n.created_at) > state.teamTabSeenAt)),
      team_notif_total: model.notifications.filter((n) => !n.is_read).length }]],
    ['POST', /^\/api\/me\/team-tab-seen$/, () => {
      state.teamTabSeenAt = now();
      pushEvent('me.team_tab_seen', { seen_at: state.teamTabSeenAt });
      return ok;
    }],
    ['POST', /^\/api\/me\/logout-ws$/, () => {
      for (const ws of state.sockets) ws.close(1000, 'logout');
      return ok;
    }],
    ['POST', /^\/api\/todos\/(\d+)\/assign$/, (m, body) => {
      const found = taskOf(m[1]);
      const t = found ? found.task : state.todos.find((x) => String(x.id) === m[1]);
      if (!t) return [404, { detail: 'Not Found' }];
      Object.assign(t, { assignee_id: body.assignee_id, team_id: body.team_id, assignment_state: 'pending' });
      return [200, t];
    }],
    ['POST', /^\/api\/todos\/(\d+)\/(withdraw|re-dispatch|assign-batch)$/, (m) => [404, { detail: '任务不存在' }]],
    ['GET', /^\/api\/todos\/(\d+)\/comments$/, (m) => [200, { items: state.taskComments[m[1]] || [] }]],
    ['POST', /^\/api\/todos\/(\d+)\/comments$/, (m, body) => {
      const content = String(body.content || '').trim();
      if (!content) return [422, { detail: '评论不能为空' }];
      const list = state.taskComments[m[1]] = state.taskComments[m[1]] || [];
      const c = { id: list.length + 1, content, mentions: Array.isArray(body.mentions) ? body.mentions : [], user_id: me().user_id,
        author_name: me().nickname, created_at: now() };
      list.push(c);
      return [200, c];
    }],
    ['GET', /^\/api\/semesters$/, () => [200, { items: state.semesters }]],
    ['POST', /^\/api\/semesters$/, (m, body) => {
      const s = Object.assign({}, body, { id: state.semesters.length + 1 });
      state.semesters.push(s);
      return [200, s];
    }],
    ['DELETE', /^\/api\/semesters\/(\d+)$/, (m) => {
      state.semesters = state.semesters.filter((s) => String(s.id) !== m[1]);
      return ok;
    }],
    ['POST', /^\/api\/courses\/parse-text$/, () => [200, { courses: [] }]],
    ['POST', /^\/api\/courses\/parse-image$/, () => [200, { courses: [] }]],
    ['POST', /^\/api\/courses\/batch$/, (m, body) => {
      const list = (Array.isArray(body.courses) ? body.courses : []).map((c, i) => Object.assign({}, c, {
        id: state.courses.length + i + 1, semester_id: body.semester_id }));
      state.courses.push(...list);
      return [200, { created: list.length }];
    }],
    ['GET', /^\/api\/courses$/, (m, body, url) => [200, { items: state.courses.filter((c) => String(c.semester_id) === url.searchParams.get('semester_id')) }]],
    ['POST', /^\/api\/ai\/chat$/, (m, body) => [200, { reply: '收到: ' + String(body.message || '') }]],
    ['GET', /^\/api\/chat\/history$/, () => [200, { items: [] }]],
    ['GET', /^\/api\/me\/stats$/, () => [200, { todos_total: state.todos.length,
      todos_completed: state.todos.filter((t) => t.status === 'completed').length, habits_total: state.habits.length,
      notes_total: state.notes.size }]],
    ['GET', /^\/api\/app\/latest$/, () => [200, { has_update: false }]],
    ['GET', /^\/api\/notes\/([^/]+)\/reminders$/, (m) => [200, state.noteReminders.filter((r) => r.note.id === decodeURIComponent(m[1]))]],
    ['DELETE', /^\/api\/notes\/comments\/([^/]+)$/, (m) => {
      for (const [noteId, list] of state.noteComments) {
        const left = list.filter((c) => c.id !== decodeURIComponent(m[1]));
        state.noteComments.set(noteId, left);
        const n = state.notes.get(noteId);
        if (n) n.comment_count = left.length;
      }
      return ok;
    }],
    ['DELETE', /^\/api\/todos\/(\d+)$/, () => [404, { detail: 'Not Found' }]],
  ];

  return (req, body, url, authorised) => {
    for (const [method, re, handle] of ROUTES) {
      const m = req.method === method && re.exec(url.pathname);
      if (!m) continue;
      if (!authorised && !/^\/api\/auth\/(send-code|wechat-login)/.test(url.pathname)) return [401, { detail: 'expired' }];
      return handle(m, body || {}, url);
    }
    return null;
  };
}

module.exports = { createMissingRoutes };
