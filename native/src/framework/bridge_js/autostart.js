(function () {
  const host = window.__HOST__;
  if (!host || host.autostart) return;
  const invoke = host.core.invoke;
  host.autostart = {
    enable: () => invoke('plugin:autostart|enable'),
    disable: () => invoke('plugin:autostart|disable'),
    isEnabled: () => invoke('plugin:autostart|is_enabled'),
  };
})();
