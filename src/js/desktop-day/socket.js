/* DaySocket: the start-up contract with the session, the service socket, the
 * replay of pending notifications, the display claim and the quiet hours.
 * make(D) takes the page: its helpers (cmd, warn, errText, storage, deviceId),
 * its state (ws, reconnectTimer, _waitingForLogin), its set-up (_setUp), its
 * reload (_reload), the cards' _dropAnniversaries, D.deskCards for
 * _scheduleAnnivCardSync, and D.dispatch, which handles each frame. */
(() => {
  'use strict';
  const RECONNECT_MS = 3000;
  const POPUP_ACKED = new Set(['todo.overdue', 'reminder_triggered', 'anniversary_due']);

  const hasText = (v) => typeof v === 'string' && v !== '';

  const make = (D) => {
    const self = {
      // Takes the session the native side answered into the API module; true with a token.
      async _applySession(creds) {
        const API = window.API;
        const c = Array.isArray(creds) ? creds : [];
        // The head script stored both when it read them.
        if (hasText(c[0])) API.token = c[0];
        if (hasText(c[1])) API.baseURL = API.normalizeLocalhost(c[1]);
        if (!hasText(c[0])) return false;
        if (!D.storageGet('user_info')) {
          const info = await D.cmd('get_user_info_cached');
          const v = info.ok ? info.value : null;
          const text = typeof v === 'string' ? v : v && typeof v === 'object' ? JSON.stringify(v) : '';
          if (text && text !== '{}' && text !== 'null') D.storageSet('user_info', text);
        }
        return true;
      },

      // The session was read (and read again after 300 ms) by the head script.
      async init() {
        const creds = await window.DayStart.session;
        if (!(await self._applySession(creds))) {
          await self._signedOut();
          return false;
        }
        await D.runtime._setUp();
        return true;
      },

      // No session: the login window takes over; the widget is only moved away, so the page waits here.
      async _signedOut() {
        self._listenForLogin();
        await D.cmd('open_login');
        await D.cmd('close_desktop_month_view', { userInitiated: false });
        await D.cmd('close_desktop_day_view');
      },

      _listenForLogin() {
        if (D._waitingForLogin) return;
        D._waitingForLogin = true;
        let done = false;
        window.PageKit.listen('user-logged-in', () => {
          if (done) return;
          done = true;
          D.storageRemove('updater_snooze');
          D.storageRemove('updater_dismissed_version');
          D._reload();
        }).then((off) => { if (off === null) D.warn('listen user-logged-in failed'); });
      },

      // ---- the socket ---------------------------------------------------------

      _wsUrl() {
        const API = window.API;
        const base = String(API.baseURL || '').replace(/^http(s?):/i, 'ws$1:').replace(/\/+$/, '');
        return `${base}/ws?token=${encodeURIComponent(API.token)}`;
      },

      connectWS() {
        const API = window.API;
        if (!API.token || !API.baseURL) return;
        let ws;
        try {
          ws = new window.WebSocket(self._wsUrl());
        } catch (e) {
          D.warn('socket open failed:', D.errText(e));
          self._scheduleReconnect();
          return;
        }
        D.ws = ws;
        try { window.attachHeartbeat(ws, { label: 'desktop-day' }); } catch (_) { /* keep the socket */ }
        ws.addEventListener('open', () => {
          self._fetchPendingNotifications();
          D.views._dropAnniversaries();
          D.deskCards._scheduleAnnivCardSync();
        });
        ws.addEventListener('message', (e) => self._onWsMessage(e && e.data));
        ws.addEventListener('close', () => {
          if (D.ws === ws) D.ws = null;
          self._scheduleReconnect();
        });
        ws.addEventListener('error', () => D.warn('socket error'));
      },

      // Only one reconnect is ever pending.
      _scheduleReconnect() {
        if (D.reconnectTimer) return;
        D.reconnectTimer = setTimeout(() => {
          D.reconnectTimer = null;
          self.connectWS();
        }, RECONNECT_MS);
      },

      // A frame that is not JSON, or whose handler throws, is dropped.
      _onWsMessage(raw) {
        let msg;
        try { msg = JSON.parse(raw); } catch (_) { return; }
        if (!msg || typeof msg !== 'object' || typeof msg.event !== 'string') return;
        self._dispatchSafe(msg);
      },

      _dispatchSafe(msg) {
        try {
          const p = D.dispatch.handleMessage(msg);
          if (p && typeof p.catch === 'function') p.catch((e) => D.warn('handler of', msg.event, 'failed:', D.errText(e)));
        } catch (e) {
          D.warn('handler of', msg.event, 'failed:', D.errText(e));
        }
      },

      // ---- replay -------------------------------------------------------------

      async _fetchPendingNotifications() {
        let body;
        try {
          body = await window.API.request('GET', '/api/notifications/pending');
        } catch (e) {
          D.warn('pending notifications failed:', D.errText(e));
          return;
        }
        const items = Array.isArray(body && body.items) ? body.items : [];
        const ack = [];
        for (const it of items) {
          if (!it || typeof it.event !== 'string') continue;
          const data = Object.assign({}, it.data && typeof it.data === 'object' ? it.data : {});
          data.created_at = data.created_at || it.created_at || '';
          self._dispatchSafe({ event: it.event, id: it.id, data });
          if (it.id !== undefined && it.id !== null && !POPUP_ACKED.has(it.event)) ack.push(it.id);
        }
        await self._ackPending(ack);
      },

      // DELETE with a body and keep-alive; the API module sends no body on DELETE.
      async _ackPending(ids) {
        const API = window.API;
        if (!API.token || !API.baseURL || !ids.length) return;
        try {
          const res = await window.fetch(`${API.baseURL}/api/notifications/pending`, {
            method: 'DELETE', headers: API.getHeaders(), body: JSON.stringify({ ids }), keepalive: true,
          });
          if (!res.ok) D.warn('acknowledgement answered', res.status);
        } catch (e) {
          D.warn('acknowledgement failed:', D.errText(e));
        }
      },

      // ---- claim --------------------------------------------------------------

      _claimBody(surface) { return { platform: 'pc', device_id: D.deviceId(), surface }; },

      // {show, reason}: a claim that cannot be made lets the popup show.
      async _claimNotificationDisplay(pendingId, surface) {
        const API = window.API;
        if (pendingId === undefined || pendingId === null || pendingId === '' || !API.token || !API.baseURL) {
          return { show: true, reason: 'no_pending_id' };
        }
        try {
          const res = await window.fetch(`${API.baseURL}/api/notifications/pending/${encodeURIComponent(pendingId)}/claim-display`, {
            method: 'POST', headers: API.getHeaders(), body: JSON.stringify(self._claimBody(surface || 'popup')),
          });
          if (!res.ok) return { show: true, reason: `claim_http_${res.status}` };
          let body = null;
          try { body = await res.json(); } catch (_) { body = null; }
          const show = !(body && body.should_show === false);
          return { show, reason: (body && body.reason) || (show ? 'claimed' : 'not_this_device') };
        } catch (_) {
          return { show: true, reason: 'claim_failed' };
        }
      },

      _markNotificationDisplayed(pendingId) {
        const API = window.API;
        if (pendingId === undefined || pendingId === null || pendingId === '' || !API.token || !API.baseURL) return;
        try {
          window.fetch(`${API.baseURL}/api/notifications/pending/${encodeURIComponent(pendingId)}/displayed`, {
            method: 'POST', headers: API.getHeaders(), body: JSON.stringify(self._claimBody('popup')), keepalive: true,
          }).catch(() => {});
        } catch (_) { /* fire and forget */ }
      },

      // ---- quiet hours ----------------------------------------------------------

      _shouldSuppressByQuiet(hint, now) {
        if (hint && typeof hint === 'object' && hint.active === true) return hint.apply_pc === true;
        let s;
        try { s = JSON.parse(D.storageGet('reminder_settings_v1') || 'null'); } catch (_) { s = null; }
        if (!s || typeof s !== 'object' || s.quiet_hours_enabled !== true || s.quiet_apply_pc !== true) return false;
        const parse = (v) => {
          const m = /^(\d{1,2}):(\d{1,2})$/.exec(String(v || '').trim());
          if (!m) return null;
          const h = Number(m[1]);
          const mi = Number(m[2]);
          return h <= 23 && mi <= 59 ? h * 60 + mi : null;
        };
        const start = parse(s.quiet_hours_start);
        const end = parse(s.quiet_hours_end);
        if (start === null || end === null || start === end) return false;
        const d = now || new Date();
        const cur = d.getHours() * 60 + d.getMinutes();
        return start < end ? start <= cur && cur < end : cur >= start || cur < end;
      },
    };
    return self;
  };

  window.DaySocket = { make };
})();
