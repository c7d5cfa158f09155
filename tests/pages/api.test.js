'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const { makeWindow, createHost, flush, TEXTS } = require('./helpers');

// A scripted service: each answer is a function of the request, taken in order
// per path (the last one repeats), recorded with what the page sent.
function fakeFetch(win, routes) {
  const seen = [];
  const used = {};
  win.fetch = async (url, opts = {}) => {
    const path = url.replace(/^[a-z]+:\/\/[^/]+/, '');
    const key = path.split('?')[0];
    seen.push({ url, path, method: opts.method, headers: opts.headers, body: opts.body === undefined ? undefined : JSON.parse(opts.body) });
    const list = routes[key] || routes['*'];
    if (!list) throw new TypeError('Failed to fetch');
    const i = used[key] = (used[key] || 0) + 1;
    const answer = typeof list === 'function' ? list : list[Math.min(i, list.length) - 1];
    const r = await answer({ path, opts });
    if (r instanceof Error) throw r;
    return {
      status: r.status || 200,
      ok: (r.status || 200) >= 200 && (r.status || 200) < 300,
      headers: { get: (h) => (r.headers || {})[h.toLowerCase()] || null },
      json: async () => { if (r.body === undefined) throw new SyntaxError('no json'); return r.body; },
    };
  };
  return seen;
}

function apiWindow({ storage = {}, host, url = 'http://127.0.0.1/login.html', service } = {}) {
  const w = makeWindow({ url, service, storage: Object.assign({ lang: 'zh-CN' }, storage), host, scripts: ['js/i18n/common.js', 'js/i18n.js', 'js/api.js', 'js/api-endpoints.js'] });
  w.win.console.warn = () => {};
  return w;
}

const plain = (o) => JSON.parse(JSON.stringify(o));
const ok = (body) => () => ({ status: 200, body });
const status = (code, body) => () => ({ status: code, body });

test('401 renews once and repeats once; a second 401 logs out instead of looping', async () => {
  const host = createHost(null);
  const { win } = apiWindow({ storage: { token: 'old' }, host });
  const seen = fakeFetch(win, {
    '/api/todos': [status(401, { detail: 'expired' }), ok({ items: [1] })],
    '/api/auth/refresh': [ok({ token: 'new' })],
    '/api/me/devices/heartbeat': [ok({})],
  });
  assert.deepEqual(plain(await win.API.request('GET', '/api/todos')), { items: [1] });
  const todo = seen.filter((s) => s.path === '/api/todos');
  assert.equal(todo.length, 2);
  assert.equal(todo[1].headers.Authorization, 'Bearer new');
  assert.equal(seen.filter((s) => s.path === '/api/auth/refresh').length, 1);
  assert.equal(win.localStorage.getItem('token'), 'new');
  assert.deepEqual(plain(host.calls.find((c) => c.cmd === 'save_credentials').args), { token: 'new', serverUrl: 'http://127.0.0.1:8000' });

  // Now every answer is 401: one refresh, one repeat, then logout.
  const seen2 = fakeFetch(win, {
    '/api/todos': [status(401, {})],
    '/api/auth/refresh': [ok({ token: 'newer' })],
    '/api/me/devices/heartbeat': [ok({})],
  });
  await assert.rejects(win.API.request('GET', '/api/todos'), { message: '登录已失效,请重新登录' });
  assert.equal(seen2.filter((s) => s.path === '/api/todos').length, 2);
  assert.equal(seen2.filter((s) => s.path === '/api/auth/refresh').length, 1);
  assert.equal(host.calls.filter((c) => c.cmd === 'on_logout').length, 1);
  assert.equal(win.API.token, null);
});

test('401 on change-password logs out without a refresh; a failed refresh logs out', async () => {
  const host = createHost(null);
  const { win, clock } = apiWindow({ storage: { token: 't' }, host });
  const seen = fakeFetch(win, {
    '/api/auth/change-password': [status(401, { detail: 'wrong session' })],
    '/api/auth/refresh': [status(401, {})],
    '/api/notes': [status(401, {})],
  });
  await assert.rejects(win.API.changePassword('x'), { message: 'wrong session' });
  assert.equal(seen.filter((s) => s.path === '/api/auth/refresh').length, 0);
  clock.tick(5000);
  win.API.token = 't';
  await assert.rejects(win.API.request('GET', '/api/notes'), { message: '登录已失效,请重新登录' });
  assert.equal(seen.filter((s) => s.path === '/api/auth/refresh').length, 1);
  assert.equal(host.calls.filter((c) => c.cmd === 'on_logout').length, 2);
});

test('DEVICE_REVOKED forces one logout within 5 s, and the latch opens again after', async () => {
  const host = createHost(null);
  const { win, clock } = apiWindow({ storage: { token: 't', user_info: JSON.stringify({ user_id: 'u/1' }), note_desktop_icons_v1: '[1]' }, host });
  fakeFetch(win, { '*': [status(403, { detail: 'DEVICE_REVOKED' })] });
  const results = await Promise.allSettled([win.API.request('GET', '/api/a'), win.API.request('POST', '/api/b', {})]);
  for (const r of results) assert.equal(r.reason.message, '本设备已被远程下线,请重新登录');
  assert.equal(host.calls.filter((c) => c.cmd === 'on_logout').length, 1);
  assert.equal(win.localStorage.getItem('token'), null);
  assert.equal(win.localStorage.getItem('user_info'), null);
  assert.equal(win.localStorage.getItem('note_desktop_icons_v1'), null);
  assert.equal(win.localStorage.getItem('note_desktop_icons_v1:u%2F1'), '[1]', 'the cards moved to the user');

  clock.tick(4999);
  await win.API.request('GET', '/api/c').catch(() => {});
  assert.equal(host.calls.filter((c) => c.cmd === 'on_logout').length, 1);
  clock.tick(1);
  await win.API.request('GET', '/api/c').catch(() => {});
  assert.equal(host.calls.filter((c) => c.cmd === 'on_logout').length, 2);
});

test('login failures are masked; field errors elsewhere are translated', async () => {
  const { win } = apiWindow();
  fakeFetch(win, {
    '/api/auth/login': [status(422, { detail: [{ loc: ['body', 'password'], type: 'string_too_short', ctx: { min_length: 6 } }] }),
      status(403, {}), status(403, { detail: '已停用' }), status(500, { detail: 'boom' })],
    '/api/todos': [status(422, { detail: [{ loc: ['body', 'password'], type: 'string_too_short', ctx: { min_length: 6 } }] }),
      status(500, {}), status(400, { detail: { msg: 'plain' } }), () => ({ status: 502 })],
  });
  await assert.rejects(win.API.login('a', 'b'), { message: '账号或密码错误' });
  await assert.rejects(win.API.login('a', 'b'), { message: '该账号已被停用,如有疑问请联系客服' });
  await assert.rejects(win.API.login('a', 'b'), { message: '已停用' });
  await assert.rejects(win.API.login('a', 'b'), { message: 'boom' });
  await assert.rejects(win.API.request('GET', '/api/todos'), { message: 'password 至少 6 个字符' });
  await assert.rejects(win.API.request('GET', '/api/todos'), { message: '请求失败' });
  await assert.rejects(win.API.request('GET', '/api/todos'), { message: 'plain' });
  await assert.rejects(win.API.request('GET', '/api/todos'), { message: '请求失败' }, 'a body that is not JSON');

  const table = [
    [{ loc: ['q'], type: 'string_too_long', ctx: { limit_value: 9 } }, 'q 最多 9 个字符'],
    [{ loc: ['body', 'email'], type: 'value_error.email' }, 'email 格式不正确'],
    [{ loc: ['body', 'n'], type: 'missing' }, '请填写 n'],
    [{ loc: ['n'], type: 'int_parsing' }, 'n 必须是数字'],
    [{ loc: [], type: 'json_invalid' }, '请求数据格式错误'],
    [{ loc: ['x'], type: 'odd', msg: 'raw' }, ''],
  ];
  for (const [item, expected] of table) assert.equal(win.translatePydanticError(item), expected, JSON.stringify(item));
  assert.equal(win.formatErrorDetail([{ loc: ['x'], type: 'odd', msg: 'raw' }]), 'raw');
});

test('with the service texts loaded, field errors and network failures read in the page language', async () => {
  const { win } = makeWindow({ storage: { lang: 'en-US' }, scripts: [...TEXTS, 'js/api.js', 'js/api-endpoints.js'] });
  const item = { loc: ['body', 'password'], type: 'string_too_short', ctx: { min_length: 6 } };
  assert.equal(win.translatePydanticError(item), 'Password needs at least 6 characters');
  win.I18n.sync('zh-CN');
  assert.equal(win.translatePydanticError(item), '密码 至少 6 个字符');
  win.fetch = async () => { throw new TypeError('offline'); };
  win.I18n.sync('en-US');
  await assert.rejects(win.API.request('GET', '/api/todos'), { message: 'Network error. Check your connection and try again.' });
});

test('a failed fetch to the local service starts one recovery for ten requests and repeats each once', async () => {
  let ensured = 0;
  let release;
  const gate = new Promise((r) => { release = r; });
  const host = createHost(null, { results: { ensure_local_server: () => { ensured++; return gate.then(() => true); } } });
  const { win } = apiWindow({ host });
  let up = false;
  const seen = fakeFetch(win, { '*': () => (up ? { status: 200, body: { ok: 1 } } : new TypeError('Failed to fetch')) });
  const pending = Array.from({ length: 10 }, (_, i) => win.API.request('GET', '/api/x' + i));
  await flush();
  assert.equal(ensured, 1);
  up = true;
  release();
  const answers = await Promise.all(pending);
  assert.equal(answers.length, 10);
  assert.equal(seen.length, 20);
  assert.deepEqual(plain(host.calls.find((c) => c.cmd === 'ensure_local_server').args), { serverUrl: 'http://127.0.0.1:8000' });

  // A failing recovery gives the local-service text; a remote address never recovers.
  const host2 = createHost(null, { results: { ensure_local_server: () => Promise.reject('未找到本地 server/start.bat') } });
  const w2 = apiWindow({ host: host2 }).win;
  fakeFetch(w2, {});
  await assert.rejects(w2.API.request('GET', '/api/x'), { message: '本地服务未启动或启动失败,请稍后重试' });
  w2.API.baseURL = 'https://svc.example';
  await assert.rejects(w2.API.request('GET', '/api/x'), { message: '网络连接失败,请检查网络后重试' });
  assert.equal(host2.calls.filter((c) => c.cmd === 'ensure_local_server').length, 1);
});

test('base address: development origin, installed origin and leftovers', () => {
  const dev = apiWindow({ url: 'http://localhost:5173/x.html', storage: { server_url: 'http://localhost:8000' } }).win;
  assert.equal(dev.API.baseURL, 'http://127.0.0.1:8000');
  const installed = apiWindow({ url: 'https://norlet.test/x.html', storage: { server_url: 'http://LOCALHOST:8000/' } }).win;
  assert.equal(installed.API.baseURL, 'https://api.norlet.app');
  assert.equal(installed.localStorage.getItem('server_url'), 'https://api.norlet.app');
  const lan = apiWindow({ url: 'https://norlet.test/x.html', storage: { server_url: 'http://192.168.1.9:8000' } }).win;
  assert.equal(lan.API.baseURL, 'http://192.168.1.9:8000');
  assert.equal(dev.normalizeLocalhost('HTTPS://LocalHost/a'), 'HTTPS://127.0.0.1/a');
  assert.equal(dev.isLocalServerUrl(' http://localhost:8000/api '), true);
  assert.equal(dev.isLocalServerUrl('http://127.0.0.1.evil:80'), false);
});

test('the installed program calls the address it is handed; a leftover local one gives way to it, 127.0.0.2 stays', () => {
  const handed = apiWindow({ url: 'https://norlet.test/x.html', service: 'https://svc.example.test' }).win;
  assert.equal(handed.API.baseURL, 'https://svc.example.test');
  const leftover = apiWindow({ url: 'https://norlet.test/x.html', service: 'https://svc.example.test',
    storage: { server_url: 'http://127.0.0.1:8000' } }).win;
  assert.equal(leftover.API.baseURL, 'https://svc.example.test');
  const local = apiWindow({ url: 'https://norlet.test/x.html', service: 'http://127.0.0.2:7870' }).win;
  assert.equal(local.API.baseURL, 'http://127.0.0.2:7870');
});

test('init mirrors a known token only; an empty page never wipes the session', async () => {
  const host = createHost(null);
  const { win } = apiWindow({ host });
  win.API.init();
  await flush();
  assert.equal(host.calls.filter((c) => c.cmd === 'save_credentials').length, 0);
  win.localStorage.setItem('token', 'tok');
  win.API.init();
  await flush();
  assert.deepEqual(plain(host.calls.find((c) => c.cmd === 'save_credentials').args), { token: 'tok', serverUrl: 'http://127.0.0.1:8000' });
});

test('adopting the program\'s session sends nothing back, whatever the page had stored', async () => {
  for (const storage of [{}, { token: 'stale', server_url: 'http://127.0.0.9:1' }]) {
    const host = createHost(null, { results: { get_credentials: ['live', 'http://localhost:8123'] } });
    const { win } = apiWindow({ host, storage });
    await win.API.adoptHostSession();
    await flush();
    assert.deepEqual([win.API.token, win.API.baseURL], ['live', 'http://127.0.0.1:8123']);
    assert.deepEqual([win.localStorage.getItem('token'), win.localStorage.getItem('server_url')], ['live', 'http://127.0.0.1:8123']);
    assert.equal(host.calls.filter((c) => c.cmd === 'save_credentials').length, 0);
  }
});

test('wrappers encode every path segment and send their bodies', async () => {
  const { win } = apiWindow({ storage: { token: 't' } });
  const seen = fakeFetch(win, { '*': [ok({})] });
  const evil = 'a/../b?c#d';
  const E = encodeURIComponent(evil);
  const table = [
    [() => win.API.getTeam(evil), 'GET', `/api/teams/${E}`],
    [() => win.API.removeTeamMember(evil, 7), 'DELETE', `/api/teams/${E}/members/7`],
    [() => win.API.deleteNoteAttachment(evil, evil), 'DELETE', `/api/notes/${E}/attachments/${E}`],
    [() => win.API.getTodosByDate(evil, { includeUndated: true }), 'GET', `/api/todos/date/${E}?include_undated=1`],
    [() => win.API.updateTodo(5, { title: 'x' }, {}), 'PUT', '/api/todos/5', { title: 'x' }],
    [() => win.API.deleteTodo(5, { scope: 'this', occurrence_date: '2026-01-02' }), 'DELETE', '/api/todos/5?scope=this&occurrence_date=2026-01-02'],
    [() => win.API.getTeamNotifications(), 'GET', '/api/teams/notifications?limit=50&offset=0&only_unread=0'],
    [() => win.API.getTeamNotifications(10, 5, true), 'GET', '/api/teams/notifications?limit=10&offset=5&only_unread=1'],
    [() => win.API.qrLoginPoll('s&1'), 'GET', '/api/auth/qr-login/poll?session_id=s%261'],
    [() => win.API.upsertDayMark(evil, '#fff'), 'PUT', `/api/day-marks/${E}`, { color: '#fff', label: null }],
    [() => win.API.completeAssignment(3, 'done', 9), 'POST', '/api/todos/3/complete-assignment',
      { result_note: 'done', linked_note_id: 9, linked_note_permission: 'view' }],
    [() => win.API.completeAssignment(3), 'POST', '/api/todos/3/complete-assignment',
      { result_note: null, linked_note_id: null, linked_note_permission: null }],
    [() => win.API.listTeamTasks(evil, { limit: 5, includeArchived: true }), 'GET', `/api/teams/${E}/tasks?limit=5&include_archived=true`],
    [() => win.API.createNoteShare(evil), 'POST', `/api/notes/${E}/share`, { scope: 'public_web', expires_days: 0 }],
    [() => win.API.getLegalDoc('user_agreement'), 'GET', '/api/legal/user_agreement?lang=zh-CN'],
    [() => win.API.sendSmsCode('13800000000', 'login'), 'POST', '/api/auth/send-sms-code',
      { phone: '13800000000', purpose: 'login', captcha_id: '', captcha_answer: '', device_id: win.API._ensureDeviceId() }],
    [() => win.API.postComment(1, 'hi'), 'POST', '/api/todos/1/comments', { content: 'hi', mentions: [] }],
    [() => win.API.checkinHabit(2), 'POST', '/api/habits/2/checkin', {}],
  ];
  for (const [call, method, path, body] of table) {
    seen.length = 0;
    await call();
    assert.equal(seen[0].method, method, path);
    assert.equal(seen[0].path, path);
    if (body !== undefined) assert.deepEqual(seen[0].body, body, path);
  }
  await assert.rejects(win.API.clearChatHistory(''), { message: 'clearChatHistory requires a sessionId' });
});

test('sign-in wrappers store the token and the record they name', async () => {
  const host = createHost(null);
  const { win } = apiWindow({ host });
  fakeFetch(win, {
    '/api/auth/login': [ok({ token: 'T', user_id: 1, username: 'Mix@Example.org', nickname: 'n', avatar_url: 'a.png' })],
    '/api/auth/me/nickname': [ok({ user_id: 1, username: 'u', nickname: 'nn', phone: '1', avatar_url: 'x' })],
    '/api/me/devices/heartbeat': [ok({})],
  });
  await win.API.login('Mix@Example.org', 'pw');
  assert.equal(win.API.token, 'T');
  assert.equal(win.API.getUserInfo().email, 'mix@example.org');
  assert.equal(win.API.getUserInfo().deactivated_at, null);
  await flush();
  assert.ok(host.calls.some((c) => c.cmd === 'save_user_info'));
  await win.API.changeMyNickname('nn');
  assert.deepEqual(plain(Object.keys(win.API.getUserInfo())), ['user_id', 'username', 'nickname', 'phone']);

  fakeFetch(win, { '/api/auth/login': [ok({ token: 'T2', user_id: 2 })], '/api/me/devices/heartbeat': [ok({})] });
  await win.API.login('plainname', 'pw');
  assert.equal(win.API.getUserInfo().email, null);
});

test('the device heartbeat runs at most every 3 hours unless forced', async () => {
  const { win } = apiWindow({ storage: { token: 't' } });
  const seen = fakeFetch(win, { '/api/me/devices/heartbeat': [ok({ ok: true })] });
  assert.deepEqual(plain(await win.API.deviceHeartbeat(false)), { ok: true });
  assert.equal(await win.API.deviceHeartbeat(false), null);
  assert.deepEqual(plain(await win.API.deviceHeartbeat(true)), { ok: true });
  assert.equal(seen.length, 2);
  assert.deepEqual(plain(Object.keys(seen[0].body)), ['device_id', 'device_name', 'platform']);
  win.API.token = null;
  assert.equal(await win.API.deviceHeartbeat(true), null);
});

// ---- WebSocket heartbeat ----------------------------------------------

class FakeSocket {
  constructor() { this.readyState = 0; this.sent = []; this.closed = null; this.listeners = {}; }
  addEventListener(type, fn) { (this.listeners[type] = this.listeners[type] || []).push(fn); }
  fire(type, e = {}) { for (const fn of this.listeners[type] || []) fn(e); }
  open() { this.readyState = 1; this.fire('open'); }
  send(text) { if (this.failSend) throw new Error('socket gone'); this.sent.push(text); }
  close(code, reason) { this.closed = { code, reason }; this.readyState = 3; this.fire('close', { code, reason }); }
}

test('heartbeat: a ping every 25 s, no pong in 8 s closes with 4000 and the page reconnects', () => {
  const { win, clock } = makeWindow({ scripts: ['js/ws-heartbeat.js'] });
  const logs = [];
  win.console.warn = (...a) => logs.push(a.join(' '));
  const sockets = [];
  // The page's own reconnect, as the widget pages do it.
  function connect() {
    const ws = new FakeSocket();
    sockets.push(ws);
    ws.addEventListener('close', () => { if (sockets.length < 3) win.setTimeout(connect, 1000); });
    win.attachHeartbeat(ws);
    ws.open();
  }
  connect();
  const first = sockets[0];
  clock.tick(24999);
  assert.equal(first.sent.length, 0);
  clock.tick(1);
  assert.deepEqual(first.sent, ['{"type":"ping"}']);
  clock.tick(7999);
  assert.equal(first.closed, null);
  clock.tick(1);
  assert.deepEqual(first.closed, { code: 4000, reason: 'pong timeout' });
  assert.match(logs[0], /^\[ws-hb\] pong timeout \(last pong \d+ms ago\), forcing reconnect$/);
  clock.tick(1000);
  assert.equal(sockets.length, 2, 'reconnected');

  // A pong in time keeps the socket; pings go on.
  const second = sockets[1];
  for (let i = 0; i < 3; i++) {
    clock.tick(25000);
    second.fire('message', { data: 'not json' });
    second.fire('message', { data: '{"type":"pong"}' });
  }
  clock.tick(8000);
  assert.equal(second.closed, null);
  assert.equal(second.sent.length, 3);
});

test('heartbeat: stop, send failures and a socket that opens later', () => {
  const { win, clock } = makeWindow({ scripts: ['js/ws-heartbeat.js'] });
  const logs = [];
  win.console.warn = (...a) => logs.push(a[0]);
  const ws = new FakeSocket();
  const stop = win.attachHeartbeat(ws, { intervalMs: 1000, timeoutMs: 500, label: 'day' });
  clock.tick(5000);
  assert.equal(ws.sent.length, 0, 'nothing before open');
  ws.open();
  ws.failSend = true;
  clock.tick(1000);
  assert.equal(logs[0], '[day-hb] send ping failed:');
  clock.tick(600);
  assert.equal(ws.closed, null, 'no timer armed after a failed send');
  ws.failSend = false;
  clock.tick(400);
  stop();
  clock.tick(5000);
  assert.equal(ws.closed, null);
  assert.equal(ws.sent.length, 1);
  assert.equal(clock.pending(), 0);
});

test('an answer past the size bound is refused before it is parsed, a streamed one within it is read', async () => {
  const { win } = apiWindow({ storage: { auth_token: 't' } });
  win.TextDecoder = TextDecoder;
  const MiB = 1024 * 1024;
  let parsed = 0;
  let pulled = 0;
  // Made when asked for: a stream starts pulling as soon as it exists.
  const stream = (chunks, count) => () => {
    let i = 0;
    return new ReadableStream({
      pull(c) { if (i >= chunks.length) { c.close(); return; } if (count) pulled += 1; c.enqueue(chunks[i++]); },
    });
  };
  const answers = [
    { headers: { 'content-length': String(50 * MiB) }, json: () => { parsed += 1; return {}; } },
    { body: stream(Array.from({ length: 20 }, () => new Uint8Array(MiB)), true) },
    { body: stream([new TextEncoder().encode('{"items":'), new TextEncoder().encode('[1,2]}')], false) },
  ];
  let next = 0;
  win.fetch = async () => {
    const a = answers[next++];
    return { status: 200, ok: true, headers: { get: (h) => (a.headers || {})[h.toLowerCase()] || null },
      body: a.body ? a.body() : undefined, json: a.json };
  };
  await assert.rejects(win.API.request('GET', '/api/todos'), { message: '请求失败' });
  assert.equal(parsed, 0, 'a declared length past the bound is not read');
  await assert.rejects(win.API.request('GET', '/api/todos'), { message: '请求失败' });
  assert.ok(pulled <= 18, `${pulled} MiB read of a 20 MiB answer`);
  assert.deepEqual(plain(await win.API.request('GET', '/api/todos')), { items: [1, 2] });
});

// A proxy's or a server's HTML page answered with 200 is a failure, not an
// empty answer; an empty success body is still an empty object.
test('a success whose body is no JSON is a failure; an empty one reads as an empty object', async () => {
  const { win } = apiWindow();
  const answers = [
    ['<!doctype html><html><body>Bad gateway</body></html>', 200, { rejects: '请求失败' }],
    ['', 204, { value: {} }],
    ['{"items":[1]}', 200, { value: { items: [1] } }],
    ['<html>oops</html>', 500, { rejects: '请求失败' }],
  ];
  for (const [text, code, want] of answers) {
    for (const streamed of [true, false]) {
      win.fetch = async () => (streamed ? new Response(text || null, { status: code })
        : { status: code, ok: code < 300, headers: { get: () => null }, text: async () => text });
      const got = win.API.request('GET', '/api/notes');
      if (want.rejects) await assert.rejects(got, { message: want.rejects }, `${text} ${streamed}`);
      else assert.deepEqual(JSON.parse(JSON.stringify(await got)), want.value, `${text} ${streamed}`);
    }
  }
});
