/* The service client of every page: the session (address, token, native
 * mirror), JSON requests with renewal and forced logout, local-service
 * recovery and the device heartbeat. The endpoint wrappers are in
 * js/api-endpoints.js. */
(function () {
  'use strict';

  // The service's address for the installed program: a build setting the
  // native side hands to every page.
  var PUBLIC_API_URL = String(window.__NORLET_SERVICE__ || '');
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

  // Parsing an answer holds it several times over in the web process all
  // windows share; nothing the service sends a page comes near this.
  var MAX_ANSWER_BYTES = 16 * 1024 * 1024;
  var TOO_LARGE = {};
  // A body that is there but is no JSON (a proxy's or a server's HTML page).
  var NOT_JSON = {};

  function cancelBody(res) {
    try { if (res.body && typeof res.body.cancel === 'function') res.body.cancel().catch(function () {}); } catch (_) { /* gone */ }
  }

  // The answer as JSON ({} when it is empty, NOT_JSON when it is something
  // else), or TOO_LARGE, read no further than the bound.
  async function readAnswer(res) {
    var declared = res.headers && typeof res.headers.get === 'function' ? Number(res.headers.get('Content-Length')) : NaN;
    if (declared > MAX_ANSWER_BYTES) {
      cancelBody(res);
      return TOO_LARGE;
    }
    if (!res.body || typeof res.body.getReader !== 'function') {
      var whole = typeof res.text === 'function' ? await res.text() : null;
      if (whole === null) {
        try { return await res.json(); } catch (_) { return {}; }
      }
      if (!whole.trim()) return {};
      try { return JSON.parse(whole); } catch (_) { return NOT_JSON; }
    }
    var reader = res.body.getReader();
    var parts = [];
    var total = 0;
    for (;;) {
      var step = await reader.read();
      if (step.done) break;
      total += step.value.byteLength;
      if (total > MAX_ANSWER_BYTES) {
        try { reader.cancel().catch(function () {}); } catch (_) { /* gone */ }
        return TOO_LARGE;
      }
      parts.push(step.value);
    }
    var bytes = new Uint8Array(total);
    var at = 0;
    parts.forEach(function (p) { bytes.set(p, at); at += p.byteLength; });
    var decoded = new TextDecoder().decode(bytes);
    if (!decoded.trim()) return {};
    try { return JSON.parse(decoded); } catch (_) { return NOT_JSON; }
  }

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

    // The session the program holds, for a page that starts without one;
    // without the bridge the page keeps what it has stored. Nothing is sent
    // back: the program has this session already, and a page's stale or empty
    // token must never replace it.
    adoptHostSession: async function () {
      var kit = window.PageKit;
      try {
        if (!kit || !kit.hasBridge()) throw new Error('no bridge');
        var c = await kit.invoke('get_credentials');
        var token = Array.isArray(c) ? c[0] : null;
        var server = Array.isArray(c) ? c[1] : null;
        if (typeof token === 'string' && token) {
          this.token = token;
          kit.storage.set('token', token);
        }
        if (typeof server === 'string' && server) {
          this.baseURL = normalizeLocalhost(server);
          write('server_url', this.baseURL);
        }
      } catch (_) {
        this.init();
      }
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
      try { body = await readAnswer(res); } catch (_) { body = {}; }
      if (body === TOO_LARGE) {
        console.warn('[API] answer larger than ' + MAX_ANSWER_BYTES + ' bytes refused:', endpoint);
        var refused = new Error(text('error.request_failed', '请求失败'));
        refused.code = 'answer_too_large';
        throw refused;
      }
      var status = res.status;
      // A success whose body is no JSON is a failure: an empty list read from it would tell the user a lie.
      if (body === NOT_JSON && status >= 200 && status <= 299) {
        console.warn('[API] answer is not JSON:', endpoint);
        throw new Error(text('error.request_failed', '请求失败'));
      }
      if (body === null || typeof body !== 'object' || body === NOT_JSON) body = {};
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

  // What the endpoint wrappers (js/api-endpoints.js) share with this file.
  API._text = text;
  API._currentLang = currentLang;
  API._isEmail = isEmail;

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
