'use strict';
const { createTeamTaskWrites } = require('./team-task-writes.js');
// The team panel's service calls over a small in-memory team model.
// `state.teamModel` holds teams (with their members, tasks and unread items),
// keyed by team id; tests fill it and push socket events with `push`. While
// the model holds no team, the day data's team list answers instead.
function createTeamService(state) {
  state.teamModel = { teams: new Map(), invitations: [], joinRequests: [], notifications: [] };
  const model = state.teamModel;
  // A path carries the id as text; the service's team ids are numbers.
  const teamOf = (id) => [...model.teams.values()].find((t) => String(t.id) === decodeURIComponent(id));
  const userOf = (req) => {
    const h = req.headers.authorization || '';
    return state.tokens.get(h.startsWith('Bearer ') ? h.slice(7) : '');
  };
  const roleOf = (team, user) => {
    const m = user && team.members.find((x) => x.user_id === user.user_id);
    return m ? m.role : null;
  };
  const teamRecord = (team, user) => ({ id: team.id, name: team.name, role: roleOf(team, user), member_count: team.members.length,
    code: team.code });

  const ROUTES = [
    ['GET', /^\/api\/teams$/, (m, body, url, user) => (model.teams.size
      ? [200, [...model.teams.values()].filter((t) => roleOf(t, user)).map((t) => teamRecord(t, user))] : null)],
    ['POST', /^\/api\/teams$/, (m, body, url, user) => {
      const id = 100 + model.teams.size + 1;
      model.teams.set(id, { id, name: String(body.name || ''), code: String(10000000 + model.teams.size), tasks: [], unread: [],
        members: [{ user_id: user.user_id, nickname: user.nickname, username: user.username, role: 'owner' }] });
      return [201, teamRecord(model.teams.get(id), user)];
    }],
    ['GET', /^\/api\/teams\/invitations$/, () => [200, { items: model.invitations }]],
    ['GET', /^\/api\/teams\/join-requests\/received$/, () => [200, { items: model.joinRequests }]],
    ['GET', /^\/api\/teams\/notifications$/, () => [200, { items: model.notifications,
      unread_count: model.notifications.filter((n) => !n.is_read).length }]],
    ['GET', /^\/api\/teams\/([^/]+)$/, (m, body, url, user) => {
      const team = teamOf(m[1]);
      return team ? [200, teamRecord(team, user)] : null;
    }],
    ['GET', /^\/api\/teams\/([^/]+)\/members$/, (m) => {
      const team = teamOf(m[1]);
      return team ? [200, { items: team.members }] : null;
    }],
    ['GET', /^\/api\/teams\/([^/]+)\/tasks$/, (m, body, url, user) => {
      const team = teamOf(m[1]);
      if (!team) return [404, { detail: '团队不存在' }];
      const archived = url.searchParams.get('include_archived') === 'true';
      const offset = Number(url.searchParams.get('offset')) || 0;
      const limit = Number(url.searchParams.get('limit')) || 50;
      const all = team.tasks.filter((t) => !!t.archived_at === archived);
      return [200, { items: all.slice(offset, offset + limit), total: all.length, has_more: all.length > offset + limit,
        archived_count: team.tasks.filter((t) => t.archived_at).length, role: roleOf(team, user), user_display_map: {},
        server_time: new Date().toISOString() }];
    }],
    ['GET', /^\/api\/teams\/([^/]+)\/tasks\/unread$/, (m) => {
      const team = teamOf(m[1]);
      return [200, { items: team ? team.unread : [] }];
    }],
    ['GET', /^\/api\/teams\/([^/]+)\/invites$/, () => [200, { items: [] }]],
    ['POST', /^\/api\/teams\/([^/]+)\/ack-all$/, (m) => {
      const team = teamOf(m[1]);
      if (team) team.unread = [];
      return [200, { ok: true }];
    }],
    ['POST', /^\/api\/todos\/([^/]+)\/(archive|unarchive)$/, (m) => {
      const id = decodeURIComponent(m[1]);
      for (const team of model.teams.values()) {
        const task = team.tasks.find((t) => String(t.id) === id);
        if (task) task.archived_at = m[2] === 'archive' ? new Date().toISOString() : null;
      }
      return [200, { ok: true }];
    }],
    ['GET', /^\/api\/me\/unread-tasks$/, () => [200, { by_team: [], task_ids: [] }]],
  ];

  const writes = createTeamTaskWrites(model, userOf);
  return (req, body, url) => {
    const written = writes(req, body, url);
    if (written) return written;
    for (const [method, re, handle] of ROUTES) {
      const m = req.method === method && re.exec(url.pathname);
      const answer = m && handle(m, body, url, userOf(req));
      if (answer) return answer;
    }
    return null;
  };
}

module.exports = { createTeamService };
