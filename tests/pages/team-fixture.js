'use strict';
// The team panel page in jsdom: a fake host, a small team service behind
// fetch, the virtual clock of the helpers.
const { openPage, createHost, createBus, flush } = require('./helpers');
const { fakeService } = require('./day-fixture');

const NOW = Date.parse('2026-03-10T08:00:00Z');
const iso = (offsetHours) => new Date(NOW + offsetHours * 3600 * 1000).toISOString();

function teamRoutes(model) {
  const m = Object.assign({
    teams: [{ id: 'A', name: 'Alpha', role: 'owner', member_count: 3, code: '12345678' },
      { id: 'B', name: 'Beta', role: 'member', member_count: 2, code: '87654321' }],
    members: { A: [{ user_id: 1, nickname: 'Alice', role: 'owner' }, { user_id: 2, nickname: 'Bob', role: 'member' },
      { user_id: 3, nickname: '', username: '13800001234', role: 'member' }], B: [{ user_id: 9, nickname: 'Zed', role: 'owner' }] },
    tasks: { A: [], B: [] },
    unread: { A: [], B: [] },
    invitations: [], requests: [], notifications: [], unreadCount: 0,
  }, model);
  const team = (u) => decodeURIComponent(u.pathname.split('/')[3]);
  return {
    model: m,
    routes: {
      'GET /api/auth/me': () => [200, { user_id: 1, username: 'alice' }],
      'GET /api/teams': () => [200, m.teams],
      'GET /api/teams/invitations': () => [200, { items: m.invitations }],
      'GET /api/teams/join-requests/received': () => [200, { items: m.requests }],
      'GET /api/teams/notifications': () => [200, { items: m.notifications, unread_count: m.unreadCount }],
      'GET /api/me/unread-tasks': () => [200, { by_team: [], task_ids: [] }],
    },
    dynamic(svc) {
      const base = svc.fetch;
      svc.fetch = async (url, opts = {}) => {
        const u = new URL(url);
        const parts = u.pathname.split('/');
        if (parts[2] === 'teams' && parts.length >= 5 && !['invitations', 'join-requests', 'notifications', 'lookup'].includes(parts[3])) {
          const t = team(u);
          const tail = parts.slice(4).join('/');
          svc.requests.push({ method: (opts.method || 'GET').toUpperCase(), path: u.pathname + u.search, body: null });
          const answer = (status, body) => ({ status, ok: status < 300, headers: { get: () => null }, json: async () => body });
          if (m.hold && m.hold[tail]) await m.hold[tail];
          if (tail === 'members') return answer(200, { items: m.members[t] || [] });
          if (tail === 'tasks') {
            const off = Number(u.searchParams.get('offset')) || 0;
            const all = m.tasks[t] || [];
            return answer(200, { items: all.slice(off, off + 50), total: all.length, has_more: all.length > off + 50,
              archived_count: m.archivedCount || 0, role: (m.teams.find((x) => x.id === t) || {}).role, user_display_map: {},
              server_time: new Date(NOW).toISOString() });
          }
          if (tail === 'tasks/unread') return answer(200, { items: m.unread[t] || [] });
          if (tail === 'invites') return answer(200, { items: [] });
          return answer(200, {});
        }
        return base(url, opts);
      };
    },
  };
}

const BACKGROUND = new Set(['set_tray_menu_labels', 'set_native_screenshot_labels', 'save_credentials', 'note_current_theme',
  'get_credentials']);

function teamPage({ model, results = {}, storage = {}, query = '', hostOpts = {} } = {}) {
  const bus = createBus();
  const host = createHost(bus, Object.assign({
    results: Object.assign({ get_credentials: ['tok-1', 'http://127.0.0.1:9'] }, results),
  }, hostOpts));
  const svcModel = teamRoutes(model);
  const svc = fakeService(svcModel.routes);
  svcModel.dynamic(svc);
  const page = openPage('team-standalone-v2.html', {
    url: `http://localhost/team-standalone-v2.html${query}`,
    host,
    storage: Object.assign({ lang: 'zh-CN' }, storage),
    before(win) {
      win.fetch = svc.fetch;
      win.console.warn = () => {};
      win.console.log = () => {};
      win.Date.now = () => NOW;
    },
  });
  const toasts = [];
  page.win.ZToast = { show: (msg, kind) => toasts.push([kind, msg]) };
  const calls = (names) => host.calls.filter((c) => !BACKGROUND.has(c.cmd) && (!names || names.includes(c.cmd)));
  return Object.assign(page, { host, bus, svc, model: svcModel.model, toasts, calls, P: page.win.TeamPanelV2 });
}

async function startedTeamPage(opts) {
  const page = teamPage(opts);
  await flush(30);
  return page;
}

async function advance(page, ms, step = 50) {
  for (let t = 0; t < ms; t += step) {
    page.clock.tick(Math.min(step, ms - t));
    await flush(6);
  }
}

const rows = (page) => [...page.doc.querySelectorAll('#tp-list .tp-row')].map((r) => r.dataset.taskId);

module.exports = { teamPage, startedTeamPage, advance, rows, NOW, iso, flush };
