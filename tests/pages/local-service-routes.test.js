'use strict';
// Every route the pages call has an answer in the local service: each
// endpoint wrapper of the pages' API module, and each call a page makes
// through API.request itself, goes to a running seeded service, which keeps
// the requests no route of its answered.
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');
const { test, before, after } = require('node:test');
const { makeWindow } = require('./helpers');
const { startFakeService } = require('../../dev/local-service/server.js');

const SRC = path.resolve(__dirname, '..', '..', 'src', 'js');
let service;
let win;

before(async () => {
  service = await startFakeService({ seed: true });
  ({ win } = makeWindow({ url: 'http://localhost/login.html', service: service.url, storage: { lang: 'zh-CN' },
    scripts: ['js/i18n/common.js', 'js/i18n.js', 'js/api.js', 'js/api-endpoints.js'] }));
  win.console.warn = () => {};
  win.console.error = () => {};
  // The page's requests go out for real; the time limit's signal is the page's own.
  win.fetch = (url, opts = {}) => fetch(url, Object.assign({}, opts, { signal: undefined }));
  win.API.setBaseURL(service.url);
  const user = service.state.users[0];
  await win.API.login(user.username, user.password);
  assert.ok(win.API.token);
});
after(async () => { if (service) await service.close(); });

// Arguments of the seeded account where a wrapper needs a record that exists.
const SEEDED = {
  todo: 101, team: 201, member: 2, task: 301, note: 'n1', attachment: 'att-901', habit: 501, date: '2026-12-18', bookmark: 1,
  group: 1,
};
const ARGS = {
  getTodosByDate: [SEEDED.date], getTodosInRange: [SEEDED.date, SEEDED.date], getTodosExpanded: [SEEDED.date, SEEDED.date],
  updateTodo: [SEEDED.todo, { title: 'x' }], deleteTodo: [111], toggleComplete: [SEEDED.todo], createTodo: [{ title: 'x' }],
  getHabitLogs: [SEEDED.habit, SEEDED.date, SEEDED.date], getAllHabitLogs: [SEEDED.date, SEEDED.date], checkinHabit: [502, {}],
  updateBookmark: [SEEDED.bookmark, { title: 'x' }], deleteBookmark: [2], clickBookmark: [SEEDED.bookmark],
  updateBookmarkGroup: [SEEDED.group, { name: 'x' }], createBookmark: [{ url: 'https://example.net/' }],
  createBookmarkGroup: [{ name: 'g' }], listDayMarks: [SEEDED.date, SEEDED.date], upsertDayMark: [SEEDED.date, 'red', ''],
  deleteDayMark: [SEEDED.date], getLegalDoc: ['user_agreement', 'zh-CN'],
  createNote: [{ title: 'x' }], updateNote: [SEEDED.note, { title: 'x' }], duplicateNote: [SEEDED.note],
  noteAttachmentUrl: [SEEDED.attachment], deleteNoteAttachment: [SEEDED.note, SEEDED.attachment],
  clearChatHistory: ['chat-1'], disbandTeam: [999], deleteNote: ['n2'], getChatHistory: ['chat-1', 20], updateMyPreferences: [{ theme: 'dark' }],
  login: null, register: null, resetPasswordPhone: null, registerPhone: null, loginPhoneCode: null, wechatLoginComplete: null,
};
// Wrappers that end or replace the session go last, in this order.
const LAST = ['changePassword', 'logoutWs', 'deactivateMyAccount', 'disbandTeam', 'deleteNote'];

function argsFor(name) {
  if (ARGS[name]) return ARGS[name];
  // Path parameters by what they name; the rest of the values are plain.
  const lower = name.toLowerCase();
  const id = /note/.test(lower) ? SEEDED.note : /team|invite|join|member|transfer/.test(lower) ? SEEDED.team
    : /task|assign|urge|dispatch|comment/.test(lower) ? SEEDED.task : SEEDED.todo;
  return [id, id === SEEDED.team ? SEEDED.member : 'x', 'x', 'x'];
}

async function callQuietly(fn, args) {
  try { await fn(...args); } catch (_) { /* an error answer is still an answer */ }
}

test('every endpoint wrapper of the pages has an answer in the local service', async () => {
  const API = win.API;
  const names = Object.keys(API).filter((k) => typeof API[k] === 'function' && !k.startsWith('_')
    && !/^(init|request|getHeaders|setToken|setBaseURL|clearToken|userScopedStorageKey|migrateUserScopedStorage|setUserInfo|setUserInfoAsync|getUserInfo|deviceHeartbeat|normalizeLocalhost|qrLoginStoreResult)$/.test(k));
  assert.ok(names.length > 100, `wrappers found: ${names.length}`);
  const ordered = names.filter((n) => !LAST.includes(n)).concat(LAST.filter((n) => names.includes(n)));
  const missing = [];
  for (const name of ordered) {
    if (ARGS[name] === null) continue;
    const before = service.state.unrouted.length;
    // A wrapper that logged out (an expected 401 of a closed account) signs in again first.
    if (!API.token) await API.login('alice', service.state.users[0].password);
    await callQuietly(API[name].bind(API), argsFor(name));
    for (const r of service.state.unrouted.slice(before)) missing.push(`${name}: ${r}`);
  }
  assert.deepEqual(missing, [], 'routes the pages call that the local service does not answer');
});

// The calls a page makes through API.request itself: method and path as written.
function directCalls() {
  const out = new Map();
  const walk = (dir) => {
    for (const e of fs.readdirSync(dir, { withFileTypes: true })) {
      const p = path.join(dir, e.name);
      if (e.isDirectory()) { if (e.name !== 'i18n') walk(p); continue; }
      if (!e.name.endsWith('.js') || /^api(-endpoints)?\.js$/.test(e.name)) continue;
      const text = fs.readFileSync(p, 'utf8');
      for (const m of text.matchAll(/request\(\s*'(GET|POST|PUT|PATCH|DELETE)'\s*,\s*(['`])(\/api\/[^'`]*)\2/g)) {
        // A path built by joining ends in '/': an id follows it.
        const route = m[3].replace(/\$\{[^}]+\}/g, 'SEED').replace(/\?.*$/, '').replace(/\/$/, '/SEED')
          .replace(/\/share-members\/SEED\/SEED$/, '/share-members/SEED/accept');
        out.set(`${m[1]} ${route}`, path.relative(SRC, p));
      }
    }
  };
  walk(SRC);
  return out;
}

test('every call a page makes through API.request itself has an answer in the local service', async () => {
  const calls = directCalls();
  assert.ok(calls.size > 20, `calls found: ${calls.size}`);
  const missing = [];
  for (const [call, file] of calls) {
    const [method, route] = call.split(' ');
    // A path parameter stands for a seeded record of the kind the path names.
    const filled = route.replace(/\/(notes|anniversaries|todos|teams|habits|quadrant|devices)\/SEED/g, (all, kind) => `/${kind}/${
      { notes: SEEDED.note, anniversaries: 51, todos: 110, teams: SEEDED.team, habits: SEEDED.habit, quadrant: SEEDED.todo, devices: 2 }[kind]}`)
      .replace(/SEED/g, '1');
    const before = service.state.unrouted.length;
    if (!win.API.token) await win.API.login('alice', service.state.users[0].password);
    await callQuietly((m, r) => win.API.request(m, r, method === 'GET' || method === 'DELETE' ? undefined : {}), [method, filled]);
    for (const r of service.state.unrouted.slice(before)) missing.push(`${file}: ${r}`);
  }
  assert.deepEqual(missing, [], 'routes the pages call that the local service does not answer');
});
