/* PageSocket: a page's WebSocket to the service: its address from the session,
 * the keep-alive beside it, its frames read as JSON events and, where the page
 * wants one, a reconnect a while after it closes. The pages differ in what
 * they do on each of these; each says so in its options:
 *   label        the keep-alive's log label
 *   url()        the address (default: the session's service, as a ws URL)
 *   ready()      whether to open one now (default: a token and a service)
 *   onSocket(ws) the socket now in use, or null once it closed
 *   onOpen()     it opened
 *   onFrame(msg) a frame that is a JSON object with a string `event`
 *   warn(...)    where a failed open and a socket error are said (none: quiet)
 *   reconnectMs  the reconnect after a close or a failed open (0: none)
 *   single       no second socket while one is in use */
(() => {
  'use strict';

  // http(s) to ws(s), without the service address's trailing slashes.
  const serviceUrl = (baseURL, token) =>
    `${String(baseURL || '').replace(/^http(s?):/i, 'ws$1:').replace(/\/+$/, '')}/ws?token=${encodeURIComponent(token)}`;

  const errText = (e) => String(window.PageKit.errorText(e) || e || '').slice(0, 200);

  // A frame that is not JSON, or not an object with a string event, is null.
  const readFrame = (data) => {
    let msg;
    try { msg = JSON.parse(data); } catch (_) { return null; }
    return msg && typeof msg === 'object' && typeof msg.event === 'string' ? msg : null;
  };

  const client = (options) => {
    const o = Object.assign({
      label: 'ws',
      url: () => serviceUrl(window.API.baseURL, window.API.token),
      ready: () => !!(window.API.token && window.API.baseURL),
      onSocket() {},
      onOpen() {},
      onFrame() {},
      warn: null,
      reconnectMs: 0,
      single: false,
    }, options);
    let current = null;
    let timer = null;
    let closedByPage = false;

    const use = (ws) => { current = ws; o.onSocket(ws); };

    // Only one reconnect is ever pending.
    const scheduleReconnect = () => {
      if (!o.reconnectMs || timer) return;
      timer = setTimeout(() => {
        timer = null;
        if (!closedByPage) connect();
      }, o.reconnectMs);
    };

    function connect() {
      if (!o.ready() || (o.single && current)) return;
      closedByPage = false;
      let ws;
      try {
        ws = new window.WebSocket(o.url());
      } catch (e) {
        if (o.warn) o.warn('socket open failed:', errText(e));
        scheduleReconnect();
        return;
      }
      use(ws);
      try { window.attachHeartbeat(ws, { label: o.label }); } catch (_) { /* keep the socket */ }
      ws.addEventListener('open', () => o.onOpen());
      ws.addEventListener('message', (e) => {
        const msg = readFrame(e && e.data);
        if (msg) o.onFrame(msg);
      });
      ws.addEventListener('close', () => {
        if (current === ws) use(null);
        if (!closedByPage) scheduleReconnect();
      });
      ws.addEventListener('error', () => { if (o.warn) o.warn('socket error'); });
    }

    // The page closes it itself: no reconnect until it connects again.
    const close = () => {
      closedByPage = true;
      clearTimeout(timer);
      timer = null;
      const ws = current;
      if (ws) use(null);
      if (ws) try { ws.close(); } catch (_) { /* already closed */ }
    };

    return { connect, close, get socket() { return current; } };
  };

  window.PageSocket = { client, serviceUrl, readFrame };
})();
