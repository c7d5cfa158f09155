'use strict';
// The service calls of the settings, about and feedback pages: legal texts,
// feedback with pictures (multipart), shortcut bindings, preferences, the
// calendar bindings, the account calls, devices and the dashboard.
// `state.settingsFail` maps a route name to [status, body, headers] answered
// once (for example { shortcutPut: [409, { detail: 'taken' }] }).
const crypto = require('node:crypto');

function createSettingsService(state) {
  Object.assign(state, {
    settingsFail: {},
    legal: {
      user_agreement: { version: '3', content_html: '<h2>用户协议</h2><p>条款</p><img src="x" onerror="window.__legalHit=1">' },
      privacy_policy: { version: '2', content: '# 隐私政策\n\n- 只收集必要数据' },
    },
    feedbackImages: [],      // {name, type, bytes, url}
    feedback: [],            // bodies of POST /api/feedback
    shortcuts: {},           // action -> accelerator text
    preferences: {},         // items
    calendarPlatforms: [
      { code: 'google', name: 'Google', auth_type: 'oauth2', coming_soon: false },
      { code: 'icloud', name: 'iCloud', auth_type: 'caldav_password', coming_soon: false },
      { code: 'feishu', name: 'Feishu', auth_type: 'oauth2', coming_soon: true },
    ],
    calendarBindings: [],
    devices: [],
    deviceMax: 3,
    dashboard: { quota: { devices: { used: 1, max: 3 }, notes: { used_bytes: 524288000, total_bytes: 1073741824 },
      ai_today: { used: 2, limit: 20 } } },
  });

  const failOnce = (name) => {
    const f = state.settingsFail[name];
    if (!f) return null;
    delete state.settingsFail[name];
    return f;
  };
  const userOf = (req) => {
    const h = req.headers.authorization || '';
    return state.tokens.get(h.startsWith('Bearer ') ? h.slice(7) : '') || null;
  };
  const profile = (u) => Object.assign({ user_id: u.user_id, username: u.username, nickname: u.nickname, phone: u.phone,
    avatar_url: u.avatar_url || null, is_admin: false, username_already_changed: !!u.username_changed,
    phone_change_locked_until: u.phone_locked_until || null, password_changed_at: u.password_changed_at || null,
    created_at: u.created_at || '2026-01-01T00:00:00Z', deactivated_at: u.deactivated_at || null,
    deactivate_finalize_at: u.deactivate_finalize_at || null });

  // The parts of a multipart body: headers and the text of each part.
  const multipart = (req, raw) => {
    const m = /boundary=(?:"([^"]+)"|([^;]+))/.exec(req.headers['content-type'] || '');
    if (!m) return [];
    const boundary = '--' + (m[1] || m[2]);
    return raw.split(boundary).slice(1, -1).map((chunk) => {
      const cut = chunk.indexOf('\r\n\r\n');
      const head = chunk.slice(0, cut);
      return {
        name: (/name="([^"]*)"/.exec(head) || [])[1],
        filename: (/filename="([^"]*)"/.exec(head) || [])[1],
        type: (/content-type:\s*([^\r\n]+)/i.exec(head) || [])[1],
        bytes: Math.max(0, chunk.length - cut - 6),
      };
    });
  };

  const routes = {
    'GET legal': (req, body, url, m) => {
      const doc = state.legal[m[1]];
      return doc ? [200, Object.assign({ lang: url.searchParams.get('lang') }, doc)] : [404, { detail: 'no such document' }];
    },
    'POST feedbackImage': (req) => {
      const file = multipart(req, req.rawBody || '').find((p) => p.name === 'file');
      if (!file) return [400, { detail: 'file missing' }];
      const url = '/media/feedback/' + crypto.randomBytes(4).toString('hex') + '.png';
      state.feedbackImages.push({ name: file.filename, type: file.type, bytes: file.bytes, url });
      return [200, { url }];
    },
    'POST feedback': (req, body) => {
      state.feedback.push(Object.assign({ auth: !!userOf(req) }, body));
      return [200, { ok: true, id: state.feedback.length }];
    },
    'GET shortcuts': () => [200, { bindings: state.shortcuts }],
    'PUT shortcut': (req, body, url, m) => {
      state.shortcuts[decodeURIComponent(m[1])] = body.key_combo;
      return [200, { ok: true }];
    },
    'GET preferences': () => [200, { items: state.preferences }],
    'PUT preferences': (req, body) => {
      Object.assign(state.preferences, body.items || {});
      return [200, { items: state.preferences }];
    },
    'GET platforms': () => [200, state.calendarPlatforms],
    'GET bindings': () => [200, state.calendarBindings],
    'POST caldav': (req, body) => {
      if (body.password !== 'app-password') return [400, { detail: 'CalDAV 认证失败' }];
      const b = { id: state.calendarBindings.length + 1, platform_code: body.platform_code, platform_name: body.platform_code,
        account_identifier: body.email, status: 'ok', last_sync_status: '', last_sync_at: '' };
      state.calendarBindings.push(b);
      return [200, b];
    },
    'POST oauthUrl': (req, body) => [200, { authorize_url: 'http://127.0.0.1:9/oauth?platform=' + encodeURIComponent(body.platform_code) }],
    'POST sync': (req, body, url, m) => {
      const b = state.calendarBindings.find((x) => String(x.id) === m[1]);
      if (!b) return [404, { detail: 'no binding' }];
      b.last_sync_at = new Date().toISOString();
      return [200, { ok: true, created: 2, updated: 1 }];
    },
    'DELETE binding': (req, body, url, m) => {
      state.calendarBindings = state.calendarBindings.filter((x) => String(x.id) !== m[1]);
      return [200, { ok: true }];
    },
    'GET devices': () => [200, { items: state.devices, total: state.devices.length, device_max: state.deviceMax }],
    'DELETE device': (req, body, url, m) => {
      state.devices = state.devices.filter((d) => String(d.id) !== m[1]);
      return [200, { ok: true }];
    },
    'GET dashboard': () => [200, state.dashboard],
    'PATCH nickname': (req, body, url, m, u) => { u.nickname = body.nickname; return [200, profile(u)]; },
    'PATCH username': (req, body, url, m, u) => {
      if (u.username_changed) return [400, { detail: '账号只能修改一次' }];
      u.username = body.new_username;
      u.username_changed = true;
      return [200, profile(u)];
    },
    'POST smsCode': (req, body, url, m, u) => {
      state.smsCodes.set(body.purpose === 'deactivate' ? u.phone : body.new_phone, '2468');
      return [200, { ok: true }];
    },
    'PATCH phone': (req, body, url, m, u) => {
      if (state.smsCodes.get(body.new_phone) !== body.code) return [400, { detail: '验证码错误' }];
      u.phone = body.new_phone;
      return [200, profile(u)];
    },
    'POST avatar': (req, body, url, m, u) => {
      if (!/^data:image\/jpeg;base64,/.test(body.data_uri || '')) return [400, { detail: 'not a jpeg' }];
      u.avatar_url = '/media/avatar/' + u.user_id + '.jpg';
      return [200, { avatar_url: u.avatar_url }];
    },
    'POST deactivate': (req, body, url, m, u) => {
      if (state.smsCodes.get(u.phone) !== body.code) return [400, { detail: '验证码错误' }];
      u.deactivated_at = new Date().toISOString();
      u.deactivate_finalize_at = new Date(Date.now() + 7 * 86400000).toISOString();
      return [200, { ok: true }];
    },
    'POST deactivateCancel': (req, body, url, m, u) => {
      u.deactivated_at = null;
      u.deactivate_finalize_at = null;
      return [200, profile(u)];
    },
    'POST password': (req, body, url, m, u) => {
      u.password = body.new_password;
      delete u.password_hash;
      u.password_changed_at = new Date().toISOString();
      return [200, { ok: true }];
    },
  };

  const PATHS = [
    [/^\/api\/legal\/([a-z_]+)$/, 'legal', false],
    [/^\/api\/feedback\/images$/, 'feedbackImage', false],
    [/^\/api\/feedback$/, 'feedback', false],
    [/^\/api\/me\/shortcuts$/, 'shortcuts', true],
    [/^\/api\/me\/shortcuts\/([^/]+)$/, 'shortcut', true],
    [/^\/api\/me\/preferences$/, 'preferences', true],
    [/^\/api\/calendar\/platforms$/, 'platforms', true],
    [/^\/api\/calendar\/bindings$/, 'bindings', true],
    [/^\/api\/calendar\/bindings\/caldav$/, 'caldav', true],
    [/^\/api\/calendar\/bindings\/oauth-url$/, 'oauthUrl', true],
    [/^\/api\/calendar\/bindings\/([^/]+)\/sync$/, 'sync', true],
    [/^\/api\/calendar\/bindings\/([^/]+)$/, 'binding', true],
    [/^\/api\/me\/devices$/, 'devices', true],
    [/^\/api\/me\/devices\/([^/]+)$/, 'device', true],
    [/^\/api\/me\/dashboard$/, 'dashboard', true],
    [/^\/api\/auth\/me\/nickname$/, 'nickname', true],
    [/^\/api\/auth\/me\/username$/, 'username', true],
    [/^\/api\/auth\/me\/send-sms-code$/, 'smsCode', true],
    [/^\/api\/auth\/me\/phone$/, 'phone', true],
    [/^\/api\/auth\/me\/avatar\/base64$/, 'avatar', true],
    [/^\/api\/auth\/me\/deactivate$/, 'deactivate', true],
    [/^\/api\/auth\/me\/deactivate\/cancel$/, 'deactivateCancel', true],
    [/^\/api\/auth\/change-password$/, 'password', true],
  ];

  // Answers [status, body, headers?] for one of these paths, or null for another path.
  return function handle(req, body, url) {
    for (const [re, name, authed] of PATHS) {
      const m = re.exec(url.pathname);
      if (!m) continue;
      const route = routes[`${req.method} ${name}`];
      if (!route) continue;
      const failed = failOnce(name + req.method[0] + req.method.slice(1).toLowerCase()) || failOnce(name);
      if (failed) return failed;
      const u = userOf(req);
      if (authed && !u) return [401, { detail: 'expired' }];
      return route(req, body, url, m, u);
    }
    return null;
  };
}

module.exports = { createSettingsService };
