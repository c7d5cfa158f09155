(function () {
  const host = window.__HOST__;
  if (!host || host.updater) return;
  const invoke = host.core.invoke;
  host.updater = {
    check: (options) => invoke('plugin:updater|check', options || {}),
    downloadAndInstall: (rid) => invoke('plugin:updater|download_and_install', { rid }),
  };
})();
