'use strict';
// A stand-in for the Norlet service: the auth endpoints the login page and
// API call, /health, and /ws with the event envelope and ping/pong. Tests
// start it on a free loopback port and read what it saw from `state`;
// `make run` starts it with a seeded account (node server.js --help).
// With `dataFile` what the user made is kept there after every change and
// read back at the next start (store.js); with `notices` it sends the
// reminders and overdue notices of the user's to-dos at their time.
// A request no route answers is kept in `state.unrouted`.
const fs = require('node:fs');
const http = require('node:http');
const crypto = require('node:crypto');
const { WebSocketServer } = require('ws');
const { createDataImport } = require('./data-import.js');
const { createDayData } = require('./day-data.js');
const { createHabitsData } = require('./habits-data.js');
const { createFocusData } = require('./focus-data.js');
const { createSettingsService } = require('./settings-service.js');
const { createTodoPopups } = require('./todo-popups.js');
const { createNotesService } = require('./notes-service.js');
const { createTeamService } = require('./team-service.js');
const { createAssistantChat } = require('./assistant-chat.js');
const { createTodoReminders } = require('./todo-reminders.js');
const { createMissingRoutes } = require('./more-routes.js');
const store = require('./store.js');
const passwords = require('./passwords.js');
const { seedAccount } = require('./seed.js');

function newToken() { return 'tok-' + crypto.randomBytes(12).toString('hex'); }

function startFakeService({ host = '127.0.0.1', port = 0, seed = false, dataFile = null, notices = false } = {}) {
  const state = {
    users: [{ user_id: 1, username: 'alice', password: 'correct horse 9', nickname: 'Alice', phone: '13800000001', email: null }],
    tokens: new Map(),       // token -> user
    requests: [],            // {method, path, body, auth}
    qr: new Map(),           // session id -> {status, user}
    smsCodes: new Map(),     // phone -> code
    sockets: new Set(),
    revoked: false,          // every authorised call answers DEVICE_REVOKED
    unrouted: [],            // 'METHOD /path' of requests no route answered
  };

  function userRecord(u, token) {
    return { token, user_id: u.user_id, username: u.username, nickname: u.nickname, is_admin: false, email: u.email,
      phone: u.phone, avatar_url: null, deactivated_at: null, deactivate_finalize_at: null };
  }
  function issue(u) {
    const t = newToken();
    state.tokens.set(t, u);
    return userRecord(u, t);
  }
  function bearer(req) {
    const h = req.headers.authorization || '';
    return h.startsWith('Bearer ') ? h.slice(7) : '';
  }

  const routes = {
    'GET /health': () => [200, { status: 'ok' }],
    'POST /api/auth/pre-login-check': () => [200, { challenge: 'none', reason: 'trusted', score: 1 }],
    'POST /api/auth/login': (req, body) => {
      const u = state.users.find((x) => x.username === body.username || x.phone === body.username);
      if (!u || !passwords.matches(u, body.password)) return [401, { detail: 'bad credentials' }];
      return [200, issue(u)];
    },
    'POST /api/auth/refresh': (req) => {
      const u = state.tokens.get(bearer(req));
      if (!u) return [401, { detail: 'expired' }];
      // Renewed in place: every window of the session carries this token, so it stays the one.
      return [200, userRecord(u, bearer(req))];
    },
    'POST /api/auth/send-sms-code': (req, body) => {
      state.smsCodes.set(body.phone, '2468');
      return [200, { ok: true }];
    },
    'POST /api/auth/login-phone-code': (req, body) => {
      if (state.smsCodes.get(body.phone) !== body.code) return [400, { detail: '验证码错误' }];
      const u = state.users.find((x) => x.phone === body.phone);
      return u ? [200, issue(u)] : [404, { detail: '用户不存在' }];
    },
    'POST /api/auth/captcha/new': () => [200, { captcha_id: 'c1', width: 280, height: 150, piece_size: 50, target_y: 40,
      bg_url: '/captcha/bg.png', piece_url: '/captcha/piece.png' }],
    'POST /api/auth/qr-login/create': () => {
      const id = 'qr-' + crypto.randomBytes(4).toString('hex');
      state.qr.set(id, { status: 'pending' });
      return [200, { session_id: id, qr_payload: 'norlet://qr-login?s=' + id, expires_in: 300 }];
    },
    'GET /api/auth/qr-login/poll': (req, body, url) => {
      const s = state.qr.get(url.searchParams.get('session_id'));
      if (!s) return [404, { detail: '二维码不存在' }];
      if (s.status === 'confirmed') return [200, Object.assign({ status: 'confirmed' }, issue(s.user))];
      return [200, { status: s.status }];
    },
    'POST /api/auth/wechat-login/start': () => [503, { detail: 'wechat unavailable' }],
    'GET /api/auth/me': (req) => {
      const u = state.tokens.get(bearer(req));
      return u ? [200, userRecord(u)] : [401, { detail: 'expired' }];
    },
    'POST /api/me/devices/heartbeat': (req) => (state.tokens.has(bearer(req)) ? [200, { ok: true }] : [401, {}]),
  };

  const dataImport = createDataImport(state);
  const settingsService = createSettingsService(state);
  const notesService = createNotesService(state);
  const teamService = createTeamService(state);
  const assistantChat = createAssistantChat(state, pushEvent);

  // Sends one event envelope to every open socket; with an id it is also a pending notification.
  function pushEvent(event, data, id) {
    if (id !== undefined && id !== null) {
      state.pending.push({ id, event, data, created_at: new Date().toISOString() });
    }
    const msg = id !== undefined && id !== null ? { event, id, data } : { event, data };
    for (const ws of state.sockets) ws.send(JSON.stringify(msg));
  }
  // False when the file could not be written: the change is then only in memory.
  const save = () => {
    if (!dataFile) return true;
    try {
      store.save(dataFile, state);
      return true;
    } catch (e) {
      process.stderr.write(`[local-service] cannot write ${dataFile}: ${e.message}\n`);
      return false;
    }
  };
  const reminders = createTodoReminders(state, pushEvent, save);
  const todoPopups = createTodoPopups(state, reminders);
  const dayData = createDayData(state, pushEvent, (todo) => reminders.watch(todo));
  const habitsData = createHabitsData(state, pushEvent);
  const focusData = createFocusData(state, pushEvent);
  const missingRoutes = createMissingRoutes(state, pushEvent);
  // A data file holds everything the seed would give, and what came after it.
  const loaded = dataFile ? store.load(dataFile, state) : false;
  if (seed && !loaded) seedAccount(state);
  if (dataFile && !loaded) save();
  if (notices) reminders.start();

  const server = http.createServer((req, res) => {
    const chunks = [];
    req.on('data', (c) => { chunks.push(c); });
    req.on('end', () => {
      // Multipart uploads keep their bytes; every other body is JSON text.
      req.rawBytes = Buffer.concat(chunks);
      const raw = req.rawBytes.toString('utf8');
      const url = new URL(req.url, 'http://fake');
      let body = {};
      try { body = raw ? JSON.parse(raw) : {}; } catch (_) { body = {}; }
      req.rawBody = raw;
      state.requests.push({ method: req.method, path: url.pathname + url.search, body, auth: bearer(req), headers: Object.assign({}, req.headers) });
      const cors = { 'Access-Control-Allow-Origin': '*', 'Access-Control-Allow-Headers': 'Content-Type, Authorization, Idempotency-Key',
        'Access-Control-Allow-Methods': 'GET, POST, PUT, PATCH, DELETE, OPTIONS', 'Access-Control-Expose-Headers': 'Retry-After, X-Upload-Retryable, X-Upload-Error-Code' };
      if (req.method === 'OPTIONS') { res.writeHead(204, cors); res.end(); return; }
      let answer;
      if (state.revoked && bearer(req)) answer = [401, { detail: 'DEVICE_REVOKED' }];
      else {
        const route = routes[req.method + ' ' + url.pathname];
        answer = route ? route(req, body, url)
          : dataImport(req, body, url) || settingsService(req, body, url)
            || teamService(req, body, url) || habitsData(req, body, url, state.tokens.has(bearer(req)) ? bearer(req) : null)
            || dayData(req, body, url, state.tokens.has(bearer(req))) || focusData(req, body, url, state.tokens.has(bearer(req)))
            || todoPopups(req, body, url)
            || notesService(req, body, url, state.tokens.has(bearer(req)))
            || assistantChat(req, body, url) || missingRoutes(req, body, url, state.tokens.has(bearer(req)));
        if (!answer) {
          state.unrouted.push(`${req.method} ${url.pathname}`);
          answer = [404, { detail: 'Not Found' }];
        }
      }
      // A change is on disk before its answer leaves.
      if (!['GET', 'HEAD'].includes(req.method) && answer[0] < 400 && !save()) {
        answer = [500, { detail: '数据未能保存,请稍后重试' }];
      }
      // A third element adds headers; a byte body (voice notes) goes out as it is.
      res.writeHead(answer[0], Object.assign({ 'Content-Type': 'application/json', Date: new Date().toUTCString() }, cors,
        answer[2] || {}));
      res.end(Buffer.isBuffer(answer[1]) ? answer[1] : JSON.stringify(answer[1]));
    });
  });

  const wss = new WebSocketServer({ noServer: true });
  server.on('upgrade', (req, socket, head) => {
    const url = new URL(req.url, 'http://fake');
    if (url.pathname !== '/ws' || !state.tokens.has(url.searchParams.get('token') || '')) {
      socket.write('HTTP/1.1 401 Unauthorized\r\nConnection: close\r\n\r\n');
      socket.destroy();
      return;
    }
    wss.handleUpgrade(req, socket, head, (ws) => {
      state.sockets.add(ws);
      ws.on('close', () => state.sockets.delete(ws));
      ws.on('message', (data) => {
        let msg;
        try { msg = JSON.parse(String(data)); } catch (_) { return; }
        if (msg && msg.type === 'ping' && !state.silent) ws.send(JSON.stringify({ type: 'pong' }));
      });
      ws.send(JSON.stringify({ event: 'connected', data: { user_id: state.tokens.get(url.searchParams.get('token')).user_id } }));
      // A seeded reminder falls due a little after the first sign-in.
      for (const r of (state.laterReminders || []).splice(0)) {
        setTimeout(() => pushEvent(r.event, r.data, r.id), 45000).unref();
      }
    });
  });

  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => {
      const addr = server.address();
      resolve({
        url: `http://${host}:${addr.port}`,
        state,
        push: pushEvent,
        confirmQr(sessionId, username) {
          const s = state.qr.get(sessionId);
          if (s) { s.status = 'confirmed'; s.user = state.users.find((u) => u.username === username); }
        },
        reminders,
        close() {
          reminders.stop();
          for (const ws of state.sockets) ws.terminate();
          wss.close();
          return new Promise((r) => server.close(() => r()));
        },
      });
    });
  });
}

module.exports = { startFakeService };

if (require.main === module) {
  const { parseArgs } = require('node:util');
  const { values } = parseArgs({ options: { host: { type: 'string', default: '127.0.0.2' }, port: { type: 'string', default: '0' },
    seed: { type: 'boolean', default: false }, data: { type: 'string' }, memory: { type: 'boolean', default: false },
    reset: { type: 'boolean', default: false }, help: { type: 'boolean', default: false } } });
  if (values.help) {
    process.stdout.write('usage: server.js [--host 127.0.0.2] [--port N] [--seed] [--data FILE | --memory] [--reset]\n'
      + '  --seed    start with the account alice / "correct horse 9" and a week of data\n'
      + `  --data    keep the data in FILE (default ${store.defaultDataFile()})\n`
      + '  --memory  keep nothing: start afresh and forget at the end\n'
      + '  --reset   remove the data file first, so the start is afresh\n');
    process.exit(0);
  }
  const dataFile = values.memory ? null : values.data || store.defaultDataFile();
  if (dataFile && values.reset) fs.rmSync(dataFile, { force: true });
  const port = Number(values.port);
  if (!Number.isInteger(port) || port < 0 || port > 65535) {
    process.stderr.write(`[local-service] not a port: ${values.port}\n`);
    process.exit(2);
  }
  let started;
  try {
    started = startFakeService({ host: values.host, port, seed: values.seed, dataFile, notices: true });
  } catch (e) {
    process.stderr.write(`[local-service] cannot read ${dataFile}: ${e.message} (make run RESET=1 starts afresh)\n`);
    process.exit(1);
  }
  started.then((svc) => {
    if (dataFile) process.stderr.write(`[local-service] data in ${dataFile}\n`);
    process.stdout.write(svc.url + '\n');
  }, (e) => {
    process.stderr.write(`[local-service] cannot listen on ${values.host}:${port}: ${e.message}\n`);
    process.exit(1);
  });
}
