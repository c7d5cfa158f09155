(function () {
  const host = window.__HOST__;
  if (!host || host.websocket) return;
  const invoke = host.core.invoke;
  host.websocket = {
    connect: (url, config) => invoke('plugin:websocket|connect', { url: String(url), config: config || {} }),
    send: (id, message) => invoke('plugin:websocket|send', { id, message }),
  };
})();
