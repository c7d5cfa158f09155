(function () {
  const host = window.__HOST__;
  if (!host || host.process) return;
  const invoke = host.core.invoke;
  host.process = {
    exit: (code) => invoke('plugin:process|exit', { code: code === undefined ? 0 : code }),
    relaunch: () => invoke('plugin:process|restart'),
  };
})();
