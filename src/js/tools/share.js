/* The LAN share card's model: the page's picture of the one share it started,
 * kept in step with the native share commands and events. */
(() => {
  'use strict';

  const PHASE_ORDER = { preparing: 0, ready: 1, transferring: 2, paused: 3, failed: 4, expired: 4, stopped: 4, completed: 4 };

  function phaseRank(status) {
    return Object.prototype.hasOwnProperty.call(PHASE_ORDER, status) ? PHASE_ORDER[status] : 0;
  }

  function isNumber(v) { return typeof v === 'number' && isFinite(v); }

  function pick(raw, snake, camel, fallback) {
    if (raw[snake] !== undefined && raw[snake] !== null) return raw[snake];
    if (raw[camel] !== undefined && raw[camel] !== null) return raw[camel];
    return fallback;
  }

  function normalizeSession(raw) {
    if (!raw || typeof raw !== 'object') return null;
    const out = {};
    Object.keys(raw).forEach(function (k) { out[k] = raw[k]; });
    out.session_id = pick(raw, 'session_id', 'sessionId', '');
    out.status = pick(raw, 'status', 'phase', 'preparing');
    out.transferred_bytes = pick(raw, 'transferred_bytes', 'transferredBytes', 0);
    out.completed_downloads = pick(raw, 'completed_downloads', 'completedDownloads', 0);
    out.max_downloads = pick(raw, 'max_downloads', 'maxDownloads', 0);
    out.expires_at = pick(raw, 'expires_at', 'expiresAt', 0);
    out.access_code_required = pick(raw, 'access_code_required', 'accessCodeRequired', false);
    return out;
  }

  function mergeSession(current, incoming) {
    if (!current) return incoming || null;
    if (!incoming) return current;
    if (current.session_id && incoming.session_id && current.session_id !== incoming.session_id) return incoming;
    if (isNumber(current.sequence) && isNumber(incoming.sequence)) {
      if (incoming.sequence < current.sequence) return current;
      if (incoming.sequence === current.sequence && phaseRank(incoming.status) < phaseRank(current.status)) return current;
    }
    let merged = {};
    Object.keys(current).forEach(function (k) { merged[k] = current[k]; });
    Object.keys(incoming).forEach(function (k) { merged[k] = incoming[k]; });
    return merged;
  }

  function gateInterval(maxHz) {
    let hz = Number(maxHz);
    if (!hz) hz = 5;
    else if (!(hz >= 1)) hz = 1;
    return Math.max(200, Math.ceil(1000 / hz));
  }

  // Progress events arrive faster than they are worth drawing: keep the last.
  function createProgressGate(render, maxHz) {
    const interval = gateInterval(maxHz);
    let timer = null;
    let pending;
    let hasPending = false;
    let lastSequence = null;
    function flush() {
      timer = null;
      if (!hasPending) return;
      const value = pending;
      pending = undefined;
      hasPending = false;
      const seq = value && value.sequence;
      if (isNumber(seq) && lastSequence !== null && seq <= lastSequence) return;
      if (isNumber(seq)) lastSequence = seq;
      render(value);
    }
    return {
      interval: interval,
      push: function (value) {
        pending = value;
        hasPending = true;
        if (timer === null) timer = setTimeout(flush, interval);
      },
      flush: flush,
      dispose: function () {
        if (timer !== null) clearTimeout(timer);
        timer = null;
        pending = undefined;
        hasPending = false;
      }
    };
  }

  function payloadOf(e) {
    return (e && typeof e === 'object' && 'payload' in e) ? e.payload : e;
  }

  function codedError(code, message) {
    const e = new Error(message || code);
    e.code = code;
    return e;
  }

  function ShareController(options) {
    const o = options || {};
    this.invoke = o.invoke;
    this.listen = typeof o.listen === 'function' ? o.listen : null;
    this.onProgress = typeof o.onProgress === 'function' ? o.onProgress : function () {};
    this.onState = typeof o.onState === 'function' ? o.onState : function () {};
    this.pollIntervalMs = Math.max(10, Number(o.pollIntervalMs) || 500);
    this.session = null;
    this.sources = null;
    this.pollTimer = null;
    this.removers = [];
    this.bound = null;
    let self = this;
    this.progressGate = createProgressGate(function (p) { self.onProgress(p); }, 5);
  }

  ShareController.prototype.bindEvents = function () {
    if (this.bound) return this.bound;
    let self = this;
    if (!this.listen) {
      this.bound = Promise.resolve();
      return this.bound;
    }
    const keep = function (remove) { if (typeof remove === 'function') self.removers.push(remove); };
    this.bound = Promise.all([
      Promise.resolve(this.listen('local-share-progress', function (e) {
        self.progressGate.push(payloadOf(e));
      })).then(keep),
      Promise.resolve(this.listen('local-share-state-changed', function (e) {
        let incoming = normalizeSession(payloadOf(e));
        if (!incoming) return;
        if (self.session && self.session.session_id && incoming.session_id !== self.session.session_id) return;
        self.applySession(incoming);
      })).then(keep)
    ]).then(function () {});
    return this.bound;
  };

  ShareController.prototype.applySession = function (raw) {
    let incoming = normalizeSession(raw);
    let merged = mergeSession(this.session, incoming);
    if (merged === this.session) return this.session;
    this.session = merged;
    this.onState(merged);
    if (!merged || merged.status !== 'preparing') this.stopPolling();
    return merged;
  };

  ShareController.prototype.startPolling = function () {
    let self = this;
    this.stopPolling();
    if (!this.session || this.session.status !== 'preparing') return;
    const id = this.session.session_id;
    this.pollTimer = setInterval(function () {
      if (!self.session || self.session.status !== 'preparing') { self.stopPolling(); return; }
      Promise.resolve()
        .then(function () { return self.invoke('get_local_share_session', { sessionId: id }); })
        .then(function (snap) { if (snap) self.applySession(snap); }, function () { /* events are the main path */ });
    }, this.pollIntervalMs);
  };

  ShareController.prototype.stopPolling = function () {
    if (this.pollTimer !== null) clearInterval(this.pollTimer);
    this.pollTimer = null;
  };

  ShareController.prototype.selectSource = function (kind) {
    let self = this;
    return Promise.resolve(this.invoke('select_local_share_sources', { kind: kind })).then(function (list) {
      if (!Array.isArray(list) || !list.length) return null;
      self.sources = list;
      return list;
    });
  };

  ShareController.prototype.createSelected = function (policy) {
    let self = this;
    const p = policy || {};
    if (!this.sources || !this.sources.length) return Promise.reject(codedError('SHARE_SOURCE_REQUIRED'));
    const handles = this.sources.map(function (s) { return s && (s.handle || s.sourceHandle || s.source_handle); })
      .filter(function (h) { return typeof h === 'string' && h !== ''; });
    const input = {
      sourceHandles: handles,
      expiresInMinutes: Math.max(1, Math.ceil(Number(p.expiresInSeconds) / 60) || 1),
      maxDownloads: p.maxDownloads,
      accessCode: p.accessCode ? p.accessCode : null
    };
    return this.bindEvents().catch(function () {}).then(function () {
      self.stopPolling();
      self.session = null;
      return self.invoke('create_local_share_session', { input: input });
    }).then(function (snap) {
      const s = self.applySession(snap);
      self.startPolling();
      return s;
    });
  };

  ShareController.prototype.selectAndCreate = function (kind, policy) {
    let self = this;
    return this.selectSource(kind).then(function (list) { return list ? self.createSelected(policy) : null; });
  };

  ShareController.prototype._control = function (cmd) {
    let self = this;
    if (!this.session) return Promise.resolve(null);
    return Promise.resolve(this.invoke(cmd, { sessionId: this.session.session_id })).then(function (snap) {
      return snap ? self.applySession(snap) : self.session;
    });
  };
  ShareController.prototype.pause = function () { return this._control('pause_local_share_session'); };
  ShareController.prototype.resume = function () { return this._control('resume_local_share_session'); };

  ShareController.prototype.stop = function () {
    let self = this;
    if (!this.session) return Promise.resolve(null);
    const held = this.session;
    return Promise.resolve(this.invoke('stop_local_share_session', { sessionId: held.session_id })).then(function () {
      const base = self.session || held;
      const stopped = {};
      Object.keys(base).forEach(function (k) { stopped[k] = base[k]; });
      stopped.status = 'stopped';
      stopped.phase = 'stopped';
      stopped.sequence = (isNumber(base.sequence) ? base.sequence : 0) + 1;
      return self.applySession(stopped);
    });
  };

  ShareController.prototype.dispose = function () {
    this.progressGate.dispose();
    this.stopPolling();
    this.removers.splice(0).forEach(function (r) { try { r(); } catch (_) { /* already gone */ } });
    this.bound = null;
  };

  window.ToolsShare = Object.freeze({
    createProgressGate: createProgressGate,
    normalizeSession: normalizeSession,
    mergeSession: mergeSession,
    ShareController: ShareController
  });
})();
