(function () {
  const host = window.__HOST__;
  if (!host || host.notification) return;
  const invoke = host.core.invoke;
  host.notification = {
    isPermissionGranted: () => invoke('plugin:notification|is_permission_granted'),
    requestPermission: () => invoke('plugin:notification|request_permission'),
    sendNotification: (options) => invoke('plugin:notification|notify', {
      options: typeof options === 'string' ? { title: options } : options || {},
    }),
  };
})();
