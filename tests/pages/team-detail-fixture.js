'use strict';
// The team task detail page in jsdom: a fake host, a small team service
// behind fetch (answers can be held), toasts recorded.
const { openPage, createHost, createBus, flush } = require('./helpers');

const NOW = Date.parse('2026-03-10T08:00:00Z');
const iso = (minutes) => new Date(NOW + minutes * 60000).toISOString();

const MEMBERS = [{ user_id: 1, nickname: 'Alice' }, { user_id: 2, nickname: 'Bob' }, { user_id: 3, nickname: 'Carol' },
  { user_id: 4, nickname: '', username: '13800001234', email_masked: 'd***@x.test' }];

function ownerTask(over = {}) {
  return Object.assign({ id: 't1', team_id: 'A', title: '写周报', description: '周五前交', status: 'pending', created_by_id: 1,
    created_at: iso(-120), start_time: iso(24 * 60), assignment_state: 'accepted',
    assignments: [{ id: 't1-a', assignee_id: 2, assignment_state: 'accepted', status: 'pending', dispatched_at: iso(-120) },
      { id: 't1-b', assignee_id: 3, assignment_state: 'pending', status: 'pending', dispatched_at: iso(-120) }] }, over);
}

function detailPage({ tasks, archived = [], team = { id: 'A', name: 'Alpha' }, role = 'owner', query = '?theme=dark&team=A&task=t1',
  routes = {}, results = {}, me = 1 } = {}) {
  const bus = createBus();
  const host = createHost(bus, { results: Object.assign({ get_credentials: ['tok-1', 'http://svc.test'] }, results) });
  const model = { tasks: tasks || { A: [ownerTask()] }, archived, team, role, holds: [], requests: [], members: MEMBERS };
  const answer = (status, body) => ({ ok: status < 300, status, headers: { get: () => null }, json: async () => body });
  const page = openPage('team-task-detail.html', {
    url: `http://localhost/team-task-detail.html${query}`,
    host,
    storage: { lang: 'zh-CN', user_info: JSON.stringify({ user_id: me }) },
    before(win) {
      win.console.warn = () => {};
      win.Date.now = () => NOW;
      win.fetch = async (url, opts = {}) => {
        const u = new URL(url);
        const method = (opts.method || 'GET').toUpperCase();
        const body = opts.body ? JSON.parse(opts.body) : null;
        const key = `${method} ${u.pathname}`;
        model.requests.push({ key, search: u.search, body });
        const hold = model.holds.find((h) => h.key === key && !h.used);
        if (hold) { hold.used = true; await hold.promise; }
        const route = routes[key];
        if (route) { const [s, b] = await route(body, u); return answer(s, b); }
        const m = /^\/api\/teams\/([^/]+)(\/members|\/tasks)?$/.exec(u.pathname);
        if (m && method === 'GET') {
          const id = decodeURIComponent(m[1]);
          if (!m[2]) return answer(200, typeof model.team === 'function' ? model.team(id) : Object.assign({}, model.team, { id: model.team.id === 'A' ? id : model.team.id }));
          if (m[2] === '/members') return answer(200, { items: model.members });
          const list = u.searchParams.get('include_archived') === 'true' ? model.archived : (model.tasks[id] || []);
          return answer(200, { items: list, role: model.role, user_display_map: { 7: '老周' }, server_time: new Date(NOW).toISOString() });
        }
        if (key === 'GET /api/notes') return answer(200, { items: [{ id: 'n1', title: '周报草稿', plain_preview: 'draft' }] });
        if (key === 'POST /api/chat/send') return answer(200, (model.chat && model.chat(body)) || { action_type: 'CHAT', message: '好的' });
        return answer(200, { ok: true });
      };
    },
  });
  const toasts = [];
  const rec = (kind) => (msg) => toasts.push([kind, String(msg)]);
  page.win.ZToast = { show: rec('show'), success: rec('success'), error: rec('error'), warn: rec('warn'), info: rec('info') };
  const hold = (key) => {
    let release;
    const promise = new Promise((r) => { release = r; });
    model.holds.push({ key, promise });
    return release;
  };
  const sent = (key) => model.requests.filter((r) => r.key === key);
  const $ = (id) => page.doc.getElementById(id);
  const panelText = () => { const p = page.doc.querySelector('.td-panel-title'); return p ? p.textContent : ''; };
  return Object.assign(page, { host, bus, model, toasts, hold, sent, $, panelText, D: page.win.TeamTaskDetail });
}

async function startedDetail(opts) {
  const page = detailPage(opts);
  await flush(30);
  return page;
}

async function advance(page, ms, step = 50) {
  for (let t = 0; t < ms; t += step) {
    page.clock.tick(Math.min(step, ms - t));
    await flush(8);
  }
}

module.exports = { detailPage, startedDetail, advance, ownerTask, iso, NOW, MEMBERS, flush };
