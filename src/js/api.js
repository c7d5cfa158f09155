/* The service client of every page: the session (address, token, native
 * mirror), JSON requests with renewal and forced logout, local-service
 * recovery, the device heartbeat, and one wrapper per service endpoint. */
(function () {
  'use strict';

  // Build setting: the service's public address for the installed program.
  var PUBLIC_API_URL = 'https://api.norlet.app';
  var DEV_API_URL = 'http://127.0.0.1:8000';
  var REQUEST_TIMEOUT_MS = 45000;
  var FORCED_LOGOUT_LATCH_MS = 5000;
  var CARD_KEYS = ['anniv_desktop_cards_v1', 'note_desktop_icons_v1', 'reminder_desktop_cards_v1'];

  // ---- small helpers ----------------------------------------------------

  var kit = window.PageKit;
  var host = kit.host;
  var hasBridge = kit.hasBridge;
  var invoke = kit.invoke;
  var read = kit.storage.get;
  var write = kit.storage.set;
  var remove = kit.storage.remove;
  // The I18n text of a key, or the fallback when the key has none.
  function text(key, fallback) {
    try {
      var I = window.I18n;
      if (I && typeof I.t === 'function' && (typeof I.has !== 'function' || I.has(key))) {
        var v = I.t(key);
        if (v && v !== key) return String(v);
      }
    } catch (_) { /* texts module broken */ }
    return fallback;
  }
  function currentLang() {
    try {
      var l = window.I18n && typeof window.I18n.get === 'function' ? window.I18n.get() : '';
      return l || 'zh-CN';
    } catch (_) { return 'zh-CN'; }
  }

  // ---- addresses --------------------------------------------------------

  function normalizeLocalhost(url) {
    if (!url) return url;
    return String(url).replace(/^(https?:\/\/)localhost(?=\b|:|\/)/i, '$1127.0.0.1');
  }

  // Pages served by a development server on this machine; the program's own
  // origin (norlet:) is the installed program, whatever its host name.
  function isDevelopmentOrigin() {
    var loc = window.location;
    var proto = String(loc.protocol || '').toLowerCase();
    if (proto !== 'http:' && proto !== 'https:') return false;
    var h = String(loc.hostname || '').toLowerCase();
    return h === '127.0.0.1' || h === 'localhost';
  }

  function getDefaultServerUrl() {
    try {
      return isDevelopmentOrigin() ? DEV_API_URL : PUBLIC_API_URL;
    } catch (_) {
      return PUBLIC_API_URL;
    }
  }

  function resolveServerUrl() {
    var stored = read('server_url');
    var def = getDefaultServerUrl();
    if (def.indexOf('http://127.0.0.1') !== 0 && stored &&
        /^https?:\/\/(127\.0\.0\.1|localhost)(:|\/|$)/i.test(stored)) {
      // Left over from a development run.
      write('server_url', def);
      return def;
    }
    return stored || def;
  }

  function isLocalServerUrl(url) {
    return /^https?:\/\/(127\.0\.0\.1|localhost)(:\d+)?(\/|$)/i.test(String(url || '').trim());
  }

  // ---- error texts ------------------------------------------------------

  var PYDANTIC = [
    [function (t) { return t === 'string_too_short' || /\.min_length$/.test(t); }, 'error.too_short', '{field} 至少 {n} 个字符',
      function (c) { return c.min_length !== undefined ? c.min_length : c.limit_value; }],
    [function (t) { return t === 'string_too_long' || /\.max_length$/.test(t); }, 'error.too_long', '{field} 最多 {n} 个字符',
      function (c) { return c.max_length !== undefined ? c.max_length : c.limit_value; }],
    [function (t) { return t === 'string_pattern_mismatch' || t === 'value_error.str.regex'; }, 'error.pattern', '{field} 格式不正确'],
    [function (t) { return t.indexOf('email') >= 0 || t.indexOf('url') >= 0; }, 'error.invalid_format', '{field} 格式不正确'],
    [function (t) { return t === 'missing' || t === 'value_error.missing'; }, 'error.required', '请填写 {field}'],
    [function (t) { return t.indexOf('int_') === 0 || t === 'type_error.integer'; }, 'error.not_int', '{field} 必须是数字'],
    [function (t) { return t.indexOf('float_') === 0 || t === 'type_error.float'; }, 'error.not_number', '{field} 必须是数字'],
    [function (t) { return t === 'json_invalid'; }, 'error.json_invalid', '请求数据格式错误']
  ];

  function translatePydanticError(item) {
    if (!item || typeof item !== 'object') return '';
    var loc = Array.isArray(item.loc) ? item.loc : [];
    var name = loc.length ? String(loc[loc.length - 1]) : '';
    var field = name ? text('field.' + name, name) : '';
    var type = String(item.type || '').toLowerCase();
    var ctx = item.ctx && typeof item.ctx === 'object' ? item.ctx : {};
    for (var i = 0; i < PYDANTIC.length; i++) {
      var row = PYDANTIC[i];
      if (!row[0](type)) continue;
      var n = row[3] ? row[3](ctx) : '';
      return text(row[1], row[2]).split('{field}').join(field).split('{n}').join(n === undefined ? '' : String(n));
    }
    return '';
  }

  function formatErrorDetail(detail) {
    if (typeof detail === 'string') return detail;
    if (Array.isArray(detail)) {
      if (!detail.length) return '';
      var first = detail[0];
      return translatePydanticError(first) || (first && typeof first.msg === 'string' ? first.msg : '') || '';
    }
    if (detail && typeof detail === 'object' && typeof detail.msg === 'string') return detail.msg;
    return '';
  }

  function describeFetchError(error, baseURL) {
    var aborted = !!(error && (error.name === 'AbortError' || error.code === 20));
    try {
      console.warn('[api] fetch failed', { baseURL: baseURL, aborted: aborted, message: error && error.message });
    } catch (_) { /* console unavailable */ }
    return aborted ? text('error.network_timeout', '请求超时,请稍后重试') : text('error.network', '网络连接失败,请检查网络后重试');
  }

  function describeLocalServerError(error) {
    try { console.warn('[api] local server recovery failed', error); } catch (_) { /* console unavailable */ }
    return text('error.local_server_unavailable', '本地服务未启动或启动失败,请稍后重试');
  }

  // ---- local service recovery -------------------------------------------

  var localServerRecoveryPromise = null;

  // One pending recovery per window, shared by every request that failed.
  function ensureLocalServerAvailable(baseURL) {
    if (!isLocalServerUrl(baseURL) || !hasBridge()) return Promise.resolve(false);
    if (!localServerRecoveryPromise) {
      var p = invoke('ensure_local_server', { serverUrl: baseURL }).then(function (v) { return !!v; });
      localServerRecoveryPromise = p;
      var forget = function () { if (localServerRecoveryPromise === p) localServerRecoveryPromise = null; };
      p.then(forget, forget);
    }
    return localServerRecoveryPromise;
  }

  // ---- the session core -------------------------------------------------

  var LOGIN_PATH = /^\/api\/auth\/login(\?|$)/;
  var NO_REFRESH_PATH = /\/api\/auth\/(refresh|register|send-code|change-password)/;

  function isEmail(s) { return /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(String(s || '')); }
  function orNull(v) { return v === undefined || v === '' ? null : v; }

  var API = {
    baseURL: normalizeLocalhost(resolveServerUrl()),
    token: read('token') || null,
    DEVICE_HEARTBEAT_INTERVAL_MS: 10800000,
    _lastDeviceHeartbeatMs: 0,
    _deviceHeartbeatBound: false,
    _forcingLogout: false,
    normalizeLocalhost: normalizeLocalhost,

    init: function () {
      var stored = read('token');
      if (stored) this.token = stored;
      this.baseURL = normalizeLocalhost(resolveServerUrl());
      write('server_url', this.baseURL);
      // Never an empty token: a page without one must not wipe another window's session.
      if (this.token) this._syncToNative();
      this._loadLastDeviceHeartbeatMs();
      this._bindDeviceHeartbeatOnFocus();
    },

    getHeaders: function () {
      var h = { 'Content-Type': 'application/json' };
      if (this.token) h.Authorization = 'Bearer ' + this.token;
      return h;
    },

    request: async function (method, endpoint, data, _isRetry) {
      var m = String(method || 'GET').toUpperCase();
      var opts = { method: m, headers: this.getHeaders() };
      if (data !== undefined && data !== null && (m === 'POST' || m === 'PUT' || m === 'PATCH')) {
        opts.body = JSON.stringify(data);
      }
      var controller = typeof AbortController === 'function' ? new AbortController() : null;
      if (controller) opts.signal = controller.signal;
      var timer = setTimeout(function () { if (controller) controller.abort(); }, REQUEST_TIMEOUT_MS);
      var res;
      try {
        res = await fetch(this.baseURL + endpoint, opts);
      } catch (err) {
        clearTimeout(timer);
        if (!_isRetry && isLocalServerUrl(this.baseURL)) {
          var recovered;
          try {
            recovered = await ensureLocalServerAvailable(this.baseURL);
          } catch (e) {
            throw new Error(describeLocalServerError(e));
          }
          if (recovered) return this.request(method, endpoint, data, true);
        }
        throw new Error(describeFetchError(err, this.baseURL));
      }
      clearTimeout(timer);

      var body;
      try { body = await res.json(); } catch (_) { body = {}; }
      if (body === null || typeof body !== 'object') body = {};
      var status = res.status;
      var detail = body.detail;

      if (LOGIN_PATH.test(endpoint) && status >= 400 && status <= 499) {
        if (status === 403) throw new Error(formatErrorDetail(detail) || text('login.err.account_disabled', '该账号已被停用,如有疑问请联系客服'));
        throw new Error(text('login.err.invalid_credentials', '账号或密码错误'));
      }
      if ((status === 401 || status === 403) && detail === 'DEVICE_REVOKED') {
        await this._forceLogout();
        throw new Error(text('error.device_revoked', '本设备已被远程下线,请重新登录'));
      }
      if (status === 401) {
        if (_isRetry || NO_REFRESH_PATH.test(endpoint)) {
          await this._forceLogout();
          throw new Error(formatErrorDetail(detail) || text('error.session_expired', '登录已失效,请重新登录'));
        }
        if (await this._silentRefresh()) return this.request(method, endpoint, data, true);
        throw new Error(text('error.session_expired', '登录已失效,请重新登录'));
      }
      if (status < 200 || status > 299) throw new Error(formatErrorDetail(detail) || text('error.request_failed', '请求失败'));

      try {
        var clock = window.ServerClock;
        if (clock && typeof clock.sync === 'function') {
          if (body.server_time !== undefined && body.server_time !== null) {
            clock.sync(body.server_time);
          } else {
            var date = res.headers && typeof res.headers.get === 'function' ? res.headers.get('Date') : null;
            if (date) clock.sync(date);
          }
        }
      } catch (_) { /* the clock is a nicety */ }
      return body;
    },

    _silentRefresh: async function () {
      if (!this.token) {
        await this._forceLogout();
        return false;
      }
      try {
        var res = await fetch(this.baseURL + '/api/auth/refresh', { method: 'POST', headers: this.getHeaders() });
        if (!res.ok) {
          await this._forceLogout();
          return false;
        }
        var body;
        try { body = await res.json(); } catch (_) { body = {}; }
        if (body && body.token) {
          await this.setToken(body.token);
          return true;
        }
        await this._forceLogout();
        return false;
      } catch (e) {
        console.warn('[API] silent refresh 异常:', e);
        await this._forceLogout();
        return false;
      }
    },

    _forceLogout: async function () {
      if (this._forcingLogout) return;
      this._forcingLogout = true;
      var self = this;
      setTimeout(function () { self._forcingLogout = false; }, FORCED_LOGOUT_LATCH_MS);
      this.clearToken();
      if (hasBridge()) {
        try { await invoke('on_logout'); } catch (_) { /* the native side tolerates repeats */ }
      }
    },

    setToken: async function (token) {
      this.token = token;
      write('token', token);
      // The native side must hold the token before a login page reports success.
      await this._syncToNative();
      try {
        var p = this.deviceHeartbeat(true);
        if (p && typeof p.catch === 'function') p.catch(function () {});
      } catch (_) { /* ignored */ }
    },

    setBaseURL: function (url) {
      this.baseURL = normalizeLocalhost(url);
      write('server_url', this.baseURL);
      this._syncToNative();
    },

    _syncToNative: async function () {
      if (!hasBridge()) return;
      try {
        await invoke('save_credentials', { token: this.token || '', serverUrl: this.baseURL });
      } catch (_) { /* ignored */ }
    },

    clearToken: function () {
      var self = this;
      CARD_KEYS.forEach(function (key) {
        // Without a known user the cards are dropped, so the next account never sees them.
        if (self.migrateUserScopedStorage(key) === null) remove(key);
      });
      this.token = null;
      remove('token');
      remove('user_info');
    },

    userScopedStorageKey: function (baseKey, info) {
      var u = info || this.getUserInfo();
      if (!u) return null;
      var id = u.user_id !== undefined && u.user_id !== null && u.user_id !== '' ? u.user_id : u.id;
      if (id === undefined || id === null || id === '') return null;
      return baseKey + ':' + encodeURIComponent(String(id));
    },

    migrateUserScopedStorage: function (baseKey, info) {
      var key = this.userScopedStorageKey(baseKey, info);
      if (!key) return null;
      try {
        var global = window.localStorage.getItem(baseKey);
        if (global !== null) {
          if (window.localStorage.getItem(key) === null) window.localStorage.setItem(key, global);
          window.localStorage.removeItem(baseKey);
        }
      } catch (_) { /* storage unavailable */ }
      return key;
    },

    setUserInfo: function (info) {
      var json = JSON.stringify(info || {});
      write('user_info', json);
      if (hasBridge()) invoke('save_user_info', { userInfo: json }).catch(function () {});
    },

    setUserInfoAsync: async function (info) {
      var json = JSON.stringify(info || {});
      write('user_info', json);
      if (hasBridge()) {
        try { await invoke('save_user_info', { userInfo: json }); } catch (_) { /* ignored */ }
      }
    },

    getUserInfo: function () {
      try {
        var raw = read('user_info');
        return raw ? JSON.parse(raw) : null;
      } catch (_) {
        return null;
      }
    },

    _ensureDeviceId: function () {
      var id = read('device_id');
      if (id) return id;
      try {
        if (window.crypto && typeof window.crypto.randomUUID === 'function') id = window.crypto.randomUUID();
      } catch (_) { id = null; }
      if (!id) {
        var rand = '';
        for (var i = 0; i < 8; i++) rand += Math.floor(Math.random() * 36).toString(36);
        id = 'pc-' + Date.now().toString(36) + '-' + rand;
      }
      write('device_id', id);
      return id;
    },

    _deviceName: function () {
      var ua = String((window.navigator && window.navigator.userAgent) || '');
      if (ua.indexOf('Windows') >= 0) return 'Windows PC';
      if (ua.indexOf('Mac') >= 0) return 'Mac';
      if (ua.indexOf('Linux') >= 0) return 'Linux';
      return 'PC';
    },

    _clientPlatform: function () {
      var ua = String((window.navigator && window.navigator.userAgent) || '');
      return ua.indexOf('Mac') >= 0 ? 'mac' : 'windows';
    },

    deviceHeartbeat: async function (force) {
      if (!this.token) return null;
      var last = this._lastDeviceHeartbeatMs;
      if (!force && last && Date.now() - last < this.DEVICE_HEARTBEAT_INTERVAL_MS) return null;
      try {
        var body = await this.request('POST', '/api/me/devices/heartbeat', {
          device_id: this._ensureDeviceId(), device_name: this._deviceName(), platform: this._clientPlatform()
        });
        this._markDeviceHeartbeatDone();
        return body;
      } catch (_) {
        return null;
      }
    },

    _loadLastDeviceHeartbeatMs: function () {
      var n = parseInt(read('device_heartbeat_ms') || '', 10);
      this._lastDeviceHeartbeatMs = isFinite(n) && n > 0 ? n : 0;
      return this._lastDeviceHeartbeatMs;
    },

    _markDeviceHeartbeatDone: function () {
      this._lastDeviceHeartbeatMs = Date.now();
      write('device_heartbeat_ms', String(this._lastDeviceHeartbeatMs));
    },

    _bindDeviceHeartbeatOnFocus: function () {
      if (this._deviceHeartbeatBound || !hasBridge()) return;
      this._deviceHeartbeatBound = true;
      var self = this;
      var beat = function () { self.deviceHeartbeat(false).catch(function () {}); };
      try {
        var h = host();
        var w = h.window && typeof h.window.getCurrentWindow === 'function' ? h.window.getCurrentWindow() : null;
        if (w && typeof w.onFocusChanged === 'function') {
          var p = w.onFocusChanged(function (e) {
            var focused = e && typeof e === 'object' && 'payload' in e ? e.payload : e;
            if (focused) beat();
          });
          if (p && typeof p.catch === 'function') p.catch(function () {});
        }
      } catch (_) { /* no focus events: the visibility listener still works */ }
      document.addEventListener('visibilitychange', function () {
        if (document.visibilityState === 'visible') beat();
      });
    },

    // ---- sign-in results ------------------------------------------------

    // Stores a login answer: the token first (awaited), then the user record.
    _storeLoginResult: async function (res, typed, awaitRecord) {
      var r = res || {};
      var t = typed || {};
      if (r.token) await this.setToken(r.token);
      var record = {
        user_id: r.user_id,
        username: r.username,
        nickname: r.nickname,
        is_admin: r.is_admin,
        email: r.email || t.email || null,
        phone: r.phone || t.phone || null,
        avatar_url: orNull(r.avatar_url),
        deactivated_at: r.deactivated_at || null,
        deactivate_finalize_at: r.deactivate_finalize_at || null
      };
      if (awaitRecord === false) this.setUserInfo(record); else await this.setUserInfoAsync(record);
      return r;
    },

    _storeRecord: function (r, fields) {
      var rec = {};
      fields.forEach(function (f) { rec[f] = r ? r[f] : undefined; });
      this.setUserInfo(rec);
      return r;
    }
  };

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

  window.API = API;
  window.normalizeLocalhost = normalizeLocalhost;
  window.getDefaultServerUrl = getDefaultServerUrl;
  window.resolveServerUrl = resolveServerUrl;
  window.formatErrorDetail = formatErrorDetail;
  window.translatePydanticError = translatePydanticError;
  window.describeFetchError = describeFetchError;
  window.describeLocalServerError = describeLocalServerError;
  window.isLocalServerUrl = isLocalServerUrl;
  window.ensureLocalServerAvailable = ensureLocalServerAvailable;
})();
