/* Ping and pong keep-alive for the service WebSocket: a ping every interval,
 * and a socket that misses its pong is closed so the page reconnects. */
(function () {
  'use strict';

  var PING = JSON.stringify({ type: 'ping' });
  var OPEN = 1;

  function attachHeartbeat(ws, options) {
    var o = options || {};
    var intervalMs = o.intervalMs || 25000;
    var timeoutMs = o.timeoutMs || 8000;
    var label = o.label || 'ws';
    var stopped = false;
    var pingTimer = null;
    var pongTimer = null;
    var lastPong = Date.now();

    function clearTimers() {
      if (pingTimer !== null) { clearInterval(pingTimer); pingTimer = null; }
      if (pongTimer !== null) { clearTimeout(pongTimer); pongTimer = null; }
    }

    function ping() {
      if (stopped || ws.readyState !== OPEN) return;
      try {
        ws.send(PING);
      } catch (e) {
        console.warn('[' + label + '-hb] send ping failed:', e);
        return;
      }
      if (pongTimer !== null) clearTimeout(pongTimer);
      pongTimer = setTimeout(function () {
        pongTimer = null;
        if (stopped) return;
        console.warn('[' + label + '-hb] pong timeout (last pong ' + (Date.now() - lastPong) + 'ms ago), forcing reconnect');
        try { ws.close(4000, 'pong timeout'); } catch (_) { /* already closing */ }
      }, timeoutMs);
    }

    function start() {
      if (stopped || pingTimer !== null) return;
      lastPong = Date.now();
      pingTimer = setInterval(ping, intervalMs);
    }

    function onMessage(e) {
      var msg;
      try { msg = JSON.parse(e && e.data); } catch (_) { return; }
      if (msg && msg.type === 'pong') {
        lastPong = Date.now();
        if (pongTimer !== null) { clearTimeout(pongTimer); pongTimer = null; }
      }
    }

    // Listeners are added beside the page's own handlers, never in their place.
    ws.addEventListener('message', onMessage);
    ws.addEventListener('close', clearTimers);
    ws.addEventListener('error', clearTimers);
    if (ws.readyState === OPEN) start(); else ws.addEventListener('open', start);

    return function stop() {
      stopped = true;
      clearTimers();
    };
  }

  window.attachHeartbeat = attachHeartbeat;
})();
