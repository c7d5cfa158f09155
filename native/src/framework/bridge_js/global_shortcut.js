(function () {
  const host = window.__HOST__;
  if (!host || host.globalShortcut) return;
  const invoke = host.core.invoke;
  host.globalShortcut = {
    register: (shortcut) => invoke('plugin:global-shortcut|register', { shortcuts: [].concat(shortcut) }),
    unregister: (shortcut) => invoke('plugin:global-shortcut|unregister', { shortcuts: [].concat(shortcut) }),
    isRegistered: (shortcut) => invoke('plugin:global-shortcut|is_registered', { shortcut }),
  };
})();
